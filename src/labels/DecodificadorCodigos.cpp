#include "DecodificadorCodigos.h"

#include <dmtx.h>
#include <zbar.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// ---- The region as 8-bit grey, as both decoders take it ---------------------------------------

struct TRegiao {
    std::vector<unsigned char> pontos; // 0 black, 255 white, row after row
    int largura = 0, altura = 0;
    QRect naEtiqueta; // where it lies on the label (part of it may lie beyond)
    int escala = 1;   // region dots per label dot
};

// Each dot made `escala` dots a side.
void Amplia(TRegiao& r, int escala) {
    if (escala <= 1)
        return;
    std::vector<unsigned char> ampliada(size_t(r.largura) * size_t(escala) * size_t(r.altura) *
                                        size_t(escala));
    const size_t largura = size_t(r.largura) * size_t(escala);
    for (int y = 0; y < r.altura; ++y) {
        unsigned char* linha = ampliada.data() + size_t(y) * size_t(escala) * largura;
        const unsigned char* origem = r.pontos.data() + size_t(y) * size_t(r.largura);
        for (int x = 0; x < r.largura; ++x)
            std::fill_n(linha + size_t(x) * size_t(escala), escala, origem[x]);
        for (int k = 1; k < escala; ++k)
            std::copy_n(linha, largura, linha + size_t(k) * largura);
    }
    r.pontos = std::move(ampliada);
    r.largura *= escala;
    r.altura *= escala;
    r.escala = escala;
}

TRegiao Recorta(const QImage& etiqueta, const QRect& area) {
    TRegiao r;
    r.naEtiqueta = area;
    r.largura = std::max(1, area.width());
    r.altura = std::max(1, area.height());
    r.pontos.assign(size_t(r.largura) * size_t(r.altura), 255);
    const QRect dentro = area & etiqueta.rect();
    if (dentro.isEmpty())
        return r;
    if (etiqueta.format() == QImage::Format_Mono) {
        // The renderer's colour table says which bit is ink.
        const bool umPreto = etiqueta.colorCount() < 2 || qGray(etiqueta.color(1)) < qGray(etiqueta.color(0));
        for (int y = dentro.top(); y <= dentro.bottom(); ++y) {
            const uchar* linha = etiqueta.constScanLine(y);
            unsigned char* destino = r.pontos.data() + size_t(y - area.top()) * size_t(r.largura);
            for (int x = dentro.left(); x <= dentro.right(); ++x) {
                const bool bit = (linha[x >> 3] >> (7 - (x & 7))) & 1;
                destino[x - area.left()] = bit == umPreto ? 0 : 255;
            }
        }
        return r;
    }
    const QImage cinza = etiqueta.copy(dentro).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < cinza.height(); ++y) {
        const uchar* linha = cinza.constScanLine(y);
        std::copy_n(linha, cinza.width(),
                    r.pontos.data() + size_t(y + dentro.top() - area.top()) * size_t(r.largura) +
                        size_t(dentro.left() - area.left()));
    }
    return r;
}

// Decoders may hand over a symbology identifier before GS1 data: "]C1" Code 128, "]Q3" QR Code,
// "]d2" Data Matrix. A leading GS is the FNC1 itself.
void TiraFnc1Inicial(TCodigoDecodificado& c) {
    for (const char* prefixo : {"]C1", "]Q3", "]d2"})
        if (c.dados.startsWith(prefixo)) {
            c.dados.remove(0, 3);
            c.gs1 = true;
        }
    if (c.dados.startsWith('\x1d')) {
        c.dados.remove(0, 1);
        c.gs1 = true;
    }
}

// ---- zbar --------------------------------------------------------------------------------------

struct LiberaScanner {
    void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};
struct LiberaImagem {
    void operator()(zbar::zbar_image_t* i) const { zbar::zbar_image_destroy(i); }
};
using PScanner = std::unique_ptr<zbar::zbar_image_scanner_t, LiberaScanner>;
using PImagem = std::unique_ptr<zbar::zbar_image_t, LiberaImagem>;

zbar::zbar_symbol_type_t TipoZbar(const QByteArray& comando) {
    if (comando == "BC")
        return zbar::ZBAR_CODE128;
    if (comando == "BE")
        return zbar::ZBAR_EAN13;
    if (comando == "B2")
        return zbar::ZBAR_I25;
    if (comando == "BQ")
        return zbar::ZBAR_QRCODE;
    return zbar::ZBAR_NONE;
}

// One scanner per symbology and direction, made once per thread: only the symbology looked for is
// enabled, and a linear code is swept across its bars only.
zbar::zbar_image_scanner_t* Scanner(zbar::zbar_symbol_type_t tipo, bool deitado) {
    struct TScanners {
        std::array<PScanner, 8> s;
    };
    thread_local TScanners scanners;
    const int indice = (tipo == zbar::ZBAR_CODE128 ? 0
                        : tipo == zbar::ZBAR_EAN13 ? 1
                        : tipo == zbar::ZBAR_I25   ? 2
                                                   : 3) *
                           2 +
                       (deitado ? 1 : 0);
    PScanner& s = scanners.s[size_t(indice)];
    if (s)
        return s.get();
    s.reset(zbar::zbar_image_scanner_create());
    if (!s)
        return nullptr;
    zbar::zbar_image_scanner_t* z = s.get();
    zbar::zbar_image_scanner_set_config(z, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(z, tipo, zbar::ZBAR_CFG_ENABLE, 1);
    if (tipo == zbar::ZBAR_QRCODE) {
        // A printer encodes bytes: no character set for zbar to guess.
        zbar::zbar_image_scanner_set_config(z, tipo, zbar::ZBAR_CFG_BINARY, 1);
    } else {
        // Short Interleaved 2 of 5 codes are legal; zbar wants six digits by default.
        zbar::zbar_image_scanner_set_config(z, tipo, zbar::ZBAR_CFG_MIN_LEN, 1);
        // Across the bars, every other line: a drawn label has no blemish a sweep must step around,
        // and a damaged stretch still leaves most lines to read.
        zbar::zbar_image_scanner_set_config(z, zbar::ZBAR_NONE, zbar::ZBAR_CFG_X_DENSITY, deitado ? 2 : 0);
        zbar::zbar_image_scanner_set_config(z, zbar::ZBAR_NONE, zbar::ZBAR_CFG_Y_DENSITY, deitado ? 0 : 2);
    }
    return z;
}

TCodigoDecodificado LeZbar(TRegiao& regiao, const QRect& barras, zbar::zbar_symbol_type_t tipo,
                           bool deitado) {
    TCodigoDecodificado r;
    r.simbologia = QString::fromLatin1(zbar::zbar_get_symbol_name(tipo));
    zbar::zbar_image_scanner_t* scanner = Scanner(tipo, deitado);
    PImagem imagem(zbar::zbar_image_create());
    if (!scanner || !imagem)
        return r;
    zbar::zbar_image_set_format(imagem.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(imagem.get(), unsigned(regiao.largura), unsigned(regiao.altura));
    // No clean-up handler: the region's buffer outlives the image.
    zbar::zbar_image_set_data(imagem.get(), regiao.pontos.data(), regiao.pontos.size(), nullptr);
    if (zbar::zbar_scan_image(scanner, imagem.get()) <= 0)
        return r;
    // The symbol over the bars, should a neighbour's edge reach into the quiet zone.
    const QRect noRecorte = barras.translated(-regiao.naEtiqueta.topLeft());
    const QRect alvo(noRecorte.topLeft() * regiao.escala, noRecorte.size() * regiao.escala);
    qint64 melhor = -1;
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(imagem.get()); s;
         s = zbar::zbar_symbol_next(s)) {
        if (zbar::zbar_symbol_get_type(s) != tipo)
            continue;
        QRect onde;
        for (unsigned i = 0; i < zbar::zbar_symbol_get_loc_size(s); ++i)
            onde |= QRect(zbar::zbar_symbol_get_loc_x(s, i), zbar::zbar_symbol_get_loc_y(s, i), 1, 1);
        const QRect comum = onde & alvo;
        const qint64 pontos = qint64(comum.width()) * comum.height() + zbar::zbar_symbol_get_quality(s);
        if (pontos <= melhor)
            continue;
        melhor = pontos;
        r.lido = true;
        r.dados = QByteArray(zbar::zbar_symbol_get_data(s), int(zbar::zbar_symbol_get_data_length(s)));
        r.gs1 = (zbar::zbar_symbol_get_modifiers(s) >> zbar::ZBAR_MOD_GS1) & 1;
    }
    TiraFnc1Inicial(r);
    return r;
}

// ---- libdmtx -----------------------------------------------------------------------------------

struct LiberaDmtxImagem {
    void operator()(DmtxImage* i) const { dmtxImageDestroy(&i); }
};
struct LiberaDmtxDecode {
    void operator()(DmtxDecode* d) const { dmtxDecodeDestroy(&d); }
};
struct LiberaDmtxRegiao {
    void operator()(DmtxRegion* r) const { dmtxRegionDestroy(&r); }
};
struct LiberaDmtxMensagem {
    void operator()(DmtxMessage* m) const { dmtxMessageDestroy(&m); }
};

// libdmtx searches the whole region for a symbol's finder: bounded, since a region that holds none
// is searched until the deadline.
TCodigoDecodificado LeDataMatrix(TRegiao& regiao, int prazoMs) {
    TCodigoDecodificado r;
    r.simbologia = QStringLiteral("DataMatrix");
    std::unique_ptr<DmtxImage, LiberaDmtxImagem> imagem(
        dmtxImageCreate(regiao.pontos.data(), regiao.largura, regiao.altura, DmtxPack8bppK));
    if (!imagem)
        return r;
    std::unique_ptr<DmtxDecode, LiberaDmtxDecode> decodificador(dmtxDecodeCreate(imagem.get(), 1));
    if (!decodificador)
        return r;
    // FNC1 as GS, as zbar gives it.
    dmtxDecodeSetProp(decodificador.get(), DmtxPropFnc1, 0x1d);
    DmtxTime prazo = dmtxTimeAdd(dmtxTimeNow(), std::max(1, prazoMs));
    for (int tentativa = 0; tentativa < 4; ++tentativa) {
        std::unique_ptr<DmtxRegion, LiberaDmtxRegiao> achada(dmtxRegionFindNext(decodificador.get(), &prazo));
        if (!achada)
            break;
        std::unique_ptr<DmtxMessage, LiberaDmtxMensagem> mensagem(
            dmtxDecodeMatrixRegion(decodificador.get(), achada.get(), DmtxUndefined));
        if (!mensagem)
            continue;
        r.lido = true;
        r.dados = QByteArray(reinterpret_cast<const char*>(mensagem->output), qsizetype(mensagem->outputIdx));
        TiraFnc1Inicial(r);
        break;
    }
    return r;
}

} // namespace

QString SimbologiaDecodificada(const QByteArray& comando) {
    if (comando == "BX")
        return QStringLiteral("DataMatrix");
    const zbar::zbar_symbol_type_t tipo = TipoZbar(comando);
    return tipo == zbar::ZBAR_NONE ? QString() : QString::fromLatin1(zbar::zbar_get_symbol_name(tipo));
}

TCodigoDecodificado DecodificaCodigo(const QImage& etiqueta, const QRect& barras, int modulo,
                                     const QByteArray& comando, bool barrasDeitadas, int prazoMs) {
    const bool matriz = comando == "BX" || comando == "BQ";
    modulo = std::max(1, modulo);
    // Quiet zones: ten modules beside a linear code (along its length only), four around a matrix
    // (QR Code asks four, Data Matrix one; libdmtx finds the finder sooner with room around it).
    const int margem = modulo * (matriz ? 4 : 10);
    const int mx = matriz || !barrasDeitadas ? margem : 2, my = matriz || barrasDeitadas ? margem : 2;
    TRegiao regiao = Recorta(etiqueta, barras.adjusted(-mx, -my, mx, my));
    // Modules of one or two dots are at the edge of what the decoders resolve (zbar misses some Code
    // 128 of one-dot modules that a dock scanner reads): the region is read at a size where every
    // module has at least two dots, three for a matrix. The check is about what the symbol holds,
    // not about the scanner's optics.
    Amplia(regiao, matriz ? (modulo < 3 ? (modulo == 1 ? 3 : 2) : 1) : (modulo < 2 ? 2 : 1));
    if (comando == "BX")
        return LeDataMatrix(regiao, prazoMs);
    const zbar::zbar_symbol_type_t tipo = TipoZbar(comando);
    if (tipo == zbar::ZBAR_NONE)
        return {};
    return LeZbar(regiao, barras, tipo, barrasDeitadas);
}
