// The station's event grid against a quiet day (200 events) and a very busy one (200 000):
// - opening the grid (refresh + first page): paging makes both take the same order of time;
// - one page near the top of the busy day (its newest rows) and near its bottom (its oldest), with
//   the last row's key bound as the bigint it is and, for comparison, as a float: the bigint keeps
//   a page the same price anywhere in the day, the float makes the server read the day from the top
//   down to the page;
// - one more page in a grid that already holds 600 or 3 700 rows, with rows measured once as they
//   arrive and, for comparison, with a header that sizes every row to its contents (which measures
//   every loaded row again at each page).
// Compare the ratios within one run (the machine is shared). Needs the private cluster:
// ORVEL_TEST_PG names the server and ORVEL_TEST_TEMPLATE (default orvel_template) the schema
// template. Runs without a screen (offscreen platform unless QT_QPA_PLATFORM says otherwise).
#include "Database.h"
#include "ModeloEventos.h"
#include "Query.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <memory>

namespace {
QString Servidor() { return qEnvironmentVariable("ORVEL_TEST_PG"); }

void Executa(PGconn* c, const QString& sql) {
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    const QString erro = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(erro.toStdString());
}

// One database for the whole run: 200 events on 14/03/2024 (line 5) and 200 000 on 15/03/2024.
struct TBancoBench {
    QString Nome = QStringLiteral("orvel_bench_%1").arg(getpid());
    PGconn* Conexao = nullptr;
    std::unique_ptr<TDatabase> Db;

    TBancoBench() {
        const QString modelo = qEnvironmentVariableIsEmpty("ORVEL_TEST_TEMPLATE") ? QStringLiteral("orvel_template")
                                                                                    : qEnvironmentVariable("ORVEL_TEST_TEMPLATE");
        PGconn* adm = AbreConexaoPg(Servidor() + QStringLiteral(" dbname=postgres"));
        try {
            Executa(adm, QStringLiteral("create database \"%1\" template \"%2\"").arg(Nome, modelo));
        } catch (...) {
            PQfinish(adm);
            throw;
        }
        PQfinish(adm);
        // From here on the database exists: a failure drops it before it leaves the constructor.
        try {
            Carrega();
        } catch (...) {
            Libera();
            throw;
        }
    }
    void Carrega() {
        Conexao = AbreConexaoPg(Servidor() + QStringLiteral(" dbname=") + Nome);
        Executa(Conexao, QStringLiteral("set search_path = orvel, public"));
        Executa(Conexao, QStringLiteral(
            "insert into orvel_fis.empresa (codigo_empresa, razao_social) values (1, 'Bench') on conflict do nothing;"
            "insert into orvel_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, utiliza_esteira_automatizada) "
            "values (5, 1, 'Linha bench', 1);"
            "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) "
            "select 5, timestamp '2024-03-14 06:00:00' + g * interval '1 minute', 'ERROR_0012: caixa ' || g "
            "  from generate_series(1, 200) g;"
            "insert into orvel_pcp.producao_automatica (id_linha_producao, data_criacao, mensagem_erro) "
            "select 5, timestamp '2024-03-15 00:00:00' + g * interval '400 milliseconds', 'ERROR_0012: caixa ' || g "
            "  from generate_series(1, 200000) g;"
            "analyze orvel_pcp.producao_automatica;"));
        Db = std::make_unique<TDatabase>(QStringLiteral("Data_Base"));
        Db->SetHandle(Conexao);
        Databases::Registra(Db.get());
    }
    ~TBancoBench() { Libera(); }
    void Libera() {
        if (Db) {
            Databases::Remove(Db.get());
            Db.reset();
        }
        if (Conexao)
            PQfinish(Conexao);
        Conexao = nullptr;
        PGconn* adm = PQconnectdb((Servidor() + QStringLiteral(" dbname=postgres")).toUtf8().constData());
        PGresult* r = PQexec(adm, QStringLiteral("drop database if exists \"%1\" with (force)").arg(Nome).toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            fprintf(stderr, "orvel_bench_grade: database %s left behind: %s", qPrintable(Nome), PQerrorMessage(adm));
        PQclear(r);
        PQfinish(adm);
    }
};

// The run's database: made by the first benchmark that needs it and dropped by main, while the
// application object and the registry of connections still exist. Left to the exit handlers it
// would go after the registry (made during its construction, so destroyed before it) and remove
// itself from a registry that is gone.
std::unique_ptr<TBancoBench> bancoDaExecucao;

TBancoBench* Banco() {
    if (!bancoDaExecucao)
        bancoDaExecucao = std::make_unique<TBancoBench>();
    return bancoDaExecucao.get();
}

void AbreGrade(benchmark::State& state, int dia) {
    if (Servidor().isEmpty()) {
        state.SkipWithError("ORVEL_TEST_PG not set: start the private cluster (scripts/pg start) and export "
                            "ORVEL_TEST_PG=\"$(scripts/pg conninfo postgres)\"");
        return;
    }
    Banco();
    TModeloEventos modelo;
    const TDateTime data = DateFromQt(QDate(2024, 3, dia));
    for (auto _ : state) {
        modelo.Abre(data, 5);
        benchmark::DoNotOptimize(modelo.rowCount());
    }
    state.counters["linhas_na_grade"] = modelo.rowCount();
}

void BM_GradeDia200Eventos(benchmark::State& state) { AbreGrade(state, 14); }
void BM_GradeDia200000Eventos(benchmark::State& state) { AbreGrade(state, 15); }
BENCHMARK(BM_GradeDia200Eventos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeDia200000Eventos)->Unit(benchmark::kMillisecond);

qint64 ValorInteiro(const QString& sql) {
    PGresult* r = PQexec(Banco()->Conexao, sql.toUtf8().constData());
    const qint64 v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : 0;
    PQclear(r);
    return v;
}

// One page of the busy day after the row `paginas` pages from the top (newest) or from the bottom.
void Pagina(benchmark::State& state, bool pertoDoFim, bool chaveReal) {
    if (Servidor().isEmpty()) {
        state.SkipWithError("ORVEL_TEST_PG not set (see the top of this file)");
        return;
    }
    Banco();
    const QString dia = QStringLiteral(" from orvel_pcp.producao_automatica where data_criacao >= '2024-03-15' "
                                       "and data_criacao < '2024-03-16'");
    const qint64 maisNovo = ValorInteiro(QStringLiteral("select max(id_producao_automatica)") + dia);
    const qint64 maisAntigo = ValorInteiro(QStringLiteral("select min(id_producao_automatica)") + dia);
    const qint64 margem = 10 * TModeloEventos::TamanhoPagina;
    const qint64 ultimo = pertoDoFim ? maisAntigo + margem : maisNovo - margem;
    TQuery q;
    TModeloEventos::PreparaPagina(q, DateFromQt(QDate(2024, 3, 15)), 5, ultimo);
    if (chaveReal)
        q.ParamByName(QStringLiteral("ultimo_id")).SetAsFloat(double(ultimo));
    for (auto _ : state) {
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        q.Close();
    }
    state.counters["linhas_abaixo"] = double(ultimo - maisAntigo);
}
BENCHMARK_CAPTURE(Pagina, topo_chave_bigint, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pagina, fim_chave_bigint, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pagina, topo_chave_float, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pagina, fim_chave_float, true, true)->Unit(benchmark::kMillisecond);

// The grid's refresh after a box on the busy day: one new event each round, read as the rows newer
// than those shown (what the station does) or, for comparison, by reopening the grid on its first
// page. The new event's insert is outside the timing.
void AtualizacaoAposCaixa(benchmark::State& state, bool reabre) {
    if (Servidor().isEmpty()) {
        state.SkipWithError("ORVEL_TEST_PG not set (see the top of this file)");
        return;
    }
    Banco();
    TModeloEventos modelo;
    const TDateTime data = DateFromQt(QDate(2024, 3, 15));
    modelo.Abre(data, 5);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Executa(Banco()->Conexao, QStringLiteral("insert into orvel_pcp.producao_automatica (id_linha_producao, "
                                                 "data_criacao, mensagem_erro) values (5, '2024-03-15 23:59:59', "
                                                 "'ERROR_0012: nova %1')").arg(++n));
        state.ResumeTiming();
        if (reabre)
            modelo.Abre(data, 5);
        else
            modelo.AtualizaNovas();
        benchmark::DoNotOptimize(modelo.rowCount());
    }
    state.counters["linhas_na_grade"] = modelo.rowCount();
}
BENCHMARK_CAPTURE(AtualizacaoAposCaixa, linhas_novas, false)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AtualizacaoAposCaixa, reabre_primeira_pagina, true)->Iterations(200)->Unit(benchmark::kMillisecond);

// One more page in a grid already holding state.range(0) rows of the busy day.
void PaginaNaGrade(benchmark::State& state, bool medeTodasAsLinhas) {
    if (Servidor().isEmpty()) {
        state.SkipWithError("ORVEL_TEST_PG not set (see the top of this file)");
        return;
    }
    Banco();
    TModeloEventos modelo;
    QTableView grade;
    grade.setModel(&modelo);
    grade.setItemDelegate(new TDesenhoCelulaEvento(&grade));
    grade.setWordWrap(true);
    if (medeTodasAsLinhas)
        grade.verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    else
        new TAlturaLinhasEvento(&grade);
    for (int c = 0; c < TModeloEventos::QuantidadeColunas; ++c)
        grade.setColumnWidth(c, TModeloEventos::LarguraColuna(c));
    grade.resize(1000, 600);
    grade.show();
    modelo.Abre(DateFromQt(QDate(2024, 3, 15)), 5);
    while (modelo.rowCount() < state.range(0))
        modelo.fetchMore(QModelIndex());
    // The header's length settles every size it still owes, as painting the grid would.
    benchmark::DoNotOptimize(grade.verticalHeader()->length());
    for (auto _ : state) {
        modelo.fetchMore(QModelIndex());
        benchmark::DoNotOptimize(grade.verticalHeader()->length());
    }
    state.counters["linhas_na_grade"] = modelo.rowCount();
}
BENCHMARK_CAPTURE(PaginaNaGrade, medidas_ao_chegar, false)->Arg(600)->Arg(3700)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaginaNaGrade, todas_medidas_a_cada_pagina, true)->Arg(600)->Arg(3700)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int r = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        fprintf(stderr, "benchmark failed: %s\n", e.what());
        r = 1;
    }
    bancoDaExecucao.reset();
    benchmark::Shutdown();
    return r;
}
