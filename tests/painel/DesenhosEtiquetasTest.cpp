// The overview's label pictures: pages asking for one label at the same moment share one drawing,
// drawings are bounded, a failure reaches every asker, and only the latest pictures are kept.
#include "DesenhosEtiquetas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
using TChave = TDesenhosEtiquetas::TChave;
using TFigura = TDesenhosEtiquetas::TFigura;

// A drawing that holds on until the test lets it go; counts the drawings and how many ran at once.
class TDesenhoPreso {
public:
    TFigura Desenha(const TChave& c) {
        std::unique_lock<std::mutex> t(FMutex);
        ++FChamadas;
        FMaximo = std::max(FMaximo, ++FAgora);
        FMudou.notify_all();
        FMudou.wait_for(t, 10s, [&] { return FLivre; });
        --FAgora;
        if (FFalhas > 0) {
            --FFalhas;
            throw std::runtime_error("banco fora do ar");
        }
        return std::make_shared<const std::string>("png " + std::to_string(c.first) + "/" + std::to_string(c.second));
    }
    // Waits until `agora` drawings are running and the condition holds (looked at again every
    // few ms: the waiters inside TDesenhosEtiquetas tell nobody).
    bool Espera(int agora, const std::function<bool()>& condicao) {
        const auto prazo = std::chrono::steady_clock::now() + 10s;
        std::unique_lock<std::mutex> t(FMutex);
        while (!(FAgora >= agora && condicao()))
            if (FMudou.wait_for(t, 5ms) == std::cv_status::timeout && std::chrono::steady_clock::now() > prazo)
                return false;
        return true;
    }
    void Solta() {
        std::lock_guard<std::mutex> t(FMutex);
        FLivre = true;
        FMudou.notify_all();
    }
    void Falha(int n) {
        std::lock_guard<std::mutex> t(FMutex);
        FFalhas = n;
    }
    int Chamadas() {
        std::lock_guard<std::mutex> t(FMutex);
        return FChamadas;
    }
    int Maximo() {
        std::lock_guard<std::mutex> t(FMutex);
        return FMaximo;
    }

private:
    std::mutex FMutex;
    std::condition_variable FMudou;
    bool FLivre = false;
    int FChamadas = 0, FAgora = 0, FMaximo = 0, FFalhas = 0;
};

// `n` requests on threads of their own, for the keys `chave(i)`; their answers (or "erro").
struct TPedidos {
    std::atomic<int> feitos{0};
    std::vector<std::string> respostas;
    std::vector<std::thread> threads;
    TPedidos(TDesenhosEtiquetas& d, int n, std::function<TChave(int)> chave)
        : respostas(std::size_t(n)) {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i, chave] {
                ++feitos;
                try {
                    const TFigura f = d.Figura(chave(i));
                    respostas[std::size_t(i)] = f ? *f : "null";
                } catch (const std::exception& e) {
                    respostas[std::size_t(i)] = std::string("erro: ") + e.what();
                }
            });
    }
    void Junta() {
        for (auto& t : threads)
            t.join();
    }
};

} // namespace

TEST(DesenhosEtiquetas, PedidosDaMesmaEtiquetaAoMesmoTempoDividemUmDesenho) {
    TDesenhoPreso preso;
    TDesenhosEtiquetas d([&](const TChave& c) { return preso.Desenha(c); });
    TPedidos pedidos(d, 8, [](int) { return TChave{42, 300}; });
    EXPECT_TRUE(preso.Espera(1, [&] { return d.Esperando() == 7; }));
    preso.Solta();
    pedidos.Junta();
    EXPECT_EQ(preso.Chamadas(), 1);
    for (const std::string& r : pedidos.respostas)
        EXPECT_EQ(r, "png 42/300");
    // Kept: a page that comes later gets it without a drawing.
    EXPECT_EQ(*d.Figura({42, 300}), "png 42/300");
    EXPECT_EQ(preso.Chamadas(), 1);
}

TEST(DesenhosEtiquetas, NoMaximoDoisDesenhosAoMesmoTempo) {
    TDesenhoPreso preso;
    TDesenhosEtiquetas d([&](const TChave& c) { return preso.Desenha(c); }, 64, 2);
    TPedidos pedidos(d, 6, [](int i) { return TChave{i + 1, 0}; });
    EXPECT_TRUE(preso.Espera(2, [&] { return pedidos.feitos == 6; }));
    preso.Solta();
    pedidos.Junta();
    EXPECT_EQ(preso.Maximo(), 2);
    EXPECT_EQ(preso.Chamadas(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pedidos.respostas[std::size_t(i)], "png " + std::to_string(i + 1) + "/0");
}

TEST(DesenhosEtiquetas, FalhaChegaATodosQueEsperavamEOProximoPedidoDesenhaDeNovo) {
    TDesenhoPreso preso;
    preso.Falha(1);
    TDesenhosEtiquetas d([&](const TChave& c) { return preso.Desenha(c); });
    TPedidos pedidos(d, 4, [](int) { return TChave{7, 0}; });
    EXPECT_TRUE(preso.Espera(1, [&] { return d.Esperando() == 3; }));
    preso.Solta();
    pedidos.Junta();
    EXPECT_EQ(preso.Chamadas(), 1);
    for (const std::string& r : pedidos.respostas)
        EXPECT_EQ(r, "erro: banco fora do ar");
    EXPECT_EQ(*d.Figura({7, 0}), "png 7/0");
    EXPECT_EQ(preso.Chamadas(), 2);
}

TEST(DesenhosEtiquetas, GuardaAsUltimasEDesenhaDeNovoOQueNaoExistia) {
    int desenhos = 0;
    TDesenhosEtiquetas d(
        [&](const TChave& c) -> TFigura {
            ++desenhos;
            return c.first == 0 ? nullptr : std::make_shared<const std::string>(std::to_string(c.first));
        },
        2);
    // (label asked for, drawings after it): two kept, the one least recently asked for goes first.
    const std::vector<std::pair<std::int64_t, int>> casos = {
        {1, 1}, {2, 2}, {1, 2}, {3, 3}, {1, 3}, {2, 4}, {3, 5}, {0, 6}, {0, 7},
    };
    for (const auto& [id, esperados] : casos) {
        const TFigura f = d.Figura({id, 0});
        EXPECT_EQ(f ? *f : "null", id == 0 ? "null" : std::to_string(id)) << "etiqueta " << id;
        EXPECT_EQ(desenhos, esperados) << "etiqueta " << id;
    }
}
