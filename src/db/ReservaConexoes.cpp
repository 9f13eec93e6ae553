/*
 * Keeps a bounded list of idle connections, each tagged with the session it was opened for, and
 * lends them to job threads. A lent connection comes back through TDevolveConexao, whose deleter
 * hands it to Guarda; Toma later gives out a matching one that still passes PodeSerEmprestada.
 * FMutex guards only the list and the closed flag. Connections that are dropped are destroyed by
 * their unique_ptr, and the vectors in Toma, Fecha and Esvazia are declared before the locker, so
 * those connections close only after the mutex is released.
 */
#include "ReservaConexoes.h"

#include "Database.h"

#include <libpq-fe.h>

namespace {
// Readable while idle means the server said goodbye (a restart, an administrator's terminate) or
// closed the socket: such a connection is never lent.
bool PodeSerEmprestada(TDatabase& db) {
    PGconn* c = db.Handle();
    return c && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE && SocketCalado(c);
}
} // namespace

void TDevolveConexao::operator()(TDatabase* db) const {
    // Ownership is taken first, so with no reserve the connection is destroyed here; otherwise
    // Guarda decides whether to keep it.
    std::unique_ptr<TDatabase> dono(db);
    if (reserva && dono)
        reserva->Guarda(std::move(dono), sessao);
}

TReservaConexoes::TReservaConexoes(size_t maximo) : FMaximo(maximo) {}

TReservaConexoes::~TReservaConexoes() { Fecha(); }

std::unique_ptr<TDatabase> TReservaConexoes::Toma(const QString& nome, const QByteArray& sessao) {
    std::vector<std::unique_ptr<TDatabase>> descartadas; // closed outside the lock
    QMutexLocker l(&FMutex);
    // The loop counts down so the most recently kept match is tried first; `i-- > 0` stops at zero
    // without wrapping the unsigned index, and erasing entry i leaves the indices below it valid.
    for (auto i = FOciosas.size(); i-- > 0;) {
        Ociosa& o = FOciosas[i];
        if (o.sessao != sessao || o.db->DatabaseName().compare(nome, Qt::CaseInsensitive) != 0)
            continue;
        std::unique_ptr<TDatabase> db = std::move(o.db);
        FOciosas.erase(FOciosas.begin() + std::ptrdiff_t(i));
        if (PodeSerEmprestada(*db))
            return db;
        // A match that fails the check is not lent, and the search goes on to older entries.
        descartadas.push_back(std::move(db));
    }
    return nullptr;
}

void TReservaConexoes::Guarda(std::unique_ptr<TDatabase> db, const QByteArray& sessao) {
    db->CloseDataSets();
    // The fitness check runs outside the lock; an unfit connection is destroyed when `db` leaves
    // scope.
    if (!PodeSerEmprestada(*db))
        return;
    db->LiberaDono();
    QMutexLocker l(&FMutex);
    if (FFechada || FOciosas.size() >= FMaximo)
        return; // db is closed as it leaves
    FOciosas.push_back({sessao, std::move(db)});
}

void TReservaConexoes::Fecha() {
    std::vector<Ociosa> fechar;
    QMutexLocker l(&FMutex);
    // Setting the flag makes every later Guarda drop what it is given, unlike Esvazia.
    FFechada = true;
    fechar.swap(FOciosas);
}

void TReservaConexoes::Esvazia() {
    std::vector<Ociosa> fechar;
    QMutexLocker l(&FMutex);
    fechar.swap(FOciosas);
}

size_t TReservaConexoes::Ociosas() const {
    QMutexLocker l(&FMutex);
    return FOciosas.size();
}
