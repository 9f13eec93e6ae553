#include "EsperaLimitada.h"

#include "Query.h"

#include "Excecoes.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace {

using Relogio = std::chrono::steady_clock;

class TPrazo {
public:
    explicit TPrazo(int limiteMs) : FSemLimite(limiteMs <= 0), FFim(Relogio::now() + std::chrono::milliseconds(limiteMs)) {}
    // For poll: -1 without a limit.
    int RestanteMs() const {
        if (FSemLimite)
            return -1;
        const auto r = std::chrono::duration_cast<std::chrono::milliseconds>(FFim - Relogio::now()).count();
        return r < 0 ? 0 : int(r);
    }

private:
    bool FSemLimite;
    Relogio::time_point FFim;
};

// Waits until the socket is ready for `eventos` (or closed, or failed: libpq finds out which);
// false when the deadline passed first.
bool AguardaSocket(PGconn* c, short eventos, const TPrazo& prazo) {
    const int fd = PQsocket(c);
    if (fd < 0)
        return true; // nothing to wait on: libpq reports the broken connection
    for (;;) {
        pollfd p{fd, eventos, 0};
        const int n = poll(&p, 1, prazo.RestanteMs());
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

// The connection is given up: shut down, its socket reads the end at once, and libpq marks it
// broken without waiting on the server. Whatever the server does with what it already received is
// its own affair (a COMMIT that reached it may still be carried out: the caller must not assume
// either outcome).
void Corta(PGconn* c) {
    const int fd = PQsocket(c);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    PQconsumeInput(c);
    while (PGresult* r = PQgetResult(c))
        PQclear(r);
}

} // namespace

EDatabaseError EsperaEsgotada(int limiteMs) {
    return EDatabaseError(QStringLiteral("Banco de dados lento: o servidor não respondeu em %1 s.")
                              .arg(QString::number(limiteMs / 1000.0, 'f', limiteMs % 1000 ? 1 : 0)),
                          QStringLiteral("08006"));
}

bool EhEsperaEsgotada(const EDatabaseError& e) {
    return e.SqlState == QLatin1String("08006") && e.Message().startsWith(QLatin1String("Banco de dados lento"));
}

PGresult* ResultadoLimitado(PGconn* c, int limiteMs) {
    const TPrazo prazo(limiteMs);
    const auto esgotou = [&](PGresult* guardado1, PGresult* guardado2) {
        PQclear(guardado1);
        PQclear(guardado2);
        Corta(c);
        throw EsperaEsgotada(limiteMs);
    };
    // What was sent may not have left yet (a long statement, a full socket): the server's answers
    // are read meanwhile so neither side blocks the other.
    for (int f = PQflush(c); f == 1; f = PQflush(c)) {
        if (!AguardaSocket(c, POLLIN | POLLOUT, prazo))
            esgotou(nullptr, nullptr);
        if (!PQconsumeInput(c))
            break;
    }
    PGresult* erro = nullptr;
    PGresult* ultimo = nullptr;
    for (;;) {
        while (PQisBusy(c)) {
            if (!AguardaSocket(c, POLLIN, prazo))
                esgotou(erro, ultimo);
            if (!PQconsumeInput(c))
                break; // broken: PQgetResult reports it without waiting
        }
        PGresult* r = PQgetResult(c);
        if (!r)
            break;
        if (PQresultStatus(r) == PGRES_FATAL_ERROR) {
            if (erro)
                PQclear(r);
            else
                erro = r;
        } else {
            PQclear(ultimo);
            ultimo = r;
        }
    }
    if (erro) {
        PQclear(ultimo);
        return erro;
    }
    return ultimo;
}

PGresult* ExecutaLimitado(PGconn* c, const char* sql, int limiteMs, const char* valor) {
    const char* p[1] = {valor};
    // The connections' own statements count with the queries': a count of the monitor's calls is
    // what the server receives.
    Monitora(QString(), QString::fromUtf8(sql));
    if (!PQsendQueryParams(c, sql, valor ? 1 : 0, nullptr, p, nullptr, nullptr, 0))
        return nullptr;
    return ResultadoLimitado(c, limiteMs);
}

bool ConexaoLimitada(PGconn* c, int limiteMs, bool reinicio) {
    if (!c || PQstatus(c) == CONNECTION_BAD)
        return false;
    const TPrazo prazo(limiteMs);
    PostgresPollingStatusType estado = PGRES_POLLING_WRITING;
    for (;;) {
        if (estado == PGRES_POLLING_OK)
            return true;
        if (estado == PGRES_POLLING_FAILED)
            return false;
        if (!AguardaSocket(c, estado == PGRES_POLLING_READING ? POLLIN : POLLOUT, prazo)) {
            Corta(c);
            throw EsperaEsgotada(limiteMs);
        }
        estado = reinicio ? PQresetPoll(c) : PQconnectPoll(c);
    }
}
