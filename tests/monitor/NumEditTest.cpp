// TNumEdit: what the keys do to the text (sign, decimal separator, complete decimals, refusals),
// how the text reads as a value, how the value shows without the focus, and the range that keeps
// the focus.
#include "NumEdit.h"

#include "BancoDeTeste.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class NumEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* l = new QVBoxLayout(&Janela);
        Edit = new TNumEdit(&Janela);
        Outro = new QLineEdit(&Janela);
        l->addWidget(Edit);
        l->addWidget(Outro);
        Janela.show();
        Janela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Janela));
        Edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Edit->hasFocus(); }));
    }
    // Text and caret, the caret written as "|".
    QString ComCursor() const {
        QString t = Edit->text();
        t.insert(Edit->cursorPosition(), QLatin1Char('|'));
        return t;
    }
    void Coloca(const QString& texto, int cursor) {
        Edit->setText(texto);
        Edit->setCursorPosition(cursor);
    }
    QWidget Janela;
    TNumEdit* Edit = nullptr;
    QLineEdit* Outro = nullptr;
};

TEST_F(NumEdit, MenosTrocaOSinalEPontoLevaAsDecimais) {
    // 2 decimals, decimal comma: "-" toggles the sign with the caret among the same digits.
    Coloca(QStringLiteral("12,50"), 2);
    QTest::keyClick(Edit, Qt::Key_Minus);
    EXPECT_EQ(ComCursor(), QStringLiteral("-12|,50"));
    EXPECT_EQ(double(Edit->Value()), -12.5);
    QTest::keyClick(Edit, Qt::Key_Minus);
    EXPECT_EQ(ComCursor(), QStringLiteral("12|,50"));
    // "." (and ",") jump behind the existing separator.
    Coloca(QStringLiteral("12,50"), 0);
    QTest::keyClick(Edit, Qt::Key_Period);
    EXPECT_EQ(ComCursor(), QStringLiteral("12,|50"));
    // Zero has no sign to toggle.
    Coloca(QStringLiteral("0,00"), 1);
    QTest::keyClick(Edit, Qt::Key_Minus);
    EXPECT_EQ(Edit->text(), QStringLiteral("0,00"));
    // With everything selected "-" replaces the text like any key.
    Edit->setText(QStringLiteral("7,00"));
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Minus);
    EXPECT_EQ(Edit->text(), QStringLiteral("-"));
}

TEST_F(NumEdit, TeclasQueMantemOTextoUmNumero) {
    struct {
        const char* nome;
        QString texto;
        int cursor;
        int decimais;
        QString teclas;
        QString esperado; // text with the caret
    } casos[] = {
        {"letter refused", "12,50", 2, 2, "a", "12|,50"},
        {"a separator without one cuts the digits past the decimals", "12345", 2, 2, ",", "12,|34"},
        {"complete decimals: a digit takes a place", "1,23", 2, 2, "9", "1,9|2"},
        {"complete decimals: at the end a digit is refused", "1,23", 4, 2, "9", "1,23|"},
        {"room for decimals: a digit is added", "1,2", 4, 2, "3", "1,23|"},
        {"nothing before the sign", "-5,00", 0, 2, "7", "|-5,00"},
        {"no separator with no decimals", "15", 2, 0, ",", "15|"},
        {"digits typed in the whole part", "15", 1, 0, "0", "10|5"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Edit->SetDecimals(std::uint8_t(caso.decimais));
        Coloca(caso.texto, caso.cursor);
        QTest::keyClicks(Edit, caso.teclas);
        EXPECT_EQ(ComCursor(), caso.esperado);
    }
}

TEST_F(NumEdit, ValorDoTextoEExibicaoSemFoco) {
    struct {
        QString texto;
        double valor;
    } casos[] = {
        {"1.234,56", 1234.56},
        {"-1.234,5", -1234.5},
        {"abc", 0},
        {"12,3,4", 12.34},
        {"-0", 0},
        {"7,", 7},
        {"", 0},
    };
    for (const auto& caso : casos) {
        Edit->setText(caso.texto);
        EXPECT_DOUBLE_EQ(double(Edit->Value()), caso.valor) << caso.texto.toStdString();
    }
    // The component's name as its text reads as 0.
    Edit->setObjectName(QStringLiteral("NumEdit1"));
    Edit->setText(QStringLiteral("NumEdit1"));
    EXPECT_EQ(double(Edit->Value()), 0);

    Edit->SetValue(1234567.891L);
    EXPECT_EQ(Edit->text(), QStringLiteral("1234567,89")); // fixed format while editing
    EXPECT_EQ(Edit->TextoExibido(), QStringLiteral("1.234.567,89"));
    Edit->SetShowSeparator(false);
    EXPECT_EQ(Edit->TextoExibido(), QStringLiteral("1234567,89"));
    Edit->SetDecimals(0);
    EXPECT_EQ(Edit->text(), QStringLiteral("1234568"));
}

TEST_F(NumEdit, ForaDoIntervaloNaoDeixaOFocoSair) {
    int avisos = 0;
    Edit->MinValue = 1;
    Edit->MaxValue = 10;
    Edit->OnOutOfRange = [&](TNumEdit*) { ++avisos; };
    int saidas = 0;
    Edit->OnExit = [&] { ++saidas; };
    Edit->SetValue(11);
    Outro->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return avisos == 1 && Edit->hasFocus(); }));
    EXPECT_EQ(saidas, 0);
    EXPECT_EQ(Edit->selectedText(), Edit->text());
    // Inside the range the focus goes.
    Edit->SetValue(10);
    Outro->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outro->hasFocus(); }));
    EXPECT_EQ(saidas, 1);
    EXPECT_EQ(avisos, 1);
}

TEST_F(NumEdit, EntrarSelecionaTudoETeclaDoDonoNaoChegaAoTexto) {
    int entradas = 0;
    Edit->OnEnter = [&] { ++entradas; };
    Edit->OnKeyDown = [](int key, Qt::KeyboardModifiers) { return key == Qt::Key_Home; };
    Edit->SetValue(42);
    Outro->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outro->hasFocus(); }));
    QTest::mouseClick(Edit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Edit->hasFocus(); }));
    EXPECT_EQ(entradas, 1);
    EXPECT_EQ(Edit->selectedText(), QStringLiteral("42,00"));
    Edit->setCursorPosition(3);
    QTest::keyClick(Edit, Qt::Key_Home); // taken by the owner: the caret stays
    EXPECT_EQ(Edit->cursorPosition(), 3);
}

} // namespace
