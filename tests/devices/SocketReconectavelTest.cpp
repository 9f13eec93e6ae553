// A device's client socket that loses its connection: dialled again until the device is back,
// the loss told once, and never dialled again once the program closed it.

#include "SocketReconectavel.h"
#include "Rotinas.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A device listening on a port of its own, whose connections can be dropped and which can go away
// and come back on the same port.
class Dispositivo {
  public:
    bool Liga() {
        if (!FServidor.listen(QHostAddress::LocalHost, Porta))
            return false;
        Porta = FServidor.serverPort();
        return true;
    }
    // Stops listening and drops every connection it accepted.
    void Desliga() {
        while (QTcpSocket* c = FServidor.nextPendingConnection())
            FAceitas.push_back(std::unique_ptr<QTcpSocket>(c));
        FServidor.close();
        for (auto& c : FAceitas)
            c->abort();
        FAceitas.clear();
    }
    quint16 Porta = 0;

  private:
    QTcpServer FServidor;
    std::vector<std::unique_ptr<QTcpSocket>> FAceitas;
};

class SocketReconectavel : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Balanca.Liga());
        Socket = std::make_unique<TSocketReconectavel>();
        QObject::connect(Socket.get(), &TSocketReconectavel::Perdida,
                         [this](const QString& motivo) { Perdas << motivo; });
        QObject::connect(Socket.get(), &TSocketReconectavel::Recuperada, [this] { ++Recuperacoes; });
        ConectaSocket(Socket.get(), QStringLiteral("127.0.0.1"), Balanca.Porta);
        ASSERT_TRUE(Conecta());
    }
    bool Conecta(int ms = 5000) {
        return QTest::qWaitFor([&] { return Socket->state() == QAbstractSocket::ConnectedState; }, ms);
    }

    QStringList Perdas;
    int Recuperacoes = 0;
    Dispositivo Balanca;
    std::unique_ptr<TSocketReconectavel> Socket; // destroyed first, while connected
};

TEST_F(SocketReconectavel, PerdaAvisadaUmaVezEReconectaQuandoODispositivoVolta) {
    Balanca.Desliga();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Perdas.isEmpty(); }, 5000));
    // Dials keep failing (the port is closed) and the pause between them grows, bounded.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Socket->ProximaEsperaMs() >= 4 * TSocketReconectavel::EsperaInicialMs; }, 10000));
    EXPECT_LE(Socket->ProximaEsperaMs(), TSocketReconectavel::EsperaMaximaMs);
    EXPECT_EQ(Perdas.size(), 1) << Perdas.join('\n').toStdString();
    EXPECT_EQ(Recuperacoes, 0);

    ASSERT_TRUE(Balanca.Liga());
    ASSERT_TRUE(Conecta(TSocketReconectavel::EsperaMaximaMs + 5000));
    EXPECT_EQ(Recuperacoes, 1);
    EXPECT_EQ(Perdas.size(), 1);
    // The next loss is told again, and dialled from the shortest pause.
    EXPECT_EQ(Socket->ProximaEsperaMs(), TSocketReconectavel::EsperaInicialMs);
    Balanca.Desliga();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Perdas.size() == 2; }, 5000));
}

TEST_F(SocketReconectavel, FechadoPeloProgramaNaoEhPerdaNemEhDiscadoDeNovo) {
    FechaPeriferico(Socket.get());
    EXPECT_EQ(Socket->state(), QAbstractSocket::UnconnectedState);
    EXPECT_FALSE(Socket->Aguardando());
    EXPECT_TRUE(Perdas.isEmpty());

    // Lost first, then closed while waiting to dial again: the dial is called off.
    ConectaSocket(Socket.get(), QStringLiteral("127.0.0.1"), Balanca.Porta);
    ASSERT_TRUE(Conecta());
    Balanca.Desliga();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Socket->Aguardando(); }, 5000));
    FechaPeriferico(Socket.get());
    ASSERT_TRUE(Balanca.Liga()); // a dial now would connect
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Socket->Aguardando(); }, TSocketReconectavel::EsperaMaximaMs + 2000));
    EXPECT_EQ(Socket->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(Perdas.size(), 1);
}

// Dialling a new address drops the old connection: the program's doing, not a loss.
TEST_F(SocketReconectavel, NovaDiscagemNaoEhPerda) {
    Dispositivo outra;
    ASSERT_TRUE(outra.Liga());
    ConectaSocket(Socket.get(), QStringLiteral("127.0.0.1"), outra.Porta);
    ASSERT_TRUE(Conecta());
    EXPECT_EQ(Socket->peerPort(), outra.Porta);
    EXPECT_TRUE(Perdas.isEmpty());
    EXPECT_EQ(Recuperacoes, 0);
    // Nor is destroying it while connected (the station's run ending).
    Socket.reset();
    EXPECT_TRUE(Perdas.isEmpty());
}

} // namespace
