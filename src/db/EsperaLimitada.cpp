#include "EsperaLimitada.h"

#include "Query.h"

#include "Excecoes.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <QList>
#include <QStringList>

#include <algorithm>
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

// ---- Logins to a list of servers -----------------------------------------------------------------

namespace {

const QByteArray* Valor(const TParametrosLogin& p, const char* chave) {
    const QByteArray* v = nullptr;
    for (const auto& [k, valor] : p)
        if (k == chave)
            v = &valor; // the last one counts, as for libpq
    return v;
}

QList<QByteArray> Lista(const TParametrosLogin& p, const char* chave) {
    const QByteArray* v = Valor(p, chave);
    return v && !v->isEmpty() ? v->split(',') : QList<QByteArray>();
}

// The list turned to start at `primeiro`; a list of another length (one port for every server) stays.
QByteArray Girada(const QList<QByteArray>& lista, int n, int primeiro) {
    if (lista.size() != n)
        return lista.join(',');
    QList<QByteArray> r;
    for (int i = 0; i < n; ++i)
        r << lista[(primeiro + i) % n];
    return r.join(',');
}

} // namespace

int QuantidadeServidores(const TParametrosLogin& p) {
    return int(std::max(Lista(p, "host").size(), Lista(p, "hostaddr").size()));
}

int LimiteServidorMs(const TParametrosLogin& p) {
    // libpq's reading of connect_timeout: whole seconds, under 2 taken as 2, 0 = no limit of its own.
    if (const QByteArray* v = Valor(p, "connect_timeout")) {
        bool ok = false;
        const int s = v->trimmed().toInt(&ok);
        if (ok && s > 0)
            return std::max(s, 2) * 1000;
    }
    return 5000;
}

TParametrosLogin ParametrosDaConexao(PGconn* c) {
    TParametrosLogin r;
    PQconninfoOption* opcoes = PQconninfo(c);
    for (PQconninfoOption* o = opcoes; o && o->keyword; ++o)
        if (o->val && *o->val)
            r.emplace_back(o->keyword, o->val);
    PQconninfoFree(opcoes);
    return r;
}

PGconn* LoginLimitado(const TParametrosLogin& parametros, int limiteMs) {
    const auto inicia = [&parametros](const TParametrosLogin& trocas) {
        std::vector<const char*> k, v;
        for (const auto& [chave, valor] : parametros) {
            bool trocado = false;
            for (const auto& t : trocas)
                trocado = trocado || t.first == chave;
            if (!trocado) {
                k.push_back(chave.constData());
                v.push_back(valor.constData());
            }
        }
        for (const auto& [chave, valor] : trocas) {
            k.push_back(chave.constData());
            v.push_back(valor.constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        PGconn* c = PQconnectStartParams(k.data(), v.data(), 0);
        if (!c)
            throw EDatabaseError(QStringLiteral("Sem memória para uma conexão"), QStringLiteral("08001"));
        return c;
    };
    const auto falhou = [](PGconn* c) {
        const QString msg = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        PQfinish(c);
        return EDatabaseError(msg, QStringLiteral("08001"));
    };

    const int n = QuantidadeServidores(parametros);
    if (n <= 1) {
        PGconn* c = inicia({});
        try {
            if (ConexaoLimitada(c, limiteMs, false))
                return c;
        } catch (...) {
            PQfinish(c);
            throw;
        }
        throw falhou(c);
    }

    const QList<QByteArray> hosts = Lista(parametros, "host");
    const QList<QByteArray> enderecos = Lista(parametros, "hostaddr");
    const QList<QByteArray> portas = Lista(parametros, "port");
    const int limiteServidor = LimiteServidorMs(parametros);
    const TPrazo prazo(limiteMs);
    std::vector<bool> tentado(size_t(n), false);
    QStringList calados;
    int primeiro = 0;
    for (;;) {
        TParametrosLogin trocas;
        if (!hosts.isEmpty())
            trocas.emplace_back("host", Girada(hosts, n, primeiro));
        if (!enderecos.isEmpty())
            trocas.emplace_back("hostaddr", Girada(enderecos, n, primeiro));
        if (!portas.isEmpty())
            trocas.emplace_back("port", Girada(portas, n, primeiro));
        PGconn* c = inicia(trocas);
        const int restante = prazo.RestanteMs();
        const int limite = restante < 0 ? limiteServidor : std::min(limiteServidor, restante);
        try {
            if (ConexaoLimitada(c, limite, false))
                return c;
        } catch (const EDatabaseError&) {
            // The server libpq was talking to never answered: the next login starts after it. The
            // servers before it in this turn of the list refused at once and are not asked again.
            const QByteArray atual = PQhost(c);
            PQfinish(c);
            if (prazo.RestanteMs() == 0)
                throw EsperaEsgotada(limiteMs);
            int j = 0;
            for (int i = 0; i < n; ++i) {
                const int s = (primeiro + i) % n;
                const QByteArray& nome = s < hosts.size() && !hosts[s].isEmpty() ? hosts[s] : enderecos.value(s);
                tentado[size_t(s)] = true;
                if (nome == atual) {
                    j = s;
                    break;
                }
            }
            calados << QStringLiteral("%1 não respondeu em %2 s").arg(QString::fromUtf8(atual)).arg(limite / 1000.0);
            int proximo = -1;
            for (int i = 1; i <= n && proximo < 0; ++i)
                if (!tentado[size_t((j + i) % n)])
                    proximo = (j + i) % n;
            if (proximo < 0)
                throw EDatabaseError(calados.join(QStringLiteral("; ")), QStringLiteral("08001"));
            primeiro = proximo;
            continue;
        }
        // libpq went round the rest of the list: every server there refused.
        EDatabaseError e = falhou(c);
        if (!calados.isEmpty())
            e = EDatabaseError(calados.join(QStringLiteral("; ")) + QStringLiteral("; ") + e.Message(), e.SqlState);
        throw e;
    }
}
