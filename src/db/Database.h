#pragma once
// Named database connections. A statement names its connection ("Data_Base" for the module's),
// and the registry finds it, case-insensitively. A thread may bind a connection of its own under a
// name; its statements then use that one, so the engine and the label jobs never share the user
// interface's connection.

#include "ReservaConexoes.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>

struct pg_conn;
using PGconn = pg_conn;
class EDatabaseError;
class QThread;
class TQuery;

class TDatabase {
public:
    explicit TDatabase(QString nome);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const QString& DatabaseName() const { return FNome; }

    // Parameter list, NAME=VALUE lines. It cannot be replaced while a handle is held.
    const QStringList& Params() const { return FParams; }
    void SetParams(const QStringList& linhas);
    void SetParamsText(const QString& texto);
    QString ParamValue(const QString& nome) const;

    // Runs after the connection has logged in by itself (never after adopting a handle).
    std::function<void(TDatabase&)> AfterConnect;
    // Login password when the parameter list has no PASSWORD (a deployment setting; never logged).
    QString SenhaLogin;

    // Adopt a foreign handle (the host's connection: same session), or release it with nullptr.
    // Releasing an adopted handle never closes it.
    void SetHandle(PGconn* handle);
    PGconn* Handle() const { return FConexao; }
    bool Adotada() const { return FAdotada; }

    // Log in by itself with the parameter list (SERVER NAME holds a libpq connection string;
    // USER NAME and PASSWORD are added when present). Runs AfterConnect.
    void Open();
    // Close every dataset on the connection, then the connection (an adopted handle is released).
    void Close();
    void CloseDataSets();
    bool Connected() const { return FConexao != nullptr; }
    // A transaction (TTransacao) is open on the connection.
    bool EmTransacao() const;
    // Kept by TTransacao: while one is open, a lost connection is never replaced by a new login.
    void InicioTransacao() { ++FTransacoes; }
    void FimTransacao() { --FTransacoes; }

    // The connection for a statement: logs in by itself when closed. Only the owner thread (the
    // thread that opened or adopted it) may use it. Outside a transaction, a connection whose server
    // went away (a restart, a lost network) logs in again first and restores its session;
    // EDatabaseError (SQLSTATE 08006, "Banco de dados indisponível: ...") while it cannot.
    PGconn* ConexaoParaComando();

    // What a connection restores when it logs in again: the session's company and role, read now
    // (call it after changing them), and settings of its own ("set ..." statements), run now (by
    // the connection's creator, before a thread claims it) and again after every new login.
    void LembraSessao();
    // The failure came from the server being away or not answering in time (a lost connection, a
    // restart, a statement that ran past its limit), not from the statement itself.
    bool FalhaDoServidor(const EDatabaseError& e) const;
    void DefineConfiguracaoSessao(const QStringList& comandos);
    QThread* Owner() const { return FOwner; }

    // How long the client waits for the server on this connection (a statement, a login), kept by
    // the client itself (EsperaLimitada.h): a stopped or hung server fails the wait with SQLSTATE
    // 08006 instead of holding the thread. 0 waits for as long as it takes. Connections made from
    // this one (NovaConexaoMesmaSessao, EmprestaConexao) inherit it. Set by the owner thread, or
    // before a thread claims the connection.
    void DefineLimiteEspera(int ms) { FLimiteEsperaMs = ms < 0 ? 0 : ms; }
    int LimiteEspera() const { return FLimiteEsperaMs; }

    // A new connection to the same database and server, carrying the session's company, owned by
    // the calling thread; for threads that must not share this one.
    std::unique_ptr<TDatabase> NovaConexaoMesmaSessao(const QString& nome);
    // The same, borrowed from this connection's reserve when an idle one of the same session is
    // there, and given back to it when the borrower lets it go. Called on this connection's thread.
    TConexaoEmprestada EmprestaConexao(const QString& nome);
    // The connection's owner is forgotten, for a connection kept idle for the next thread.
    void LiberaDono() { FOwner = nullptr; }

    // Statements prepared on the server on this connection, by statement text and parameter types,
    // so every query object running one text shares one prepared statement. Owner thread only.
    QByteArray NomePreparado(const QByteArray& chave) const { return FPreparados.value(chave); }
    void GuardaPreparado(const QByteArray& chave, const QByteArray& nome) { FPreparados.insert(chave, nome); }

    // Datasets register themselves while open so CloseDataSets can close them.
    void RegistraDataset(TQuery* q);
    void RemoveDataset(TQuery* q);

private:
    void Libera();
    // Company and role of this session, the key of its reserve.
    QByteArray SessaoAtual(QString* empresa = nullptr, QByteArray* papel = nullptr) const;
    void Reconecta();
    void RestauraSessao(PGconn* c) const;
    QString FNome;
    QStringList FParams;
    PGconn* FConexao = nullptr;
    bool FAdotada = false;
    QThread* FOwner = nullptr;
    mutable QMutex FMutexDatasets; // guards FDatasets (queries may be destroyed on any thread)
    std::set<TQuery*> FDatasets;
    QHash<QByteArray, QByteArray> FPreparados;
    QString FEmpresaSessao;          // restored after a new login
    QByteArray FPapelSessao;
    QStringList FConfiguracaoSessao;
    int FTransacoes = 0;
    int FLimiteEsperaMs = 0;
    std::shared_ptr<TReservaConexoes> FReserva;
};

namespace Databases {
void Registra(TDatabase* db);   // process-wide
void Remove(TDatabase* db);
// Bind (or with nullptr unbind) a connection for the calling thread under its name.
void VinculaThread(TDatabase* db);
void DesvinculaThread(const QString& nome);
// The thread's own binding first, then the process-wide one; EDatabaseError when unknown.
TDatabase& Busca(const QString& nome);
} // namespace Databases

// Opens a connection string, forcing the session formats the module parses (ISO output, DMY input),
// within `limiteMs` (0: no limit of the client's own).
PGconn* AbreConexaoPg(const QString& conninfo, int limiteMs = 0);
// Nothing waits to be read on the connection's socket (an idle connection receives nothing unasked).
bool SocketCalado(PGconn* c);
