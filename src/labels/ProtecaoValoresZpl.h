#pragma once
// Values substituted into a ZPL layout come from outside it: a product description, a controller's
// reading on the error pre-label, a badge. Whatever a value holds must be printed as text, never
// read by the printer as commands ("^XZ^XA..." would print a forged label, "~JA" cancels the formats
// the printer holds). The layout's own text is trusted and passes as it stands.
//
// The text is read as the printer reads it (the same grammar as ComandosZpl, with the prefixes in
// force after the layout's ^CC/~CT), and each character that came from a value is treated by where
// it falls:
// - in a field's data (^FD, ^FV): the format and control prefixes in force, the default "^" and
//   "~" and the field's hexadecimal indicator are written as ^FH escapes, which the printer decodes
//   back into the same bytes after reading the commands: the text prints, and a bar code encodes,
//   exactly what the value held. A field with its own ^FH keeps its indicator; a field without one
//   gets "^FH_" right before its data, and then the indicator in the layout's own data of that field
//   is escaped as well, so the layout's text prints unchanged too. A value that needs no escape
//   leaves its field as it was;
// - anywhere else (command parameters, comments, between labels): the prefixes are dropped, as
//   nothing there is printed;
// - in a command's name, or as the new character of ^CC/^CT/^CD: dropped, since a value neither
//   picks a command nor changes the prefixes.
//
// Pure text work; any thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// deValor: one byte per UTF-16 unit of texto, nonzero where the unit came from a value.
QString ProtegeValoresZpl(const QString& texto, const QByteArray& deValor);

// Where a value falls in a template prepared once for many rows, so that a row whose values hold
// nothing a printer could misread skips the reading altogether (nearly every row).
struct TLugarValorZpl {
    bool sempre = false;     // in a command's name, a prefix change or a ^FH's indicator: always read
    bool dadosCampo = false; // in a ^FD/^FV
    QChar circunflexo = u'^', til = u'~';
    QChar indicador; // the field's own ^FH indicator; null without one
};
// texto: the template with each value as one character marked in deValor; one place per value, in
// order.
QList<TLugarValorZpl> LugaresValoresZpl(const QString& texto, const QByteArray& deValor);
// Whether ProtegeValoresZpl leaves the value as it is at that place.
bool ValorIntactoZpl(const TLugarValorZpl& lugar, QStringView valor);
