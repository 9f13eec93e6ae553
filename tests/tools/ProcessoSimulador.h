#pragma once
// A simulator run by a test: started with its arguments, its standard output collected, the port it
// reports ("escutando em IP:PORTA") read back, and ended with the test.

#include <QProcess>
#include <QRegularExpression>
#include <QtCore/qtestsupport_core.h>

class ProcessoSimulador {
  public:
    ProcessoSimulador() {
        FProcesso.setProcessChannelMode(QProcess::SeparateChannels);
        FProcesso.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&FProcesso, &QProcess::readyReadStandardOutput,
                         [this] { FSaida += FProcesso.readAllStandardOutput(); });
        QObject::connect(&FProcesso, &QProcess::readyReadStandardError,
                         [this] { FErro += FProcesso.readAllStandardError(); });
    }
    ~ProcessoSimulador() { Encerra(); }

    void Inicia(const QString& programa, const QStringList& argumentos) {
        FProcesso.start(programa, argumentos);
        FProcesso.waitForStarted(5000);
    }
    // For a simulator that listens: waits for the port it reports; 0 when it never does.
    quint16 EsperaPorta(int ms = 5000) {
        static const QRegularExpression escutando(QStringLiteral("escutando em [^\\s]+:(\\d+)"));
        QRegularExpressionMatch m;
        if (!QTest::qWaitFor([&] { return (m = escutando.match(QString::fromUtf8(FSaida))).hasMatch(); }, ms))
            return 0;
        return quint16(m.captured(1).toUInt());
    }
    bool EsperaSaida(const QByteArray& trecho, int ms = 5000) {
        return QTest::qWaitFor([&] { return FSaida.contains(trecho); }, ms);
    }
    bool EsperaFim(int ms = 10000) {
        return QTest::qWaitFor([&] { return FProcesso.state() == QProcess::NotRunning; }, ms);
    }
    void Mata() {
        FProcesso.kill();
        FProcesso.waitForFinished(5000);
    }
    void Encerra() {
        if (FProcesso.state() == QProcess::NotRunning)
            return;
        FProcesso.terminate();
        if (!FProcesso.waitForFinished(5000))
            Mata();
    }
    const QByteArray& Saida() const { return FSaida; }
    const QByteArray& Erro() const { return FErro; }
    int CodigoSaida() const { return FProcesso.exitCode(); }
    qint64 Pid() const { return FProcesso.processId(); }

  private:
    QProcess FProcesso;
    QByteArray FSaida, FErro;
};
