#pragma once
// Several statements that must hold together: they commit together or not at all. Statements
// otherwise commit one by one; a TTransacao opened on a connection makes every statement of that
// connection (on the opening thread) part of it until Commit or the end of the scope, which rolls
// back what was not committed. The error row of a failed step is written after the rollback, so
// it is never lost inside an aborted transaction.
//
// Opened on a connection that is already inside a transaction (a technician's dry run wraps the
// engine's steps in one it rolls back), it becomes a savepoint of that transaction: its rollback
// undoes only its own statements, its commit releases the savepoint and the outer transaction
// decides.
//
// Owner: the thread that opens it, on that thread's connection of the given name.

#include <QString>

class TDatabase;

class TTransacao {
public:
    explicit TTransacao(const QString& databaseName = QStringLiteral("Data_Base"));
    // Rolls back when neither Commit nor Rollback ran. Never throws: the connection may be gone,
    // and then the server has already rolled the transaction back.
    ~TTransacao();
    TTransacao(const TTransacao&) = delete;
    TTransacao& operator=(const TTransacao&) = delete;

    void Commit();
    void Rollback();
    bool Aberta() const { return FAberta; }
    bool Savepoint() const { return !FNomeSavepoint.isEmpty(); }

private:
    void Executa(const QString& comando);
    TDatabase& FBanco;
    QString FNomeSavepoint;
    bool FAberta = false;
};
