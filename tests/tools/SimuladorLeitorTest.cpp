// orvel-sim-leitor counting up through pre-labels on its own pseudo terminal: the bytes the station's
// side of the port receives, with the refusal codes in their places.

#include "ProcessoSimulador.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SimuladorLeitor, ContinuoContaAsPreEtiquetasEIntercalaOsCodigosRecusados) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    ProcessoSimulador leitor;
    leitor.Inicia(QStringLiteral(ORVEL_SIM_LEITOR),
                  {"--pty", pasta.filePath("COM2"), "--continuo", "--produto", "1001", "--pre-etiqueta",
                   "1005", "--pecas", "10", "--erro-cada", "3", "--codigos",
                   "12345,0000010010000099999100100", "--intervalo", "100"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pasta.filePath("COM2")); }, 10000))
        << leitor.Erro().toStdString();

    const QList<QByteArray> esperado = {
        "0000010010000001005100100", "0000010010000001006100100", "12345",
        "0000010010000001007100100", "0000010010000001008100100", "0000010010000099999100100",
        "0000010010000001009100100", "0000010010000001010100100", "12345"};
    QByteArray fluxo;
    for (const QByteArray& c : esperado)
        fluxo += c + '\r';

    QSerialPort estacao;
    estacao.setPortName(QFileInfo(pasta.filePath("COM2")).canonicalFilePath());
    ASSERT_TRUE(estacao.open(QIODevice::ReadOnly)) << estacao.errorString().toStdString();
    QByteArray recebido;
    QObject::connect(&estacao, &QSerialPort::readyRead, [&] { recebido += estacao.readAll(); });
    // Readings sent before the port was opened may be gone: what arrives is the sequence from some
    // reading on, each one whole and in order, up to the last one expected.
    const QByteArray ultimas = esperado[esperado.size() - 2] + '\r' + esperado.last() + '\r';
    ASSERT_TRUE(QTest::qWaitFor([&] { return recebido.contains(ultimas); }, 10000)) << recebido.toStdString();
    recebido.truncate(recebido.indexOf(ultimas) + ultimas.size());
    EXPECT_TRUE(fluxo.endsWith(recebido)) << recebido.toStdString();
    EXPECT_GE(recebido.count('\r'), 4) << recebido.toStdString();

    // Its own record of what it sent, from the first reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return leitor.Saida().count("enviada ") >= esperado.size(); }, 5000))
        << leitor.Saida().toStdString();
    QList<QByteArray> enviadas;
    for (const QByteArray& l : leitor.Saida().split('\n'))
        if (l.startsWith("enviada "))
            enviadas << l.mid(8);
    EXPECT_EQ(enviadas.mid(0, esperado.size()), esperado);
}
