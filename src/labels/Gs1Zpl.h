#pragma once
// GS1 application identifiers as printers and readers split them: how many digits an identifier
// has, which ones need no FNC1 after their data (the predefined-length table) and the check digit
// of GS1 numbers. Pure work over bytes, for the GS1 bar codes of CodigoBarrasZpl and Code128Zpl.

#include <QByteArray>
#include <QList>

struct TElementoGs1 {
    QByteArray ai;    // "01", "3103", "240"
    QByteArray dados; // what follows the identifier
    bool operator==(const TElementoGs1&) const = default;
};

// How many digits an identifier has, from its first two; 0 for a prefix no identifier starts with.
int DigitosAiGs1(int prefixo);
// The data length of identifiers a reader needs no FNC1 after; -1 for those that run to the next FNC1.
int TamanhoFixoAiGs1(int prefixo);
// The data length of an identifier whose last digit is a check digit ((00), (01), (02), (410)-(417));
// 0 for the others.
int TamanhoComVerificadorGs1(const QByteArray& ai);
// Mod 10 check digit of GS1 numbers (weights 3 and 1 from the right).
char DigitoVerificadorGs1(const QByteArray& digitos);

// GS1 element strings without brackets ("3102020600" "21ABC", one string per FNC1-separated
// stretch) split into identifiers and data; `ok` false when an identifier is unknown or a
// fixed-length one is cut short. With `completaVerificador`, a stretch that ends one digit short of a
// number with a check digit gets it computed.
QList<TElementoGs1> ElementosGs1(const QList<QByteArray>& trechos, bool completaVerificador, bool& ok);

// The same in the bracketed form ("[3102]020600[21]ABC"); empty when they cannot be split.
QByteArray Gs1ComColchetes(const QList<QByteArray>& trechos);
QByteArray ElementosGs1ComColchetes(const QList<TElementoGs1>& elementos);
