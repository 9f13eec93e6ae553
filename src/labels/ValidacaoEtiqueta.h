#pragma once
// A label's validation: the label job's copy of the label record checked against the production
// order, the product's settings, the weights and dates and the traceability of its raw material,
// rule after rule; the first refusal makes the label invalid (neither recorded nor printed) and is
// shown to the operator with its font size and the error sound.
//
// Owner: the label job (TGeraEtiquetaTesteira), one instance per label. Thread: the job's own;
// the statements run on the job's connection (its dataBaseNameThread) except the look-ups by key,
// the server clock and the traced balance, which use the job's "Data_Base". Messages go through the
// relay the job passes, which hands them to the user-interface thread and waits for the operator.

#include "TDateTime.h"
#include "Etiqueta.h"

#include <QString>

// The balance of a traced raw-material receipt item.
struct TRastreioOrigem {
    double idOrdemRecebimento = 0;   // the receipt
    TDateTime dataRecebimento = 0;   // its date
    double idRastreioOrigem = 0;     // the traced item
    double pesoRecepcionado = 0;     // kg received
    double pesoProduzido = 0;        // kg already produced from it
    double saldoProduzir = 0;        // kg still to produce
    QString unidadeMedida;           // the item's product unit
};

// The balance of the traced item on "Data_Base"; all zero and no unit when there is no such item
// (or it is left out of the balance). A database error is raised to the caller.
TRastreioOrigem BuscaRastreioOrigem(double idRastreioOrigem);

class TValidacaoEtiqueta {
public:
    // `etiqueta` is read, never written; `dataBaseName` names the job's connection.
    TValidacaoEtiqueta(const TEtiqueta& etiqueta, QString dataBaseName, TRelayMensagem mensagem);

    // Every rule in its order; true when the label passed them all. A database error of the traced
    // balance is raised (it ends the job); the other rules handle their own.
    bool Executa();

private:
    void Falha(const QString& texto, int tamanhoFonte);

    void PecasRastreabilidade();     // pieces against the raw material behind the order
    void CodigoFabrica();            // a factory code for the box number
    void OrdemELote();
    void ProdutoEQuantidades();      // product, pieces, tare, net weight, piece limits
    void EstadoItem();               // paused, concluded, manual production
    void ProgressoOrdemGenerica();   // the generic order's quantity (may close the item)
    void IdiomaProduto();
    void FaixaPeso();
    void HorizonteEstoque();         // how far ahead the production date may lie
    void Validade();
    void OrdemIniciada();
    void ParametroRendimento();
    void SaldoRastreado();           // the traced raw-material item's balance
    void SaldoRetorno();             // what the order's deboning runs may still return
    void ConcluiItem();

    const TEtiqueta& E;
    QString FBanco;
    TRelayMensagem FMensagem;
    TDateTime FAgora = 0;            // the server's clock, read once
    bool FValida = true;
    // The label takes its generic order item past its quantity: the item is closed once the label
    // has passed every rule (a refused label never produced anything).
    bool FConcluiItem = false;
};
