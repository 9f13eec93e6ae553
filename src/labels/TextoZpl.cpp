#include "TextoZpl.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// The bitmap fonts' matrices in dots: height, width and the gap between characters.
struct TMatriz {
    char nome;
    int altura, largura, espaco;
};
constexpr TMatriz kMatrizes[] = {
    {'A', 9, 5, 1},   {'B', 11, 7, 2},  {'C', 18, 10, 2}, {'D', 18, 10, 2},
    {'E', 28, 15, 5}, {'F', 26, 13, 3}, {'G', 60, 40, 8}, {'H', 21, 13, 6},
};
const TMatriz* Matriz(char nome) {
    for (const TMatriz& m : kMatrizes)
        if (m.nome == nome)
            return &m;
    return nullptr;
}

// Capitals fill this share of a character cell, and the baseline sits this far down it: the
// proportions of the printers' own fonts, so a text keeps its place whatever system font draws it.
constexpr double kMaiusculas = 0.72;
constexpr double kLinhaBase = 0.78;
// Far beyond any label, still cheap to outline.
constexpr int kAlturaMaxima = 3000;

// A system font drawn at `celula` dots of cell height, `avanco` dots per character (0 = the font's
// own width at that height).
struct TFonteSistema {
    QFont fonte;
    double escalaX = 1;
    double celula = 0;
    double largura = 0; // the font's width, as ^FB compares it: the character cell, or w (h when w is 0)
};

TFonteSistema Resolve(const TFonteZpl& f) {
    TFonteSistema r;
    const TMatriz* m = Matriz(f.nome);
    double avanco = 0;
    if (m) {
        const int vezesAltura =
            f.altura > 0 ? std::clamp(int(std::lround(double(f.altura) / m->altura)), 1, 10) : 1;
        const int vezesLargura =
            f.largura > 0 ? std::clamp(int(std::lround(double(f.largura) / m->largura)), 1, 10) : vezesAltura;
        r.celula = vezesAltura * m->altura;
        r.largura = vezesLargura * m->largura;
        avanco = vezesLargura * (m->largura + m->espaco);
        r.fonte.setFamilies({QStringLiteral("Nimbus Mono PS"), QStringLiteral("DejaVu Sans Mono")});
    } else {
        r.celula = std::clamp(f.altura > 0 ? f.altura : 9, 1, kAlturaMaxima);
        r.largura = f.largura > 0 ? std::min(f.largura, kAlturaMaxima) : r.celula;
        r.fonte.setFamilies({QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    }
    r.fonte.setStyleHint(m ? QFont::Monospace : QFont::SansSerif);
    r.fonte.setBold(true);
    // Printers have no grey: outlines are filled dot by dot, never blended.
    r.fonte.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::ForceOutline));
    r.fonte.setHintingPreference(QFont::PreferNoHinting);

    // The size whose capitals fill their share of the cell, from the font's own proportions.
    QFont referencia = r.fonte;
    referencia.setPixelSize(100);
    const QFontMetricsF mr(referencia);
    const double maiusculas = mr.capHeight() > 0 ? mr.capHeight() / 100 : 0.72;
    r.fonte.setPixelSize(std::max(1, int(std::lround(r.celula * kMaiusculas / maiusculas))));

    const QFontMetricsF metricas(r.fonte);
    if (avanco > 0) {
        const double natural = metricas.horizontalAdvance(QLatin1Char('0'));
        r.escalaX = natural > 0 ? avanco / natural : 1;
    } else if (f.largura > 0) {
        // Font 0 is as wide as it is tall at w = h; other widths stretch it.
        r.escalaX = std::clamp(double(std::min(f.largura, kAlturaMaxima)) / r.celula, 0.05, 20.0);
    }
    return r;
}

// The lines of a block: "\&" breaks, words wrap at the block's width (a word wider than the block
// is cut between characters).
QStringList Linhas(const QString& texto, const TBlocoZpl& b, const QFontMetricsF& m, double escalaX) {
    QStringList paragrafos;
    QString atual;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        if (texto[i] == QLatin1Char('\\') && i + 1 < texto.size()) {
            if (texto[i + 1] == QLatin1Char('&')) {
                paragrafos << atual;
                atual.clear();
                ++i;
                continue;
            }
            if (texto[i + 1] == QLatin1Char('\\')) {
                atual += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        atual += texto[i];
    }
    paragrafos << atual;

    // Widths add up word by word (and character by character inside a word too long for a line),
    // so a long text costs its length, not its length squared.
    auto largura = [&](const QString& s) { return m.horizontalAdvance(s) * escalaX; };
    const double espaco = largura(QStringLiteral(" "));
    QStringList linhas;
    for (const QString& paragrafo : paragrafos) {
        QString linha;
        double ocupado = 0;
        for (const QString& palavra : paragrafo.split(QLatin1Char(' '))) {
            const double limite = b.largura - (linhas.isEmpty() ? 0 : b.recuo);
            const double tamanho = largura(palavra);
            if (linha.isEmpty() && ocupado == 0 && tamanho <= limite) {
                linha = palavra;
                ocupado = tamanho;
                continue;
            }
            if (ocupado + espaco + tamanho <= limite) {
                linha += QLatin1Char(' ') + palavra;
                ocupado += espaco + tamanho;
                continue;
            }
            if (!linha.isEmpty() || ocupado > 0) {
                linhas << linha;
                linha.clear();
                ocupado = 0;
            }
            if (tamanho <= limite) {
                linha = palavra;
                ocupado = tamanho;
                continue;
            }
            for (QChar c : palavra) {
                const double w = m.horizontalAdvance(c) * escalaX;
                if (!linha.isEmpty() && ocupado + w > b.largura - (linhas.isEmpty() ? 0 : b.recuo)) {
                    linhas << linha;
                    linha.clear();
                    ocupado = 0;
                }
                linha += c;
                ocupado += w;
            }
        }
        linhas << linha;
    }
    return linhas;
}

} // namespace

bool FonteZplConhecida(char nome) {
    return nome == '0' || Matriz(nome) != nullptr;
}

TTextoZpl MontaTextoZpl(const QString& entrada, const TFonteZpl& fonte,
                        const std::optional<TBlocoZpl>& bloco) {
    // Control characters print nothing.
    QString texto;
    texto.reserve(entrada.size());
    for (QChar c : entrada)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            texto += c;

    const TFonteSistema f = Resolve(fonte);
    const QFontMetricsF metricas(f.fonte);
    const double base = f.celula * kLinhaBase;
    TTextoZpl r;
    r.forma.setFillRule(Qt::WindingFill);

    auto escreve = [&](const QString& s, double x, double linhaBase) {
        if (s.isEmpty())
            return;
        QPainterPath p;
        p.addText(QPointF(0, 0), f.fonte, s);
        r.forma.addPath(QTransform(f.escalaX, 0, 0, 1, x, linhaBase).map(p));
    };

    if (!bloco) {
        escreve(texto, 0, base);
        r.tamanho = QSizeF(metricas.horizontalAdvance(texto) * f.escalaX, f.celula);
        r.linhaBase = base;
        return r;
    }

    TBlocoZpl b = *bloco;
    // A block narrower than the font (a width of 0 or none) prints nothing, as on a printer.
    if (b.largura < f.largura) {
        r.tamanho = QSizeF(std::max(b.largura, 0), f.celula);
        r.linhaBase = base;
        return r;
    }
    b.largura = std::max(b.largura, 1);
    b.linhas = std::clamp(b.linhas, 1, 9999);
    const double passo = f.celula + b.espaco;
    const QStringList linhas = Linhas(texto, b, metricas, f.escalaX);
    for (int i = 0; i < linhas.size(); ++i) {
        // Lines past the block's last are printed over it, as the printer does.
        const int posicao = std::min(i, b.linhas - 1);
        const double y = posicao * passo + base;
        const double recuo = i == 0 ? 0 : b.recuo;
        const QString& linha = linhas[i];
        const double sobra = b.largura - recuo - metricas.horizontalAdvance(linha) * f.escalaX;
        const bool ultima = i == linhas.size() - 1;
        if (b.justificacao == 'J' && !ultima && linha.count(QLatin1Char(' ')) > 0) {
            // Justified: the spare width goes between the words.
            const QStringList palavras = linha.split(QLatin1Char(' '));
            const double extra = sobra / (palavras.size() - 1);
            double x = recuo;
            const double espaco = metricas.horizontalAdvance(QLatin1Char(' ')) * f.escalaX;
            for (const QString& palavra : palavras) {
                escreve(palavra, x, y);
                x += metricas.horizontalAdvance(palavra) * f.escalaX + espaco + extra;
            }
            continue;
        }
        const double x = recuo + (b.justificacao == 'C' ? sobra / 2 : b.justificacao == 'R' ? sobra : 0);
        escreve(linha, x, y);
    }
    r.tamanho = QSizeF(b.largura, b.linhas * passo);
    r.linhaBase = (b.linhas - 1) * passo + base;
    return r;
}
