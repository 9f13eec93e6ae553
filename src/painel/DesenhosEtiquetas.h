#pragma once
// TDesenhosEtiquetas: the label pictures the overview serves, drawn once each and kept.
//
// When a box is registered every open page asks for the picture of its label at the same moment.
// Drawing one takes a canvas of several MB, and the smooth scaling of a tile's picture another
// canvas four bytes a pixel: ten pages drawing the same label at once took 150 MB for a moment,
// and the process kept that much resident for the rest of the day. So a label asked for while it
// is being drawn waits for that drawing instead of starting its own, and at most `simultaneos`
// drawings run at a time; the latest pictures are kept (newest first) for the pages that come late.
//
// Threads: any thread may ask; the drawing runs on the asking thread, outside the lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <utility>

class TDesenhosEtiquetas {
public:
    using TChave = std::pair<std::int64_t, int>; // the label's id, the picture's width (0: as printed)
    using TFigura = std::shared_ptr<const std::string>; // the PNG
    // Draws a picture; nullptr when there is no such label (nothing is kept, it may come later).
    using TDesenha = std::function<TFigura(const TChave&)>;

    explicit TDesenhosEtiquetas(TDesenha desenha, std::size_t emMemoria = 64, int simultaneos = 2);

    // The picture, from memory or drawn once for everyone asking for it meanwhile. A failed
    // drawing's exception reaches each of them; the next request draws again.
    TFigura Figura(const TChave& chave);
    // Requests waiting now for a drawing that another one started.
    int Esperando() const { return FEsperando.load(); }

private:
    const TDesenha FDesenha;
    const std::size_t FEmMemoria;
    std::counting_semaphore<> FVagas; // drawings that may run now
    std::atomic<int> FEsperando{0};

    std::mutex FMutex; // guards the two below
    std::list<std::pair<TChave, TFigura>> FProntas;        // newest first
    std::map<TChave, std::shared_future<TFigura>> FDesenhando; // being drawn now
};
