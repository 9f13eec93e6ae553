// The tag client's text rules: server names, item names, values and time stamps.

#include "NomesOPC.h"

#include <gtest/gtest.h>

using namespace wtclient;

// Each case gives the expected host, port and unit; the port is compared as text, the unit is
// optional and lies in 0..255, and the port must lie in 1..65535.
TEST(NomesOPC, ServidorComOuSemUnidade) {
    struct Caso {
        const char* texto;
        bool valido;
        const char* host;
        const char* porta;
        std::optional<int> unidade;
    };
    // Surrounding spaces are trimmed, and an IPv6 host needs brackets: "::1:502" is refused. A
    // trailing "/" with no unit is refused, as are a "+" sign and a port of 0.
    const Caso casos[] = {
        {"127.0.0.1:502", true, "127.0.0.1", "502", std::nullopt},
        {" plc-linha3:1502/7 ", true, "plc-linha3", "1502", 7},
        {"[::1]:502/0", true, "::1", "502", 0},
        {"host:65535/255", true, "host", "65535", 255},
        {"host:502/256", false, "", "", std::nullopt},
        {"host:0", false, "", "", std::nullopt},
        {"host:65536", false, "", "", std::nullopt},
        {"host", false, "", "", std::nullopt},
        {":502", false, "", "", std::nullopt},
        {"host:", false, "", "", std::nullopt},
        {"host:50x", false, "", "", std::nullopt},
        {"host:+502", false, "", "", std::nullopt},
        {"::1:502", false, "", "", std::nullopt},
        {"host:502/", false, "", "", std::nullopt},
        {"", false, "", "", std::nullopt},
    };
    for (const auto& c : casos) {
        const auto e = InterpretaServidor(c.texto);
        // ASSERT inside the loop stops the test at the first case whose validity is wrong, so the
        // field checks below never run on an empty result.
        ASSERT_EQ(e.has_value(), c.valido) << c.texto;
        if (!e)
            continue;
        EXPECT_EQ(e->host, c.host) << c.texto;
        EXPECT_EQ(e->porta, c.porta) << c.texto;
        EXPECT_EQ(e->unidade, c.unidade) << c.texto;
    }
}

// An item is a register, optionally plus an offset in brackets that is added to it; for example
// "100[31]" is register 131. The sum must not pass 65535, so "65535[0]" holds but "65535[1]" does
// not. Symbolic names, negative parts and a second bracket pair are refused.
TEST(NomesOPC, ItemEhRegistroMaisDeslocamento) {
    const std::pair<const char*, std::optional<int>> casos[] = {
        {"0", 0},
        {"98", 98},
        {"100[0]", 100},
        {"100[31]", 131},
        {" 40 [ 2 ] ", 42},
        {"65535", 65535},
        {"65535[0]", 65535},
        {"65535[1]", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"1[-1]", std::nullopt},
        {"1[", std::nullopt},
        {"1]", std::nullopt},
        {"[3]", std::nullopt},
        {"TagRead[3]", std::nullopt},
        {"", std::nullopt},
        {"1[2][3]", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(InterpretaItem(texto), esperado) << texto;
}

// Values from -32768 to 65535 are accepted, and negatives wrap to their 16-bit two's complement.
// For example, -1 becomes 65535 and -32768 becomes 32768. Decimal marks of either kind and inner
// spaces are refused.
TEST(NomesOPC, ValorEhInteiroDe16Bits) {
    const std::pair<const char*, std::optional<std::uint16_t>> casos[] = {
        {"0", 0},
        {"1", 1},
        {" 65535 ", 65535},
        {"+7", 7},
        {"-1", 65535},
        {"-32768", 32768},
        {"65536", std::nullopt},
        {"-32769", std::nullopt},
        {"1.0", std::nullopt},
        {"1,0", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(InterpretaValor(texto), esperado) << texto;
    // The text is always unsigned, so a value written as "-1" reads back as "65535".
    EXPECT_EQ(TextoDoValor(65535), "65535");
    EXPECT_EQ(TextoDoValor(0), "0");
}

TEST(NomesOPC, FileTimeViraDiasDesde1899) {
    // One day in FILETIME's 100-nanosecond ticks: 86400 s × 10^7.
    constexpr std::uint64_t dia = 864000000000ULL;
    // 1899-12-30 is day 0; 1970-01-01 is day 25569; noon adds half a day; 1601-01-01 is day -109205.
    EXPECT_DOUBLE_EQ(FileTimeParaData(109205ULL * dia), 0.0);
    EXPECT_DOUBLE_EQ(FileTimeParaData(FileTimeDeUnix(0)), 25569.0);
    EXPECT_DOUBLE_EQ(FileTimeParaData(FileTimeDeUnix(0) + dia / 2), 25569.5);
    EXPECT_DOUBLE_EQ(FileTimeParaData(0), -109205.0);
    // 2024-02-29 18:00 UTC = 45351.75
    EXPECT_DOUBLE_EQ(FileTimeParaData(FileTimeDeUnix(1709229600LL * 1000000)), 45351.75);
}
