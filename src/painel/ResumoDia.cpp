/*
 * Keeps today's counts per automated line in 10-minute bands, plus refusals per code and each
 * line's last registered box, and turns them into JSON. Aplica advances the counts by one event
 * through Soma; Inicia resets them for a day, taking ids up to its second argument as already
 * counted. CompletaLinhas adds per-tile totals, the current hour and the three most frequent
 * refusal codes to a tiles array, and records each line's name so FaixasJson can list the bands in
 * the tiles' order. RecusasJson totals refusals per code over every line.
 */
#include "ResumoDia.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A refusal is any message that begins with ERROR_.
bool Recusa(const std::string& mensagem) { return mensagem.rfind("ERROR_", 0) == 0; }

// Reads n decimal digits starting at de; -1 when the text is too short or a character is not a
// digit, so a malformed time gives no band.
int Numero(const std::string& s, std::size_t de, std::size_t n) {
    int v = 0;
    for (std::size_t i = de; i < de + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

QString Texto(const std::string& s) { return QString::fromStdString(s); }

} // namespace

int TResumoDia::FaixaDe(const std::string& criacao) {
    // Hour and minute sit at offsets 11 and 14 of "YYYY-MM-DD HH24:MI"; the band counts 10-minute
    // steps from midnight. Example: 13:47 gives 13*6 + 4 = 82.
    const int hora = Numero(criacao, 11, 2), minuto = Numero(criacao, 14, 2);
    if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59)
        return -1;
    return hora * 6 + minuto / 10;
}

std::string TResumoDia::TextoCodigo(const std::string& mensagem) {
    // "ERROR_nnnn: text: detail" -> "text"
    if (mensagem.size() <= 12)
        return {};
    const std::string resto = mensagem.substr(12);
    const std::size_t fim = resto.find(": ");
    return fim == std::string::npos ? resto : resto.substr(0, fim);
}

void TResumoDia::Inicia(std::string dia, std::int64_t ate) {
    FDia = std::move(dia);
    // Events with ids up to ate are taken as already in the counts, and Aplica skips them.
    FAte = ate;
    FLinhas.clear();
    FUltimas.clear();
}

void TResumoDia::UltimaCaixa(std::int64_t linha, std::int64_t idProducaoAutomatica) {
    // A line not seen yet starts at 0, so its first id is kept; later ids only raise it.
    std::int64_t& u = FUltimas[linha];
    u = std::max(u, idProducaoAutomatica);
}

void TResumoDia::Soma(std::int64_t linha, int faixa, const std::string& mensagem, std::int64_t quantidade) {
    // A time that could not be read (band -1) is dropped without counting.
    if (faixa < 0 || faixa >= Faixas)
        return;
    TLinha& l = FLinhas[linha];
    if (!Recusa(mensagem)) {
        l.faixas[std::size_t(faixa)].boas += quantidade;
        return;
    }
    l.faixas[std::size_t(faixa)].recusadas += quantidade;
    // The code key is the first 10 characters, ERROR_ and the code; the message kept for it is the
    // first one seen, replaced by any that sorts before it in text order.
    TCodigo& c = l.codigos[mensagem.substr(0, 10)];
    if (c.quantidade == 0 || mensagem < c.mensagem)
        c.mensagem = mensagem;
    c.quantidade += quantidade;
}

std::int64_t TResumoDia::Caixas() const {
    std::int64_t n = 0;
    for (const auto& [id, l] : FLinhas)
        for (const TContagem& c : l.faixas)
            n += c.boas;
    return n;
}

bool TResumoDia::Aplica(std::int64_t id, const std::string& tipo, std::int64_t linha, const std::string& criacao,
                        const std::string& mensagem, std::int64_t registro, bool temLote) {
    // Rejected: ids already in the load, types other than caixa and recusa, events without a line,
    // no day loaded yet, and rows created on another day.
    if (id <= FAte || (tipo != "caixa" && tipo != "recusa") || linha == 0 || FDia.empty() ||
        criacao.compare(0, 10, FDia) != 0)
        return false;
    // Only refusals pass their message; an empty message counts the box as good.
    Soma(linha, FaixaDe(criacao), tipo == "recusa" ? mensagem : std::string());
    // A line's last box moves only for a registered box that has a row.
    if (tipo == "caixa" && temLote && registro > 0)
        UltimaCaixa(linha, registro);
    return true;
}

std::string TResumoDia::CompletaLinhas(const std::string& linhas, const std::string& agora) {
    QJsonArray tiles = QJsonDocument::fromJson(QByteArray::fromStdString(linhas)).array();
    const bool hoje = agora.compare(0, 10, FDia) == 0;
    const int faixaAgora = FaixaDe(agora);
    // The current band is rounded down to the start of its clock hour: band 82 (13:47) gives 78,
    // so caixas_hora sums the bands from 13:00 to 13:59.
    const int inicioHora = faixaAgora < 0 ? -1 : faixaAgora - faixaAgora % 6;
    // Names are rebuilt from each tiles array, so FaixasJson follows the latest names.
    FNomes.clear();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        QJsonObject t = tiles[i].toObject();
        const std::int64_t id = t.value(QStringLiteral("id_linha_producao")).toInteger();
        FNomes[id] = t.value(QStringLiteral("linha")).toString().toStdString();
        std::int64_t hora = 0, caixas = 0, recusas = 0;
        QJsonArray frequentes;
        const auto l = FLinhas.find(id);
        // A tiles array for a day other than the counts' day gets zeros.
        if (hoje && l != FLinhas.end()) {
            for (int f = 0; f < Faixas; ++f) {
                caixas += l->second.faixas[std::size_t(f)].boas;
                recusas += l->second.faixas[std::size_t(f)].recusadas;
                if (inicioHora >= 0 && f >= inicioHora && f < inicioHora + 6)
                    hora += l->second.faixas[std::size_t(f)].boas;
            }
            std::vector<std::pair<std::string, const TCodigo*>> codigos;
            for (const auto& [codigo, c] : l->second.codigos)
                codigos.emplace_back(codigo, &c);
            // The most frequent first; a tie in code order.
            std::stable_sort(codigos.begin(), codigos.end(),
                             [](const auto& a, const auto& b) { return a.second->quantidade > b.second->quantidade; });
            // At most three codes per tile.
            for (std::size_t k = 0; k < codigos.size() && k < 3; ++k)
                frequentes.append(QJsonObject{{QStringLiteral("codigo"), Texto(codigos[k].first)},
                                              {QStringLiteral("texto"), Texto(TextoCodigo(codigos[k].second->mensagem))},
                                              {QStringLiteral("quantidade"), qint64(codigos[k].second->quantidade)}});
        }
        t.insert(QStringLiteral("caixas_hora"), qint64(hora));
        t.insert(QStringLiteral("caixas_hoje"), qint64(caixas));
        t.insert(QStringLiteral("recusas_hoje"), qint64(recusas));
        // The rate is rounded to four decimals: 1 refusal among 3 events gives 0.3333; a line with
        // no events gives 0.
        t.insert(QStringLiteral("taxa_recusa"),
                 caixas + recusas > 0 ? std::round(10000.0 * double(recusas) / double(caixas + recusas)) / 10000.0 : 0.0);
        t.insert(QStringLiteral("recusas_frequentes"), frequentes);
        tiles[i] = t;
    }
    return QJsonDocument(tiles).toJson(QJsonDocument::Compact).toStdString();
}

QJsonArray TResumoDia::FaixasJson() const {
    // The lines in the tiles' order (by name), the others after them.
    std::vector<std::pair<std::pair<int, std::string>, std::int64_t>> ordem;
    for (const auto& [id, l] : FLinhas) {
        const auto nome = FNomes.find(id);
        // The key is (0, name) for lines in the tiles and (1, empty) for the rest, so after
        // sorting the named lines come by name and the unnamed ones follow by id.
        ordem.push_back({{nome == FNomes.end() ? 1 : 0, nome == FNomes.end() ? std::string() : nome->second}, id});
    }
    std::sort(ordem.begin(), ordem.end());
    QJsonArray r;
    for (const auto& [chave, id] : ordem) {
        const TLinha& l = FLinhas.at(id);
        for (int f = 0; f < Faixas; ++f) {
            const TContagem& c = l.faixas[std::size_t(f)];
            // Empty bands are left out, so each element is a band that had boxes.
            if (c.boas + c.recusadas == 0)
                continue;
            r.append(QJsonObject{{QStringLiteral("id_linha_producao"), qint64(id)},
                                 {QStringLiteral("linha"), chave.first ? QJsonValue() : QJsonValue(Texto(chave.second))},
                                 {QStringLiteral("faixa"), f},
                                 {QStringLiteral("boas"), qint64(c.boas)},
                                 {QStringLiteral("recusadas"), qint64(c.recusadas)}});
        }
    }
    return r;
}

QJsonArray TResumoDia::RecusasJson() const {
    std::map<std::string, std::int64_t> total;
    for (const auto& [id, l] : FLinhas)
        for (const auto& [codigo, c] : l.codigos)
            total[codigo] += c.quantidade;
    std::vector<std::pair<std::string, std::int64_t>> v(total.begin(), total.end());
    // total is ordered by code, so the stable sort leaves equal totals in code order.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QJsonArray r;
    for (const auto& [codigo, n] : v)
        r.append(QJsonObject{{QStringLiteral("codigo"), Texto(codigo)}, {QStringLiteral("quantidade"), qint64(n)}});
    return r;
}
