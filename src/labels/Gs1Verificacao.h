#pragma once
// GS1 element strings as a scanner at the customer's dock receives them, checked by the rules of
// the GS1 General Specifications: known application identifiers, their lengths and character
// sets, check digits (GTIN, SSCC, GLN and the other GS1 keys), dates that exist and the FNC1 that
// ends a field whose length is not predefined. Pure work over bytes, for the label check
// (VerificacaoEtiqueta); on purpose it shares no table with the encoder (Gs1Zpl), so a fault in
// one is not hidden by the other.
//
// The table holds the identifiers meat labels use and their neighbours (keys, dates, trade
// measures, batch and serial, origin and processing); an identifier outside it is refused as
// unknown, the safe side for a label that a customer's system will read.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

struct TElementoGs1Lido {
    QByteArray ai;    // "01", "3103", "240"
    QByteArray valor; // what follows the identifier, up to its end
};

struct TFalhaGs1 {
    QByteArray ai;    // empty when no identifier could be read
    QByteArray valor; // the data found
    QString motivo;   // why it breaks the rules, in Portuguese
};

struct TLeituraGs1 {
    QList<TElementoGs1Lido> elementos; // those read before a failure, or all
    std::optional<TFalhaGs1> falha;    // the first rule broken
    // "(3103)020600 (11)250305 (21)00000050017": as the interpretation line writes them.
    QString Texto() const;
    // The value of the first element with `ai`, or nothing.
    std::optional<QByteArray> Valor(const QByteArray& ai) const;
};

// `dados`: a symbol's data after its leading FNC1, with the group separator (GS, 0x1D) where an
// FNC1 ends a field, as decoders hand it over.
TLeituraGs1 LeElementosGs1(const QByteArray& dados);

// A YYMMDD field as a date: the century by GS1's sliding window around `hoje` (a year more than 50
// ahead is the last century's), and DD "00" the last day of the month. Invalid when it does not
// exist.
QDate DataGs1(const QByteArray& aammdd, const QDate& hoje = QDate::currentDate());

// The digits of an identifier that starts at `pos` of `dados`, when the table knows it: 2, 3 or 4;
// 0 for none.
int DigitosAiConhecidoGs1(const QByteArray& dados, qsizetype pos = 0);

// The data length of an identifier a reader needs no FNC1 after (the predefined-length table of
// the first two digits); 0 for those that need one.
int TamanhoPredefinidoGs1(const QByteArray& ai);

// A field of a layout's GS1 bar code as its template writes it, between FNC1s: "3103<<PESO_GS1>>"
// "21<<NUMERO_CAIXA>>".
struct TCampoModeloGs1 {
    QByteArray ai;
    QString marcador; // the placeholder that is its whole value ("<<NUMERO_CAIXA>>"); empty if written out
    bool faltaFnc1 = false; // a field that needs an FNC1, followed by another in the same stretch
};
// The fields of one FNC1-separated stretch of a template, in order, as far as they can be told
// apart: a field of predefined length ends after its length or its placeholder, one that needs an
// FNC1 after its placeholder; a written-out value of the second kind runs to the stretch's end.
QList<TCampoModeloGs1> CamposModeloGs1(const QByteArray& trecho);

// Mod 10 check digit of GS1 keys (weights 3 and 1 from the right) over `digitos`.
char DigitoVerificadorChaveGs1(const QByteArray& digitos);
