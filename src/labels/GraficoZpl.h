#pragma once
// Graphics sent inline with a label (^GF): the printer's bitmap from its text forms. Pure decoding
// of bytes, no painting.
//
// ^GFa,b,c,d,data: a the form (A = ASCII hexadecimal, B = binary, C = compressed binary), b the
// bytes sent, c the bytes of the bitmap (the graphic field count: c / d rows), d the bytes per row. Row after row, each byte eight
// dots with the leftmost in its high bit, 1 = black. The ASCII form may be compressed as printers
// read it: G..Y repeat the next digit 1..19 times, g..z 20..400 times (counts add up), "," fills the
// rest of the row with 0, "!" with 1, ":" repeats the previous row; or be ":B64:" base64 or ":Z64:"
// base64 of zlib data, each followed by ":" and a CRC that is not checked. Compressed data is
// inflated only as far as the bitmap reaches.

#include <QByteArray>
#include <QImage>
#include <QString>

// The bitmap as QImage::Format_Mono (index 1 = black), or a null image with the reason in `erro`.
// `limiteBytes` bounds the bitmap's size (a count that says gigabytes is refused, not allocated).
QImage DecodificaGraficoZpl(const QByteArray& dadosComando, char delimitador, qsizetype limiteBytes,
                            QString& erro);
