#include "U_GeraEtiquetaProducao.h"

#include "Database.h"
#include "EntradaProducaoEtiqueta.h"
#include "EtiquetaListaCampos.h"
#include "FormatoModulo.h"
#include "LayoutEtiqueta.h"
#include "Query.h"
#include "SaidaImpressora.h"
#include "TelaEtiqueta.h"
#include "ThreadsDoModulo.h"
#include "U_EtiquetaZPL.h"
#include "U_ORVEL.h"
#include "ValidacaoEtiqueta.h"

#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

const QString kDataBase = QStringLiteral("Data_Base");

// The label jobs' threads.
TThreadsDoModulo& Trabalhos() {
    static TThreadsDoModulo t;
    return t;
}

} // namespace

TFixCriticalSection& SecaoImpressao() {
    static TFixCriticalSection secao;
    return secao;
}

// ---- Life of a job -----------------------------------------------------------------------------

TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                                       std::shared_ptr<TConclusaoEtiqueta> conclusao,
                                                       std::shared_ptr<const TEtiquetasZPL> verificadas) {
    auto* job = new TGeraEtiquetaTesteira(etq, etqInterna,
                                          conclusao ? std::move(conclusao) : std::make_shared<TConclusaoEtiqueta>(),
                                          std::move(verificadas));
    // The job frees itself at the end of its thread; the thread is joined once it has ended (by the
    // next job or by TerminaTodos), so the library is never unloaded under a running job.
    std::weak_ptr<TConclusaoEtiqueta> conclusaoJob = job->FConclusao;
    Trabalhos().Inicia([job] { job->Corpo(); },
                       [conclusaoJob] {
                           if (auto c = conclusaoJob.lock())
                               c->PedeTermino();
                       },
                       "orvel-etiqueta");
    return job;
}

bool TGeraEtiquetaTesteira::TerminaTodos(int ms) {
    return Trabalhos().TerminaTodos(ms);
}

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna,
                                             std::shared_ptr<TConclusaoEtiqueta> conclusao,
                                             std::shared_ptr<const TEtiquetasZPL> verificadas)
    : etiqueta(etq), FConclusao(std::move(conclusao)), FVerificadas(std::move(verificadas)) {
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1;
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty())
        dataBaseNameThread = QStringLiteral("data_base");

    // The connections are borrowed here, on the caller's thread, which owns the session they copy;
    // the job's thread claims them with its first statement and gives them back when it ends.
    FConexao = Databases::Busca(dataBaseNameThread).EmprestaConexao(dataBaseNameThread);
    if (dataBaseNameThread.compare(kDataBase, Qt::CaseInsensitive) != 0)
        FConexaoModulo = Databases::Busca(kDataBase).EmprestaConexao(kDataBase);

    // The steps are created here, on the caller's thread: some copy what they need of the caller's
    // datasets.
    const TRelayMensagem mensagem = [this](const QString& t, int f, bool s) { Mensagem(t, f, s); };
    FTela = std::make_unique<TTelaEtiqueta>(etiqueta);
    FDados = std::make_unique<TDadosEtiqueta>(etiqueta, dataBaseNameThread, quantidadeEtiquetasInternas);
    FEntrada = std::make_unique<TEntradaProducaoEtiqueta>(
        etiqueta, dataBaseNameThread,
        TEntradaProducaoEtiqueta::TAmbiente{
            mensagem, [this](const std::function<void()>& passo) { FTela->Sincroniza(passo); }});
    FLayout = std::make_unique<TLayoutEtiqueta>(dataBaseNameThread);
    FSaida = std::make_unique<TSaidaEtiqueta>(etiqueta, dataBaseNameThread, mensagem);
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() {
    if (FConexaoModulo)
        Databases::DesvinculaThread(kDataBase);
    Databases::DesvinculaThread(dataBaseNameThread);
}

void TGeraEtiquetaTesteira::Corpo() {
    Databases::VinculaThread(FConexao.get());
    if (FConexaoModulo)
        Databases::VinculaThread(FConexaoModulo.get());

    // Port printing holds the process-wide lock for the whole job, messages and pauses included,
    // so two jobs never interleave their bytes on one printer.
    const bool comTrava = !etiqueta.usaSpoolImpressora;
    if (comTrava)
        SecaoImpressao().Enter();
    const TReceptorAvisosImpressora avisos(
        [conclusao = FConclusao](const QString& texto) { conclusao->Avisa(texto); });
    try {
        Execute();
        FImpressa = !etiqueta.imprimeTesteira || quantidadeImpressas >= etiqueta.qtdEtiquetas;
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        qCWarning(lcEtiquetas) << "etiqueta: trabalho encerrado:" << e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcEtiquetas) << "etiqueta: trabalho encerrado:" << e.what();
    } catch (...) {
        qCWarning(lcEtiquetas) << "etiqueta: trabalho encerrado por erro desconhecido";
    }
    FprocessoTerminado = true;
    if (comTrava)
        SecaoImpressao().Leave();

    // The completion signal outlives the job: take it, free the job (its connections close on
    // this thread, which owns them), and signal as the very last act.
    std::shared_ptr<TConclusaoEtiqueta> conclusao = FConclusao;
    const bool impressa = FImpressa;
    delete this;
    conclusao->Sinaliza(impressa);
}

// ---- The road ----------------------------------------------------------------------------------

void TGeraEtiquetaTesteira::Execute() {
    IniciaProcesso();
    const int total = etiqueta.qtdEtiquetas; // taken once: the count does not change under the job
    for (int i = 0; i < total && !Terminated(); ++i) {
        ++etiqueta.iteracaoEtiquetas;
        NumeraCaixa();
        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;

        if (etiqueta.validaTesteira) {
            ValidaEtiqueta();
            // A raw-material return counts down what is left to return, valid or not; an invalid
            // one ends the job. Any other invalid label goes on, each step below skipping it.
            if (etiqueta.etiquetaRetornoMateriaPrima) {
                etiqueta.pesoRetornoMateriaPrima -= double(etiqueta.pesoLiquido);
                etiqueta.qtdeEtiquetaRetorno -= 1;
                if (!validouEtq)
                    break;
            }
        }
        GravaEntrada();
        if (validouEtq && etiqueta.imprimeTesteira)
            ImprimeEtiqueta();
        etiqueta.retornoValidacaoTesteira = validouEtq;

        FTela->AtualizaAposEtiqueta();
        if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira))
            FTela->ConfirmaPesagem();
        else
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
    }
}

void TGeraEtiquetaTesteira::IniciaProcesso() {
    FprocessoTerminado = false;
    etiqueta.iteracaoEtiquetas = 0;
    FTela->Inicia(); // shows the count asked for, before its correction
    if (etiqueta.qtdEtiquetas <= 0)
        etiqueta.qtdEtiquetas = 1;
    FTela->IniciaProgressao();
}

// The first label keeps the caller's number; every further one gets its own. ISENTO boxes are never
// numbered.
void TGeraEtiquetaTesteira::NumeraCaixa() {
    if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
        (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
        etiqueta.numeroCaixa = FDados->GeraNumeroCaixa();
}

void TGeraEtiquetaTesteira::ValidaEtiqueta() {
    TValidacaoEtiqueta validacao(etiqueta, dataBaseNameThread,
                                 [this](const QString& t, int f, bool s) { Mensagem(t, f, s); });
    if (!validacao.Executa())
        validouEtq = false;
}

void TGeraEtiquetaTesteira::GravaEntrada() {
    if (validouEtq && etiqueta.geraLoteEntrada) {
        etiqueta.producao = 1;
        FEntrada->GravaLoteEntrada();
    }
    if (etiqueta.atualizaLoteAbate == 1)
        FEntrada->GravaLoteEntradaLoteAbate(validouEtq);
    // A box whose shelf allocation failed has lost its entry: its label is not printed.
    if (validouEtq && etiqueta.atualizaPrateleira && !FEntrada->OcupaPrateleira())
        validouEtq = false;
}

// The primary layout, then the secondary one only when the primary printed. A second copy is
// marked before and unmarked when the label did not come out (its record stays).
void TGeraEtiquetaTesteira::ImprimeEtiqueta() {
    if (etiqueta.seta2ViaImpressa)
        FEntrada->RegistraSegundaVia();
    const bool impresso = ImprimeEtiquetaLayout(false) && ImprimeEtiquetaLayout(true);
    if (!impresso && etiqueta.seta2ViaImpressa)
        FEntrada->DesmarcaSegundaVia();
    if (impresso)
        ++quantidadeImpressas;
}

// ---- One print of the label --------------------------------------------------------------------

bool TGeraEtiquetaTesteira::ImprimeEtiquetaLayout(bool secundaria) {
    double id = etiqueta.idLayoutImpressao;
    if (secundaria) {
        if (std::trunc(etiqueta.idLayoutImpressaoSecundaria) <= 0)
            return true;
        id = etiqueta.idLayoutImpressaoSecundaria;
    }

    TCabecalhoLayout cabecalho;
    if (!FLayout->LeCabecalho(id, cabecalho)) {
        Mensagem(QStringLiteral("Verifique a existência do Layout Informado(") + FloatToStr(id) +
                     QStringLiteral(")!"),
                 20, true);
        throw EAbort();
    }

    bool resultado = false;
    if (cabecalho.novoLayout == 1) {
        resultado = ImprimeLayoutZPL(id, cabecalho);
    } else {
        bool defineEtiquetaImpressa = true;
        resultado = ImprimeEtiquetaListaCampos(id, cabecalho, defineEtiquetaImpressa);
        if (!defineEtiquetaImpressa)
            return resultado;
    }
    etiquetaImpressa = resultado;
    return resultado;
}

bool TGeraEtiquetaTesteira::ImprimeLayoutZPL(double idLayout, const TCabecalhoLayout& cabecalho) {
    // The texts the caller made and checked are the first label of its layout: sent as they are.
    const bool verificadas =
        FVerificadas && etiqueta.iteracaoEtiquetas == 1 && idLayout == etiqueta.idLayoutImpressao;
    // The label's data: the parameters the layout's statement binds. A database error here ends the
    // job, as any outside the print itself.
    TParametrosEtiquetaList parametros;
    if (!verificadas)
        FDados->MontaParametros(parametros, cabecalho.sql);
    try {
        // The layout and its substitution: the label's final texts, one per row of the statement.
        const TEtiquetasZPL etiquetas =
            verificadas ? *FVerificadas : FLayout->SubstituiZPL(parametros, etiqueta.sqlFixaImpressao, idLayout);
        FSaida->EnviaZPL(etiquetas, idLayout);
        return true;
    } catch (const Exception& e) {
        // A ZPL label that did not come out is only shown: nothing recorded is undone.
        Mensagem(e.Message(), 20, true);
        return false;
    }
}

bool TGeraEtiquetaTesteira::ImprimeEtiquetaListaCampos(double idLayout, const TCabecalhoLayout& cabecalho,
                                                       bool& defineEtiquetaImpressa) {
    TTrabalhoListaCampos t;
    t.etiqueta = &etiqueta;
    t.banco = dataBaseNameThread;
    t.impressaodll = &Impressaodll;
    t.Mensagem = [this](const QString& texto, int fonte, bool som) { Mensagem(texto, fonte, som); };
    t.CancelaEtiqueta = [this](const QString& motivo) { FEntrada->CancelaEtiqueta(motivo); };
    t.MarcaImpressaoRegistroAbate = [this] { FEntrada->MarcaImpressaoRegistroAbate(); };
    t.ImprimeArquivoPorta = [this, idLayout](const QString& arquivo, const QString& porta) {
        return FSaida->ImprimeArquivoPorta(arquivo, porta, idLayout);
    };
    t.ImprimeArquivoSpooler = [this, idLayout](const QString& arquivo, const QString& impressora) {
        return FSaida->ImprimeArquivoSpooler(arquivo, impressora, idLayout);
    };
    t.TextoEnviado = [this, idLayout](const QString& texto, const QString& falha) {
        FSaida->RegistraTexto(texto, idLayout, falha);
    };
    const TEtiquetaListaCampos::TResultado r =
        TEtiquetaListaCampos(std::move(t)).Imprime(idLayout, cabecalho);
    defineEtiquetaImpressa = r.defineEtiquetaImpressa;
    return r.impressa;
}

void TGeraEtiquetaTesteira::Mensagem(const QString& texto, int tamanhoFonte, bool som) {
    FTela->Mensagem(texto, tamanhoFonte, som);
}
