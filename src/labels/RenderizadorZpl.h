#pragma once
// A ZPL text drawn as the label printer would print it, one image per label (^XA ... ^XZ), so a
// layout can be seen before it is printed: in orvel-diag zpl --png, in the printer simulator and in
// the tests that read the printed bar codes back.
//
// The commands the plant's layouts use are drawn (see InterpretadorZpl, TextoZpl, CodigoBarrasZpl,
// GraficoZpl); any other is listed in the warnings and the rest of the label is still drawn.
// Malformed text gives warnings and whatever could be drawn, never a crash: sizes are bounded, so a
// label costs at most a few tens of megabytes while it is painted.
//
// Needs a QGuiApplication (the system's fonts; QT_QPA_PLATFORM=offscreen is enough). Renderiza
// keeps no state: any thread may call it.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

struct TOpcoesDesenhoZpl {
    int pontosPorMm = 8;       // the printer's head: 8, 12 or 24 dots per mm (203, 300, 600 dpi)
    int larguraPadrao = 0;     // dots, for a label without ^PW; 0 = 104 mm (a 4-inch head)
    int comprimentoPadrao = 0; // dots, for a label without ^LL; 0 = as far down as its fields reach
    qint64 areaMaxima = 0;     // dots of the largest label drawn (a bigger one is cut); 0 = kAreaMaxima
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
