// Widget behaviour of the common dialogs that needs no database: Enter and Esc on the base
// form, the error dialog's menu and clipboard, the standard message dialog and its sound, and
// the interactive message service.

#include "ApoioDialogos.h"
#include "C_Form5.h"
#include "ServicoMensagensGui.h"
#include "U_Erro.h"
#include "U_MensagemPadrao.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window built on the base form the way the module's windows are: fields, a memo and a grid.
class FormularioTeste : public TF_Single_Form5 {
  public:
    // The children are created and laid out in the order Campo1, Campo2, Grade, Memo, Campo3. The
    // Enter tests expect focus to move in that order.
    FormularioTeste() {
        auto* l = new QVBoxLayout(AreaCliente);
        Campo1 = new QLineEdit(QStringLiteral("abc"), AreaCliente);
        Campo2 = new QLineEdit(AreaCliente);
        Grade = new QTableView(AreaCliente);
        Memo = new QPlainTextEdit(AreaCliente);
        Campo3 = new QLineEdit(AreaCliente);
        // Three columns give the grid a last column, 2, from which Enter has to wrap back to 0.
        Modelo.setRowCount(2);
        Modelo.setColumnCount(3);
        Grade->setModel(&Modelo);
        for (QWidget* w :
             {static_cast<QWidget*>(Campo1), static_cast<QWidget*>(Campo2), static_cast<QWidget*>(Grade),
              static_cast<QWidget*>(Memo), static_cast<QWidget*>(Campo3)})
            l->addWidget(w);
        // Counts clicks on B_Sair, so the Esc test can prove the window closed through that button
        // and not some other way.
        connect(B_Sair, &QToolButton::clicked, this, [this] { ++CliquesSair; });
    }
    QLineEdit* Campo1;
    QLineEdit* Campo2;
    QLineEdit* Campo3;
    QTableView* Grade;
    QPlainTextEdit* Memo;
    QStandardItemModel Modelo;
    int CliquesSair = 0;
};

// Shows and activates a fresh form for each test. Key events go to the focused widget, and widgets
// only take focus in the active window.
class Form5Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Form.show();
        Form.activateWindow();
        // Without an active window, hasFocus stays false and the key clicks below would reach no
        // focused widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    }
    void Foca(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        // The focus change can arrive late, so this waits up to 2 s for it before any key is sent.
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }, 2000));
    }
    FormularioTeste Form;
};

TEST_F(Form5Test, EnterInAFieldMovesToTheNextWithoutTypingIt) {
    Foca(Form.Campo1);
    QTest::keyClick(Form.Campo1, Qt::Key_Return);
    EXPECT_TRUE(Form.Campo2->hasFocus());
    // Enter moves the focus without inserting anything: Campo1 keeps exactly its initial text.
    EXPECT_EQ(Form.Campo1->text(), QStringLiteral("abc"));

    // The keypad's Enter is the same key.
    QTest::keyClick(Form.Campo2, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(Form.Grade->hasFocus());
    // Enter never closes the form, unlike Esc.
    EXPECT_TRUE(Form.isVisible());
}

TEST_F(Form5Test, EnterInAGridWalksItsColumnsAndWraps) {
    const struct {
        int colunaInicial;
        int colunaEsperada;
    } casos[] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.colunaInicial);
        // Focus is set again in each case so every key goes to the grid, wherever the previous
        // case left the focus.
        Foca(Form.Grade);
        Form.Grade->setCurrentIndex(Form.Modelo.index(1, c.colunaInicial));
        QTest::keyClick(Form.Grade, Qt::Key_Return);
        EXPECT_TRUE(Form.Grade->hasFocus());
        EXPECT_EQ(Form.Grade->currentIndex().row(), 1);
        EXPECT_EQ(Form.Grade->currentIndex().column(), c.colunaEsperada);
    }
}

TEST_F(Form5Test, EnterInAMemoIsANewLine) {
    Foca(Form.Memo);
    QTest::keyClicks(Form.Memo, QStringLiteral("a"));
    QTest::keyClick(Form.Memo, Qt::Key_Return);
    QTest::keyClicks(Form.Memo, QStringLiteral("b"));
    EXPECT_TRUE(Form.Memo->hasFocus());
    // In a memo, Enter keeps its usual meaning: "a", Enter and "b" give two lines and focus stays
    // put.
    EXPECT_EQ(Form.Memo->toPlainText(), QStringLiteral("a\nb"));
}

TEST(Form5, EscClosesTheWindowThroughSairWhereverTheFocusIs) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A new form for each target, because Esc hides the form that received it.
        FormularioTeste form;
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QWidget* alvo = i == 0   ? static_cast<QWidget*>(form.Campo2)
                        : i == 1 ? static_cast<QWidget*>(form.Grade)
                                 : static_cast<QWidget*>(form.Memo);
        alvo->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([alvo] { return alvo->hasFocus(); }, 2000));
        QTest::keyClick(alvo, Qt::Key_Escape);
        // Exactly one click: Esc goes through B_Sair once, whichever widget had focus.
        EXPECT_EQ(form.CliquesSair, 1);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST(Form5, SairButtonAndMenu) {
    FormularioTeste form;
    EXPECT_EQ(form.B_Sair->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(form.B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
    EXPECT_EQ(form.Sair1->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(form.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(form.PopupMenu3->actions().contains(form.Sair1));
    // The toolbar height is fixed at 37 pixels.
    EXPECT_EQ(form.Panel_ToolBar->height(), 37);
}

// ---- Error dialog, without the database ----

TEST(Erro, CopyPutsShownAndTechnicalTextOnTheClipboard) {
    const struct {
        QString memo;
        QString tecnica;
        // In each case esperado is the shown memo with every line ending in CRLF, two empty lines,
        // the header, and then the technical text with its own line feeds kept and one CRLF added.
        // With both texts empty, only the headers and empty lines remain.
        QString esperado;
    } casos[] = {
        {QStringLiteral("Registro duplicado"), QStringLiteral("ORA-00001"),
         QStringLiteral("****** Mensagem Exibida ******\r\nRegistro duplicado\r\n\r\n\r\n"
                        "****** Mensagem Técnica ******\r\nORA-00001\r\n")},
        {QStringLiteral("Linha 1\nLinha 2"), QStringLiteral("erro\ncom duas linhas"),
         QStringLiteral("****** Mensagem Exibida ******\r\nLinha 1\r\nLinha 2\r\n\r\n\r\n"
                        "****** Mensagem Técnica ******\r\nerro\ncom duas linhas\r\n")},
        {QString(), QString(),
         QStringLiteral("****** Mensagem Exibida ******\r\n\r\n\r\n****** Mensagem Técnica ******\r\n\r\n")},
    };
    TF_Erro erro;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.memo.toStdString());
        // The clipboard is filled beforehand, so a copy that wrote nothing would fail the
        // comparison.
        QGuiApplication::clipboard()->setText(QStringLiteral("conteúdo anterior"));
        erro.Memo1->setPlainText(c.memo);
        erro.sMensagemTecnica = c.tecnica;
        // The action is triggered directly, without opening the menu.
        erro.Copiarinformaestcnicas1->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.esperado);
    }
}

TEST(Erro, EnterWithTheMenuOpenClosesLikeOkUnlessCopyIsPicked) {
    for (const bool escolheCopiar : {false, true}) {
        SCOPED_TRACE(escolheCopiar);
        TF_Erro erro;
        erro.Memo1->setPlainText(QStringLiteral("Falha"));
        // Starting from Rejected means an Accepted result can only come from the Enter key below.
        erro.setResult(QDialog::Rejected);
        erro.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&erro));
        erro.PopupMenu1->popup(erro.Memo1->mapToGlobal(QPoint(5, 5)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(erro.PopupMenu1));
        // Highlighting the copy action makes Enter pick it instead of falling through to the
        // dialog.
        if (escolheCopiar)
            erro.PopupMenu1->setActiveAction(erro.Copiarinformaestcnicas1);
        // Cleared so that the clipboard text checked below can only come from this copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(erro.PopupMenu1, Qt::Key_Return);
        EXPECT_FALSE(erro.PopupMenu1->isVisible());
        if (escolheCopiar) {
            EXPECT_TRUE(erro.isVisible());
            EXPECT_TRUE(
                QGuiApplication::clipboard()->text().startsWith(QStringLiteral("****** Mensagem Exibida")));
        } else {
            EXPECT_FALSE(erro.isVisible());
            // Enter on the menu with no item chosen closes the dialog as Accepted, the same as OK.
            EXPECT_EQ(erro.result(), QDialog::Accepted);
        }
    }
}

TEST(Erro, WindowLayout) {
    TF_Erro erro;
    EXPECT_EQ(erro.size(), QSize(479, 208));
    EXPECT_TRUE(erro.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(erro.Memo1->isReadOnly());
    EXPECT_EQ(erro.SpeedButton1->text(), QStringLiteral("&OK"));
    QStringList itens;
    for (QAction* a : erro.PopupMenu1->actions())
        itens << a->text();
    // The popup menu holds exactly these two items, in this order.
    EXPECT_EQ(itens, (QStringList{QStringLiteral("Copiar informações técnicas"), QStringLiteral("Fechar")}));
}

// ---- Standard message dialog ----

TEST(MensagemPadrao, ShowsTheTrimmedTextWithOnlyOk) {
    const struct {
        QString texto;
        QString esperado;
    } casos[] = {
        {QStringLiteral("  Impressora sem papel  "), QStringLiteral("Impressora sem papel")},
        {QStringLiteral("\r\n\t Etiqueta não impressa.\r\nVerifique a impressora. \r\n\r\n"),
         QStringLiteral("Etiqueta não impressa.\r\nVerifique a impressora.")},
        {QStringLiteral(" \r\n "), QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        // A service for each case, so the message count starts at zero in each case.
        ServicoInspetor servico;
        ServicoInstalado instalado(servico);
        bool inspecionou = false;
        // The callback runs while the form exists, so it looks the form up among the top-level
        // widgets and checks its state there.
        servico.AoMostrar = [&](const TMensagem&) {
            TF_MensagemPadrao* form = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<TF_MensagemPadrao*>(w))
                    form = f;
            ASSERT_NE(form, nullptr);
            inspecionou = true;
            EXPECT_EQ(form->lblMsg->text(), c.esperado);
            EXPECT_EQ(form->lblMsg->font().pointSize(), 14);
            EXPECT_TRUE(form->lblMsg->font().bold());
            EXPECT_EQ(form->lblMsg->font().family(), QStringLiteral("Verdana"));
            EXPECT_EQ(form->lblMsg->palette().color(QPalette::WindowText), QColor(Qt::red));
            EXPECT_FALSE(form->btnOk->isHidden());
            EXPECT_TRUE(form->btnOk->isDefault());
            EXPECT_TRUE(form->btnSim->isHidden());
            EXPECT_TRUE(form->btnNao->isHidden());
            // The flag follows the third argument of MostraMensagemPadrao below.
            EXPECT_TRUE(form->DisparaSomErro);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Mensagem"));
            EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        };
        // The arguments are the text, the font size (14, checked on lblMsg and in the message) and
        // whether the error sound is wanted.
        MostraMensagemPadrao(c.texto, 14, true);
        EXPECT_TRUE(inspecionou);
        ASSERT_EQ(servico.Mensagens.size(), 1);
        const TMensagem& m = servico.Mensagens.first();
        EXPECT_EQ(m.Tipo, TTipoMensagem::Padrao);
        EXPECT_EQ(m.Texto, c.esperado);
        EXPECT_EQ(m.TamanhoFonte, 14);
        EXPECT_TRUE(m.Som);
        // The form is released once the message is closed.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<TF_MensagemPadrao*>(w), nullptr);
    }
}

TEST(MensagemPadrao, FromAnotherThreadRunsOnTheInterfaceThread) {
    ServicoInspetor servico;
    ServicoInstalado instalado(servico);
    QThread* threadDoForm = nullptr;
    // Records the thread the display actually runs on.
    servico.AoMostrar = [&](const TMensagem&) { threadDoForm = QThread::currentThread(); };
    std::unique_ptr<QThread> job(
        QThread::create([] { MostraMensagemPadrao(QStringLiteral("Do job"), 12, false); }));
    job->start();
    // qWaitFor keeps this thread processing events while it waits, so a call handed to the
    // interface thread gets to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return job->isFinished(); }, 10000));
    ASSERT_EQ(servico.Mensagens.size(), 1);
    EXPECT_EQ(servico.Mensagens.first().Texto, QStringLiteral("Do job"));
    // The call came from the job thread, but the display ran on the application's thread.
    EXPECT_EQ(threadDoForm, qApp->thread());
}

class SomErroTest : public ::testing::Test {
  protected:
    // Clears both sound sources so later tests find the default lookup.
    void TearDown() override {
        TF_MensagemPadrao::DefineArquivoSomErro(QString());
        qunsetenv("ORVEL_SOM_ERRO");
    }
    QTemporaryDir Pasta;
};

TEST_F(SomErroTest, FileWhenItExistsElseBeep) {
    const QString existente = Pasta.filePath(QStringLiteral("Erro.wav"));
    QFile f(existente);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds only four bytes: existence is all these cases depend on.
    f.write("RIFF");
    f.close();
    const struct {
        QString definido;
        QByteArray ambiente;
        QString caminhoEsperado;
        TF_MensagemPadrao::TFonteSom fonte;
    } casos[] = {
        {existente, {}, existente, TF_MensagemPadrao::TFonteSom::Arquivo},
        {Pasta.filePath(QStringLiteral("nao_existe.wav")),
         {},
         Pasta.filePath(QStringLiteral("nao_existe.wav")),
         TF_MensagemPadrao::TFonteSom::Beep},
        {Pasta.path(), {}, Pasta.path(), TF_MensagemPadrao::TFonteSom::Beep}, // a folder is no sound file
        {QString(), existente.toUtf8(), existente, TF_MensagemPadrao::TFonteSom::Arquivo},
        {QString(),
         {},
         QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Erro.wav")),
         TF_MensagemPadrao::TFonteSom::Beep},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caminhoEsperado.toStdString());
        TF_MensagemPadrao::DefineArquivoSomErro(c.definido);
        // An empty value unsets the variable instead of setting it to an empty string.
        if (c.ambiente.isEmpty())
            qunsetenv("ORVEL_SOM_ERRO");
        else
            qputenv("ORVEL_SOM_ERRO", c.ambiente);
        EXPECT_EQ(TF_MensagemPadrao::ArquivoSomErro(), c.caminhoEsperado);
        EXPECT_EQ(TF_MensagemPadrao::FonteSomErro(), c.fonte);
    }
}

TEST_F(SomErroTest, WithoutTheFileItBeepsAndTheMessageStillShows) {
    TF_MensagemPadrao::DefineArquivoSomErro(Pasta.filePath(QStringLiteral("nao_existe.wav")));
    // The real interactive service shows a modal window. AoAbrirModal answers it, so the call
    // below returns instead of waiting for a user.
    TServicoMensagensGui gui;
    ServicoInstalado instalado(gui);
    std::optional<TF_MensagemPadrao::TFonteSom> som;
    QString texto;
    AoAbrirModal fecha([&](QWidget* modal) {
        auto* form = qobject_cast<TF_MensagemPadrao*>(modal);
        ASSERT_NE(form, nullptr);
        // SomTocado records which sound source the form used when it appeared.
        som = form->SomTocado;
        texto = form->lblMsg->text();
        form->btnOk->click();
    });
    MostraMensagemPadrao(QStringLiteral(" Impressora desligada "), 16, true);
    EXPECT_TRUE(fecha.Executou());
    EXPECT_FALSE(fecha.Expirou());
    EXPECT_EQ(texto, QStringLiteral("Impressora desligada"));
    // The missing file gave a beep, and the message was still shown with its text trimmed.
    EXPECT_EQ(som, TF_MensagemPadrao::TFonteSom::Beep);
}

TEST_F(SomErroTest, NoSoundUnlessAsked) {
    TServicoMensagensGui gui;
    ServicoInstalado instalado(gui);
    bool mostrou = false;
    std::optional<TF_MensagemPadrao::TFonteSom> som;
    AoAbrirModal fecha([&](QWidget* modal) {
        auto* form = qobject_cast<TF_MensagemPadrao*>(modal);
        ASSERT_NE(form, nullptr);
        mostrou = true;
        som = form->SomTocado;
        form->btnOk->click();
    });
    MostraMensagemPadrao(QStringLiteral("Sem som"), 10, false);
    EXPECT_TRUE(mostrou);
    // With sound off, SomTocado stays empty: neither a file nor a beep is used.
    EXPECT_FALSE(som.has_value());
}

// ---- Interactive message service ----

TEST(ServicoMensagensGui, WarningIsAStandardBoxOtherKindsRunTheirOwnDisplay) {
    TServicoMensagensGui gui;
    ServicoInstalado instalado(gui);

    QString titulo, texto;
    AoAbrirModal fecha([&](QWidget* modal) {
        auto* caixa = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(caixa, nullptr);
        titulo = caixa->windowTitle();
        texto = caixa->text();
        // The standard box only returns after one of its buttons is clicked.
        caixa->button(QMessageBox::Ok)->click();
    });
    MostraAdvertencia(QStringLiteral("Porta COM1 não encontrada"));
    EXPECT_TRUE(fecha.Executou());
    // Warnings are shown as a plain message box with this fixed title.
    EXPECT_EQ(titulo, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(texto, QStringLiteral("Porta COM1 não encontrada"));

    // For the other kinds of message, the service runs the caller's display function exactly once
    // and returns its answer unchanged.
    for (const TTipoMensagem tipo : {TTipoMensagem::Erro, TTipoMensagem::Padrao, TTipoMensagem::Informacao}) {
        TMensagem m;
        m.Tipo = tipo;
        int exibicoes = 0;
        EXPECT_EQ(MostraMensagem(m,
                                 [&] {
                                     ++exibicoes;
                                     return TRespostaMensagem::Sim;
                                 }),
                  TRespostaMensagem::Sim);
        EXPECT_EQ(exibicoes, 1);
    }
}

// Notices from a background thread: the thread never waits, nothing is modal, and a second notice
// reuses the window of the first instead of piling up another.
TEST(ServicoMensagensGui, AvisosDeOutraThreadNaoEsperamNemSeAcumulam) {
    TServicoMensagensGui gui;
    ServicoInstalado instalado(gui);
    std::unique_ptr<QThread> job(QThread::create([] {
        for (const char* texto : {"Impressora sem papel.", "Impressora não respondeu."}) {
            TMensagem m;
            m.Tipo = TTipoMensagem::Padrao;
            m.Texto = QString::fromUtf8(texto);
            m.TamanhoFonte = 12;
            // AvisaMensagem returns without waiting for the notice to be shown or answered.
            AvisaMensagem(m);
        }
    }));
    job->start();
    // The thread ends although this thread has not served its queue yet, and nobody pressed OK.
    ASSERT_TRUE(job->wait(10000));
    // The second notice has to end up in the window of the first, so the test waits for that
    // window to show the later text.
    ASSERT_TRUE(QTest::qWaitFor([] { return AvisoMensagemPadrao() && AvisoMensagemPadrao()->lblMsg->text()
                                                 == QStringLiteral("Impressora não respondeu."); },
                                5000));
    TF_MensagemPadrao* aviso = AvisoMensagemPadrao();
    EXPECT_FALSE(aviso->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    int janelas = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        janelas += qobject_cast<TF_MensagemPadrao*>(w) && w->isVisible();
    EXPECT_EQ(janelas, 1);
    aviso->btnOk->click();
    // Pressing OK closes the notice, and AvisoMensagemPadrao then returns null.
    EXPECT_TRUE(QTest::qWaitFor([] { return AvisoMensagemPadrao() == nullptr; }, 5000));
}

} // namespace
