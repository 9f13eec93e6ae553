// The station's listening socket when the process runs out of file descriptors.

#include "ServidorSocket.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

// While it lives, the process cannot open one more descriptor: the limit is lowered to the lowest
// free number, which every new descriptor would take.
class SemDescritores {
  public:
    SemDescritores() {
        getrlimit(RLIMIT_NOFILE, &FAntes);
        const int livre = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
        ::close(livre);
        rlimit baixo = FAntes;
        baixo.rlim_cur = rlim_t(livre);
        Ativo = setrlimit(RLIMIT_NOFILE, &baixo) == 0 && ::fcntl(0, F_DUPFD_CLOEXEC, 0) < 0;
    }
    ~SemDescritores() { setrlimit(RLIMIT_NOFILE, &FAntes); }
    bool Ativo = false;

  private:
    rlimit FAntes{};
};

// CPU time of the whole process, in milliseconds.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// A controller connects while descriptors are short: the server pauses instead of failing at every
// turn of the event loop, and takes the client once descriptors are back. The same whether Qt
// reports the failure (acceptError) or not: with the server's signals blocked it says nothing,
// as some Qt versions do for a shortage they take for a passing condition.
TEST(TServidorSocket, SemDescritoresPausaOAceiteEAceitaQuandoVoltam) {
    for (const bool qtAvisa : {true, false}) {
        SCOPED_TRACE(qtAvisa ? "Qt avisa (acceptError)" : "Qt não avisa");
        TServidorSocket servidor;
        ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
        int novas = 0;
        QObject::connect(&servidor, &QTcpServer::newConnection, [&] { ++novas; });

        // The client's connection completes in the kernel's queue, before the server accepts it.
        const int cliente = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(cliente, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_port = htons(servidor.serverPort());
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

        double cpu = 0, parede = 0;
        {
            // The timer that ends the window is made before the shortage.
            QTimer fim;
            fim.setSingleShot(true);
            bool acabou = false;
            QObject::connect(&fim, &QTimer::timeout, [&] { acabou = true; });
            SemDescritores falta;
            ASSERT_TRUE(falta.Ativo);
            servidor.blockSignals(!qtAvisa);
            ASSERT_EQ(::connect(cliente, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return servidor.AceitePausado(); }, 5000));
            // The shortage lasts a few pauses: the event loop keeps turning meanwhile, so a server
            // that retries at every turn keeps a core busy.
            QElapsedTimer relogio;
            relogio.start();
            const double cpuAntes = CpuMs();
            fim.start(3 * TServidorSocket::PausaAceiteMs);
            ASSERT_TRUE(QTest::qWaitFor([&] { return acabou; }, 10000));
            cpu = CpuMs() - cpuAntes;
            parede = double(relogio.elapsed());
            servidor.blockSignals(false);
        }
        // Paused, the loop rests: a small share of the window's time on the processor, against
        // nearly all of it when accept is retried at every turn.
        EXPECT_LT(cpu / parede, 0.5) << cpu << " ms de CPU em " << parede << " ms";
        EXPECT_TRUE(QTest::qWaitFor([&] { return servidor.hasPendingConnections(); }, 5000))
            << "the queued client is accepted once descriptors are free again";
        EXPECT_EQ(novas, 1);
        EXPECT_FALSE(servidor.AceitePausado());
        ::close(cliente);
    }
}

} // namespace
