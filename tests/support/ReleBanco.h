#pragma once
// A TCP relay in front of the test cluster's Unix socket, for drills on what a station does when
// its connection dies at a chosen moment. Each client connection gets its own connection to the
// server and the bytes pass unchanged both ways, until the relay is armed: then the first
// connection that asks the server to COMMIT has that statement passed on and carried out, and is
// cut (both sides) the moment the server's answer comes back, so the client never reads it: the
// transaction is committed and the station does not know.
//
// Runs on a thread of its own (the clients may block on the test's thread). Linux sockets, poll.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

class ReleBanco {
public:
    // `socketServidor`: path of the server's Unix socket (".../.s.PGSQL.5432").
    explicit ReleBanco(QByteArray socketServidor) : FSocketServidor(std::move(socketServidor)) {
        FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FEscuta, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FEscuta, 16);
        socklen_t n = sizeof a;
        ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&a), &n);
        FPorta = ntohs(a.sin_port);
        FThread = std::thread([this] { Laco(); });
    }
    ~ReleBanco() {
        FFim = true;
        FThread.join();
        for (const Par& p : FPares) {
            ::close(p.cliente);
            ::close(p.servidor);
        }
        ::close(FEscuta);
    }
    ReleBanco(const ReleBanco&) = delete;
    ReleBanco& operator=(const ReleBanco&) = delete;

    // The relay's address, as a libpq conninfo fragment.
    QString Conninfo() const { return QStringLiteral("host=127.0.0.1 port=%1").arg(FPorta); }
    // The server socket of the test cluster named by ORVEL_TEST_PG ("host=DIR port=N ...").
    static QByteArray SocketDoServidorDeTeste() {
        QByteArray dir, porta = "5432";
        for (const QByteArray& parte : qgetenv("ORVEL_TEST_PG").split(' ')) {
            if (parte.startsWith("host="))
                dir = parte.mid(5);
            else if (parte.startsWith("port="))
                porta = parte.mid(5);
        }
        return dir + "/.s.PGSQL." + porta;
    }

    void ArmaCorteAposCommit() { FArmado = true; }
    // While set, a new connection is closed as soon as it is taken: the server looks unreachable.
    void RecusaConexoes(bool recusa) { FRecusa = recusa; }
    // Commits carried out whose answer the relay kept from their client.
    int Cortes() const { return FCortes.load(); }

private:
    struct Par {
        int cliente, servidor;
        bool commitEnviado = false; // this connection's COMMIT went to the server after arming
    };

    void Laco() {
        std::vector<pollfd> fds;
        while (!FFim.load()) {
            fds.clear();
            fds.push_back({FEscuta, POLLIN, 0});
            for (const Par& p : FPares) {
                fds.push_back({p.cliente, POLLIN, 0});
                fds.push_back({p.servidor, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            // Only the pairs polled: one accepted below has no entry in fds yet.
            const std::size_t pares = FPares.size();
            if (fds[0].revents & POLLIN)
                Aceita();
            for (std::size_t i = 0; i < pares; ++i) {
                const short doCliente = fds[1 + 2 * i].revents, doServidor = fds[2 + 2 * i].revents;
                if ((doCliente && !Passa(FPares[i], true)) || (doServidor && !Passa(FPares[i], false))) {
                    ::close(FPares[i].cliente);
                    ::close(FPares[i].servidor);
                    FPares.erase(FPares.begin() + long(i));
                    break; // the descriptors' order changed: poll again
                }
            }
        }
    }

    void Aceita() {
        const int cliente = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (cliente < 0)
            return;
        if (FRecusa.load()) {
            ::close(cliente);
            return;
        }
        const int servidor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un u{};
        u.sun_family = AF_UNIX;
        std::strncpy(u.sun_path, FSocketServidor.constData(), sizeof u.sun_path - 1);
        if (::connect(servidor, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
            ::close(cliente);
            ::close(servidor);
            return;
        }
        FPares.push_back({cliente, servidor});
    }

    // Moves what one side sent to the other; false when the pair is over.
    bool Passa(Par& p, bool doCliente) {
        char buf[65536];
        const ssize_t n = ::read(doCliente ? p.cliente : p.servidor, buf, sizeof buf);
        if (n <= 0)
            return false;
        const QByteArray bloco(buf, n);
        if (doCliente && FArmado.load() && !p.commitEnviado && bloco.contains(QByteArray("commit", 7))) {
            // The statement's text is sent with its terminating zero byte ("commit\0").
            FArmado = false;
            p.commitEnviado = true;
        }
        if (!doCliente && p.commitEnviado) {
            // The server answers once the statement is done (its answer ends with ReadyForQuery):
            // the commit happened, and its answer never reaches the client.
            ++FCortes;
            return false;
        }
        return ::write(doCliente ? p.servidor : p.cliente, buf, size_t(n)) == n;
    }

    QByteArray FSocketServidor;
    int FEscuta = -1;
    quint16 FPorta = 0;
    std::vector<Par> FPares; // relay thread only
    std::atomic<bool> FArmado{false}, FFim{false}, FRecusa{false};
    std::atomic<int> FCortes{0};
    std::thread FThread;
};
