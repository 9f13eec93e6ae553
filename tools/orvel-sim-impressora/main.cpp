// orvel-sim-impressora: a raw TCP label printer for tests, the demo and commissioning.
//
//   orvel-sim-impressora [--endereco 127.0.0.1] [--porta 9100] [--pasta DIR] [--modo normal|recusa|trava]
//
// normal  every connection is one job: its bytes go to DIR/trabalho-NNNN.prn, and when the sender
//         closes, a line "trabalho N BYTES CAMINHO" is printed on standard output
// recusa  the port is held but nothing listens, so connections are refused
// trava   connections are accepted and never read: the sender's writes stall once the buffers fill
//
// Once ready it prints "ouvindo PORTA" (the actual port when --porta 0 asked for any free one).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

QTextStream& saida() {
    static QTextStream s(stdout);
    return s;
}

void anuncia(const QString& linha) {
    saida() << linha << '\n';
    saida().flush();
}

// Binds the port without listening: the system then refuses every connection to it.
int recusa(const QString& endereco, quint16 porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(porta);
    if (fd < 0 || ::inet_pton(AF_INET, endereco.toLatin1().constData(), &sa.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        std::perror("orvel-sim-impressora: bind");
        return 1;
    }
    socklen_t n = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n);
    anuncia(QStringLiteral("ouvindo %1").arg(ntohs(sa.sin_port)));
    const int r = QCoreApplication::exec();
    ::close(fd);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Impressora de etiquetas simulada (TCP bruto)"));
    p.addHelpOption();
    p.addOption({QStringLiteral("endereco"), QStringLiteral("endereço de escuta"), QStringLiteral("ENDERECO"),
                 QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("porta"), QStringLiteral("porta TCP (0 = qualquer livre)"), QStringLiteral("PORTA"),
                 QStringLiteral("9100")});
    p.addOption({QStringLiteral("pasta"), QStringLiteral("pasta dos trabalhos recebidos"), QStringLiteral("PASTA"),
                 QStringLiteral(".")});
    p.addOption({QStringLiteral("modo"), QStringLiteral("normal, recusa ou trava"), QStringLiteral("MODO"),
                 QStringLiteral("normal")});
    p.process(app);

    bool ok = false;
    const uint porta = p.value(QStringLiteral("porta")).toUInt(&ok);
    const QString modo = p.value(QStringLiteral("modo"));
    if (!ok || porta > 65535 || (modo != QLatin1String("normal") && modo != QLatin1String("recusa") &&
                                 modo != QLatin1String("trava"))) {
        std::fputs("orvel-sim-impressora: porta ou modo inválido (veja --help)\n", stderr);
        return 2;
    }
    const QString endereco = p.value(QStringLiteral("endereco"));
    if (modo == QLatin1String("recusa"))
        return recusa(endereco, quint16(porta));

    const QDir pasta(p.value(QStringLiteral("pasta")));
    if (!pasta.exists() && !QDir().mkpath(pasta.path())) {
        std::fputs("orvel-sim-impressora: pasta inacessível\n", stderr);
        return 1;
    }

    QTcpServer servidor;
    if (!servidor.listen(QHostAddress(endereco), quint16(porta))) {
        std::fprintf(stderr, "orvel-sim-impressora: %s\n", qPrintable(servidor.errorString()));
        return 1;
    }
    const bool trava = modo == QLatin1String("trava");
    int trabalhos = 0;
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = servidor.nextPendingConnection()) {
            if (trava) {
                // Takes a single byte into its buffer and then stops reading: the sender stalls.
                s->setReadBufferSize(1);
                continue;
            }
            const int n = ++trabalhos;
            const QString caminho = pasta.filePath(QStringLiteral("trabalho-%1.prn").arg(n, 4, 10, QLatin1Char('0')));
            // Written under a temporary name and renamed when the job is complete, so a reader
            // never sees half a job.
            auto arquivo = std::make_shared<QFile>(caminho + QStringLiteral(".parcial"));
            if (!arquivo->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                std::fprintf(stderr, "orvel-sim-impressora: %s\n", qPrintable(arquivo->errorString()));
                s->abort();
                s->deleteLater();
                continue;
            }
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, arquivo] { arquivo->write(s->readAll()); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, arquivo, caminho, n] {
                arquivo->write(s->readAll());
                const qint64 bytes = arquivo->size();
                arquivo->close();
                QFile::remove(caminho);
                QFile::rename(arquivo->fileName(), caminho);
                anuncia(QStringLiteral("trabalho %1 %2 %3").arg(n).arg(bytes).arg(caminho));
                s->deleteLater();
            });
        }
    });
    anuncia(QStringLiteral("ouvindo %1").arg(servidor.serverPort()));
    return app.exec();
}
