#include "RenderizadorZpl.h"

#include "InterpretadorZpl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// What the printer prints: every element in order, black dots on white; a white element clears
// dots, a reversed one inverts what lies under it.
void Pinta(QImage& tela, const TDesenhoZpl& d) {
    QPainter p(&tela);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    for (const TElementoZpl& e : d.elementos) {
        p.setTransform(e.posicao);
        p.setCompositionMode(e.reverso ? QPainter::RasterOp_SourceXorDestination
                                       : QPainter::CompositionMode_SourceOver);
        const QColor cor = e.reverso || e.branco ? Qt::white : Qt::black;
        if (!e.forma.isEmpty())
            p.fillPath(e.forma, cor);
        if (!e.barras.isEmpty()) {
            // Bar codes turn by quarter turns only: each module stays a rectangle on the label,
            // filled without a transform.
            p.resetTransform();
            for (const QRectF& r : e.barras)
                p.fillRect(e.posicao.mapRect(r), cor);
            p.setTransform(e.posicao);
        }
        if (!e.grafico.isNull()) {
            // Only the part on the label: Qt converts what it draws to 32 bits a dot, and a graphic
            // may be far larger than the label.
            const QRect visivel =
                e.posicao.inverted().mapRect(QRectF(tela.rect())).toAlignedRect() & e.grafico.rect();
            if (visivel.isEmpty())
                continue;
            QImage g = e.grafico.copy(visivel);
            // Under XOR black leaves the dot as it is; otherwise the blank bits are transparent.
            g.setColorTable({e.reverso ? qRgb(0, 0, 0) : qRgba(0, 0, 0, 0), cor.rgb()});
            p.drawImage(visivel.topLeft(), g);
        }
    }
}

// The painted label (black and white only) as one bit per dot. Qt's own conversion dithers through
// grey levels the label never has, at several times the cost of the painting.
QImage UmBitPorPonto(const QImage& tela) {
    QImage r(tela.size(), QImage::Format_Mono);
    if (r.isNull())
        return r;
    r.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int largura = tela.width();
    for (int y = 0; y < tela.height(); ++y) {
        const QRgb* origem = reinterpret_cast<const QRgb*>(tela.constScanLine(y));
        uchar* destino = r.scanLine(y);
        std::fill_n(destino, r.bytesPerLine(), uchar(0));
        for (int x = 0; x < largura; ++x)
            if (qBlue(origem[x]) < 128)
                destino[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return r;
}

} // namespace

TRenderizadorZpl::TRenderizadorZpl(TOpcoesDesenhoZpl opcoes) : FOpcoes(opcoes) {}

int TRenderizadorZpl::PontosPorMm(const QString& resolucao) {
    const QString r = resolucao.trimmed();
    return r == QLatin1String("1") ? 8 : r == QLatin1String("2") ? 12 : r == QLatin1String("3") ? 24 : 0;
}

TEtiquetasDesenhadas TRenderizadorZpl::Renderiza(const QByteArray& zpl) const {
    TEtiquetasDesenhadas r;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        r.avisos << QStringLiteral(
            "o desenho de etiquetas precisa de uma QGuiApplication (fontes do sistema)");
        return r;
    }
    const int pontosPorMm = std::clamp(FOpcoes.pontosPorMm, 1, 48);
    TInterpretadorZpl interpretador(pontosPorMm, r.avisos);
    // Each label is painted as soon as it is read, and its shapes let go.
    interpretador.Interpreta(zpl, [&](TDesenhoZpl& d) {
        int largura = d.largura > 0               ? d.largura
                      : FOpcoes.larguraPadrao > 0 ? FOpcoes.larguraPadrao
                                                  : 104 * pontosPorMm;
        int comprimento = d.comprimento > 0 ? d.comprimento : FOpcoes.comprimentoPadrao;
        if (comprimento <= 0) {
            double fundo = 1;
            for (const TElementoZpl& e : d.elementos)
                fundo = std::max(fundo, e.Limites().bottom());
            comprimento = int(std::min<double>(std::ceil(fundo), kLadoMaximo));
        }
        const int pedidaL = largura, pedidoC = comprimento;
        largura = std::clamp(largura, 1, kLadoMaximo);
        comprimento = std::clamp(comprimento, 1, kLadoMaximo);
        const qint64 area = FOpcoes.areaMaxima > 0 ? std::min(FOpcoes.areaMaxima, kAreaMaxima) : kAreaMaxima;
        if (qint64(largura) * comprimento > area)
            comprimento = int(std::max<qint64>(1, area / largura));
        largura = int(std::min<qint64>(largura, area));
        if (largura != pedidaL || comprimento != pedidoC)
            r.avisos << QStringLiteral("etiqueta %1: %2 x %3 pontos é grande demais; desenhada em %4 x %5")
                            .arg(r.etiquetas.size() + 1)
                            .arg(pedidaL)
                            .arg(pedidoC)
                            .arg(largura)
                            .arg(comprimento);
        QImage tela(largura, comprimento, QImage::Format_RGB32);
        if (tela.isNull()) {
            r.avisos
                << QStringLiteral("etiqueta %1: sem memória para desenhá-la").arg(r.etiquetas.size() + 1);
            return;
        }
        tela.fill(Qt::white);
        Pinta(tela, d);
        const bool invertida = d.invertida;
        // Without an inspector the shapes go before the conversion, which holds two pictures.
        if (!FOpcoes.inspeciona)
            d = TDesenhoZpl();
        if (invertida)
            tela = tela.mirrored(true, true);
        const QImage etiqueta = UmBitPorPonto(tela);
        if (etiqueta.isNull()) {
            r.avisos
                << QStringLiteral("etiqueta %1: sem memória para desenhá-la").arg(r.etiquetas.size() + 1);
            return;
        }
        if (FOpcoes.inspeciona)
            FOpcoes.inspeciona(d, etiqueta);
        r.etiquetas << etiqueta;
    });
    return r;
}

QStringList TRenderizadorZpl::SalvaPng(const QList<QImage>& etiquetas, const QString& caminho,
                                       QString& erro) {
    if (etiquetas.isEmpty()) {
        erro = QStringLiteral("nenhuma etiqueta para salvar em %1").arg(caminho);
        return {};
    }
    const QFileInfo info(caminho);
    QStringList gravados;
    for (int i = 0; i < etiquetas.size(); ++i) {
        const QString arquivo =
            etiquetas.size() == 1
                ? caminho
                : info.dir().filePath(QStringLiteral("%1-%2.png").arg(info.completeBaseName()).arg(i + 1));
        if (!etiquetas[i].save(arquivo, "PNG")) {
            erro = QStringLiteral("não foi possível gravar %1").arg(arquivo);
            return {};
        }
        gravados << arquivo;
    }
    return gravados;
}
