/*
 * A maximized preview dialog for one TRelatorio, with a toolbar for exit, print, page and zoom
 * above a TppViewer and a status line, plus a context menu whose shortcuts work without opening
 * it. The report must be attached before the dialog is shown, because each showing generates it
 * once. Generation happens the first time the page box takes the focus, or otherwise from a
 * zero-delay timer. Toolbar buttons, menu items and viewer signals all reach their handlers
 * through Guarda, and the viewer's page and status signals update the page box and the status
 * label. The page box also drives scrolling and paging from the keyboard.
 */
#include "U_Preview.h"

#include "Aplicacao.h"
#include "FormatoModulo.h"
#include "NumEdit.h"
#include "Relatorio.h"
#include "ServicoMensagens.h"
#include "VisualizadorRelatorio.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// A QPointer turns null when the dialog it points to is destroyed, so holders of this global can
// test it before use.
QPointer<TF_Preview> F_Preview;

namespace {

// Makes a flat, auto-raised toolbar button with the given object name, text, tooltip and icon; a
// button given empty text shows only its icon.
QToolButton* BotaoBarra(QWidget* pai, const char* nome, const QString& texto, const QString& dica,
                        const QIcon& icone) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QLatin1String(nome));
    b->setText(texto);
    b->setToolTip(dica);
    b->setIcon(icone);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus from the page box
    return b;
}

// AdrockComboBox1Change matches the first three items by their text and reads every other item as
// a number followed by one percent sign, so a new entry must keep that form; FormShow selects item
// 0.
const QStringList ItensZoom = {
    QStringLiteral("Largura da Página"),
    QStringLiteral("Página Inteira"),
    QStringLiteral("Tamanho Normal"),
    QStringLiteral("10%"),
    QStringLiteral("25%"),
    QStringLiteral("50%"),
    QStringLiteral("75%"),
    QStringLiteral("100%"),
    QStringLiteral("150%"),
};

} // namespace

TF_Preview::TF_Preview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    resize(1024, 768);
    MontaTela();
}

void TF_Preview::MontaTela() {
    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(0);

    auto* barra = new QFrame(this);
    barra->setObjectName(QStringLiteral("PanelBarra"));
    barra->setFixedHeight(55);
    auto* lb = new QHBoxLayout(barra);
    lb->setContentsMargins(4, 0, 4, 0);
    B_Sair = BotaoBarra(barra, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                        style()->standardIcon(QStyle::SP_DialogCloseButton));
    B_Imprime = BotaoBarra(
        barra, "B_Imprime", QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
        QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_DriveFDIcon)));
    // Only the exit and print buttons show a caption under the icon; the paging buttons carry
    // icons alone.
    for (QToolButton* b : {B_Sair, B_Imprime}) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        lb->addWidget(b);
    }

    GrupoPaginacao = new QGroupBox(QStringLiteral("Paginação"), barra);
    GrupoPaginacao->setObjectName(QStringLiteral("GrupoPaginacao"));
    auto* lp = new QHBoxLayout(GrupoPaginacao);
    lp->setContentsMargins(4, 0, 4, 2);
    SpeedButton3 = BotaoBarra(GrupoPaginacao, "SpeedButton3", QString(), QStringLiteral("Primeira página"),
                              style()->standardIcon(QStyle::SP_MediaSkipBackward));
    SpeedButton4 = BotaoBarra(GrupoPaginacao, "SpeedButton4", QString(), QStringLiteral("Página anterior"),
                              style()->standardIcon(QStyle::SP_MediaSeekBackward));
    // Zero decimals and a starting value of 1 keep the box showing a whole page number before the
    // report is generated.
    NumEdit1 = new TNumEdit(GrupoPaginacao);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->SetAlignment(Qt::AlignHCenter);
    NumEdit1->SetDecimals(0);
    NumEdit1->SetShowSeparator(true);
    NumEdit1->SetValue(1);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setFixedWidth(60);
    SpeedButton5 = BotaoBarra(GrupoPaginacao, "SpeedButton5", QString(), QStringLiteral("Próxima página"),
                              style()->standardIcon(QStyle::SP_MediaSeekForward));
    SpeedButton6 = BotaoBarra(GrupoPaginacao, "SpeedButton6", QString(), QStringLiteral("Última página"),
                              style()->standardIcon(QStyle::SP_MediaSkipForward));
    for (QWidget* w :
         std::initializer_list<QWidget*>{SpeedButton3, SpeedButton4, NumEdit1, SpeedButton5, SpeedButton6})
        lp->addWidget(w);
    lb->addWidget(GrupoPaginacao);

    GrupoZoom = new QGroupBox(QStringLiteral("Zoom"), barra);
    GrupoZoom->setObjectName(QStringLiteral("GrupoZoom"));
    auto* lz = new QHBoxLayout(GrupoZoom);
    lz->setContentsMargins(4, 0, 4, 2);
    AdrockComboBox1 = new QComboBox(GrupoZoom);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setEditable(false);
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    AdrockComboBox1->addItems(ItensZoom);
    lz->addWidget(AdrockComboBox1);
    lb->addWidget(GrupoZoom);
    lb->addStretch();
    principal->addWidget(barra);

    ppViewer1 = new TppViewer(this);
    // Stretch factor 1 gives the viewer all the height left over by the fixed-height toolbar and
    // status line.
    principal->addWidget(ppViewer1, 1);

    L_Status = new QLabel(QStringLiteral("..."), this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    QFont fs = L_Status->font();
    fs.setBold(true);
    L_Status->setFont(fs);
    L_Status->setFixedHeight(15);
    principal->addWidget(L_Status);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each menu item is also added to the dialog with a window-wide shortcut context, so Ctrl+P,
    // Ctrl+G, Ctrl+Z and Escape act anywhere in the window while the menu is closed.
    const auto acao = [this](const char* nome, const QString& texto, const QKeySequence& atalho) {
        auto* a = PopupMenu1->addAction(texto);
        a->setObjectName(QLatin1String(nome));
        a->setShortcut(atalho);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a); // the shortcuts work without opening the menu
        return a;
    };
    Imprime1 = acao("Imprime1", QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator();
    Irparapgina1 =
        acao("Irparapgina1", QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = acao("Zoom1", QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->addSeparator();
    Sair1 = acao("Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    // With the custom policy, a right click in the dialog emits a position in dialog coordinates,
    // which is mapped to the screen for the popup.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    // Every handler runs through the module's guard: an exception reaches the error dialog.
    const auto guarda = [this](void (TF_Preview::*metodo)()) {
        // Turns a member handler into a no-argument slot that calls it inside Guarda, so one
        // wrapper serves every connection below.
        return [this, metodo] { Guarda(this, [this, metodo] { (this->*metodo)(); }); };
    };
    connect(B_Sair, &QToolButton::clicked, this, guarda(&TF_Preview::B_SairClick));
    connect(B_Imprime, &QToolButton::clicked, this, guarda(&TF_Preview::B_ImprimeClick));
    connect(SpeedButton3, &QToolButton::clicked, this, guarda(&TF_Preview::SpeedButton3Click));
    connect(SpeedButton4, &QToolButton::clicked, this, guarda(&TF_Preview::SpeedButton4Click));
    connect(SpeedButton5, &QToolButton::clicked, this, guarda(&TF_Preview::SpeedButton5Click));
    connect(SpeedButton6, &QToolButton::clicked, this, guarda(&TF_Preview::SpeedButton6Click));
    // Imprime1Click and Sair1Click press the buttons.
    connect(Imprime1, &QAction::triggered, B_Imprime, &QToolButton::click);
    connect(Sair1, &QAction::triggered, B_Sair, &QToolButton::click);
    connect(Irparapgina1, &QAction::triggered, this, guarda(&TF_Preview::Irparapgina1Click));
    connect(Zoom1, &QAction::triggered, this, guarda(&TF_Preview::Zoom1Click));
    // currentIndexChanged also fires on changes made in code, which is why FormShow blocks the
    // signals while it resets the index.
    connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this,
            guarda(&TF_Preview::AdrockComboBox1Change));
    connect(ppViewer1, &TppViewer::PageChange, this, guarda(&TF_Preview::ppViewer1PageChange));
    connect(ppViewer1, &TppViewer::StatusChange, this, guarda(&TF_Preview::ppViewer1StatusChange));
    NumEdit1->OnEnter = guarda(&TF_Preview::NumEdit1Enter);
    NumEdit1->OnExit = guarda(&TF_Preview::NumEdit1Exit);
    // The handler reports whether it consumed the key; returning false leaves the key to the box's
    // own handling.
    NumEdit1->OnKeyDown = [this](int key, Qt::KeyboardModifiers mods) {
        bool tratada = true; // a key whose handling failed has been handled
        Guarda(this, [&] { tratada = NumEdit1KeyDown(key, mods); });
        return tratada;
    };
}

void TF_Preview::AnexaRelatorio(TRelatorio* Report) {
    ppViewer1->Report = Report;
}

// exec runs modally and returns only once the dialog closes, so the report passed in must stay
// alive until then.
void TF_Preview::Execute(TRelatorio* Report) {
    AnexaRelatorio(Report);
    exec();
}

void TF_Preview::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // only a show the program requests resets the state and leads to generation.
    if (!e->spontaneous())
        Guarda(this, [this] { FormShow(); });
}

void TF_Preview::FormShow() {
    // Clearing Executed makes each new showing generate the report once again.
    Executed = false;
    {
        // The first zoom item is the viewer's own setting: selected, not applied.
        const QSignalBlocker bloqueio(AdrockComboBox1);
        AdrockComboBox1->setCurrentIndex(0);
    }
    // The page box is the first control that takes the focus: entering it generates the report.
    NumEdit1->setFocus(Qt::OtherFocusReason);
    // A window that is not activated (no window manager) never hands the focus over.
    QTimer::singleShot(0, this, [this] {
        Guarda(this, [this] {
            if (!Executed)
                NumEdit1Enter();
        });
    });
}

void TF_Preview::NumEdit1Enter() {
    // Focus comes back to the page box after each zoom change and after Ctrl+G, so without this
    // test each return would generate the report again.
    if (Executed)
        return;
    ppViewer1->GeraRelatorio();
    Executed = true;
}

void TF_Preview::NumEdit1Exit() {
    VaiParaPaginaDaCaixa();
}

void TF_Preview::VaiParaPaginaDaCaixa() {
    // Through the module's text, as the page box's value reads: a fraction is no page number.
    const int pagina = StrToInt(FloatToStr(double(NumEdit1->Value())));
    ppViewer1->GotoPage(pagina);
}

bool TF_Preview::NumEdit1KeyDown(int Key, Qt::KeyboardModifiers Shift) {
    QScrollBar* vertical = ppViewer1->verticalScrollBar();
    QScrollBar* horizontal = ppViewer1->horizontalScrollBar();
    // soCtrl is true only when Control is the only one of these four modifiers held;
    // Ctrl+Shift+End, for instance, scrolls to the bottom instead of going to the last page.
    const bool soCtrl =
        (Shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)) ==
        Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        VaiParaPaginaDaCaixa();
        return true;
    case Qt::Key_PageUp:
        // Page Up first scrolls ten single steps within the page; only at the top does it move to
        // the previous page and show that page's bottom, so paging reads continuously. Page Down
        // mirrors this and lands at the top of the next page, and neither goes past the first or
        // last page.
        if (vertical->value() > vertical->minimum()) {
            vertical->setValue(vertical->value() - 10 * vertical->singleStep());
        } else if (ppViewer1->AbsolutePageNo() > 1) {
            ppViewer1->PriorPage();
            vertical->setValue(vertical->maximum());
        }
        return true;
    case Qt::Key_PageDown:
        if (vertical->value() != vertical->maximum()) {
            vertical->setValue(vertical->value() + 10 * vertical->singleStep());
        } else if (ppViewer1->AbsolutePageNo() < ppViewer1->PageCount()) {
            ppViewer1->NextPage();
            vertical->setValue(vertical->minimum());
        }
        return true;
    case Qt::Key_End:
        if (soCtrl)
            ppViewer1->LastPage();
        else
            vertical->setValue(vertical->maximum());
        return true;
    case Qt::Key_Home:
        if (soCtrl)
            ppViewer1->FirstPage();
        else
            vertical->setValue(vertical->minimum());
        return true;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
        return true;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
        return true;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - vertical->singleStep());
        return true;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + vertical->singleStep());
        return true;
    // Every other key is left to the box, such as digits typed as a page number.
    default:
        return false;
    }
}

void TF_Preview::ppViewer1PageChange() {
    // Keeps the page box in step when the page changes through the buttons, the keys or the viewer
    // itself.
    NumEdit1->SetValue(ppViewer1->AbsolutePageNo());
}

void TF_Preview::ppViewer1StatusChange() {
    L_Status->setText(ppViewer1->Status());
}

void TF_Preview::SpeedButton3Click() {
    ppViewer1->FirstPage();
}
void TF_Preview::SpeedButton4Click() {
    ppViewer1->PriorPage();
}
void TF_Preview::SpeedButton5Click() {
    ppViewer1->NextPage();
}
void TF_Preview::SpeedButton6Click() {
    ppViewer1->LastPage();
}

void TF_Preview::B_ImprimeClick() {
    TRelatorio* relatorio = ppViewer1->Report;
    // With no report attached, printing does nothing.
    if (!relatorio)
        return;
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setDocName(relatorio->Nome);
    // The paper size comes from the report in millimetres, so the printed page matches the pages
    // shown; when ArquivoImpressao is set, output goes to that PDF file instead.
    impressora.setPageSize(QPageSize(relatorio->TamanhoPapel(), QPageSize::Millimeter));
    if (!ArquivoImpressao.isEmpty()) {
        impressora.setOutputFormat(QPrinter::PdfFormat);
        impressora.setOutputFileName(ArquivoImpressao);
    }
    // A person chooses the printer in the print dialog; the recording service answers at once.
    TMensagem pedido;
    pedido.Tipo = TTipoMensagem::Informacao;
    pedido.Titulo = QStringLiteral("Imprimir");
    pedido.Texto = relatorio->Nome;
    const TRespostaMensagem resposta = MostraMensagem(pedido, [&] {
        QPrintDialog dialogo(&impressora, this);
        return dialogo.exec() == QDialog::Accepted ? TRespostaMensagem::Ok : TRespostaMensagem::Cancelar;
    });
    // A cancelled dialog, or any answer other than Ok, ends printing quietly; an invalid printer
    // instead raises an exception, which the Guarda around this handler reports.
    if (resposta != TRespostaMensagem::Ok)
        return;
    if (!impressora.isValid())
        throw Exception(QStringLiteral("Nenhuma impressora disponível para imprimir o relatório."));
    relatorio->Imprime(impressora);
}

void TF_Preview::B_SairClick() {
    // Closing a dialog that runs under exec ends exec and returns control to Execute's caller.
    close();
}

void TF_Preview::Irparapgina1Click() {
    // Focusing the page box also calls NumEdit1Enter, but Executed stops a second generation.
    NumEdit1->setFocus(Qt::ShortcutFocusReason);
}

void TF_Preview::Zoom1Click() {
    AdrockComboBox1->setFocus(Qt::ShortcutFocusReason);
}

void TF_Preview::AdrockComboBox1Change() {
    const QString item = AdrockComboBox1->currentText();
    // For example, "75%" loses its last character to give "75", and the zoom becomes 75 percent;
    // "Tamanho Normal" maps to 100 percent.
    if (item == ItensZoom[0]) {
        ppViewer1->DefineZoom(TppViewer::TZoom::LarguraPagina);
    } else if (item == ItensZoom[1]) {
        ppViewer1->DefineZoom(TppViewer::TZoom::PaginaInteira);
    } else if (item == ItensZoom[2]) {
        ppViewer1->DefineZoom(TppViewer::TZoom::Percentual, 100);
    } else {
        QString n = item;
        n.chop(1); // "%"
        ppViewer1->DefineZoom(TppViewer::TZoom::Percentual, n.toInt());
    }
    // Focus goes back to the page box so the arrow and page keys keep scrolling the page after a
    // zoom choice.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}
