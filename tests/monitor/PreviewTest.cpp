// The preview window on a small report of its own (four Letter pages): opening, paging by buttons,
// page box and keys, zoom, the page box's conversion error, the context menu and printing without
// a person.
#include "U_Preview.h"

#include "BancoDeTeste.h"
#include "NumEdit.h"
#include "Pdf.h"
#include "Relatorio.h"
#include "ServicoMensagens.h"
#include "VisualizadorRelatorio.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Four pages, each with its number written large; counts its generations.
class RelatorioDePaginas : public TRelatorio {
  public:
    int Geracoes = 0;
    QSizeF TamanhoPapel() const override { return QSizeF(215.9, 279.4); }
    void DesenhaPagina(QPainter& p, int pagina) override {
        p.setFont(Fonte(QStringLiteral("Arial"), 40));
        p.drawText(QRectF(Mm(20), Mm(20), Mm(170), Mm(30)), Qt::AlignLeft,
                   QStringLiteral("Folha %1").arg(pagina));
    }

  protected:
    int Pagina() override {
        ++Geracoes;
        return 4;
    }
};

class Preview : public ::testing::Test {
  protected:
    void SetUp() override {
        DefineServicoMensagens(&Mensagens);
        Janela = new TF_Preview();
        Janela->AnexaRelatorio(&Relatorio);
        Janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Janela));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Janela->Executed; }));
        Visor = Janela->ppViewer1;
    }
    void TearDown() override {
        delete Janela;
        DefineServicoMensagens(nullptr);
    }
    int Pagina() const { return Visor->AbsolutePageNo(); }
    QString CaixaDePagina() const { return Janela->NumEdit1->text(); }
    void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Janela->NumEdit1, Qt::Key(tecla), mods);
    }
    void Zoom(const QString& item) {
        Janela->AdrockComboBox1->setCurrentIndex(Janela->AdrockComboBox1->findText(item));
    }

    TServicoMensagensRegistro Mensagens;
    RelatorioDePaginas Relatorio;
    TF_Preview* Janela = nullptr;
    TppViewer* Visor = nullptr;
};

TEST_F(Preview, AbrePaginaUmNaLarguraDaPagina) {
    EXPECT_EQ(Janela->windowTitle(), QStringLiteral("Visualização"));
    EXPECT_TRUE(Janela->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Pagina(), 1);
    EXPECT_EQ(Visor->PageCount(), 4);
    EXPECT_EQ(CaixaDePagina(), QStringLiteral("1"));
    EXPECT_TRUE(Janela->NumEdit1->hasFocus());
    EXPECT_EQ(Visor->ZoomSetting(), TppViewer::TZoom::LarguraPagina);
    EXPECT_EQ(Janela->AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));
    // The page fills the view's width but for the space around it.
    EXPECT_NEAR(Visor->Escala() * 215.9, Visor->viewport()->width() - 2 * 30, 1.0);
    EXPECT_EQ(Janela->L_Status->text(), Visor->Status());
    EXPECT_EQ(Janela->L_Status->text(), QStringLiteral("Página 1 de 4"));
    // Generated once: coming back to the page box does not generate it again.
    Janela->AdrockComboBox1->setFocus();
    Janela->NumEdit1->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Relatorio.Geracoes, 1);
    EXPECT_TRUE(Mensagens.Mensagens().isEmpty());
}

TEST_F(Preview, BotoesECaixaDePaginaAndamJuntos) {
    struct {
        QToolButton* botao;
        int pagina;
    } passos[] = {{Janela->SpeedButton5, 2}, {Janela->SpeedButton5, 3}, {Janela->SpeedButton6, 4},
                  {Janela->SpeedButton5, 4}, {Janela->SpeedButton4, 3}, {Janela->SpeedButton3, 1},
                  {Janela->SpeedButton4, 1}};
    for (const auto& passo : passos) {
        QTest::mouseClick(passo.botao, Qt::LeftButton);
        EXPECT_EQ(Pagina(), passo.pagina) << passo.botao->toolTip().toStdString();
        EXPECT_EQ(CaixaDePagina(), QString::number(passo.pagina));
        EXPECT_EQ(Janela->L_Status->text(), QStringLiteral("Página %1 de 4").arg(passo.pagina));
    }
    // Typed into the page box: Enter goes there, and the buttons move on from it.
    Janela->NumEdit1->selectAll();
    QTest::keyClicks(Janela->NumEdit1, QStringLiteral("3"));
    Tecla(Qt::Key_Return);
    EXPECT_EQ(Pagina(), 3);
    QTest::mouseClick(Janela->SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(CaixaDePagina(), QStringLiteral("2"));
    // Leaving the page box goes to its page as well.
    Janela->NumEdit1->selectAll();
    QTest::keyClicks(Janela->NumEdit1, QStringLiteral("4"));
    Janela->AdrockComboBox1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pagina() == 4; }));
}

TEST_F(Preview, TeclasDaCaixaDePaginaRolamEPaginam) {
    QScrollBar* vertical = Visor->verticalScrollBar();
    ASSERT_GT(vertical->maximum(), 10 * vertical->singleStep()) << "the page must be taller than the view";
    QTest::mouseClick(Janela->SpeedButton5, Qt::LeftButton);
    ASSERT_EQ(Pagina(), 2);
    // Page Down scrolls 10 steps within the page, then at its bottom shows the next from its top.
    Tecla(Qt::Key_PageDown);
    EXPECT_EQ(vertical->value(), 10 * vertical->singleStep());
    EXPECT_EQ(Pagina(), 2);
    vertical->setValue(vertical->maximum());
    Tecla(Qt::Key_PageDown);
    EXPECT_EQ(Pagina(), 3);
    EXPECT_EQ(vertical->value(), 0);
    // Page Up at the top shows the previous page from its bottom.
    Tecla(Qt::Key_PageUp);
    EXPECT_EQ(Pagina(), 2);
    EXPECT_EQ(vertical->value(), vertical->maximum());
    Tecla(Qt::Key_PageUp);
    EXPECT_EQ(vertical->value(), vertical->maximum() - 10 * vertical->singleStep());
    // End scrolls to the bottom; Ctrl+End is the last page; Home and Ctrl+Home likewise.
    Tecla(Qt::Key_End);
    EXPECT_EQ(Pagina(), 2);
    EXPECT_EQ(vertical->value(), vertical->maximum());
    Tecla(Qt::Key_Home);
    EXPECT_EQ(vertical->value(), 0);
    Tecla(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Pagina(), 4);
    EXPECT_EQ(CaixaDePagina(), QStringLiteral("4"));
    Tecla(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Pagina(), 1);
    // Down and Up move one step.
    Tecla(Qt::Key_Down);
    EXPECT_EQ(vertical->value(), vertical->singleStep());
    Tecla(Qt::Key_Up);
    EXPECT_EQ(vertical->value(), 0);
}

TEST_F(Preview, ItensDeZoomMudamAEscala) {
    QStringList itens;
    for (int i = 0; i < Janela->AdrockComboBox1->count(); ++i)
        itens << Janela->AdrockComboBox1->itemText(i);
    EXPECT_EQ(itens, (QStringList{"Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%",
                                  "50%", "75%", "100%", "150%"}));
    struct {
        QString item;
        int percentual;
    } percentuais[] = {{"Tamanho Normal", 100}, {"10%", 10},  {"25%", 25}, {"50%", 50}, {"75%", 75},
                       {"100%", 100},           {"150%", 150}};
    for (const auto& caso : percentuais) {
        Zoom(caso.item);
        EXPECT_EQ(Visor->ZoomSetting(), TppViewer::TZoom::Percentual) << caso.item.toStdString();
        EXPECT_EQ(Visor->ZoomPercentage(), caso.percentual) << caso.item.toStdString();
    }
    // The whole page fits the view; the page's width fills it.
    Zoom(QStringLiteral("Página Inteira"));
    EXPECT_EQ(Visor->ZoomSetting(), TppViewer::TZoom::PaginaInteira);
    EXPECT_LE(Visor->Escala() * 279.4, Visor->viewport()->height() - 2 * 30 + 1.0);
    EXPECT_EQ(Visor->verticalScrollBar()->maximum(), 0);
    Zoom(QStringLiteral("Largura da Página"));
    EXPECT_NEAR(Visor->Escala() * 215.9, Visor->viewport()->width() - 2 * 30, 1.0);
    // The focus goes back to the page box.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Janela->NumEdit1->hasFocus(); }));
}

TEST_F(Preview, CaixaDePaginaRecusaOQueNaoEPaginaEFicaNaPagina) {
    QTest::mouseClick(Janela->SpeedButton5, Qt::LeftButton);
    ASSERT_EQ(Pagina(), 2);
    // A fraction can only be pasted: it is no page number, and the error dialog says so.
    QApplication::clipboard()->setText(QStringLiteral("2,5"));
    Janela->NumEdit1->selectAll();
    QTest::keyClick(Janela->NumEdit1, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(CaixaDePagina(), QStringLiteral("2,5"));
    Tecla(Qt::Key_Return);
    EXPECT_EQ(Pagina(), 2);
    ASSERT_EQ(Mensagens.Mensagens().size(), 1);
    EXPECT_TRUE(Mensagens.Mensagens()[0].Texto.contains(QStringLiteral("'2,5'")))
        << Mensagens.Textos()[0].toStdString();
    // Letters read as page 0, which the viewer does not have: nothing happens.
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    Janela->NumEdit1->selectAll();
    QTest::keyClick(Janela->NumEdit1, Qt::Key_V, Qt::ControlModifier);
    Tecla(Qt::Key_Return);
    EXPECT_EQ(Pagina(), 2);
    EXPECT_EQ(Mensagens.Mensagens().size(), 1);
}

TEST_F(Preview, MenuDeContextoEAtalhos) {
    QStringList itens;
    for (QAction* a : Janela->PopupMenu1->actions())
        itens << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char('|') + a->shortcut().toString());
    EXPECT_EQ(itens, (QStringList{"Imprime|Ctrl+P", "-", "Ir para página ...|Ctrl+G", "Zoom|Ctrl+Z", "-",
                                  "Sair|Esc"}));
    QTest::keyClick(Janela, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Janela->AdrockComboBox1->hasFocus(); }));
    QTest::keyClick(Janela->AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Janela->NumEdit1->hasFocus(); }));
    // Ctrl+Z reaches the window also from the page box, which would otherwise take it as undo.
    QTest::keyClick(Janela->NumEdit1, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Janela->AdrockComboBox1->hasFocus(); }));
    QTest::keyClick(Janela->AdrockComboBox1, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Janela->isVisible(); }));
}

// Without a person the print dialog is not shown: the report goes straight to the chosen file.
TEST_F(Preview, ImprimeSemPerguntarQuandoOServicoSoRegistra) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("relatorio.pdf"));
    Janela->ArquivoImpressao = arquivo;
    QTest::keyClick(Janela->NumEdit1, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(Mensagens.Mensagens().size(), 1);
    EXPECT_EQ(Mensagens.Mensagens()[0].Titulo, QStringLiteral("Imprimir"));
    ASSERT_EQ(Pdf::Paginas(arquivo), 4);
    for (int pagina = 1; pagina <= 4; ++pagina)
        EXPECT_TRUE(Pdf::Texto(arquivo, pagina).contains(QStringLiteral("Folha %1").arg(pagina))) << pagina;
    EXPECT_EQ(Relatorio.Geracoes, 2); // printing generates the report again
}

TEST(PreviewModal, ExecuteVoltaQuandoAJanelaFecha) {
    TServicoMensagensRegistro mensagens;
    DefineServicoMensagens(&mensagens);
    RelatorioDePaginas relatorio;
    TF_Preview janela;
    bool gerado = false;
    QTimer::singleShot(0, &janela, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return janela.Executed; }));
        gerado = janela.ppViewer1->AbsolutePageNo() == 1;
        QTest::mouseClick(janela.B_Sair, Qt::LeftButton);
    });
    janela.Execute(&relatorio);
    EXPECT_TRUE(gerado);
    EXPECT_FALSE(janela.isVisible());
    DefineServicoMensagens(nullptr);
}

} // namespace
