// The spooler routes through a private CUPS scheduler: a raw queue whose device is the simulated
// printer.

#include "EscalonadorCups.h"
#include "ImpressoraSimulada.h"
#include "SaidaImpressora.h"
#include "ServicoMensagens.h"
#include "U_EtiquetaZPL.h"
#include "U_GeraEtiquetaProducao.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SpoolerCups : public ::testing::Test {
protected:
    void SetUp() override {
        Escalonador.Inicia();
        ASSERT_TRUE(Escalonador.Rodando());
        FImpressora = std::make_unique<ImpressoraSimulada>();
        Escalonador.AdicionaFilaRaw(QStringLiteral("Zebra_Generic_Linha1"), FImpressora->Endereco(), true);
        DefineServicoMensagens(&Mensagens);
    }
    void TearDown() override {
        DefineServicoMensagens(nullptr);
        FImpressora.reset();
        Escalonador.Para();
    }
    QString Log() const { return Escalonador.Log(); }
    QString Arquivo(const QByteArray& bytes) {
        QFile f(QDir(Escalonador.Pasta()).filePath(QStringLiteral("etiqueta.prn")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static void Relay(const QString& t, int f, bool s) { MostraMensagem({TTipoMensagem::Padrao, {}, t, f, s, {}}); }

    EscalonadorCups Escalonador;
    std::unique_ptr<ImpressoraSimulada> FImpressora;
    TServicoMensagensRegistro Mensagens;
};

} // namespace

TEST_F(SpoolerCups, RotasDoSpoolerChegamAImpressora) {
    // GENERIC: the text's UTF-8 bytes as one raw document, no line break added.
    EnviaTextoImpressora(QStringLiteral("^XA^FDCoxão^FS^XZ"), QStringLiteral("GENERIC"));
    EXPECT_EQ(ImpressoraAtual(), QStringLiteral("Zebra_Generic_Linha1"));
    // A print file through the default queue: its bytes unchanged.
    const QByteArray arquivo("^XA\r\n^FDa\xE7\xE3o^FS\r\n^XZ\r\n");
    EXPECT_EQ(ImprimeArquivoSpoolerCom(Arquivo(arquivo), QString(), Relay), 0);
    // A print file (Windows-1252) to the GENERIC port: the lines joined, as UTF-8 text.
    EXPECT_EQ(ImprimeArquivoPortaCom(Arquivo(arquivo), QStringLiteral("GENERIC"), Relay), 0);

    const QList<QByteArray> trabalhos = FImpressora->AguardaTrabalhos(3, 30000);
    ASSERT_EQ(trabalhos.size(), 3) << Log().toStdString();
    // The queue prints them one after the other, in the order they were queued.
    EXPECT_EQ(trabalhos[0], QByteArray("^XA^FDCox\xC3\xA3o^FS^XZ"));
    EXPECT_EQ(trabalhos[1], arquivo);
    EXPECT_EQ(trabalhos[2], QByteArray("^XA^FDa\xC3\xA7\xC3\xA3o^FS^XZ"));
    EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('|').toStdString();
}

TEST_F(SpoolerCups, ImpressoraInexistente) {
    EXPECT_NE(ImprimeArquivoSpoolerCom(Arquivo("^XA^XZ"), QStringLiteral("Nao_Existe"), Relay), 0);
    EXPECT_EQ(Mensagens.Textos(),
              QStringList{QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale "
                                         "uma ou use impressão diretamente para porta da Impressora selecionando por "
                                         "exemplo a porta \"LPT1\"!")});
    ASSERT_EQ(Mensagens.Mensagens().size(), 1);
    EXPECT_EQ(Mensagens.Mensagens()[0].TamanhoFonte, 9);
}

TEST_F(SpoolerCups, TsprnImprimeTextoNaImpressoraPadrao) {
    // TSPRN prints the text as a document on the default printer: the queue receives a rendered
    // page (PDF or PostScript, by the printing system), not the raw text.
    EnviaTextoImpressora(QStringLiteral("^XA^FDTexto de teste^FS^XZ"), QStringLiteral("TSPRN"));
    const QList<QByteArray> trabalhos = FImpressora->AguardaTrabalhos(1, 60000);
    ASSERT_EQ(trabalhos.size(), 1) << Log().toStdString();
    EXPECT_TRUE(trabalhos[0].startsWith("%PDF") || trabalhos[0].startsWith("%!PS")) << trabalhos[0].left(40).toStdString();
    EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('|').toStdString();
}

// A share name \\server\queue prints on the spooler queue of that name as a raw job; a queue that
// does not exist is the opening failure, and nothing is left behind as a file.
TEST_F(SpoolerCups, NomeDeCompartilhamentoVaiParaAFila) {
    const QString atual = QDir::currentPath();
    QTemporaryDir trabalho;
    QDir::setCurrent(trabalho.path());
    EnviaTextoImpressora(QStringLiteral("^XA^FDfila^FS^XZ"), QStringLiteral("\\\\servidor\\Zebra_Generic_Linha1"));
    QString mensagem;
    try {
        EnviaTextoImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("\\\\servidor\\Nao_Existe"));
    } catch (const Exception& e) {
        mensagem = e.Message();
    }
    QDir::setCurrent(atual);
    EXPECT_EQ(mensagem, QStringLiteral("Problemas ao abrir a porta \\\\servidor\\Nao_Existe da impressora !"));
    EXPECT_EQ(FImpressora->AguardaTrabalhos(1, 30000), QList<QByteArray>{"^XA^FDfila^FS^XZ\r\n"}) << Log().toStdString();
    EXPECT_EQ(QDir(trabalho.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}
