#pragma once
// The overview's side of the plant database: a connection that reads and listens only, and the
// statements behind each answer, which build their JSON in the database (json_build_object), so
// every value reaches the page as a JSON string or number, never as markup.
//
// Threads: a TConexaoPainel belongs to one thread at a time (libpq connections are not shared);
// the HTTP workers borrow them from a TReservaPainel.

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The database refused or is away; the message says which statement and why.
class EBancoPainel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TResultadoPg {
    std::unique_ptr<PGresult, decltype(&PQclear)> r{nullptr, &PQclear};
    int Linhas() const { return r ? PQntuples(r.get()) : 0; }
    bool Nulo(int l, int c) const { return PQgetisnull(r.get(), l, c); }
    std::string Texto(int l, int c) const { return std::string(PQgetvalue(r.get(), l, c), PQgetlength(r.get(), l, c)); }
    QByteArray Bytes(int l, int c) const { return QByteArray(PQgetvalue(r.get(), l, c), PQgetlength(r.get(), l, c)); }
};

class TConexaoPainel {
public:
    // Read-only from the first statement: the session takes the role orvel_painel and makes every
    // transaction read-only. Throws EBancoPainel when it cannot log in or take the role.
    explicit TConexaoPainel(std::string conninfo);
    ~TConexaoPainel();
    TConexaoPainel(const TConexaoPainel&) = delete;
    TConexaoPainel& operator=(const TConexaoPainel&) = delete;

    // Logs in again when the connection was lost (a server restart). Throws EBancoPainel.
    void Garante();
    bool Ok() const;
    PGconn* Handle() const { return FConexao; }
    // Text parameters ($1, $2, ...); null for std::nullopt. Throws EBancoPainel; a lost connection
    // is closed, so the next call logs in again.
    TResultadoPg Executa(const char* sql, const std::vector<std::optional<std::string>>& parametros = {},
                         bool binario = false);
    // The same for a statement run over and over (the listener's): planned once per connection.
    TResultadoPg ExecutaPreparado(const std::string& sql, const std::vector<std::optional<std::string>>& parametros = {});
    // The labels sent are recorded (orvel_pcp.etiqueta_enviada exists).
    bool TemEtiquetas() const { return FTemEtiquetas; }

private:
    void Abre();
    TResultadoPg Resultado(PGresult* r);
    std::string FConninfo;
    PGconn* FConexao = nullptr;
    bool FTemEtiquetas = false;
    std::map<std::string, std::string> FPreparados; // statement text -> its name on this connection
};

// A few connections for the HTTP workers; one is borrowed per request.
class TReservaPainel {
public:
    TReservaPainel(std::string conninfo, int maximo);
    class TEmprestimo {
    public:
        TEmprestimo(TReservaPainel& r, std::unique_ptr<TConexaoPainel> c) : FReserva(r), FConexao(std::move(c)) {}
        ~TEmprestimo() { FReserva.Devolve(std::move(FConexao)); }
        TConexaoPainel* operator->() { return FConexao.get(); }
        TConexaoPainel& operator*() { return *FConexao; }

    private:
        TReservaPainel& FReserva;
        std::unique_ptr<TConexaoPainel> FConexao;
    };
    // Waits (bounded) for a free connection; throws EBancoPainel when none comes or the database
    // cannot be reached.
    TEmprestimo Empresta();

private:
    void Devolve(std::unique_ptr<TConexaoPainel> c);
    std::string FConninfo;
    int FMaximo;
    int FCriadas = 0;
    std::mutex FMutex;
    std::condition_variable FLivre;
    std::vector<std::unique_ptr<TConexaoPainel>> FLivres;
};

// An announced event as the API gives it: its id and one JSON object; with what the day's counts
// take of it (TResumoDia::Aplica).
struct TEventoPainel {
    std::int64_t id = 0;
    std::string json;
    std::string tipo;
    std::int64_t idLinha = 0;
    std::string criacao; // its row's time, "YYYY-MM-DD HH24:MI"; empty without a row
    std::string mensagem;
    std::int64_t idRegistro = 0; // its row (id_producao_automatica)
    bool temLote = false;        // its row names a stock entry (a registered box)
};

class TResumoDia;

namespace ConsultasPainel {
// Events announced after `depoisDe`, oldest first, at most `limite`.
std::vector<TEventoPainel> Eventos(TConexaoPainel& c, std::int64_t depoisDe, int limite);
// The id of the last announcement (0 when none).
std::int64_t UltimoEvento(TConexaoPainel& c);
// Today's counts from the day's rows (a pass over all of them), with the last announcement they
// include (TResumoDia).
void ResumoDia(TConexaoPainel& c, TResumoDia& resumo);
// The tiles without today's counts (TResumoDia::CompletaLinhas adds them): one object per active
// automated line, as a JSON array, the last box of each line being the one the counts name;
// `agora` gets the server's time, "YYYY-MM-DD HH24:MI". A few look-ups by key per line, whatever the
// day's size.
std::string LinhasSemContagens(TConexaoPainel& c, const TResumoDia& resumo, std::string& agora);
// The tiles with today's counts, all read now.
std::string Linhas(TConexaoPainel& c);
// The net weights of each product of the day against its order's limits, with the average and,
// for standard-weight products, the giveaway: a JSON array, each product's weights in 21 classes
// from `inicio`, `passo` kg wide (the last one takes the heaviest).
std::string Produtos(TConexaoPainel& c);
// Today's plots: boxes per 10 minutes per line (good and refused) and refusals by code (from the
// counts), and Produtos, as one JSON object.
std::string Graficos(const TResumoDia& resumo, const std::string& produtos);
// The same, all read now.
std::string Graficos(TConexaoPainel& c);
// A box by its box number or pre-label: its registration, labels and events; "null" when none.
std::string Caixa(TConexaoPainel& c, const std::string& termo);
// The ZPL of a label sent and its dots per mm; false when there is no such label.
bool Etiqueta(TConexaoPainel& c, std::int64_t id, QByteArray& zpl, int& pontosPorMm);
} // namespace ConsultasPainel
