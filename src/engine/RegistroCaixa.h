#pragma once
// Registration of an accepted box: its stock entry (LOTE_ENTRADA) with the printed box number, the
// order item's completion and the success row of the station's log. It runs inside the box's
// transaction, after the lot step, so the box is recorded whole or not at all; the pre-label is
// locked first, so one pre-label is registered once whatever several stations do at the same time.
//
// Also the writer of the station's log rows (PRODUCAO_AUTOMATICA): successes, refusals, failures.
//
// Owner: the reader thread (one per engine), or a technician's dry run. Thread: the engine's
// worker, on its "Data_Base"; statements prepared on the server once per engine.

#include "CaixaProducao.h"

#include <functional>
#include <memory>

class TLinhaProducao;
class TQuery;
class TValidacaoCaixa;

// The text of a registered box's row.
extern const QString MensagemCaixaRegistrada;

class TProducaoAutomatica {
public:
    TProducaoAutomatica();
    ~TProducaoAutomatica();
    // Writes a row; returns its id.
    double Grava(const QVariant& idLinha, const QVariant& idPreEtiqueta, const QVariant& idLoteEntrada,
                 const QVariant& dataProducao, const QVariant& stringPlc, const QString& mensagem,
                 const QVariant& idTabelaPcp);

private:
    std::unique_ptr<TQuery> Q_InsereProducao_Automatica;
};

class TRegistroCaixa {
public:
    TRegistroCaixa(const TContextoEstacao& estacao, TLinhaProducao& linha, TValidacaoCaixa& validacao,
                   TProducaoAutomatica& producaoAutomatica);
    ~TRegistroCaixa();

    // First statement of the box's transaction: locks the pre-label until the transaction ends and
    // checks again that it has no stock entry (a station that took it a moment ago has committed by
    // now): ERROR_0005 otherwise. Throws when not inside a transaction.
    void TravaPreEtiqueta(TCaixaProducao& c);
    // The stock entry, the order item's completion and the success row.
    void Executa(TCaixaProducao& c);
    // Whether the box's own registration (its stock entry vIdLoteEntrada, with its success row) is
    // in the database: what tells a box whose commit answer was lost with the connection.
    bool CaixaGravada(const TCaixaProducao& c);
    // The box's numbers: its stock entry's id (vIdLoteEntrada), its movement's species and its
    // printed box number (numeroCaixa), the company's mask over the next box sequence value with the
    // line's factory code when the company prints it.
    void NumeraCaixa(TCaixaProducao& c);

    // The station's monitor lines ("Gerando Numero Caixa", ...); optional.
    std::function<void(const QString&)> Monitora;
    TAnotaDecisao Anota;

private:
    void Monitore(const QString& texto) const {
        if (Monitora)
            Monitora(texto);
    }
    void Anote(const QString& nome, const QVariant& valor) const {
        if (Anota)
            Anota(nome, valor);
    }

    TContextoEstacao FEstacao;
    TLinhaProducao& FLinha;
    TValidacaoCaixa& FValidacao;
    TProducaoAutomatica& FProducaoAutomatica;
    std::unique_ptr<TQuery> Q_TravaPreEtiqueta, Q_CaixaRegistrada, Q_InsereLoteEntrada, Q_NumeracaoCaixa;
};
