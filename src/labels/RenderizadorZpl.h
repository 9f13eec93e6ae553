#pragma once
// A ZPL text drawn as the label printer would print it, one image per label (^XA ... ^XZ), so a
// layout can be seen before it is printed: in orvel-diag zpl --png, in the printer simulator, in the
// label check (VerificacaoEtiqueta) and in the tests that read the printed bar codes back.
//
// The commands the plant's layouts use are drawn (see InterpretadorZpl, TextoZpl, CodigoBarrasZpl,
// GraficoZpl); any other is listed in the warnings and the rest of the label is still drawn.
// Malformed text gives warnings and whatever could be drawn, never a crash: sizes are bounded, so a
// label costs at most a few tens of megabytes while it is painted (labels are read and painted one
// at a time; compressed graphics inflate only as far as their bitmap; a label keeps at most
// TInterpretadorZpl::kMaximoElementos shapes and kMaximoBytesEtiqueta of them).
//
// Where the picture still differs from what a printer prints (known, and left so):
// - text: the printer's fonts are drawn with the system's outline fonts (font 0 with Nimbus Sans
//   Narrow Bold, A to H with a monospaced font at their magnified cells), so glyph shapes and the
//   place a block wraps its words come out close to, not exactly as, the printer's; ^A@ and fonts
//   other than 0 and A to H are drawn as font 0; ^CI sets other than 0-13 (read as code page 850),
//   27, 28, 29 and 30 are read as code page 850;
// - bar codes: the interpretation line is font 0 at a height from the module width, not the font
//   of a ^A before the ^B command nor the printer's OCR-B; ^BC's UCC check digit (e = Y) is not
//   added in modes N and A; in the automatic modes (A, D, U) the subsets follow the symbology's
//   rules, which a printer's firmware may apply differently where two choices give the same
//   width; bytes outside Code 128 (control characters in subset B, bytes above 127) are left out
//   with a warning; ^BE, ^B2, ^BX and ^BQ come from libzint, whose choice of encodation, size and
//   mask may differ from the printer's for the same data; Data Matrix other than ECC 200 and QR
//   model 1 are drawn as ECC 200 and model 2; symbols other than ^BC, ^BE, ^B2, ^BX and ^BQ are
//   not drawn;
// - graphics: only the ASCII form of ^GF (hexadecimal, compressed, :B64:, :Z64:); the binary forms,
//   stored graphics and formats (~DG, ^XG, ^IM, ^DF, ^XF) and serial fields (^SN, ^SF, ^FN) are
//   not drawn; the CRC of :B64: and :Z64: is not checked;
// - the label: ^PM (mirror) and ^LT (label top) are not applied; without ^LL the label is as long
//   as its fields reach (a printer uses the length it has stored or sensed); control commands (~)
//   are read but not acted on (~JA cancels nothing here);
// - bounds: labels beyond kLadoMaximo / kAreaMaxima dots are cut, a text beyond
//   TInterpretadorZpl::kMaximoEtiquetas labels is not drawn past them, and a label's fields past
//   its shapes' bounds are dropped, each with a warning (a printer would print them).
//
// Needs a QGuiApplication (the system's fonts; QT_QPA_PLATFORM=offscreen is enough). Renderiza
// keeps no state: any thread may call it.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TDesenhoZpl;

struct TOpcoesDesenhoZpl {
    int pontosPorMm = 8;       // the printer's head: 8, 12 or 24 dots per mm (203, 300, 600 dpi)
    int larguraPadrao = 0;     // dots, for a label without ^PW; 0 = 104 mm (a 4-inch head)
    int comprimentoPadrao = 0; // dots, for a label without ^LL; 0 = as far down as its fields reach
    qint64 areaMaxima = 0;     // dots of the largest label drawn (a bigger one is cut); 0 = kAreaMaxima
    // Sees each label's shapes (InterpretadorZpl.h) beside its finished picture, before the shapes
    // are let go: the label check reads the bar codes where the shapes say they are, from one drawing.
    std::function<void(const TDesenhoZpl&, const QImage&)> inspeciona;
};

struct TEtiquetasDesenhadas {
    QList<QImage> etiquetas; // QImage::Format_Mono, one dot per pixel, black = printed
    QStringList avisos;      // what was not drawn, and why; with the command's offset in the text
};

class TRenderizadorZpl {
  public:
    explicit TRenderizadorZpl(TOpcoesDesenhoZpl opcoes = {});

    // `zpl`: the bytes as the printer receives them.
    TEtiquetasDesenhadas Renderiza(const QByteArray& zpl) const;

    // A layout's resolution code ("1", "2", "3": 203, 300, 600 dpi) in dots per mm; 0 for others.
    static int PontosPorMm(const QString& resolucao);

    // Saves the labels as PNG files: one label to `caminho`, several to "name-1.png", "name-2.png"...
    // beside it. Returns the files written, or an empty list with the reason in `erro`.
    static QStringList SalvaPng(const QList<QImage>& etiquetas, const QString& caminho, QString& erro);

    // The largest label drawn, in dots per side and in total; a bigger one is cut, with a warning.
    static constexpr int kLadoMaximo = 16000;
    static constexpr qint64 kAreaMaxima = 24LL * 1000 * 1000;

  private:
    TOpcoesDesenhoZpl FOpcoes;
};
