#pragma once
// TResumoDia: today's counts of the stations' event rows (orvel_pcp.producao_automatica) per line,
// kept in memory and brought up to date by the events as they are announced, instead of counted
// again from the day's rows for every snapshot: a busy plant writes some 200,000 of them a day, and
// the tiles follow the events several times a second. It is loaded once from the day's rows, with
// the id of the last announcement those rows include; every event announced after that id adds its
// row once; a new day loads again.
//
// A row is a refusal when its message starts with "ERROR_" (its code: the message's first 10
// characters; the code's text: what follows "ERROR_nnnn: " up to the next ": ", in the lowest
// message of that code), a box otherwise. Times are the server's, in 10-minute slots of the day.
//
// Threads: none of its own and no lock: its owner guards it (the listener thread alone writes it).

#include <QJsonArray>

#include <array>
#include <cstdint>
#include <map>
#include <string>

class TResumoDia {
public:
    static constexpr int Faixas = 24 * 6; // 10-minute slots of a day

    // Starts a day ("YYYY-MM-DD") without rows, whose counts include every event up to `ate`.
    void Inicia(std::string dia, std::int64_t ate);
    // Adds `quantidade` rows of a line in a slot, with their message (empty: a box).
    void Soma(std::int64_t linha, int faixa, const std::string& mensagem, std::int64_t quantidade = 1);
    // A registered box of the line (its row's id): the line's last box is the latest one.
    void UltimaCaixa(std::int64_t linha, std::int64_t idProducaoAutomatica);
    // An announced event: its row is counted when it is a box or a refusal of today announced after
    // what the counts include. `criacao`: the row's time, "YYYY-MM-DD HH24:MI"; `registro`: the row's
    // id, `temLote`: the row names a stock entry. True when counted.
    bool Aplica(std::int64_t id, const std::string& tipo, std::int64_t linha, const std::string& criacao,
                const std::string& mensagem, std::int64_t registro = 0, bool temLote = false);
    // Each line's last registered box of today (its row's id).
    const std::map<std::int64_t, std::int64_t>& UltimasCaixas() const { return FUltimas; }

    const std::string& Dia() const { return FDia; }
    std::int64_t Caixas() const; // today's boxes, all lines
    std::int64_t Ate() const { return FAte; }

    // The tiles (a JSON array of line objects, each with id_linha_producao and linha) with today's
    // counts added: caixas_hora, caixas_hoje, recusas_hoje, taxa_recusa, recusas_frequentes (the
    // three most frequent codes with their texts). `agora`: the server's time, "YYYY-MM-DD HH24:MI".
    // Remembers the lines' names for Faixas.
    std::string CompletaLinhas(const std::string& linhas, const std::string& agora);
    // Today's boxes and refusals per line and 10-minute slot, and the refusals per code, as the
    // plots take them.
    QJsonArray FaixasJson() const;
    QJsonArray RecusasJson() const;

    // The slot of a time "YYYY-MM-DD HH24:MI"; -1 when it is none.
    static int FaixaDe(const std::string& criacao);
    // The text of a refusal code from one of its messages.
    static std::string TextoCodigo(const std::string& mensagem);

private:
    struct TContagem {
        std::int64_t boas = 0;
        std::int64_t recusadas = 0;
    };
    struct TCodigo {
        std::int64_t quantidade = 0;
        std::string mensagem; // the lowest message of the code
    };
    struct TLinha {
        std::array<TContagem, Faixas> faixas{};
        std::map<std::string, TCodigo> codigos;
    };
    std::string FDia;
    std::int64_t FAte = 0;
    std::map<std::int64_t, TLinha> FLinhas;
    std::map<std::int64_t, std::string> FNomes; // from the last tiles
    std::map<std::int64_t, std::int64_t> FUltimas;
};
