// ZPL substitution: a template of about 4 KB with N placeholders (one column each) over R rows.
// Labels per second are reported as items per second. Doubling the rows or the placeholders (and
// the template with them) should double the time, not quadruple it.

#include "U_EtiquetaZPL.h"

#include <benchmark/benchmark.h>

namespace {

// About 4 KB for 60 placeholders; the template grows with the placeholders.
QString Modelo(int marcadores) {
    QString m = QStringLiteral("^XA^CI28^PW800^LL1200\n");
    const int tamanhoTrecho = 30;
    for (int i = 0; i < marcadores; ++i)
        m += QStringLiteral("^FO40,%1^A0N,30,30^FD").arg(i * 10) + QString(tamanhoTrecho, QLatin1Char('x')) +
             QStringLiteral("<<CAMPO_%1>>^FS\n").arg(i);
    return m + QStringLiteral("^XZ");
}

QList<QList<TCampoEtiqueta>> Linhas(int marcadores, int linhas) {
    QList<QList<TCampoEtiqueta>> r;
    r.reserve(linhas);
    for (int l = 0; l < linhas; ++l) {
        QList<TCampoEtiqueta> campos;
        for (int c = 0; c < marcadores; ++c)
            campos.append({QStringLiteral("CAMPO_%1").arg(c), QStringLiteral("%1,%2").arg(l).arg(c)});
        r.append(campos);
    }
    return r;
}

void BM_SubstituicaoZPL(benchmark::State& state) {
    const int marcadores = int(state.range(0));
    const int linhas = int(state.range(1));
    const QList<QList<TCampoEtiqueta>> dados = Linhas(marcadores, linhas);
    const QString texto = Modelo(marcadores);
    for (auto _ : state) {
        const TModeloZPL modelo(texto);
        qsizetype total = 0;
        for (const auto& campos : dados)
            total += modelo.Substitui(campos).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * linhas);
    state.counters["bytes_modelo"] = double(texto.size());
}
BENCHMARK(BM_SubstituicaoZPL)
    ->Args({60, 10000})
    ->Args({60, 5000})
    ->Args({30, 10000})
    ->Args({120, 10000})
    ->Unit(benchmark::kMillisecond);

// The literal rules (one pass over the whole text per column), for comparison.
void BM_SubstituicaoZPLPassoAPasso(benchmark::State& state) {
    const int marcadores = int(state.range(0));
    const int linhas = int(state.range(1));
    const QList<QList<TCampoEtiqueta>> dados = Linhas(marcadores, linhas);
    const QString texto = Modelo(marcadores);
    for (auto _ : state) {
        qsizetype total = 0;
        for (const auto& campos : dados)
            total += TModeloZPL::SubstituiPassoAPasso(texto, campos).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * linhas);
}
BENCHMARK(BM_SubstituicaoZPLPassoAPasso)->Args({60, 10000})->Args({120, 10000})->Unit(benchmark::kMillisecond);

} // namespace
