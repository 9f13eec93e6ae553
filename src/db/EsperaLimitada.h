#pragma once
// Waits on the server with a deadline kept by the client. A server's own limits (statement_timeout,
// keepalives) cannot help when the server process is stopped or its machine hangs with the socket
// open: nothing answers, and a blocking libpq call waits for ever. Here every wait polls the
// connection's socket against the deadline; when it passes, the connection is cut (its socket shut
// down, so libpq marks it broken and the owner logs in again later) and the caller gets
// EDatabaseError with SQLSTATE 08006, the state of a lost connection, so every caller that already
// survives a lost server survives a slow one the same way.
//
// A limit of 0 waits for as long as it takes, as the blocking calls do.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

struct pg_conn;
using PGconn = pg_conn;
struct pg_result;
using PGresult = pg_result;
class EDatabaseError;

// After a PQsend* call: flushes what was sent and collects the answer, as PQexec would (the error
// result when a statement failed, otherwise the last result). nullptr when nothing could be sent (the
// caller reports PQerrorMessage). Throws the error of EsperaEsgotada when the limit passes.
PGresult* ResultadoLimitado(PGconn* c, int limiteMs);

// Runs one statement (no parameters, or one text parameter) within the limit.
PGresult* ExecutaLimitado(PGconn* c, const char* sql, int limiteMs, const char* valor = nullptr);

// Completes a connection started with PQconnectStartParams (or a reset started with PQresetStart)
// within the limit; true when it is up, false when it failed (PQerrorMessage says why). Throws the
// error of EsperaEsgotada when the limit passes, the connection left broken.
bool ConexaoLimitada(PGconn* c, int limiteMs, bool reinicio);

// A login's parameters (libpq's keywords and values; a later keyword overrides an earlier one).
using TParametrosLogin = std::vector<std::pair<QByteArray, QByteArray>>;

// Logs in within the limit and returns the connection (EDatabaseError 08001 with every server's
// reason when none took it; the error of EsperaEsgotada when the limit passed). A string that names
// several servers (host=a,b, with hostaddr and port lists alike) gives each its own share of the
// wait, connect_timeout or 5 s (LimiteServidorMs), since libpq moves on from a server that refuses
// but not from one that takes the connection and never answers: the next login then starts at
// the following server, the list kept whole and in its order from there, so every later login of
// the connection still knows every server.
PGconn* LoginLimitado(const TParametrosLogin& parametros, int limiteMs);
int LimiteServidorMs(const TParametrosLogin& parametros);
// How many servers the parameters name.
int QuantidadeServidores(const TParametrosLogin& parametros);
// A connection's own parameters, as it logged in (the server list included).
TParametrosLogin ParametrosDaConexao(PGconn* c);

// The error of a wait that passed its limit ("Banco de dados lento: ...").
EDatabaseError EsperaEsgotada(int limiteMs);
bool EhEsperaEsgotada(const EDatabaseError& e);
