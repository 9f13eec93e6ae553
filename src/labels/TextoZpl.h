#pragma once
// The text fields of a ZPL label as outlines in printer dots: the printer's fonts mapped onto
// scalable fonts of the system, and the field block's lines.
//
// Font 0 (scalable, a bold condensed sans) is drawn with Nimbus Sans Narrow Bold (fonts-urw-base35),
// DejaVu Sans Condensed Bold when that is missing. The bitmap fonts A to H are drawn with a bold
// monospaced font (Nimbus Mono PS, DejaVu Sans Mono) at their magnified cell: height and width
// rounded to whole multiples of the font's matrix, as the printer magnifies them. Other font names
// are drawn as font 0.
//
// Needs a QGuiApplication (the system's font database). Any thread may call it.

#include <QPainterPath>
#include <QString>

#include <optional>

// A font as ^A or ^CF set it; 0 = the size was not given.
struct TFonteZpl {
    char nome = 'A';
    int altura = 0;
    int largura = 0;
};

// ^FB: block width, most lines, extra dots between lines, justification (L, C, R, J) and the
// indent of every line but the first. A block narrower than the font's width (0 included) prints
// nothing.
struct TBlocoZpl {
    int largura = 0;
    int linhas = 1;
    int espaco = 0;
    char justificacao = 'L';
    int recuo = 0;
};

struct TTextoZpl {
    QPainterPath forma;   // from the top-left of the field's box
    QSizeF tamanho;       // the field's box: what ^FO places and rotates
    double linhaBase = 0; // the baseline ^FT places (the block's last line)
};

// `texto`: the field data as text; in a block "\&" breaks the line and "\\" is a backslash.
TTextoZpl MontaTextoZpl(const QString& texto, const TFonteZpl& fonte, const std::optional<TBlocoZpl>& bloco);

// Whether `nome` is a font the printer has built in (0, A-H); others are drawn as font 0.
bool FonteZplConhecida(char nome);
