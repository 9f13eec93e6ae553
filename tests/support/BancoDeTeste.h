#pragma once
// A fresh database per test, cloned from the template that scripts/test prepares (schema applied,
// no rows of other tests). ORVEL_TEST_PG names the server, ORVEL_TEST_TEMPLATE the template.

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

struct pg_conn;
using PGconn = pg_conn;
#include "Database.h"

class BancoDeTeste {
public:
    // demo = also load the demo plant data
    explicit BancoDeTeste(bool demo = false);
    ~BancoDeTeste();
    BancoDeTeste(const BancoDeTeste&) = delete;
    BancoDeTeste& operator=(const BancoDeTeste&) = delete;

    const QString& Nome() const { return FNome; }
    QString Conninfo() const;
    // A new connection to this database (the caller owns it; PQfinish it).
    PGconn* NovaConexao() const;

    // Runs SQL on a connection of the fixture's own (not the module's); fails the test on error.
    void Executa(const QString& sql) const;
    // First column of the first row, or "<null>" / "<none>".
    QString Valor(const QString& sql) const;
    // Every row, columns joined by "|".
    QStringList Linhas(const QString& sql) const;

    static bool Disponivel(); // the test server is configured

private:
    QString FNome;
    PGconn* FAdmin = nullptr;
};

// A test with its own database adopted as "Data_Base" on the test's thread, company 1 set.
class TesteComBanco : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool ComDemo() const { return false; }
    // The "host's" session logs in again at `endereco` (a libpq fragment, e.g. a relay's host and
    // port), company 1 set, and Data_Base adopts it: the engine's and label jobs' sessions, copied
    // from it, go there too.
    void SessaoPor(const QString& endereco);

    std::unique_ptr<BancoDeTeste> Banco;
    PGconn* Conexao = nullptr; // the "host's" connection adopted by Data_Base
    std::unique_ptr<TDatabase> DataBase;
};

class TesteComBancoDemo : public TesteComBanco {
protected:
    bool ComDemo() const override { return true; }
};
