#pragma once
// The label check: a box label, exactly as it goes to the printer, drawn at the printer's resolution
// and read back the way the dock and the customer read it, before the box becomes stock.
//
// In order, the first broken rule naming the check (`verificacao`) and the value found:
// - "desenho": the text draws no label;
// - "limites": a field or bar code falls outside the label (^PW; ^LL when given, else only the
//   width; without ^PW the printer's head, 104 mm);
// - "leitura": a bar code does not decode with an independent decoder (zbar for linear and QR
//   codes, libdmtx for Data Matrix), reading only the bar code's region of the one drawing, or a
//   bar code field the drawing cannot make;
// - "GS1": a GS1 element string (a symbol that starts with FNC1) breaks the GS1 rules
//   (Gs1Verificacao.h), or a ^BC in mode D or U reads without its FNC1;
// - then, in Completa mode, agreement with what registration gave the box: "peso" ((310n) against
//   the net weight rounded to n decimals), "data de produção" ((11)) and "data de embalagem" ((13))
//   against the production or packing date, "validade" ((15)/(17) against the expiry, and after the
//   production date), "número da caixa" (the bar code or GS1 field the layout's template fills
//   with exactly <<NUMERO_CAIXA>>). What registration left empty is not compared.
// A layout whose bar codes carry no GS1 data is thus checked for drawing, bounds, decoding and (with
// its template) the box number. Every broken rule after the first is listed in `avisos`.
//
// Needs a QGuiApplication (the drawing's fonts). Keeps no state between calls: any thread may call it.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// What registration gave the box; an empty optional / empty string is not compared.
struct TRegistroVerificado {
    std::optional<double> pesoLiquido;  // kg, as registered
    std::optional<QDate> dataProducao;  // production date
    std::optional<QDate> dataEmbalagem; // packing date (the date printed on the label)
    std::optional<QDate> dataValidade;  // expiry
    QString numeroCaixa;                // box number
};

// SoLeitura: drawing, bounds and decoding only (the error pre-label, which carries no box).
enum class TModoVerificacao { Completa, SoLeitura };

struct TCodigoLido {
    QString simbologia; // the decoder's name: "CODE-128", "EAN-13", "I2/5", "QR-Code", "DataMatrix"
    QByteArray dados;   // as decoded; FNC1 separators as GS (0x1D), the leading FNC1 left out
    QString gs1;        // the GS1 fields interpreted, "(3103)020600 (11)250305 ..."; empty when not GS1
    QRect area;         // the bars on the label, in dots
    QString campo;      // the field, as the label's text names it: "^FO40,580 ^BC 00000050017"
    bool lido = false;  // decoded
};

struct TResultadoVerificacao {
    bool aprovada = true;
    QString verificacao; // the failed check, in Portuguese: "leitura", "limites", "GS1", "peso", ...
    QString valor;       // the value found that failed it: "(3103) 012346"
    QString detalhe;     // what it should have been, or why it fails: "≠ 12,345 kg registrados"
    QList<TCodigoLido> codigos;
    QStringList avisos; // the drawing's warnings, then every further failure
    // One line for a refusal row and the operator: "Etiqueta reprovada na verificação (peso):
    // (3103) 012346 ≠ 12,345 kg registrados"; "Etiqueta aprovada na verificação" when it passed.
    QString Texto() const;
};

// zpl: the label text exactly as it goes to the printer; pontosPorMm: the printer's head (8, 12 or
// 24); modelo: the layout's template before substitution (empty = unknown), which tells which bar
// code (a field whose template data is exactly <<NUMERO_CAIXA>>) or which GS1 field (an identifier
// whose template value is exactly <<NUMERO_CAIXA>>) carries the box number.
TResultadoVerificacao VerificaEtiqueta(const QByteArray& zpl, int pontosPorMm,
                                       const TRegistroVerificado& registro, TModoVerificacao modo,
                                       const QByteArray& modelo = {});

// Where a template puts the box number: its label (from 0), its bar code field (from 0, in the
// label's order) and the GS1 identifier (empty: the bar code's whole data).
struct TCaixaNoModelo {
    int etiqueta = 0;
    int ordem = 0;
    QByteArray ai;
    bool operator==(const TCaixaNoModelo&) const = default;
};
QList<TCaixaNoModelo> CaixaNoModelo(const QByteArray& modelo);
