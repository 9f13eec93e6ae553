#pragma once
// TPesoJanela: which of the frames a scale sends inside a box's weighing window gives the box its
// weight. A box reaches the scale while the line moves: the first frames of its window may show the
// platform still swinging, and the last ones the box already leaving. When the scale says whether a frame has
// settled, the box takes the last frame that had, and a window in which the scale never settled
// gives no weight (the box is refused like one the scale did not weigh). A negative weight is never
// a box's weight, whatever the scale says about it.
//
// Pure: fed with the parser's result after each frame; no clock, no mailboxes. Used by the weighing
// window on the engine's worker.

#include <optional>

class TBalanca;

class TPesoJanela final {
  public:
    // Only stable frames count when the parser's settings tell a settled weight from a moving one
    // (TBalanca::IndicaEstabilidade) and the station has not said that its scale reports no
    // stability. Otherwise every frame the parser reads counts.
    static bool SomenteEstavel(const TBalanca& balanca, bool balancaSemEstabilidade);

    explicit TPesoJanela(bool somenteEstavel) : FSomenteEstavel(somenteEstavel) {}

    // The parser's result for the frame it has just processed. The frame counts when it gave its
    // own weight (not the previous one shown again), that weight is not negative and, when only
    // stable frames count, the parser found it stable. A frame that counts becomes the box's weight.
    bool Considera(const TBalanca& balanca);

    // The weight of the last frame that counted; none when no frame of the window did.
    std::optional<double> Peso() const { return FPeso; }

  private:
    bool FSomenteEstavel;
    std::optional<double> FPeso;
};
