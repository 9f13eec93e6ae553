/*
 * Converts between the equipment's single-byte code page and Qt text, one character per byte in
 * both directions. Bytes 0x80-0x9F that have a Sinais entry map through the table. Every other
 * byte is the code point of the same number, and encoding reverses both rules.
 */
#include "PaginaWindows1252.h"

#include <array>

namespace {

// 0x80-0x9F: the code page's signs; 0 where it defines none (0x81, 0x8D, 0x8F, 0x90, 0x9D). The rest
// of the code page is Latin-1.
constexpr std::array<char16_t, 32> Sinais = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

QString TextoWindows1252(QByteArrayView bytes) {
    // Sized to the input: each byte writes exactly one QChar below, so no position stays
    // uninitialized.
    QString texto(bytes.size(), Qt::Uninitialized);
    QChar* c = texto.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u == 0)
            *c++ = QChar(QChar::ReplacementCharacter);
        else if (u >= 0x80 && u <= 0x9F && Sinais[u - 0x80])
            *c++ = QChar(Sinais[u - 0x80]);
        else
            *c++ = QChar(char16_t(u));
    }
    return texto;
}

QByteArray BytesWindows1252(const QString& texto) {
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        // Code points 0x80-0x9F that have a table entry must be searched for. U+0081, which has no
        // entry, passes through as byte 0x81.
        if (u <= 0xFF && !(u >= 0x80 && u <= 0x9F && Sinais[u - 0x80])) {
            bytes.append(char(u));
            continue;
        }
        char b = '?';
        for (std::size_t i = 0; i < Sinais.size(); ++i)
            if (Sinais[i] && Sinais[i] == u)
                b = char(0x80 + i);
        bytes.append(b);
    }
    return bytes;
}
