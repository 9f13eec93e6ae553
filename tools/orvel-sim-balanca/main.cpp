// orvel-sim-balanca: a serial scale. Sends its frame over and over on a serial device (a pseudo
// terminal of its own with --pty), with knobs for the faults a plant sees: noise, silence, a
// cable pulled, a platform that does not settle, a weight below zero.

#include "ComPort.h"
#include "Simulacao.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QTextStream>
#include <QTimer>

// Opens a serial device, or a pseudo terminal pair made with socat, and writes one frame per timer
// tick. It quits after --desconecta-apos or --quantidade frames and then stops socat.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-sim-balanca"));
    QTextStream erro(stderr), saida(stdout);

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Balança serial simulada. Envia o quadro repetidamente no dispositivo serial.\n") +
        sim::QuadrosBalanca::Ajuda() +
        QStringLiteral("Exemplo: orvel-sim-balanca --pty /tmp/portas/COM3 --pesos 12345,12350 --intervalo 200\n"
                       "         (a estação usa ORVEL_PORTAS=/tmp/portas e a porta COM3)"));
    p.addHelpOption();
    p.addOptions({
        {"porta", "Dispositivo serial da balança (caminho ou COMn).", "DISPOSITIVO"},
        {"pty", "Cria com socat o par PASTA/COMn (lado da estação) e PASTA/peerN (lado da balança).", "PASTA/COMn"},
        {"intervalo", "Milissegundos entre quadros (padrão 100).", "MS", "100"},
        {"baud", "Velocidade da linha (padrão 9600).", "BPS", "9600"},
        {"lixo", "A cada N quadros envia bytes sem sentido em vez do quadro (0 = nunca).", "N", "0"},
        {"silencio-apos", "Depois de N quadros fica calada, com a porta aberta (0 = nunca).", "N", "0"},
        {"desconecta-apos", "Depois de N quadros fecha a porta e termina (0 = nunca).", "N", "0"},
        {"quantidade", "Termina depois de N quadros (0 = nunca).", "N", "0"},
    });
    p.addOptions(sim::QuadrosBalanca::Opcoes());
    p.process(app);
    sim::TerminaComSinais();

    QString falha;
    sim::QuadrosBalanca quadros;
    if (!quadros.Configura(p, falha)) {
        erro << "orvel-sim-balanca: " << falha << '\n';
        return 2;
    }
    // Unparsable numbers read as 0, which for the counting options means "never".
    const auto inteiro = [&p](const char* nome) { return p.value(QLatin1String(nome)).toInt(); };

    // socat is started only with --pty; it lives for the whole run and is stopped after the event
    // loop returns.
    QProcess socat;
    QString dispositivo = p.value("porta");
    // With --pty the simulator writes on the peer side returned by CriaPty, and the path given is
    // printed as the station's side; --pty takes precedence over --porta.
    if (p.isSet("pty")) {
        const auto peer = sim::CriaPty(socat, p.value("pty"), falha);
        if (!peer) {
            erro << "orvel-sim-balanca: " << falha << '\n';
            return 1;
        }
        dispositivo = *peer;
        saida << "estação: " << QFileInfo(p.value("pty")).absoluteFilePath() << '\n' << Qt::flush;
    }
    if (dispositivo.isEmpty()) {
        erro << "orvel-sim-balanca: informe --porta ou --pty (veja --help)\n";
        return 2;
    }

    QSerialPort porta;
    // The device name, a path or COMn according to the help, goes through
    // TComPort::CaminhoDispositivo to become the port name.
    porta.setPortName(TComPort::CaminhoDispositivo(dispositivo));
    if (!porta.open(QIODevice::ReadWrite)) {
        erro << "orvel-sim-balanca: " << dispositivo << ": " << porta.errorString() << '\n';
        return 1;
    }
    // The speed is applied to the port after it has been opened.
    porta.setBaudRate(inteiro("baud"));

    const int lixo = inteiro("lixo"), silencio = inteiro("silencio-apos"),
              desconecta = inteiro("desconecta-apos"), quantidade = inteiro("quantidade");
    int enviados = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Both limits end the program the same way. With --quantidade 3, ticks 1–3 write frames;
        // tick 4 stops the timer, waits up to a second for the output to drain, closes the port
        // and quits. Because enviados freezes during silence, a limit above --silencio-apos is
        // never reached.
        if ((desconecta > 0 && enviados >= desconecta) || (quantidade > 0 && enviados >= quantidade)) {
            timer.stop();
            porta.waitForBytesWritten(1000);
            porta.close();
            app.quit();
            return;
        }
        if (silencio > 0 && enviados >= silencio)
            return;
        ++enviados;
        // With --lixo 5, the 5th, 10th, … writes are garbage in place of a frame.
        porta.write(lixo > 0 && enviados % lixo == 0 ? sim::Lixo() : quadros.Proximo());
    });
    timer.start(std::max(1, inteiro("intervalo")));
    const int r = app.exec();
    // Once the event loop has returned, socat is asked to end and given up to 3 s, so its pseudo
    // terminal pair goes away with the simulator.
    if (socat.state() != QProcess::NotRunning) {
        socat.terminate();
        socat.waitForFinished(3000);
    }
    return r;
}
