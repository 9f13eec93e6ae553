// orvel-sim-aplipack: the "Aplipack" line controller, a TCP server the station connects to. It sends
// one message per box to every connected client ("NO LEIDO" when its reader failed) and expects no
// answer; whatever the station sends anyway is shown.

#include "MensagensLinha.h"
#include "SequenciaMensagens.h"
#include "Simulacao.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

// Sets up the options, checks the numbers and builds the message sequence. It then either stays
// alive with the port closed (--recusa) or listens and lets a timer send one message per tick to
// every connected client until the process is ended.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-sim-aplipack"));
    QTextStream erro(stderr), saida(stdout);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Controlador de linha \"Aplipack\" simulado: servidor TCP ao qual a estação se conecta. Envia uma\n"
        "mensagem por caixa a cada cliente conectado, a cada --intervalo ms; \"NO LEIDO\" quando não leu.\n"
        "Mensagem gerada (posições a partir de 1): \"01\" + id alfanumérico (3-9) + \";\" + produto (11-16)\n"
        "+ peças (17-19) + \";\" + peso em kg com ponto (21-25). Com --continuo, o id é a pré-etiqueta.\n"
        "Na saída: \"escutando em IP:PORTA\", \"cliente conectado\", \"enviada MENSAGEM\", \"fim do "
        "roteiro\".\n"
        "Exemplo: orvel-sim-aplipack --porta-tcp 5001 --continuo --erro-cada 7 --aleatorio 9000:15000"));
    p.addHelpOption();
    p.addOptions({
        {"porta-tcp", "Porta em que escuta (0 = qualquer livre, informada na saída; padrão 5001).", "N",
         "5001"},
        {"endereco", "Endereço em que escuta (padrão 127.0.0.1).", "IP", "127.0.0.1"},
        {"intervalo", "Milissegundos entre mensagens (padrão 1000).", "MS", "1000"},
        {"terminador", "Bytes acrescentados a cada mensagem (escapes \\r \\n \\xHH; padrão nenhum).", "TEXTO",
         ""},
        {"recusa", "Não escuta: a porta fica fechada (conexão recusada)."},
        {"lixo-cada", "A cada N mensagens envia bytes sem sentido no lugar (0 = nunca).", "N", "0"},
        {"trava-apos", "Depois de N mensagens fica calado, conexões abertas.", "N"},
        {"desconecta-apos", "A cada N mensagens derruba os clientes (que podem reconectar).", "N"},
    });
    linha::AdicionaOpcoesSequencia(p);
    p.process(app);
    sim::TerminaComSinais();

    bool ok = true;
    // Every parse is folded into the shared `ok`, so one bad or negative option fails them all at
    // once; the number is still returned, but the caller uses it only when `ok` holds.
    const auto inteiro = [&](const char* nome) {
        bool v = false;
        const int n = p.value(nome).toInt(&v);
        ok = ok && v && n >= 0;
        return n;
    };
    const int porta = inteiro("porta-tcp"), intervalo = inteiro("intervalo"), lixoCada = inteiro("lixo-cada");
    // --trava-apos and --desconecta-apos have no default, so an absent option stays empty and
    // turns the behaviour off instead of reading as zero.
    const std::optional<int> travaApos =
        p.isSet("trava-apos") ? std::optional(inteiro("trava-apos")) : std::nullopt;
    const std::optional<int> desconectaApos =
        p.isSet("desconecta-apos") ? std::optional(inteiro("desconecta-apos")) : std::nullopt;
    // A --desconecta-apos of 0 is refused because desdeQueda starts at 0, so the timer would drop
    // the clients on every tick and never send. Port 0 passes and lets the system choose a free
    // port, which is printed below.
    if (!ok || porta > 65535 || (desconectaApos && *desconectaApos == 0)) {
        erro << "orvel-sim-aplipack: números inválidos (veja --help)\n";
        return 2;
    }
    QString falha;
    auto mensagens =
        linha::SequenciaDosArgumentos(p, linha::Controlador::Aplipack, linha::Formato::Aplipack, falha);
    if (!mensagens) {
        erro << "orvel-sim-aplipack: " << falha << '\n';
        return 2;
    }
    // No server is created, so nothing listens on the port and connections are refused while the
    // process keeps running.
    if (p.isSet("recusa")) {
        saida << "recusando conexões\n" << Qt::flush;
        return app.exec();
    }
    QTcpServer servidor;
    if (!servidor.listen(QHostAddress(p.value("endereco")), quint16(porta))) {
        erro << "orvel-sim-aplipack: " << servidor.errorString() << '\n';
        return 1;
    }
    saida << "escutando em " << servidor.serverAddress().toString() << ':' << servidor.serverPort() << '\n'
          << Qt::flush;

    // A QPointer entry turns null once its socket deletes itself after disconnecting, and the
    // timer relies on that to prune the list.
    QList<QPointer<QTcpSocket>> clientes;
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
        // One newConnection signal may cover several pending connections, so the loop drains them
        // all.
        while (QTcpSocket* s = servidor.nextPendingConnection()) {
            // Each socket deletes itself after disconnecting; its readyRead handler uses the
            // socket as context, so the handler goes away with it.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &saida] {
                saida << "recebido " << linha::TextoWindows1252(s->readAll()) << '\n' << Qt::flush;
            });
            clientes << s;
            saida << "cliente conectado\n" << Qt::flush;
        }
    });
    const QByteArray terminador = sim::DecodificaEscapes(p.value("terminador"));
    // enviadas counts every message sent, for --trava-apos and --lixo-cada; desdeQueda counts the
    // messages since the last drop, for --desconecta-apos.
    int enviadas = 0, desdeQueda = 0;
    bool fim = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        clientes.removeAll(nullptr);
        // No message is taken while nobody is connected, so the script resumes where it stopped
        // when a client arrives; after the script ends or the send limit is reached, ticks do
        // nothing.
        if (clientes.isEmpty() || fim || (travaApos && enviadas >= *travaApos))
            return;
        // A drop tick sends nothing. With --desconecta-apos 3, ticks 1–3 send, tick 4 aborts every
        // client, and counting starts again once someone reconnects.
        if (desconectaApos && desdeQueda >= *desconectaApos) {
            saida << "derrubando os clientes\n" << Qt::flush;
            for (const auto& c : std::as_const(clientes))
                if (c)
                    c->abort();
            desdeQueda = 0;
            return;
        }
        // An empty result means the sequence has nothing left.
        const auto mensagem = mensagens->Proxima();
        if (!mensagem) {
            fim = true;
            saida << "fim do roteiro\n" << Qt::flush;
            return;
        }
        ++enviadas;
        ++desdeQueda;
        // Garbage replaces the message instead of being added to it: with --lixo-cada 7 the 7th,
        // 14th, … sends are garbage, and the script message taken for each of them is never sent.
        const bool lixo = lixoCada > 0 && enviadas % lixoCada == 0;
        const QByteArray bytes = lixo ? sim::Lixo() : *mensagem + terminador;
        // Sockets that are still connecting or already closing are skipped.
        for (const auto& c : std::as_const(clientes))
            if (c && c->state() == QAbstractSocket::ConnectedState)
                c->write(bytes);
        saida << "enviada " << (lixo ? QStringLiteral("(lixo)") : QString::fromLatin1(*mensagem)) << '\n'
              << Qt::flush;
    });
    // qMax keeps the timer from running with a zero interval when --intervalo is 0.
    timer.start(qMax(1, intervalo));
    return app.exec();
}
