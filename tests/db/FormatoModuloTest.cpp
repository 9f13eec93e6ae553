/*
 * Checks the module's number and date conversions: numbers with a decimal comma both ways,
 * FormatFloat patterns with point thousands separators, and day/month/year dates with times. Each
 * test only calls the free functions and compares the text or the day-count value they return.
 */
#include "Excecoes.h"
#include "FormatoModulo.h"

#include <gtest/gtest.h>

TEST(FormatoModulo, NumerosComVirgulaDecimal) {
    EXPECT_EQ(FloatToStr(1.5).toStdString(), "1,5");
    // A whole value comes out with no decimal part: 12 gives "12", not "12,0".
    EXPECT_EQ(FloatToStr(12).toStdString(), "12");
    EXPECT_EQ(FloatToStr(-0.125).toStdString(), "-0,125");
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("12,345")), 12.345);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral(" 7 ")), 7);
    // A point is not the module's decimal separator: refusing it keeps 1.234 from meaning 1,234.
    EXPECT_THROW(StrToFloat(QStringLiteral("1.5")), EConvertError);
    EXPECT_THROW(StrToFloat(QStringLiteral("abc")), EConvertError);
    // An empty string takes the default instead of throwing.
    EXPECT_DOUBLE_EQ(StrToFloatDef(QString(), 1), 1);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 1), 1);
    EXPECT_EQ(StrToIntDef(QStringLiteral("2"), 1), 2);
}

// The part after ';' formats negatives. ',' asks for thousands separators. '#' digits drop
// trailing zeros. Text before the pattern is copied as it stands.
TEST(FormatoModulo, FormatFloatComMilhares) {
    struct {
        const char* formato;
        double valor;
        const char* esperado;
    } casos[] = {
        {",0.000;-,0.000", 1234.5, "1.234,500"},
        {",0.000;-,0.000", -1234567.25, "-1.234.567,250"},
        {",0.000;-,0.000", 0, "0,000"},
        {",0.000", 0.0004, "0,000"},
        {",0", 1234567, "1.234.567"},
        {"0.##", 2.5, "2,5"},
        {"0.##", 2, "2"},
        {"Total:,0", 12345, "Total:12.345"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.formato), c.valor).toStdString(), c.esperado) << c.formato << " " << c.valor;
}

TEST(FormatoModulo, DatasDiaMesAno) {
    const TDateTime d = StrToDateTime(QStringLiteral("05/03/2025 14:07:09"));
    EXPECT_EQ(DateToStr(d).toStdString(), "05/03/2025");
    EXPECT_EQ(DateTimeToStr(d).toStdString(), "05/03/2025 14:07:09");
    EXPECT_EQ(DateTimeToStr(DateOf(d)).toStdString(), "05/03/2025");
    // 0.123 / 86400 is 123 ms as a fraction of a day, shown by zzz.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:mm:ss:zzz"), d + 0.123 / 86400).toStdString(),
              "05/03/2025 14:07:09:123");
    // Day count from 30/12/1899, as the module's date-time values are kept.
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("31/12/1899")), 1);
    // 01/01/1900 is day 2, and noon adds half a day: 2.5.
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("01/01/1900 12:00")), 2.5);
    EXPECT_THROW(StrToDate(QStringLiteral("31/02/2025")), EConvertError);
    EXPECT_THROW(StrToDate(QStringLiteral("2025-03-05")), EConvertError);
}
