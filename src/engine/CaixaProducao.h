#pragma once
// The box in progress on one station, and what the box's steps decided for it: the reading, the
// pre-label and line, the order and product, dates, tare, limits, lot and registration. One
// instance lives in the reader thread and is handed to each step of the box's road in turn
// (validation, lot separation, registration); a refusal is the error text in vERRO, and a step
// runs only while it is empty.
//
// Thread: the engine's worker only (or the single thread of a technician's dry run).

#include "Estacao.h"
#include "TDateTime.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

struct TCaixaProducao {
    // --- the reading (emptied for every box by LimpaVariaveis) ---
    QString FRetorno;            // the reading string of this cycle
    QString FCodigoProduto;      // positions 1-9, without leading zeros
    QString FNumeroCaixa;        // pre-label id text, positions 10-19
    QString FTemperatura, FTipoLinha;
    QString FPecas;              // positions 23-24
    QString FPeso, FPesoUN;
    QString FSequencialProduto;  // the product's sequence number (from the order's product row)
    double Peso_Gravar = 0;      // kg; after the tare step the net weight that is registered
    QString vERRO;               // refusal text of this box; empty = not refused

    // --- the box's context ---
    std::int32_t vLinhaProducao = 0; // line of the box (its pre-label's); kept across boxes
    double vEmpresa = 0;             // company of that line
    std::int32_t vPreEtiquetaOP = 0; // order stored on the pre-label (0 = none)
    std::int32_t vEtiquetaOP = 0;    // the line takes the order from the pre-label when >= 1
    std::int32_t vImprimiEtiquetaErro = 0; // the box's line asks for an error label
    std::int32_t vLimite = 0;        // weighing window of the box's line, ms
    QString numero_op;               // id of the order used, as text
    QString Operacao, v_origem;      // the line's tipo_processo
    QString Origem;                  // origin code derived from tipo_processo
    double codigo_almoxarifado = 0;
    bool producao = false, reprocessa = false, reimpressao = false;
    QVariant utiliza_rendimento;     // read once per thread (null until then)
    double vIdProcesso = 0;
    double idioma_padrao = 0;
    double parametro_lote = 0;
    QString operacao_lote, numero_lote;
    double peso_minimo = 0, peso_maximo = 0, peca_minima = 0, peca_maxima = 0;
    QVariant tipo_movimento;         // the company's production movement type
    QVariant data_producao, data_abate, data_impressa, data_Validade; // TDateTime or null
    TDateTime p_data = 0;
    QString sexo;
    double generica = 0;             // 1 = the order has no programmed date
    bool utilizaControlePC = false;
    double vPesoPadraoReal = 0, pesopadraoMinimo = 0, pesopadraoMaximo = 0;
    std::int32_t codigoSIF = 0;      // inspection code of the box's company

    // The order bound to the product details: what the box is registered against.
    double idOrdemProducao = 0;      // :ORDEM_PRODUCAO of the product details
    double idItemTabelaPcp = 0;      // :ID_ITEM_TABELA_PCP of the product details
    TRegistro DetalhesProduto;       // the product row of the order item (empty when not found)

    // --- tare parts ---
    double vUtilizaEmbalagemPlastica = 0, peso_embalagem_externa = 0, tara_embalagem = 0,
           peso_embalagem_agregado = 0, taraAgregada = 0, p_tara = 0, p_pesoCarretilha = 0,
           p_pesoGancheira = 0, vTaraTotalRecipiente = 0;

    // --- lot separation ---
    double idLoteSeparacao = 0;      // the lot the box was placed in (0 = no lot step)
    std::int32_t sequenciaEtiqueta = 0; // the box's position in its lot
    bool amostra = false;            // chosen as a sample

    // --- registration ---
    double vIdLoteEntrada = 0;       // the box's stock entry (0 = none)
    QString especie_movimento;       // species of the company's production movement
    QString numeroCaixa;             // the printed box number
    double agoraTransacao = 0;       // the server's time of the box's transaction (0 = not read yet)
    double idProducaoAutomatica = 0; // the box's success row (0 = not registered)

    // The per-box reset at the start of every cycle. The line, the order and product fields keep
    // the last box's values until a step sets them again (but for the lot parameter and the generic
    // flag).
    void LimpaVariaveis() {
        FRetorno.clear();
        FCodigoProduto.clear();
        FNumeroCaixa.clear();
        FTemperatura.clear();
        FTipoLinha.clear();
        FPecas.clear();
        FPeso.clear();
        FPesoUN.clear();
        FSequencialProduto.clear();
        vERRO.clear();
        numero_op.clear();
        data_producao = data_Validade = data_abate = QVariant();
        vIdLoteEntrada = vPesoPadraoReal = vIdProcesso = vEmpresa = agoraTransacao = idProducaoAutomatica = 0;
        numeroCaixa.clear();
        // The lot parameter and the generic flag are the box's own order item's: a box whose item
        // has none must not carry the previous box's.
        parametro_lote = generica = 0;
        operacao_lote.clear();
        numero_lote.clear();
        idLoteSeparacao = 0;
        sequenciaEtiqueta = 0;
        amostra = false;
    }
};

// Receives the decisions of the box's steps as name/value pairs, for a technician's record of why
// a box was accepted or refused. Steps call it only when one is set.
using TAnotaDecisao = std::function<void(const QString& nome, const QVariant& valor)>;

// What the box's steps read of the station: copies of the window's current rows, taken when the
// engine is built (they do not move while it runs).
struct TContextoEstacao {
    TRegistro Empresa;    // the selected line (Q_Empresa)
    TRegistro Processo;   // the selected process (Q_Processo); empty when the line has none
    TRegistro Parametros; // the company's production parameters as the window last opened them
    TRegistro ParametrosProducao; // the station's device parameters (Q_ParametrosProducao): printer port
    QString Esteira;      // the line equipment's supplier (vEsteira)
    QString NomeEstacao;
};
