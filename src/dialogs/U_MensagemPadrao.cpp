/*
 * Builds the standard message dialog and the entry points that show it. MostraMensagemPadrao moves
 * itself onto the application's thread with a blocking queued call when needed, fills a dialog
 * that lives on the stack, and passes the message service a callback that runs exec() and maps the
 * closing button to a TRespostaMensagem. AvisaMensagemPadrao instead reuses one non-modal window
 * held by a QPointer, which turns null once the window deletes itself on close. Both trim the
 * text, and either may play the error sound, whose file or beep is chosen anew on every play.
 */
#include "U_MensagemPadrao.h"

#include "Aplicacao.h"
#include "ServicoMensagens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A function-local static, so the path set by DefineArquivoSomErro is shared by every dialog and
// is built on first use; empty means no path was set.
QString& ArquivoDefinido() {
    static QString caminho;
    return caminho;
}

// Removes leading and trailing blanks and control characters (line breaks, tabs) alike.
QString Apara(const QString& t) {
    qsizetype inicio = 0;
    qsizetype fim = t.size();
    // Every code point up to U+0020 counts as blank, so " \tFalha\r\n" becomes "Falha"; an
    // all-blank text becomes empty because the two loops meet.
    while (inicio < fim && t.at(inicio).unicode() <= ' ')
        ++inicio;
    while (fim > inicio && t.at(fim - 1).unicode() <= ' ')
        --fim;
    return t.mid(inicio, fim - inicio);
}
} // namespace

// CustomizeWindowHint with only WindowTitleHint leaves the title bar without close, minimise or
// maximise buttons, so the buttons are the normal way out; the dialog stays above other windows.
TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Mensagem"));
    resize(560, 260);

    pnlMsg = new QWidget(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    // Plain text, so markup in a message is shown literally rather than rendered.
    lblMsg->setTextFormat(Qt::PlainText);
    QFont fonte(QStringLiteral("Verdana"));
    fonte.setBold(true);
    lblMsg->setFont(fonte);
    QPalette vermelho = lblMsg->palette();
    vermelho.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(vermelho);
    auto* painel = new QVBoxLayout(pnlMsg);
    painel->addWidget(lblMsg);

    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnSim = new QPushButton(QStringLiteral("&Sim"), this);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = new QPushButton(QStringLiteral("&Não"), this);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Sim and Não end the dialog with 6 and 7, which differ from Accepted (1) and Rejected (0), so
    // the switch in MostraMensagemPadrao can tell all four apart.
    connect(btnSim, &QPushButton::clicked, this, [this] { done(ResultadoSim); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(ResultadoNao); });

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    botoes->addWidget(btnOk);
    botoes->addStretch();

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(pnlMsg, 1);
    raiz->addLayout(botoes);
}

TF_MensagemPadrao::~TF_MensagemPadrao() = default;

void TF_MensagemPadrao::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Guarda(this, [this] { FormShow(); });
}

void TF_MensagemPadrao::FormShow() {
    if (DisparaSomErro)
        TocaSomErro();
    // Lets pending paint events run so the message is drawn at once, while clicks and keys wait
    // until the dialog's own loop handles them.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_MensagemPadrao::DefineArquivoSomErro(const QString& caminho) {
    ArquivoDefinido() = caminho;
}

// Precedence: a path set by DefineArquivoSomErro, then the environment variable, then Erro.wav in
// the executable's folder.
QString TF_MensagemPadrao::ArquivoSomErro() {
    if (!ArquivoDefinido().isEmpty())
        return ArquivoDefinido();
    const QString ambiente = qEnvironmentVariable("ORVEL_SOM_ERRO");
    if (!ambiente.isEmpty())
        return ambiente;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Erro.wav"));
}

TF_MensagemPadrao::TFonteSom TF_MensagemPadrao::FonteSomErro() {
    // isFile() is false both for a missing path and for a folder, and either falls back to the
    // beep.
    return QFileInfo(ArquivoSomErro()).isFile() ? TFonteSom::Arquivo : TFonteSom::Beep;
}

TF_MensagemPadrao::TFonteSom TF_MensagemPadrao::TocaSomErro() {
    const TFonteSom fonte = FonteSomErro();
    // A sound that cannot be played must never keep the message from being shown.
    try {
        if (fonte == TFonteSom::Arquivo) {
            if (!PlayerErro)
                PlayerErro = new QSoundEffect(this);
            PlayerErro->setSource(QUrl::fromLocalFile(ArquivoSomErro()));
            PlayerErro->play();
        } else {
            QApplication::beep();
        }
    } catch (...) {
    }
    // Records the source chosen even when playing it raised and was swallowed.
    SomTocado = fonte;
    return fonte;
}

namespace {
// The one notice window; it deletes itself when closed.
QPointer<TF_MensagemPadrao>& JanelaAviso() {
    static QPointer<TF_MensagemPadrao> janela;
    return janela;
}
} // namespace

void AvisaMensagemPadrao(const QString& texto, int tamanhoFonte, bool som) {
    QPointer<TF_MensagemPadrao>& janela = JanelaAviso();
    // True on the first notice and again after the previous window closed, since WA_DeleteOnClose
    // deletes it and the QPointer then reads null.
    if (!janela) {
        janela = new TF_MensagemPadrao;
        janela->setAttribute(Qt::WA_DeleteOnClose);
        janela->setModal(false);
        janela->btnSim->hide();
        janela->btnNao->hide();
    }
    // The font comes from the label, so a notice with tamanhoFonte <= 0 keeps the size an earlier
    // notice set in the same window.
    QFont fonte = janela->lblMsg->font();
    if (tamanhoFonte > 0)
        fonte.setPointSize(tamanhoFonte);
    janela->lblMsg->setFont(fonte);
    janela->lblMsg->setText(Apara(texto));
    janela->show();
    // raise() brings an already open window to the front again.
    janela->raise();
    // The sound tells again that something happened, also when the window was already shown.
    if (som)
        janela->TocaSomErro();
}

TF_MensagemPadrao* AvisoMensagemPadrao() {
    TF_MensagemPadrao* janela = JanelaAviso();
    return janela && janela->isVisible() ? janela : nullptr;
}

void MostraMensagemPadrao(const QString& texto, int tamanhoFonte, bool som) {
    QCoreApplication* app = QCoreApplication::instance();
    // From a worker thread the call re-enters on the application's thread and waits there;
    // capturing by reference holds because this frame blocks until it returns. With no application
    // object, the dialog is built on the calling thread.
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [&] { MostraMensagemPadrao(texto, tamanhoFonte, som); }, Qt::BlockingQueuedConnection);
        return;
    }

    // The form lives on this stack frame and is destroyed when the function returns.
    TF_MensagemPadrao form;
    const QString aparado = Apara(texto);
    QFont fonte = form.lblMsg->font();
    if (tamanhoFonte > 0)
        fonte.setPointSize(tamanhoFonte);
    form.lblMsg->setFont(fonte);
    form.lblMsg->setText(aparado);
    form.DisparaSomErro = som;
    form.btnSim->hide();
    form.btnNao->hide();
    form.btnOk->show();

    TMensagem m;
    m.Tipo = TTipoMensagem::Padrao;
    m.Titulo = form.windowTitle();
    m.Texto = aparado;
    m.TamanhoFonte = tamanhoFonte;
    m.Som = som;
    // The callback runs the form modally and converts its result code; Escape rejects the dialog,
    // which reaches the default branch as Cancelar.
    MostraMensagem(m, [&form] {
        switch (form.exec()) {
        case TF_MensagemPadrao::ResultadoSim:
            return TRespostaMensagem::Sim;
        case TF_MensagemPadrao::ResultadoNao:
            return TRespostaMensagem::Nao;
        case QDialog::Accepted:
            return TRespostaMensagem::Ok;
        default:
            return TRespostaMensagem::Cancelar;
        }
    });
}
