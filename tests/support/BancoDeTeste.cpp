/*
 * Gives each test a throwaway PostgreSQL database, cloned from a template on the server named by
 * ORVEL_TEST_PG, with the template's database-level settings copied onto it, and optionally filled
 * with demo data by the project's db-create script. BancoDeTeste keeps one admin connection for
 * Executa, Valor and Linhas, which report SQL errors as non-fatal gtest failures. TesteComBanco
 * builds one per test in SetUp, opens a second connection, sets company 1 on it and registers it
 * as Data_Base. TearDown undoes this in reverse, and the database is dropped with force last.
 */
#include "BancoDeTeste.h"

#include "Database.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <libpq-fe.h>
#include <unistd.h>

namespace {
// An empty value means no test server is configured; Disponivel and SetUp rely on that.
QString Servidor() { return qEnvironmentVariable("ORVEL_TEST_PG"); }
QString Template() {
    const QString t = qEnvironmentVariable("ORVEL_TEST_TEMPLATE");
    return t.isEmpty() ? QStringLiteral("orvel_template") : t;
}

QString ConninfoBanco(const QString& banco) { return Servidor() + QStringLiteral(" dbname=") + banco; }

// Returns the result even on failure, so the caller must always PQclear it. A SQL error only adds
// a non-fatal failure, so the test goes on.
PGresult* ExecutaOuFalha(PGconn* c, const QString& sql) {
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    // A test that restarted the server goes on with the fixture's connection logged in again.
    if (PQstatus(c) == CONNECTION_BAD) {
        PQclear(r);
        // PQreset reconnects with the original parameters, and the statement is retried once; a
        // second failure is reported like any other error.
        PQreset(c);
        r = PQexec(c, sql.toUtf8().constData());
    }
    const auto st = PQresultStatus(r);
    // Any other status counts as a failure, including an empty query.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        ADD_FAILURE() << "SQL failed: " << PQresultErrorMessage(r) << "\n" << sql.toStdString();
    }
    return r;
}

QString RaizProjeto() {
    // tests run from the build tree; the sources are one level up from it by default
    const QString r = qEnvironmentVariable("ORVEL_ROOT");
    return r.isEmpty() ? QStringLiteral(ORVEL_SOURCE_DIR) : r;
}
} // namespace

bool BancoDeTeste::Disponivel() { return !Servidor().isEmpty(); }

BancoDeTeste::BancoDeTeste(bool demo) {
    // The counter is shared by all instances in the process, and the pid separates parallel test
    // processes. Since fetchAndAdd returns the old value, the third database of pid 4242 is named
    // orvel_t_4242_2.
    static QAtomicInt contador;
    FNome = QStringLiteral("orvel_t_%1_%2").arg(getpid()).arg(contador.fetchAndAddRelaxed(1));
    // Creating and dropping go through the "postgres" database, since no session may be connected
    // to a database being cloned into or dropped.
    PGconn* servidor = PQconnectdb(ConninfoBanco(QStringLiteral("postgres")).toUtf8().constData());
    // On failure, FAdmin stays null and no database is created.
    if (PQstatus(servidor) != CONNECTION_OK) {
        ADD_FAILURE() << "test server unreachable (ORVEL_TEST_PG=" << Servidor().toStdString()
                      << "): " << PQerrorMessage(servidor);
        PQfinish(servidor);
        return;
    }
    PQclear(ExecutaOuFalha(servidor, QStringLiteral("create database \"%1\" template \"%2\"").arg(FNome, Template())));
    // Database-level settings (search path, date style) are not copied with the template.
    PGresult* config = ExecutaOuFalha(
        servidor, QStringLiteral("select unnest(s.setconfig) from pg_db_role_setting s join pg_database d on d.oid = s.setdatabase "
                                 "where d.datname = '%1' and s.setrole = 0").arg(Template()));
    // Each setconfig entry is "name=value", split at its first '='. For example, "DateStyle=ISO,
    // DMY" becomes "set DateStyle = ISO, DMY", with the value passed unquoted.
    for (int i = 0; i < PQntuples(config); ++i) {
        const QString ajuste = QString::fromUtf8(PQgetvalue(config, i, 0));
        const int p = int(ajuste.indexOf(QLatin1Char('=')));
        PQclear(ExecutaOuFalha(servidor, QStringLiteral("alter database \"%1\" set %2 = %3")
                                             .arg(FNome, ajuste.left(p), ajuste.mid(p + 1))));
    }
    PQclear(config);
    PQfinish(servidor);
    // The script gets the new database's conninfo and may run up to two minutes. Its merged stdout
    // and stderr go into the failure message.
    if (demo) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QDir(RaizProjeto()).filePath(QStringLiteral("scripts/db-create")),
                {Conninfo(), QStringLiteral("--demo")});
        p.waitForFinished(120000);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            ADD_FAILURE() << "db-create --demo failed: " << p.readAll().toStdString();
    }
    // The admin connection's status is not checked here; a bad connection shows up as a failed
    // statement in the helpers.
    FAdmin = PQconnectdb(Conninfo().toUtf8().constData());
}

// The admin connection is closed first. The forced drop then ends any other session still open,
// and its result is not checked, so teardown never fails a test.
BancoDeTeste::~BancoDeTeste() {
    if (FAdmin)
        PQfinish(FAdmin);
    PGconn* servidor = PQconnectdb(ConninfoBanco(QStringLiteral("postgres")).toUtf8().constData());
    if (PQstatus(servidor) == CONNECTION_OK)
        PQclear(PQexec(servidor, QStringLiteral("drop database if exists \"%1\" with (force)").arg(FNome).toUtf8().constData()));
    PQfinish(servidor);
}

QString BancoDeTeste::Conninfo() const { return ConninfoBanco(FNome); }

PGconn* BancoDeTeste::NovaConexao() const { return AbreConexaoPg(Conninfo()); }

void BancoDeTeste::Executa(const QString& sql) const { PQclear(ExecutaOuFalha(FAdmin, sql)); }

QString BancoDeTeste::Valor(const QString& sql) const {
    PGresult* r = ExecutaOuFalha(FAdmin, sql);
    QString v = QStringLiteral("<none>");
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        v = PQgetisnull(r, 0, 0) ? QStringLiteral("<null>") : QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return v;
}

// For example, rows (1,'a') and (2,NULL) give "1|a" and "2|<null>". A statement without a result
// set gives an empty list.
QStringList BancoDeTeste::Linhas(const QString& sql) const {
    PGresult* r = ExecutaOuFalha(FAdmin, sql);
    QStringList linhas;
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList cols;
            for (int j = 0; j < PQnfields(r); ++j)
                cols << (PQgetisnull(r, i, j) ? QStringLiteral("<null>") : QString::fromUtf8(PQgetvalue(r, i, j)));
            linhas << cols.join(QLatin1Char('|'));
        }
    }
    PQclear(r);
    return linhas;
}

// A fatal failure in SetUp skips the test body.
void TesteComBanco::SetUp() {
    if (!BancoDeTeste::Disponivel())
        GTEST_FAIL() << "ORVEL_TEST_PG not set: run the tests through scripts/test";
    Banco = std::make_unique<BancoDeTeste>(ComDemo());
    Conexao = Banco->NovaConexao();
    // The result is not checked; every statement the test runs through Data_Base acts for company
    // 1.
    PQclear(PQexec(Conexao, "select pkg_orvel.set_empresa(1)"));
    DataBase = std::make_unique<TDatabase>(QStringLiteral("Data_Base"));
    DataBase->SetHandle(Conexao);
    Databases::Registra(DataBase.get());
}

// The TDatabase goes before the connection it holds, and the connection closes before the database
// is dropped.
void TesteComBanco::TearDown() {
    DataBase.reset();
    if (Conexao)
        PQfinish(Conexao);
    Conexao = nullptr;
    Banco.reset();
}

// On a failed connection, ASSERT returns and the old session stays adopted. The old connection is
// finished only after Data_Base holds the new handle.
void TesteComBanco::SessaoPor(const QString& endereco) {
    PGconn* c = PQconnectdb((endereco + QStringLiteral(" user=postgres dbname=") + Banco->Nome()).toUtf8());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PQclear(PQexec(c, "select pkg_orvel.set_empresa(1)"));
    DataBase->SetHandle(c);
    PQfinish(Conexao);
    Conexao = c;
}
