#include "Relatorio.h"

#include "Excecoes.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <cmath>

QFont TRelatorio::Fonte(const QString& familia, double pontos, bool negrito) {
    QFont f(familia);
    // A pixel size in drawing units: a point size would be scaled by each device's resolution
    // on top of the painter's own scale.
    f.setPixelSize(int(std::lround(pontos * 25.4 / 72.0 * Unidade)));
    f.setBold(negrito);
    // Hinting fits glyphs to the pixels of one device; the report is laid out once for all.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void TRelatorio::Gera() {
    FPaginas = 0;
    if (BeforePrint)
        BeforePrint();
    FPaginas = std::max(1, Pagina());
}

void TRelatorio::Imprime(QPagedPaintDevice& dispositivo) {
    Gera();
    const QSizeF papel = TamanhoPapel();
    // A printer keeps its own minimum margins unless told that the page is the whole sheet.
    if (auto* impressora = dynamic_cast<QPrinter*>(&dispositivo))
        impressora->setFullPage(true);
    // The report draws its own margins: the device's page is the whole sheet.
    dispositivo.setPageLayout(QPageLayout(QPageSize(papel, QPageSize::Millimeter), QPageLayout::Portrait,
                                          QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&dispositivo))
        throw Exception(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    const double escala = dispositivo.logicalDpiX() / 25.4 / Unidade; // device pixels per drawing unit
    for (int pagina = 1; pagina <= FPaginas; ++pagina) {
        if (pagina > 1 && !dispositivo.newPage())
            throw Exception(QStringLiteral("Não foi possível iniciar a página %1 do relatório.").arg(pagina));
        p.save();
        p.scale(escala, escala);
        DesenhaPagina(p, pagina);
        p.restore();
    }
    if (!p.end())
        throw Exception(QStringLiteral("Não foi possível concluir a impressão do relatório."));
}
