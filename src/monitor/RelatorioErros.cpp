/*
 * Lays out and draws the printed table of error codes. At generation, Pagina reads every row of
 * the bound query into memory, measures each detail band and splits the rows into pages.
 * DesenhaPagina then draws one page from that layout: the header, that page's bands and the
 * footer. Heights are kept in millimetres and turned into drawing units only when painting.
 * AlturaDetalhe and DesenhaDetalhe must therefore use the same fonts and widths, or the drawn
 * bands will not match the pages they were split into.
 */
#include "RelatorioErros.h"

#include "FormatoModulo.h"
#include "Query.h"
#include "TDateTime.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// Paper and bands, in millimetres (Letter, the same margin all round).
constexpr double LarguraPapel = 215.9, AlturaPapel = 279.4, Margem = 6.35;
// Pagina subtracts the header, the footer and both margins from the paper height: 279.4 - 12.7 -
// 25.4 - 4.8 = 236.5 mm is left for the detail bands.
constexpr double AlturaCabecalho = 25.4, AlturaBandaDetalhe = 10.8, AlturaRodape = 4.8;
// The table of the detail band: its left edge, its three columns and the padding of a cell.
constexpr double EsquerdaTabela = 2.4, Coluna1 = 25.8, Coluna2 = 83.8, Coluna3 = 87.9, Preenchimento = 1.06;
// LABEL2's top below LABEL1's.
constexpr double DistanciaLabels = 4.5;

const QString Arial = QStringLiteral("Arial");

// Takes millimetres to drawing units, so every coordinate below can be written in millimetres.
double Mm(double mm) {
    return TRelatorio::Mm(mm);
}

// Fonte sizes fonts in drawing units, so metrics come back in them; dividing by Unidade gives
// millimetres to compare with the band sizes.
double AlturaLinhaTexto(const QFont& f) {
    return QFontMetricsF(f).height() / TRelatorio::Unidade;
}

// Height of `texto` wrapped in `largura` millimetres, in millimetres.
double AlturaQuebrada(const QFont& f, double largura, const QString& texto) {
    if (texto.isEmpty())
        return 0;
    // The 1e9 height leaves room for any number of lines, so the rectangle reports the whole
    // wrapped height instead of clipping it.
    const QRectF r = QFontMetricsF(f).boundingRect(QRectF(0, 0, Mm(largura), 1e9),
                                                   Qt::AlignLeft | Qt::TextWordWrap, texto);
    return r.height() / TRelatorio::Unidade;
}

// Text whose box starts at (x, y) mm: one line, as wide as it needs.
void Texto(QPainter& p, const QFont& f, double x, double y, const QString& texto,
           const QColor& cor = Qt::black) {
    p.setFont(f);
    p.setPen(cor);
    // The box is as wide as the paper so a single line never wraps; only its left and top edges
    // place the text.
    p.drawText(QRectF(Mm(x), Mm(y), Mm(LarguraPapel), Mm(AlturaLinhaTexto(f))), Qt::AlignLeft | Qt::AlignTop,
               texto);
}

void Linha(QPainter& p, double x, double y, double largura) {
    p.setPen(QPen(Qt::black, Mm(0.26)));
    p.drawLine(QPointF(Mm(x), Mm(y)), QPointF(Mm(x + largura), Mm(y)));
}

} // namespace

TRelatorioListaErros::TRelatorioListaErros(TQuery& dados) : FDados(dados) {}

QSizeF TRelatorioListaErros::TamanhoPapel() const {
    return QSizeF(LarguraPapel, AlturaPapel);
}

double TRelatorioListaErros::AlturaDetalhe(const TLinha& l) const {
    // The band grows with a description that wraps past it, as a stretching table row does.
    const double descricao = AlturaQuebrada(Fonte(Arial, 9), Coluna2 - 2 * Preenchimento, l.DESCRICAO);
    // The two label lines sit DistanciaLabels apart, so together they need that distance plus the
    // bold second line's height; a row without labels adds nothing.
    const double labels = l.LABEL1.isEmpty() && l.LABEL2.isEmpty()
                              ? 0
                              : DistanciaLabels + AlturaLinhaTexto(Fonte(Arial, 7, true));
    // Example: a description wrapping to 12 mm needs 12 + 2.12 = 14.12 mm, above the 10.8 mm
    // minimum, so the band is 14.12 mm unless the labels need more.
    return std::max({AlturaBandaDetalhe, descricao + 2 * Preenchimento, labels + 2 * Preenchimento});
}

int TRelatorioListaErros::Pagina() {
    // Stamped once per generation, so every page's footer shows the same moment, not the time each
    // page is drawn.
    FImpressao = QDateTime::currentDateTime();
    FLinhas.clear();
    FInicioPagina.clear();
    if (FDados.Active()) {
        for (FDados.First(); !FDados.Eof(); FDados.Next()) {
            TLinha l;
            l.CODIGO = FDados.FieldByName(QStringLiteral("CODIGO")).AsString();
            l.DESCRICAO = FDados.FieldByName(QStringLiteral("DESCRICAO")).AsString();
            l.LABEL1 = FDados.FieldByName(QStringLiteral("LABEL1")).AsString();
            l.LABEL2 = FDados.FieldByName(QStringLiteral("LABEL2")).AsString();
            l.Altura = AlturaDetalhe(l);
            FLinhas << l;
        }
        // Rewinds so the query is left on its first row after being read.
        FDados.First();
    }
    // Detail bands fill the space between the header and the footer; a band that does not fit
    // starts the next page.
    const double espaco = AlturaPapel - 2 * Margem - AlturaCabecalho - AlturaRodape;
    FInicioPagina << 0;
    double usado = 0;
    for (int i = 0; i < FLinhas.size(); ++i) {
        // The usado > 0 test gives a page its first band even when that band is taller than the
        // whole space, so an oversized band never produces an empty page.
        if (usado > 0 && usado + FLinhas[i].Altura > espaco) {
            FInicioPagina << i;
            usado = 0;
        }
        usado += FLinhas[i].Altura;
    }
    // The 0 pushed before the loop means at least one page, even with no rows, which is what Gera
    // expects.
    return int(FInicioPagina.size());
}

QList<TRelatorioListaErros::TLinha> TRelatorioListaErros::LinhasDaPagina(int pagina) const {
    if (pagina < 1 || pagina > FInicioPagina.size())
        return {};
    const int inicio = FInicioPagina[pagina - 1];
    // The last page runs to the end of the rows; every other page ends where the next one starts.
    const int fim = pagina < FInicioPagina.size() ? FInicioPagina[pagina] : int(FLinhas.size());
    return FLinhas.mid(inicio, fim - inicio);
}

void TRelatorioListaErros::DesenhaPagina(QPainter& p, int pagina) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DesenhaCabecalho(p, Margem);
    // Bands stack down from the header's bottom, each moving topo by the height measured for it in
    // Pagina.
    double topo = Margem + AlturaCabecalho;
    for (const TLinha& l : LinhasDaPagina(pagina))
        topo += DesenhaDetalhe(p, topo, l);
    // The footer is anchored to the bottom margin, however much room the bands used.
    DesenhaRodape(p, AlturaPapel - Margem - AlturaRodape, pagina);
    p.restore();
}

void TRelatorioListaErros::DesenhaCabecalho(QPainter& p, double topo) const {
    const double x = Margem;
    // An image that is hidden or not loaded leaves its area blank.
    if (ppImage2.Visible && !ppImage2.Imagem.isNull()) {
        // Stretched over its area, which is also centred on it.
        p.drawImage(QRectF(Mm(x + 2.4), Mm(topo + 0.5), Mm(47.9), Mm(16.1)), ppImage2.Imagem);
    }
    const QFont titulo = Fonte(Arial, 18, true);
    p.setFont(titulo);
    p.setPen(Qt::black);
    p.drawText(QRectF(Mm(x + 100.5), Mm(topo + 2.1), Mm(94.2), Mm(AlturaLinhaTexto(titulo))),
               Qt::AlignRight | Qt::AlignTop, QStringLiteral("Tabela de Erros do PLC / ERP"));
    Linha(p, x + 2.4, topo + 18.2, 197.6);
    const QFont cabecalho = Fonte(Arial, 8, true);
    Texto(p, cabecalho, x + 2.4, topo + 19.3, QStringLiteral("Código DataMatrix"));
    Texto(p, cabecalho, x + 31.7, topo + 19.3, QStringLiteral("Descrição do Erro"));
    Linha(p, x + 2.4, topo + 23.5, 197.6);
}

double TRelatorioListaErros::DesenhaDetalhe(QPainter& p, double topo, const TLinha& l) const {
    const double altura = l.Altura;
    const double x1 = Margem + EsquerdaTabela, x2 = x1 + Coluna1, x3 = x2 + Coluna2;
    const QRectF celula1(Mm(x1), Mm(topo), Mm(Coluna1), Mm(altura));
    const QRectF celula2(Mm(x2), Mm(topo), Mm(Coluna2), Mm(altura));
    const QRectF celula3(Mm(x3), Mm(topo), Mm(Coluna3), Mm(altura));
    const double pad = Mm(Preenchimento);

    p.setPen(QPen(Qt::black, Mm(0.1)));
    p.setBrush(Qt::NoBrush);
    for (const QRectF& c : {celula1, celula2, celula3})
        p.drawRect(c);

    p.setPen(Qt::black);
    p.setFont(Fonte(Arial, 10));
    p.drawText(celula1.adjusted(pad, pad, -pad, -pad), Qt::AlignCenter, l.CODIGO);
    p.setFont(Fonte(Arial, 9));
    p.drawText(celula2.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               l.DESCRICAO);

    if (!l.LABEL1.isEmpty() || !l.LABEL2.isEmpty()) {
        const QFont f1 = Fonte(Arial, 7), f2 = Fonte(Arial, 7, true);
        const double h2 = AlturaLinhaTexto(f2);
        // Centres the pair of labels in the band. Example: if the bold line were 3 mm, a 10.8 mm
        // band gives topo1 = topo + (10.8 - 7.5) / 2 = topo + 1.65.
        const double topo1 = topo + (altura - (DistanciaLabels + h2)) / 2;
        const QRectF interno = celula3.adjusted(pad, 0, -pad, 0);
        p.setFont(f1);
        p.drawText(QRectF(interno.left(), Mm(topo1), interno.width(), Mm(AlturaLinhaTexto(f1))),
                   Qt::AlignHCenter | Qt::AlignTop, l.LABEL1);
        p.setFont(f2);
        p.setPen(Qt::red);
        p.drawText(QRectF(interno.left(), Mm(topo1 + DistanciaLabels), interno.width(), Mm(h2)),
                   Qt::AlignHCenter | Qt::AlignTop, l.LABEL2);
    }
    return altura;
}

void TRelatorioListaErros::DesenhaRodape(QPainter& p, double topo, int pagina) const {
    const double x = Margem;
    const QFont f = Fonte(Arial, 8);
    Texto(p, f, x + 2.4, topo + 1.1, QStringLiteral("Tervalia"));
    // The stamp from Pagina, in the module's short date and long time formats.
    Texto(p, f, x + 155.3, topo + 0.8,
          FormatDateTime(FormatoModulo().ShortDateFormat + QLatin1Char(' ') + FormatoModulo().LongTimeFormat,
                         DateTimeFromQt(FImpressao)));
    // The total comes from the last generation, so every page shows the same count.
    Texto(p, f, x + 189.2, topo + 0.8, QStringLiteral("%1 de %2").arg(pagina).arg(QuantidadePaginas()));
}
