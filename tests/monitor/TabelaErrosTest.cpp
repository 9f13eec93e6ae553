// The error table report of the station window, printed to PDF from its preview and read back: its
// rows, columns, footer and colours, the company's logo (read once per window, optional), and a
// database error that keeps the preview from opening.
#include "U_ProducaoAutomatizada.h"

#include "Aplicacao.h"
#include "BancoDeTeste.h"
#include "ConducaoPreview.h"
#include "Pdf.h"
#include "ServicoMensagens.h"
#include "U_Erro.h"
#include "U_Preview.h"

#include <QApplication>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Positions on the paper, in PDF points.
double Pontos(double mm) {
    return mm * 72.0 / 25.4;
}
const double FimColuna1 = Pontos(6.35 + 2.4 + 25.8), InicioColuna3 = Pontos(6.35 + 2.4 + 25.8 + 83.8);
const double InicioDetalhe = Pontos(6.35 + 25.4), FimDetalhe = Pontos(279.4 - 6.35 - 4.8);

QStringList CodigosDaTabela() {
    QStringList r;
    for (int i = 1; i <= 22; ++i)
        r << QStringLiteral("ERROR_%1").arg(i, 4, 10, QLatin1Char('0'));
    for (int i = 9992; i <= 9999; ++i)
        r << QStringLiteral("ERROR_%1").arg(i);
    return r;
}

// Pixels of a page picture inside a rectangle in millimetres (at `dpi`) that pass a test.
int Pixels(const QImage& img, const QRectF& mm, int dpi, const std::function<bool(QColor)>& teste) {
    const double k = dpi / 25.4;
    int n = 0;
    for (int y = int(mm.top() * k); y < int(mm.bottom() * k) && y < img.height(); ++y)
        for (int x = int(mm.left() * k); x < int(mm.right() * k) && x < img.width(); ++x)
            n += teste(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}
bool Vermelho(QColor c) {
    return c.red() > 180 && c.green() < 100 && c.blue() < 100;
}
bool NaoBranco(QColor c) {
    return c.red() < 240 || c.green() < 240 || c.blue() < 240;
}
// The logo's area, a little inside its edges.
const QRectF AreaLogotipo(6.35 + 2.4 + 1, 6.35 + 0.5 + 1, 47.9 - 2, 16.1 - 2);
const QRectF Coluna1e2(6.35 + 2.4, 6.35 + 25.4, 25.8 + 83.8 - 0.5, 279.4 - 2 * 6.35 - 25.4 - 4.8);
const QRectF Coluna3(6.35 + 2.4 + 25.8 + 83.8 + 0.5, 6.35 + 25.4, 87.9, 279.4 - 2 * 6.35 - 25.4 - 4.8);

class TabelaErros : public TesteComBancoDemo {
  protected:
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Mensagens);
        // The module's error dialog, as DBSync installs it.
        F_Erro = new TF_Erro();
        Application::SetOnException(
            [](QObject* sender, const Exception& e) { F_Erro->Translate(sender, e); });
        Janela = std::make_unique<TF_ProducaoAutomatizada>();
        Janela->show();
        ASSERT_TRUE(Pasta.isValid());
    }
    void TearDown() override {
        Janela.reset();
        Application::SetOnException({});
        delete F_Erro;
        F_Erro = nullptr;
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
    }
    QString Arquivo(const QString& nome) const { return Pasta.filePath(nome); }

    TServicoMensagensRegistro Mensagens;
    std::unique_ptr<TF_ProducaoAutomatizada> Janela;
    QTemporaryDir Pasta;
};

TEST_F(TabelaErros, TrintaLinhasEmOrdemComExemplosSoAteOErro10) {
    const QString pdf = Arquivo(QStringLiteral("tabela.pdf"));
    ASSERT_TRUE(ImprimeNaPreview(*Janela, {pdf}));
    ASSERT_EQ(Pdf::Paginas(pdf), 2);

    // The codes of the first column, page by page from the top.
    const QList<Pdf::Palavra> palavras = Pdf::Palavras(pdf);
    QList<Pdf::Palavra> codigos;
    for (const Pdf::Palavra& p : palavras)
        if (p.caixa.right() < FimColuna1 && p.texto.startsWith(QLatin1String("ERROR_")))
            codigos << p;
    QStringList ordem;
    for (const Pdf::Palavra& p : codigos)
        ordem << p.texto;
    EXPECT_EQ(ordem, CodigosDaTabela());

    // Every word of the third column belongs to the row whose code is nearest to it: only the first
    // ten codes have examples, and each of them has both lines.
    QHash<QString, QStringList> exemplos;
    for (const Pdf::Palavra& p : palavras) {
        if (p.caixa.left() < InicioColuna3 || p.caixa.top() < InicioDetalhe || p.caixa.bottom() > FimDetalhe)
            continue;
        const Pdf::Palavra* maisPerto = nullptr;
        for (const Pdf::Palavra& c : codigos)
            if (c.pagina == p.pagina &&
                (!maisPerto || qAbs(c.caixa.center().y() - p.caixa.center().y()) <
                                   qAbs(maisPerto->caixa.center().y() - p.caixa.center().y())))
                maisPerto = &c;
        ASSERT_TRUE(maisPerto) << p.texto.toStdString();
        exemplos[maisPerto->texto] << p.texto;
    }
    const QStringList primeiros = CodigosDaTabela().mid(0, 10);
    EXPECT_EQ(QSet<QString>(exemplos.keyBegin(), exemplos.keyEnd()),
              QSet<QString>(primeiros.begin(), primeiros.end()));
    EXPECT_EQ(
        exemplos.value(QStringLiteral("ERROR_0001")).join(' '),
        QStringLiteral("CB1_Balanza = 0000000000000000000000 Peso = 12345g 0000000000000000000000%12345g"));
    EXPECT_EQ(exemplos.value(QStringLiteral("ERROR_0006")).last(), QStringLiteral("CCCCCCCCCSSSSSSSSSSTPP"));
    EXPECT_EQ(exemplos.value(QStringLiteral("ERROR_0010")).last(),
              QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g"));

    // Header and footer on every page; the page of pages.
    for (int pagina = 1; pagina <= 2; ++pagina) {
        const QString texto = Pdf::Texto(pdf, pagina);
        SCOPED_TRACE(texto.toStdString());
        EXPECT_TRUE(texto.contains(QStringLiteral("Tabela de Erros do PLC / ERP")));
        EXPECT_TRUE(texto.contains(QStringLiteral("Código DataMatrix")));
        EXPECT_TRUE(texto.contains(QStringLiteral("Descrição do Erro")));
        EXPECT_TRUE(texto.contains(QStringLiteral("Tervalia")));
        EXPECT_TRUE(
            texto.contains(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"))));
        EXPECT_TRUE(texto.contains(QStringLiteral("%1 de 2").arg(pagina)));
    }
    EXPECT_TRUE(Pdf::Texto(pdf, 1).contains(QStringLiteral("Não leitura de pré-etiqueta na balança")));
    EXPECT_TRUE(Pdf::Texto(pdf, 2).contains(QStringLiteral("Erro geral")));

    // The second example line is the only red, and only where examples are.
    const QImage pagina1 = Pdf::Pagina(pdf, 1), pagina2 = Pdf::Pagina(pdf, 2);
    EXPECT_GT(Pixels(pagina1, Coluna3, 50, Vermelho), 0);
    EXPECT_EQ(Pixels(pagina1, Coluna1e2, 50, Vermelho), 0);
    EXPECT_EQ(Pixels(pagina2, Coluna3, 50, Vermelho), 0);
    // The demo company's logo is in its area.
    EXPECT_GT(Pixels(pagina1, AreaLogotipo, 50, NaoBranco), 0);
    EXPECT_GE(Pdf::Imagens(pdf), 1);
    EXPECT_EQ(Mensagens.Textos(),
              QStringList{QStringLiteral("Tabela de Erros do PLC / ERP")}); // the print request
}

TEST_F(TabelaErros, EmpresaSemLogotipoImprimeComAAreaVazia) {
    Banco->Executa(QStringLiteral("update orvel_fis.empresa set logotipo = null"));
    const QString pdf = Arquivo(QStringLiteral("sem-logo.pdf"));
    ASSERT_TRUE(ImprimeNaPreview(*Janela, {pdf}));
    ASSERT_EQ(Pdf::Paginas(pdf), 2);
    EXPECT_EQ(Pdf::Imagens(pdf), 0);
    EXPECT_EQ(Pixels(Pdf::Pagina(pdf, 1), AreaLogotipo, 50, NaoBranco), 0);
    EXPECT_TRUE(Pdf::Texto(pdf).contains(QStringLiteral("ERROR_9999")));
    // A logo that is not a picture is no logo either.
    Banco->Executa(QStringLiteral("update orvel_fis.empresa set logotipo = 'nada'::bytea"));
    auto outra = std::make_unique<TF_ProducaoAutomatizada>();
    outra->show();
    const QString invalido = Arquivo(QStringLiteral("logo-invalido.pdf"));
    ASSERT_TRUE(ImprimeNaPreview(*outra, {invalido}));
    EXPECT_EQ(Pdf::Paginas(invalido), 2);
    EXPECT_EQ(Pdf::Imagens(invalido), 0);
}

TEST_F(TabelaErros, LogotipoLidoUmaVezPorJanela) {
    const QString primeiro = Arquivo(QStringLiteral("1.pdf")), segundo = Arquivo(QStringLiteral("2.pdf")),
                  terceiro = Arquivo(QStringLiteral("3.pdf")), outraJanela = Arquivo(QStringLiteral("4.pdf"));
    // The logo disappears from the database between two prints of one preview, and before the
    // window's next preview: the window printed the logo it had read.
    ASSERT_TRUE(ImprimeNaPreview(*Janela, {primeiro, segundo}, [&] {
        Banco->Executa(QStringLiteral("update orvel_fis.empresa set logotipo = null"));
    }));
    ASSERT_TRUE(ImprimeNaPreview(*Janela, {terceiro}));
    for (const QString& pdf : {primeiro, segundo, terceiro})
        EXPECT_GE(Pdf::Imagens(pdf), 1) << pdf.toStdString();
    // A new window reads it again.
    auto outra = std::make_unique<TF_ProducaoAutomatizada>();
    outra->show();
    ASSERT_TRUE(ImprimeNaPreview(*outra, {outraJanela}));
    EXPECT_EQ(Pdf::Imagens(outraJanela), 0);
}

TEST_F(TabelaErros, ErroDoBancoVaiAoDialogoDeErroESemPreview) {
    // The table's statement (and only it: the error dialog reads dual too) fails on the server.
    Banco->Executa(QStringLiteral(
        "create function orvel.dual_disponivel() returns boolean language plpgsql as $$ begin"
        " if current_query() like '%ERROR_0001%' then raise exception 'tabela de erros indisponível'; end if;"
        " return true; end $$;"
        "create or replace view orvel.dual as select 'X'::varchar(1) as dummy where "
        "orvel.dual_disponivel()"));
    EXPECT_FALSE(ImprimeNaPreview(*Janela, {Arquivo(QStringLiteral("nada.pdf"))}));
    ASSERT_EQ(Mensagens.Mensagens().size(), 1) << Mensagens.Textos().join('\n').toStdString();
    EXPECT_EQ(Mensagens.Mensagens()[0].Tipo, TTipoMensagem::Erro);
    EXPECT_TRUE(
        Mensagens.Mensagens()[0].TextoTecnico.contains(QStringLiteral("tabela de erros indisponível")))
        << Mensagens.Mensagens()[0].TextoTecnico.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Arquivo(QStringLiteral("nada.pdf"))));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TF_Preview*>(w), nullptr);
}

} // namespace
