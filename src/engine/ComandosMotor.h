#pragma once
// What the box's steps share to run their statements: a statement object prepared on the server
// (each runs once or more per box, for as long as the engine lives), a copy of a result row that
// outlives the statement, and the dates of such a copy as the engine's date values.
//
// Thread: the caller's; statements run on that thread's "Data_Base".

#include "Estacao.h"

#include <QString>
#include <QVariant>

#include <memory>

class TQuery;
struct TCaixaProducao;

std::unique_ptr<TQuery> ComandoPreparado(const QString& sql);
// A copy of the current row of a query, fields by name; empty when the query has no current row.
TRegistro CopiaRegistro(const TQuery& q);
// A date or timestamp of a row copy as the engine's date value (days since 1899-12-30), or null.
QVariant DataDoCampo(const QVariant& v);
// The server's time inside the box's transaction, read once: it is the transaction's own, the
// same for every step of the box (the pre-label's lock reads it first).
double AgoraDaTransacao(TCaixaProducao& c);
