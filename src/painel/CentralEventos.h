#pragma once
// TCentralEventos: the overview's one listener. A thread of its own holds a connection that
// LISTENs for the stations' announcements (orvel_eventos), reads each announced event once and
// keeps the latest ones in memory for every open stream, and keeps the tiles' snapshot current
// (again when events arrived, at most 5 times a second, and every 2 s for heartbeats that stop).
// Today's counts come from TResumoDia, loaded once and then advanced by each event it reads, so a
// snapshot costs a few index look-ups per line however busy the day.
//
// When the database goes away it logs in again, LISTENs again and reads every event after the
// last id it saw: announcement ids follow commits, so nothing committed meanwhile is skipped.
//
// Threads: any thread may read and wait; only the listener writes. A reader never holds up the
// listener (it copies what it needs under the lock), and the listener never waits for a reader.

#include "BancoPainel.h"
#include "ResumoDia.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TCentralEventos {
public:
    explicit TCentralEventos(std::string conninfo, std::size_t eventosEmMemoria = 20000);
    ~TCentralEventos();
    TCentralEventos(const TCentralEventos&) = delete;
    TCentralEventos& operator=(const TCentralEventos&) = delete;

    void Inicia();
    void Para();

    // The events after `depoisDe` held in memory, waiting up to `espera` for one when there is none
    // yet. std::nullopt when `depoisDe` is older than what memory holds: read the database.
    std::optional<std::vector<TEventoPainel>> Depois(std::int64_t depoisDe, std::chrono::milliseconds espera,
                                                     std::size_t maximo);
    // The last event id read (a new stream without Last-Event-ID starts here); 0 until connected.
    std::int64_t Ultimo() const;
    // The tiles' snapshot (JSON) and its version; waits up to `espera` for one newer than `versao`.
    std::pair<std::uint64_t, std::shared_ptr<const std::string>> Linhas(std::uint64_t versao,
                                                                        std::chrono::milliseconds espera);
    // Today's boxes per 10 minutes per line and refusals by code, as TResumoDia gives them with the
    // snapshot (a JSON object with "faixas" and "recusas"); null before the first snapshot.
    std::shared_ptr<const std::string> Contagens() const;
    // Today's boxes in the last snapshot (-1 before the first): tells whether the day's weights changed.
    std::int64_t CaixasHoje() const;
    // Waits for either a newer event than `depoisDe` or a newer snapshot than `versao`.
    void Espera(std::int64_t depoisDe, std::uint64_t versao, std::chrono::milliseconds espera);
    bool Conectada() const { return FConectada.load(); }
    bool Parando() const { return FParar.load(); }

private:
    void Executa();
    void Conecta();
    // Reads every event after FUltimo into memory; true when there were some.
    bool LeEventos();
    void AtualizaLinhas();

    const std::string FConninfo;
    const std::size_t FMaximo;
    std::unique_ptr<TConexaoPainel> FConexao; // listener thread only
    TResumoDia FResumo;                       // listener thread only

    mutable std::mutex FMutex; // guards the fields below
    std::condition_variable FNovo;
    std::deque<TEventoPainel> FEventos;
    std::int64_t FBase = 0;   // memory holds every event after this id
    std::int64_t FUltimo = 0; // the last id read
    bool FIniciada = false;   // FBase and FUltimo are known
    std::shared_ptr<const std::string> FLinhas;
    std::uint64_t FVersaoLinhas = 0;
    std::shared_ptr<const std::string> FContagens;
    std::int64_t FCaixasHoje = -1;

    std::atomic<bool> FParar{false};
    std::atomic<bool> FConectada{false};
    std::thread FThread;
};
