// The line controller simulators against peers played by the test: the exact bytes they send, the
// pacing of each kind, the station's answers recorded byte for byte, and their drop and retry knobs.

#include "MensagensLinha.h"
#include "ProcessoSimulador.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The two readings used as controller messages throughout. The tests compare them byte for byte
// and split them in half.
const QByteArray leitura1 = "0001234560000000042R1003%12345g";
const QByteArray leitura2 = "0001234560000000043R1001%9870g";

// The station's server side: accepts controllers and collects what each connection sent.
struct EstacaoServidor {
    QTcpServer servidor;
    // QPointer becomes null if a socket is deleted, so a dropped connection can still be tested
    // safely.
    QList<QPointer<QTcpSocket>> conexoes;
    QList<QByteArray> recebido;        // per connection, in order
    // Lets a test see how a message was split across socket reads.
    QList<QList<QByteArray>> leituras; // per connection, what each read of the socket brought
    QList<QHostAddress> origens;       // per connection, the peer's address

    // Port 0 picks a free port. Each accepted connection gets index i at once, and all four lists
    // grow together, so the same index names the same connection in each.
    explicit EstacaoServidor(quint16 porta = 0) {
        servidor.listen(QHostAddress::LocalHost, porta);
        QObject::connect(&servidor, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = servidor.nextPendingConnection()) {
                const qsizetype i = recebido.size();
                recebido << QByteArray();
                leituras << QList<QByteArray>();
                origens << s->peerAddress();
                conexoes << s;
                // The socket is the context object, so the handler is disconnected when the socket
                // goes away.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, i] {
                    const QByteArray bytes = s->readAll();
                    recebido[i] += bytes;
                    leituras[i] << bytes;
                });
            }
        });
    }
    QString Endereco() const { return QStringLiteral("127.0.0.1:%1").arg(servidor.serverPort()); }
    // True only when connection conexao exists and its bytes equal the expected bytes exactly.
    // Extra bytes, such as a message sent before its answer, make it fail.
    bool Espera(qsizetype conexao, const QByteArray& bytes) {
        return QTest::qWaitFor([&] { return recebido.size() > conexao && recebido[conexao] == bytes; }, 5000);
    }
    // Always answers on the most recent connection, encoded with linha::BytesWindows1252.
    void Responde(const QString& texto) {
        conexoes.constLast()->write(linha::BytesWindows1252(texto));
        conexoes.constLast()->flush();
    }
};

// Gives an empty array while the file cannot be opened, so polling before the simulator creates it
// just keeps waiting.
QByteArray conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The server closes when s goes out of scope. The port is then free but unreserved, so another
// program could take it before it is used.
quint16 portaLivre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

// The controller must send each message only after the station answers the one before. The
// exact-match waits prove nothing else arrived early.
TEST(SimuladorTorfresma, EsperaCadaRespostaEGravaAsRespostasByteAByte) {
    EstacaoServidor estacao;
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("respostas.bin");
    ProcessoSimulador torfresma;
    torfresma.Inicia(ORVEL_SIM_TORFRESMA,
                     {"--servidor", estacao.Endereco(), "--respostas", arquivo, "--intervalo", "0",
                      "--permanece", "-1", leitura1, "ERRO2", leitura2});
    const QStringList respostas = {
        QStringLiteral("200: Transação OK"),
        QStringLiteral("400: ERROR_0025: Leitura com erro - código não lido pelo equipamento"),
        QStringLiteral("500: ERROR_9999: Exceção no processo-Conversão inválida"),
    };
    // Nothing beyond each message arrives before its answer: the controller waits for it.
    ASSERT_TRUE(estacao.Espera(0, leitura1)) << estacao.recebido.value(0).toStdString();
    estacao.Responde(respostas[0]);
    ASSERT_TRUE(estacao.Espera(0, leitura1 + "ERRO2"));
    estacao.Responde(respostas[1]);
    ASSERT_TRUE(estacao.Espera(0, leitura1 + "ERRO2" + leitura2));
    estacao.Responde(respostas[2]);

    // The file holds the three answers back to back with no separator, in the same Windows-1252
    // bytes the station sent.
    const QByteArray esperado = linha::BytesWindows1252(respostas.join(QString()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return conteudo(arquivo) == esperado; }, 5000))
        << conteudo(arquivo).toStdString();
    EXPECT_TRUE(torfresma.EsperaSaida("fim do roteiro"));
    // The simulator also logs each answer it gets, decoded into text.
    EXPECT_TRUE(torfresma.Saida().contains("resposta 200: Transação OK\n"));
}

// The terminator is passed as the escaped text "\r\n". The bytes checked below show each message
// followed by CR LF, sent one after another without waiting for answers.
TEST(SimuladorWr, VaiPeloTempoComTerminadorEGravaA500) {
    EstacaoServidor estacao;
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("respostas.bin");
    ProcessoSimulador wr;
    wr.Inicia(ORVEL_SIM_WR, {"--servidor", estacao.Endereco(), "--respostas", arquivo, "--intervalo", "10",
                             "--terminador", "\\r\\n", "--permanece", "-1", leitura1, "NO READ"});
    // No answer is needed for the second message to come.
    ASSERT_TRUE(estacao.Espera(0, leitura1 + "\r\nNO READ\r\n")) << estacao.recebido.value(0).toStdString();
    const QString resposta = QStringLiteral("500: ERROR_9999: Exceção-Falha na gravação");
    // One answer comes after both messages, and only it is recorded.
    estacao.Responde(resposta);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return conteudo(arquivo) == linha::BytesWindows1252(resposta); }, 5000));
}

// The knobs of a controller gone wrong: raw bytes through a second connection, each message in two
// segments 300 ms apart, and connections from another address of this computer.
TEST(SimuladorTorfresma, BrutoPeloSegundoClienteEmDoisSegmentosDeOutraOrigem) {
    EstacaoServidor estacao;
    QTemporaryDir pasta;
    // The explicit length keeps the embedded NUL, so all 10 bytes go into the file.
    const QByteArray bruto("\0\xFFhello\r\n\x80", 10);
    const QString arquivo = pasta.filePath("bruto.bin");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bruto);
    }
    ProcessoSimulador torfresma;
    torfresma.Inicia(ORVEL_SIM_TORFRESMA, {"--servidor", estacao.Endereco(), "--intervalo", "0", "--aguarda-resposta",
                                           "10000", "--bruto", arquivo, "--segundo-cliente", "--dividida", "300",
                                           "--origem", "127.0.0.2", "--permanece", "-1", leitura1});
    // The raw bytes arrive on connection 1, the second client, exactly and whole.
    ASSERT_TRUE(estacao.Espera(1, bruto)) << torfresma.Saida().toStdString();
    // Both connections come from the address given with --origem.
    EXPECT_EQ(estacao.origens, (QList<QHostAddress>{QHostAddress("127.0.0.2"), QHostAddress("127.0.0.2")}));
    // The first connection waits for the station's answer to the raw bytes, which goes to it.
    EXPECT_TRUE(estacao.recebido[0].isEmpty());
    // Connection 0 sends nothing until the station answers, and this answer goes to it. Only then
    // does leitura1 arrive there.
    estacao.conexoes[0]->write("400: ERROR_0019");
    ASSERT_TRUE(estacao.Espera(0, leitura1)) << torfresma.Saida().toStdString();
    // With --dividida 300, leitura1 arrives in two reads: the first half, then the rest. For this
    // 31-byte reading that is 15 bytes, then 16.
    EXPECT_EQ(estacao.leituras[0],
              (QList<QByteArray>{leitura1.left(leitura1.size() / 2), leitura1.mid(leitura1.size() / 2)}));
    // The answer is written as raw single-byte text, the same encoding Responde produces.
    estacao.conexoes[0]->write("200: Transa\xE7\xE3o OK");
    EXPECT_TRUE(torfresma.EsperaSaida("fim do roteiro")) << torfresma.Saida().toStdString();
}

// The port is free but nobody listens yet, so the first connection is refused. With
// --desconecta-apos 1, leitura2 must arrive on a second connection, index 1.
TEST(SimuladorTorfresma, TentaDeNovoQuandoRecusadoEDepoisDeDerrubar) {
    const quint16 porta = portaLivre();
    ProcessoSimulador torfresma;
    // Refused at first (nobody listens yet); then drops its connection after each message.
    torfresma.Inicia(ORVEL_SIM_TORFRESMA,
                     {"--servidor", QStringLiteral("127.0.0.1:%1").arg(porta), "--reconecta", "50",
                      "--desconecta-apos", "1", "--aguarda-resposta", "0", "--intervalo", "0", leitura1,
                      leitura2});
    // The simulator reports the refused connection and keeps retrying until the station below
    // starts listening.
    ASSERT_TRUE(torfresma.EsperaSaida("sem conexão")) << torfresma.Saida().toStdString();
    EstacaoServidor estacao(porta);
    ASSERT_TRUE(estacao.servidor.isListening());
    ASSERT_TRUE(estacao.Espera(0, leitura1)) << torfresma.Saida().toStdString();
    ASSERT_TRUE(estacao.Espera(1, leitura2)) << torfresma.Saida().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // A null pointer means the socket was deleted, and that also counts as dropped.
            return !estacao.conexoes[0] || estacao.conexoes[0]->state() != QAbstractSocket::ConnectedState;
        },
        5000));
    // Without --permanece, the simulator ends by itself after the last message, with code 0.
    EXPECT_TRUE(torfresma.EsperaFim());
    EXPECT_EQ(torfresma.CodigoSaida(), 0);
}

// Here the simulator is the server and the test is the client. The simulator's port is read from
// its "escutando em" line.
TEST(SimuladorAplipack, EnviaAsMensagensAoClienteERegistraOQueRecebe) {
    ProcessoSimulador aplipack;
    const QByteArray mensagem = "01000A1B2;654321012;12.34";
    aplipack.Inicia(ORVEL_SIM_APLIPACK, {"--porta-tcp", "0", "--intervalo", "10", "--terminador", "\\r\\n",
                                         "NO LEIDO", mensagem});
    const quint16 porta = aplipack.EsperaPorta();
    ASSERT_NE(porta, 0) << aplipack.Erro().toStdString();

    QTcpSocket estacao;
    QByteArray recebido;
    QObject::connect(&estacao, &QTcpSocket::readyRead, [&] { recebido += estacao.readAll(); });
    estacao.connectToHost(QHostAddress::LocalHost, porta);
    const QByteArray esperado = "NO LEIDO\r\n" + mensagem + "\r\n";
    // Each message is followed by CR LF, in the order given, and nothing else arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recebido == esperado; }, 5000)) << recebido.toStdString();
    EXPECT_TRUE(aplipack.EsperaSaida("fim do roteiro"));
    // After "fim do roteiro" the simulator still logs bytes it receives from the client.
    estacao.write("?");
    EXPECT_TRUE(aplipack.EsperaSaida("recebido ?\n"));
}

// Each connection gets one message and is then dropped. The next connection continues with M2
// instead of starting over.
TEST(SimuladorAplipack, DerrubaOClienteEContinuaNaReconexao) {
    ProcessoSimulador aplipack;
    aplipack.Inicia(ORVEL_SIM_APLIPACK,
                    {"--porta-tcp", "0", "--intervalo", "10", "--desconecta-apos", "1", "M1", "M2"});
    const quint16 porta = aplipack.EsperaPorta();
    ASSERT_NE(porta, 0) << aplipack.Erro().toStdString();
    for (const QByteArray& esperado : {QByteArray("M1"), QByteArray("M2")}) {
        QTcpSocket estacao;
        QByteArray recebido;
        QObject::connect(&estacao, &QTcpSocket::readyRead, [&] { recebido += estacao.readAll(); });
        estacao.connectToHost(QHostAddress::LocalHost, porta);
        // Waiting for UnconnectedState means the simulator closed the connection. By then recebido
        // must hold exactly one message.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return estacao.state() == QAbstractSocket::UnconnectedState; }, 5000));
        EXPECT_EQ(recebido, esperado);
    }
}
