#pragma once
// TThreadLeitura: the engine of one running station. Built on the user-interface thread (it copies
// what it needs of the window, prepares its statements and sets up the line's equipment there), it
// then runs one cycle per box on a thread of its own: wait for the equipment's reading (TLeituraCaixa),
// take a good reading down the box's road (validation, lot, registration, label), record a refused
// one, and answer the equipment.
//
// Threads and ownership:
// - The worker is a detached std::thread that holds a strong reference to the engine until its
//   final steps are done, so the engine frees itself whenever the window lets go first. (A QThread
//   object could not be released by the thread it stands for while that thread still runs.)
// - The worker runs every statement on a connection of its own, opened on the user-interface
//   thread from the window's session and bound to the worker under "Data_Base".
// - Device objects (ports, sockets) live on the user-interface thread; the worker never touches
//   them directly: it reads the mailboxes their handlers fill and posts closings and controller
//   answers to that thread.
// - Waits for equipment block on the mailboxes' condition (woken by a write or by Terminate).

#include "CaixaProducao.h"
#include "CaixasPostais.h"
#include "Estacao.h"
#include "LeituraCaixa.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class TClienteOPC;
class TDatabase;
class TJanelaPesagem;
class TLinhaProducao;
class TLoteSeparacao;
class TPerifericosEstacao;
class TProducaoAutomatica;
class TRegistroCaixa;
class TEtiquetaCaixa;
class TEstadoEstacao;
class TTransacao;
class TValidacaoCaixa;

class TThreadLeitura final : public IMotorProducao, public std::enable_shared_from_this<TThreadLeitura> {
public:
    // Construction (user-interface thread): copies of the window's rows, CriaQuerys, then
    // VerificarPerifericos or, on "Asuan" lines, the PLC client. Throws EAbort after telling the
    // operator when the station has no scale; database errors reach the caller. The thread is
    // created suspended: Inicia starts it.
    explicit TThreadLeitura(std::shared_ptr<IEstacao> estacao);
    ~TThreadLeitura() override;
    TThreadLeitura(const TThreadLeitura&) = delete;
    TThreadLeitura& operator=(const TThreadLeitura&) = delete;

    // The factory the station window's start button uses.
    static std::shared_ptr<IMotorProducao> Cria(std::shared_ptr<IEstacao> estacao);
    // Asks every running engine to stop and waits (serving the user-interface thread's queue) up to
    // `ms` for their threads to end, so the library can be unloaded. Returns false if some did not.
    static bool TerminaTodos(int ms);

    // IMotorProducao
    QString Esteira() const override { return vEsteira; }
    void LimpaVariaveis() override;
    void DefineUtilizaRendimento(double valor) override { Caixa.utiliza_rendimento = valor; }
    void DefineIdioma(double idioma) override { Caixa.idioma_padrao = idioma; }
    bool Iniciado() const override { return FIniciado.load(); }
    void Inicia() override;
    bool TerminoSolicitado() const override { return FTerminado.load(); }
    void DesconectarThread() override;
    void Terminate() override;
    void EscreveTagPLC(int indice, const QString& valor) override;

    // Replaces the box's road after a good reading (validation, lot, registration) when set: called
    // on the worker with Caixa.FRetorno set and Caixa.vERRO empty. It may set vERRO (the error path
    // then runs) or throw (the exception path). Set before Inicia. Tests of the equipment set it to
    // keep the plant's orders out of what they check.
    std::function<void(TThreadLeitura&)> ProcessaCaixa;

    // The folder the PLC client library is loaded from on "Asuan" lines; empty (the default) means
    // the executable's folder. Read at construction; tests point it at a folder without the library.
    static inline QString PastaBibliotecaPLC;
    // Between two heartbeats of the station's published state (10 s; tests shorten it). Read at
    // construction.
    static inline std::atomic<int> IntervaloBatimentoMs{10000};

    // The last readings handed to the box's road, oldest first (at most 100; thread-safe).
    QStringList CaixasRecebidas() const;
    // How many cycles have begun waiting for the equipment (their mailboxes already emptied): text
    // handed over after this moved is this cycle's.
    std::uint64_t LeiturasIniciadas() const { return FContagem.iniciadas.load(); }
    // Serial stations: a box is being weighed.
    bool PesagemAtiva() const { return pesagemAtiva.load(); }
    // "Asuan": how many times the identifier slot and the data slots of a signalled reading have
    // been read.
    std::uint64_t ConsultasIdentificadorPLC() const { return FContagem.consultasIdentificadorPLC.load(); }
    std::uint64_t LeiturasDadosPLC() const { return FContagem.leiturasDadosPLC.load(); }
    // Blocks until the worker has finished its final steps (true) or the deadline passes.
    bool AguardaTermino(QDeadlineTimer prazo) const;

    // Queued to the user-interface thread: the station is free for the next box / a reading is
    // being processed (handshake and status line), and the event grid's refresh.
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();

    // Answers a "Torfresma" / "WR Automação" controller: the text in the Windows code page to the
    // first client of the station's server, no terminator. Throws when no client can take it.
    void EnviaRespostaControlador(const QString& texto);
    // Writes a row to ORVEL_PCP.PRODUCAO_AUTOMATICA (the caller's thread's connection); returns its id.
    double GravaProducaoAutomatica(const QVariant& idLinha, const QVariant& idPreEtiqueta, const QVariant& idLoteEntrada,
                                   const QVariant& dataProducao, const QVariant& stringPlc, const QString& mensagem,
                                   const QVariant& idTabelaPcp);

    // --- the station and the box in progress (worker only once started) ---
    QString vEsteira;
    QString FStringAnterior;
    TCaixaProducao Caixa;
    std::shared_ptr<IEstacao> Estacao() const { return FEstacao; }

private:
    void CriaQuerys();
    void CriaEstado();
    void LiberaQuerys();
    void VerificarPerifericos();
    void CarregaOPC();
    void GravaErroConfiguracao(const QVariant& idLinha, const QString& erro);

    void Execute();
    void Ciclo();
    // The box's road after a good reading: validation, then the lot (and registration) in one
    // transaction, then the answer to the equipment.
    void ProcessaCaixaProducao();
    // A registered box: its log line, its label, the controller's answer.
    // Commits the box's transaction; a COMMIT whose answer was lost is settled by the box's own rows.
    void ConfirmaCaixa(TTransacao& transacao);
    void CaixaRegistrada();
    // The label of a registered box and the line's answer: "200", and the label failure's error path
    // (ERROR_9992) when it did not come out.
    void RespondeEtiqueta(bool impressa);
    // A registered box read again whose station went away before its label: its owed label printed
    // and the box answered as registered. False (ERROR_0005 stands) when no label is owed to take.
    // The box's label failed its check: the box, rolled back, is refused (ERROR_9992 with the
    // check's words) by the error path.
    void EtiquetaReprovada(const QString& motivo);
    bool ImprimeEtiquetaPendente();
    // At start: the operator is told of the boxes of this line still owed a label.
    void AvisaEtiquetasPendentes();
    void CaminhoErro();
    void CaminhoExcecao(const QString& mensagem);
    // A box that failed because the database is away or too slow: answered and recorded (when the
    // database takes the row) as failed, and the station goes on.
    void CaixaSemBanco(const QString& mensagem);
    // Both failure paths: the ERROR_9999 answer to the controller and the failure's row.
    void RespondeFalha(const QString& mensagem, const QVariant& idLoteEntrada);
    QString FFalhaBanco; // the status line while boxes fail for want of the database (worker only)

    // Runs `f` on the user-interface thread without waiting; keeps the engine alive until it ran.
    void NaThreadDaTela(std::function<void()> f);
    void Monitoragem(const QString& texto) { FEstacao->Monitoragem(texto); }

    std::shared_ptr<IEstacao> FEstacao;
    std::shared_ptr<TCaixasPostais> FCaixas;
    TContextoEstacao FContextoEstacao; // the window's rows, as they were when the engine was built

    // The worker's own connection; created on the user-interface thread, used only by the worker.
    std::unique_ptr<TDatabase> FBanco;

    // The box's steps; their statements run on the worker's connection.
    std::unique_ptr<TLeituraCaixa> FLeitura;
    TContagemLeituras FContagem; // the reading's counts, kept when the reading is released
    std::unique_ptr<TLinhaProducao> FLinha;
    std::unique_ptr<TValidacaoCaixa> FValidacao;
    std::unique_ptr<TLoteSeparacao> FLote;
    std::unique_ptr<TProducaoAutomatica> FProducaoAutomatica; // the station's log rows
    std::unique_ptr<TRegistroCaixa> FRegistro;
    std::unique_ptr<TEtiquetaCaixa> FEtiqueta;
    // The station's published state and heartbeat (orvel_pcp.estado_estacao), on a connection and
    // a thread of its own.
    std::unique_ptr<TEstadoEstacao> FEstado;

    // The line's equipment: the PLC client on "Asuan" lines, the other devices otherwise.
    QPointer<QObject> FContexto; // receiver of the jobs queued to the user-interface thread
    std::unique_ptr<TPerifericosEstacao> FPerifericos;
    std::unique_ptr<TJanelaPesagem> FJanelaPesagem; // serial lines: the weighing of a box
    std::unique_ptr<TClienteOPC> FClienteOPC;
    std::atomic<bool> pesagemAtiva{false};

    std::atomic<bool> FIniciado{false};
    std::atomic<bool> FTerminado{false};
    // Set by Terminate and by DesconectarThread: every wait of the worker ends on it.
    std::atomic<bool> FParar{false};
    // "Asuan": Sincronizar jobs queued and not yet run. Until they run the identifier still shows the
    // reading already taken, so the worker does not poll it.
    std::atomic<int> FSincronizarPendente{0};

    // A box taken from the equipment is finished (registered, labelled, answered) before the line's
    // equipment is closed: a stop during a box leaves the closing to the worker's end.
    QMutex FMutexCaixa;              // guards FCaixaEmAndamento and FParar's meaning for a new box
    bool FCaixaEmAndamento = false;  // the worker holds a reading it has not answered yet

    mutable QMutex FMutexFim; // guards FFinalizado and FRecebidas
    mutable QWaitCondition FFinalizou;
    bool FFinalizado = false;
    QStringList FRecebidas;
};
