// Opening the station's event grid (refresh + first page) on a quiet day and on a very busy one.
// Paging should make both take the same order of time. Needs the private cluster: ORVEL_TEST_PG
// names the server and ORVEL_TEST_TEMPLATE (default orvel_template) the schema template.
#include "Database.h"
#include "ModeloEventos.h"

#include <QCoreApplication>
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
        Executa(adm, QStringLiteral("create database \"%1\" template \"%2\"").arg(Nome, modelo));
        PQfinish(adm);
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
    ~TBancoBench() {
        Databases::Remove(Db.get());
        Db.reset();
        PQfinish(Conexao);
        PGconn* adm = AbreConexaoPg(Servidor() + QStringLiteral(" dbname=postgres"));
        PQclear(PQexec(adm, QStringLiteral("drop database if exists \"%1\" with (force)").arg(Nome).toUtf8().constData()));
        PQfinish(adm);
    }
};

TBancoBench* Banco() {
    static std::unique_ptr<TBancoBench> b;
    if (!b)
        b = std::make_unique<TBancoBench>();
    return b.get();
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
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int r = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        fprintf(stderr, "benchmark failed: %s\n", e.what());
        r = 1;
    }
    benchmark::Shutdown();
    return r;
}
