// The demo box label (layout 101 of the demo plant, filled in for a box) drawn as the printer
// prints it: time per label at 8, 12 and 24 dots per mm. The goal at 8 dots per mm is under 20 ms
// (median), so that a preview follows the operator's typing. The other rows are for ratios within
// one run: reading alone, and a label of text only and of bar codes only.
//
// The template comes from sql/seed/demo_etiquetas.sql (ORVEL_ROOT: the environment's, else the
// compile definition), so the bench follows the layout the demo prints.

#include "ComandosZpl.h"
#include "RenderizadorZpl.h"
#include "U_EtiquetaZPL.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString Raiz() {
    const QString r = qEnvironmentVariable("ORVEL_ROOT");
    return r.isEmpty() ? QStringLiteral(ORVEL_ROOT) : r;
}

// The n-th ZPL template of the demo seed (0: the box label at 203 dpi, 1: 300 dpi, 2: 600 dpi).
QString ModeloDemo(int n) {
    QFile f(Raiz() + QStringLiteral("/sql/seed/demo_etiquetas.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString sql = QString::fromUtf8(f.readAll());
    qsizetype inicio = -1;
    for (int i = 0; i <= n; ++i)
        inicio = sql.indexOf(QStringLiteral("^XA"), inicio + 1);
    const qsizetype fim = sql.indexOf(QStringLiteral("^XZ"), inicio);
    return inicio < 0 || fim < 0 ? QString() : sql.mid(inicio, fim + 3 - inicio);
}

// The demo box label for a box of picanha, 20.6 kg, as the station sends it.
QByteArray EtiquetaDemo(int n) {
    const QString descricaoHex = [] {
        QString h;
        for (QChar c : QStringLiteral("Picanha bovina resfriada"))
            h += QStringLiteral("%1%2")
                     .arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0'))
                     .arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
        return h;
    }();
    const QList<TCampoEtiqueta> campos = {
        {QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1001")},
        {QStringLiteral("DESCRICAO_HEX"), descricaoHex},
        {QStringLiteral("NUMERO_CAIXA"), QStringLiteral("00000050017")},
        {QStringLiteral("PESO_LIQUIDO"), QStringLiteral("20,600")},
        {QStringLiteral("PESO_BRUTO"), QStringLiteral("21,200")},
        {QStringLiteral("DATA_PRODUCAO"), QStringLiteral("05/03/2025")},
        {QStringLiteral("DATA_VALIDADE"), QStringLiteral("04/04/2025")},
        {QStringLiteral("PESO_GS1"), QStringLiteral("020600")},
        {QStringLiteral("PRODUCAO_GS1"), QStringLiteral("250305")},
        {QStringLiteral("VALIDADE_GS1"), QStringLiteral("250404")},
        {QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Frigorífico Demonstração Ltda")},
        {QStringLiteral("SIF"), QStringLiteral("1234")},
    };
    return TModeloZPL(ModeloDemo(n)).Substitui(campos).toUtf8() + "\r\n";
}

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
