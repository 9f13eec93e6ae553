#pragma once
// The label record (TEtiqueta) a caller fills and a label job copies, the caller's screen
// components the job reaches through small interfaces (no widgets in this library), and the relay
// through which every step of the job shows a message to the operator.

#include "TDateTime.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

class TQuery;
class QObject;

using Extended = long double;

// How a step shows a message: the text, its font size and whether the error sound plays.
using TRelayMensagem = std::function<void(const QString& texto, int tamanhoFonte, bool som)>;

// ---- The caller's components -------------------------------------------------------------------

class TBarraProgressaoEtiqueta {
  public:
    virtual ~TBarraProgressaoEtiqueta() = default;
    virtual void DefineMaximo(int maximo) = 0;
    virtual void DefineProgresso(int progresso) = 0;
    virtual int Progresso() const = 0;
};

class TBarraStatusEtiqueta {
  public:
    virtual ~TBarraStatusEtiqueta() = default;
    virtual void LimpaPaineis() = 0;
    virtual void DefineTextoSimples(const QString& texto) = 0; // also switches to single-text mode
};

class TPainelConfirmacaoEtiqueta {
  public:
    virtual ~TPainelConfirmacaoEtiqueta() = default;
    virtual void Mostra() = 0; // visible and repainted
    virtual void Oculta() = 0;
};

// ---- Records -----------------------------------------------------------------------------------

struct TLoteAbate {
    QVariant idLoteAbate;
    QVariant quantidadePeca;
};

// Which of the station's event rows a label belongs to, for the record of the labels sent
// (orvel_pcp.etiqueta_enviada). Never printed and never a layout parameter: filling it changes
// nothing on the label.
struct TOrigemEtiqueta {
    double idProducaoAutomatica = 0; // the box's success row or the refused box's error row; 0 = none (not recorded)
    double idLoteEntrada = 0;        // the box's stock entry; 0 = none
    double idLinhaProducao = 0;      // the line the label was printed for; 0 = none
};

struct TEtiqueta {
    TBarraProgressaoEtiqueta* BarraProgressao = nullptr;
    TBarraStatusEtiqueta* BarraStatus = nullptr;
    TQuery* Q_Rastreabilidade = nullptr;
    TQuery* Q_Resumo = nullptr;
    TQuery* Q_BuscaPallet = nullptr;
    TQuery* Q_SaldoProducao = nullptr;
    int iteracaoEtiquetas = 0;
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    QVariant idMotivoSegundaVia;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;
    int qtdEtiquetas = 0;
    bool validaQtdMinima = false;
    int qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    int qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    Extended pesoMinimo = 0;
    Extended pesoMaximo = 0;
    bool ImprimePallet = false;
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    QVariant idLoteEntradaGerado;
    QString origemProcessoLinha;
    QString operacaoProcessoTela;
    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;
    QString portaImpressora;
    int qtdPC = 0;
    bool validaTara = false;
    Extended tara = 0;
    Extended taraEmbalagem = 0;
    Extended taraCaixa = 0;
    bool validaPeso = false;
    Extended pesoLiquido = 0;
    Extended pesoBruto = 0;
    TDateTime dataProducao = 0;
    TDateTime dataImpressa = 0;
    bool validarDataValidade = false;
    TDateTime dataValidade = 0;
    QVariant dataAbate;
    QVariant dataCongelamento;
    QVariant sexo;
    int producao = 0;
    int reimpressao = 0;
    int reprocessamento = 0;
    int reclassificacao = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    QString numeroCaixa;
    QString codigoSif;
    double numeroLote = 0;
    double idParametroLote = 0;
    QVariant idLocalProducao;
    QVariant tipoEmbalagem;
    QVariant idOrdemVenda;
    QVariant sequencialPedido;
    QVariant idTabelaPcp;
    QVariant idItemTabelaPcp;
    QVariant idLoteAnteriorRep;
    QString cracha;
    QVariant idCarcacaPesagem;
    QVariant idLoteEntrada;
    int banda = 0;
    Extended idLinhaProducao = 0;
    QVariant codigoEmpresa;
    bool validaIdiomaProduto = false;
    QVariant idIdioma;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0;
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;
    QString sqlFixaImpressao;
    QVariant codigoCliente;
    QVariant codigoProdutoSimilar;
    QVariant sequencialProdutoSimilar;
    QVariant idPallet;
    QVariant idGancheira;
    std::int16_t atualizaLoteAbate = 0;
    QString nomeTerminal;
    // Each item: a text and its slaughter lot. Held by value, so the job's copy owns its own.
    QList<QPair<QString, TLoteAbate>> listaLoteAbate;
    double pesoPadraoReal = 0;
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    TPainelConfirmacaoEtiqueta* pnlConfirmaPesagem = nullptr;
    QObject* TimerConfirmaPesagem = nullptr;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    TQuery* Q_EtiquetaInterna = nullptr;
    QString rastreabilidade;
    TQuery* Q_ParametrosAdicionais = nullptr;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    QString dataBaseName;
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    QVariant idRecepcaoOrigem;
    QVariant idRastreioOrigem;
    bool etiquetaRetornoMateriaPrima = false;
    double pesoRetornoMateriaPrima = 0;
    double qtdeEtiquetaRetorno = 0;
    TOrigemEtiqueta origem;
};
