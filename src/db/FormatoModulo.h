#pragma once
// The module's format settings. Every number and date that becomes text, or is read from text,
// goes through these routines so the plant's conventions (decimal comma, dd/mm/yyyy) hold whatever
// the process locale says.

#include "TDateTime.h"

#include <QChar>
#include <QString>
#include <QVariant>

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
};

// The settings of the whole module; the short date format is fixed when the library loads.
TFormatSettings& FormatoModulo();

QString FloatToStr(double valor);
double StrToFloat(const QString& texto);                       // EConvertError when not a number
double StrToFloatDef(const QString& texto, double padrao);
bool TryStrToFloat(const QString& texto, double& valor);
int StrToIntDef(const QString& texto, int padrao);
int StrToInt(const QString& texto);                             // EConvertError when not an integer

// Delphi-style patterns: d dd m mm yy yyyy h hh n nn s ss z zzz, "mm" right after an hour means
// minutes; text in double or single quotes is copied.
QString FormatDateTime(const QString& formato, TDateTime valor);
QString DateToStr(TDateTime valor);
QString DateTimeToStr(TDateTime valor);                         // time omitted at midnight
TDateTime StrToDate(const QString& texto);                      // dd/mm/yyyy
TDateTime StrToDateTime(const QString& texto);                  // dd/mm/yyyy [hh:nn[:ss]]
bool TryStrToDateTime(const QString& texto, TDateTime& valor);

// Number pattern with sections "pos;neg;zero", digits 0 and #, a comma anywhere in the integer part
// for thousands, a point for the decimal separator (e.g. ",0.000;-,0.000").
QString FormatFloat(const QString& formato, double valor);
// A field value as the module shows it: numbers and dates in the formats above, null as "".
QString TextoDoValor(const QVariant& v);
