#pragma once
// What the line equipment delivers, as pure functions over text: the reading string of one box and
// its fields, the error words of the controllers, the "Aplipack" message, the characters a PLC holds
// in its slots (the controllers' code page is PaginaWindows1252.h). No port, socket or database:
// the engine moves the text, these functions read and write it.

#include "PaginaWindows1252.h" // the controllers' answers go out with BytesWindows1252
#include "QuadrosControlador.h"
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
// The words ErroControlador knows for the controller of `esteira`, as the controller sends them.
QList<QByteArray> PalavrasErroControlador(const QString& esteira);
// Whether a controller's text has the layout of a reading: the 25 characters before the weight, and
// the weight ending in "g". What its fields hold is for validation to judge (ERROR_0001, ...); a text
// without this layout is no reading at all (ERROR_0019).
bool FormaDeLeitura(const QString& texto);

// An "Aplipack" message, positions from 1: alphanumeric id 3-9, product 11-16, pieces 17-19,
// weight in kg 21-25 with a decimal point.
struct TMensagemAplipack {
    QString alfa;
    QString produto; // 11-16 as sent
    QString pecas;   // 17-19 as sent
    QString gramas;  // the weight x 1000 in the shortest form; empty when the weight is blank or no number
    bool pesoInvalido = false;    // the weight is there but is not a number
    bool produtoInvalido = false; // the product is there but is not a number
};
TMensagemAplipack DecompoeAplipack(const QString& mensagem);
// The reading string of an "Aplipack" box once its pre-label is known. EConvertError when the
// product is not a number (produtoInvalido).
QString LeituraAplipack(const TMensagemAplipack& m, const QString& idPreEtiqueta);

// Grams of a weight in kg written in the module's number format ("12,345" -> "12345"), shortest
// form; nothing when it is not a number.
std::optional<QString> GramasDoPeso(const QString& pesoKg);

// What a text of the equipment that was cut ends with, so whoever reads the station's rows sees that
// it went on.
inline const QString MarcaCorte = QStringLiteral("\u2026");
// A text of the equipment as a row keeps it: at most `maximo` characters, a longer one cut and
// ended with MarcaCorte.
QString TextoLimitado(const QString& texto, qsizetype maximo = TQuadrosControlador::MaximoBytesTexto);

// The reading a PLC holds, one character code per slot as decimal text. A blank slot adds nothing;
// code 0 ends the text (the PLC pads the unused slots with it). nullopt when a value is not a
// character code.
std::optional<QString> TextoDosCodigos(const QStringList& valores);

