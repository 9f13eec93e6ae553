// orvel-sim-balanca-tcp: a scale on the network. Listens on a TCP port and sends its frame over and
// over to every client connected, with knobs for noise, silence, dropping the clients, a platform
// that does not settle and a weight below zero.

#include "Simulacao.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

// Configures the frame source, then either keeps the port closed or listens and lets a timer write
// one frame to every connected client. The count in enviados drives garbage, silence and drops.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-sim-balanca-tcp"));
    QTextStream erro(stderr), saida(stdout);

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Balança TCP simulada. Escuta na porta e envia o quadro repetidamente a cada cliente.\n") +
        sim::QuadrosBalanca::Ajuda() +
        QStringLiteral("Exemplo: orvel-sim-balanca-tcp --porta-tcp 4001 --aleatorio 10000:30000"));
    p.addHelpOption();
    p.addOptions({
        {"porta-tcp", "Porta em que escuta (0 = qualquer livre, informada na saída).", "N", "4001"},
        {"endereco", "Endereço em que escuta (padrão 127.0.0.1).", "IP", "127.0.0.1"},
        {"intervalo", "Milissegundos entre quadros (padrão 100).", "MS", "100"},
        {"lixo", "A cada N quadros envia bytes sem sentido (0 = nunca).", "N", "0"},
        {"silencio-apos", "Depois de N quadros fica calada, conexões abertas (0 = nunca).", "N", "0"},
        {"desconecta-apos", "Depois de N quadros derruba os clientes (0 = nunca).", "N", "0"},
        {"recusa", "Não escuta: a porta fica fechada (conexão recusada)."},
    });
    p.addOptions(sim::QuadrosBalanca::Opcoes());
    p.process(app);
    sim::TerminaComSinais();

    QString falha;
    sim::QuadrosBalanca quadros;
    // Configura reads the frame options and fills falha when it refuses them; bad arguments exit
    // with 2, while runtime failures below exit with 1.
    if (!quadros.Configura(p, falha)) {
        erro << "orvel-sim-balanca-tcp: " << falha << '\n';
        return 2;
    }
    if (p.isSet("recusa")) {
        saida << "recusando conexões\n" << Qt::flush;
        return app.exec();
    }
    QTcpServer servidor;
    // Port text that does not parse reads as 0, which asks listen for any free port; the port
    // actually used is printed next.
    if (!servidor.listen(QHostAddress(p.value("endereco")), quint16(p.value("porta-tcp").toUInt()))) {
        erro << "orvel-sim-balanca-tcp: " << servidor.errorString() << '\n';
        return 1;
    }
    saida << "escutando em " << servidor.serverAddress().toString() << ':' << servidor.serverPort() << '\n' << Qt::flush;

    QList<QPointer<QTcpSocket>> clientes;
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = servidor.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            clientes << s;
        }
    });
    // Unparsable values read as 0, which means "never" for all three options.
    const int lixo = p.value("lixo").toInt(),
              silencio = p.value("silencio-apos").toInt(), desconecta = p.value("desconecta-apos").toInt();
    int enviados = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Removes entries whose sockets have deleted themselves; no frame is counted while nobody
        // is connected.
        clientes.removeAll(nullptr);
        if (clientes.isEmpty())
            return;
        // The drop is checked before the silence, and it resets enviados. Because enviados stops
        // growing once silence starts, a --desconecta-apos above --silencio-apos is never reached.
        // With --desconecta-apos 3, clients get 3 frames and are aborted on the 4th tick.
        if (desconecta > 0 && enviados >= desconecta) {
            for (const auto& c : std::as_const(clientes))
                if (c)
                    c->abort();
            enviados = 0;
            return;
        }
        if (silencio > 0 && enviados >= silencio)
            return;
        ++enviados;
        // Garbage frames are counted too: with --lixo 4 the 4th, 8th, … frames are garbage, and
        // quadros.Proximo is not called for them.
        const QByteArray q = lixo > 0 && enviados % lixo == 0 ? sim::Lixo() : quadros.Proximo();
        for (const auto& c : std::as_const(clientes))
            if (c && c->state() == QAbstractSocket::ConnectedState)
                c->write(q);
    });
    // std::max keeps the timer off a zero or unparsable interval.
    timer.start(std::max(1, p.value("intervalo").toInt()));
    return app.exec();
}
