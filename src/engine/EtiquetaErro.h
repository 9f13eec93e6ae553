#pragma once
// The error pre-label of a refused box: a label on the station's printer, with the line's error
// layout, printed by the label job and waited for. It never raises: false tells the engine that the
// label did not come out, which changes nothing in the box's cycle.
//
// Owner: whoever calls it (the engine builds one per refused box; it holds no statements).
// Thread: the engine's worker, whose "Data_Base" the job copies; tests may call it on the
// user-interface thread, which then keeps serving the job's screen steps while it waits.

#include "CaixaProducao.h"
#include "Etiqueta.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class TConclusaoEtiqueta;
class TLinhaProducao;

class TEtiquetaErro {
  public:
    // `linha`: the engine's current production line row (the box's line, once a box named one);
    // `parar`: the engine's stop request; `tempoLimiteMs`: the station's label wait (the same limit
    // as a registered box's label); `verifica`: the label is drawn and its bar codes read back
    // before it is printed (it carries no registration to compare: decoding and bounds only), and
    // one that fails is not printed.
    TEtiquetaErro(const TContextoEstacao& estacao, const TLinhaProducao& linha,
                  const std::atomic<bool>& parar, int tempoLimiteMs, bool verifica = true);

    // Prints `qtd` error labels for the box (`NumeroCaixa`: the id of its error row) in language
    // `idioma` (0 = 14) and waits for the job. True when the job ended with its labels on the
    // printer; false when it could not start, did not print, or the wait ended on the limit or the
    // stop request (the job is then asked to stop). `origem`: the error row, the box's stock entry
    // and line, for the record of the labels sent (nothing is recorded without an error row).
    bool ImpressaoErro(std::int32_t qtd, double idioma, const QString& NumeroCaixa,
                       const TOrigemEtiqueta& origem = {});

    // The label record ImpressaoErro hands to the job. Throws when the station's rows are unusable.
    TEtiqueta MontaEtiqueta(std::int32_t qtd, double idioma, const QString& NumeroCaixa,
                            const TOrigemEtiqueta& origem = {}) const;

  private:
    const TContextoEstacao& FEstacao;
    bool FVerifica = true;
    const TLinhaProducao& FLinha;
    const std::atomic<bool>& FParar;
    int FTempoLimiteMs;
};
