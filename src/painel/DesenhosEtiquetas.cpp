/*
 * Serves each label picture from a recency list, or shares a single drawing among everyone who
 * asks while it runs. A request looks first in FProntas, then in FDesenhando for a drawing in
 * progress, and only then draws itself under the FVagas semaphore, handing the result to the
 * waiters through its promise.
 */
#include "DesenhosEtiquetas.h"

#include <QScopeGuard>

#include <algorithm>

TDesenhosEtiquetas::TDesenhosEtiquetas(TDesenha desenha, std::size_t emMemoria, int simultaneos)
    : FDesenha(std::move(desenha)), FEmMemoria(std::max<std::size_t>(emMemoria, 1)),
      FVagas(std::max(simultaneos, 1)) {}

TDesenhosEtiquetas::TFigura TDesenhosEtiquetas::Figura(const TChave& chave) {
    std::promise<TFigura> promessa;
    std::shared_future<TFigura> outro;
    {
        std::lock_guard<std::mutex> t(FMutex);
        // Linear search; a hit moves to the front, so the back is the least recently used.
        for (auto it = FProntas.begin(); it != FProntas.end(); ++it)
            if (it->first == chave) {
                FProntas.splice(FProntas.begin(), FProntas, it);
                return it->second;
            }
        const auto d = FDesenhando.find(chave);
        if (d != FDesenhando.end()) {
            outro = d->second;
            ++FEsperando;
        } else
            FDesenhando.emplace(chave, promessa.get_future().share());
    }
    if (outro.valid()) {
        const auto esperou = qScopeGuard([this] { --FEsperando; });
        return outro.get();
    }

    TFigura figura;
    try {
        FVagas.acquire();
        const auto solta = qScopeGuard([this] { FVagas.release(); });
        figura = FDesenha(chave);
    } catch (...) {
        {
            std::lock_guard<std::mutex> t(FMutex);
            // The key leaves FDesenhando before the exception reaches the waiters, so the next
            // request draws anew.
            FDesenhando.erase(chave);
        }
        promessa.set_exception(std::current_exception());
        throw;
    }
    {
        // Kept and no longer being drawn in one step: a request now finds one or the other.
        std::lock_guard<std::mutex> t(FMutex);
        // A null picture is not kept.
        if (figura) {
            FProntas.emplace_front(chave, figura);
            if (FProntas.size() > FEmMemoria)
                FProntas.pop_back();
        }
        FDesenhando.erase(chave);
    }
    promessa.set_value(figura);
    return figura;
}
