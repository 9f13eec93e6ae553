#pragma once
// The line check of a box: its pre-label's line must be active, automated and permitted to the
// database user. The row it finds describes the box's line for the later steps (process kind,
// warehouse, factory code, weighing window, whether an error label is printed).
//
// Owner: the reader thread (one per engine). Thread: the one that runs its statements (the
// user-interface thread at set-up, the worker afterwards), on that thread's "Data_Base".

#include "Estacao.h"

#include <QString>

#include <cstdint>
#include <memory>

class TQuery;
struct TCaixaProducao;

// The line's row for a box: the user compared is the login user (session_user), which a SET ROLE
// does not change.
extern const QString SqlLinhaProducao;

class TLinhaProducao {
public:
    // `preparaNoServidor`: the engine checks a line per box on its own connection; a one-off look-up
    // on a long-lived connection leaves nothing prepared behind.
    explicit TLinhaProducao(bool preparaNoServidor = true);
    ~TLinhaProducao();

    // Opens the line's row; false when the line is not active, not automated or not the user's.
    bool Abre(double idLinha);
    // Checks the line of the box (vLinhaProducao): ERROR_0014 when it has no row, else the box
    // takes the line's error label switch, order-from-pre-label flag and weighing window.
    void Verifica(TCaixaProducao& caixa);
    // The row last opened (empty when it had none).
    const TRegistro& Registro() const { return FRegistro; }

private:
    std::unique_ptr<TQuery> Q_LinhaProducao;
    TRegistro FRegistro;
};
