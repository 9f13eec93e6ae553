#pragma once
// Connections lent to job threads. A label job used to log in for every label (tens of
// milliseconds, and a cold server process whose first statements are slow); a station prints a
// label for every box, so its jobs borrow an idle connection of the same session instead and give
// it back when they end. A connection comes back to the reserve only when it is healthy and idle;
// one whose server went away is dropped, never lent again.

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <memory>
#include <vector>

class TDatabase;
class TReservaConexoes;

// Gives a lent connection back to its reserve (or closes it when there is none any more).
struct TDevolveConexao {
    std::shared_ptr<TReservaConexoes> reserva;
    QByteArray sessao; // the session it was opened for: company and role
    void operator()(TDatabase* db) const;
};
using TConexaoEmprestada = std::unique_ptr<TDatabase, TDevolveConexao>;

class TReservaConexoes {
public:
    explicit TReservaConexoes(size_t maximo = 2);
    ~TReservaConexoes();
    TReservaConexoes(const TReservaConexoes&) = delete;
    TReservaConexoes& operator=(const TReservaConexoes&) = delete;

    // An idle connection under that name opened for that session, or null when there is none.
    std::unique_ptr<TDatabase> Toma(const QString& nome, const QByteArray& sessao);
    // Keeps a connection a job gave back, when it is fit to be lent again; closes it otherwise.
    void Guarda(std::unique_ptr<TDatabase> db, const QByteArray& sessao);
    // The lending connection closed or changed: what is kept is closed, and nothing more is kept.
    void Fecha();
    // What is kept is closed; later connections are kept again.
    void Esvazia();
    size_t Ociosas() const;

private:
    struct Ociosa {
        QByteArray sessao;
        std::unique_ptr<TDatabase> db;
    };
    mutable QMutex FMutex;
    std::vector<Ociosa> FOciosas;
    bool FFechada = false;
    size_t FMaximo;
};
