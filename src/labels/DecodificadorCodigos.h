#pragma once
// One bar code of a drawn label read back with decoders that share nothing with the drawing: zbar's
// library for the linear codes and QR Code, libdmtx for Data Matrix. Only the bar code's region (and
// its quiet zone) is read, with only its own symbology enabled, so a label costs its bar codes, not
// its area.
//
// Any thread may call it; each thread keeps its own zbar scanners (a scanner is not shared between
// threads), and every C handle has one owner that releases it.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

// libdmtx's search for one symbol: a real symbol of a label is found in a few milliseconds.
constexpr int kPrazoDataMatrixMs = 300;

struct TCodigoDecodificado {
    bool lido = false;
    QString simbologia; // "CODE-128", "EAN-13", "I2/5", "QR-Code", "DataMatrix"
    QByteArray dados;   // FNC1 separators as GS (0x1D); a leading FNC1 (or its AIM prefix) left out
    bool gs1 = false;   // the symbol started with FNC1
};

// The decoder's name for the symbology of a ZPL bar code command ("BC", "BE", "B2", "BQ", "BX");
// empty for those no decoder here reads.
QString SimbologiaDecodificada(const QByteArray& comando);

// Reads the bar code of `comando` whose bars lie in `barras` of `etiqueta` (as the renderer draws
// it: one bit per dot), `modulo` dots its narrow module (or a matrix's module side), with its quiet
// zone around it; what lies beyond the label is blank. `barrasDeitadas`: a linear code turned a quarter (R or
// B), its bars across the label. `prazoMs` bounds libdmtx's search for a Data Matrix (which goes on until it
// finds a symbol or the deadline passes); zbar's sweep is bounded by the region itself.
TCodigoDecodificado DecodificaCodigo(const QImage& etiqueta, const QRect& barras, int modulo,
                                     const QByteArray& comando, bool barrasDeitadas,
                                     int prazoMs = kPrazoDataMatrixMs);
