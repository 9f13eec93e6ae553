/*
 * Converts numbers and dates to and from text in the module's conventions. Every routine reads the
 * one settings object that FormatoModulo returns, so a change to it affects every later call. The
 * readers TryStrToFloat and TryStrToDateTime do the parsing, and the throwing forms wrap them with
 * EConvertError. The writers build text with Qt's locale-independent conversions and then swap in
 * the module's separators. FormatDateTime and FormatFloat read their Delphi-style patterns
 * character by character.
 */
#include "FormatoModulo.h"

#include "Excecoes.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

TFormatSettings& FormatoModulo() {
    // A function-local static, created on the first call: there is one instance for the process,
    // handed out by mutable reference.
    static TFormatSettings formato;
    return formato;
}

QString FloatToStr(double valor) {
    // Fifteen significant digits, the shortest form, like the workstation's own conversion.
    QString texto = QString::number(valor, 'g', 15);
    // Qt writes exponents as e+20 or e-05; the first replace turns 1e+20 into 1E20, and the second
    // turns 1e-05 into 1E-05.
    texto.replace(QLatin1String("e+"), QLatin1String("E")).replace(QLatin1Char('e'), QLatin1Char('E'));
    // QString::number always writes '.', so with the default settings 0.5 becomes 0,5.
    texto.replace(QLatin1Char('.'), FormatoModulo().DecimalSeparator);
    return texto;
}

bool TryStrToFloat(const QString& texto, double& valor) {
    QString t = texto.trimmed();
    if (t.isEmpty())
        return false;
    const QChar dec = FormatoModulo().DecimalSeparator;
    // Only the module's decimal separator is accepted, so "1.234" is not silently read as 1,234.
    if (dec != QLatin1Char('.') && t.contains(QLatin1Char('.')))
        return false;
    t.replace(dec, QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble is locale independent
    if (!ok || !std::isfinite(v))
        return false;
    valor = v;
    return true;
}

double StrToFloat(const QString& texto) {
    double v = 0;
    if (!TryStrToFloat(texto, v))
        throw EConvertError(QStringLiteral("'%1' não é um valor numérico válido").arg(texto));
    return v;
}

double StrToFloatDef(const QString& texto, double padrao) {
    double v = 0;
    return TryStrToFloat(texto, v) ? v : padrao;
}

int StrToIntDef(const QString& texto, int padrao) {
    bool ok = false;
    // Reads base 10 after trimming; any other text, an empty one included, gives the default.
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : padrao;
}

int StrToInt(const QString& texto) {
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return v;
}

QString FormatDateTime(const QString& formato, TDateTime valor) {
    const QDateTime dt = DateTimeToQt(valor);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool ultimoFoiHora = false;
    const int n = int(formato.size());
    // Each pass consumes a run of one letter compared case-insensitively, so dd and DD are the
    // same two-character field.
    for (int i = 0; i < n;) {
        const QChar c = formato[i];
        const QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && formato[i + run].toLower() == lc)
            ++run;
        // Copies the text up to the matching quote, without the quotes; an unclosed quote copies
        // to the end of the pattern. The hour flag is left as it was.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int fim = int(formato.indexOf(c, i + 1));
            const int ate = fim < 0 ? n : fim;
            out += formato.mid(i + 1, ate - i - 1);
            i = ate + 1;
            continue;
        }
        auto num = [&](int v, int largura) { out += QString::number(v).rightJustified(largura, QLatin1Char('0')); };
        if (lc == QLatin1Char('d')) {
            num(d.day(), run >= 2 ? 2 : 1);
        } else if (lc == QLatin1Char('m')) {
            // Right after an hour field, with spaces or ':' allowed in between, m means minutes:
            // in hh:mm the mm is the minute, in dd/mm it is the month.
            if (ultimoFoiHora)
                num(t.minute(), run >= 2 ? 2 : 1);
            else
                num(d.month(), run >= 2 ? 2 : 1);
        } else if (lc == QLatin1Char('y')) {
            // Three or more y's give the four-digit year; one or two give its last two digits,
            // zero-padded.
            if (run >= 3)
                num(d.year(), 4);
            else
                num(d.year() % 100, 2);
        } else if (lc == QLatin1Char('h')) {
            num(t.hour(), run >= 2 ? 2 : 1);
        } else if (lc == QLatin1Char('n')) {
            num(t.minute(), run >= 2 ? 2 : 1);
        } else if (lc == QLatin1Char('s')) {
            num(t.second(), run >= 2 ? 2 : 1);
        } else if (lc == QLatin1Char('z')) {
            // zzz pads milliseconds to three digits, so 7 ms gives 007; a shorter run prints them
            // unpadded.
            num(t.msec(), run >= 3 ? 3 : 1);
        } else if (c == QLatin1Char('/')) {
            out += QString(FormatoModulo().DateSeparator).repeated(run);
        } else if (c == QLatin1Char(':')) {
            out += QString(FormatoModulo().TimeSeparator).repeated(run);
        } else {
            out += QString(c).repeated(run);
        }
        // Spaces and ':' keep the hour flag; every other character, a date separator included,
        // sets or clears it.
        if (lc != QLatin1Char(':') && lc != QLatin1Char(' '))
            ultimoFoiHora = (lc == QLatin1Char('h'));
        i += run;
    }
    return out;
}

QString DateToStr(TDateTime valor) { return FormatDateTime(FormatoModulo().ShortDateFormat, valor); }

QString DateTimeToStr(TDateTime valor) {
    const QDateTime dt = DateTimeToQt(valor);
    // Exactly midnight prints the date alone; one millisecond past midnight prints the time as
    // well.
    if (dt.time().msecsSinceStartOfDay() == 0)
        return DateToStr(valor);
    return DateToStr(valor) + QLatin1Char(' ') + FormatDateTime(FormatoModulo().LongTimeFormat, valor);
}

bool TryStrToDateTime(const QString& texto, TDateTime& valor) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.:](\\d{1,3}))?)?)?\\s*$"));
    const auto m = re.match(texto);
    if (!m.hasMatch())
        return false;
    int ano = m.captured(3).toInt();
    // Two-digit years count from 2000, so 99 becomes 2099.
    if (m.captured(3).size() == 2)
        ano += 2000;
    // Day comes first, then month; QDate rejects impossible dates such as 31/02.
    const QDate d(ano, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return false;
    QTime t(0, 0);
    if (m.capturedLength(4) > 0) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                  m.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt());
        if (!t.isValid())
            return false;
    }
    valor = DateTimeFromQt(QDateTime(d, t));
    return true;
}

TDateTime StrToDateTime(const QString& texto) {
    TDateTime v = 0;
    if (!TryStrToDateTime(texto, v))
        throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(texto));
    return v;
}

TDateTime StrToDate(const QString& texto) { return DateOf(StrToDateTime(texto)); }

QString FormatFloat(const QString& formato, double valor) {
    const QStringList secoes = formato.split(QLatin1Char(';'));
    QString secao = secoes.value(0);
    bool sinalNaSecao = false;
    // The negative section is used only when present and non-empty. It then carries its own sign,
    // so no '-' is prepended at the end.
    if (valor < 0 && secoes.size() >= 2 && !secoes[1].isEmpty()) {
        secao = secoes[1];
        sinalNaSecao = true;
    }
    const int pontoPos = int(secao.indexOf(QLatin1Char('.')));
    const QString parteInt = pontoPos < 0 ? secao : secao.left(pontoPos);
    const QString parteDec = pontoPos < 0 ? QString() : secao.mid(pontoPos + 1);
    const bool milhar = parteInt.contains(QLatin1Char(','));
    // A 0 is a required digit and a # an optional one; for ,0.000 this gives minInt 1, minDec 3
    // and maxDec 3.
    const int minInt = int(parteInt.count(QLatin1Char('0')));
    const int minDec = int(parteDec.count(QLatin1Char('0')));
    const int maxDec = minDec + int(parteDec.count(QLatin1Char('#')));
    // Literal text around the digits (a sign, a unit) is kept in place.
    QString prefixo;
    for (QChar c : parteInt)
        if (c != QLatin1Char('0') && c != QLatin1Char('#') && c != QLatin1Char(','))
            prefixo += c;
    QString sufixo;
    for (QChar c : parteDec)
        if (c != QLatin1Char('0') && c != QLatin1Char('#'))
            sufixo += c;

    const double absoluto = std::fabs(valor);
    QString digitos = QString::number(absoluto, 'f', maxDec);
    QString inteiro = digitos.section(QLatin1Char('.'), 0, 0);
    QString decimais = digitos.section(QLatin1Char('.'), 1, 1);
    // Trailing zeros are dropped down to the required count: 0.5 with #.## first gives 0.50, and
    // decimais ends as 5.
    while (decimais.size() > minDec && decimais.endsWith(QLatin1Char('0')))
        decimais.chop(1);
    // With no required integer digit, a zero integer part is dropped, so 0.5 with #.## prints ,5.
    if (inteiro == QLatin1String("0") && minInt == 0)
        inteiro.clear();
    while (inteiro.size() < minInt)
        inteiro.prepend(QLatin1Char('0'));
    if (milhar) {
        // Inserting from the right keeps the lower positions valid: 1234567 gets a separator at 4,
        // then at 1, giving 1.234.567.
        for (int i = int(inteiro.size()) - 3; i > 0; i -= 3)
            inteiro.insert(i, FormatoModulo().ThousandSeparator);
    }
    QString out = prefixo + inteiro;
    if (!decimais.isEmpty())
        out += FormatoModulo().DecimalSeparator + decimais;
    out += sufixo;
    // A value that rounds to zero gets no minus sign: -0.001 with 0.00 prints 0,00.
    const bool zeroArredondado = QString(inteiro + decimais).remove(QLatin1Char('0')).remove(FormatoModulo().ThousandSeparator).isEmpty();
    if (valor < 0 && !sinalNaSecao && !zeroArredondado)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString TextoDoValor(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QString();
    // Numbers, dates and booleans use the module's formats; any other type uses QVariant's own
    // text conversion.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QDateTime:
        return DateTimeToStr(DateTimeFromQt(v.toDateTime()));
    case QMetaType::QDate:
        return DateToStr(DateFromQt(v.toDate()));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}
