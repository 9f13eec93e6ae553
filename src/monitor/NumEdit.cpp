#include "NumEdit.h"

#include "FormatoModulo.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {
bool Digito(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
QChar Separador() {
    return FormatoModulo().DecimalSeparator;
}
// A number pattern of FormatFloat with `decimais` decimals, with or without thousands.
QString Padrao(int decimais, bool milhares) {
    QString p = milhares ? QStringLiteral(",0") : QStringLiteral("0");
    if (decimais > 0)
        p += QLatin1Char('.') + QString(decimais, QLatin1Char('0'));
    return p;
}
} // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    setText(TextoFixo(0));
}

void TNumEdit::SetAlignment(Qt::Alignment alinhamento) {
    FAlignment = alinhamento & Qt::AlignHorizontal_Mask;
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    update();
}

void TNumEdit::SetDecimals(std::uint8_t decimais) {
    const long double v = Value();
    FDecimals = decimais;
    SetValue(v);
}

void TNumEdit::SetShowSeparator(bool mostra) {
    FShowSeparator = mostra;
    update();
}

long double TNumEdit::Value() const {
    const QString t = text();
    if (!objectName().isEmpty() && t == objectName())
        return 0;
    // Whatever surrounds them (thousands separators, signs, letters), the digits and the first
    // decimal separator make the number.
    QString numero = QStringLiteral("0");
    bool temSeparador = false;
    for (const QChar c : t) {
        if (Digito(c)) {
            numero += c;
        } else if (c == Separador() && !temSeparador) {
            numero += c;
            temSeparador = true;
        }
    }
    if (numero.endsWith(Separador()))
        numero += QLatin1Char('0');
    long double v = StrToFloat(numero);
    if (v != 0 && t.startsWith(QLatin1Char('-')))
        v = -v;
    return v;
}

QString TNumEdit::TextoFixo(long double valor) const {
    return FormatFloat(Padrao(FDecimals, false), double(valor));
}

QString TNumEdit::TextoExibido() const {
    return FormatFloat(Padrao(FDecimals, FShowSeparator), double(Value()));
}

void TNumEdit::SetValue(long double valor) {
    setText(TextoFixo(valor));
    if (hasFocus())
        selectAll();
}

bool TNumEdit::ForaDoIntervalo() const {
    if (MinValue == 0 && MaxValue == 0)
        return false;
    const long double v = Value();
    return v < MinValue || v > MaxValue;
}

bool TNumEdit::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // The control keys the edit refuses (Ctrl+Z, Ctrl+A, ...) are left to the window's shortcuts.
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods =
            k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (mods == Qt::ControlModifier && k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z &&
            k->key() != Qt::Key_C && k->key() != Qt::Key_V && k->key() != Qt::Key_X) {
            e->ignore();
            return false;
        }
    }
    return QLineEdit::event(e);
}

void TNumEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    setText(TextoFixo(Value()));
    selectAll();
    FEntrouPeloClique = e->reason() == Qt::MouseFocusReason;
    if (FPrendeFoco) {
        FPrendeFoco = false;
        return;
    }
    if (OnEnter)
        OnEnter();
}

void TNumEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A menu or another window taking the focus for a moment is not leaving the control.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (ForaDoIntervalo()) {
        if (OnOutOfRange)
            OnOutOfRange(this);
        else
            QApplication::beep();
        // The focus cannot be refused while it leaves: it is taken back as soon as it has gone.
        FPrendeFoco = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFocus(Qt::OtherFocusReason);
                selectAll();
            },
            Qt::QueuedConnection);
        return;
    }
    update();
    if (OnExit)
        OnExit();
}

void TNumEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    // The click that brought the focus (which arrives before the click) selects everything.
    if (FEntrouPeloClique) {
        FEntrouPeloClique = false;
        selectAll();
    }
}

void TNumEdit::Recusa() {
    QApplication::beep();
}

void TNumEdit::keyPressEvent(QKeyEvent* e) {
    if (OnKeyDown && OnKeyDown(e->key(), e->modifiers())) {
        e->accept();
        return;
    }
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (e->key() == Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (mods == Qt::ControlModifier && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
        // Of the control characters only copy, paste and cut get through.
        if (e->key() == Qt::Key_C || e->key() == Qt::Key_V || e->key() == Qt::Key_X)
            QLineEdit::keyPressEvent(e);
        else
            Recusa();
        e->accept();
        return;
    }
    const QString t = e->text();
    if (mods == Qt::NoModifier && t.size() == 1 && t[0].isPrint()) {
        if (!DigitaCaractere(t[0]))
            Recusa();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e); // navigation, Enter, Delete, Tab
}

bool TNumEdit::DigitaCaractere(QChar c) {
    const QChar sep = Separador();
    if (c == QLatin1Char(',') || c == QLatin1Char('.'))
        c = sep;
    const bool menos = c == QLatin1Char('-');
    if (!Digito(c) && !menos && c != sep)
        return false;
    const QString t = text();
    const int pos = cursorPosition();
    const bool selecao = hasSelectedText();
    const bool tudo = selecao && selectionLength() == t.size();
    // Nothing may be typed before the sign.
    if (t.startsWith(QLatin1Char('-')) && pos == 0 && !selecao && !menos)
        return false;
    if (c == sep && FDecimals == 0)
        return false;

    if (menos) {
        if (tudo) {
            insert(QString(c));
            return true;
        }
        // The sign toggles; the caret stays where it was among the digits.
        const long double v = Value();
        if (v > 0) {
            setText(QLatin1Char('-') + t);
            setCursorPosition(pos + 1);
        } else if (v < 0) {
            setText(t.mid(1));
            setCursorPosition(std::max(0, pos - 1));
        }
        return true;
    }

    if (c == sep) {
        if (tudo) {
            insert(QString(c));
            return true;
        }
        const int existente = t.indexOf(sep);
        if (existente >= 0) {
            deselect();
            setCursorPosition(existente + 1);
            return true;
        }
        if (selecao)
            del();
        // At most Decimals digits may follow the new separator.
        const QString atual = text();
        const int p = cursorPosition();
        setText(atual.left(p) + sep + atual.mid(p).left(FDecimals));
        setCursorPosition(p + 1);
        return true;
    }

    const int separador = t.indexOf(sep);
    if (separador >= 0 && pos > separador && !selecao && t.size() - separador - 1 >= FDecimals) {
        // The decimals are complete: a digit takes a place instead of adding one.
        if (pos >= t.size())
            return false;
        QString novo = t;
        novo.chop(1);
        novo.insert(pos, c);
        setText(novo);
        setCursorPosition(pos + 1);
        return true;
    }
    insert(QString(c));
    return true;
}

void TNumEdit::paintEvent(QPaintEvent* e) {
    if (hasFocus()) {
        QLineEdit::paintEvent(e);
        return;
    }
    // Without the focus the control paints the value itself, in its display format.
    QPainter p(this);
    QStyleOptionFrame opcao;
    initStyleOption(&opcao);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opcao, &p, this);
    QRect r =
        style()->subElementRect(QStyle::SE_LineEditContents, &opcao, this).marginsRemoved(textMargins());
    r.adjust(2, 1, -2, -1); // the edit's own text margins
    if (FAlignment & Qt::AlignRight)
        r.adjust(0, 0, -1, 0);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const Qt::Alignment horizontal = (FAlignment & Qt::AlignHCenter) ? Qt::AlignHCenter
                                     : (FAlignment & Qt::AlignRight) ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
    p.drawText(r, int(horizontal | Qt::AlignVCenter), TextoExibido());
}
