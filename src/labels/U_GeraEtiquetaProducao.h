#pragma once
// The label generation job: numbers, validates and records, and prints the labels of one box in a
// thread of its own, on a database connection of its own, and frees itself at the end.
//
// The caller's screen components reach the job as small interfaces (no widgets in this library);
// the job only touches them on the user-interface thread. A caller that needs to know when the
// job is over holds a TConclusaoEtiqueta: the job signals it as its very last act, after it has
// freed itself, so the waiter never reads the job object.

#include "Excecoes.h"
#include "ReservaConexoes.h"
#include "TDateTime.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TQuery;
class QObject;
class TDatabase;
class TParametrosEtiquetaList;
class TEntradaProducaoEtiqueta;

using Extended = long double;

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
};

// ---- Completion --------------------------------------------------------------------------------

// Owned by the caller (shared with the job). Set once the job is over and its object freed; also
// carries the caller's termination request, honoured between labels.
class TConclusaoEtiqueta {
public:
    void PedeTermino() { FTermino = true; }
    bool TerminoPedido() const { return FTermino; }

    bool Terminado() const;
    // Waits until the job is over or the deadline passes; true when over. Never call it on the
    // user-interface thread while the job may still need that thread (see AguardaProcessandoEventos).
    bool Aguarda(int milissegundos) const;
    // For the user-interface thread (and tests): services the job's synchronized steps while waiting.
    bool AguardaProcessandoEventos(int milissegundos) const;
    // Waits for the job on any thread (serving the user-interface thread's queue when called on it)
    // until it is over, `parar` is set or `tempoLimiteMs` passes; then the job is asked to stop.
    // True when the job is over.
    bool AguardaAte(const std::atomic<bool>& parar, int tempoLimiteMs);
    // The same without `parar`: a job that has started is let finish, within the limit.
    bool AguardaConclusao(int tempoLimiteMs);

    // Every label the job was asked to print reached its printer (read once the job is over).
    bool Impressa() const;

    // The job's last act; `impressa`: every label it was asked to print reached its printer.
    void Sinaliza(bool impressa = false);

    // Where the job's printer notices go (a paused printer: the label is not lost, but the
    // station's monitor log should say why it has not come out yet). Called on the job's thread;
    // the caller clears it (an empty function) before it stops caring, e.g. when its wait ends.
    void DefineAvisos(std::function<void(const QString&)> receptor);
    void Avisa(const QString& texto);

private:
    bool AguardaAte(const std::atomic<bool>* parar, int tempoLimiteMs);

    mutable std::mutex FMutex; // guards FTerminado and FImpressa
    mutable std::condition_variable FCondicao;
    bool FTerminado = false;
    bool FImpressa = false;
    std::atomic<bool> FTermino{false};
    std::mutex FMutexAvisos; // guards FAvisos: a notice is never delivered after DefineAvisos cleared it
    std::function<void(const QString&)> FAvisos;
};

// ---- The print lock ----------------------------------------------------------------------------

// Serializes every job that writes to printer ports, process-wide, for the whole job. Kept on a
// cache line pair of its own, so that the jobs spinning on it do not share lines with other data.
class alignas(128) TFixCriticalSection {
public:
    void Enter() { FSecao.lock(); }
    void Leave() { FSecao.unlock(); }
    bool TryEnter() { return FSecao.try_lock(); }

private:
    std::mutex FSecao;
    char FDummy[128 - sizeof(std::mutex)] = {};
};
static_assert(sizeof(TFixCriticalSection) == 128);

TFixCriticalSection& SecaoImpressao();

// ---- The job -----------------------------------------------------------------------------------

// A whole number in a box number mask: "0" a digit or a leading zero, "#" a digit when there is one,
// every other character copied in place ("0000-0000" with 52 gives "0000-0052"). Digits the mask
// has no room for go before its leftmost placeholder.
QString FormataMascaraNumero(const QString& mascara, double valor);
// Formats a box number: the sequence value with the mask (FormataMascaraNumero) followed, when
// codigoFabrica is not null, by the factory code in three digits. Raises EConvertError for a
// factory code that is no number.
QString FormataNumeroCaixa(const QString& formato, double sequencial, const QString* codigoFabrica);

// The print-file routines of the job with its message relay made explicit; the job's methods pass
// their own relay (the standard message dialog on the user-interface thread).
using TRelayMensagem = std::function<void(const QString& texto, int tamanhoFonte, bool som)>;
int ImprimeArquivoPortaCom(const QString& arquivo, const QString& porta, const TRelayMensagem& mensagem);
// What a port receives of a print file: its bytes as they are (the station's code page) without its
// line breaks, and one CR LF at the end.
QByteArray BytesPortaArquivoImpressao(QByteArray arquivo);
int ImprimeArquivoSpoolerCom(const QString& arquivo, const QString& impressora, const TRelayMensagem& mensagem);

class TGeraEtiquetaTesteira {
public:
    // Copies the record, opens the job's own connection to the database of the record's
    // dataBaseName (on the calling thread, which must own a connection of that name) and starts
    // the job. The returned pointer is valid only until the job ends: use conclusao to follow it.
    static TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                           std::shared_ptr<TConclusaoEtiqueta> conclusao = nullptr);
    // Asks every running job to end and waits up to `ms` for their threads, so the library that
    // holds their code can be unloaded. False when some are still running.
    static bool TerminaTodos(int ms);

    bool processoTerminado() const { return FprocessoTerminado; }

    TGeraEtiquetaTesteira(const TGeraEtiquetaTesteira&) = delete;
    TGeraEtiquetaTesteira& operator=(const TGeraEtiquetaTesteira&) = delete;

private:
    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna, std::shared_ptr<TConclusaoEtiqueta> conclusao);
    ~TGeraEtiquetaTesteira();

    void Corpo();
    void Execute();
    bool Terminated() const { return FConclusao->TerminoPedido(); }

    void IniciaProcesso();
    QString GeraNumeroCaixa();
    void ValidaEtiqueta();
    // The production entry records (their bodies: TEntradaProducaoEtiqueta).
    void GravaLoteEntrada();
    void GravaLoteEntradaLoteAbate();
    void OcupaPrateleira();
    void CancelaEtiqueta(const QString& motivo);
    void MarcaImpressaoRegistroAbate();
    void RegistraSegundaVia();
    void DesmarcaSegundaVia();
    bool ImprimeEtiquetaLayout(bool secundaria);
    // The field-list branch (its body: TEtiquetaListaCampos) with the layout's header row.
    // defineEtiquetaImpressa: false when the print must leave etiquetaImpressa as it was.
    bool ImprimeEtiquetaListaCampos(double idLayout, const TQuery& cabecalho, bool& defineEtiquetaImpressa);
    void MontaParametros(TParametrosEtiquetaList& lista, const QString& sqlLayout);

public:
    // Print files (field-list layouts). 0 = sent; 1 (port) / nonzero (spooler) = failed, after the
    // message was shown.
    int ImprimeArquivoPorta(const QString& arquivo, const QString& porta);
    int ImprimeArquivoSpooler(const QString& arquivo, const QString& impressora);

private:
    // Synchronized user-interface steps.
    void Sincroniza(const std::function<void()>& passo);
    static void Protegido(const std::function<void()>& passo);
    void IniciaBarraStatus();
    void IniciaBarraProgressao();
    void AvancaBarraProgressao();
    void AtualizaBarraStatus();
    void AtualizaRastreabilidade();
    void AtualizaResumo();
    void AtualizaPallet();
    void AtualizaSaldoProducao();
    void MostraConfirmaPesagem();
    void OcultaConfirmaPesagem();
    void MostraMensagemSincronizada();
    void Mensagem(const QString& texto, int tamanhoFonte, bool som);

    bool validouEtq = true;
    bool etiquetaImpressa = false;
    int quantidadeImpressas = 0; // labels that reached the printer
    bool FImpressa = false;      // every label asked for was printed (set when Execute returns)
    bool Impressaodll = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    std::atomic<bool> FprocessoTerminado{false};
    TLoteAbate loteAbate;

    // The additional parameters of an internal label, copied when the job is created: the caller's
    // dataset belongs to the user-interface thread and may move on while the job runs.
    QList<QPair<QString, QString>> FParametrosAdicionais;
    TConexaoEmprestada FConexao;        // the job's own, under dataBaseNameThread
    TConexaoEmprestada FConexaoModulo;  // under "Data_Base" when that is another name
    std::unique_ptr<TEntradaProducaoEtiqueta> FEntrada; // works on `etiqueta`, on the job's connection
    std::shared_ptr<TConclusaoEtiqueta> FConclusao;
};
