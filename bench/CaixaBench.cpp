// One accepted box on a station of line 5: the box's validation, then its lot step in its own
// committed transaction, exactly as the engine's worker runs them for every reading. One set of
// step objects (line check, validation, lot separation) serves every box, so each statement is
// prepared on the server once, as in a running engine; a few untimed boxes first warm it up.
//
// Two cases on the demo plant, 2000 boxes each, one production day (today):
//   - export: product 1002 (pre-labels 55001-55300, then 60001-) to order 105 item 1052, whose
//     destination separates lots of 250 kg: every box runs the whole lot step (a new lot every
//     ninth box). Sampling is switched off, so every box is accepted.
//   - domestic: product 1001 (pre-labels 50001-50300, then 70001-) to item 1051, no lots: the lot
//     step finds the destination does not separate and returns.
// Reported per case: p50_ms and p99_ms over the boxes (wall time of validation plus lot step),
// comandos_por_caixa (statements sent per box, on average; every one the module's statement trace
// sees, begin and commit included) and comandos_max, the mean of the first and of the last 100
// boxes (a day's growing lots show there), and the goal, p99 under 10 ms. A box that is refused
// aborts the run with an error: a time measured over refusals would mean nothing.
//
// Needs the project's private PostgreSQL cluster (Unix socket) and a schema template:
//   scripts/pg start                       # scripts/pg status tells whether it already runs
//   psql "$(scripts/pg conninfo postgres)" -c "create database orvel_template"
//   scripts/db-create "$(scripts/pg conninfo orvel_template)"
//   export ORVEL_TEST_PG="$(scripts/pg conninfo postgres)"
//   export ORVEL_TEST_TEMPLATE=orvel_template     # the default
//   bin/orvel_bench_caixa
// The run clones the template into a database of its own, loads the demo plant into it
// (scripts/db-create --demo) and drops it at the end. ORVEL_BENCH_TRACE=1 also prints on stderr
// the statements of the last box of each case (and of the last one that opened a lot) and the
// time per box each statement took; the trace's own bookkeeping then counts in the times.
#include "CaixaProducao.h"
#include "Excecoes.h"
#include "LinhaProducao.h"
#include "MensagensLinha.h"
#include "LoteSeparacao.h"
#include "PlantaBench.h"
#include "Query.h"
#include "SqlEstacao.h"
#include "Transacao.h"
#include "ValidacaoCaixa.h"

#include <QCoreApplication>
#include <QHash>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kCaixas = 2000;       // measured boxes per case
constexpr int kAquecimento = 10;    // untimed boxes first: every statement of the path prepared once
constexpr int kPreEtiquetasExtras = 5000; // per product, beyond the demo's 300
constexpr double kMetaP99Ms = 10;

using PlantaBench::Servidor;
using PlantaBench::TPlanta;

// The statement trace: every statement of the module just before it runs. With the trace on, a
// statement's time is taken as the time until the next one starts (or the box ends): client-side
// handling of its result included, which is part of what a box costs anyway.
using TRelogio = std::chrono::steady_clock;
int gComandos = 0;
bool gRegistraTexto = false;
QStringList gTextos;
QString gUltimoTexto;
TRelogio::time_point gInicioUltimo;
QHash<QString, double> gTempoPorTexto; // seconds over the measured boxes, by text and run in the box
QHash<QString, int> gExecucoesNaCaixa;  // runs of each text so far in the current box

void FechaUltimoComando(TRelogio::time_point agora) {
    if (!gUltimoTexto.isEmpty())
        gTempoPorTexto[gUltimoTexto] += std::chrono::duration<double>(agora - gInicioUltimo).count();
    gUltimoTexto.clear();
}

// Every box is accepted (no samples drawn), the production day starts at midnight, so the day's
// orders are today's whatever the hour of the run, and each product has pre-labels for several
// thousand boxes on line 5.
QString AjustesPlanta() {
    return QStringLiteral(
        "update orvel_pec.destino_abate set utiliza_coleta_lote = 0;"
        "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01' where codigo_empresa = 1;"
        "update orvel_pcp.tabela_pcp set data_programacao = current_date::timestamp "
        " where data_programacao is not null;"
        "insert into orvel_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto,"
        "                                    peso_liquido, tara, pecas)"
        "select v.base + g, 'PE' || lpad((v.base + g)::text, 10, '0'), 5, v.produto, v.liquido, 0.6, v.pecas"
        "  from (values (60000, 2, 25.000, 8), (70000, 1, 20.000, 10)) v(base, produto, liquido, pecas),"
        "       generate_series(1, %1) g;"
        "analyze;").arg(kPreEtiquetasExtras);
}

// One station of line 5 as an engine holds it: its context, its steps and its box, for every box
// of the run.
struct TEstacaoBench {
    TContextoEstacao Contexto = ContextoEstacaoDaLinha(5, QStringLiteral("ORVEL-DEMO"));
    TLinhaProducao Linha;
    TValidacaoCaixa Validacao{Contexto, Linha};
    TLoteSeparacao Lote{20261216u};
    TCaixaProducao Caixa;
};

std::unique_ptr<TPlanta> gPlanta;
std::unique_ptr<TEstacaoBench> gEstacao;
bool gFalhou = false;

struct TResumo {
    QString Caso;
    double P50 = 0, P99 = 0, Comandos = 0;
};
std::vector<TResumo> gResumos;

// A reading in the layout of the line equipment, as the line simulators send it.
QString Leitura(int produto, int preEtiqueta, int pecas, int gramas) {
    return QString::fromLatin1(linha::MontaLeitura(produto, preEtiqueta, pecas, gramas));
}

struct TCaso {
    const char* Nome;
    int Produto;
    int PrimeiraDemo;   // the demo's 300 pre-labels of the product start after this id
    int PrimeiraExtra;  // and the run's own after this one
    int Pecas;
    int Gramas;
    bool SeparaLotes;
    int Proxima = 0;    // pre-labels already used: each is placed once per run

    int PreEtiqueta() {
        const int i = Proxima++;
        return i < 300 ? PrimeiraDemo + 1 + i : PrimeiraExtra + 1 + (i - 300);
    }
    bool Restam(int n) const { return Proxima + n <= 300 + kPreEtiquetasExtras; }
};

TCaso gExportacao{"exportacao_com_lotes", 1002, 55000, 60000, 8, 25600, true};
TCaso gMercadoInterno{"mercado_interno_sem_lotes", 1001, 50000, 70000, 10, 20600, false};

// Why a box that should have been accepted was not, or an empty text.
QString Recusa(const TCaixaProducao& c, const TCaso& caso) {
    if (!c.vERRO.isEmpty())
        return QStringLiteral("box %1 refused: %2").arg(c.FRetorno, c.vERRO);
    if (caso.SeparaLotes && (c.idLoteSeparacao <= 0 || c.sequenciaEtiqueta <= 0))
        return QStringLiteral("box %1 accepted without a lot: the lot step did not run").arg(c.FRetorno);
    if (!caso.SeparaLotes && c.idLoteSeparacao != 0)
        return QStringLiteral("box %1 of a domestic order was placed in lot %2").arg(c.FRetorno).arg(c.idLoteSeparacao);
    return {};
}

// One box, as the engine's cycle runs it: the box's per-cycle reset, validation, and the lot step
// in a transaction of its own.
void ColocaCaixa(TEstacaoBench& e, const QString& leitura) {
    TCaixaProducao& c = e.Caixa;
    c.LimpaVariaveis();
    c.FRetorno = leitura;
    e.Validacao.Executa(c);
    if (!c.vERRO.isEmpty())
        return;
    TTransacao t;
    e.Lote.Executa(c);
    t.Commit();
}

double Percentil(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const size_t posicao = size_t(std::ceil(q * double(v.size())));
    return v[std::clamp<size_t>(posicao, 1, v.size()) - 1];
}

void Falha(benchmark::State& state, const QString& motivo) {
    gFalhou = true;
    state.SkipWithError(motivo.toUtf8().constData());
}

void ImprimeTexto(const char* titulo, const QStringList& textos) {
    fprintf(stderr, "--- %s: %lld statements\n", titulo, static_cast<long long>(textos.size()));
    for (const QString& t : textos)
        fprintf(stderr, "  %s\n", t.simplified().left(160).toUtf8().constData());
}

void ColocaCaixas(benchmark::State& state, TCaso& caso) {
    if (Servidor().isEmpty()) {
        Falha(state, QStringLiteral("ORVEL_TEST_PG not set: start the private cluster (scripts/pg start) and export "
                                    "ORVEL_TEST_PG=\"$(scripts/pg conninfo postgres)\""));
        return;
    }
    try {
        if (!gPlanta)
            gPlanta = std::make_unique<TPlanta>(QStringLiteral("orvel_bench_caixa"), AjustesPlanta());
        if (!gEstacao) {
            gEstacao = std::make_unique<TEstacaoBench>();
            if (gEstacao->Contexto.Empresa.Vazio()) {
                Falha(state, QStringLiteral("line 5 is not selectable on the demo plant"));
                return;
            }
        }
    } catch (const std::exception& e) {
        Falha(state, QStringLiteral("set-up failed: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!caso.Restam(kAquecimento + int(state.max_iterations))) {
        Falha(state, QStringLiteral("not enough unused pre-labels left for another run of %1 boxes").arg(state.max_iterations));
        return;
    }
    TEstacaoBench& e = *gEstacao;
    const bool trace = !qEnvironmentVariableIsEmpty("ORVEL_BENCH_TRACE");

    try {
        for (int i = 0; i < kAquecimento; ++i) {
            ColocaCaixa(e, Leitura(caso.Produto, caso.PreEtiqueta(), caso.Pecas, caso.Gramas));
            if (const QString r = Recusa(e.Caixa, caso); !r.isEmpty()) {
                Falha(state, r);
                return;
            }
        }
    } catch (const std::exception& ex) {
        Falha(state, QStringLiteral("warm-up box failed: %1").arg(QString::fromUtf8(ex.what())));
        return;
    }

    std::vector<double> tempos;
    std::vector<int> comandos;
    tempos.reserve(size_t(state.max_iterations));
    comandos.reserve(size_t(state.max_iterations));
    int lotesAbertos = 0;
    QStringList textosUltimoLoteNovo;
    gRegistraTexto = trace;
    gTempoPorTexto.clear();
    for (auto _ : state) {
        const QString leitura = Leitura(caso.Produto, caso.PreEtiqueta(), caso.Pecas, caso.Gramas);
        gComandos = 0;
        gTextos.clear();
        gExecucoesNaCaixa.clear();
        const auto inicio = TRelogio::now();
        try {
            ColocaCaixa(e, leitura);
        } catch (const std::exception& ex) {
            Falha(state, QStringLiteral("box %1 failed: %2").arg(leitura, QString::fromUtf8(ex.what())));
            break;
        }
        const auto fim = TRelogio::now();
        if (trace)
            FechaUltimoComando(fim);
        const std::chrono::duration<double> gasto = fim - inicio;
        state.SetIterationTime(gasto.count());
        if (const QString r = Recusa(e.Caixa, caso); !r.isEmpty()) {
            Falha(state, r);
            break;
        }
        tempos.push_back(gasto.count() * 1000);
        comandos.push_back(gComandos);
        if (caso.SeparaLotes && e.Caixa.sequenciaEtiqueta == 1) {
            ++lotesAbertos;
            textosUltimoLoteNovo = gTextos;
        }
    }
    gRegistraTexto = false;
    if (state.error_occurred() || tempos.empty())
        return;

    const size_t n = tempos.size();
    const size_t k = std::min<size_t>(100, n);
    const double p50 = Percentil(tempos, 0.50);
    const double p99 = Percentil(tempos, 0.99);
    const double mediaComandos = double(std::accumulate(comandos.begin(), comandos.end(), 0LL)) / double(n);
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["meta_p99_ms"] = kMetaP99Ms;
    state.counters["comandos_por_caixa"] = mediaComandos;
    state.counters["comandos_max"] = *std::max_element(comandos.begin(), comandos.end());
    state.counters["media_100_primeiras_ms"] = std::accumulate(tempos.begin(), tempos.begin() + long(k), 0.0) / double(k);
    state.counters["media_100_ultimas_ms"] = std::accumulate(tempos.end() - long(k), tempos.end(), 0.0) / double(k);
    if (caso.SeparaLotes)
        state.counters["lotes_abertos"] = lotesAbertos;
    gResumos.push_back({QString::fromLatin1(caso.Nome), p50, p99, mediaComandos});

    if (trace) {
        ImprimeTexto((std::string(caso.Nome) + ", last box").c_str(), gTextos);
        if (!textosUltimoLoteNovo.isEmpty())
            ImprimeTexto((std::string(caso.Nome) + ", last box that opened a lot").c_str(), textosUltimoLoteNovo);
        std::vector<std::pair<double, QString>> porTexto;
        for (auto it = gTempoPorTexto.cbegin(); it != gTempoPorTexto.cend(); ++it)
            porTexto.emplace_back(it.value(), it.key());
        std::sort(porTexto.begin(), porTexto.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        fprintf(stderr, "--- %s, time per box by statement (ms, mean over the measured boxes)\n", caso.Nome);
        for (const auto& [segundos, texto] : porTexto)
            fprintf(stderr, "  %8.3f  %s\n", segundos * 1000 / double(n), texto.simplified().left(120).toUtf8().constData());
    }
}

void BM_CaixaExportacaoComLotes(benchmark::State& state) { ColocaCaixas(state, gExportacao); }
void BM_CaixaMercadoInternoSemLotes(benchmark::State& state) { ColocaCaixas(state, gMercadoInterno); }
BENCHMARK(BM_CaixaExportacaoComLotes)->Iterations(kCaixas)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaixaMercadoInternoSemLotes)->Iterations(kCaixas)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    DefineMonitorComandos([](const QString&, const QString& comando) {
        ++gComandos;
        if (gRegistraTexto) {
            const auto agora = TRelogio::now();
            FechaUltimoComando(agora);
            gTextos << comando;
            // A text run twice in a box (the lot step's pre-label search) is timed per run.
            const int vez = ++gExecucoesNaCaixa[comando];
            gUltimoTexto = vez == 1 ? comando : QStringLiteral("(run %1) ").arg(vez) + comando;
            gInicioUltimo = agora;
        }
    });
    int r = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        fprintf(stderr, "benchmark failed: %s\n", e.what());
        r = 1;
    }
    benchmark::Shutdown();
    DefineMonitorComandos({});
    // The steps' statements go before the connection, the connection before the database.
    gEstacao.reset();
    gPlanta.reset();
    for (const TResumo& s : gResumos)
        printf("%-28s p50 %.2f ms, p99 %.2f ms (goal: p99 under %.0f ms: %s), %.1f statements per box\n",
               s.Caso.toUtf8().constData(), s.P50, s.P99, kMetaP99Ms, s.P99 < kMetaP99Ms ? "met" : "NOT met", s.Comandos);
    if (gFalhou)
        r = 1;
    return r;
}
