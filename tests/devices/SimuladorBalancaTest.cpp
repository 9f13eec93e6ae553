// The serial scale simulator end to end: it makes its own pseudo-terminal pair and the station's
// port and packet splitter read its frames.

#include "ComPort.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// At least `quantidade` frames of a simulator started with `argumentos` (besides its port), as the
// station's packet splitter cuts them between STX and CR.
QStringList QuadrosDoSimulador(const QStringList& argumentos, int quantidade = 3) {
    QTemporaryDir portas;
    if (!portas.isValid())
        return {};
    const QString com3 = QDir(portas.path()).filePath("COM3");
    QProcess simulador;
    simulador.setProcessChannelMode(QProcess::ForwardedChannels);
    simulador.start(QStringLiteral(ORVEL_SIM_BALANCA), QStringList{"--pty", com3, "--intervalo", "20"} + argumentos);
    if (!simulador.waitForStarted(5000) || !QTest::qWaitFor([&] { return QFileInfo::exists(com3); }, 5000))
        return {};

    TComPort porta;
    porta.setPort(com3);
    TComDataPacket pacote;
    pacote.setComPort(&porta);
    pacote.setStartString("\x02");
    pacote.setStopString("\r");
    QStringList quadros;
    QObject::connect(&pacote, &TComDataPacket::Packet, [&](const QString& s) { quadros << s; });
    // Fewer frames than asked for are the caller's failure to report.
    if (porta.Open())
        (void)QTest::qWaitFor([&] { return quadros.size() >= quantidade; }, 5000);
    porta.Close();
    simulador.terminate();
    simulador.waitForFinished(5000);
    return quadros;
}

} // namespace

TEST(SimuladorBalanca, QuadroChegaPelaPortaEPeloSeparador) {
    const QStringList quadros = QuadrosDoSimulador({"--quadro", "\\x02S {peso}\\r", "--pesos", "12345,7"});
    ASSERT_GE(quadros.size(), 2);
    for (const QString& q : quadros)
        EXPECT_TRUE(q == "S 012345" || q == "S 000007") << q.toStdString();
    EXPECT_NE(quadros[0], quadros[1]); // the weights alternate
}

// The knobs of a platform that does not settle and of a weight below zero, in the default frame
// (stability character, sign, six digits) or a frame of one's own.
TEST(SimuladorBalanca, QuadrosEmMovimentoENegativos) {
    struct Caso {
        QStringList argumentos;
        std::set<std::string> quadros; // every frame is one of these; with two, they alternate
    } casos[] = {
        {{"--pesos", "12345"}, {"S 012345"}},
        {{"--pesos", "22900m,20400"}, {"M 022900", "S 020400"}},
        {{"--pesos", "20400", "--em-movimento"}, {"M 020400"}},
        {{"--pesos", "-21000"}, {"S-021000"}},
        {{"--pesos=-2100m", "--quadro", "\\x02{estab} {peso}\\r"}, {"M -002100"}},
        {{"--pesos", "20400,20400m", "--caracter-estavel", "E", "--caracter-movimento", "U"}, {"E 020400", "U 020400"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.argumentos.join(' ').toStdString());
        const QStringList quadros = QuadrosDoSimulador(c.argumentos);
        ASSERT_GE(quadros.size(), 3);
        for (const QString& q : quadros)
            EXPECT_EQ(c.quadros.count(q.toStdString()), 1u) << q.toStdString();
        if (c.quadros.size() == 2) {
            EXPECT_NE(quadros[0], quadros[1]);
        }
    }
}

TEST(SimuladorBalanca, CaracterDeEstabilidadeComMaisDeUmCaractereRecusado) {
    QProcess simulador;
    simulador.start(QStringLiteral(ORVEL_SIM_BALANCA), {"--porta", "/dev/null", "--caracter-estavel", "OK"});
    ASSERT_TRUE(simulador.waitForFinished(10000));
    EXPECT_EQ(simulador.exitCode(), 2);
    EXPECT_TRUE(simulador.readAllStandardError().contains("--caracter-estavel"));
}
