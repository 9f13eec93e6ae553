#pragma once
// The station window: the operator picks the line and the date, starts and stops the engine and
// watches the day's events. It also hosts what the engine shares with the user interface (the
// current rows of the line and parameter queries, the device components and the mailboxes), and
// offers it to the engine through IEstacao.

#include "Estacao.h"
#include "TDateTime.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QMutex>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QToolButton;
class TQuery;
class TModeloEventos;
class TRelatorioListaErros;

class TF_ProducaoAutomatizada : public QDialog, public IEstacao {
    Q_OBJECT
public:
    explicit TF_ProducaoAutomatizada(QWidget* parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    // How long an "Asuan" engine runs before it is replaced by a fresh one (TimerThread), in
    // milliseconds; read when the window is shown.
    static void DefineIntervaloTimerThread(int ms);
    static int IntervaloTimerThread();

    // Controls (objectName = the member's name).
    QComboBox* DBLookupComboBox1 = nullptr;
    QDateEdit* cxDateEdit1 = nullptr;
    QLineEdit* edtestacao = nullptr;
    QLineEdit* edtprogresso = nullptr;
    QToolButton* btnatualizar = nullptr;
    QToolButton* btnTabelaErros = nullptr;
    QTableView* cxGrid1 = nullptr; // the grid and its table view are one widget here
    QTableView* cxGrid1DBTableView1 = nullptr;
    QFrame* pnLegenda = nullptr;
    QFrame* pnERROR_9999 = nullptr;
    QFrame* pnERROR_0005 = nullptr;
    QFrame* pnInicio = nullptr;
    QPushButton* btnInicio = nullptr;
    QCheckBox* cbMonitorar = nullptr;
    QCheckBox* cbReiniciaThread = nullptr;
    QFrame* pnlLog = nullptr;
    QPlainTextEdit* mmMonitorar = nullptr;
    QTimer* TimerThread = nullptr;

    // Socket components hosted by the window (the serial reader and scale ports are the engine's
    // own; their packets reach the mailboxes through the handlers below).
    QTcpSocket* ssClientBalanca = nullptr;
    QTcpSocket* ssClientAutomatizacao = nullptr;
    QTcpServer* ssServerAutomatizacao = nullptr;

    // Queries whose current rows describe the chosen line and the company.
    std::unique_ptr<TQuery> Q_Empresa;
    std::unique_ptr<TQuery> Q_ValidaTodasLinhasAplipack;
    std::unique_ptr<TQuery> Q_ValidaTodasLinhasTorfresma;
    std::unique_ptr<TQuery> Q_ValidaTodasLinhasWRAutomacao;
    std::unique_ptr<TQuery> Q_Parametros;
    std::unique_ptr<TQuery> Q_ParametrosProducao;
    std::unique_ptr<TQuery> Q_Processo;
    TModeloEventos* MainTable = nullptr;

    // The table of error codes and its report, with the company's logo read once per window.
    std::unique_ptr<TQuery> Q_ListError;
    std::unique_ptr<TRelatorioListaErros> ppRListError;

    std::int32_t codControleConexao = 0;

    // The running engine, if any.
    std::shared_ptr<IMotorProducao> MotorAtual() const { return FMotor; }

    // IEstacao
    std::shared_ptr<TCaixasPostais> CaixasPostais() override { return FCaixas; }
    TRegistro LinhaEmpresa() override;
    TRegistro LinhaParametros() override;
    TRegistro LinhaParametrosProducao() override;
    TRegistro LinhaProcesso() override;
    QString NomeEstacaoTrabalho() override;
    TRegistro LinhaTodasLinhas(const QString& fornecedor) override;
    void DefineStatus(const QString& texto) override;
    void Monitoragem(const QString& FMsg) override;
    void LimpaMonitoragem() override;
    void SolicitaAtualizacao() override;
    void ControlaProcesso(std::int16_t modo) override;
    void DefineErroThread(bool erro) override { vErroThread = erro; }
    bool ErroThread() override { return vErroThread; }
    bool ReiniciaAutomaticamente() override { return FReiniciaAutomaticamente; }
    void DefineReiniciaThread(bool reinicia) override { vReiniciaThread = reinicia; }
    void DefineCodigoSIF(std::int32_t codigo) override { codigoSIF = codigo; }
    std::int32_t CodigoSIF() override { return codigoSIF; }
    std::int32_t CodControleConexao() override { return codControleConexao; }
    void NotificaTermino(const IMotorProducao* motor) override;

public slots:
    void FormShow();
    void HabilitaBotaoInicio();
    void btnInicioClick();
    void btnatualizarClick();
    // Refreshes the grid: the events since the last refresh (soNovas, after a box) or the first
    // page again; a database outage is told once, as a notice.
    void AtualizaGrade(bool soNovas);
    void btnTabelaErrosClick();
    void ppRListErrorBeforePrint();
    void Q_EmpresaAfterScroll();
    void edtprogressoChange();
    void cbMonitorarClick();
    void TimerThreadTimer();
    void LimpaVariaveis(IMotorProducao* motor);
    void ExecutarDepoisThread(std::uint64_t motorId); // the ended engine's Identificador
    // Packet handlers of the serial reader and scale; the device set-up connects them.
    void DataPacketLeitorPacket(const QString& Str);
    void DataPacketBalancaPacket(const QString& Str);
    void ssClientBalancaRead();
    void ssClientAutomatizacaoRead();
    void ssServerAutomatizacaoClientRead();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;
    // Returns true when the key was handled (F10 with the start panel enabled).
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void FormClose();

private:
    void MontaTela();
    void ControlaProcessoNaThreadDaTela(std::int16_t modo);
    void DefineBotoesTitulo(bool podeFechar);
    void DefineCorPainel(QFrame* painel, const QColor& cor);
    void AtualizaRegistro(TQuery& q, TRegistro& destino);
    void SelecionaLinha(int indice);
    void AcrescentaMonitoragem(const QString& linha);

    std::shared_ptr<TCaixasPostais> FCaixas;
    std::shared_ptr<TVinculoEstacao> FVinculo; // what the engine holds; cut when the window dies
    std::shared_ptr<IMotorProducao> FMotor;    // the current engine (UI thread only)

    std::atomic<bool> vErroThread{false};
    std::atomic<bool> FReiniciaAutomaticamente{false}; // cbReiniciaThread, readable from the engine
    std::atomic<bool> vReiniciaThread{false};
    std::atomic<bool> FMonitorar{false};   // mirror of cbMonitorar for other threads
    std::atomic<std::int32_t> codigoSIF{0};
    // The last refresh failed because the database was away (UI thread only): the outage has been
    // told once, and the first refresh that works again says the database is back.
    bool FBancoIndisponivel = false;
    // After a failed refresh, the next one the engine asks for waits this long (AtualizacaoSolicitada).
    static constexpr int IntervaloTentativaBancoMs = 10000;
    QDeadlineTimer FProximaTentativaBanco;
    QTimer* FRetentativaBanco = nullptr;
    void AtualizacaoSolicitada();

    QMutex FMutexRegistros; // guards the four row copies and the station name below
    TRegistro FRegEmpresa, FRegParametros, FRegParametrosProducao, FRegProcesso;
    TRegistro FRegTodasAplipack, FRegTodasTorfresma, FRegTodasWRAutomacao;
    QString FNomeEstacao;

    // Serialises the stamping and posting of monitor lines so the log keeps the order of the
    // calls even when several threads write at once.
    QMutex FMutexMonitoragem;
};

// The most recently created station window; cleared when that window is destroyed.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
