/*
 * Draws one page of a report inside a scrolling viewport and keeps the scroll bars, zoom and
 * status text in step with it. Escala turns the zoom setting and the viewport size into pixels per
 * millimetre. RetanguloPagina places the scaled page from that scale and the scroll values, and
 * both paintEvent and AjustaBarras build on it. A change of page, zoom or size recomputes the bar
 * ranges and repaints, while scrolling only repaints, because the page position is read from the
 * bars at paint time.
 */
#include "VisualizadorRelatorio.h"

#include "Relatorio.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
// One press of a scroll bar's arrow, in pixels.
constexpr int PassoRolagem = 16;
} // namespace

TppViewer::TppViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("ppViewer1"));
    setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setSingleStep(PassoRolagem);
    horizontalScrollBar()->setSingleStep(PassoRolagem);
}

bool TppViewer::Gerado() const {
    return Report && Report->Gerado();
}

int TppViewer::PageCount() const {
    return Gerado() ? Report->QuantidadePaginas() : 0;
}

void TppViewer::GeraRelatorio() {
    if (!Report)
        return;
    DefineStatus(QStringLiteral("Gerando o relatório..."));
    Report->Gera();
    // Resetting the page first makes GotoPage(1) count as a change, so PageChange is emitted even
    // when page 1 was already shown before the report was generated again.
    FPagina = 0;
    GotoPage(1);
}

void TppViewer::GotoPage(int pagina) {
    if (!Gerado() || pagina < 1 || pagina > PageCount())
        return;
    const bool mudou = pagina != FPagina;
    FPagina = pagina;
    AjustaBarras();
    viewport()->update();
    DefineStatus(QStringLiteral("Página %1 de %2").arg(FPagina).arg(PageCount()));
    if (mudou)
        emit PageChange();
}

double TppViewer::Escala() const {
    if (!Report)
        return 1;
    const QSizeF papel = Report->TamanhoPapel();
    const double real = logicalDpiX() / 25.4; // pixels per millimetre at 100 %
    const QSize area = viewport()->size();
    // The fit settings ignore the DPI: a viewport 860 pixels wide with Espaco 30 and a 210 mm page
    // gives 800 / 210 ≈ 3.81 pixels per millimetre. The whole-page setting takes the smaller of
    // the width fit and the height fit.
    switch (FZoom) {
    case TZoom::LarguraPagina:
        return std::max(1.0, area.width() - 2.0 * Espaco) / papel.width();
    case TZoom::PaginaInteira:
        return std::min(std::max(1.0, area.width() - 2.0 * Espaco) / papel.width(),
                        std::max(1.0, area.height() - 2.0 * Espaco) / papel.height());
    case TZoom::Percentual:
        break;
    }
    return real * FPercentual / 100.0;
}

int TppViewer::ZoomPercentage() const {
    // Divides the scale by the screen's real pixels per millimetre: at 96 DPI that is 3.78, so a
    // fitted width of 3.81 reports 101 %.
    return int(std::lround(Escala() / (logicalDpiX() / 25.4) * 100.0));
}

void TppViewer::DefineZoom(TZoom zoom, int percentual) {
    FZoom = zoom;
    FPercentual = std::max(1, percentual);
    AjustaBarras();
    viewport()->update();
}

QRectF TppViewer::RetanguloPagina() const {
    if (!Report)
        return {};
    const QSizeF papel = Report->TamanhoPapel() * Escala();
    // A page narrower than the view is centred; a wider one scrolls.
    const double livre = viewport()->width() - papel.width() - 2.0 * Espaco;
    // With a viewport 1000 wide, a page 800 wide and Espaco 30, 140 pixels are free, so x = 30 +
    // 70 = 100 and the horizontal bar's value is ignored.
    const double x = livre > 0 ? Espaco + livre / 2 : Espaco - horizontalScrollBar()->value();
    const double y = Espaco - verticalScrollBar()->value();
    return QRectF(QPointF(x, y), papel);
}

void TppViewer::AjustaBarras() {
    const QSizeF papel = Report ? Report->TamanhoPapel() * Escala() : QSizeF();
    const QSize area = viewport()->size();
    const int largura = int(std::ceil(papel.width())) + 2 * Espaco;
    const int altura = int(std::ceil(papel.height())) + 2 * Espaco;
    // Each range is the content (the page plus a margin on each side) minus the viewport, clamped
    // at zero, so a page that fits cannot scroll.
    horizontalScrollBar()->setRange(0, std::max(0, largura - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setRange(0, std::max(0, altura - area.height()));
    verticalScrollBar()->setPageStep(area.height());
}

void TppViewer::DefineStatus(const QString& texto) {
    if (texto == FStatus)
        return;
    FStatus = texto;
    emit StatusChange();
}

void TppViewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (!Gerado() || FPagina < 1)
        return;
    const QRectF pagina = RetanguloPagina();
    p.fillRect(pagina, palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(pagina.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.save();
    p.setClipRect(pagina);
    p.translate(pagina.topLeft());
    const double escala = Escala() / TRelatorio::Unidade;
    p.scale(escala, escala);
    Report->DesenhaPagina(p, FPagina);
    p.restore();
}

void TppViewer::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    AjustaBarras();
}

void TppViewer::scrollContentsBy(int, int) {
    viewport()->update();
}
