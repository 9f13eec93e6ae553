// orvel-sim-impressora --png: each stored job's labels drawn beside it, at the resolution asked for,
// before the job itself shows up.

#include "DesenhoZpl.h"
#include "ImpressoraSimulada.h"

#include <QDir>
#include <QImage>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// One job: the bytes on one connection, closed once sent.
void Envia(const ImpressoraSimulada& impressora, const QByteArray& bytes) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(impressora.Porta()));
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write(bytes);
    ASSERT_TRUE(s.waitForBytesWritten(5000));
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState)
        EXPECT_TRUE(s.waitForDisconnected(5000));
}

QStringList Desenhos(const ImpressoraSimulada& impressora) {
    return QDir(impressora.Pasta()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

} // namespace

TEST(SimuladorImpressoraPng, DesenhaCadaEtiquetaAoLadoDoTrabalho) {
    ImpressoraSimulada impressora(
        QStringLiteral("normal"),
        {QStringLiteral("--png"), QStringLiteral("--pontos-por-mm"), QStringLiteral("12")});
    Envia(impressora, "^XA^PW120^LL60^FO0,0^GB10,10,10^FS^XZ\r\n^XA^PW120^LL60^FO0,0^GB20,10,10^FS^XZ\r\n");
    ASSERT_EQ(impressora.AguardaTrabalhos(1).size(), 1);
    EXPECT_EQ(Desenhos(impressora), (QStringList{"trabalho-0001-1.png", "trabalho-0001-2.png"}));
    const QDir pasta(impressora.Pasta());
    const QImage a(pasta.filePath(QStringLiteral("trabalho-0001-1.png")));
    const QImage b(pasta.filePath(QStringLiteral("trabalho-0001-2.png")));
    EXPECT_EQ(a.size(), QSize(120, 60));
    EXPECT_EQ(Tinta(a), QRect(0, 0, 10, 10));
    EXPECT_EQ(Tinta(b), QRect(0, 0, 20, 10));

    // One label: the job's own name; no ^PW: the head's width at 12 dots per mm.
    Envia(impressora, "^XA^FO5,5^GB10,10,10^FS^XZ\r\n");
    ASSERT_EQ(impressora.AguardaTrabalhos(2).size(), 2);
    const QImage c(pasta.filePath(QStringLiteral("trabalho-0002.png")));
    EXPECT_EQ(c.width(), 104 * 12);
    EXPECT_EQ(Tinta(c), QRect(5, 5, 10, 10));

    // No label in the job: stored, nothing drawn.
    Envia(impressora, "texto qualquer");
    ASSERT_EQ(impressora.AguardaTrabalhos(3).size(), 3);
    EXPECT_EQ(Desenhos(impressora).size(), 3);
}

TEST(SimuladorImpressoraPng, SemAOpcaoNadaEDesenhado) {
    ImpressoraSimulada impressora;
    Envia(impressora, "^XA^PW120^LL60^FO0,0^GB10,10,10^FS^XZ\r\n");
    ASSERT_EQ(impressora.AguardaTrabalhos(1).size(), 1);
    EXPECT_TRUE(Desenhos(impressora).isEmpty());
}
