/*
 * Runs the station window for automated production. The operator picks a production line and a
 * date, then Iniciar or F10 asks the engine factory for an engine, handing it the link FVinculo.
 * Code that may run on other threads reads snapshots of the loaded rows through the Linha*
 * accessors under FMutexRegistros, and its status text, log lines, stop requests and end notices
 * reach the widgets through calls queued to the window's thread. Socket and serial data is passed
 * straight to the FCaixas mailboxes. After each box a grid refresh is asked for, and the refresh
 * backs off while the database server is away. FormShow must run before a start, because it opens
 * the queries that fill the picker and the snapshots.
 */
#include "U_ProducaoAutomatizada.h"

#include "Aplicacao.h"
#include "Database.h"
#include "EsperaLimitada.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "ModeloEventos.h"
#include "Query.h"
#include "RelatorioErros.h"
#include "ServicoMensagens.h"
#include "SqlJanela.h"
#include "U_ORVEL.h"
#include "U_Preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// Null until something assigns it; being a QPointer, it turns null again once the window is
// destroyed.
QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

namespace {
// 25 minutes: how long the PLC client may run before it is replaced by a fresh one.
std::atomic<int> IntervaloTimer{1500000};

// The start button's caption is the run state. btnInicioClick, HabilitaBotaoInicio and
// ControlaProcessoNaThreadDaTela compare it with these two strings, so changing a caption changes
// the behaviour.
const QString Iniciar = QStringLiteral("Iniciar");
const QString Parar = QStringLiteral("Parar");
// edtprogressoChange turns the status text red only when it equals this exact string.
const QString TextoParado = QStringLiteral("Parado");
// Colours of the start panel: grey while it cannot be used, green for Iniciar, red for Parar.
const QColor CorDesabilitado(0xA0, 0xA0, 0xA4);
const QColor CorIniciar(0x00, 0x80, 0x00);
const QColor CorParar(0xCC, 0x00, 0x00);

// Supplier names. They are compared with the engine's Esteira() and with the
// FORNECEDOR_ESTEIRA_AUTOMAT column, and three of them select the ValidaTodasLinhas queries, so
// they must match the stored values character for character.
const QString Asuan = QStringLiteral("Asuan");
const QString Aplipack = QStringLiteral("Aplipack");
const QString Torfresma = QStringLiteral("Torfresma");
const QString WRAutomacao = QStringLiteral("WR Automação");


// The label is parented to pai, so Qt deletes it with its parent and no caller keeps the pointer.
QLabel* Rotulo(const QString& texto, QWidget* pai, bool negrito = false) {
    auto* l = new QLabel(texto, pai);
    if (negrito) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
} // namespace

// The value is atomic, so any thread may set it. The window only reads it when it sets or starts
// TimerThread, in FormShow and when an Asuan run starts, so a new value applies from the next
// start.
void TF_ProducaoAutomatizada::DefineIntervaloTimerThread(int ms) { IntervaloTimer = ms; }
int TF_ProducaoAutomatizada::IntervaloTimerThread() { return IntervaloTimer; }

// Builds the queries with their SQL text but opens none; FormShow opens them. The widgets, timers,
// sockets and the link come after, and every handler below is connected only once the widgets it
// touches exist.
TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget* parent)
    : QDialog(parent), FCaixas(std::make_shared<TCaixasPostais>()) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setWindowTitle(QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    DefineBotoesTitulo(true);
    resize(1024, 700);

    Q_Empresa = std::make_unique<TQuery>();
    Q_Empresa->SQL << SqlJanela::Empresa();
    Q_ValidaTodasLinhasAplipack = std::make_unique<TQuery>();
    Q_ValidaTodasLinhasAplipack->SQL << SqlJanela::ValidaTodasLinhas(Aplipack);
    Q_ValidaTodasLinhasTorfresma = std::make_unique<TQuery>();
    Q_ValidaTodasLinhasTorfresma->SQL << SqlJanela::ValidaTodasLinhas(Torfresma);
    Q_ValidaTodasLinhasWRAutomacao = std::make_unique<TQuery>();
    Q_ValidaTodasLinhasWRAutomacao->SQL << SqlJanela::ValidaTodasLinhas(WRAutomacao);
    Q_Parametros = std::make_unique<TQuery>();
    Q_Parametros->SQL << SqlJanela::Parametros();
    Q_ParametrosProducao = std::make_unique<TQuery>();
    Q_ParametrosProducao->SQL << SqlJanela::ParametrosProducao();
    Q_Processo = std::make_unique<TQuery>();
    Q_Processo->SQL << SqlJanela::Processo();
    Q_ListError = std::make_unique<TQuery>();
    Q_ListError->SQL << SqlJanela::ListError();
    // The report reads from Q_ListError; btnTabelaErrosClick reopens that query before each
    // preview.
    ppRListError = std::make_unique<TRelatorioListaErros>(*Q_ListError);
    ppRListError->Nome = QStringLiteral("Tabela de Erros do PLC / ERP");
    ppRListError->BeforePrint = [this] { ppRListErrorBeforePrint(); };

    MontaTela();

    // A single-shot timer that AtualizacaoSolicitada arms during a database outage, so that one
    // deferred refresh runs when the backoff ends.
    FRetentativaBanco = new QTimer(this);
    FRetentativaBanco->setSingleShot(true);
    connect(FRetentativaBanco, &QTimer::timeout, this, [this] { Guarda(this, [this] { AtualizacaoSolicitada(); }); });
    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    // While an Asuan run is active, each timeout calls TimerThreadTimer, which replaces the
    // running engine with a fresh one. With the default value that happens every 1,500,000 ms,
    // which is 25 minutes.
    TimerThread->setInterval(IntervaloTimer.load());
    connect(TimerThread, &QTimer::timeout, this, [this] { Guarda(this, [this] { TimerThreadTimer(); }); });

    // The readyRead handlers pass whatever bytes are buffered to FCaixas. This file never connects
    // these client sockets.
    ssClientBalanca = new QTcpSocket(this);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    connect(ssClientBalanca, &QTcpSocket::readyRead, this, [this] { Guarda(this, [this] { ssClientBalancaRead(); }); });
    ssClientAutomatizacao = new QTcpSocket(this);
    ssClientAutomatizacao->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    connect(ssClientAutomatizacao, &QTcpSocket::readyRead, this,
            [this] { Guarda(this, [this] { ssClientAutomatizacaoRead(); }); });
    ssServerAutomatizacao = new QTcpServer(this);
    ssServerAutomatizacao->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    // Drains every pending connection in one go. Qt parents each accepted socket to the server,
    // which is why the stop path can find and abort them with findChildren. Each socket deletes
    // itself once it disconnects.
    connect(ssServerAutomatizacao, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* c = ssServerAutomatizacao->nextPendingConnection()) {
            connect(c, &QTcpSocket::readyRead, this, [this] { Guarda(this, [this] { ssServerAutomatizacaoClientRead(); }); });
            connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
        }
    });
    // Socket errors are deliberately not connected: they raise nothing and show nothing; the engine
    // and the peripheral supervision notice lost connections by their own checks.

    FVinculo = std::make_shared<TVinculoEstacao>(this);
    // Keyboard preview: the window sees every key (F10) before the focused control.
    qApp->installEventFilter(this);
}

// Desliga runs first, so that from this point a still-running engine reaches the link and no
// longer the window being destroyed.
TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() {
    // An engine still running keeps only the link, which from now on answers without the window.
    FVinculo->Desliga();
    // Terminate is skipped when termination was already asked for, so an engine that is ending is
    // not told twice.
    if (FMotor && !FMotor->TerminoSolicitado())
        FMotor->Terminate();
}

// Every widget is parented to the window or to one of its frames, so Qt owns them all. The final
// edtprogressoChange call paints the initial "Parado" red, because setting that text in the
// constructor came before the textChanged handler existed.
void TF_ProducaoAutomatizada::MontaTela() {
    auto* principal = new QVBoxLayout(this);

    // top: line, date, workstation, status line
    auto* topo = new QGridLayout;
    // Each item holds DESCRICAO as its text and ID_LINHA_PRODUCAO as its data, in Q_Empresa's row
    // order. SelecionaLinha relies on item index and row number being equal.
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(300);
    cxDateEdit1 = new QDateEdit(this);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cxDateEdit1->setCalendarPopup(true);
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    // Read-only for the operator. FormShow fills it, and an empty value keeps the start panel
    // disabled.
    edtestacao->setEnabled(false);
    topo->addWidget(Rotulo(QStringLiteral("Linha de Produção"), this), 0, 0);
    topo->addWidget(Rotulo(QStringLiteral("Data de Produção"), this), 0, 1);
    topo->addWidget(Rotulo(QStringLiteral("Estação de Trabalho"), this), 0, 2);
    topo->addWidget(DBLookupComboBox1, 1, 0);
    topo->addWidget(cxDateEdit1, 1, 1);
    topo->addWidget(edtestacao, 1, 2);
    // The status line. FormShow, the start/stop path, DefineStatus and ExecutarDepoisThread all
    // write to it.
    edtprogresso = new QLineEdit(TextoParado, this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    QFont fp = edtprogresso->font();
    fp.setPixelSize(32);
    edtprogresso->setFont(fp);
    topo->addWidget(edtprogresso, 2, 0, 1, 3);
    principal->addLayout(topo);

    // left strip and grid
    auto* meio = new QHBoxLayout;
    auto* faixa = new QVBoxLayout;
    btnatualizar = new QToolButton(this);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setAutoRaise(true);
    btnatualizar->setToolTip(QStringLiteral("Atualizar registros"));
    btnatualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnTabelaErros = new QToolButton(this);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setAutoRaise(true);
    btnTabelaErros->setToolTip(QStringLiteral("Imprimir tabela de erros"));
    btnTabelaErros->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    faixa->addWidget(btnatualizar);
    faixa->addWidget(btnTabelaErros);
    faixa->addStretch();
    meio->addLayout(faixa);

    MainTable = new TModeloEventos(this);
    MainTable->setObjectName(QStringLiteral("MainTable"));
    // The grid takes its row colours from the legend swatches themselves: box-already-used rows
    // follow pnERROR_0005, every other colour follows pnERROR_9999. Recolouring a swatch with
    // DefineCorPainel therefore recolours the grid too. The lambda runs only when the grid paints,
    // after the frames exist.
    MainTable->CorLegenda = [this](TCorEvento cor) {
        QFrame* amostra = cor == TCorEvento::CaixaUtilizada ? pnERROR_0005 : pnERROR_9999;
        return amostra->palette().color(QPalette::Window);
    };
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // A second name for the same view; nothing separate is created.
    cxGrid1DBTableView1 = cxGrid1;
    cxGrid1->setModel(MainTable);
    cxGrid1->setItemDelegate(new TDesenhoCelulaEvento(cxGrid1));
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cxGrid1->setWordWrap(true);
    cxGrid1->verticalHeader()->hide();
    new TAlturaLinhasEvento(cxGrid1); // rows grow to fit their wrapped text
    QFont fg(QStringLiteral("Tahoma"));
    fg.setPixelSize(13);
    cxGrid1->setFont(fg);
    QPalette pg = cxGrid1->palette();
    pg.setColor(QPalette::Base, Qt::white);
    pg.setColor(QPalette::Text, Qt::black);
    cxGrid1->setPalette(pg);
    // Widths come from the model's own per-column values, for columns 0 to QuantidadeColunas−1.
    for (int c = 0; c < TModeloEventos::QuantidadeColunas; ++c)
        cxGrid1->setColumnWidth(c, TModeloEventos::LarguraColuna(c));
    meio->addWidget(cxGrid1, 1);
    principal->addLayout(meio, 1);

    // bottom: legend and the start/stop panel
    auto* base = new QHBoxLayout;
    pnLegenda = new QFrame(this);
    pnLegenda->setObjectName(QStringLiteral("pnLegenda"));
    auto* leg = new QHBoxLayout(pnLegenda);
    leg->addWidget(Rotulo(QStringLiteral("Legendas:"), pnLegenda, true));
    pnERROR_9999 = new QFrame(pnLegenda);
    pnERROR_9999->setObjectName(QStringLiteral("pnERROR_9999"));
    pnERROR_9999->setFixedSize(24, 16);
    DefineCorPainel(pnERROR_9999, QColor(0xFF, 0x75, 0x75));
    leg->addWidget(pnERROR_9999);
    leg->addWidget(Rotulo(QStringLiteral("Erros gerais"), pnLegenda));
    pnERROR_0005 = new QFrame(pnLegenda);
    pnERROR_0005->setObjectName(QStringLiteral("pnERROR_0005"));
    pnERROR_0005->setFixedSize(24, 16);
    DefineCorPainel(pnERROR_0005, QColor(0xFF, 0xFF, 0x80));
    leg->addWidget(pnERROR_0005);
    leg->addWidget(Rotulo(QStringLiteral("Caixa já utilizada"), pnLegenda));
    // Only the hint is hidden. F10 still works through eventFilter.
    auto* f10 = Rotulo(QStringLiteral("F10"), pnLegenda);
    f10->hide();
    leg->addWidget(f10);
    auto* pararAsuan = Rotulo(QStringLiteral("Parar Automação Asuan"), pnLegenda);
    pararAsuan->hide();
    leg->addWidget(pararAsuan);
    leg->addStretch();
    base->addWidget(pnLegenda, 1);

    // Starts disabled and grey. HabilitaBotaoInicio enables it once station, line and date are all
    // filled in.
    pnInicio = new QFrame(this);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setMinimumSize(180, 48);
    auto* li = new QHBoxLayout(pnInicio);
    li->setContentsMargins(0, 0, 0, 0);
    btnInicio = new QPushButton(Iniciar, pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    // The button never takes keyboard focus. Clicking it and F10, through eventFilter, are the
    // ways to toggle a run.
    btnInicio->setFocusPolicy(Qt::NoFocus);
    QFont fb = btnInicio->font();
    fb.setBold(true);
    fb.setPixelSize(20);
    btnInicio->setFont(fb);
    QPalette pb = btnInicio->palette();
    pb.setColor(QPalette::ButtonText, Qt::white);
    btnInicio->setPalette(pb);
    btnInicio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    li->addWidget(btnInicio);
    // DefineCorPainel also sets the disabled palette, so the grey shows even though the panel is
    // disabled just below.
    DefineCorPainel(pnInicio, CorDesabilitado);
    pnInicio->setEnabled(false);
    base->addWidget(pnInicio);

    // Both check boxes are hidden, but their toggled handlers are connected below and react if
    // they are set from code.
    cbMonitorar = new QCheckBox(QStringLiteral("Monitorar"), this);
    cbMonitorar->setObjectName(QStringLiteral("cbMonitorar"));
    cbMonitorar->setFocusPolicy(Qt::NoFocus);
    cbMonitorar->hide();
    cbReiniciaThread = new QCheckBox(QStringLiteral("Reiniciar Processo Automaticamente"), this);
    cbReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    cbReiniciaThread->setFocusPolicy(Qt::NoFocus);
    cbReiniciaThread->hide();
    base->addWidget(cbMonitorar);
    base->addWidget(cbReiniciaThread);
    principal->addLayout(base);

    // The log panel is hidden and 19 px tall. Monitoragem only writes to it while FMonitorar is
    // set.
    pnlLog = new QFrame(this);
    pnlLog->setObjectName(QStringLiteral("pnlLog"));
    pnlLog->setFixedHeight(19);
    auto* ll = new QVBoxLayout(pnlLog);
    ll->setContentsMargins(0, 0, 0, 0);
    mmMonitorar = new QPlainTextEdit(pnlLog);
    mmMonitorar->setObjectName(QStringLiteral("mmMonitorar"));
    mmMonitorar->setReadOnly(true);
    ll->addWidget(mmMonitorar);
    pnlLog->hide();
    principal->addWidget(pnlLog);

    // handlers
    connect(btnInicio, &QPushButton::clicked, this, [this] { Guarda(this, [this] { btnInicioClick(); }); });
    connect(btnatualizar, &QToolButton::clicked, this, [this] { Guarda(this, [this] { btnatualizarClick(); }); });
    connect(btnTabelaErros, &QToolButton::clicked, this, [this] { Guarda(this, [this] { btnTabelaErrosClick(); }); });
    // FormShow fills the picker under a QSignalBlocker, so loading the items does not trigger
    // SelecionaLinha. Only real changes of the current item do.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int i) { Guarda(this, [this, i] { SelecionaLinha(i); }); });
    // DBLookupComboBox1CloseUp / DBLookupComboBox1Exit
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { Guarda(this, [this] { HabilitaBotaoInicio(); }); });
    // cxDateEdit1PropertiesEditValueChanged
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, [this] { Guarda(this, [this] { HabilitaBotaoInicio(); }); });
    connect(edtprogresso, &QLineEdit::textChanged, this, [this] { Guarda(this, [this] { edtprogressoChange(); }); });
    connect(cbMonitorar, &QCheckBox::toggled, this, [this] { Guarda(this, [this] { cbMonitorarClick(); }); });
    // A plain member store with no Guarda wrapper; nothing here can throw.
    connect(cbReiniciaThread, &QCheckBox::toggled, this, [this](bool marcado) { FReiniciaAutomaticamente = marcado; });
    // Applies the status-line colour for the text the line already holds.
    edtprogressoChange();
}

// Setting Window for the Disabled group as well keeps the chosen colour on a disabled panel, where
// the style would otherwise use its disabled shade. autoFillBackground is what makes a QFrame
// paint that role at all.
void TF_ProducaoAutomatizada::DefineCorPainel(QFrame* painel, const QColor& cor) {
    QPalette p = painel->palette();
    p.setColor(QPalette::Window, cor);
    p.setColor(QPalette::Disabled, QPalette::Window, cor);
    painel->setPalette(p);
    painel->setAutoFillBackground(true);
}

// Passing false removes the system menu and the close button; the start path does this for the
// length of a run. Maximise stays available in both cases.
void TF_ProducaoAutomatizada::DefineBotoesTitulo(bool podeFechar) {
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
    if (podeFechar)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // setWindowFlags would hide a shown window (and end a modal run), so a shown window changes
    // its platform window's buttons in place.
    if (QWindow* w = windowHandle()) {
        overrideWindowFlags(f);
        w->setFlags(f);
    } else {
        setWindowFlags(f);
    }
}

// Spontaneous show events come from the window system, for example when the window is restored
// from minimised. Only a show requested by the program runs FormShow, so the queries are not
// reloaded on every restore.
void TF_ProducaoAutomatizada::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        Guarda(this, [this] { FormShow(); });
}

// Order matters here. The picker is filled before any line is chosen, the supplier checks use
// Q_Empresa's first row, and the parameter queries take CODIGO_EMPRESA from that same row.
void TF_ProducaoAutomatizada::FormShow() {
    DefineBotoesTitulo(true);
    setWindowState(windowState() | Qt::WindowMaximized);

    Q_Empresa->Close();
    Q_Empresa->Open();
    {
        // The picker shows nothing until the operator (or the host) picks a line.
        const QSignalBlocker bloqueio(DBLookupComboBox1);
        DBLookupComboBox1->clear();
        // This loop leaves the query at Eof. AtualizaRegistro stores an empty record at Eof, so
        // the cursor has to be moved back to the first row before the snapshot.
        for (Q_Empresa->First(); !Q_Empresa->Eof(); Q_Empresa->Next())
            DBLookupComboBox1->addItem(Q_Empresa->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                                       Q_Empresa->FieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).AsFloat());
        // With no current item, currentText is empty and HabilitaBotaoInicio keeps the start panel
        // disabled until a line is picked. The signal blocker stops this from calling
        // SelecionaLinha.
        DBLookupComboBox1->setCurrentIndex(-1);
    }
    Q_Empresa->First();
    AtualizaRegistro(*Q_Empresa, FRegEmpresa);
    Q_EmpresaAfterScroll();

    for (TQuery* q : {Q_ValidaTodasLinhasAplipack.get(), Q_ValidaTodasLinhasTorfresma.get(),
                      Q_ValidaTodasLinhasWRAutomacao.get()}) {
        q->Close();
        q->Open();
    }
    AtualizaRegistro(*Q_ValidaTodasLinhasAplipack, FRegTodasAplipack);
    AtualizaRegistro(*Q_ValidaTodasLinhasTorfresma, FRegTodasTorfresma);
    AtualizaRegistro(*Q_ValidaTodasLinhasWRAutomacao, FRegTodasWRAutomacao);

    // The title is decided from the first line's supplier, not from the line picked later.
    const bool asuan = !Q_Empresa->IsEmpty()
                       && Q_Empresa->FieldByName(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).AsString() == Asuan;
    setWindowTitle(asuan ? QStringLiteral("Produção Automática - Asuan")
                         : QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));

    HabilitaBotaoInicio();
    // Uses the server's clock rather than the station's, with the time of day removed.
    cxDateEdit1->setDate(DateTimeToQt(DateOf(DataServidor())).date());
    edtestacao->setText(NomeEstacao());
    {
        // Copied under the lock because NomeEstacaoTrabalho may read it from another thread.
        QMutexLocker trava(&FMutexRegistros);
        FNomeEstacao = edtestacao->text();
    }

    // With no lines loaded, the parameters are queried for company 0.
    const double empresa = Q_Empresa->IsEmpty() ? 0 : Q_Empresa->FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsFloat();
    Q_Parametros->Close();
    Q_Parametros->ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(empresa);
    Q_Parametros->Open();
    AtualizaRegistro(*Q_Parametros, FRegParametros);

    Q_ParametrosProducao->Close();
    Q_ParametrosProducao->ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(empresa);
    Q_ParametrosProducao->ParamByName(QStringLiteral("NOME_ESTACAO")).SetAsString(NomeEstacao());
    Q_ParametrosProducao->Open();
    AtualizaRegistro(*Q_ParametrosProducao, FRegParametrosProducao);

    edtprogresso->setText(QStringLiteral("Aguardando iniciar o processo..."));
    // Stops any restart timer from an earlier run and picks up the current IntervaloTimer value.
    TimerThread->stop();
    TimerThread->setInterval(IntervaloTimer.load());
    codControleConexao = 10;
}

// Index −1 (an empty picker) or any index beyond the loaded rows is ignored. Otherwise the row
// with the same index becomes current: picking the third item gives indice 2 and MoveTo(2).
void TF_ProducaoAutomatizada::SelecionaLinha(int indice) {
    if (indice < 0 || indice >= Q_Empresa->RecordCount())
        return;
    Q_Empresa->MoveTo(indice);
    AtualizaRegistro(*Q_Empresa, FRegEmpresa);
    Q_EmpresaAfterScroll();
}

// The process row is reloaded for the selected line's ID, or for 0 when Q_Empresa has no rows, and
// its snapshot is replaced.
void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll() {
    HabilitaBotaoInicio();
    Q_Processo->Close();
    Q_Processo->ParamByName(QStringLiteral("ID_LINHA_PRODUCAO"))
        .SetAsFloat(Q_Empresa->IsEmpty() ? 0 : Q_Empresa->FieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).AsFloat());
    Q_Processo->Open();
    AtualizaRegistro(*Q_Processo, FRegProcesso);
}

// Builds the record without holding the lock, then replaces the destination under FMutexRegistros.
// A reader on another thread therefore waits only for the move and never sees a half-built record.
// A closed or empty query, or one at Eof, produces an empty record. Null fields become an invalid
// QVariant.
void TF_ProducaoAutomatizada::AtualizaRegistro(TQuery& q, TRegistro& destino) {
    TRegistro r;
    if (q.Active() && !q.IsEmpty() && !q.Eof()) {
        const QStringList nomes = q.FieldNames();
        for (int i = 0; i < nomes.size(); ++i) {
            const TField f = q.Fields(i);
            r.Define(nomes[i], f.IsNull() ? QVariant() : f.AsVariant());
        }
    }
    QMutexLocker trava(&FMutexRegistros);
    destino = std::move(r);
}

// While a run is active (caption Parar), only the colour is refreshed and the panel's enabled
// state is left alone.
void TF_ProducaoAutomatizada::HabilitaBotaoInicio() {
    if (!edtestacao->text().isEmpty() && !DBLookupComboBox1->currentText().isEmpty() && !cxDateEdit1->text().isEmpty()) {
        if (btnInicio->text() == Parar) {
            DefineCorPainel(pnInicio, CorParar);
        } else {
            DefineCorPainel(pnInicio, CorIniciar);
            pnInicio->setEnabled(true);
        }
    } else {
        DefineCorPainel(pnInicio, CorDesabilitado);
        pnInicio->setEnabled(false);
    }
}

// The caption decides the action. A start asks the factory for an engine bound to FVinculo, and a
// null result is refused with an exception before anything is stored.
void TF_ProducaoAutomatizada::btnInicioClick() {
    if (btnInicio->text() == Iniciar) {
        // A refused creation throws here: nothing is stored and the window stays stopped.
        std::shared_ptr<IMotorProducao> motor = FabricaMotor()(FVinculo);
        if (!motor)
            throw Exception(QStringLiteral("O motor de produção automática não pôde ser criado."));
        FMotor = std::move(motor);
        ControlaProcesso(1);
    } else {
        ControlaProcesso(0);
    }
}

// On the window's thread the change runs at once. From any other thread it is queued to the
// window's thread, so widgets are only touched there, and the caller returns before the change has
// happened.
void TF_ProducaoAutomatizada::ControlaProcesso(std::int16_t modo) {
    if (QThread::currentThread() == thread()) {
        ControlaProcessoNaThreadDaTela(modo);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, modo] { Guarda(this, [this, modo] { ControlaProcessoNaThreadDaTela(modo); }); },
        Qt::QueuedConnection);
}

// modo 1 starts; any other value stops. esteira is read first, because the stop path chooses what
// to close by supplier.
void TF_ProducaoAutomatizada::ControlaProcessoNaThreadDaTela(std::int16_t modo) {
    const QString esteira = FMotor ? FMotor->Esteira() : QString();
    if (modo == 1) {
        DefineBotoesTitulo(false);
        vErroThread = false;
        edtprogresso->setText(QStringLiteral("Aguardando a pesagem..."));
        btnInicio->setText(Parar);
        DefineCorPainel(pnInicio, CorParar);
        // Only an Asuan run uses the periodic engine replacement.
        if (FMotor && esteira == Asuan)
            TimerThread->start(IntervaloTimer.load());
        if (FMotor) {
            LimpaVariaveis(FMotor.get());
            // A missing setting counts as 0.0.
            const QVariant rendimento = ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
            FMotor->DefineUtilizaRendimento(rendimento.isNull() ? 0.0 : rendimento.toDouble());
            FMotor->DefineIdioma(0);
            // Inicia is skipped for an engine that reports it has already started.
            if (!FMotor->Iniciado())
                FMotor->Inicia();
        }
        // The line and date are locked for the whole run and are unlocked only by the stop path.
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
        return;
    }

    // Stop path. It runs even when FMotor is null, for example after FormClose, and then only
    // resets the widgets.
    DefineBotoesTitulo(true);
    edtprogresso->setText(TextoParado);
    btnInicio->setText(Iniciar);
    DefineCorPainel(pnInicio, CorIniciar);
    if (FMotor) {
        // A running engine closes the line's equipment itself, once the box it may be finishing has
        // been answered; an engine already ending leaves it to the window.
        const bool motorFecha = !FMotor->TerminoSolicitado();
        // The restart timer is stopped for every Asuan engine. The socket teardown below only
        // happens when the engine was already ending and will not close its equipment itself.
        if (esteira == Asuan) {
            TimerThread->stop();
        } else if (!motorFecha && esteira == Aplipack) {
            ssClientAutomatizacao->disconnectFromHost();
            ssClientAutomatizacao->abort();
        } else if (!motorFecha && (esteira == Torfresma || esteira == WRAutomacao)) {
            // Accepted client sockets are children of the server, so this aborts every open
            // controller connection before the server stops listening.
            for (QTcpSocket* c : ssServerAutomatizacao->findChildren<QTcpSocket*>())
                c->abort();
            ssServerAutomatizacao->close();
        }
        if (esteira == Asuan)
            FMotor->EscreveTagPLC(98, QStringLiteral("0"));
        // Disconnect and termination are only requested here; nothing waits for them. FMotor is
        // kept until the end notice arrives in ExecutarDepoisThread.
        if (motorFecha) {
            FMotor->DesconectarThread();
            FMotor->Terminate();
        }
        Monitoragem(QStringLiteral("Finalizando Processo"));
    }
    DBLookupComboBox1->setEnabled(true);
    cxDateEdit1->setEnabled(true);
}

// Empties the reader and scale mailboxes before the engine clears its own state. A null engine
// clears only the mailboxes.
void TF_ProducaoAutomatizada::LimpaVariaveis(IMotorProducao* motor) {
    FCaixas->Limpa(TCaixa::ComPortLeitor);
    FCaixas->Limpa(TCaixa::ComPortBalanca);
    if (motor)
        motor->LimpaVariaveis();
}

// Only the engine's identifier is carried into the queued call, never the pointer. A null engine
// is reported as 0.
void TF_ProducaoAutomatizada::NotificaTermino(const IMotorProducao* motor) {
    // The engine is alive during this call, not necessarily when the notice is handled.
    const std::uint64_t motorId = motor ? motor->Identificador() : 0;
    // Queued with the window as context: if the window is gone first, the notice is dropped.
    QMetaObject::invokeMethod(
        this, [this, motorId] { Guarda(this, [this, motorId] { ExecutarDepoisThread(motorId); }); },
        Qt::QueuedConnection);
}

// When vErroThread is set, the window also runs the stop path, so the button returns to Iniciar
// and the pickers unlock. Example of a restart: engine A is stopped and B is created. A's notice
// then carries A's identifier, which does not match FMotor (B), so B is kept.
void TF_ProducaoAutomatizada::ExecutarDepoisThread(std::uint64_t motorId) {
    edtprogresso->setText(TextoParado);
    if (vErroThread)
        ControlaProcesso(0);
    // Only the engine that ended is forgotten; a notice from an engine already replaced (the
    // periodic restart) leaves the running one alone.
    if (FMotor && FMotor->Identificador() == motorId)
        FMotor.reset();
}

// The first click sees Parar and stops the running engine. The second sees Iniciar and builds a
// fresh one through the factory.
void TF_ProducaoAutomatizada::TimerThreadTimer() {
    btnInicioClick();
    btnInicioClick();
}

// F10 toggles the run only while the start panel is enabled. Returning true consumes the key, so
// no other widget receives it.
bool TF_ProducaoAutomatizada::FormKeyDown(int Key, Qt::KeyboardModifiers) {
    if (Key != Qt::Key_F10 || !pnInicio->isEnabled())
        return false;
    Guarda(this, [this] { btnInicioClick(); });
    return true;
}

// Windows opened from here, such as the preview, are separate top-level windows, so their keys
// pass through untouched.
bool TF_ProducaoAutomatizada::eventFilter(QObject* alvo, QEvent* e) {
    if (e->type() == QEvent::KeyPress && alvo->isWidgetType()) {
        auto* w = static_cast<QWidget*>(alvo);
        if (w->window() == this) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (FormKeyDown(k->key(), k->modifiers()))
                return true;
        }
    }
    return QDialog::eventFilter(alvo, e);
}

void TF_ProducaoAutomatizada::keyPressEvent(QKeyEvent* e) {
    // The station is a window, not a question: Esc must not close it (least of all while the
    // engine runs and the title bar offers no close button).
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// FormClose runs before the base class handles the close.
void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* e) {
    Guarda(this, [this] { FormClose(); });
    QDialog::closeEvent(e);
}

// Once FMotor is reset, a later end notice from that engine finds nothing to forget. Termination
// is requested without waiting for it.
void TF_ProducaoAutomatizada::FormClose() {
    if (FMotor && !FMotor->TerminoSolicitado())
        FMotor->Terminate();
    FMotor.reset();
}

namespace {
// Shown as a standard message through the message service, not as an error dialog.
void AvisoBanco(const QString& texto) {
    TMensagem m;
    m.Tipo = TTipoMensagem::Padrao;
    m.Texto = texto;
    AvisaMensagem(m);
}
} // namespace

void TF_ProducaoAutomatizada::btnatualizarClick() { AtualizaGrade(false); }

// The line ID is 0 when Q_Empresa is closed or empty. The day is the date in the picker.
void TF_ProducaoAutomatizada::AtualizaGrade(bool soNovas) {
    const double linha = Q_Empresa->Active() && !Q_Empresa->IsEmpty()
                             ? Q_Empresa->FieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).AsFloat()
                             : 0;
    const TDateTime dia = DateFromQt(cxDateEdit1->date());
    // After a box, only what arrived since the last refresh is read, while the grid shows the same
    // day and line; the button, another day or line, or a grid left empty by an outage read the
    // first page again.
    const bool incremental = soNovas && MainTable->Ativo() && MainTable->Dia() == dia && MainTable->Linha() == linha;
    if (!incremental)
        MainTable->Fecha();
    try {
        if (incremental)
            MainTable->AtualizaNovas();
        else
            MainTable->Abre(dia, linha);
    } catch (const EDatabaseError& e) {
        // The model is left closed, so the next refresh can never be incremental and reloads the
        // first page.
        MainTable->Fecha();
        // The connection logs in again by itself once the server is back: an outage is told once,
        // as a notice (a refresh follows every box), and nobody is asked to close the window.
        if (!Databases::Busca(QStringLiteral("Data_Base")).FalhaDoServidor(e))
            throw;
        // The outage is reported only on the first failure. Each later failure just pushes the
        // next retry deadline back by IntervaloTentativaBancoMs.
        if (!FBancoIndisponivel)
            AvisoBanco(EhEsperaEsgotada(e)
                           ? QStringLiteral("Banco de dados lento: a lista de caixas volta a ser atualizada quando "
                                            "ele responder.")
                           : QStringLiteral("Banco de dados indisponível: a lista de caixas volta a ser atualizada "
                                            "quando ele voltar."));
        FBancoIndisponivel = true;
        FProximaTentativaBanco.setRemainingTime(IntervaloTentativaBancoMs);
        return;
    }
    // The recovery notice is shown only once, on the first success after an outage.
    if (FBancoIndisponivel)
        AvisoBanco(QStringLiteral("Banco de dados disponível novamente."));
    FBancoIndisponivel = false;
}

// Within the backoff window, many requests collapse into the one armed retry. For example, with
// 3,000 ms left on the deadline, the timer is started for 3,000 ms, and when it fires this method
// runs again with the deadline expired. The delay is never below 1 ms.
void TF_ProducaoAutomatizada::AtualizacaoSolicitada() {
    // While the server is away or slow every refresh may cost the window its whole wait: the boxes
    // that keep failing meanwhile ask for one at most every few seconds, and a last one is kept
    // for when the pause ends, so the grid catches up even if no box comes.
    if (FBancoIndisponivel && !FProximaTentativaBanco.hasExpired()) {
        if (!FRetentativaBanco->isActive())
            FRetentativaBanco->start(int(std::max<qint64>(1, FProximaTentativaBanco.remainingTime())));
        return;
    }
    AtualizaGrade(true);
}

// The preview is parented to this window and published through F_Preview. Execute is modal, so
// this method returns only after the preview has closed.
void TF_ProducaoAutomatizada::btnTabelaErrosClick() {
    // A database error here reaches the error dialog and no preview opens.
    Q_ListError->Close();
    Q_ListError->Open();
    ppRListError->DeviceType = TRelatorio::TDispositivo::Tela;
    auto* preview = new TF_Preview(this);
    F_Preview = preview;
    // Released once the events still queued for it are handled, however the preview ended.
    const auto libera = qScopeGuard([preview] { preview->deleteLater(); });
    preview->Execute(ppRListError.get());
}

// The logo is loaded at most once. Carregado is set before the attempt, so a logo that is hidden,
// already loaded or failed to load is not read again.
void TF_ProducaoAutomatizada::ppRListErrorBeforePrint() {
    TppImage& logo = ppRListError->ppImage2;
    if (!logo.Visible || logo.Carregado)
        return;
    // Marked first: a logo that cannot be read is not asked for again by this window.
    logo.Carregado = true;
    try {
        const std::unique_ptr<QImage> imagem = LogotipoEmpresa();
        // A null result from LogotipoEmpresa also leaves the image empty.
        logo.Imagem = imagem ? *imagem : QImage();
    } catch (const std::exception&) {
        logo.Imagem = QImage(); // decoration: the report prints without it
    }
}

// Red only for exactly TextoParado; every other status is black.
void TF_ProducaoAutomatizada::edtprogressoChange() {
    QPalette p = edtprogresso->palette();
    p.setColor(QPalette::Text, edtprogresso->text() == TextoParado ? Qt::red : Qt::black);
    edtprogresso->setPalette(p);
}

// FMonitorar keeps an atomic copy of the check state, so Monitoragem on other threads can read it
// without touching the widget. Checking the box also clears the log.
void TF_ProducaoAutomatizada::cbMonitorarClick() {
    FMonitorar = cbMonitorar->isChecked();
    if (cbMonitorar->isChecked())
        LimpaMonitoragem();
}

// May be called from any thread. The line is always queued to the window's thread, even from that
// thread itself.
void TF_ProducaoAutomatizada::Monitoragem(const QString& FMsg) {
    if (!FMonitorar.load())
        return;
    // Stamp and post under one lock: lines reach the log in the order of their time stamps.
    QMutexLocker trava(&FMutexMonitoragem);
    // The timestamp is taken under the lock, so two threads cannot post lines out of timestamp
    // order.
    const QString linha = FormatDateTime(QStringLiteral("dd/mm/yyyy hh:mm:ss:zzz"), Now()) + QStringLiteral(": ") + FMsg;
    QMetaObject::invokeMethod(this, [this, linha] { mmMonitorar->appendPlainText(linha); }, Qt::QueuedConnection);
}

// Uses the same lock as Monitoragem, so the clear is queued in order with the lines posted around
// it.
void TF_ProducaoAutomatizada::LimpaMonitoragem() {
    QMutexLocker trava(&FMutexMonitoragem);
    QMetaObject::invokeMethod(this, [this] { mmMonitorar->clear(); }, Qt::QueuedConnection);
}

void TF_ProducaoAutomatizada::DefineStatus(const QString& texto) {
    // The engine's handshake jobs already run here; queuing their text once more would let it land
    // after the termination notice that follows them and overwrite "Parado".
    if (QThread::currentThread() == thread()) {
        edtprogresso->setText(texto);
        return;
    }
    QMetaObject::invokeMethod(this, [this, texto] { edtprogresso->setText(texto); }, Qt::QueuedConnection);
}

// Always queued, even on the window's thread: the refresh runs after the caller has returned, and
// it goes through the backoff in AtualizacaoSolicitada.
void TF_ProducaoAutomatizada::SolicitaAtualizacao() {
    QMetaObject::invokeMethod(this, [this] { Guarda(this, [this] { AtualizacaoSolicitada(); }); }, Qt::QueuedConnection);
}

// Each accessor reads its record under FMutexRegistros, the lock AtualizaRegistro takes to replace
// it, so a caller on another thread never reads a record that is half replaced.
TRegistro TF_ProducaoAutomatizada::LinhaEmpresa() {
    QMutexLocker trava(&FMutexRegistros);
    return FRegEmpresa;
}
TRegistro TF_ProducaoAutomatizada::LinhaParametros() {
    QMutexLocker trava(&FMutexRegistros);
    return FRegParametros;
}
TRegistro TF_ProducaoAutomatizada::LinhaParametrosProducao() {
    QMutexLocker trava(&FMutexRegistros);
    return FRegParametrosProducao;
}
TRegistro TF_ProducaoAutomatizada::LinhaProcesso() {
    QMutexLocker trava(&FMutexRegistros);
    return FRegProcesso;
}
// Any other supplier, Asuan included, gets an empty record.
TRegistro TF_ProducaoAutomatizada::LinhaTodasLinhas(const QString& fornecedor) {
    QMutexLocker trava(&FMutexRegistros);
    if (fornecedor == Aplipack)
        return FRegTodasAplipack;
    if (fornecedor == Torfresma)
        return FRegTodasTorfresma;
    if (fornecedor == WRAutomacao)
        return FRegTodasWRAutomacao;
    return TRegistro();
}
QString TF_ProducaoAutomatizada::NomeEstacaoTrabalho() {
    QMutexLocker trava(&FMutexRegistros);
    return FNomeEstacao;
}

// Packets from the serial reader and the scale go to the mailboxes unchanged.
void TF_ProducaoAutomatizada::DataPacketLeitorPacket(const QString& Str) { FCaixas->ChegaPacoteLeitor(Str); }

void TF_ProducaoAutomatizada::DataPacketBalancaPacket(const QString& Str) { FCaixas->ChegaPacoteBalanca(Str); }

// Whatever bytes are buffered are passed on as they arrive; this code does no framing.
void TF_ProducaoAutomatizada::ssClientBalancaRead() { FCaixas->ChegaTextoBalancaTcp(ssClientBalanca->readAll()); }

void TF_ProducaoAutomatizada::ssClientAutomatizacaoRead() {
    FCaixas->ChegaTextoAplipack(ssClientAutomatizacao->readAll());
}

// sender() tells which accepted client sent the data. When this runs outside a signal there is no
// sender, and the call does nothing.
void TF_ProducaoAutomatizada::ssServerAutomatizacaoClientRead() {
    auto* origem = qobject_cast<QTcpSocket*>(sender());
    if (!origem)
        return;
    FCaixas->ChegaTextoControlador(origem->readAll());
}
