#pragma once
// Validation of a box against its pre-label, line and production order: the box is refused (an
// error text in vERRO) or leaves with its order item, product row, dates, tare and limits
// decided. Also the order item's completion check that registration runs after a box is stored.
//
// Owner: the reader thread (one per engine), or a technician's dry run. Thread: the engine's
// worker; every statement runs on that thread's "Data_Base". The statements are prepared once per
// instance and rebound for every box.

#include "CaixaProducao.h"

#include <memory>

class TLinhaProducao;
class TQuery;

class TValidacaoCaixa {
public:
    TValidacaoCaixa(const TContextoEstacao& estacao, TLinhaProducao& linha);
    ~TValidacaoCaixa();

    // The validation of one box, every check in its order; stops at the first refusal.
    void Executa(TCaixaProducao& c);
    // After the box's stock entry is written: closes the order item once its quantity is produced.
    void VerificaQuantidadeProduzida(const TCaixaProducao& c);

    // The steps, public so a technician's tool and tests can run them alone.
    void CarregaDetalhesProduto(TCaixaProducao& c, const QString& codigo);
    void BuscaOrdemProducao(TCaixaProducao& c, const QString& codigo);
    void CalculaDatas(TCaixaProducao& c);
    void CalculaTara(TCaixaProducao& c);

    // The production parameters as last opened (by the window, then by each order search).
    const TRegistro& Parametros() const { return FParametros; }
    // The order row of the last resolved box.
    const TRegistro& OrdemProducao() const { return FOrdemProducao; }

    TAnotaDecisao Anota;

private:
    void Anote(const QString& nome, const QVariant& valor) const {
        if (Anota)
            Anota(nome, valor);
    }
    void AbreParametros(double codigoEmpresa);
    TDateTime DiaProducao() const;
    TDateTime AgoraDosParametros() const;
    void PreencheClausulaOrdens(TQuery& q);

    TContextoEstacao FEstacao;
    TLinhaProducao& FLinha;
    TRegistro FParametros;
    TRegistro FOrdemProducao;    // Q_OrdemProducao's first row, kept until the next search
    TRegistro FPreEtiquetaOP;    // Q_PreEtiquetaOP's first row
    bool FParametrosDaCaixa = false; // the parameters were opened for this box's company
    std::unique_ptr<TQuery> Q_Aux, Q_Parametros, Q_DetalhesProduto, Q_OrdemProducao, Q_PreEtiquetaOP,
        Q_Prioridade_OP, Q_OrdemProducaoDefault, Q_Tara, Q_ValidarEtiqueta,
        Q_PreEtiquetaCaixa, Q_ClausulaOrdens, Q_EstadoItem, Q_ControlePecaMercadoInterno, Q_ControlePecaOrdemVenda,
        Q_QuantidadeProduzida, Q_ConcluiItem, Q_ItensDoProdutoNaOrdem;
};
