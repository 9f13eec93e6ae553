#pragma once
// TQuadrosControlador: cuts the byte stream of one connection of a "Torfresma" or "WR Automação"
// line controller into the texts the engine reads, one per box. Pure: it is fed the bytes of each
// read of the socket and told when the line has been quiet; the socket, the timer and the mailbox
// belong to the transport (TPerifericosEstacao).
//
// The controllers put no terminator after their messages, and TCP keeps no message boundaries: a
// reading may come in two segments, and a broken controller may send anything, of any length. What
// a text is follows from the two messages a controller sends:
//
// - A reading: product (9 digits), pre-label id (10 digits), five flag characters and the pieces'
//   separator (printable), the weight in grams (digits, with "," or "." if any) and "g". It is
//   complete at that "g" (the first one from position 26) and is handed over at once, whatever
//   follows it.
// - An error word of the controller ("ERRO1".."ERRO4", "NO READ").
//
// While a text is still the beginning of one of these, it waits for the rest, however the segments
// fall; when the line stays quiet for SilencioMs first, it is handed over as it is (the engine
// refuses it). Any other text, a whole error word with whatever came after it in the same read
// included, ends with the read that brought it: that is how a controller sends its messages, one
// write each, well apart.
//
// No text is kept beyond MaximoBytesTexto bytes (a reading is some 35): a longer one is handed over
// cut to that length, once, and the rest of it is dropped until the line is quiet, so a flood costs
// one refusal and a bounded amount of memory. A reading that comes while a flood is being dropped is
// still found (by its form, at its "g") and handed over; what follows it belongs to the flood.
//
// Blanks (bytes up to 0x20, NUL included) before a text are skipped: a controller that ends its
// messages with CR LF sends nothing more than its messages.
//
// Owner: the transport, one per connection; used by one thread (the user-interface thread).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

class TQuadrosControlador {
public:
    // A text is never longer: ten readings' worth, far more than any message of a controller.
    static constexpr qsizetype MaximoBytesTexto = 256;
    // The quiet time after which an unfinished text is taken as it is. A reading's segments follow
    // each other within milliseconds; a second is far beyond that and still below the pace of the
    // boxes, so the refusal of a text that never ends comes before the next box.
    static constexpr int SilencioMs = 1000;

    struct TTexto {
        QByteArray bytes;
        bool cortado = false; // the text was longer than MaximoBytesTexto: bytes holds its beginning
        bool operator==(const TTexto&) const = default;
    };

    // `palavrasErro`: the error words of the line's controller.
    explicit TQuadrosControlador(QList<QByteArray> palavrasErro);

    // The bytes of one read of the socket; returns the texts they complete, oldest first.
    QList<TTexto> Recebe(QByteArrayView bytes);
    // True while a text waits for its rest or a flood is being dropped: the transport then tells
    // Silencio when the line has been quiet for SilencioMs.
    bool AguardaSilencio() const { return FDescartando || !FTexto.isEmpty(); }
    // The line has been quiet: the unfinished text, as it is (none while dropping a flood, whose
    // beginning was already handed over).
    std::optional<TTexto> Silencio();

private:
    bool ComecoDeMensagem() const;
    void Reinicia();

    QList<QByteArray> FPalavras;
    QByteArray FTexto;          // the text in progress, at most MaximoBytesTexto bytes
    bool FFormaLeitura = true;  // every byte of FTexto so far fits a reading
    bool FDescartando = false;  // dropping the rest of a text that was cut
    QByteArray FCauda;          // while dropping: the last bytes, where a reading is looked for
};
