// How the engine waits for equipment: a worker blocked in the mailboxes' wait, as the reader
// thread is between boxes.
// - BM_CPUEmEspera: process CPU time over a quiet interval while a worker waits (reported as
//   "cpu_por_nucleo", the fraction of one core; a polling wait would show about 1.0).
// - BM_LatenciaDespertar: from a mailbox write on this thread to the worker seeing it: the mean
//   per wake-up, and the 50th, 90th and 99th percentiles over every wake-up of the run (counters
//   p50_us, p90_us, p99_us), not over the means of repetitions.
#include "CaixasPostais.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

double CpuProcesso() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The wait loop of the reader: read, compare, block until the next write or a stop.
void Espera(TCaixasPostais& caixas, std::atomic<bool>& parar, std::atomic<std::uint64_t>& vistas) {
    while (!parar.load()) {
        const std::uint64_t g = caixas.Geracao();
        if (!caixas.Le(TCaixa::ssServerAutomatizacao).isEmpty())
            vistas.store(g);
        caixas.AguardaAlteracao(g, QDeadlineTimer::Forever, &parar);
    }
}

void BM_CPUEmEspera(benchmark::State& state) {
    TCaixasPostais caixas;
    std::atomic<bool> parar{false};
    std::atomic<std::uint64_t> vistas{0};
    std::thread leitor([&] { Espera(caixas, parar, vistas); });
    double cpu = 0, parede = 0;
    for (auto _ : state) {
        const double c0 = CpuProcesso();
        const auto p0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the quiet interval itself
        cpu += CpuProcesso() - c0;
        parede += std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    }
    parar = true;
    caixas.Acorda();
    leitor.join();
    state.counters["cpu_por_nucleo"] = cpu / parede;
}
BENCHMARK(BM_CPUEmEspera)->Iterations(4)->Unit(benchmark::kMillisecond);

double PercentilUs(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t posicao = size_t(std::ceil(q * double(v.size())));
    return v[std::clamp<size_t>(posicao, 1, v.size()) - 1] * 1e6;
}

void BM_LatenciaDespertar(benchmark::State& state) {
    std::vector<double> amostras;
    amostras.reserve(size_t(state.max_iterations));
    TCaixasPostais caixas;
    std::atomic<bool> parar{false};
    std::atomic<std::uint64_t> vistas{0};
    std::thread leitor([&] { Espera(caixas, parar, vistas); });
    for (auto _ : state) {
        const auto inicio = std::chrono::steady_clock::now();
        caixas.Escreve(TCaixa::ssServerAutomatizacao, QStringLiteral("0000010020000001002R1008%25000g"));
        const std::uint64_t esperado = caixas.Geracao();
        while (vistas.load() < esperado) {
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        state.SetIterationTime(s);
        amostras.push_back(s);
        // Give the worker time to block again, so each round measures a wake-up from sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    parar = true;
    caixas.Acorda();
    leitor.join();
    state.counters["p50_us"] = PercentilUs(amostras, 0.50);
    state.counters["p90_us"] = PercentilUs(amostras, 0.90);
    state.counters["p99_us"] = PercentilUs(amostras, 0.99);
    state.counters["despertares"] = double(amostras.size());
}
BENCHMARK(BM_LatenciaDespertar)->UseManualTime()->Iterations(2500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
