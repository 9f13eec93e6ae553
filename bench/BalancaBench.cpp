// The scale parser on fixed-position frames. A serial scale sends tens of frames a second; the
// parser must cost next to nothing on the reader thread, so the goal is well over a million
// frames a second on one core.

#include "U_RotinaBalanca.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void configura(TBalanca& b) {
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel(QStringLiteral("S"));
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(7);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(1);
    b.setTamanhoBuffer(10);
}

// A realistic stream: a settling weight, repeats, a CR/LF, an unstable and an unusable frame.
const std::vector<QVariant>& quadros() {
    static const std::vector<QVariant> lista = {
        QVariant(QStringLiteral("M 0012340\r\n")), QVariant(QStringLiteral("M 0012345\r\n")),
        QVariant(QStringLiteral("S 0012345\r\n")), QVariant(QStringLiteral("S 0012345\r\n")),
        QVariant(QStringLiteral("S 00123,45")),    QVariant(QStringLiteral("S 00-1234")),
        QVariant(QStringLiteral("S 0012345")),     QVariant(QStringLiteral("M 0000000")),
    };
    return lista;
}

void BM_processarString(benchmark::State& state) {
    TBalanca balanca;
    configura(balanca);
    const auto& lista = quadros();
    std::size_t i = 0;
    for (auto _ : state) {
        balanca.processarString(lista[i]);
        benchmark::DoNotOptimize(balanca.Peso());
        i = (i + 1) % lista.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_processarString);

void BM_geraStringLeitura(benchmark::State& state) {
    TBalanca balanca;
    configura(balanca);
    balanca.setCaracterInicioString(2);
    // Frames as a TCP scale sends them, cut at arbitrary points.
    const QString fluxo = QChar(2) + QStringLiteral("S 0012345\r\n") + QChar(2) + QStringLiteral("M 0012");
    const QString fragmentos[] = {fluxo.left(7), fluxo.mid(7)};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(balanca.geraStringLeitura(fragmentos[i]));
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_geraStringLeitura);

} // namespace
