/*
 * Turns a ZPL text into one drawing per label, reading it as a printer would. Interpreta passes
 * each command from LeComandosZpl to Trata, which updates the printer settings, the format
 * settings or the open field. When a field closes (at the next ^FO/^FT, ^FS or ^XZ), FechaCampo
 * builds its shape through CampoTexto, CampoSimbolo or CampoGrafico. Each shape then goes through
 * Adiciona, which enforces the label's shape and memory bounds. TerminaEtiqueta copies ^PW, ^LL
 * and ^PO into the drawing and hands it to the caller's callback before the next label starts.
 */
#include "InterpretadorZpl.h"

#include "GraficoZpl.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Sizes beyond any label are cut to this, so a wrong number costs no more than a big label.
constexpr int kMaximoPontos = 20000;
// A field's data, as printers take it.
constexpr qsizetype kMaximoDados = 3072;
// An inline graphic's bytes (a label of 200 x 300 mm at 24 dots per mm is about 4 MB).
constexpr qsizetype kMaximoBytesGrafico = 8 * 1024 * 1024;

// Clamps to [minimo, kMaximoPontos], so a negative value becomes 0 (or 1 where a size needs at
// least one dot) and 25000 becomes 20000.
int Limita(int v, int minimo = 0) {
    return std::clamp(v, minimo, kMaximoPontos);
}

// The four ZPL orientations; callers treat any other letter as "not given" and keep the default.
bool Orientacao(char c) {
    return c == 'N' || c == 'R' || c == 'I' || c == 'B';
}

// Commands that change nothing a picture shows: print speed, darkness, quantity, media handling,
// comments and the like.
bool SemEfeitoNoDesenho(const TComandoZpl& c) {
    // Built once. A command counts only in the list of its own prefix, so a '~' command whose name
    // appears only in `formato` is still treated as control.
    static const QList<QByteArray> formato = {"PQ", "PR", "MD", "MN", "MT", "MM", "MF", "JU",
                                              "JZ", "JM", "FX", "PM", "PF", "XB", "SZ", "ML",
                                              "MU", "LT", "JT", "JJ", "FP", "FM"};
    static const QList<QByteArray> controle = {"HS", "JA", "SD", "TA", "JS", "JR", "JC", "PS",
                                               "PP", "HI", "HM", "HD", "WC", "JB", "JL", "RO"};
    return (c.prefixo == '^' ? formato : controle).contains(c.nome);
}

// The field's box rotated in place (^FO: the box's top-left stays at the origin) or about the
// reference point (^FT: baseline or bottom-left at the origin).
QTransform Posiciona(QPointF origem, bool tipografica, QPointF referencia, QSizeF caixa, char orientacao) {
    const int graus = orientacao == 'R' ? 90 : orientacao == 'I' ? 180 : orientacao == 'B' ? 270 : 0;
    QTransform t;
    // Moves the reference point to the origin and rotates about it, so with ^FT the baseline start
    // stays at the given point whatever the orientation.
    if (tipografica) {
        t.translate(origem.x(), origem.y());
        t.rotate(graus);
        t.translate(-referencia.x(), -referencia.y());
        return t;
    }
    const double w = caixa.width(), h = caixa.height();
    // QTransform::rotate(90) sends (x, y) to (-y, x), so a w x h box would span x from -h to 0.
    // Shifting by this corner puts its top-left back at the origin: for 90 degrees, a 100 x 30 box
    // ends at x 0..30, y 0..100.
    const QPointF canto = graus == 90    ? QPointF(h, 0)
                          : graus == 180 ? QPointF(w, h)
                          : graus == 270 ? QPointF(0, w)
                                         : QPointF(0, 0);
    t.translate(origem.x() + canto.x(), origem.y() + canto.y());
    t.rotate(graus);
    return t;
}

// A ring: the outer shape less the inner one (nothing inside when the border fills it).
QPainterPath Contorno(const QRectF& fora, double espessura, double raio, bool elipse) {
    QPainterPath p;
    // Odd-even filling makes the inner shape a hole in the outer one.
    p.setFillRule(Qt::OddEvenFill);
    auto adiciona = [&](const QRectF& r, double raioCanto) {
        if (elipse)
            p.addEllipse(r);
        else if (raioCanto > 0)
            p.addRoundedRect(r, raioCanto, raioCanto);
        else
            p.addRect(r);
    };
    adiciona(fora, raio);
    const QRectF dentro = fora.adjusted(espessura, espessura, -espessura, -espessura);
    // A border at least half the shorter side leaves no inner shape, so the result is solid. For
    // example, 100 x 40 with thickness 25 gives an inner height of -10. The inner corners shrink
    // by the thickness.
    if (dentro.width() > 0 && dentro.height() > 0)
        adiciona(dentro, std::max(0.0, raio - espessura));
    return p;
}

} // namespace

// An estimate, not an exact count: the struct itself, plus the path elements, bar rectangles,
// bitmap bytes, the field's name and the bar code's data. Adiciona sums it against
// kMaximoBytesEtiqueta.
qsizetype TElementoZpl::Bytes() const {
    return qsizetype(sizeof(TElementoZpl)) + forma.elementCount() * qsizetype(sizeof(QPainterPath::Element)) +
           barras.size() * qsizetype(sizeof(QRectF)) + (grafico.isNull() ? 0 : grafico.sizeInBytes()) +
           campo.size() * qsizetype(sizeof(QChar)) + (codigo ? codigo->dados.size() : 0);
}

// Unites the shape, the bars and the bitmap in field coordinates, then maps the union onto the
// label; mapRect returns the bounding box of the rotated rectangle.
QRectF TElementoZpl::Limites() const {
    QRectF r = forma.boundingRect();
    for (const QRectF& b : barras)
        r = r.united(b);
    if (!grafico.isNull())
        r = r.united(QRectF(0, 0, grafico.width(), grafico.height()));
    return posicao.mapRect(r);
}

TInterpretadorZpl::TInterpretadorZpl(int pontosPorMm, QStringList& avisos)
    : FPontosPorMm(pontosPorMm), FAvisos(avisos) {}

void TInterpretadorZpl::Aviso(const TComandoZpl& c, const QString& motivo) {
    // At the cap, one "mais avisos omitidos" line is added the first time, so the list ends one
    // entry past kMaximoAvisos. Later warnings are dropped.
    if (FAvisos.size() >= kMaximoAvisos) {
        if (!FCortouAvisos)
            FAvisos << QStringLiteral("mais avisos omitidos");
        FCortouAvisos = true;
        return;
    }
    FAvisos << QStringLiteral("%1 (posição %2): %3")
                   .arg(QString::fromLatin1(c.Texto()))
                   .arg(c.posicao)
                   .arg(motivo);
}

int TInterpretadorZpl::Interpreta(const QByteArray& zpl, const std::function<void(TDesenhoZpl&)>& entrega) {
    // Kept in a member so TerminaEtiqueta can call it. It is cleared at the end, so the callback
    // is never held past this call.
    FEntrega = entrega;
    LeComandosZpl(zpl, [&](TComandoZpl& c) {
        Trata(c);
        // Returning false stops the reader once the label limit was reached, so the rest of the
        // text is not even parsed.
        return !FCortouEtiquetas;
    });
    // A text that ends inside a label still delivers that label, with the warning.
    if (FNaEtiqueta) {
        FAvisos << QStringLiteral("etiqueta sem ^XZ no fim do texto: desenhada assim mesmo");
        TerminaEtiqueta();
    }
    if (FEntregues == 0 && !FCortouEtiquetas)
        FAvisos << QStringLiteral("nenhuma etiqueta (^XA ... ^XZ) no texto");
    FEntrega = nullptr;
    return FEntregues;
}

// Only per-label and format state is reset. ^PW, ^LL, ^LH, ^LS, ^PO and ^CI carry over from
// earlier labels.
void TInterpretadorZpl::IniciaEtiqueta() {
    FNaEtiqueta = true;
    FAtual = TDesenhoZpl();
    FBytesAtual = 0;
    FCheia = false;
    FCodigosNaEtiqueta = 0;
    FCampo = TCampo();
    FFontePadrao = TFonteZpl();
    FOrientacaoPadrao = 'N';
    FBarras = TPadraoBarrasZpl();
    FReversoEtiqueta = false;
}

void TInterpretadorZpl::TerminaEtiqueta() {
    // Closes a field left without ^FS, so it is still drawn. The width, length and inversion in
    // effect at ^XZ are what the drawing records.
    FechaCampo();
    FAtual.largura = FLargura;
    FAtual.comprimento = FComprimento;
    FAtual.invertida = FInvertida;
    ++FEntregues;
    // The callback may move from FAtual, so the drawing is reset afterwards rather than reused.
    if (FEntrega)
        FEntrega(FAtual);
    FAtual = TDesenhoZpl();
    FBytesAtual = 0;
    FNaEtiqueta = false;
}

void TInterpretadorZpl::Trata(const TComandoZpl& c) {
    const QByteArray& n = c.nome;
    const QList<QByteArray> p = c.Parametros();

    // Printer settings and label bounds, inside or outside a label.
    if (c.prefixo == '~' || SemEfeitoNoDesenho(c)) {
        if (c.prefixo == '~' && !SemEfeitoNoDesenho(c) && n != "CC" && n != "CT" && n != "CD")
            Aviso(c, QStringLiteral("comando de controle não desenhado"));
        return;
    }
    if (n == "XA") {
        // A second ^XA without ^XZ ends the open label first.
        if (FNaEtiqueta)
            TerminaEtiqueta();
        // Checked after ending the previous label, so exactly kMaximoEtiquetas labels are
        // delivered before reading stops.
        if (FEntregues >= kMaximoEtiquetas) {
            FAvisos << QStringLiteral("mais de %1 etiquetas no texto: as seguintes não foram desenhadas")
                           .arg(kMaximoEtiquetas);
            FCortouEtiquetas = true;
            return;
        }
        IniciaEtiqueta();
        return;
    }
    if (n == "CC" || n == "CT" || n == "CD")
        return; // the reader applied them
    if (n == "PW") {
        FLargura = Limita(ParametroInteiroZpl(p, 0, FLargura));
        return;
    }
    if (n == "LL") {
        FComprimento = Limita(ParametroInteiroZpl(p, 0, FComprimento));
        return;
    }
    if (n == "LH") {
        FHome = QPoint(Limita(ParametroInteiroZpl(p, 0, FHome.x())),
                       Limita(ParametroInteiroZpl(p, 1, FHome.y())));
        return;
    }
    if (n == "LS") {
        // Not limited to label size: ^LS is subtracted from each field's x, so it may be negative.
        FDeslocamento = std::clamp(ParametroInteiroZpl(p, 0, 0), -9999, 9999);
        return;
    }
    if (n == "PO") {
        FInvertida = ParametroLetraZpl(p, 0, 'N') == 'I';
        return;
    }
    if (n == "CI") {
        FConjunto = ParametroInteiroZpl(p, 0, 0);
        // Numbers 0 to 13 and 27 to 30 pass without a warning. TextoDoCampo still decodes every
        // number except 27 to 30 as code page 850.
        if (FConjunto != 28 && FConjunto != 27 && FConjunto != 29 && FConjunto != 30 &&
            (FConjunto < 0 || FConjunto > 13))
            Aviso(c,
                  QStringLiteral("conjunto de caracteres %1 lido como página de código 850").arg(FConjunto));
        return;
    }
    // Printer settings above apply anywhere; everything from here on needs an open label.
    if (!FNaEtiqueta) {
        Aviso(c, QStringLiteral("fora de uma etiqueta (^XA ... ^XZ): ignorado"));
        return;
    }
    if (n == "XZ") {
        TerminaEtiqueta();
        return;
    }

    // Format settings.
    if (n == "CF") {
        // An empty first parameter keeps the current font letter. The height defaults to the
        // current one, and the width to 0.
        const char nome = p.value(0).isEmpty() ? FFontePadrao.nome
                                               : char(std::toupper(static_cast<unsigned char>(p[0][0])));
        FFontePadrao = TFonteZpl{nome, Limita(ParametroInteiroZpl(p, 1, FFontePadrao.altura)),
                                 Limita(ParametroInteiroZpl(p, 2, 0))};
        if (!FonteZplConhecida(nome))
            Aviso(c, QStringLiteral("fonte %1 desenhada como a fonte 0").arg(QChar(nome)));
        return;
    }
    if (n == "FW") {
        const char o = ParametroLetraZpl(p, 0, FOrientacaoPadrao);
        if (Orientacao(o))
            FOrientacaoPadrao = o;
        return;
    }
    if (n == "BY") {
        FBarras.modulo = std::clamp(ParametroInteiroZpl(p, 0, FBarras.modulo), 1, 10);
        FBarras.razao = std::clamp(ParametroRealZpl(p, 1, FBarras.razao), 2.0, 3.0);
        FBarras.altura = Limita(ParametroInteiroZpl(p, 2, FBarras.altura), 1);
        return;
    }
    if (n == "LR") {
        FReversoEtiqueta = ParametroLetraZpl(p, 0, 'N') == 'Y';
        return;
    }

    // The field.
    if (n == "FO" || n == "FT") {
        // A new origin closes the open field first, so two fields with no ^FS between them both
        // draw.
        FechaCampo();
        FCampo.temOrigem = true;
        FCampo.tipografica = n == "FT";
        FCampo.origemTexto = c.Texto() + c.dados.left(24);
        // The label home is added to the origin, and ^LS shifts it left. For example, ^LH10,20,
        // ^LS5 and ^FO100,50 give (105, 70).
        FCampo.origem = QPointF(Limita(ParametroInteiroZpl(p, 0, 0)) + FHome.x() - FDeslocamento,
                                Limita(ParametroInteiroZpl(p, 1, 0)) + FHome.y());
        return;
    }
    if (n == "FS") {
        FechaCampo();
        return;
    }
    if (n == "A" || n == "A@") {
        // ^A0N,30,20: the font's name, then orientation, height and width.
        const char nome = n == "A@"           ? '0'
                          : c.dados.isEmpty() ? FFontePadrao.nome
                                              : char(std::toupper(static_cast<unsigned char>(c.dados[0])));
        // For ^A the first data byte is the font letter, so its parameters are read from the rest:
        // "0N,30,20" gives N, 30 and 20. ^A@ has no letter, so its data is read whole.
        TComandoZpl resto = c;
        resto.dados = n == "A@" ? c.dados : c.dados.mid(1);
        const QList<QByteArray> q = resto.Parametros();
        FCampo.fonte =
            TFonteZpl{nome, Limita(ParametroInteiroZpl(q, 1, 0)), Limita(ParametroInteiroZpl(q, 2, 0))};
        const char o = ParametroLetraZpl(q, 0, 0);
        // An invalid or absent orientation leaves 0, and CampoTexto then uses ^FW's.
        FCampo.orientacao = Orientacao(o) ? o : 0;
        if (n == "A@")
            Aviso(c, QStringLiteral("fonte por nome desenhada como a fonte 0"));
        else if (!FonteZplConhecida(nome))
            Aviso(c, QStringLiteral("fonte %1 desenhada como a fonte 0").arg(QChar(nome)));
        return;
    }
    if (n == "FB") {
        TBlocoZpl b;
        b.largura = Limita(ParametroInteiroZpl(p, 0, 0));
        b.linhas = std::clamp(ParametroInteiroZpl(p, 1, 1), 1, 9999);
        b.espaco = std::clamp(ParametroInteiroZpl(p, 2, 0), -9999, 9999);
        b.justificacao = ParametroLetraZpl(p, 3, 'L');
        b.recuo = Limita(ParametroInteiroZpl(p, 4, 0));
        FCampo.bloco = b;
        return;
    }
    if (n == "FH") {
        // ^FH with no character uses '_'.
        FCampo.indicadorHex = c.dados.isEmpty() ? '_' : c.dados[0];
        return;
    }
    if (n == "FR") {
        FCampo.reverso = true;
        return;
    }
    if (n == "FD" || n == "FV") {
        // ^FD and ^FV are treated alike; a second one in the field replaces the first.
        FCampo.dados = c.dados;
        FCampo.dadosDe = c;
        return;
    }
    if (n == "GB" || n == "GC" || n == "GD" || n == "GE" || n == "GF") {
        FCampo.grafico = c;
        return;
    }
    // ^BY was consumed above, so every other two-letter B command here is a symbol.
    if (n.startsWith('B') && n.size() == 2) {
        // An unsupported one is kept too, to name the field; the field is not drawn.
        FCampo.simbolo = c;
        if (!SimboloZplSuportado(n)) {
            Aviso(c, QStringLiteral("código de barras não suportado: o campo não foi desenhado"));
            FCampo.ignorado = true;
        }
        return;
    }
    if (n == "FN" || n == "DF" || n == "XF" || n == "XG" || n == "IM" || n == "DG" || n == "SN" ||
        n == "SF" || n == "TB" || n == "GS" || n == "FC" || n == "FE" || n == "FL") {
        Aviso(c, QStringLiteral("comando não suportado pelo desenho"));
        return;
    }
    Aviso(c, QStringLiteral("comando desconhecido"));
}

void TInterpretadorZpl::FechaCampo() {
    // The field is taken out and reset before any shape is built, so a return below always leaves
    // a fresh field.
    TCampo c = std::move(FCampo);
    FCampo = TCampo();
    // Every bar code field counts, drawn or not: the label check pairs them with the template's.
    const bool codigo = c.simbolo || c.ignorado;
    // Numbered before the empty and full checks, so the count matches the ZPL order even for bar
    // codes that are skipped.
    if (codigo)
        c.ordemCodigo = FCodigosNaEtiqueta++;
    if (c.ignorado && FAtual.codigosNaoDesenhados.size() < kMaximoAvisos)
        FAtual.codigosNaoDesenhados << qMakePair(DescreveCampo(c), QStringLiteral("símbolo não suportado"));
    // A field with no symbol, graphic or data, such as a lone ^FO, ends here without a warning.
    if (c.Vazio() || c.ignorado)
        return;
    if (EtiquetaCheia()) {
        if (codigo && FAtual.codigosNaoDesenhados.size() < kMaximoAvisos)
            FAtual.codigosNaoDesenhados
                << qMakePair(DescreveCampo(c), QStringLiteral("além do limite da etiqueta"));
        return;
    }
    // Independent of the symbol and text branches: a graphic with ^FD draws both the graphic and
    // the text.
    if (c.grafico)
        CampoGrafico(c);
    if (c.simbolo)
        CampoSimbolo(c);
    else if (c.dados)
        CampoTexto(c);
}

bool TInterpretadorZpl::EtiquetaCheia() {
    // Sticky until the next ^XA, so the warning is given once per label. FEntregues + 1 is the
    // current label's number, since it is not counted yet.
    if (FCheia)
        return true;
    QString motivo;
    if (FAtual.elementos.size() >= kMaximoElementos)
        motivo = QStringLiteral("mais de %1 elementos").arg(kMaximoElementos);
    else if (FBytesAtual >= kMaximoBytesEtiqueta)
        motivo = QStringLiteral("desenho de mais de %1 MB").arg(kMaximoBytesEtiqueta / (1024 * 1024));
    if (motivo.isEmpty())
        return false;
    FCheia = true;
    if (FAvisos.size() < kMaximoAvisos)
        FAvisos << QStringLiteral("etiqueta %1: %2: os campos seguintes não foram desenhados")
                       .arg(FEntregues + 1)
                       .arg(motivo);
    return true;
}

void TInterpretadorZpl::Adiciona(TElementoZpl e, const TCampo& c) {
    // A shape that would pass the label's memory bound is dropped, and so is every later one.
    const qsizetype bytes = e.Bytes();
    // On overflow the count is raised to at least the bound. EtiquetaCheia then sets FCheia, so
    // later shapes are dropped too, however small.
    if (EtiquetaCheia() || FBytesAtual + bytes > kMaximoBytesEtiqueta) {
        FBytesAtual = std::max(FBytesAtual + bytes, kMaximoBytesEtiqueta);
        EtiquetaCheia();
        return;
    }
    FBytesAtual += bytes;
    // The field's ^FR or the label's ^LR.
    e.reverso = c.reverso || FReversoEtiqueta;
    if (e.campo.isEmpty())
        e.campo = DescreveCampo(c);
    FAtual.elementos << std::move(e);
}

QString TInterpretadorZpl::DescreveCampo(const TCampo& c) const {
    QString r =
        c.origemTexto.isEmpty() ? QStringLiteral("campo sem ^FO") : QString::fromLatin1(c.origemTexto);
    // Shows GS as "<GS>"; anything over 40 characters is cut to 39 plus an ellipsis.
    auto resumo = [](QString t) {
        t.replace(QLatin1Char('\x1d'), QLatin1String("<GS>"));
        return t.size() > 40 ? t.left(39) + QChar(0x2026) : t;
    };
    const TComandoZpl* comando = c.simbolo ? &*c.simbolo : c.grafico ? &*c.grafico : nullptr;
    if (comando)
        r += QLatin1Char(' ') + QString::fromLatin1(comando->Texto());
    // A bar code shows its escaped bytes read as Latin-1, text shows its decoded characters, and a
    // graphic shows no data.
    if (c.dados && !c.grafico)
        r += QLatin1Char(' ') + resumo(c.simbolo ? QString::fromLatin1(BytesDoCampo(c)) : TextoDoCampo(c));
    return r;
}

QByteArray TInterpretadorZpl::BytesDoCampo(const TCampo& c) const {
    const QByteArray& bytes = *c.dados;
    if (!c.indicadorHex)
        return bytes;
    // ^FH: the indicator and two hexadecimal digits are one byte; anything else stays as written.
    auto hex = [&](qsizetype i) { return std::isxdigit(static_cast<unsigned char>(bytes[i])) != 0; };
    QByteArray r;
    r.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Needs two hex digits after the indicator: with '_', "12_1D34" becomes "12", byte 0x1D,
        // "34". An indicator at the end, or one followed by a non-hex digit, is copied as written.
        if (bytes[i] == c.indicadorHex && i + 2 < bytes.size() && hex(i + 1) && hex(i + 2)) {
            r += char(bytes.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            continue;
        }
        r += bytes[i];
    }
    return r;
}

QString TInterpretadorZpl::TextoDoCampo(const TCampo& c) const {
    const QByteArray bytes = BytesDoCampo(c);
    // ^CI 28 is UTF-8, 29 is UTF-16 big-endian and 30 is little-endian.
    switch (FConjunto) {
    case 28:
        return QString::fromUtf8(bytes);
    case 29:
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes);
    case 30:
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes);
    default:
        break;
    }
    QStringDecoder decodificador(FConjunto == 27 ? "windows-1252" : "IBM850");
    // 27 is Windows-1252 and any other number is code page 850; Latin-1 is used where the system
    // has no such decoder.
    return decodificador.isValid() ? QString(decodificador(bytes)) : QString::fromLatin1(bytes);
}

void TInterpretadorZpl::CampoTexto(const TCampo& c) {
    QString texto = TextoDoCampo(c);
    // The check counts the field's raw bytes, but the cut counts decoded characters.
    if (c.dados->size() > kMaximoDados) {
        Aviso(*c.dadosDe, QStringLiteral("dados do campo com mais de %1 bytes: cortados").arg(kMaximoDados));
        texto.truncate(kMaximoDados);
    }
    // ^A without a height takes ^CF's.
    TFonteZpl fonte = c.fonte.value_or(FFontePadrao);
    if (fonte.altura == 0)
        fonte.altura = FFontePadrao.altura;
    const TTextoZpl t = MontaTextoZpl(texto, fonte, c.bloco);
    TElementoZpl e;
    e.forma = t.forma;
    const char orientacao = c.orientacao ? c.orientacao : FOrientacaoPadrao;
    // For ^FT, the baseline of the first line is the reference point.
    e.posicao = Posiciona(c.origem, c.tipografica, QPointF(0, t.linhaBase), t.tamanho, orientacao);
    Adiciona(std::move(e), c);
}

void TInterpretadorZpl::CampoSimbolo(const TCampo& c) {
    const TComandoZpl& comando = *c.simbolo;
    // The three cases below each warn and record the field in the drawing, so the label check can
    // tell them from a missing bar code.
    if (!c.dados) {
        Aviso(comando, QStringLiteral("código de barras sem ^FD"));
        if (FAtual.codigosNaoDesenhados.size() < kMaximoAvisos)
            FAtual.codigosNaoDesenhados
                << qMakePair(DescreveCampo(c), QStringLiteral("código de barras sem ^FD"));
        return;
    }
    const QByteArray bytes = BytesDoCampo(c);
    if (bytes.isEmpty()) {
        // The printer prints nothing for it: the check decides whether the label may lack it.
        Aviso(comando, QStringLiteral("código de barras sem dados: nada impresso"));
        if (FAtual.codigosVazios.size() < kMaximoAvisos)
            FAtual.codigosVazios << DescreveCampo(c);
        return;
    }
    const TSimboloZpl s =
        CodificaSimboloZpl(comando, bytes.left(kMaximoDados), FBarras, FPontosPorMm, FOrientacaoPadrao);
    if (s.barras.isEmpty()) {
        Aviso(comando, QStringLiteral("código de barras não desenhado: ") + s.aviso);
        if (FAtual.codigosNaoDesenhados.size() < kMaximoAvisos)
            FAtual.codigosNaoDesenhados << qMakePair(DescreveCampo(c), s.aviso);
        return;
    }
    if (!s.aviso.isEmpty())
        Aviso(comando, s.aviso);

    TElementoZpl e;
    e.forma.setFillRule(Qt::WindingFill);
    double topoBarras = 0, altura = s.tamanho.height(), largura = s.tamanho.width();
    if (!s.legenda.isEmpty()) {
        // The interpretation line, centred on the bars, in the size the printers give it for the
        // module width.
        const int alturaLegenda = std::max(10, 9 * FBarras.modulo);
        const double folga = std::max(2, FBarras.modulo);
        const TTextoZpl t = MontaTextoZpl(s.legenda, TFonteZpl{'0', alturaLegenda, 0}, std::nullopt);
        const double x = (largura - t.tamanho.width()) / 2;
        // A line above the bars pushes them down by its height plus the gap.
        const double y = s.legendaAcima ? 0 : altura + folga;
        e.forma.addPath(t.forma.translated(x, y));
        if (s.legendaAcima)
            topoBarras = alturaLegenda + folga;
        altura += alturaLegenda + folga;
        largura = std::max(largura, t.tamanho.width());
    }
    for (const QRect& r : s.barras)
        e.barras << QRectF(r).translated(0, topoBarras);
    // For ^FT, the reference is the bottom of the bars, so a line below them hangs under the
    // origin.
    e.posicao = Posiciona(c.origem, c.tipografica, QPointF(0, topoBarras + s.tamanho.height()),
                          QSizeF(largura, altura), s.orientacao);
    TCodigoBarrasElementoZpl codigo;
    codigo.comando = comando.nome;
    if (comando.nome == "BC")
        codigo.modo = ParametroLetraZpl(comando.Parametros(), 5, 'N');
    codigo.dados = bytes.left(kMaximoDados);
    // The bars alone, offset by any line above them, in the field's coordinates.
    codigo.barras = QRectF(0, topoBarras, s.tamanho.width(), s.tamanho.height());
    codigo.modulo = s.modulo;
    codigo.orientacao = s.orientacao;
    codigo.ordem = c.ordemCodigo;
    e.codigo = std::move(codigo);
    Adiciona(std::move(e), c);
}

void TInterpretadorZpl::CampoGrafico(const TCampo& c) {
    const TComandoZpl& g = *c.grafico;
    const QList<QByteArray> p = g.Parametros();
    TElementoZpl e;
    QSizeF caixa;
    if (g.nome == "GF") {
        QString erro;
        // No bitmap beyond what the label can still hold is even decoded.
        const qsizetype limite = std::min(kMaximoBytesGrafico, kMaximoBytesEtiqueta - FBytesAtual);
        e.grafico = DecodificaGraficoZpl(g.dados, g.delimitador, limite, erro);
        if (e.grafico.isNull()) {
            Aviso(g, QStringLiteral("gráfico não desenhado: ") + erro);
            return;
        }
        caixa = e.grafico.size();
    } else if (g.nome == "GB" || g.nome == "GE") {
        // Thickness is at least 1; width and height default to the thickness and never fall below
        // it.
        const int t = Limita(ParametroInteiroZpl(p, 2, 1), 1);
        const int w = std::max(t, Limita(ParametroInteiroZpl(p, 0, t), 1));
        const int h = std::max(t, Limita(ParametroInteiroZpl(p, 1, t), 1));
        e.branco = ParametroLetraZpl(p, 3, 'B') == 'W';
        // Rounding 0..8: up to half the shorter side.
        const double raio =
            g.nome == "GB" ? std::clamp(ParametroInteiroZpl(p, 4, 0), 0, 8) * std::min(w, h) / 16.0 : 0;
        e.forma = Contorno(QRectF(0, 0, w, h), t, raio, g.nome == "GE");
        caixa = QSizeF(w, h);
    } else if (g.nome == "GC") {
        // The diameter defaults to 3, and a thickness above it is cut to the diameter, giving a
        // solid disc.
        const int d = Limita(ParametroInteiroZpl(p, 0, 3), 1);
        const int t = std::min(d, Limita(ParametroInteiroZpl(p, 1, 1), 1));
        e.branco = ParametroLetraZpl(p, 2, 'B') == 'W';
        e.forma = Contorno(QRectF(0, 0, d, d), t, 0, true);
        caixa = QSizeF(d, d);
    } else { // GD
        const int t = Limita(ParametroInteiroZpl(p, 2, 1), 1);
        const int w = std::max(t, Limita(ParametroInteiroZpl(p, 0, t), 1));
        const int h = std::max(t, Limita(ParametroInteiroZpl(p, 1, t), 1));
        e.branco = ParametroLetraZpl(p, 3, 'B') == 'W';
        const char o = ParametroLetraZpl(p, 4, 'R');
        // A band `t` dots wide across the box: "/" (R) from bottom-left to top-right, "\" (L) from
        // top-left to bottom-right.
        QPolygonF faixa;
        // Any letter other than L or a backslash draws the "/" band.
        if (o == 'L' || o == '\\')
            faixa << QPointF(0, 0) << QPointF(t, 0) << QPointF(w, h) << QPointF(w - t, h);
        else
            faixa << QPointF(0, h) << QPointF(w - t, 0) << QPointF(w, 0) << QPointF(t, h);
        e.forma.addPolygon(faixa);
        e.forma.closeSubpath();
        caixa = QSizeF(w, h);
    }
    // Graphics are never rotated; ^FT places their bottom-left corner.
    e.posicao = Posiciona(c.origem, c.tipografica, QPointF(0, caixa.height()), caixa, 'N');
    Adiciona(std::move(e), c);
}
