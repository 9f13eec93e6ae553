// orvel-sim-leitor: a serial barcode reader. Sends codes between a start and a stop text at a
// steady rate, on a serial device or on a pseudo terminal of its own (--pty): a list of codes in a
// loop, or (--continuo) the boxes of a line one after the other, a new pre-label each, since the
// station refuses a pre-label whose box it already registered.

#include "ComPort.h"
#include "SequenciaMensagens.h"
#include "Simulacao.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QTextStream>
#include <QTimer>

// The streams go to stderr for failures and to stdout for the station path and one "enviada" line
// per reading, each flushed right away so a watching process sees it at once.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-sim-leitor"));
    QTextStream erro(stderr), saida(stdout);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Leitor de código de barras serial simulado. Envia inicio + código + fim para cada código, em ciclo.\n"
        "Escapes em --inicio, --fim e nos códigos: \\xHH \\r \\n \\t \\e \\\\.\n"
        "Com --continuo gera os códigos das caixas, 25 caracteres: produto (9) + pré-etiqueta (10)\n"
        "+ \"100\" + peças (2) + \"0\", uma pré-etiqueta nova a cada leitura; --codigos são então as\n"
        "leituras recusadas enviadas a cada --erro-cada leituras, em ciclo (o padrão, de 13 caracteres,\n"
        "tem o tamanho errado).\n"
        "Exemplo: orvel-sim-leitor --pty /tmp/portas/COM2 --codigos 7891234567890,PE0000001001 --intervalo 2000\n"
        "Exemplo: orvel-sim-leitor --pty /tmp/portas/COM2 --continuo --produto 1001 --pre-etiqueta 50001\n"
        "         --pecas 10 --erro-cada 4 --intervalo 3000\n"
        "Na saída: \"enviada CÓDIGO\" a cada leitura."));
    p.addHelpOption();
    p.addOptions({
        {"porta", "Dispositivo serial do leitor (caminho ou COMn).", "DISPOSITIVO"},
        {"pty", "Cria com socat o par PASTA/COMn (lado da estação) e PASTA/peerN (lado do leitor).", "PASTA/COMn"},
        {"codigos", "Códigos separados por vírgula (padrão 7891234567890).", "LISTA", "7891234567890"},
        {"inicio", "Texto antes de cada código (padrão nenhum).", "TEXTO", ""},
        {"fim", "Texto depois de cada código (padrão \\r).", "TEXTO", "\\r"},
        {"intervalo", "Milissegundos entre leituras (padrão 1000).", "MS", "1000"},
        {"baud", "Velocidade da linha (padrão 9600).", "BPS", "9600"},
        {"quantidade", "Termina depois de N leituras (0 = nunca).", "N", "0"},
    });
    // This registers the generator options that --continuo uses, among them the one that sends the
    // next entry of --codigos every N readings.
    linha::AdicionaOpcoesGerador(
        p, QStringLiteral("Com --continuo, a cada N leituras envia o próximo de --codigos (0 = nunca)."));
    p.process(app);
    // This is called only after p.process(), so --help and bad options still exit through the
    // parser's own path first.
    sim::TerminaComSinais();

    // Empty entries are dropped before escape decoding, so "--codigos A,,B" gives two codes and
    // "--codigos ," gives none, which ends with exit status 2.
    QList<QByteArray> codigos;
    for (const QString& c : p.value("codigos").split(QLatin1Char(','), Qt::SkipEmptyParts))
        codigos << sim::DecodificaEscapes(c);
    if (codigos.isEmpty()) {
        erro << "orvel-sim-leitor: --codigos vazio\n";
        return 2;
    }
    // The sequence is built in exactly one of the two branches below.
    std::optional<linha::SequenciaMensagens> leituras;
    if (p.isSet("continuo")) {
        QString falha;
        auto gerador =
            linha::GeradorDosArgumentos(p, linha::Controlador::Torfresma, linha::Formato::Serial, falha);
        // A generator that cannot be built from the options ends the run with status 2 and the
        // generator's own message.
        if (!gerador) {
            erro << "orvel-sim-leitor: " << falha << '\n';
            return 2;
        }
        // The codes stand for the reader's misreadings, where a controller sends its error words.
        gerador->erros = codigos;
        leituras = linha::SequenciaMensagens::Continua(std::move(*gerador));
    } else {
        leituras = linha::SequenciaMensagens::Roteiro(codigos, true);
    }

    // The socat process belongs to main, so it can be stopped after the event loop returns.
    QProcess socat;
    QString falha, dispositivo = p.value("porta");
    if (p.isSet("pty")) {
        // The reader opens the peer side it gets back. The station path is printed as an absolute
        // path so it can be given to the station as is.
        const auto peer = sim::CriaPty(socat, p.value("pty"), falha);
        if (!peer) {
            erro << "orvel-sim-leitor: " << falha << '\n';
            return 1;
        }
        dispositivo = *peer;
        saida << "estação: " << QFileInfo(p.value("pty")).absoluteFilePath() << '\n' << Qt::flush;
    }
    // If --pty is set, its peer replaces --porta. If neither option is given, the run ends with
    // status 2.
    if (dispositivo.isEmpty()) {
        erro << "orvel-sim-leitor: informe --porta ou --pty (veja --help)\n";
        return 2;
    }

    QSerialPort porta;
    porta.setPortName(TComPort::CaminhoDispositivo(dispositivo));
    if (!porta.open(QIODevice::ReadWrite)) {
        erro << "orvel-sim-leitor: " << dispositivo << ": " << porta.errorString() << '\n';
        return 1;
    }
    // The baud rate is set after open(). A --baud that is not a number gives 0.
    porta.setBaudRate(p.value("baud").toInt());

    const QByteArray inicio = sim::DecodificaEscapes(p.value("inicio")), fim = sim::DecodificaEscapes(p.value("fim"));
    // Zero, the default, means no limit. Text that is not a number also parses to 0 and so also
    // means no limit.
    const int quantidade = p.value("quantidade").toInt();
    int enviados = 0;
    QTimer timer;
    // The limit is checked at the start of the tick after the last send. With --quantidade 3 and
    // --intervalo 1000, codes go out at about 1 s, 2 s and 3 s, and the program quits at 4 s after
    // waiting up to 1000 ms for the bytes to drain.
    const auto envia = [&] {
        if (quantidade > 0 && enviados >= quantidade) {
            timer.stop();
            porta.waitForBytesWritten(1000);
            app.quit();
            return;
        }
        // When the sequence has nothing more, an empty code is sent, so only inicio+fim go on the
        // line, and it still counts toward --quantidade.
        const QByteArray codigo = leituras->Proxima().value_or(QByteArray());
        porta.write(inicio + codigo + fim);
        ++enviados;
        saida << "enviada " << QString::fromLatin1(codigo) << '\n' << Qt::flush;
    };
    QObject::connect(&timer, &QTimer::timeout, envia);
    // Zero, negative or non-numeric intervals become 1 ms. The first code goes out one interval
    // after start, not at once.
    timer.start(std::max(1, p.value("intervalo").toInt()));
    const int r = app.exec();
    // socat is still running here because the loop ended first. It gets a terminate request and up
    // to 3 s to exit.
    if (socat.state() != QProcess::NotRunning) {
        socat.terminate();
        socat.waitForFinished(3000);
    }
    return r;
}
