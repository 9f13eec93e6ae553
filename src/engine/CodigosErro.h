#pragma once
// The engine's refusal and failure texts. Each starts with "ERROR_" + four digits + ": "; the event
// grid colours its rows and the error list report explains them by that code, and the rejected-box
// row compares against ERROR_0004 word for word, so the texts (accents included) never change.
// 0001-0028 concern one box; 9992-9999 the station or the engine.

#include <QString>
#include <QStringList>

extern const QString ERROR_0001;
extern const QString ERROR_0002;
extern const QString ERROR_0003;
extern const QString ERROR_0004;
extern const QString ERROR_0005;
extern const QString ERROR_0006;
extern const QString ERROR_0007;
extern const QString ERROR_0008;
extern const QString ERROR_0009;
extern const QString ERROR_0010;
extern const QString ERROR_0011;
extern const QString ERROR_0012;
extern const QString ERROR_0013;
extern const QString ERROR_0014;
extern const QString ERROR_0015;
extern const QString ERROR_0016;
extern const QString ERROR_0017;
extern const QString ERROR_0018;
extern const QString ERROR_0019;
extern const QString ERROR_0020;
extern const QString ERROR_0021;
extern const QString ERROR_0022;
extern const QString ERROR_0023;
extern const QString ERROR_0024;
extern const QString ERROR_0025;
extern const QString ERROR_0026;
extern const QString ERROR_0027;
extern const QString ERROR_0028;
extern const QString ERROR_9992;
extern const QString ERROR_9993;
extern const QString ERROR_9994;
extern const QString ERROR_9995;
extern const QString ERROR_9996;
extern const QString ERROR_9997;
extern const QString ERROR_9998;
extern const QString ERROR_9999;

// All texts in code order (the error list and the tests walk them).
const QStringList& CodigosErro();

// The ERROR_0022 the engine actually raises: it names the unfinished order and what it still
// needs, in kg with thousands separators and two decimals in the module's number format.
QString MontaErro0022(const QString& ordemProducao, double restanteKg);
