// The station's listening socket when the process runs out of file descriptors.

#include "ServidorSocket.h"

#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

// A controller connects while descriptors are short: the server pauses instead of failing at every
// turn of the event loop, and takes the client once descriptors are back.
TEST(TServidorSocket, SemDescritoresPausaOAceiteEAceitaQuandoVoltam) {
    TServidorSocket servidor;
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
    int falhas = 0;
    QObject::connect(&servidor, &QTcpServer::acceptError, [&] { ++falhas; });

    // The client's connection completes in the kernel's queue, before the server accepts it.
    const int cliente = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(cliente, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(servidor.serverPort());
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(cliente, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);

    {
        SemDescritores falta;
        ASSERT_TRUE(falta.Ativo);
        // The shortage lasts a while (the timer was made before it): the event loop keeps turning
        // meanwhile, so a server that retries at every turn fails again and again.
        QTimer fim;
        fim.setSingleShot(true);
        bool acabou = false;
        QObject::connect(&fim, &QTimer::timeout, [&] { acabou = true; });
        fim.start(3 * TServidorSocket::PausaAceiteMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return falhas > 0; }, 5000));
        EXPECT_TRUE(servidor.AceitePausado());
        ASSERT_TRUE(QTest::qWaitFor([&] { return acabou; }, 5000));
    }
    // One failure per pause, not one per turn of the loop.
    EXPECT_LE(falhas, 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return servidor.hasPendingConnections(); }, 5000))
        << "the queued client is accepted once descriptors are free again";
    ::close(cliente);
}

} // namespace
