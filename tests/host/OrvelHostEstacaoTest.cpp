// orvel-host running a station headless on the demo plant's serial line, its reader and scale
// simulated on pseudo terminals: the refusals the grid shows come out on standard output.
#include "BancoDeTeste.h"
#include "ProcessoSimulador.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(OrvelHostEstacao, SemTelaCadaRecusaDaGradeSaiNaSaidaPadrao) {
    if (!BancoDeTeste::Disponivel())
        GTEST_FAIL() << "ORVEL_TEST_PG not set: run the tests through scripts/test";
    BancoDeTeste banco(true);
    QTemporaryDir portas;
    ASSERT_TRUE(portas.isValid());
    const QDir bin(QStringLiteral(ORVEL_BIN_DIR));

    ProcessoSimulador balanca, leitor;
    balanca.Inicia(QStringLiteral(ORVEL_SIM_BALANCA), {"--pty", portas.filePath("COM3"), "--intervalo", "200"});
    // A reading of the wrong length (ERROR_0019) and one of a pre-label that does not exist.
    leitor.Inicia(QStringLiteral(ORVEL_SIM_LEITOR),
                  {"--pty", portas.filePath("COM2"), "--codigos", "123,0000010010000099999100100", "--intervalo", "1100"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(portas.filePath("COM2")) && QFileInfo::exists(portas.filePath("COM3")); }, 10000))
        << leitor.Erro().toStdString() << balanca.Erro().toStdString();

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ClientName", "ORVEL-DEMO");
    env.insert("ORVEL_PORTAS", portas.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(env);
    QByteArray saida, erro;
    QObject::connect(&host, &QProcess::readyReadStandardOutput, [&] { saida += host.readAllStandardOutput(); });
    QObject::connect(&host, &QProcess::readyReadStandardError, [&] { erro += host.readAllStandardError(); });
    host.start(bin.filePath("orvel-host"),
               {"--db", banco.Conninfo(), "--headless", "--station", "--linha", "5", "--iniciar", "--quit-after", "8"});
    ASSERT_TRUE(host.waitForStarted(5000));

    // A whole line: the grid's eleven columns, the message last.
    static const QRegularExpression recusa(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d( \\| [^\\n]*){9} \\| ERROR_\\d{4}[^\\n]*$"),
        QRegularExpression::MultilineOption);
    // The host quits by itself with the engine still running: stopping the engine and unloading the
    // module must end the process cleanly.
    const bool terminou = QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, 60000);
    if (!terminou) {
        host.kill();
        host.waitForFinished(5000);
    }
    EXPECT_TRUE(terminou);
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << erro.toStdString();
    EXPECT_EQ(host.exitCode(), 0) << erro.toStdString();
    const bool viu = recusa.match(QString::fromUtf8(saida)).hasMatch();
    EXPECT_TRUE(viu) << "stdout:\n" << saida.toStdString() << "\nstderr:\n" << erro.toStdString();
    // Each event once: no line repeats although the grid was refreshed after every refusal (the
    // reader is slow enough that two events of one kind never share a second).
    const QStringList linhas = QString::fromUtf8(saida).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(linhas.size(), QSet<QString>(linhas.begin(), linhas.end()).size()) << saida.toStdString();
    const QString recusaTamanho = QStringLiteral(" | ERROR_0019");
    EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [&](const QString& l) { return l.contains(recusaTamanho); }))
        << saida.toStdString();
}

} // namespace
