#pragma once
// What the line equipment says, as pure functions over bytes: the reading string of a box, the
// characters a PLC holds in its slots, the Modbus writes a station sends, the "Aplipack" message, the
// error words of each controller, script files, and the display of the station's answers.
// The simulators only move these bytes.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace linha {

// Reading string: product (9 digits) + pre-label id (10 digits) + temperature "R" + line kind "1" +
// unused "0" + pieces (2 digits) + "%" + grams + "g". Numbers too long for their field are cut to
// their last digits, so a field never pushes the next one out of place.
QByteArray MontaLeitura(qint64 produto, qint64 preEtiqueta, int pecas, qint64 gramas);

// Barcode of a serial reader (25 characters, no weight: the station's scale weighs the box): product
// (9 digits) + pre-label id (10 digits) + "100" (temperature and line kind flags and a filler, as the
// plant's reader sends them) + pieces (2 digits) + "0". Fields cut like MontaLeitura's.
QByteArray MontaCodigoSerial(qint64 produto, qint64 preEtiqueta, int pecas);

// The character codes a PLC holds for a reading, one per slot: `quantidade` slots, the unused ones
// filled with `preenchimento` (0 = a C-style terminator), a longer reading cut.
QList<quint16> CodigosDosCaracteres(const QByteArray& leitura, int quantidade, quint16 preenchimento);

// The registers a Modbus TCP request writes (function 6 or 16), in order; nothing for any other
// request or a malformed one.
struct EscritaRegistro {
    int registro;
    quint16 valor;
    bool operator==(const EscritaRegistro&) const = default;
};
QList<EscritaRegistro> EscritasDaRequisicao(const QByteArray& adu);

// A well-formed read reply that answers the wrong transaction: the garbage that desynchronises a
// client which does not check what it receives.
QByteArray RespostaTrocada(const QByteArray& adu);

// "Aplipack" weight: kilograms in 5 characters with a decimal point and as many decimals as fit
// ("1.234", "12.34", "123.4"); from 1000 kg whole kilograms ("01234"), at most "99999".
QByteArray PesoAplipack(qint64 gramas);

// "Aplipack" message, positions from 1: "01" | alphanumeric id (7, right-aligned with "0") | ";" |
// product (6 digits) | pieces (3 digits) | ";" | weight (5). The station takes 3–9, 11–16, 17–19 and
// 21–25.
QByteArray MontaMensagemAplipack(const QByteArray& idAlfa, qint64 produto, int pecas, qint64 gramas);

enum class Controlador { Torfresma, WR, Aplipack };
// The error words a controller sends instead of a reading.
QList<QByteArray> PalavrasErro(Controlador c);

// One message per line; "\r" before the line end is dropped; blank lines and lines starting with
// "#" are skipped; escapes (\r \n \t \e \\ \xHH) are decoded.
QList<QByteArray> LeRoteiro(const QByteArray& conteudo);

// Windows-1252 bytes as text, for a log line (the station's answers are Windows-1252).
QString TextoWindows1252(const QByteArray& bytes);

// The station's answers in Windows-1252 bytes (for tests and peers that play the station).
QByteArray BytesWindows1252(const QString& texto);

} // namespace linha
