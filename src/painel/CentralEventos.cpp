/*
 * Runs the listener loop behind TCentralEventos and answers its readers from the state that loop
 * publishes. Executa owns the connection: it logs in through Conecta, waits in poll on the socket,
 * and on an announcement or the one-second beat calls LeEventos, which feeds each new event to
 * FResumo and appends it to the in-memory window; AtualizaLinhas then rebuilds the tiles and
 * counts from FResumo. Readers take FMutex only to copy or wait, and writes under that mutex are
 * followed by notify_all on FNovo so their waits end. Any exception drops the connection, and the
 * loop logs in again after a pause.
 */
#include "CentralEventos.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <poll.h>

Q_LOGGING_CATEGORY(lcPainel, "orvel.painel", QtInfoMsg)

namespace {
using namespace std::chrono;
using namespace std::chrono_literals;
// Tiles follow events at most this often (a busy plant commits 20 boxes a second)...
constexpr auto IntervaloLinhasComEventos = 200ms;
// ...and at least this often, so a heartbeat that stops shows as silence within seconds.
constexpr auto IntervaloLinhas = 2s;
// Events are also read on this beat, in case an announcement was lost with a connection.
constexpr auto IntervaloLeitura = 1s;
constexpr auto EsperaReconexao = 1s;
// Events read per query; a batch this full means more may be waiting, so LeEventos queries again.
constexpr int LoteEventos = 1000;
} // namespace

TCentralEventos::TCentralEventos(std::string conninfo, std::size_t eventosEmMemoria)
    : FConninfo(std::move(conninfo)), FMaximo(std::max<std::size_t>(eventosEmMemoria, 100)) {}

TCentralEventos::~TCentralEventos() { Para(); }

void TCentralEventos::Inicia() {
    // A second call while the thread exists does nothing.
    if (!FThread.joinable())
        FThread = std::thread([this] { Executa(); });
}

void TCentralEventos::Para() {
    // Set before notifying so the predicates of waiting readers see it; join then waits for the
    // loop, which checks FParar between passes, each poll waiting at most 200 ms.
    FParar = true;
    FNovo.notify_all();
    if (FThread.joinable())
        FThread.join();
}

std::int64_t TCentralEventos::Ultimo() const {
    std::lock_guard<std::mutex> t(FMutex);
    return FUltimo;
}

std::optional<std::vector<TEventoPainel>> TCentralEventos::Depois(std::int64_t depoisDe, milliseconds espera,
                                                                  std::size_t maximo) {
    std::unique_lock<std::mutex> t(FMutex);
    // Wakes early on stop, or once the window is known and either holds an event newer than
    // depoisDe or has already dropped events that came after it.
    FNovo.wait_for(t, espera, [&] { return FParar.load() || (FIniciada && (FUltimo > depoisDe || depoisDe < FBase)); });
    // Before the first connection the answer is an empty list; a depoisDe older than FBase gives
    // nullopt because events after it may have left the window. Example: FBase 5000 and depoisDe
    // 4990 give nullopt.
    if (!FIniciada || depoisDe < FBase)
        return FIniciada ? std::nullopt : std::optional<std::vector<TEventoPainel>>(std::vector<TEventoPainel>{});
    std::vector<TEventoPainel> r;
    // FEventos is in id order, so upper_bound finds the first event with an id above depoisDe; the
    // copy stops at maximo.
    auto it = std::upper_bound(FEventos.begin(), FEventos.end(), depoisDe,
                               [](std::int64_t id, const TEventoPainel& e) { return id < e.id; });
    for (; it != FEventos.end() && r.size() < maximo; ++it)
        r.push_back(*it);
    return r;
}

std::shared_ptr<const std::string> TCentralEventos::Contagens() const {
    std::lock_guard<std::mutex> t(FMutex);
    return FContagens;
}

std::int64_t TCentralEventos::CaixasHoje() const {
    std::lock_guard<std::mutex> t(FMutex);
    return FCaixasHoje;
}

std::pair<std::uint64_t, std::shared_ptr<const std::string>> TCentralEventos::Linhas(std::uint64_t versao,
                                                                                      milliseconds espera) {
    std::unique_lock<std::mutex> t(FMutex);
    // The current snapshot is returned even when the wait timed out, with its version, so the
    // caller can pass that version back next time.
    FNovo.wait_for(t, espera, [&] { return FParar.load() || FVersaoLinhas > versao; });
    return {FVersaoLinhas, FLinhas};
}

void TCentralEventos::Espera(std::int64_t depoisDe, std::uint64_t versao, milliseconds espera) {
    std::unique_lock<std::mutex> t(FMutex);
    FNovo.wait_for(t, espera, [&] {
        return FParar.load() || FVersaoLinhas > versao || (FIniciada && (FUltimo > depoisDe || depoisDe < FBase));
    });
}

void TCentralEventos::Conecta() {
    FConexao = std::make_unique<TConexaoPainel>(FConninfo);
    // LISTEN goes before UltimoEvento so that an event committed after that read still gets its
    // announcement.
    FConexao->Executa("listen orvel_eventos");
    bool iniciada;
    {
        std::lock_guard<std::mutex> t(FMutex);
        iniciada = FIniciada;
    }
    // Only the first connection sets the window's start; after a reconnection FUltimo stays, so
    // LeEventos reads what was committed while the connection was away.
    if (!iniciada) {
        // Streams opened from now on start here; older events are read from the database.
        const std::int64_t ultimo = ConsultasPainel::UltimoEvento(*FConexao);
        std::lock_guard<std::mutex> t(FMutex);
        FBase = FUltimo = ultimo;
        FIniciada = true;
    }
    // The day's counts once; the events read from now on keep them current (also across a lost
    // connection: the events missed meanwhile are read when it is back).
    if (FResumo.Dia().empty())
        ConsultasPainel::ResumoDia(*FConexao, FResumo);
    FConectada = true;
    qCInfo(lcPainel) << "escutando os avisos das estações";
}

bool TCentralEventos::LeEventos() {
    bool leu = false;
    for (;;) {
        std::int64_t ultimo;
        {
            std::lock_guard<std::mutex> t(FMutex);
            ultimo = FUltimo;
        }
        std::vector<TEventoPainel> novos = ConsultasPainel::Eventos(*FConexao, ultimo, LoteEventos);
        if (novos.empty())
            return leu;
        leu = true;
        // FResumo belongs to the listener alone, so events are applied outside the lock; Aplica
        // skips ids its day load already included.
        for (const TEventoPainel& e : novos)
            FResumo.Aplica(e.id, e.tipo, e.idLinha, e.criacao, e.mensagem, e.idRegistro, e.temLote);
        {
            std::lock_guard<std::mutex> t(FMutex);
            for (auto& e : novos)
                FEventos.push_back(std::move(e));
            // The batch is not empty here, so back() is the newest id.
            FUltimo = FEventos.back().id;
            // Trimming from the front moves FBase to each dropped id, keeping the rule that the
            // window holds every event after FBase. Example: FMaximo 20000 with 20003 held drops
            // three, and FBase becomes the third one's id.
            while (FEventos.size() > FMaximo) {
                FBase = FEventos.front().id;
                FEventos.pop_front();
            }
        }
        FNovo.notify_all();
        // A short batch means the query reached the newest event.
        if (int(novos.size()) < LoteEventos)
            return leu;
    }
}

void TCentralEventos::AtualizaLinhas() {
    std::string agora;
    std::string semContagens = ConsultasPainel::LinhasSemContagens(*FConexao, FResumo, agora);
    // A new day on the server's clock: its counts from its rows (few, just past midnight).
    if (agora.compare(0, 10, FResumo.Dia()) != 0) {
        ConsultasPainel::ResumoDia(*FConexao, FResumo);
        semContagens = ConsultasPainel::LinhasSemContagens(*FConexao, FResumo, agora);
    }
    auto linhas = std::make_shared<const std::string>(FResumo.CompletaLinhas(semContagens, agora));
    auto contagens = std::make_shared<const std::string>(
        QJsonDocument(QJsonObject{{QStringLiteral("faixas"), FResumo.FaixasJson()},
                                  {QStringLiteral("recusas"), FResumo.RecusasJson()}})
            .toJson(QJsonDocument::Compact)
            .toStdString());
    {
        std::lock_guard<std::mutex> t(FMutex);
        FContagens = std::move(contagens);
        FCaixasHoje = FResumo.Caixas();
        // The counts are always replaced, but an unchanged tiles JSON keeps its version and wakes
        // no one.
        if (FLinhas && *FLinhas == *linhas)
            return;
        FLinhas = std::move(linhas);
        ++FVersaoLinhas;
    }
    FNovo.notify_all();
}

void TCentralEventos::Executa() {
    // Both clocks start in the past so the first pass reads events and builds the tiles at once.
    auto ultimaLeitura = steady_clock::now() - IntervaloLeitura;
    auto ultimasLinhas = steady_clock::now() - IntervaloLinhas;
    bool linhasPendentes = true;
    while (!FParar) {
        try {
            // A connection that reports it is lost is dropped and replaced here; a failing Conecta
            // throws to the catch below.
            if (!FConexao || !FConexao->Ok()) {
                FConexao.reset();
                Conecta();
                // Whatever committed while the connection was away.
                if (LeEventos())
                    linhasPendentes = true;
                ultimaLeitura = steady_clock::now();
            }
            const auto agora = steady_clock::now();
            auto prazo = ultimaLeitura + IntervaloLeitura;
            // The deadline is whichever comes first: the one-second read, or the tiles update, 200
            // ms after the last one when events are pending and 2 s otherwise.
            prazo = std::min(prazo, linhasPendentes ? ultimasLinhas + IntervaloLinhasComEventos
                                                    : ultimasLinhas + IntervaloLinhas);
            // Wakes every 200 ms at most to see whether it must stop.
            const int ms = int(std::clamp<long long>(duration_cast<milliseconds>(prazo - agora).count(), 0, 200));
            pollfd p{PQsocket(FConexao->Handle()), POLLIN, 0};
            // poll only waits for data; PQconsumeInput reads it, and a false return means the
            // connection failed, which the catch handles.
            poll(&p, 1, ms);
            if (!PQconsumeInput(FConexao->Handle()))
                throw EBancoPainel(PQerrorMessage(FConexao->Handle()));
            bool avisado = false;
            // The announcements' contents are not used: they are drained and freed, and any one of
            // them triggers a read of the events.
            while (PGnotify* n = PQnotifies(FConexao->Handle())) {
                avisado = true;
                PQfreemem(n);
            }
            if (avisado || steady_clock::now() >= ultimaLeitura + IntervaloLeitura) {
                if (LeEventos())
                    linhasPendentes = true;
                ultimaLeitura = steady_clock::now();
            }
            const auto depois = steady_clock::now();
            if ((linhasPendentes && depois >= ultimasLinhas + IntervaloLinhasComEventos) ||
                depois >= ultimasLinhas + IntervaloLinhas) {
                AtualizaLinhas();
                ultimasLinhas = steady_clock::now();
                linhasPendentes = false;
            }
        } catch (const std::exception& e) {
            // Warns once per outage: the first failure clears FConectada, and a login that fails
            // leaves FConexao null, so retries that keep failing at login stay silent.
            if (FConectada.exchange(false) || FConexao)
                qCWarning(lcPainel) << "banco de dados:" << e.what() << "- conectando de novo";
            FConexao.reset();
            std::unique_lock<std::mutex> t(FMutex);
            // Waits a second before logging in again, ending early when Para is called.
            FNovo.wait_for(t, EsperaReconexao, [this] { return FParar.load(); });
        }
    }
    FConexao.reset();
}
