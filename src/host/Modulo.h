#pragma once
// The module's lifecycle behind its three exports: what happens when the library loads, DBSync,
// the opening of the station window and LibExit. The exports (Exports.cpp) only forward here and
// keep exceptions from crossing into the host.

#include "TDateTime.h"

#include <functional>

struct pg_conn;

namespace Modulo {
// Load sequence: error dialog, data module, short date format. Runs once per load.
void Carrega();
void DBSync(pg_conn* handle);
void Ex_F_ProducaoAutomatizada(bool modal);
void LibExit();

// The workstation's clock; replaceable so the clock check can be exercised.
extern std::function<TDateTime()> RelogioLocal;
// The clock check of a modal opening: server and workstation may differ by at most three hours,
// both compared to the second (the server's precision) so that exactly three hours passes.
bool RelogiosCompativeis(TDateTime servidor, TDateTime local);

// Whether messages are recorded (headless, no display) instead of shown in dialogs.
bool SemTela();
} // namespace Modulo
