/*
 * Implements the error dialog that Translate feeds with exception messages. Unless a message is
 * already being handled, Translate processes this one and then every message queued meanwhile in
 * FPendentes; FOcupado marks that work in progress. A message containing CTB_ONLINE records, lists
 * and clears accounting inconsistencies in the database. Any other message is translated by a
 * database function into the memo and shown modally through MostraMensagem. If handling throws,
 * the remaining queue is rescheduled on the event loop.
 */
#include "U_Erro.h"

#include "Aplicacao.h"
#include "FormatoModulo.h"
#include "Query.h"
#include "ServicoMensagens.h"
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

TF_Erro* F_Erro = nullptr;

namespace {
// Size of the frameless dialog and of the background pixmap painted to cover it.
constexpr int kLargura = 479;
constexpr int kAltura = 208;
const QColor kAzulMarinho(0, 0, 128);

// The on-line accounting marks its failures with this text anywhere in the message.
const QString kMarcaContabil = QStringLiteral("CTB_ONLINE");

// Paints the background: white, a 72 px gradient strip down the left side under the icon, and a
// one-pixel border drawn at width-1 and height-1 so it stays inside the 479x208 pixmap.
QPixmap Fundo() {
    QPixmap fundo(kLargura, kAltura);
    fundo.fill(Qt::white);
    QPainter p(&fundo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient faixa(0, 0, 0, kAltura);
    faixa.setColorAt(0, QColor(222, 230, 244));
    faixa.setColorAt(1, QColor(244, 247, 252));
    p.fillRect(QRect(0, 0, 72, kAltura), faixa);
    p.setPen(QPen(QColor(120, 140, 180), 1));
    p.drawRect(QRect(0, 0, kLargura - 1, kAltura - 1));
    return fundo;
}

QPixmap Icone() {
    QPixmap icone(40, 40);
    icone.fill(Qt::transparent);
    QPainter p(&icone);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QRectF(2, 2, 36, 36));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(17.5, 9, 5, 15), 2, 2);
    p.drawEllipse(QRectF(17.5, 27, 5, 5));
    return icone;
}

// The memo's lines: a final line break does not start another line.
QStringList Linhas(const QString& texto) {
    if (texto.isEmpty())
        return {};
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList linhas = t.split(QLatin1Char('\n'));
    // Example: "a\r\nb\r" becomes "a\nb\n", splits into a, b and an empty string, and the empty
    // one is dropped.
    if (t.endsWith(QLatin1Char('\n')))
        linhas.removeLast();
    return linhas;
}

void Executa(const QStringList& linhas) {
    TQuery q(QStringLiteral("Data_Base"));
    q.SQL = linhas;
    q.ExecSQL();
}

// Records the inconsistencies of the failed posting.
void GravaInconsistencias() {
    Executa({QStringLiteral("select pkg_inconsistencia_contabil.grava_inconsistencia()")});
}

// Forgets the pending inconsistencies and empties the list, both or neither: one block, one
// statement.
void ZeraInconsistencias() {
    Executa({QStringLiteral("do $$"), QStringLiteral("begin"),
             QStringLiteral("  perform pkg_inconsistencia_contabil.zera_inconsistencia();"),
             QStringLiteral("  delete from orvel_fis.inconsistencia_contabilizacao;"), QStringLiteral("end"),
             QStringLiteral("$$")});
}

void ListaInconsistencias() {
    // F_ProcessarContabilizacaoInconsistencia points at the form only while this call runs; the
    // scope guard clears it on every exit, early return and exception included.
    auto form = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
    F_ProcessarContabilizacaoInconsistencia = form.get();
    auto esquece = qScopeGuard([] { F_ProcessarContabilizacaoInconsistencia = nullptr; });
    // Close then Open re-executes the query even if the form already had it open.
    form->Q_Inconsistencia.Close();
    form->Q_Inconsistencia.Open();
    if (form->Q_Inconsistencia.IsEmpty())
        return;
    TMensagem m;
    m.Tipo = TTipoMensagem::Informacao;
    m.Titulo = form->windowTitle();
    m.Texto =
        QStringLiteral("Total:") + FormatFloat(QStringLiteral(",0"), form->Q_Inconsistencia.RecordCount());
    // An interactive service runs this lambda and shows the form modally; a recording service does
    // not, so the form is never executed when no one is there.
    MostraMensagem(m, [&form] {
        form->exec();
        return TRespostaMensagem::Ok;
    });
}
} // namespace

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(kLargura, kAltura);
    QPalette branco = palette();
    branco.setColor(QPalette::Window, Qt::white);
    setPalette(branco);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kLargura, kAltura);
    Image1->setPixmap(Fundo());

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(16, 18, 40, 40);
    Image2->setPixmap(Icone());

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(84, 18, 380, 138);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QFont fonteMemo(QStringLiteral("Sans Serif"));
    fonteMemo.setStyleHint(QFont::SansSerif);
    fonteMemo.setPointSize(8);
    Memo1->setFont(fonteMemo);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Text, kAzulMarinho);
    memo.setColor(QPalette::Base, Qt::transparent);
    Memo1->setPalette(memo);
    Memo1->viewport()->setAutoFillBackground(false);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(384, 166, 80, 28);
    SpeedButton1->setFlat(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    QFont fonteBotao = SpeedButton1->font();
    fonteBotao.setBold(true);
    SpeedButton1->setFont(fonteBotao);
    QPalette botao = SpeedButton1->palette();
    botao.setColor(QPalette::ButtonText, kAzulMarinho);
    SpeedButton1->setPalette(botao);
    SpeedButton1->setDefault(true);
    connect(SpeedButton1, &QPushButton::clicked, this,
            [this] { Guarda(this, [this] { SpeedButton1Click(this); }); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcut(QKeySequence(Qt::Key_Return));
    PopupMenu1->installEventFilter(this);
    connect(Copiarinformaestcnicas1, &QAction::triggered, this,
            [this] { Guarda(this, [this] { Copiarinformaestcnicas1Click(this); }); });
    connect(Fechar1, &QAction::triggered, this,
            [this] { Guarda(this, [this] { SpeedButton1Click(this); }); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Memo1->mapToGlobal(p)); });

    SpeedButton1->raise();
    Memo1->raise();
}

TF_Erro::~TF_Erro() = default;

void TF_Erro::showEvent(QShowEvent* e) {
    // Centred on every show, unlike TF_Global_Form5, which centres only the first time; with no
    // screen the position is unchanged.
    if (QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(tela->availableGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(e);
}

// Enter while the menu is open closes the dialog like OK, unless the operator has picked the
// copy entry, which Enter then runs.
bool TF_Erro::eventFilter(QObject* o, QEvent* e) {
    if (o == PopupMenu1 && e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        // When the highlighted entry is the copy entry, the key goes on to the menu, which
        // triggers that entry.
        if ((tecla == Qt::Key_Return || tecla == Qt::Key_Enter) &&
            PopupMenu1->activeAction() != Copiarinformaestcnicas1) {
            // The menu is closed first, then Fechar1 runs SpeedButton1Click, which accepts the
            // dialog.
            PopupMenu1->close();
            Fechar1->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Only the message text travels on; the sender and the exception's type are not used.
void TF_Erro::Translate(QObject* /*sender*/, const Exception& E) {
    if (FOcupado) {
        // Another window's timer or event raised while the dialog is open: it waits its turn so
        // the operator reads the open one undisturbed.
        FPendentes.enqueue(E.Message());
        return;
    }
    Processa(E.Message());
}

void TF_Erro::Processa(const QString& mensagem) {
    // FOcupado stays true while dialogs are shown, so exceptions raised during their modal loops
    // are queued instead of opening a second dialog.
    FOcupado = true;
    bool concluido = false;
    // The guard runs on both normal and exceptional exit: it always clears FOcupado, and only when
    // leaving by an exception does it reschedule what is still queued.
    auto fim = qScopeGuard([&] {
        FOcupado = false;
        if (!concluido)
            AgendaPendentes();
    });
    TrataUm(mensagem);
    while (!FPendentes.isEmpty())
        TrataUm(FPendentes.dequeue());
    concluido = true;
}

// Left by an exception with errors still waiting: they get their turn from the event loop, one
// at a time, so none is lost because another failed.
void TF_Erro::AgendaPendentes() {
    if (FPendentes.isEmpty())
        return;
    // Zero-delay timer: it runs from the event loop after the current exception has unwound, and
    // it rechecks FOcupado because another Translate may have started in between. It takes one
    // message, and Processa then drains the rest.
    QTimer::singleShot(0, this, [this] {
        Guarda(this, [this] {
            if (!FOcupado && !FPendentes.isEmpty())
                Processa(FPendentes.dequeue());
        });
    });
}

void TF_Erro::TrataUm(const QString& mensagem) {
    // Any occurrence of the marker selects the accounting path, e.g. "falha CTB_ONLINE no
    // lançamento" goes to ProcessaInconsistencias rather than MostraErro.
    if (mensagem.contains(kMarcaContabil))
        ProcessaInconsistencias();
    else
        MostraErro(mensagem);
}

void TF_Erro::MostraErro(const QString& mensagem) {
    // Kept unchanged for "Copiar informações técnicas", while the memo shows the translated text.
    sMensagemTecnica = mensagem;
    {
        TQuery q(QStringLiteral("Data_Base"));
        // The raw message is passed as parameter 1; the function's result column fills the memo.
        q.SQL << QStringLiteral("select pkg_erro.mensagem_erro(:1) mensagem from dual");
        q.ParamByName(QStringLiteral("1")).SetAsString(mensagem);
        q.Open();
        Memo1->setPlainText(
            Linhas(q.FieldByName(QStringLiteral("mensagem")).AsString()).join(QLatin1Char('\n')));
    }
    TMensagem m;
    m.Tipo = TTipoMensagem::Erro;
    m.Titulo = windowTitle();
    m.Texto = Memo1->toPlainText();
    m.TextoTecnico = sMensagemTecnica;
    // With the interactive service this runs exec on the dialog; with a recorder the message is
    // only recorded and the dialog never opens.
    MostraMensagem(m, [this] {
        exec();
        return TRespostaMensagem::Ok;
    });
}

void TF_Erro::ProcessaInconsistencias() {
    // Records first. Whether listing succeeds or throws, the inconsistencies are cleared
    // afterwards, and any exception is rethrown only after clearing.
    GravaInconsistencias();
    try {
        ListaInconsistencias();
    } catch (...) {
        ZeraInconsistencias();
        throw;
    }
    ZeraInconsistencias();
}

QString TF_Erro::TextoMemo1() const {
    const QString texto = Memo1->toPlainText();
    if (texto.isEmpty())
        return {};
    // Converts to CRLF with a trailing CRLF, e.g. memo "a\nb" gives "a\r\nb\r\n"; an empty memo
    // gives an empty string.
    return texto.split(QLatin1Char('\n')).join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

void TF_Erro::SpeedButton1Click(QObject* /*sender*/) {
    done(QDialog::Accepted);
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject* /*sender*/) {
    // Each item is followed by CRLF, and TextoMemo1 already ends in one, so two blank lines
    // separate the shown text from the technical heading.
    const QStringList itens{QStringLiteral("****** Mensagem Exibida ******"), TextoMemo1(), QString(),
                            QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica};
    QString texto;
    for (const QString& item : itens)
        texto += item + QLatin1String("\r\n");
    QGuiApplication::clipboard()->setText(texto);
}
