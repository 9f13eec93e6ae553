#pragma once
// The bar codes of a ZPL label: what a ^B command and its field data encode, laid out in printer
// dots. No painting: the renderer places and draws the result.
//
// Symbols: ^BC Code 128 (modes N, A, D and U, built by Code128Zpl with the printer's own subset
// rules; GS1-128 when the data starts with FNC1, in mode D or U), and from libzint ^BE EAN-13, ^B2
// Interleaved 2 of 5, ^BX Data Matrix (ECC 200) and ^BQ QR Code (model 2). GS1 data written without
// brackets is split into its application identifiers by the identifiers' own lengths, as a reader
// does; a GS1 element string a reader would refuse (libzint's check) is drawn with a warning.

#include "ComandosZpl.h"
#include "Gs1Zpl.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

// What ^BY sets: module width, wide-to-narrow ratio and bar height, in dots.
struct TPadraoBarrasZpl {
    int modulo = 2;
    double razao = 3.0;
    int altura = 10;
};

struct TSimboloZpl {
    QList<QRect> barras;       // the dark areas in dots, from the symbol's top-left
    QSize tamanho;             // the bars' area
    QString legenda;           // the interpretation line; empty = none
    bool legendaAcima = false; // printed above the bars
    char orientacao = 'N';     // N, R, I or B
    int modulo = 1;            // narrow module (linear) or module side (matrix), in dots
    QString aviso;             // why nothing was made (barras empty), or what libzint warned about
};

bool SimboloZplSuportado(const QByteArray& nome);

// `comando`: the ^B command; `dados`: the field's bytes as the printer has them (hex escapes
// already applied). `orientacaoPadrao`: the one ^FW set.
TSimboloZpl CodificaSimboloZpl(const TComandoZpl& comando, const QByteArray& dados,
                               const TPadraoBarrasZpl& padrao, int pontosPorMm, char orientacaoPadrao);

