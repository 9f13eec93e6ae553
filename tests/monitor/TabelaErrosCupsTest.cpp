// The error table report printed from its preview to a printer: the printing system's default
// queue (a private CUPS scheduler) hands the document to the simulated printer, which receives the
// report's pages.
#include "U_ProducaoAutomatizada.h"

#include "BancoDeTeste.h"
#include "ConducaoPreview.h"
#include "EscalonadorCups.h"
#include "ImpressoraSimulada.h"
#include "Pdf.h"
#include "ServicoMensagens.h"

#include <QPrinterInfo>

namespace {

class TabelaErrosCups : public TesteComBancoDemo {
  protected:
    void SetUp() override {
        // Before anything in the process asks the printing system for a printer.
        Escalonador.Inicia();
        ASSERT_TRUE(Escalonador.Rodando());
        Impressora = std::make_unique<ImpressoraSimulada>();
        Escalonador.AdicionaFilaRaw(QStringLiteral("Laser_Escritorio"), Impressora->Endereco(), true);
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Mensagens);
        Janela = std::make_unique<TF_ProducaoAutomatizada>();
        Janela->show();
    }
    void TearDown() override {
        Janela.reset();
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
        Impressora.reset();
        Escalonador.Para();
    }

    EscalonadorCups Escalonador;
    std::unique_ptr<ImpressoraSimulada> Impressora;
    TServicoMensagensRegistro Mensagens;
    std::unique_ptr<TF_ProducaoAutomatizada> Janela;
};

} // namespace

TEST_F(TabelaErrosCups, ImprimeNaImpressoraPadraoDoSpooler) {
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), QStringLiteral("Laser_Escritorio"));
    ASSERT_TRUE(ImprimeNaPreview(*Janela, {QString()}));
    // Without a person the print dialog is answered at once: the report goes to the default queue.
    const QStringList pedidos = Mensagens.Textos();
    ASSERT_FALSE(pedidos.isEmpty());

    const QList<QByteArray> trabalhos = Impressora->AguardaTrabalhos(1, 60000);
    ASSERT_EQ(trabalhos.size(), 1) << Escalonador.Log().toStdString();
    // The printing system hands the printer the document Qt rendered (PDF here): its pages and
    // rows are the report's.
    ASSERT_TRUE(trabalhos[0].startsWith("%PDF")) << trabalhos[0].left(40).toStdString();
    QTemporaryDir pasta;
    const QString pdf = pasta.filePath(QStringLiteral("trabalho.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(trabalhos[0]);
    f.close();
    EXPECT_EQ(Pdf::Paginas(pdf), 2);
    EXPECT_TRUE(QString::fromUtf8(Pdf::Executa(QStringLiteral("pdfinfo"), {pdf})).contains(QStringLiteral("612 x 792")))
        << "not on Letter paper";
    const QString texto = Pdf::Texto(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("ERROR_0001")) && texto.contains(QStringLiteral("ERROR_9999")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("1 de 2"))) << texto.toStdString();
}
