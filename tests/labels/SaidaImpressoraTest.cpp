// Printer output: the bytes that reach files and the simulated TCP printer, and the message of each
// stage that fails.

#include "ImpressoraSimulada.h"
#include "SaidaImpressora.h"
#include "U_EtiquetaZPL.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

QByteArray Conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

} // namespace

TEST(SaidaImpressora, ArquivoRecebeUtf8ComQuebraEReescreve) {
    QTemporaryDir pasta;
    const QString porta = pasta.filePath(QStringLiteral("porta.prn"));
    EnviaTextoImpressora(QStringLiteral("^XA^FDProdução^FS^XZ primeira etiqueta longa"), porta);
    EnviaTextoImpressora(QStringLiteral("^XA^FDé^FS^XZ"), porta);
    // Written from the start each time, never appended.
    EXPECT_EQ(Conteudo(porta), QByteArray("^XA^FD\xC3\xA9^FS^XZ\r\n"));
}

TEST(SaidaImpressora, TextoEmBrancoNaoEnviado) {
    QTemporaryDir pasta;
    for (const QString& porta : {pasta.filePath(QStringLiteral("a.prn")), QStringLiteral("GENERIC")}) {
        EnviaTextoImpressora(QStringLiteral(" \r\n\t "), porta);
        EnviaTextoImpressora(QString(), porta);
    }
    EXPECT_FALSE(QFile::exists(pasta.filePath(QStringLiteral("a.prn"))));
}

TEST(SaidaImpressora, TsprnMinusculoEArquivo) {
    QTemporaryDir pasta;
    const QString atual = QDir::currentPath();
    QDir::setCurrent(pasta.path());
    EnviaTextoImpressora(QStringLiteral("X"), QStringLiteral("tsprn"));
    QDir::setCurrent(atual);
    EXPECT_EQ(Conteudo(pasta.filePath(QStringLiteral("tsprn"))), QByteArray("X\r\n"));
}

TEST(SaidaImpressora, MensagensDeFalha) {
    QTemporaryDir pasta;
    const QString semPasta = pasta.filePath(QStringLiteral("nao/existe.prn"));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), semPasta); }),
              QStringLiteral("Problemas ao abrir a porta ") + semPasta + QStringLiteral(" da impressora !"));
    // A device that takes nothing: the write fails, the output is still closed.
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), QStringLiteral("/dev/full")); }),
              QStringLiteral("Problemas ao enviar dados para a impressora !"));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), QString()); }),
              QStringLiteral("Problemas ao enviar dados para a impressora !"));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), QStringLiteral("127.0.0.1:99999")); }),
              QStringLiteral("Problemas ao abrir conexão com a porta 127.0.0.1:99999 da impressora !"));
}

TEST(SaidaImpressora, BytesChegamAImpressoraTcp) {
    ImpressoraSimulada impressora;
    EnviaTextoImpressora(QStringLiteral("^XA^FDCoxão^FS^XZ"), impressora.Endereco());
    EnviaTextoImpressora(QStringLiteral("^XA^FD2^FS^XZ"), impressora.Endereco());
    const QList<QByteArray> trabalhos = impressora.AguardaTrabalhos(2);
    ASSERT_EQ(trabalhos.size(), 2);
    EXPECT_EQ(trabalhos[0], QByteArray("^XA^FDCox\xC3\xA3o^FS^XZ\r\n"));
    EXPECT_EQ(trabalhos[1], QByteArray("^XA^FD2^FS^XZ\r\n"));
}

TEST(SaidaImpressora, ImpressoraTcpQueRecusa) {
    ImpressoraSimulada impressora(QStringLiteral("recusa"));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), impressora.Endereco()); }),
              QStringLiteral("Problemas ao abrir a porta ") + impressora.Endereco() + QStringLiteral(" da impressora !"));
}

// A printer that stops reading must not hold the station for ever: once the system's buffers are
// full the write gives up at its time limit.
TEST(SaidaImpressora, ImpressoraTcpTravada) {
    ImpressoraSimulada impressora(QStringLiteral("trava"));
    DefineTemposImpressoraTcp(5000, 300);
    const QString texto(64 * 1024 * 1024, QLatin1Char('A'));
    const QString msg = MensagemDe([&] { EnviaTextoImpressora(texto, impressora.Endereco()); });
    DefineTemposImpressoraTcp(5000, 10000);
    EXPECT_EQ(msg, QStringLiteral("Problemas ao enviar dados para a impressora !"));
}
