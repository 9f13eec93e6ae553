// The label check's cost per box: the demo box label (layout 101 of the demo plant, filled in for a
// box as the station sends it) drawn alone, and drawn and checked (VerificaEtiqueta: the bar codes
// read back by zbar, GS1 rules, agreement with the registration), at 8 and 12 dots per mm.
//
// Each label is timed on its own, the drawing alone and the whole check one after the other, so the
// counters give the per-label distribution (p50, p99 in ms) of each and of what the check adds over
// the drawing (their difference, label by label), in wall time and in the thread's processor time
// (acrescimo_cpu_*: the work alone, whatever else the machine runs). The goal: the check adds under
// 10 ms at p99 at 8 dots per mm. Rows of one run compare; machines are shared, so wall times vary.
//
// The template comes from sql/seed/demo_etiquetas.sql (ORVEL_ROOT: the environment's, else the
// compile definition).

#include "RenderizadorZpl.h"
#include "EtiquetaDemoBench.h"
#include "VerificacaoEtiqueta.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using bench::EtiquetaDemo;
using bench::ModeloDemo;

TRegistroVerificado RegistroDemo() {
    TRegistroVerificado r;
    r.pesoLiquido = 20.6;
    r.dataProducao = QDate(2025, 3, 5);
    r.dataValidade = QDate(2025, 4, 4);
    r.numeroCaixa = QStringLiteral("00000050017");
    return r;
}

double Percentil(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Wall time, and this thread's processor time: on a shared machine the second shows the work
// alone, without the waits for a core that the first takes in.
struct TRelogio {
    QElapsedTimer parede;
    double cpu0 = 0;
    static double Cpu() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    void Inicia() {
        parede.start();
        cpu0 = Cpu();
    }
    double ParedeMs() const { return double(parede.nsecsElapsed()) / 1e6; }
    double CpuMs() const { return Cpu() - cpu0; }
};

// Labels one at a time: the drawing alone, then the drawing and the check.
void BM_VerificacaoEtiquetaDemo(benchmark::State& state) {
    const int n = int(state.range(0));
    const int pontosPorMm = n == 0 ? 8 : 12;
    const QByteArray zpl = EtiquetaDemo(n);
    const QByteArray modelo = ModeloDemo(n).toUtf8();
    const TRegistroVerificado registro = RegistroDemo();
    TOpcoesDesenhoZpl opcoes;
    opcoes.pontosPorMm = pontosPorMm;
    const TRenderizadorZpl renderizador(opcoes);
    const TResultadoVerificacao primeira =
        VerificaEtiqueta(zpl, pontosPorMm, registro, TModoVerificacao::Completa, modelo);
    if (!primeira.aprovada || primeira.codigos.size() != 2) {
        state.SkipWithError(
            ("a etiqueta de demonstração não passou: " + primeira.Texto()).toStdString().c_str());
        return;
    }
    std::vector<double> desenho, verificacao, acrescimo, acrescimoCpu;
    for (auto _ : state) {
        TRelogio t;
        t.Inicia();
        benchmark::DoNotOptimize(renderizador.Renderiza(zpl));
        const double so = t.ParedeMs(), soCpu = t.CpuMs();
        t.Inicia();
        const TResultadoVerificacao r =
            VerificaEtiqueta(zpl, pontosPorMm, registro, TModoVerificacao::Completa, modelo);
        const double tudo = t.ParedeMs(), tudoCpu = t.CpuMs();
        benchmark::DoNotOptimize(r.aprovada);
        desenho.push_back(so);
        verificacao.push_back(tudo);
        acrescimo.push_back(tudo - so);
        acrescimoCpu.push_back(tudoCpu - soCpu);
    }
    state.counters["desenho_p50_ms"] = Percentil(desenho, 0.5);
    state.counters["desenho_p99_ms"] = Percentil(desenho, 0.99);
    state.counters["verifica_p50_ms"] = Percentil(verificacao, 0.5);
    state.counters["verifica_p99_ms"] = Percentil(verificacao, 0.99);
    state.counters["acrescimo_p50_ms"] = Percentil(acrescimo, 0.5);
    state.counters["acrescimo_p99_ms"] = Percentil(acrescimo, 0.99);
    state.counters["acrescimo_cpu_p50_ms"] = Percentil(acrescimoCpu, 0.5);
    state.counters["acrescimo_cpu_p99_ms"] = Percentil(acrescimoCpu, 0.99);
    state.counters["pontos_por_mm"] = pontosPorMm;
}
// 300 labels per row: enough for a p99 that is not the single slowest label.
BENCHMARK(BM_VerificacaoEtiquetaDemo)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMillisecond);

// The error pre-label's check (decoding and bounds only) against its drawing, for the ratio.
void BM_VerificacaoSoLeitura(benchmark::State& state) {
    const QByteArray zpl = EtiquetaDemo(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(VerificaEtiqueta(zpl, 8, {}, TModoVerificacao::SoLeitura).aprovada);
}
BENCHMARK(BM_VerificacaoSoLeitura)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Text needs the system's fonts: a QGuiApplication, on the offscreen platform unless told.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication aplicacao(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf(
        "Verificação da etiqueta de caixa da demonstração: por etiqueta, o desenho sozinho e o desenho\n"
        "com a verificação (leitura dos códigos, GS1, concordância); acrescimo = verificação - desenho,\n"
        "etiqueta a etiqueta (em tempo de parede e, acrescimo_cpu_*, em tempo de processador da thread).\n"
        "Meta: acréscimo p99 < 10 ms a 8 pontos/mm.\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
