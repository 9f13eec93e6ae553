#pragma once
// The label of a registered box: the label record filled from what the box's steps decided, the
// layout of its order item or product, and the label job started and waited for. The box is already
// registered when its label is printed: a label that does not come out is the station's label
// failure (ERROR_9992), never an undone box.
//
// Owner: the reader thread (one per engine). Thread: the engine's worker (its "Data_Base" is the
// connection the job copies); tests may call it on the user-interface thread, which then keeps
// serving the job's screen steps while it waits.

#include "CaixaProducao.h"

#include <atomic>
#include <functional>
#include <memory>

class TLinhaProducao;
class TQuery;
class TValidacaoCaixa;
struct TEtiqueta;

class TEtiquetaCaixa {
public:
    TEtiquetaCaixa(const TContextoEstacao& estacao, TLinhaProducao& linha, TValidacaoCaixa& validacao);
    ~TEtiquetaCaixa();

    // Prints `quantidade` labels of the box with its number and waits for the job: true when every
    // label reached the printer. The box is registered, so its label is let finish also when the
    // station is being stopped: only the job's own failure, or TempoLimiteMs passing (the job is
    // then asked to stop), is a label that did not come out.
    bool ImprimeEtiqueta(const TCaixaProducao& c, int quantidade, const QString& numero);
    // The label record of the box (what ImprimeEtiqueta hands to the job).
    TEtiqueta MontaEtiqueta(const TCaixaProducao& c, int quantidade, const QString& numero);
    // The label layout: the order item's (its reprocessing layout when the company asks for it),
    // else the product material's when active; 0 for none.
    double BuscaLayoutEtiqueta(const TCaixaProducao& c);

    int TempoLimiteMs = 60000; // the station's (LimitesDaEstacao)
    std::function<void(const QString&)> Monitora;

private:
    void Monitore(const QString& texto) const {
        if (Monitora)
            Monitora(texto);
    }
    TContextoEstacao FEstacao;
    TLinhaProducao& FLinha;
    TValidacaoCaixa& FValidacao;
    std::unique_ptr<TQuery> Q_Layout_Ordem, Q_Layout;
};
