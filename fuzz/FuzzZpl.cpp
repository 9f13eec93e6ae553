// libFuzzer target: the ZPL reader and renderer must survive any text - no crash, no out-of-range
// read, no hang, no image beyond the renderer's bounds - and so must the label check's readers of a
// GS1 element string and of a layout's template. Built and run by scripts/fuzz (target zpl).
//
// Input layout: the first byte picks the printer's resolution (8, 12 or 24 dots per mm) and whether
// the labels without ^PW/^LL get a default size; the rest is the text the printer receives.

#include "ComandosZpl.h"
#include "Gs1Verificacao.h"
#include "RenderizadorZpl.h"
#include "VerificacaoEtiqueta.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Text is outlined with the system's fonts: a QGuiApplication on the offscreen platform. Its
    // own arguments, so Qt never reads (or removes) the fuzzer's.
    static int argc = 1;
    static char nome[] = "fuzz_zpl";
    static char* argv[] = {nome, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication aplicacao(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho == 0)
        return 0;
    static const int resolucoes[] = {8, 12, 24};
    TOpcoesDesenhoZpl opcoes;
    opcoes.pontosPorMm = resolucoes[dados[0] % 3];
    if (dados[0] & 4) {
        opcoes.larguraPadrao = 400;
        opcoes.comprimentoPadrao = 300;
    }
    // Small labels keep the runs fast; what is cut is only painting, the fields are all read and
    // laid out as for a label of any size.
    opcoes.areaMaxima = 200 * 1000;
    const QByteArray zpl(reinterpret_cast<const char*>(dados) + 1, qsizetype(tamanho - 1));

    // The reader only moves forward through the text.
    qsizetype anterior = -1;
    for (const TComandoZpl& c : LeComandosZpl(zpl)) {
        if (c.posicao <= anterior || c.posicao >= zpl.size())
            std::abort();
        anterior = c.posicao;
    }

    // The text as what a decoder handed over, and as a layout's template.
    const TLeituraGs1 gs1 = LeElementosGs1(zpl);
    for (const TElementoGs1Lido& e : gs1.elementos)
        if (e.ai.size() < 2 || e.ai.size() > 4 || e.valor.isEmpty())
            std::abort();
    CamposModeloGs1(zpl);
    for (const TCaixaNoModelo& c : CaixaNoModelo(zpl))
        if (c.etiqueta < 0 || c.ordem < 0)
            std::abort();

    const TEtiquetasDesenhadas r = TRenderizadorZpl(opcoes).Renderiza(zpl);
    for (const QImage& i : r.etiquetas)
        if (i.isNull() || i.width() > TRenderizadorZpl::kLadoMaximo ||
            i.height() > TRenderizadorZpl::kLadoMaximo || qint64(i.width()) * i.height() > opcoes.areaMaxima)
            std::abort();
    return 0;
}
