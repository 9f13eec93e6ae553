#pragma once
// The commands of a ZPL text, as a printer reads them: pure work over bytes, no drawing, so the
// reader can be fuzzed and tested alone. The renderer (RenderizadorZpl) interprets what it returns.
//
// What the reader knows of the language itself:
// - a command is a prefix (the caret, "^", or the tilde, "~") and a two-character name, upper-cased
//   as printers take names in either case; ^A followed by a font name is the one-character name "A"
//   with the font as the first character of its data (^A@ keeps its two characters);
// - the data of a command runs up to the next prefix, caret or tilde, whatever the command: a tilde
//   in field data starts a control command and ends the field's data, as on a printer;
// - line breaks are never data: printers drop CR and LF wherever they come;
// - ^CC/~CC, ^CT/~CT and ^CD/~CD change the caret, the tilde and the parameter delimiter from the
//   next byte on, and the change is applied as the text is read.

#include <QByteArray>
#include <QList>

#include <functional>

struct TComandoZpl {
    char prefixo = '^';     // '^' for format commands, '~' for control commands (whatever the bytes were)
    QByteArray nome;        // "FO", "A", "A@", "BC", "XA", ...
    QByteArray dados;       // what follows the name, line breaks removed
    qsizetype posicao = 0;  // offset of the prefix in the text (for messages)
    char delimitador = ','; // the parameter delimiter in force when the command was read

    // The data cut at the delimiter into at most `maximo` parameters (the last one keeps any further
    // delimiters: the data of ^GF holds commas of its own). 0 = no limit.
    QList<QByteArray> Parametros(int maximo = 0) const;
    // "^FO" / "~HS", for messages.
    QByteArray Texto() const { return prefixo + nome; }
};

QList<TComandoZpl> LeComandosZpl(const QByteArray& zpl);
// The same, one command at a time, so a long text is never held as a list: `recebe` may move from
// the command, and stops the reading by returning false.
void LeComandosZpl(const QByteArray& zpl, const std::function<bool(TComandoZpl&)>& recebe);

// Parameter helpers: the value at `i`, or `padrao` when it is absent, empty or not a number.
int ParametroInteiroZpl(const QList<QByteArray>& p, int i, int padrao);
double ParametroRealZpl(const QList<QByteArray>& p, int i, double padrao);
// The first character at `i`, upper-cased, or `padrao`.
char ParametroLetraZpl(const QList<QByteArray>& p, int i, char padrao);
