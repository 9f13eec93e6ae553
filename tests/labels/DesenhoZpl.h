#pragma once
// Helpers of the drawing tests: a label drawn alone and questions about its dots.

#include "RenderizadorZpl.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <gtest/gtest.h>

// The only label of `zpl` at `pontosPorMm`; its warnings go to `avisos` when asked for.
inline QImage DesenhaEtiqueta(const QByteArray& zpl, QStringList* avisos = nullptr, int pontosPorMm = 8) {
    TOpcoesDesenhoZpl opcoes;
    opcoes.pontosPorMm = pontosPorMm;
    const TEtiquetasDesenhadas r = TRenderizadorZpl(opcoes).Renderiza(zpl);
    if (avisos)
        *avisos = r.avisos;
    EXPECT_EQ(r.etiquetas.size(), 1) << zpl.toStdString() << '\n'
                                     << r.avisos.join(QLatin1Char('\n')).toStdString();
    return r.etiquetas.value(0);
}

inline bool Preto(const QImage& i, int x, int y) {
    return i.valid(x, y) && qGray(i.pixel(x, y)) < 128;
}

// The smallest rectangle holding every black dot inside `area` (the whole image when empty).
inline QRect Tinta(const QImage& i, QRect area = QRect()) {
    if (area.isNull())
        area = i.rect();
    area &= i.rect();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Preto(i, x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

inline int Pretos(const QImage& i, QRect area = QRect()) {
    if (area.isNull())
        area = i.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += Preto(i, x, y);
    return n;
}

// The dots that differ between two images of the same size, as a share of the black dots of `a`.
inline double Diferenca(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 1;
    int diferentes = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            diferentes += Preto(a, x, y) != Preto(b, x, y);
    return double(diferentes) / std::max(1, Pretos(a));
}
