#include "Transacao.h"

#include "Database.h"
#include "Excecoes.h"
#include "Query.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <libpq-fe.h>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace {
std::atomic<unsigned> ProximoSavepoint{1};
}

TTransacao::TTransacao(const QString& databaseName) : FBanco(Databases::Busca(databaseName)) {
    PGconn* c = FBanco.ConexaoParaComando();
    if (PQtransactionStatus(c) == PQTRANS_INTRANS)
        FNomeSavepoint = QStringLiteral("orvel_sp_%1").arg(ProximoSavepoint.fetch_add(1));
    Executa(FNomeSavepoint.isEmpty() ? QStringLiteral("begin") : QStringLiteral("savepoint ") + FNomeSavepoint);
    FAberta = true;
    FBanco.InicioTransacao();
}

TTransacao::~TTransacao() {
    if (!FAberta)
        return;
    try {
        Rollback();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "rollback failed:" << e.what();
    }
}

void TTransacao::Commit() {
    if (!FAberta)
        throw EDatabaseError(QStringLiteral("Transação já encerrada"));
    // The server answers COMMIT of a failed transaction with a rollback and no error: it must not
    // pass for a commit.
    if (PGconn* c = FBanco.Handle(); c && PQtransactionStatus(c) == PQTRANS_INERROR) {
        Rollback();
        throw EDatabaseError(QStringLiteral("Transação desfeita: um comando dela falhou."));
    }
    FAberta = false;
    // The connection counts as inside the transaction until its commit ran: a connection lost before
    // that must fail the commit, never log in again and "commit" nothing on a new session.
    const auto fim = qScopeGuard([this] { FBanco.FimTransacao(); });
    Executa(FNomeSavepoint.isEmpty() ? QStringLiteral("commit") : QStringLiteral("release savepoint ") + FNomeSavepoint);
}

void TTransacao::Rollback() {
    if (!FAberta)
        return;
    FAberta = false;
    const auto fim = qScopeGuard([this] { FBanco.FimTransacao(); });
    PGconn* c = FBanco.Handle();
    // A lost connection has no transaction left to roll back.
    if (!c || PQstatus(c) != CONNECTION_OK)
        return;
    if (FNomeSavepoint.isEmpty())
        Executa(QStringLiteral("rollback"));
    else if (PQtransactionStatus(c) != PQTRANS_IDLE)
    {
        Executa(QStringLiteral("rollback to savepoint ") + FNomeSavepoint);
        Executa(QStringLiteral("release savepoint ") + FNomeSavepoint);
    }
}

void TTransacao::Executa(const QString& comando) {
    // Through a query of the connection's name, so the statement trace sees it like any other.
    TQuery q(FBanco.DatabaseName());
    q.SQL << comando;
    q.ExecSQL();
}
