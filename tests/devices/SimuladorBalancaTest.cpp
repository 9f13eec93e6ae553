// The serial scale simulator end to end: it makes its own pseudo-terminal pair and the station's
// port and packet splitter read its frames.

#include "ComPort.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

TEST(SimuladorBalanca, QuadroChegaPelaPortaEPeloSeparador) {
    QTemporaryDir portas;
    ASSERT_TRUE(portas.isValid());
    const QString com3 = QDir(portas.path()).filePath("COM3");
    QProcess simulador;
    simulador.setProcessChannelMode(QProcess::ForwardedChannels);
    simulador.start(QStringLiteral(ORVEL_SIM_BALANCA),
                    {"--pty", com3, "--quadro", "\\x02S {peso}\\r", "--pesos", "12345,7", "--intervalo", "20"});
    ASSERT_TRUE(simulador.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(com3); }, 5000));

    TComPort porta;
    porta.setPort(com3);
    TComDataPacket pacote;
    pacote.setComPort(&porta);
    pacote.setStartString("\x02");
    pacote.setStopString("\r");
    QStringList quadros;
    QObject::connect(&pacote, &TComDataPacket::Packet, [&](const QString& s) { quadros << s; });
    ASSERT_TRUE(porta.Open());
    EXPECT_TRUE(QTest::qWaitFor([&] { return quadros.size() >= 3; }, 5000));
    porta.Close();
    simulador.terminate();
    simulador.waitForFinished(5000);

    ASSERT_GE(quadros.size(), 2);
    for (const QString& q : quadros)
        EXPECT_TRUE(q == "S 012345" || q == "S 000007") << q.toStdString();
    EXPECT_NE(quadros[0], quadros[1]); // the weights alternate
}
