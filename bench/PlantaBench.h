#pragma once
// The demo plant in a database of a benchmark's own, its connection adopted as the module's
// "Data_Base" with company 1 selected: what every benchmark that runs the module's statements
// against the private cluster starts from.
//
// The database is cloned from the schema template (ORVEL_TEST_PG names the server, ORVEL_TEST_TEMPLATE
// the template, orvel_template by default), the demo plant is loaded into it (scripts/db-create
// --demo, found from ORVEL_ROOT: the environment's, else the compile definition) and the caller's
// own adjustments run after that. The database is dropped when the plant is destroyed.
#include "Database.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace PlantaBench {

inline QString Servidor() { return qEnvironmentVariable("ORVEL_TEST_PG"); }
inline QString Modelo() {
    const QString t = qEnvironmentVariable("ORVEL_TEST_TEMPLATE");
    return t.isEmpty() ? QStringLiteral("orvel_template") : t;
}
inline QString Raiz() {
    const QString r = qEnvironmentVariable("ORVEL_ROOT");
    return r.isEmpty() ? QStringLiteral(ORVEL_ROOT) : r;
}

inline PGresult* ExecutaPg(PGconn* c, const QString& sql) {
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const std::string erro = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(erro + "\n" + sql.toStdString());
    }
    return r;
}
inline void Executa(PGconn* c, const QString& sql) { PQclear(ExecutaPg(c, sql)); }

class TPlanta {
public:
    // `prefixo` names the database (the process id is appended, so two runs never meet);
    // `ajustes` runs on the plant once the demo is loaded, before the connection becomes the
    // module's.
    TPlanta(const QString& prefixo, const QString& ajustes)
        : Nome(QStringLiteral("%1_%2").arg(prefixo).arg(getpid())) {
        try {
            Cria(ajustes);
        } catch (...) {
            Libera();
            throw;
        }
    }
    ~TPlanta() { Libera(); }
    TPlanta(const TPlanta&) = delete;
    TPlanta& operator=(const TPlanta&) = delete;

    QString Conninfo() const { return Servidor() + QStringLiteral(" dbname=") + Nome; }

    const QString Nome;
    PGconn* Conexao = nullptr; // the module's "Data_Base" (adopted, so owned here)
    std::unique_ptr<TDatabase> Db;

private:
    void Cria(const QString& ajustes) {
        PGconn* adm = AbreConexaoPg(Servidor() + QStringLiteral(" dbname=postgres"));
        QStringList configuracoes;
        try {
            Executa(adm, QStringLiteral("create database \"%1\" template \"%2\"").arg(Nome, Modelo()));
            FCriado = true;
            // Database-level settings (search path, date style) do not come with the template.
            PGresult* r = ExecutaPg(adm, QStringLiteral(
                "select unnest(s.setconfig) from pg_db_role_setting s join pg_database d on d.oid = s.setdatabase "
                "where d.datname = '%1' and s.setrole = 0").arg(Modelo()));
            for (int i = 0; i < PQntuples(r); ++i)
                configuracoes << QString::fromUtf8(PQgetvalue(r, i, 0));
            PQclear(r);
            for (const QString& a : configuracoes) {
                const int p = int(a.indexOf(QLatin1Char('=')));
                Executa(adm, QStringLiteral("alter database \"%1\" set %2 = %3").arg(Nome, a.left(p), a.mid(p + 1)));
            }
        } catch (...) {
            PQfinish(adm);
            throw;
        }
        PQfinish(adm);

        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QDir(Raiz()).filePath(QStringLiteral("scripts/db-create")), {Conninfo(), QStringLiteral("--demo")});
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("db-create --demo failed: " + p.readAll().toStdString());

        Conexao = AbreConexaoPg(Conninfo());
        if (!ajustes.isEmpty())
            Executa(Conexao, ajustes);
        Executa(Conexao, QStringLiteral("select pkg_orvel.set_empresa(1)"));
        Db = std::make_unique<TDatabase>(QStringLiteral("Data_Base"));
        Db->SetHandle(Conexao);
        Databases::Registra(Db.get());
    }
    void Libera() {
        if (Db) {
            Databases::Remove(Db.get());
            Db.reset();
        }
        if (Conexao)
            PQfinish(Conexao);
        Conexao = nullptr;
        if (!FCriado)
            return;
        PGconn* adm = PQconnectdb((Servidor() + QStringLiteral(" dbname=postgres")).toUtf8().constData());
        if (PQstatus(adm) == CONNECTION_OK)
            PQclear(PQexec(adm, QStringLiteral("drop database if exists \"%1\" with (force)").arg(Nome).toUtf8().constData()));
        PQfinish(adm);
        FCriado = false;
    }

    bool FCriado = false;
};

} // namespace PlantaBench
