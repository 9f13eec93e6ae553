/*
 * Gives the panel read-only access to the production database through libpq and turns its rows
 * into the JSON texts the panel serves. TConexaoPainel owns one connection, reopens it on demand
 * through Garante and remembers which statements it has prepared. TReservaPainel lends a bounded
 * number of those connections to concurrent callers and takes them back. Each ConsultasPainel
 * function works on a borrowed connection: Eventos pages through station announcements, ResumoDia
 * and LinhasSemContagens feed a TResumoDia that Linhas and Graficos complete, Produtos builds
 * weight histograms, and Caixa and Etiqueta look up one box or one sent label.
 */
#include "BancoPainel.h"

#include "ResumoDia.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace {

std::string Erro(PGconn* c) {
    std::string m = c ? PQerrorMessage(c) : "sem conexão";
    // libpq error texts end with a newline; trimming it keeps the messages thrown in EBancoPainel
    // on one line.
    while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
        m.pop_back();
    return m;
}

// Today on the database server's clock; the stations write their rows with it.
constexpr const char* kHoje = "date_trunc('day', localtimestamp(0))";

} // namespace

TConexaoPainel::TConexaoPainel(std::string conninfo) : FConninfo(std::move(conninfo)) { Abre(); }

TConexaoPainel::~TConexaoPainel() {
    if (FConexao)
        PQfinish(FConexao);
}

bool TConexaoPainel::Ok() const { return FConexao && PQstatus(FConexao) == CONNECTION_OK; }

void TConexaoPainel::Abre() {
    // Prepared statement names belong to the old session, so they are forgotten before any
    // reconnection; the next ExecutaPreparado prepares each statement again.
    FPreparados.clear();
    if (FConexao) {
        PQfinish(FConexao);
        FConexao = nullptr;
    }
    // A server that does not answer the login is given up quickly; the caller tries again.
    std::string conninfo = FConninfo;
    // A timeout already present in the connection string is respected; otherwise "
    // connect_timeout=5" is appended, e.g. "host=a dbname=b" becomes "host=a dbname=b
    // connect_timeout=5".
    if (conninfo.find("connect_timeout") == std::string::npos)
        conninfo += " connect_timeout=5";
    FConexao = PQconnectdb(conninfo.c_str());
    if (PQstatus(FConexao) != CONNECTION_OK) {
        const std::string m = Erro(FConexao);
        PQfinish(FConexao);
        FConexao = nullptr;
        throw EBancoPainel("Banco de dados indisponível: " + m);
    }
    // Read-only by its role and by its session, whoever logged in; a statement never holds a
    // worker for long.
    const char* sessao = "set role orvel_painel; set default_transaction_read_only = on; "
                         "set statement_timeout = 10000; set application_name = 'orvel-painel'; "
                         "set client_encoding = 'UTF8'; set datestyle = 'ISO, DMY'";
    PGresult* r = PQexec(FConexao, sessao);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
        const std::string m = Erro(FConexao);
        PQfinish(FConexao);
        FConexao = nullptr;
        throw EBancoPainel("O painel não pôde assumir o papel somente leitura orvel_painel: " + m);
    }
    r = PQexec(FConexao, "select to_regclass('orvel_pcp.etiqueta_enviada') is not null");
    // Records whether the sent-labels table exists. Eventos, LinhasSemContagens, Caixa and
    // Etiqueta choose their SQL from this flag, so they run against databases with or without that
    // table.
    FTemEtiquetas = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
}

void TConexaoPainel::Garante() {
    if (!Ok())
        Abre();
}

TResultadoPg TConexaoPainel::Executa(const char* sql, const std::vector<std::optional<std::string>>& parametros,
                                     bool binario) {
    Garante();
    std::vector<const char*> valores;
    valores.reserve(parametros.size());
    for (const auto& p : parametros)
        valores.push_back(p ? p->c_str() : nullptr);
    // An empty optional is passed as a null pointer, which libpq sends as SQL NULL. binario asks
    // for every result column in binary format.
    return Resultado(PQexecParams(FConexao, sql, int(valores.size()), nullptr, valores.data(), nullptr, nullptr,
                                  binario ? 1 : 0));
}

TResultadoPg TConexaoPainel::ExecutaPreparado(const std::string& sql,
                                              const std::vector<std::optional<std::string>>& parametros) {
    Garante();
    auto p = FPreparados.find(sql);
    if (p == FPreparados.end()) {
        // Statements are keyed by their full SQL text and named painel_1, painel_2 and so on in
        // the order they are first used on this session.
        const std::string nome = "painel_" + std::to_string(FPreparados.size() + 1);
        // If preparing fails, Resultado throws before the name is recorded, so the next call
        // prepares the same text again under the same name.
        Resultado(PQprepare(FConexao, nome.c_str(), sql.c_str(), int(parametros.size()), nullptr));
        p = FPreparados.emplace(sql, nome).first;
    }
    std::vector<const char*> valores;
    valores.reserve(parametros.size());
    for (const auto& v : parametros)
        valores.push_back(v ? v->c_str() : nullptr);
    return Resultado(PQexecPrepared(FConexao, p->second.c_str(), int(valores.size()), valores.data(), nullptr, nullptr, 0));
}

TResultadoPg TConexaoPainel::Resultado(PGresult* r) {
    TResultadoPg res;
    // The result is placed in res before its status is checked, so it travels with res on the
    // error path too.
    res.r.reset(r);
    const auto s = PQresultStatus(r);
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
        const std::string m = Erro(FConexao);
        // A failed statement on a live connection leaves it usable. A lost connection is closed
        // and its prepared names dropped, so Ok() is false and the next Garante reconnects.
        if (PQstatus(FConexao) != CONNECTION_OK) {
            PQfinish(FConexao);
            FConexao = nullptr;
            FPreparados.clear();
        }
        throw EBancoPainel(m);
    }
    return res;
}

TReservaPainel::TReservaPainel(std::string conninfo, int maximo) : FConninfo(std::move(conninfo)), FMaximo(maximo) {}

TReservaPainel::TEmprestimo TReservaPainel::Empresta() {
    std::unique_lock<std::mutex> trava(FMutex);
    // Waits up to 10 seconds for either an idle connection or room to open a new one; Devolve
    // wakes one waiter at a time.
    if (!FLivre.wait_for(trava, std::chrono::seconds(10), [this] { return !FLivres.empty() || FCriadas < FMaximo; }))
        throw EBancoPainel("todas as conexões ao banco de dados estão ocupadas");
    if (!FLivres.empty()) {
        auto c = std::move(FLivres.back());
        FLivres.pop_back();
        trava.unlock();
        try {
            // An idle connection may have been dropped since it was returned; Garante reopens it
            // outside the lock, so other borrowers are not held up by a slow login.
            c->Garante();
        } catch (...) {
            // The broken connection is discarded and Devolve(nullptr) frees its slot by lowering
            // FCriadas, so the pool can open a replacement later.
            Devolve(nullptr);
            throw;
        }
        return TEmprestimo(*this, std::move(c));
    }
    // The slot is counted before unlocking, so concurrent borrowers cannot together open more than
    // FMaximo connections; a failed constructor gives the slot back.
    ++FCriadas;
    trava.unlock();
    try {
        return TEmprestimo(*this, std::make_unique<TConexaoPainel>(FConninfo));
    } catch (...) {
        Devolve(nullptr);
        throw;
    }
}

void TReservaPainel::Devolve(std::unique_ptr<TConexaoPainel> c) {
    {
        std::lock_guard<std::mutex> trava(FMutex);
        // A returned connection becomes idle; a null one means a slot is given up without a
        // connection.
        if (c)
            FLivres.push_back(std::move(c));
        else
            --FCriadas;
    }
    FLivre.notify_one();
}

namespace ConsultasPainel {

std::vector<TEventoPainel> Eventos(TConexaoPainel& c, std::int64_t depoisDe, int limite) {
    c.Garante();
    // The label's columns exist once the labels sent are recorded.
    const std::string etiqueta =
        c.TemEtiquetas()
            ? "left join orvel_pcp.etiqueta_enviada ee on a.tipo = 'etiqueta' and ee.id_etiqueta_enviada = a.id_registro\n"
            : "left join (select null::bigint id_etiqueta_enviada, null::bigint id_producao_automatica,\n"
              "                  null::text resultado, null::text motivo, null::text impressora) ee on false\n";
    const std::string sql =
        "select a.id_aviso_estacao, json_build_object(\n"
        "  'id', a.id_aviso_estacao, 'tipo', a.tipo,\n"
        "  'data', to_char(a.data_aviso, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS'),\n"
        "  'id_linha_producao', a.id_linha_producao, 'linha', l.descricao,\n"
        "  'estacao', a.nome_estacao, 'estado', a.estado,\n"
        "  'id_producao_automatica', pa.id_producao_automatica,\n"
        "  'mensagem', pa.mensagem_erro, 'id_pre_etiqueta', pa.id_pre_etiqueta,\n"
        "  'id_lote_entrada', pa.id_lote_entrada, 'numero_caixa', le.numero_caixa,\n"
        "  'codigo_produto', pr.codigo_produto, 'produto', pr.descricao, 'peso_liquido', le.peso,\n"
        "  'id_etiqueta_enviada', ee.id_etiqueta_enviada, 'resultado', ee.resultado, 'motivo', ee.motivo,\n"
        "  'impressora', ee.impressora)::text,\n"
        "  a.tipo, a.id_linha_producao, to_char(pa.data_criacao, 'YYYY-MM-DD HH24:MI'), pa.mensagem_erro,\n"
        "  pa.id_producao_automatica, pa.id_lote_entrada is not null\n"
        "  from orvel_pcp.aviso_estacao a\n" +
        etiqueta +
        "  left join orvel_pcp.producao_automatica pa on pa.id_producao_automatica =\n"
        "       case when a.tipo = 'etiqueta' then ee.id_producao_automatica\n"
        "            when a.tipo in ('caixa', 'recusa') then a.id_registro end\n"
        "  left join orvel_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
        "  left join orvel_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
        "  left join orvel_ven.produto pr on pr.sequencial_produto = coalesce(le.sequencial_produto, pe.sequencial_produto)\n"
        "  left join orvel_pcp.linha_producao l on l.id_linha_producao = a.id_linha_producao\n"
        " where a.id_aviso_estacao > $1::bigint\n"
        " order by a.id_aviso_estacao\n"
        " limit $2::integer";
    // Keyset paging: only announcements with an id above depoisDe, in id order, at most limite of
    // them. A caller continues from the last id it received.
    const TResultadoPg r = c.ExecutaPreparado(sql, {std::to_string(depoisDe), std::to_string(limite)});
    std::vector<TEventoPainel> eventos;
    eventos.reserve(r.Linhas());
    // Columns map in order to id, JSON text, type, line (0 when null), creation time, message,
    // production id (0 when null), and whether the row has a stock entry ("t" or "f").
    for (int i = 0; i < r.Linhas(); ++i)
        eventos.push_back({std::stoll(r.Texto(i, 0)), r.Texto(i, 1), r.Texto(i, 2),
                           r.Nulo(i, 3) ? 0 : std::stoll(r.Texto(i, 3)), r.Texto(i, 4), r.Texto(i, 5),
                           r.Nulo(i, 6) ? 0 : std::stoll(r.Texto(i, 6)), r.Texto(i, 7) == "t"});
    return eventos;
}

std::int64_t UltimoEvento(TConexaoPainel& c) {
    // coalesce makes an empty announcement table report 0.
    const TResultadoPg r = c.Executa("select coalesce(max(id_aviso_estacao), 0) from orvel_pcp.aviso_estacao");
    return std::stoll(r.Texto(0, 0));
}

void ResumoDia(TConexaoPainel& c, TResumoDia& resumo) {
    // One statement, so one snapshot: the rows counted are exactly those of the announcements up to
    // the id it reads (a row and its announcement commit together).
    const std::string sql = std::string(
        "with marca as (select coalesce((select max(id_aviso_estacao) from orvel_pcp.aviso_estacao), 0) ate,\n"
        "                      to_char(localtimestamp(0), 'YYYY-MM-DD') dia),\n"
        "grupos as (\n"
        "  select pa.id_linha_producao,\n"
        "         (extract(hour from pa.data_criacao) * 6 + floor(extract(minute from pa.data_criacao) / 10))::int faixa,\n"
        "         case when pa.mensagem_erro like 'ERROR\\_%' then substr(pa.mensagem_erro, 1, 10) end codigo,\n"
        "         min(pa.mensagem_erro) mensagem, count(*) quantidade,\n"
        "         max(pa.id_producao_automatica) filter (where pa.id_lote_entrada is not null) ultima\n"
        "    from orvel_pcp.producao_automatica pa\n"
        "   where pa.data_criacao >= ") + kHoje + "\n"
        "     and pa.id_linha_producao is not null\n"
        "   group by 1, 2, 3)\n"
        "select marca.ate, marca.dia, g.id_linha_producao, g.faixa, g.codigo, g.mensagem, g.quantidade, g.ultima\n"
        "  from marca left join grupos g on true";
    const TResultadoPg r = c.Executa(sql.c_str());
    resumo.Inicia(r.Texto(0, 1), std::stoll(r.Texto(0, 0)));
    for (int i = 0; i < r.Linhas(); ++i) {
        if (r.Nulo(i, 2))
            continue;
        // A box's message is whatever it is; only a code makes a refusal.
        const std::int64_t linha = std::stoll(r.Texto(i, 2));
        const bool recusa = !r.Nulo(i, 4);
        resumo.Soma(linha, std::stoi(r.Texto(i, 3)), recusa ? r.Texto(i, 5) : std::string(), std::stoll(r.Texto(i, 6)));
        // Only groups without a code that have a stock entry report their highest production id as
        // the line's last box.
        if (!recusa && !r.Nulo(i, 7))
            resumo.UltimaCaixa(linha, std::stoll(r.Texto(i, 7)));
    }
}

std::string LinhasSemContagens(TConexaoPainel& c, const TResumoDia& resumo, std::string& agora) {
    c.Garante();
    const std::string etiqueta =
        c.TemEtiquetas() ? "(select ee.id_etiqueta_enviada from orvel_pcp.etiqueta_enviada ee\n"
                           "  where ee.id_producao_automatica = u.id_producao_automatica\n"
                           "     or (u.id_lote_entrada is not null and ee.id_lote_entrada = u.id_lote_entrada)\n"
                           "  order by ee.id_etiqueta_enviada desc limit 1)"
                         : "null::bigint";
    // Each line's last box of today, as the day's counts know it: its row is read by its key.
    std::string linhas = "{", ultimas = "{";
    for (const auto& [linha, id] : resumo.UltimasCaixas()) {
        linhas += (linhas.size() > 1 ? "," : "") + std::to_string(linha);
        ultimas += (ultimas.size() > 1 ? "," : "") + std::to_string(id);
    }
    linhas += "}";
    ultimas += "}";
    const std::string sql = std::string(
        "with ultimas as (select * from unnest($1::bigint[], $2::bigint[]) x(id_linha_producao, id_producao_automatica)),\n"
        "estado as (\n"
        "  select distinct on (e.id_linha_producao) e.*,\n"
        "         e.batimento < localtimestamp(3) - interval '30 seconds' silenciosa\n"
        "    from orvel_pcp.estado_estacao e\n"
        "   order by e.id_linha_producao, e.batimento desc)\n"
        "select coalesce(json_agg(json_build_object(\n"
        "  'id_linha_producao', l.id_linha_producao, 'codigo_empresa', l.codigo_empresa,\n"
        "  'linha', l.descricao, 'equipamento', l.fornecedor_esteira_automat,\n"
        "  'situacao', case when e.estado is null then 'sem_estacao'\n"
        "                   when e.silenciosa and e.estado <> 'parada' then 'silenciosa'\n"
        "                   else e.estado end,\n"
        "  'estado', e.estado, 'estacao', e.nome_estacao,\n"
        "  'desde', to_char(e.desde, 'YYYY-MM-DD\"T\"HH24:MI:SS'),\n"
        "  'batimento', to_char(e.batimento, 'YYYY-MM-DD\"T\"HH24:MI:SS'),\n"
        "  'estado_impressora', e.estado_impressora, 'estado_balanca', e.estado_balanca, 'versao', e.versao,\n"
        "  'ultima_caixa', (select json_build_object('id_producao_automatica', u.id_producao_automatica,\n"
        "                     'data', to_char(u.data_criacao, 'YYYY-MM-DD\"T\"HH24:MI:SS'),\n"
        "                     'numero_caixa', u.numero_caixa, 'codigo_produto', u.codigo_produto,\n"
        "                     'produto', u.descricao, 'peso_liquido', u.peso,\n"
        "                     'id_etiqueta_enviada', ") + etiqueta + ")\n"
        "                   from (select pa.id_producao_automatica, pa.id_lote_entrada, pa.data_criacao,\n"
        "                                le.numero_caixa, le.peso, pr.codigo_produto, pr.descricao\n"
        "                           from orvel_pcp.producao_automatica pa\n"
        "                           join orvel_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
        "                           join orvel_ven.produto pr on pr.sequencial_produto = le.sequencial_produto\n"
        "                          where pa.id_producao_automatica = (select x.id_producao_automatica from ultimas x\n"
        "                                                              where x.id_linha_producao = l.id_linha_producao)) u)\n"
        ") order by l.descricao, l.id_linha_producao), '[]'::json)::text,\n"
        "  to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI')\n"
        "  from orvel_pcp.linha_producao l\n"
        "  left join estado e on e.id_linha_producao = l.id_linha_producao\n"
        " where l.ativa = 1 and l.utiliza_esteira_automatizada = 1";
    // The SQL only varies with TemEtiquetas, so at most two prepared statements come from here.
    // agora receives the server's current time as "YYYY-MM-DD HH24:MI".
    const TResultadoPg r = c.ExecutaPreparado(sql, {linhas, ultimas});
    agora = r.Texto(0, 1);
    return r.Texto(0, 0);
}

std::string Linhas(TConexaoPainel& c) {
    TResumoDia resumo;
    ResumoDia(c, resumo);
    std::string agora;
    std::string linhas = LinhasSemContagens(c, resumo, agora);
    // Past midnight between the two statements: the new day's counts.
    if (agora.compare(0, 10, resumo.Dia()) != 0) {
        ResumoDia(c, resumo);
        linhas = LinhasSemContagens(c, resumo, agora);
    }
    return resumo.CompletaLinhas(linhas, agora);
}

std::string Produtos(TConexaoPainel& c) {
    const std::string sql = std::string(
        "with pesos as materialized (\n"
        "  select le.sequencial_produto, le.peso peso_liquido, coalesce(le.peso_padrao_real, le.peso) peso,\n"
        "         le.id_item_tabela_pcp\n"
        "    from orvel_pcp.producao_automatica pa\n"
        "    join orvel_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
        "   where pa.data_criacao >= ") + kHoje + "\n"
        "     and coalesce(pa.mensagem_erro, '') not like 'ERROR\\_%'),\n"
        "p as (\n"
        "  select sequencial_produto, count(*) n, round(avg(peso), 3) media,\n"
        "         round(sum(greatest(peso - peso_liquido, 0)), 3) sobrepeso, min(peso) menor, max(peso) maior,\n"
        "         array_agg(distinct id_item_tabela_pcp) itens\n"
        "    from pesos group by sequencial_produto),\n"
        "f as (\n"
        "  select p.*,\n"
        "         (select min(it.limite_minimo_peso) from orvel_pcp.item_tabela_pcp it\n"
        "           where it.id_item_tabela_pcp = any(p.itens)) limite_minimo,\n"
        "         (select max(it.limite_maximo_peso) from orvel_pcp.item_tabela_pcp it\n"
        "           where it.id_item_tabela_pcp = any(p.itens)) limite_maximo\n"
        "    from p),\n"
        // 20 classes over the weights and the limits; the 21st takes the top of the range.
        "r as (\n"
        "  select f.*, least(f.menor, coalesce(f.limite_minimo, f.menor)) inicio,\n"
        "         case when greatest(f.maior, coalesce(f.limite_maximo, f.maior)) > least(f.menor, coalesce(f.limite_minimo, f.menor))\n"
        "              then (greatest(f.maior, coalesce(f.limite_maximo, f.maior))\n"
        "                    - least(f.menor, coalesce(f.limite_minimo, f.menor))) / 20.0\n"
        "              else 0.1 end passo\n"
        "    from f),\n"
        "h as (\n"
        "  select w.sequencial_produto, least(20, floor((w.peso - r.inicio) / r.passo))::int classe, count(*) n\n"
        "    from pesos w join r using (sequencial_produto) group by 1, 2)\n"
        "select coalesce(json_agg(json_build_object(\n"
        "  'sequencial_produto', r.sequencial_produto, 'codigo_produto', pr.codigo_produto, 'produto', pr.descricao,\n"
        "  'peso_padrao', case when pr.tipo_peso_padrao = 'V' then pr.peso_liquido end,\n"
        "  'limite_minimo', r.limite_minimo, 'limite_maximo', r.limite_maximo,\n"
        "  'media', r.media, 'caixas', r.n,\n"
        "  'sobrepeso', case when pr.tipo_peso_padrao = 'V' then r.sobrepeso end,\n"
        "  'inicio', r.inicio, 'passo', round(r.passo, 6),\n"
        "  'classes', (select json_agg(coalesce(h.n, 0) order by g)\n"
        "                from generate_series(0, 20) g\n"
        "                left join h on h.sequencial_produto = r.sequencial_produto and h.classe = g))\n"
        "  order by pr.descricao), '[]'::json)::text\n"
        "  from r join orvel_ven.produto pr on pr.sequencial_produto = r.sequencial_produto";
    return c.Executa(sql.c_str()).Texto(0, 0);
}

std::string Graficos(const TResumoDia& resumo, const std::string& produtos) {
    const QJsonObject o{{QStringLiteral("faixas"), resumo.FaixasJson()},
                        {QStringLiteral("recusas"), resumo.RecusasJson()},
                        {QStringLiteral("produtos"), QJsonDocument::fromJson(QByteArray::fromStdString(produtos)).array()}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

std::string Graficos(TConexaoPainel& c) {
    TResumoDia resumo;
    ResumoDia(c, resumo);
    std::string agora;
    // The lines' names for the slots.
    resumo.CompletaLinhas(LinhasSemContagens(c, resumo, agora), agora);
    return Graficos(resumo, Produtos(c));
}

std::string Caixa(TConexaoPainel& c, const std::string& termo) {
    c.Garante();
    const std::string etiquetas =
        c.TemEtiquetas()
            ? "coalesce((select json_agg(json_build_object('id_etiqueta_enviada', ee.id_etiqueta_enviada,\n"
              "     'data_envio', to_char(ee.data_envio, 'YYYY-MM-DD\"T\"HH24:MI:SS'), 'resultado', ee.resultado,\n"
              "     'motivo', ee.motivo, 'impressora', ee.impressora, 'resolucao', ee.resolucao,\n"
              "     'id_layout_exp', ee.id_layout_exp) order by ee.id_etiqueta_enviada)\n"
              "   from orvel_pcp.etiqueta_enviada ee\n"
              "  where (b.id_lote_entrada is not null and ee.id_lote_entrada = b.id_lote_entrada)\n"
              "     or ee.id_producao_automatica in (select pa.id_producao_automatica\n"
              "                                        from orvel_pcp.producao_automatica pa\n"
              "                                       where pa.id_pre_etiqueta = b.id_pre_etiqueta)), '[]'::json)"
            : "'[]'::json";
    // A box number is text; a pre-label is its number. The box's registration is its stock entry,
    // found by its number or as the pre-label's registered box.
    const std::string sql =
        "with alvo as (\n"
        "  select le.id_lote_entrada, pa.id_pre_etiqueta\n"
        "    from orvel_pcp.lote_entrada le\n"
        "    left join orvel_pcp.producao_automatica pa on pa.id_lote_entrada = le.id_lote_entrada\n"
        "   where le.numero_caixa = $1\n"
        "  union\n"
        "  select pa.id_lote_entrada, pe.id_pre_etiqueta\n"
        "    from orvel_pcp.pre_etiqueta pe\n"
        "    left join orvel_pcp.producao_automatica pa\n"
        "           on pa.id_pre_etiqueta = pe.id_pre_etiqueta and pa.id_lote_entrada is not null\n"
        "   where pe.id_pre_etiqueta = $2::bigint\n"
        "      or pe.id_alfa = $1),\n"
        "b as (select * from alvo order by id_lote_entrada nulls last limit 1)\n"
        "select json_build_object(\n"
        "  'id_pre_etiqueta', b.id_pre_etiqueta,\n"
        "  'registro', (select json_build_object('id_lote_entrada', le.id_lote_entrada,\n"
        "       'numero_caixa', le.numero_caixa, 'codigo_produto', pr.codigo_produto, 'produto', pr.descricao,\n"
        "       'id_tabela_pcp', le.id_tabela_pcp, 'ordem', t.descricao, 'id_item_tabela_pcp', le.id_item_tabela_pcp,\n"
        "       'id_lote_separacao', pe.id_lote_separacao, 'posicao_lote', pe.sequencia_etiqueta,\n"
        "       'amostra', pe.amostra,\n"
        "       'peso_liquido', le.peso, 'tara', le.tara_total, 'peso_padrao_real', le.peso_padrao_real,\n"
        "       'pecas', le.quantidade, 'id_linha_producao', le.id_linha_producao, 'linha', l.descricao,\n"
        "       'data_producao', to_char(le.data_producao, 'YYYY-MM-DD'),\n"
        "       'data_validade', to_char(le.data_validade, 'YYYY-MM-DD'),\n"
        "       'data_abate', to_char(le.data_abate, 'YYYY-MM-DD'),\n"
        "       'data_criacao', to_char(le.data_criacao, 'YYYY-MM-DD\"T\"HH24:MI:SS'))\n"
        "     from orvel_pcp.lote_entrada le\n"
        "     join orvel_ven.produto pr on pr.sequencial_produto = le.sequencial_produto\n"
        "     left join orvel_pcp.tabela_pcp t on t.id_tabela_pcp = le.id_tabela_pcp\n"
        "     left join orvel_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = b.id_pre_etiqueta\n"
        "     left join orvel_pcp.linha_producao l on l.id_linha_producao = le.id_linha_producao\n"
        "    where le.id_lote_entrada = b.id_lote_entrada),\n"
        "  'etiquetas', " + etiquetas + ",\n"
        "  'eventos', coalesce((select json_agg(json_build_object('id_producao_automatica', pa.id_producao_automatica,\n"
        "       'data', to_char(pa.data_criacao, 'YYYY-MM-DD\"T\"HH24:MI:SS'), 'mensagem', pa.mensagem_erro,\n"
        "       'id_linha_producao', pa.id_linha_producao, 'id_lote_entrada', pa.id_lote_entrada)\n"
        "       order by pa.id_producao_automatica)\n"
        "     from orvel_pcp.producao_automatica pa\n"
        "    where pa.id_pre_etiqueta = b.id_pre_etiqueta\n"
        "       or (b.id_lote_entrada is not null and pa.id_lote_entrada = b.id_lote_entrada)), '[]'::json)\n"
        ")::text from b";
    // A pre-label is looked for by its number only when the text is one.
    std::optional<std::string> numero;
    // Eighteen digits always fit a bigint, so the cast of $2 cannot overflow. Any other text
    // passes null, which no pre-label id equals, leaving the search to the box number and id_alfa.
    if (!termo.empty() && termo.size() <= 18 && termo.find_first_not_of("0123456789") == std::string::npos)
        numero = termo;
    const TResultadoPg r = c.Executa(sql.c_str(), {termo, numero});
    return r.Linhas() ? r.Texto(0, 0) : std::string("null");
}

bool Etiqueta(TConexaoPainel& c, std::int64_t id, QByteArray& zpl, int& pontosPorMm) {
    c.Garante();
    if (!c.TemEtiquetas())
        return false;
    const TResultadoPg r = c.Executa(
        "select zpl, coalesce(resolucao, 8)::text from orvel_pcp.etiqueta_enviada where id_etiqueta_enviada = $1::bigint",
        {std::to_string(id)}, true);
    // False both when the labels table is absent and when no label has this id.
    if (!r.Linhas())
        return false;
    zpl = r.Bytes(0, 0);
    // Binary results: the smallint arrives as text because of the cast.
    pontosPorMm = std::atoi(r.Texto(0, 1).c_str());
    return true;
}

} // namespace ConsultasPainel
