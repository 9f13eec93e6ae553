#pragma once
// Statements of the station window that the engine and the commissioning tool also run: one text
// for all of them.

#include "CaixaProducao.h"

#include <QString>

#include <algorithm>

// The company's production parameters (the window's Q_Parametros), with the server's time of day.
// An empty text is no value on the plant's original database, so a missing PRODUCAO,
// REPROCESSAMENTO or RECLASSIFICACAO stays null here as well.
extern const QString SqlParametros;
// The line's processes whose output is weighed by hand (the window's Q_Processo).
extern const QString SqlProcesso;

// The station's limits (its device parameters' row; the defaults without one): how long the engine
// waits for a box's label (tempo_limite_etiqueta, 60 s) and lets a statement run
// (tempo_limite_comando, 5 s; 0 = no limit), and whether each box's label is checked before the box
// is committed (verifica_etiqueta, on). Runs on the caller's thread's "Data_Base".
struct TLimitesEstacao {
    int etiquetaMs = 60000;
    int comandoMs = 5000;
    bool verificaEtiqueta = true;
    // How long the engine's connection waits for the server by its own clock
    // (TDatabase::DefineLimiteEspera): past the server's own limit, which answers first while the
    // server runs, so only a stopped or unreachable server meets it. 0 with no statement limit.
    int EsperaMotorMs() const { return comandoMs > 0 ? comandoMs + 2000 : 0; }
    // The window's reads are a page of the grid: a server that has not answered one in 3 s is shown
    // as slow rather than freezing the window for the engine's whole limit.
    int EsperaJanelaMs() const { return comandoMs > 0 ? std::min(EsperaMotorMs(), 3000) : 0; }
};
TLimitesEstacao LimitesDaEstacao(const TContextoEstacao& estacao);

// The window's rows for a line selected on a station, as the engine copies them when it starts: for
// the commissioning tool and tests, which run the box's steps without a window. The line's row is
// empty when the line does not exist. Runs on the caller's thread's "Data_Base".
TContextoEstacao ContextoEstacaoDaLinha(double idLinha, const QString& nomeEstacao);
