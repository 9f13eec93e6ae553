// orvel-sim-leitor: a serial barcode reader. Sends codes between a start and a stop text at a
// steady rate, on a serial device or on a pseudo terminal of its own (--pty).

#include "ComPort.h"
#include "Simulacao.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-sim-leitor"));
    QTextStream erro(stderr), saida(stdout);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Leitor de código de barras serial simulado. Envia inicio + código + fim para cada código, em ciclo.\n"
        "Escapes em --inicio, --fim e nos códigos: \\xHH \\r \\n \\t \\e \\\\.\n"
        "Exemplo: orvel-sim-leitor --pty /tmp/portas/COM2 --codigos 7891234567890,PE0000001001 --intervalo 2000"));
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
    p.process(app);
    sim::TerminaComSinais();

    QProcess socat;
    QString falha, dispositivo = p.value("porta");
    if (p.isSet("pty")) {
        const auto peer = sim::CriaPty(socat, p.value("pty"), falha);
        if (!peer) {
            erro << "orvel-sim-leitor: " << falha << '\n';
            return 1;
        }
        dispositivo = *peer;
        saida << "estação: " << QFileInfo(p.value("pty")).absoluteFilePath() << '\n' << Qt::flush;
    }
    if (dispositivo.isEmpty()) {
        erro << "orvel-sim-leitor: informe --porta ou --pty (veja --help)\n";
        return 2;
    }
    const QStringList codigos = p.value("codigos").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (codigos.isEmpty()) {
        erro << "orvel-sim-leitor: --codigos vazio\n";
        return 2;
    }

    QSerialPort porta;
    porta.setPortName(TComPort::CaminhoDispositivo(dispositivo));
    if (!porta.open(QIODevice::ReadWrite)) {
        erro << "orvel-sim-leitor: " << dispositivo << ": " << porta.errorString() << '\n';
        return 1;
    }
    porta.setBaudRate(p.value("baud").toInt());

    const QByteArray inicio = sim::DecodificaEscapes(p.value("inicio")), fim = sim::DecodificaEscapes(p.value("fim"));
    const int quantidade = p.value("quantidade").toInt();
    int enviados = 0;
    QTimer timer;
    const auto envia = [&] {
        if (quantidade > 0 && enviados >= quantidade) {
            timer.stop();
            porta.waitForBytesWritten(1000);
            app.quit();
            return;
        }
        porta.write(inicio + sim::DecodificaEscapes(codigos[enviados % codigos.size()]) + fim);
        ++enviados;
    };
    QObject::connect(&timer, &QTimer::timeout, envia);
    timer.start(std::max(1, p.value("intervalo").toInt()));
    const int r = app.exec();
    if (socat.state() != QProcess::NotRunning) {
        socat.terminate();
        socat.waitForFinished(3000);
    }
    return r;
}
