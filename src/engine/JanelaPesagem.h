#pragma once
// TJanelaPesagem: the weighing of one box on a serial line (serial or network scale). The window
// opens once the box's pre-label has been read and lasts the line's weighing time; the box is
// weighed only by the scale frames that arrive inside it, each frame once, as it comes.
//
// Threads and ownership: owned by its TThreadLeitura (built with the station's devices, on the
// user-interface thread) and used only by the engine's worker. The mailboxes, the devices and the
// two flags are the engine's: the window reads `parar` (the operator's stop) and sets
// `pesagemAtiva` while it is open.

#include <QString>

#include <atomic>
#include <functional>

class TCaixasPostais;
class TPerifericosEstacao;

class TJanelaPesagem final {
  public:
    TJanelaPesagem(TCaixasPostais& caixas, TPerifericosEstacao& perifericos, const std::atomic<bool>& parar,
                   std::atomic<bool>& pesagemAtiva);

    // Weighs one box: drops what the scale sent before, opens the window for `limiteMs` (`aoAbrir`
    // runs as soon as it is open) and weighs each frame that arrives until it closes or the station
    // is stopped. The result is the weight of the last frame that counts for the box (TPesoJanela:
    // readable, not negative and, when the scale reports stability and the station has not said
    // otherwise, stable), as LeituraGenerica gives it; empty when no frame of the window counted or
    // the station was stopped meanwhile. `pesoGravar` ends with that weight (0 without one).
    QString Pesa(int limiteMs, const std::function<void()>& aoAbrir, double& pesoGravar);

    // One scale text: its weight as text in the module's number format, after the scale's settling
    // pause. Empty while no box is being weighed, when the parser cannot read the text, or after an
    // error (shown to the operator).
    QString LeituraGenerica(const QString& vString, double& pesoGravar);

  private:
    TCaixasPostais& FCaixas;
    TPerifericosEstacao& FPerifericos;
    const std::atomic<bool>& FParar;
    std::atomic<bool>& FPesagemAtiva;
};
