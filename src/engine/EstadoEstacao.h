#pragma once
// TEstadoEstacao: what a running station publishes of itself in orvel_pcp.estado_estacao, for the
// plant overview: its state (running, stopped, starting, fault) when it changes, and a heartbeat
// every 10 s with the last box's time, the printer's last host status and the scale's state. A
// row whose heartbeat is 30 s old is shown as silent, so a station that dies or loses its network
// shows up without writing anything.
//
// Threads and ownership:
// - Owned by the engine (TThreadLeitura). Built on the user-interface thread with a connection of
//   its own (same session), so its writes never wait behind a box's transaction on the engine's.
// - Its own thread writes the row: at once when the state changes (or Atualiza asks), otherwise
//   every interval. DefineEstado, CaixaRegistrada and Atualiza may be called from any thread; they
//   never wait for the database. The printer's and the scale's states are read by that thread as
//   it writes (EstadoImpressora, EstadoBalanca).
// - A write that fails (database away, too slow) is logged and the next beat tries again; the
//   station never stops for its heartbeat.

#include <QElapsedTimer>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TDatabase;

enum class TSituacaoEstacao { Iniciando, Executando, Parada, Falha };
// The word of the state in orvel_pcp.estado_estacao.estado.
QString TextoSituacaoEstacao(TSituacaoEstacao s);

struct TIdentidadeEstacao {
    QString nomeEstacao;
    double idLinhaProducao = 0;
    int codigoEmpresa = 0;
    QString portaImpressora; // porta_impressora_1 of the station: whose host status is published
};

class TEstadoEstacao {
public:
    // `banco`: a connection of its own (this object's thread becomes its owner).
    TEstadoEstacao(TIdentidadeEstacao identidade, std::unique_ptr<TDatabase> banco, int intervaloMs = 10000);
    ~TEstadoEstacao(); // Termina
    TEstadoEstacao(const TEstadoEstacao&) = delete;
    TEstadoEstacao& operator=(const TEstadoEstacao&) = delete;

    // Starts the thread; the first row says `s`.
    void Inicia(TSituacaoEstacao s);
    void DefineEstado(TSituacaoEstacao s);
    void CaixaRegistrada();
    // Writes the row now (the scale came or went): announced when something it shows changed.
    void Atualiza();
    // Writes the last state (when it changed) and ends the thread. Bounded by the connection's
    // statement limit.
    void Termina();

    // The station's printer state in words, from the last host status this process read of it.
    std::function<QString()> EstadoImpressora;
    // The station's scale in words (TEstadoBalanca); empty on a line without a scale.
    std::function<QString()> EstadoBalanca;
    // Statements that failed (tests and the monitor log).
    std::function<void(const QString&)> Monitora;

    // The software version the station publishes.
    static QString Versao();

private:
    void Executa();
    void Grava(TSituacaoEstacao s, std::optional<qint64> msDesdeCaixa);

    const TIdentidadeEstacao FIdentidade;
    std::unique_ptr<TDatabase> FBanco; // used only by FThread
    const int FIntervaloMs;

    std::mutex FMutex; // guards the fields below
    std::condition_variable FMudou;
    TSituacaoEstacao FSituacao = TSituacaoEstacao::Iniciando;
    bool FMudanca = false;   // a state not yet written
    bool FFim = false;
    bool FTemCaixa = false;
    QElapsedTimer FDesdeCaixa; // since the last registered box (monotonic: the station's clock may differ from the server's)

    std::thread FThread;
};
