/*
 * Builds and parses the byte strings of the line equipment: the reading and serial barcode
 * strings, the PLC's character slots, Modbus TCP writes and a reply for the wrong transaction,
 * Aplipack weights and messages, script lines and Windows-1252 text. Every function is stateless
 * and works only on its arguments. Each numeric field is cut and padded by digitos, and the Modbus
 * functions read big-endian 16-bit words through palavra.
 */
#include "MensagensLinha.h"

#include "Simulacao.h"

#include <algorithm>

namespace linha {

namespace {

// Drops the sign, keeps only the last `tamanho` digits and pads with zeros on the left:
// digitos(1234567, 4) gives "4567", digitos(-42, 4) gives "0042".
QByteArray digitos(qint64 valor, int tamanho) {
    QByteArray t = QByteArray::number(qAbs(valor));
    if (t.size() > tamanho)
        t = t.right(tamanho);
    return t.rightJustified(tamanho, '0');
}

// Big-endian word from bytes i and i+1; the caller must first check that both bytes exist.
quint16 palavra(const QByteArray& b, qsizetype i) {
    return quint16((quint8(b[i]) << 8) | quint8(b[i + 1]));
}

// Windows-1252 0x80..0x9F (0 = undefined there); the rest of the code page is Latin-1.
constexpr char16_t faixa80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

QByteArray MontaLeitura(qint64 produto, qint64 preEtiqueta, int pecas, qint64 gramas) {
    // Only the weight has no fixed width, and its sign is dropped: MontaLeitura(123456, 1, 3,
    // -500) gives "000123456" + "0000000001" + "R10" + "03" + "%500g".
    return digitos(produto, 9) + digitos(preEtiqueta, 10) + "R10" + digitos(pecas, 2) + '%' +
           QByteArray::number(qAbs(gramas)) + 'g';
}

QByteArray MontaCodigoSerial(qint64 produto, qint64 preEtiqueta, int pecas) {
    return digitos(produto, 9) + digitos(preEtiqueta, 10) + "100" + digitos(pecas, 2) + '0';
}

QList<quint16> CodigosDosCaracteres(const QByteArray& leitura, int quantidade, quint16 preenchimento) {
    QList<quint16> r;
    for (int i = 0; i < quantidade; ++i)
        r << (i < leitura.size() ? quint16(quint8(leitura[i])) : preenchimento);
    return r;
}

QList<EscritaRegistro> EscritasDaRequisicao(const QByteArray& adu) {
    // MBAP header (7 bytes) then the PDU: function, address, value or count + byte count + values.
    constexpr qsizetype pdu = 7;
    // Function, address and value or count take 5 bytes after the 7-byte header; a function 6
    // request is complete at this length.
    if (adu.size() < pdu + 5)
        return {};
    const quint8 funcao = quint8(adu[pdu]);
    const int inicio = palavra(adu, pdu + 1);
    if (funcao == 0x06)
        return {{inicio, palavra(adu, pdu + 3)}};
    // Function 16 also needs its byte count at pdu + 5.
    if (funcao != 0x10 || adu.size() < pdu + 6)
        return {};
    const int quantidade = palavra(adu, pdu + 3);
    const int bytes = quint8(adu[pdu + 5]);
    // Two bytes per register, every value present, and no register past 65535: inicio 65535 with
    // quantidade 2 reaches 65537 and is rejected.
    if (bytes != quantidade * 2 || adu.size() < pdu + 6 + bytes || inicio + quantidade > 65536)
        return {};
    QList<EscritaRegistro> r;
    for (int i = 0; i < quantidade; ++i)
        r << EscritaRegistro{inicio + i, palavra(adu, pdu + 6 + 2 * i)};
    return r;
}

QByteArray RespostaTrocada(const QByteArray& adu) {
    // The request's transaction plus one, wrapping in 16 bits (0xFFFF gives 0), so the reply never
    // matches; a request shorter than 2 bytes gets 1.
    const quint16 transacao = adu.size() >= 2 ? quint16(palavra(adu, 0) + 1) : 1;
    const char unidade = adu.size() >= 7 ? adu[6] : char(0xFF);
    QByteArray r;
    r += char(transacao >> 8);
    r += char(transacao & 0xFF);
    // Protocol 0 and length 5, which counts the unit byte and the four PDU bytes after it:
    // function 3, byte count 2, a zero register.
    r += QByteArray("\x00\x00\x00\x05", 4);
    r += unidade;
    r += QByteArray("\x03\x02\x00\x00", 4);
    return r;
}

QByteArray PesoAplipack(qint64 gramas) {
    // Example: 1234 g gives "1" and 3 decimals, "1.234"; 50 g gives "0.050"; 1234567 g gives
    // "1234" and no decimals, "01234"; the clamp caps it at "99999".
    gramas = std::clamp<qint64>(gramas, 0, 99999999);
    const QByteArray inteiro = QByteArray::number(gramas / 1000);
    const int casas = 4 - int(inteiro.size()); // 5 characters minus the point
    if (casas <= 0)
        return inteiro.rightJustified(5, '0'); // whole kilograms, no room for a point
    const QByteArray fracao = digitos(gramas % 1000, 3).left(casas);
    return inteiro + '.' + fracao;
}

QByteArray MontaMensagemAplipack(const QByteArray& idAlfa, qint64 produto, int pecas, qint64 gramas) {
    // A longer id keeps its last 7 characters; a shorter one is zero-padded: "AP4" becomes
    // "0000AP4".
    const QByteArray alfa = idAlfa.size() > 7 ? idAlfa.right(7) : idAlfa.rightJustified(7, '0');
    return "01" + alfa + ';' + digitos(produto, 6) + digitos(pecas, 3) + ';' + PesoAplipack(gramas);
}

QList<QByteArray> PalavrasErro(Controlador c) {
    switch (c) {
    case Controlador::Torfresma:
        return {"ERRO1", "ERRO2", "ERRO3", "ERRO4"};
    case Controlador::WR:
        return {"NO READ"};
    case Controlador::Aplipack:
        return {"NO LEIDO"};
    }
    return {};
}

QList<QByteArray> LeRoteiro(const QByteArray& conteudo) {
    QList<QByteArray> r;
    // A line with only blanks is skipped, but a line with text keeps its blanks.
    for (QByteArray linha : conteudo.split('\n')) {
        if (linha.endsWith('\r'))
            linha.chop(1);
        if (linha.trimmed().isEmpty() || linha.startsWith('#'))
            continue;
        r << sim::DecodificaEscapes(QString::fromLatin1(linha));
    }
    return r;
}

QString TextoWindows1252(const QByteArray& bytes) {
    QString r;
    r.reserve(bytes.size());
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        // Bytes 0x80..0x9F come from the table, with its zero entries shown as U+FFFD; every other
        // byte is the code point of the same number.
        r += (b >= 0x80 && b < 0xA0) ? QChar(faixa80[b - 0x80] ? faixa80[b - 0x80] : 0xFFFD) : QChar(b);
    }
    return r;
}

QByteArray BytesWindows1252(const QString& texto) {
    QByteArray r;
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        // Latin-1 characters are copied as they are; any other character with no entry in the
        // table, U+FFFD included, becomes '?'.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r += char(u);
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i)
            if (faixa80[i] == u && u != 0)
                b = char(0x80 + i);
        r += b;
    }
    return r;
}

} // namespace linha
