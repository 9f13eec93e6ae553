#pragma once
// What the line equipment delivers, as pure functions over text: the reading string of one box and
// its fields, the error words of the controllers, the "Aplipack" message, the characters a PLC holds
// in its slots (the controllers' code page is PaginaWindows1252.h). No port, socket or database:
// the engine moves the text, these functions read and write it.

#include "PaginaWindows1252.h" // the controllers' answers go out with BytesWindows1252
#include "TDateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The equipment kinds the engine knows by name; any other value (the all-lines entry included)
// is a serial barcode reader with a scale.
inline const QString EsteiraAsuan = QStringLiteral("Asuan");
inline const QString EsteiraAplipack = QStringLiteral("Aplipack");
inline const QString EsteiraTorfresma = QStringLiteral("Torfresma");
inline const QString EsteiraWRAutomacao = QStringLiteral("WR Automação");

// The reading that replaces a serial barcode of the wrong length: 29 zeros and "g".
inline const QString LeituraZerada = QStringLiteral("00000000000000000000000000000g");

// "0" put in front until the text has `tamanho` characters; longer texts unchanged.
QString CompletaZerosEsquerda(const QString& texto, int tamanho);
// Milliseconds since midnight of the time of day in `hora`.
std::int64_t MilissegundosDoDia(TDateTime hora);

// The fields of a reading string, positions from 1: product 1-9, pre-label id 10-19, temperature
// flag 20, line kind 21, pieces 23-24, weight in grams from 26 with its first "g" removed.
struct TCamposLeitura {
    QString FCodigoProduto; // the number in 1-9 without leading zeros; empty when blank
    QString FNumeroCaixa;
    QString FTemperatura;
    QString FTipoLinha;
    QString FPecas;
    QString FPeso;
};
// EConvertError when positions 1-9 hold text that is not a number.
TCamposLeitura DecompoeLeitura(const QString& leitura);

// The refusal a controller's text stands for, or empty: "Torfresma" ERRO1..ERRO4 (tested in that
// order, so a text with ERRO2 and ERRO1 is ERRO1), "WR Automação" NO READ.
QString ErroControlador(const QString& esteira, const QString& texto);

// An "Aplipack" message, positions from 1: alphanumeric id 3-9, product 11-16, pieces 17-19,
// weight in kg 21-25 with a decimal point.
struct TMensagemAplipack {
    QString alfa;
    QString produto; // 11-16 as sent
    QString pecas;   // 17-19 as sent
    QString gramas;  // the weight x 1000 in the shortest form; empty when the weight is blank
};
// EConvertError when the weight or the product is not a number (the cycle then fails).
TMensagemAplipack DecompoeAplipack(const QString& mensagem);
// The reading string of an "Aplipack" box once its pre-label is known.
QString LeituraAplipack(const TMensagemAplipack& m, const QString& idPreEtiqueta);

// Grams of a weight in kg written in the module's number format ("12,345" -> "12345"), shortest
// form. EConvertError when it is not a number.
QString GramasDoPeso(const QString& pesoKg);

// The reading a PLC holds, one character code per slot as decimal text. A blank slot adds nothing;
// code 0 ends the text (the PLC pads the unused slots with it). nullopt when a value is not a
// character code.
std::optional<QString> TextoDosCodigos(const QStringList& valores);

