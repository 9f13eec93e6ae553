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

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TLinhaProducao;
class TQuery;
class TValidacaoCaixa;
struct TEtiqueta;
struct TEtiquetasZPL;

class TEtiquetaCaixa {
public:
    TEtiquetaCaixa(const TContextoEstacao& estacao, TLinhaProducao& linha, TValidacaoCaixa& validacao);
    ~TEtiquetaCaixa();

    // Prints `quantidade` labels of the box with its number and waits for the job: true when every
    // label reached the printer. The box is registered, so its label is let finish also when the
    // station is being stopped: only the job's own failure, or TempoLimiteMs passing (the job is
    // then asked to stop), is a label that did not come out.
    bool ImprimeEtiqueta(const TCaixaProducao& c, int quantidade, const QString& numero);
    // The same for a label record already built.
    bool Imprime(const TEtiqueta& etiqueta, std::shared_ptr<const TEtiquetasZPL> verificadas = nullptr);

    // The label a box is owed until its line is answered (SqlEtiquetaPendente.h). GuardaPendente runs
    // in the box's transaction, once it is registered (its number, lot and dates are final): the
    // label is built there, checked when VerificacaoLigada (VerificacaoEtiquetaCaixa.h) and kept with
    // the box; it returns why the check failed (empty: the label is kept), and the caller then
    // refuses the box and rolls it back. ImprimePendente prints that label, the texts checked sent
    // as they are;
    // ConcluiPendente, once the line was answered, lets it go (a failure is only logged: the label is
    // then offered again if the box comes back).
    QString GuardaPendente(const TCaixaProducao& c);
    bool ImprimePendente();
    void ConcluiPendente(const TCaixaProducao& c);
    // The box's transaction was undone: its label is owed no more (the lock taken with it is
    // released while the connection lives).
    void DescartaPendente();
    // A registered box read again (validation's ERROR_0005) on this line (0 = every line): when its
    // station went away before answering it, the label it is still owed is printed now, exactly as
    // it was built at registration, and let go in one transaction; the box's line, entry and date
    // are set as at registration, so a label that does not come out is the box's. False when there
    // is none to take (none owed, another living station holds it, or it is unreadable: then it is
    // logged and left for the operator). `impressa`: the label came out.
    bool ImprimePendenteDaCaixaRelida(TCaixaProducao& c, double idLinha, bool& impressa);
    // The operator's notice of the boxes of this line (0 = every line) whose label is owed, once per
    // list, however often the engine restarts: empty when there is none, or the same list was told.
    QString AvisoEtiquetasPendentes(double idLinha);
    // The label record of the box (what ImprimeEtiqueta hands to the job).
    TEtiqueta MontaEtiqueta(const TCaixaProducao& c, int quantidade, const QString& numero);
    // The label layout: the order item's (its reprocessing layout when the company asks for it),
    // else the product material's when active; 0 for none.
    double BuscaLayoutEtiqueta(const TCaixaProducao& c);

    int TempoLimiteMs = 60000;     // the station's (LimitesDaEstacao)
    bool VerificacaoLigada = true; // the same (verifica_etiqueta)
    std::function<void(const QString&)> Monitora;

private:
    // A registered box read again on this line (0 = every line): the label its station still owes
    // it, when that station went away before answering. Runs inside the caller's transaction, which
    // holds the label until it ends; ApagaPendente lets the label go in the same transaction. False
    // when there is none to take (none owed, another living station holds it, or it is unreadable:
    // then it is logged and left for the operator).
    bool TomaPendente(const TCaixaProducao& c, double idLinha, TEtiqueta& etiqueta, double& idProducaoAutomatica);
    void ApagaPendente(double idProducaoAutomatica);
    // The boxes of this line (0 = every line) whose label is owed: one text per box.
    QStringList EtiquetasPendentes(double idLinha);
    void Monitore(const QString& texto) const {
        if (Monitora)
            Monitora(texto);
    }
    TContextoEstacao FEstacao;
    TLinhaProducao& FLinha;
    TValidacaoCaixa& FValidacao;
    std::unique_ptr<TQuery> Q_Layout_Ordem, Q_Layout;
    std::unique_ptr<TQuery> Q_GuardaPendente, Q_ConcluiPendente, Q_TomaPendente, Q_ApagaPendente;
    std::unique_ptr<TEtiqueta> FPendente; // the label GuardaPendente built (null: the box has none)
    std::shared_ptr<const TEtiquetasZPL> FVerificadas; // its texts as checked (null: not checked)
    double FIdPendente = 0;               // its success row
};
