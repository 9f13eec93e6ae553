// The demo box label (layout 101 of the demo plant, filled in for a box) drawn as the printer
// prints it: time per label at 8, 12 and 24 dots per mm. The goal at 8 dots per mm is under 20 ms
// (median), so that a preview follows the operator's typing. The other rows are for ratios within
// one run: reading alone, and a label of text only and of bar codes only.
//
// The template comes from sql/seed/demo_etiquetas.sql (ORVEL_ROOT: the environment's, else the
// compile definition), so the bench follows the layout the demo prints.

#include "ComandosZpl.h"
#include "RenderizadorZpl.h"
#include "EtiquetaDemoBench.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using bench::EtiquetaDemo;

void Desenha(benchmark::State& state, const QByteArray& zpl, int pontosPorMm) {
    TOpcoesDesenhoZpl opcoes;
    opcoes.pontosPorMm = pontosPorMm;
    const TRenderizadorZpl renderizador(opcoes);
    const TEtiquetasDesenhadas primeira = renderizador.Renderiza(zpl);
    if (primeira.etiquetas.size() != 1 || !primeira.avisos.isEmpty()) {
        state.SkipWithError("a etiqueta de demonstração não foi desenhada por inteiro");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(renderizador.Renderiza(zpl));
    state.counters["pontos"] = double(primeira.etiquetas[0].width()) * primeira.etiquetas[0].height();
}

void BM_EtiquetaDemo(benchmark::State& state) {
    const int n = int(state.range(0));
    Desenha(state, EtiquetaDemo(n), n == 0 ? 8 : n == 1 ? 12 : 24);
}
BENCHMARK(BM_EtiquetaDemo)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// Only the reader (no drawing).
void BM_LeituraEtiquetaDemo(benchmark::State& state) {
    const QByteArray zpl = EtiquetaDemo(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(LeComandosZpl(zpl));
}
BENCHMARK(BM_LeituraEtiquetaDemo)->Unit(benchmark::kMicrosecond);

// The demo label's texts alone, and its bar codes alone.
void BM_PartesEtiquetaDemo(benchmark::State& state) {
    QByteArray zpl = EtiquetaDemo(0);
    QByteArray parte = "^XA^CI28^PW800^LL1200";
    for (const QByteArray& linha : zpl.split('\n'))
        if (linha.startsWith("^FO") && linha.contains("^BC") == (state.range(0) == 1))
            parte += linha;
    Desenha(state, parte + "^XZ", 8);
}
BENCHMARK(BM_PartesEtiquetaDemo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Text needs the system's fonts: a QGuiApplication, on the offscreen platform unless told.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication aplicacao(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
