#pragma once
// TThreadLeitura: the engine of one running station. Built on the user-interface thread (it copies
// what it needs of the window, prepares its statements and sets up the line's equipment there), it
// then runs one cycle per box on a thread of its own: wait for the equipment's reading, hand a good
// reading to ProcessaCaixa, record a refused one, and answer the equipment.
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

#include "CaixasPostais.h"
#include "Estacao.h"
#include "ParametrizacaoPeriferico.h"
#include "TDateTime.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <optional>
#include <cstdint>
#include <functional>
#include <memory>

class BibliotecaWTClient;
class QObject;
class QTcpServer;
class QTcpSocket;
class TBalanca;
class TComDataPacket;
class TComPort;
class TDatabase;
class TQuery;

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
    void DefineUtilizaRendimento(double valor) override { utiliza_rendimento = valor; }
    void DefineIdioma(double idioma) override { idioma_padrao = idioma; }
    bool Iniciado() const override { return FIniciado.load(); }
    void Inicia() override;
    bool TerminoSolicitado() const override { return FTerminado.load(); }
    void DesconectarThread() override;
    void Terminate() override;
    void EscreveTagPLC(int indice, const QString& valor) override { EscreveItemOPC(indice, valor); }

    // Steps 4-6 of a cycle for a good reading (validation against the order, lots, registration):
    // called on the worker with FRetorno set and vERRO empty. It may set vERRO (the error path then
    // runs) or throw (the exception path). Set before Inicia. The default only records the reading
    // (CaixasRecebidas) and frees the station for the next box.
    std::function<void(TThreadLeitura&)> ProcessaCaixa;

    // The folder the PLC client library is loaded from on "Asuan" lines; empty (the default) means
    // the executable's folder. Read at construction; tests point it at a folder without the library.
    static inline QString PastaBibliotecaPLC;

    // Readings the default ProcessaCaixa has received, in order (thread-safe).
    QStringList CaixasRecebidas() const;
    // How many cycles have begun waiting for the equipment (their mailboxes already emptied): text
    // handed over after this moved is this cycle's.
    std::uint64_t LeiturasIniciadas() const { return FLeiturasIniciadas.load(); }
    // Serial stations: a box is being weighed.
    bool PesagemAtiva() const { return pesagemAtiva.load(); }
    // "Asuan": how many times the identifier slot and the data slots of a signalled reading have
    // been read.
    std::uint64_t ConsultasIdentificadorPLC() const { return FConsultasIdentificadorPLC.load(); }
    std::uint64_t LeiturasDadosPLC() const { return FLeiturasDadosPLC.load(); }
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

    // --- state of the station and of the box in progress (worker only once started) ---
    QString vEsteira;
    std::int32_t vImprimiEtiquetaErro = 0;
    std::int32_t vLimite = 0;
    QString FRetorno, FStringAnterior;
    QString FCodigoProduto, FNumeroCaixa, FTemperatura, FTipoLinha, FPecas, FPeso, FPesoUN, FSequencialProduto;
    double Peso_Gravar = 0;
    QString vERRO;
    std::int32_t vLinhaProducao = 0;
    double vEmpresa = 0;
    std::int32_t vPreEtiquetaOP = 0;
    std::int32_t vEtiquetaOP = 0;
    QString numero_op;
    QVariant data_producao, data_Validade, data_abate, data_impressa;
    double vIdLoteEntrada = 0, vIdProcesso = 0, vPesoPadraoReal = 0;
    double id_pre_etiqueta = 0;
    double utiliza_rendimento = 0, idioma_padrao = 0;
    std::shared_ptr<IEstacao> Estacao() const { return FEstacao; }

    // The reading procedures, public so the seam and tests can name them.
    QString LeituraIdentificador();
    QString LeituraGenerica(const QString& vString);

private:
    void CriaQuerys();
    void LiberaQuerys();
    void VerificarPerifericos();
    void CriaListaBalanca();
    TComPort* RetornaBalancaLista(int index);
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();

    // PLC client ("Asuan").
    void CarregaOPC();
    void ConectaServidorOPC(const QString& servidor);
    void AdicionaItemOPC(const QString& nomeItem, int slot);
    void EscreveItemOPC(int slot, const QString& valor);
    bool LeItemOPC(int slot, QString& valor);
    void DesconectaOPC();
    void GravaErroConfiguracao(const QVariant& idLinha, const QString& erro);

    void Execute();
    void Ciclo();
    void CaminhoErro();
    void CaminhoExcecao(const QString& mensagem);
    void ProcessaCaixaPadrao();

    QString LeituraAsuan();
    std::optional<QString> LeDadosPLC(); // the reading in slots 0-31; nothing when a slot fails
    // A PLC condition that is recorded once: while it lasts the engine retries at a calm pace
    // instead of writing a row per attempt.
    enum class TFalhaPLC { Nenhuma, LeituraIdentificador, LeituraDados, LeituraVazia };
    // Records `falha` with `erro` the first time (true: the cycle refuses); while it lasts, waits
    // before the next attempt (false).
    bool FalhaPLC(TFalhaPLC falha, const QString& erro);
    QString LeituraControladorServidor();
    QString LeituraAplipack();
    QString LeituraSerial();
    bool BuscaPreEtiqueta(const QString& filtro, const QVariant& valor);
    void VerificaLinha();

    // Blocks until a mailbox changes after `geracao`, `prazo` passes or a stop is requested.
    void Aguarda(std::uint64_t geracao, QDeadlineTimer prazo) const;
    // Runs `f` on the user-interface thread without waiting; keeps the engine alive until it ran.
    void NaThreadDaTela(std::function<void()> f);
    // Closes a device on its own thread (the worker calls this when a run ends).
    void FechaNaThreadDaTela(QObject* dispositivo);
    void Monitoragem(const QString& texto) { FEstacao->Monitoragem(texto); }

    std::shared_ptr<IEstacao> FEstacao;
    std::shared_ptr<TCaixasPostais> FCaixas;
    TRegistro FRegEmpresa;  // the selected line, as it was when the engine was built
    QString FNomeEstacao;

    // The worker's own connection; created on the user-interface thread, used only by the worker.
    std::unique_ptr<TDatabase> FBanco;
    std::unique_ptr<TQuery> Q_Aux, Q_InsereProducao_Automatica, Q_LinhaProducao, Q_Balanca, Q_ListaBalanca;

    // Devices, created on and owned by the user-interface thread side (deleted there with deleteLater).
    QPointer<QObject> FContexto; // receiver of the jobs queued to the user-interface thread
    QPointer<TComPort> ComPortLeitor;
    QPointer<TComDataPacket> DataPacketLeitor;
    QPointer<TComPort> ComPortBalanca;
    QPointer<TComDataPacket> DataPacketBalanca;
    QPointer<QTcpSocket> ssClientBalanca;
    QPointer<QTcpSocket> ssClientAutomatizacao;
    QPointer<QTcpServer> ssServerAutomatizacao;
    QList<QPointer<QObject>> FListaDeBalanca;
    bool FListaCriada = false;
    TParametrizacaoPeriferico parametroPeriferico;
    std::unique_ptr<TBalanca> objBalanca;
    std::atomic<bool> pesagemAtiva{false};

    // PLC client state; every call into the library takes the process-wide lock of the .cpp.
    std::unique_ptr<BibliotecaWTClient> FBiblioteca;
    QString TagServer, TagIdent, TagRead, TagWrite;
    static constexpr int QtdeTagLeitura = 31;
    std::int32_t FConexaoOPC = -1;
    std::int32_t FGrupoOPC = -1;
    std::array<std::int32_t, 100> FItensOPC{};
    int FQuantidadeItensOPC = 0;

    std::atomic<bool> FIniciado{false};
    std::atomic<bool> FTerminado{false};
    // Set by Terminate and by DesconectarThread: every wait of the worker ends on it.
    std::atomic<bool> FParar{false};
    std::atomic<std::uint64_t> FLeiturasIniciadas{0};
    TFalhaPLC FFalhaPLC = TFalhaPLC::Nenhuma; // worker only
    std::atomic<std::uint64_t> FLeiturasDadosPLC{0}, FConsultasIdentificadorPLC{0};
    // "Asuan": Sincronizar jobs queued and not yet run. Until they run the identifier still shows the
    // reading already taken, so the worker does not poll it.
    std::atomic<int> FSincronizarPendente{0};

    mutable QMutex FMutexFim; // guards FFinalizado and FRecebidas
    mutable QWaitCondition FFinalizou;
    bool FFinalizado = false;
    QStringList FRecebidas;
};
