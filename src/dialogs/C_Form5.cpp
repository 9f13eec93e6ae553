#include "C_Form5.h"

#include "Aplicacao.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {
bool TeclaEnter(const QKeyEvent* k) {
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
           (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A cell editor open inside a grid: the grid decides what Enter does (commit the cell).
bool DentroDeGrade(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}
} // namespace

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    B_Sair = new QToolButton(ToolBar1);
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    B_Sair->setText(QStringLiteral("&Sair"));
    B_Sair->setToolTip(QStringLiteral("Fechar a tela"));
    B_Sair->setFocusPolicy(Qt::NoFocus);
    ToolBar1->addWidget(B_Sair);
    connect(B_Sair, &QToolButton::clicked, this, [this] { Guarda(this, [this] { B_SairClick(); }); });

    Sair1 = new QAction(QStringLiteral("&Sair"), this);
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    addAction(Sair1); // active wherever the focus is inside the window
    connect(Sair1, &QAction::triggered, this, [this] { Guarda(this, [this] { Sair1Click(); }); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    PopupMenu3->addAction(Sair1);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu3->popup(mapToGlobal(p)); });

    // Key preview: an application-wide filter sees a key before the focused control, including
    // controls that derived windows add later or that live inside other widgets (grid editors).
    qApp->installEventFilter(this);

    FormCreate();
}

void TF_Single_Form5::FormCreate() {
    // Let the screen catch up before a derived window does its (possibly slow) loading. User
    // input waits, so no event handler of this half-built window can run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TF_Single_Form5::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return TF_Global_Form5::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    auto* w = qobject_cast<QWidget*>(o);
    // Only the first delivery, to the focused control of this window: a key that the control
    // ignores and that travels up to its parents is not previewed again.
    if (!TeclaEnter(k) || !w || w != QApplication::focusWidget() || w->window() != this)
        return false;
    bool consumida = false;
    Guarda(this, [&] { consumida = FormKeyPress(w); });
    return consumida;
}

bool TF_Single_Form5::FormKeyPress(QWidget* focado) {
    if (auto* grade = qobject_cast<QTableView*>(focado)) {
        // Enter walks the grid's columns, wrapping from the last one to the first; the grid
        // still gets the key.
        QAbstractItemModel* modelo = grade->model();
        if (modelo) {
            const QModelIndex atual = grade->currentIndex();
            const int colunas = modelo->columnCount(grade->rootIndex());
            if (colunas > 0) {
                const int linha = atual.isValid() ? atual.row() : 0;
                const int coluna = atual.isValid() && atual.column() + 1 < colunas ? atual.column() + 1 : 0;
                const QModelIndex novo = modelo->index(linha, coluna, grade->rootIndex());
                if (novo.isValid())
                    grade->setCurrentIndex(novo);
            }
        }
        return false;
    }
    if (qobject_cast<QAbstractItemView*>(focado) || qobject_cast<QPlainTextEdit*>(focado) ||
        qobject_cast<QTextEdit*>(focado) || DentroDeGrade(focado))
        return false;
    focusNextPrevChild(true);
    return true;
}

void TF_Single_Form5::keyPressEvent(QKeyEvent* e) {
    if (TeclaEnter(e)) {
        e->accept();
        return;
    }
    TF_Global_Form5::keyPressEvent(e);
}

void TF_Single_Form5::B_SairClick() {
    close();
}

void TF_Single_Form5::Sair1Click() {
    B_Sair->click();
}
