/*
 * Builds the fixed layout shared by the tool-bar windows. A margin-free vertical layout stacks a
 * white band (a thin spacer over the tool bar), a sunken line, and the client area, which takes
 * all remaining height. Derived windows add buttons to ToolBar1, with NovoDivisor appending
 * dividers, and widgets to AreaCliente. showEvent centres the window on its screen once.
 */
#include "C_Global_Form5.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Band height: the 4 px spacer plus the 26 px tool bar leaves 7 px, which the stretch under the
// tool bar absorbs.
constexpr int kAlturaBarra = 37;
constexpr int kAlturaBotao = 26;
} // namespace

TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setFixedHeight(kAlturaBarra);
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette branco = Panel_ToolBar->palette();
    branco.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(branco);

    auto* barra = new QVBoxLayout(Panel_ToolBar);
    barra->setContentsMargins(0, 0, 0, 0);
    barra->setSpacing(0);

    Panel_TopToolBar = new QFrame(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(4);
    barra->addWidget(Panel_TopToolBar);

    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(kAlturaBotao);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; spacing: 2px; }"));
    Panel_Separator_1 = new QFrame(ToolBar1);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedWidth(1);
    ToolBar1->addWidget(Panel_Separator_1);
    barra->addWidget(ToolBar1);
    barra->addStretch();

    raiz->addWidget(Panel_ToolBar);

    Bevel_Panel = new QFrame(this);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    raiz->addWidget(Bevel_Panel);

    AreaCliente = new QWidget(this);
    AreaCliente->setObjectName(QStringLiteral("AreaCliente"));
    // Stretch factor 1: only the client area grows when the window is resized.
    raiz->addWidget(AreaCliente, 1);
}

// Each call appends a divider after the buttons already on the bar, so call it between adding
// groups; ToolBar1 is its parent and owns it.
QFrame* TF_Global_Form5::NovoDivisor() {
    auto* divisor = new QFrame(ToolBar1);
    divisor->setFrameShape(QFrame::VLine);
    divisor->setFrameShadow(QFrame::Sunken);
    ToolBar1->addWidget(divisor);
    return divisor;
}

void TF_Global_Form5::showEvent(QShowEvent* e) {
    // Centred on the screen the first time it appears, not on whatever window opened it.
    if (!FCentralizado && isWindow()) {
        // Set before moving, so later shows (hide and show again, or a second exec) leave the
        // window wherever it was.
        FCentralizado = true;
        // Falls back to the primary screen while the window has none yet; with no screen at all
        // the window is not moved.
        if (QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(tela->availableGeometry().center());
            move(r.topLeft());
        }
    }
    QDialog::showEvent(e);
}
