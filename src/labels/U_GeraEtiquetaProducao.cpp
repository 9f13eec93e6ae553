#include "U_GeraEtiquetaProducao.h"

#include "Database.h"
#include "EntradaProducaoEtiqueta.h"
#include "EtiquetaListaCampos.h"
#include "FormatoModulo.h"
#include "ParametrosNomeados.h"
#include "Query.h"
#include "SaidaImpressora.h"
#include "ServicoMensagens.h"
#include "U_EtiquetaZPL.h"
#include "ThreadsDoModulo.h"
#include "U_ORVEL.h"
#include "ValidacaoEtiqueta.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <chrono>
#include <cmath>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

const QString kDataBase = QStringLiteral("Data_Base");

// Long enough for the operator to see the confirmation panel, short enough for the line's pace.
constexpr auto kPausaConfirmacao = std::chrono::milliseconds(800);

// The label jobs' threads.
TThreadsDoModulo& Trabalhos() {
    static TThreadsDoModulo t;
    return t;
}

QVariant Real(Extended v) { return QVariant(double(v)); }

// The station's 8-bit code page (Windows-1252) to text: Latin-1 except 0x80-0x9F. Bytes the code
// page leaves undefined keep their value, as the workstation's conversion does.
QString DeWindows1252(const QByteArray& bytes) {
    static const char16_t faixa80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString r;
    r.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        r.append(QChar(b >= 0x80 && b < 0xA0 ? faixa80[b - 0x80] : char16_t(b)));
    }
    return r;
}

} // namespace

// ---- TConclusaoEtiqueta ------------------------------------------------------------------------

bool TConclusaoEtiqueta::Terminado() const {
    std::lock_guard l(FMutex);
    return FTerminado;
}

bool TConclusaoEtiqueta::Aguarda(int milissegundos) const {
    std::unique_lock l(FMutex);
    return FCondicao.wait_for(l, std::chrono::milliseconds(milissegundos), [this] { return FTerminado; });
}

bool TConclusaoEtiqueta::AguardaProcessandoEventos(int milissegundos) const {
    QDeadlineTimer prazo(milissegundos);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A short wait so the job's blocking hand-overs to this thread are picked up promptly.
        if (Aguarda(5))
            return true;
        if (prazo.hasExpired())
            return Terminado();
    }
}

bool TConclusaoEtiqueta::AguardaAte(const std::atomic<bool>& parar, int tempoLimiteMs) {
    return AguardaAte(&parar, tempoLimiteMs);
}

bool TConclusaoEtiqueta::AguardaConclusao(int tempoLimiteMs) { return AguardaAte(nullptr, tempoLimiteMs); }

bool TConclusaoEtiqueta::AguardaAte(const std::atomic<bool>* parar, int tempoLimiteMs) {
    // The job may hand screen steps to the user-interface thread: a caller on that thread serves them.
    const QCoreApplication* app = QCoreApplication::instance();
    const bool naTela = app && QThread::currentThread() == app->thread();
    const QDeadlineTimer prazo(tempoLimiteMs);
    while (!(naTela ? AguardaProcessandoEventos(10) : Aguarda(10))) {
        if ((parar && parar->load()) || prazo.hasExpired()) {
            PedeTermino();
            return false;
        }
    }
    return true;
}

bool TConclusaoEtiqueta::Impressa() const {
    std::lock_guard l(FMutex);
    return FTerminado && FImpressa;
}

void TConclusaoEtiqueta::Sinaliza(bool impressa) {
    {
        std::lock_guard l(FMutex);
        FImpressa = impressa;
        FTerminado = true;
    }
    FCondicao.notify_all();
}

void TConclusaoEtiqueta::DefineAvisos(std::function<void(const QString&)> receptor) {
    std::lock_guard l(FMutexAvisos);
    FAvisos = std::move(receptor);
}

void TConclusaoEtiqueta::Avisa(const QString& texto) {
    std::lock_guard l(FMutexAvisos);
    if (FAvisos)
        FAvisos(texto);
}

TFixCriticalSection& SecaoImpressao() {
    static TFixCriticalSection secao;
    return secao;
}

QString FormataMascaraNumero(const QString& mascara, double valor) {
    // Digits fill the placeholders from the right; what the mask cannot hold goes before its
    // leftmost placeholder, so a number is never cut.
    QString digitos = QString::number(qint64(std::llround(std::fabs(valor))));
    QString saida;
    qsizetype posicaoPrimeiro = -1; // where the leftmost placeholder's output starts in saida
    for (qsizetype i = mascara.size() - 1; i >= 0; --i) {
        const QChar m = mascara[i];
        if (m == QLatin1Char('0') || m == QLatin1Char('#')) {
            if (!digitos.isEmpty()) {
                saida.prepend(digitos.back());
                digitos.chop(1);
            } else if (m == QLatin1Char('0')) {
                saida.prepend(QLatin1Char('0'));
            }
            posicaoPrimeiro = 0;
        } else {
            saida.prepend(m);
            if (posicaoPrimeiro >= 0)
                ++posicaoPrimeiro;
        }
    }
    if (!digitos.isEmpty())
        saida.insert(posicaoPrimeiro < 0 ? saida.size() : posicaoPrimeiro, digitos);
    return saida;
}

QString FormataNumeroCaixa(const QString& formato, double sequencial, const QString* codigoFabrica) {
    QString numero = FormataMascaraNumero(formato, sequencial);
    if (codigoFabrica)
        numero += FormatFloat(QStringLiteral("000"), StrToFloat(*codigoFabrica));
    return numero;
}

// ---- Life of a job -----------------------------------------------------------------------------

TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                                       std::shared_ptr<TConclusaoEtiqueta> conclusao) {
    auto* job = new TGeraEtiquetaTesteira(etq, etqInterna, conclusao ? std::move(conclusao)
                                                                    : std::make_shared<TConclusaoEtiqueta>());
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

bool TGeraEtiquetaTesteira::TerminaTodos(int ms) { return Trabalhos().TerminaTodos(ms); }

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna,
                                             std::shared_ptr<TConclusaoEtiqueta> conclusao)
    : etiqueta(etq), FConclusao(std::move(conclusao)) {
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1;
        if (TQuery* q = etiqueta.Q_ParametrosAdicionais; q && q->Active())
            for (q->First(); !q->Eof(); q->Next())
                FParametrosAdicionais.append({q->FieldByName(QStringLiteral("parametro")).AsString(),
                                              q->FieldByName(QStringLiteral("valor")).AsString()});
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

    // Created here, on the caller's thread: it copies what it needs of the caller's datasets.
    FEntrada = std::make_unique<TEntradaProducaoEtiqueta>(
        etiqueta, dataBaseNameThread,
        TEntradaProducaoEtiqueta::TAmbiente{[this](const QString& t, int f, bool s) { Mensagem(t, f, s); },
                                            [this](const std::function<void()>& passo) { Sincroniza(passo); }});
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
    const TReceptorAvisosImpressora avisos([conclusao = FConclusao](const QString& texto) { conclusao->Avisa(texto); });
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

void TGeraEtiquetaTesteira::IniciaProcesso() {
    FprocessoTerminado = false;
    etiqueta.iteracaoEtiquetas = 0;
    Sincroniza([this] { IniciaBarraStatus(); });
    if (etiqueta.qtdEtiquetas <= 0)
        etiqueta.qtdEtiquetas = 1;
    Sincroniza([this] { IniciaBarraProgressao(); });
}

void TGeraEtiquetaTesteira::Execute() {
    IniciaProcesso();
    const int total = etiqueta.qtdEtiquetas;
    for (int i = 0; i < total; ++i) {
        if (Terminated())
            break;
        ++etiqueta.iteracaoEtiquetas;

        // The first label keeps the caller's number; every further one gets its own. ISENTO boxes
        // are never numbered.
        if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
            (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
            etiqueta.numeroCaixa = GeraNumeroCaixa();

        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;

        if (etiqueta.validaTesteira) {
            ValidaEtiqueta();
            if (etiqueta.etiquetaRetornoMateriaPrima) {
                etiqueta.pesoRetornoMateriaPrima -= double(etiqueta.pesoLiquido);
                etiqueta.qtdeEtiquetaRetorno -= 1;
                if (!validouEtq)
                    break;
            }
        }
        if (validouEtq && etiqueta.geraLoteEntrada) {
            etiqueta.producao = 1;
            GravaLoteEntrada();
        }
        if (etiqueta.atualizaLoteAbate == 1)
            GravaLoteEntradaLoteAbate();
        if (validouEtq && etiqueta.atualizaPrateleira)
            OcupaPrateleira();

        if (validouEtq && etiqueta.imprimeTesteira) {
            if (etiqueta.seta2ViaImpressa)
                RegistraSegundaVia();
            bool impresso = ImprimeEtiquetaLayout(false);
            if (impresso)
                impresso = ImprimeEtiquetaLayout(true);
            if (!impresso && etiqueta.seta2ViaImpressa)
                DesmarcaSegundaVia();
            if (impresso)
                ++quantidadeImpressas;
        }
        etiqueta.retornoValidacaoTesteira = validouEtq;

        // One hand-over to the user-interface thread; each refresh guarded on its own, so one
        // that fails never costs the others theirs.
        Sincroniza([this] {
            Protegido([this] { AvancaBarraProgressao(); });
            Protegido([this] { AtualizaBarraStatus(); });
            Protegido([this] { AtualizaRastreabilidade(); });
            Protegido([this] { AtualizaResumo(); });
            Protegido([this] { AtualizaPallet(); });
            Protegido([this] { AtualizaSaldoProducao(); });
        });

        if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
            // The pause lets the operator see the confirmation panel; a station without one (the
            // automated line) has nobody to show it to and goes on at once.
            if (etiqueta.pnlConfirmaPesagem) {
                Sincroniza([this] { MostraConfirmaPesagem(); });
                std::this_thread::sleep_for(kPausaConfirmacao);
                Sincroniza([this] { OcultaConfirmaPesagem(); });
            }
        } else {
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        }
    }
}

// ---- Box numbering -----------------------------------------------------------------------------

QString TGeraEtiquetaTesteira::GeraNumeroCaixa() {
    try {
        TQuery q(dataBaseNameThread);
        q.SQL << QStringLiteral("select lp.codigo_fabrica from orvel_pcp.linha_producao lp")
              << QStringLiteral(" where lp.id_linha_producao = :id_linha_producao");
        q.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(double(etiqueta.idLinhaProducao));
        q.Open();
        etiqueta.codigoFabricaCodBar = q.IsEmpty() ? QString() : q.Fields(0).AsString();
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "número de caixa: código de fábrica não lido:" << e.Message();
    }

    try {
        const QVariant empresa = PesquisaValor(QStringLiteral("ORVEL_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                               QStringLiteral("ID_LINHA_PRODUCAO"), Real(etiqueta.idLinhaProducao));
        TQuery q(dataBaseNameThread);
        q.SQL << QStringLiteral("select p.*, e.sif, p.imprime_empresa")
              << QStringLiteral("  from orvel_pcp.parametro_numero_etiqueta p")
              << QStringLiteral("  join orvel_fis.empresa e on p.codigo_empresa = e.codigo_empresa")
              << QStringLiteral(" where e.codigo_empresa = :codigo_empresa");
        if (empresa.isNull())
            q.ParamByName(QStringLiteral("codigo_empresa")).Clear();
        else
            q.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(empresa.toDouble());
        q.Open();
        QString formato;
        bool imprimeEmpresa = false;
        if (!q.IsEmpty()) {
            formato = q.FieldByName(QStringLiteral("formato_numero_caixa")).AsString();
            imprimeEmpresa = q.FieldByName(QStringLiteral("imprime_empresa")).AsInteger() == 1;
        }
        if (formato.isEmpty())
            formato = QStringLiteral("00000000");
        const double sequencial = ProximoSequencial(QStringLiteral("ORVEL_PCP.SQ_NUMERO_CAIXA"));
        return FormataNumeroCaixa(formato, sequencial, imprimeEmpresa ? &etiqueta.codigoFabricaCodBar : nullptr);
    } catch (const Exception& e) {
        qCWarning(lcEtiquetas) << "número de caixa não gerado:" << e.Message();
        return QString();
    }
}

// ---- Steps that belong to validation and recording ---------------------------------------------

void TGeraEtiquetaTesteira::ValidaEtiqueta() {
    TValidacaoEtiqueta validacao(etiqueta, dataBaseNameThread,
                                 [this](const QString& t, int f, bool s) { Mensagem(t, f, s); });
    if (!validacao.Executa())
        validouEtq = false;
}

void TGeraEtiquetaTesteira::GravaLoteEntrada() { FEntrada->GravaLoteEntrada(); }

void TGeraEtiquetaTesteira::GravaLoteEntradaLoteAbate() { FEntrada->GravaLoteEntradaLoteAbate(validouEtq); }

// A box whose shelf allocation failed has lost its entry: its label is not printed.
void TGeraEtiquetaTesteira::OcupaPrateleira() {
    if (!FEntrada->OcupaPrateleira())
        validouEtq = false;
}

void TGeraEtiquetaTesteira::CancelaEtiqueta(const QString& motivo) { FEntrada->CancelaEtiqueta(motivo); }

void TGeraEtiquetaTesteira::MarcaImpressaoRegistroAbate() { FEntrada->MarcaImpressaoRegistroAbate(); }

bool TGeraEtiquetaTesteira::ImprimeEtiquetaListaCampos(double idLayout, const TQuery& cabecalho,
                                                       bool& defineEtiquetaImpressa) {
    TTrabalhoListaCampos t;
    t.etiqueta = &etiqueta;
    t.banco = dataBaseNameThread;
    t.impressaodll = &Impressaodll;
    t.Mensagem = [this](const QString& texto, int fonte, bool som) { Mensagem(texto, fonte, som); };
    t.CancelaEtiqueta = [this](const QString& motivo) { CancelaEtiqueta(motivo); };
    t.MarcaImpressaoRegistroAbate = [this] { MarcaImpressaoRegistroAbate(); };
    t.ImprimeArquivoPorta = [this](const QString& arquivo, const QString& porta) {
        return ImprimeArquivoPorta(arquivo, porta);
    };
    t.ImprimeArquivoSpooler = [this](const QString& arquivo, const QString& impressora) {
        return ImprimeArquivoSpooler(arquivo, impressora);
    };
    const TEtiquetaListaCampos::TResultado r =
        TEtiquetaListaCampos(std::move(t)).Imprime(idLayout, CabecalhoLayout(cabecalho));
    defineEtiquetaImpressa = r.defineEtiquetaImpressa;
    return r.impressa;
}

// ---- Second copies -----------------------------------------------------------------------------

void TGeraEtiquetaTesteira::RegistraSegundaVia() {
    {
        TQuery q(dataBaseNameThread);
        q.SQL << QStringLiteral("update orvel_pcp.lote_entrada set segunda_via = 1 where numero_caixa = :numero_caixa");
        q.ParamByName(QStringLiteral("numero_caixa")).SetAsString(etiqueta.numeroCaixa);
        q.ExecSQL();
    }
    TQuery q(dataBaseNameThread);
    q.SQL << QStringLiteral("INSERT INTO ORVEL_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO)")
          << QStringLiteral("VALUES (:ID_LOTE_ENTRADA, :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)");
    auto real = [](TParam& p, const QVariant& v) {
        if (v.isNull())
            p.Clear();
        else
            p.SetAsFloat(v.toDouble());
    };
    real(q.ParamByName(QStringLiteral("ID_LOTE_ENTRADA")), etiqueta.idLoteEntrada);
    real(q.ParamByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA")), etiqueta.idMotivoSegundaVia);
    q.ParamByName(QStringLiteral("ESTACAO")).SetAsString(etiqueta.nomeTerminal);
    q.ExecSQL();
}

void TGeraEtiquetaTesteira::DesmarcaSegundaVia() {
    TQuery q(dataBaseNameThread);
    q.SQL << QStringLiteral("update orvel_pcp.lote_entrada set segunda_via = 0 where numero_caixa = :numero_caixa");
    q.ParamByName(QStringLiteral("numero_caixa")).SetAsString(etiqueta.numeroCaixa);
    q.ExecSQL();
}

// ---- Printing ----------------------------------------------------------------------------------

bool TGeraEtiquetaTesteira::ImprimeEtiquetaLayout(bool secundaria) {
    double id = etiqueta.idLayoutImpressao;
    if (secundaria) {
        if (std::trunc(etiqueta.idLayoutImpressaoSecundaria) <= 0)
            return true;
        id = etiqueta.idLayoutImpressaoSecundaria;
    }

    TQuery q(dataBaseNameThread);
    q.PreparaNoServidor = true; // once per label, on a connection that prints label after label
    q.SQL << QStringLiteral("SELECT L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, L.SQL,")
          << QStringLiteral("       L.ATIVO, COALESCE(L.NOVO_LAYOUT, 0) NOVO_LAYOUT")
          << QStringLiteral("  FROM ORVEL_VEN.LAYOUT_EXP L")
          << QStringLiteral(" WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT");
    q.ParamByName(QStringLiteral("ID_LAYOUT")).SetAsFloat(id);
    q.Open();
    if (q.IsEmpty()) {
        Mensagem(QStringLiteral("Verifique a existência do Layout Informado(") + FloatToStr(id) + QStringLiteral(")!"),
                 20, true);
        throw EAbort();
    }

    bool resultado = false;
    if (q.FieldByName(QStringLiteral("NOVO_LAYOUT")).AsInteger() == 1) {
        TParametrosEtiquetaList lista;
        MontaParametros(lista, q.FieldByName(QStringLiteral("SQL")).AsString());
        try {
            resultado = ImprimeEtiquetaZPL(lista, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, id, QString());
        } catch (const Exception& e) {
            Mensagem(e.Message(), 20, true);
            resultado = false;
        }
    } else {
        bool defineEtiquetaImpressa = true;
        resultado = ImprimeEtiquetaListaCampos(id, q, defineEtiquetaImpressa);
        if (!defineEtiquetaImpressa)
            return resultado;
    }
    etiquetaImpressa = resultado;
    return resultado;
}

void TGeraEtiquetaTesteira::MontaParametros(TParametrosEtiquetaList& lista, const QString& sqlLayout) {
    const QStringList binds = ConverteParametrosNomeados(sqlLayout).Parametros;
    const TEtiqueta& e = etiqueta;
    // Values are computed only for names the statement binds: some cost a look-up.
    auto add = [&](const char* nome, TFieldType tipo, const std::function<QVariant()>& valor) {
        if (binds.contains(QLatin1String(nome), Qt::CaseInsensitive))
            lista.Add(QLatin1String(nome), valor(), tipo);
    };
    auto tipo = [](const char* nome) { return TipoParametroEtiqueta(QLatin1String(nome)); };
    auto empresaLinha = [&]() -> QVariant {
        if (e.idLinhaProducao != 0)
            return PesquisaValor(QStringLiteral("ORVEL_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                 QStringLiteral("ID_LINHA_PRODUCAO"), Real(e.idLinhaProducao));
        return e.codigoEmpresa;
    };

    add("ID_LOTE_ENTRADA", tipo("ID_LOTE_ENTRADA"), [&] { return e.idLoteEntrada; });
    add("NUMERO_CAIXA", tipo("NUMERO_CAIXA"), [&] { return QVariant(e.numeroCaixa); });
    add("ID_IDIOMA", tipo("ID_IDIOMA"), [&] { return e.idIdioma; });
    add("MAQUINA", tipo("MAQUINA"), [&] {
        return PesquisaValor(QStringLiteral("ORVEL_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                             QStringLiteral("UPPER(ESTACAO)"), NomeEstacao().toUpper());
    });
    add("DATA_IMPRESSA", tipo("DATA_IMPRESSA"), [&] { return QVariant(e.dataImpressa); });
    add("DATA_PRODUCAO", tipo("DATA_PRODUCAO"), [&] { return QVariant(e.dataProducao); });
    add("DATA", tipo("DATA"), [&] { return QVariant(e.dataProducao); });
    add("PESO", tipo("PESO"), [&] { return Real(e.pesoLiquido); });
    add("NUMERO_LOTE", tipo("NUMERO_LOTE"), [&] { return QVariant(e.numeroLote); });
    add("DATA_VALIDADE", tipo("DATA_VALIDADE"), [&] { return QVariant(e.dataValidade); });
    add("QUANTIDADE", tipo("QUANTIDADE"), [&] { return QVariant(e.qtdPC); });
    add("CODIGO_PRODUTO", tipo("CODIGO_PRODUTO"), [&] { return QVariant(e.codigoProduto); });
    add("TARA_CAIXA", tipo("TARA_CAIXA"), [&] { return Real(e.taraCaixa); });
    add("TARA_EMBALAGEM", tipo("TARA_EMBALAGEM"), [&] { return Real(e.taraEmbalagem); });
    add("PESO_BRUTO", tipo("PESO_BRUTO"), [&] { return Real(e.pesoBruto); });
    add("PESO_LIQUIDO", tipo("PESO_LIQUIDO"), [&] { return Real(e.pesoLiquido); });
    add("SEQUENCIAL_PRODUTO", tipo("SEQUENCIAL_PRODUTO"), [&] { return QVariant(e.sequencialProduto); });
    add("CODIGO_EMPRESA", tipo("CODIGO_EMPRESA"), empresaLinha);
    if (!e.etiquetaInterna)
        add("EMPRESA", tipo("EMPRESA"), empresaLinha);
    add("CLIENTE", tipo("CLIENTE"), [&] { return e.codigoCliente; });
    add("CODIGO_FABRICA", tipo("CODIGO_FABRICA"), [&] { return QVariant(e.codigoFabricaCodBar); });
    add("PRODUTO_SIMILAR", tipo("PRODUTO_SIMILAR"), [&] { return e.codigoProdutoSimilar; });
    add("SEQUENCIAL_PRODUTO_SIMILAR", tipo("SEQUENCIAL_PRODUTO_SIMILAR"), [&] { return e.sequencialProdutoSimilar; });
    add("ID_CARCACA_PESAGEM", tipo("ID_CARCACA_PESAGEM"), [&] { return e.idCarcacaPesagem; });
    add("CRACHA", tipo("CRACHA"), [&] { return QVariant(e.cracha); });
    add("DATA_ABATE", tipo("DATA_ABATE"), [&] { return e.dataAbate; });
    add("EMPRESA_CONECTADA", tipo("EMPRESA_CONECTADA"), [&] { return EmpresaAtual(); });
    add("ID_PALLET", tipo("ID_PALLET"), [&] { return e.idPallet; });
    add("ID_GANCHEIRA", tipo("ID_GANCHEIRA"), [&] { return e.idGancheira; });
    add("BANDA", tipo("BANDA"), [&] { return QVariant(e.banda); });
    add("RASTREABILIDADE", tipo("RASTREABILIDADE"), [&] { return QVariant(e.rastreabilidade); });
    add("ID_TABELA_PCP", tipo("ID_TABELA_PCP"), [&] { return e.idTabelaPcp; });
    add("ID_ITEM_TABELA_PCP", tipo("ID_ITEM_TABELA_PCP"), [&] { return e.idItemTabelaPcp; });
    if (e.etiquetaInterna) {
        add("REPRESENTANTE", TFieldType::ftInteger, [&] { return QVariant(quantidadeEtiquetasInternas); });
        add("QUANTIDADE_ETIQUETAS", TFieldType::ftInteger, [&] { return QVariant(quantidadeEtiquetasInternas); });
        // On internal labels EMPRESA carries the product code.
        add("EMPRESA", TFieldType::ftString, [&] { return QVariant(e.codigoProduto); });
        add("CODIGO_BARRA", TFieldType::ftString, [&] { return QVariant(e.codigoBarrasEtiquetaInterna); });
        for (const auto& [nome, valor] : FParametrosAdicionais)
            lista.Add(nome, valor, TFieldType::ftString);
    }
}

QByteArray BytesPortaArquivoImpressao(QByteArray arquivo) {
    arquivo.replace("\r", "").replace("\n", "");
    return arquivo + QByteArrayLiteral("\r\n");
}

int ImprimeArquivoPortaCom(const QString& arquivo, const QString& porta, const TRelayMensagem& relay) {
    bool falhou = false;
    auto Mensagem = [&](const QString& t, int f, bool s) {
        falhou = true;
        relay(t, f, s);
    };
    if (!QFileInfo::exists(arquivo))
        return 1;
    // The print file is written in the station's 8-bit code page (Windows-1252) and goes out in the
    // same code page: its bytes pass unchanged, only the line breaks are dropped.
    QByteArray texto;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        Mensagem(QStringLiteral("Problemas ao acessar o arquivo de impressão \"") + arquivo + QStringLiteral("\"!"), 20,
                 true);
    } else {
        texto = f.readAll();
        if (f.error() != QFileDevice::NoError)
            Mensagem(QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo + QStringLiteral("\"!"), 20,
                     true);
        texto.replace("\r", "").replace("\n", "");
    }
    if (texto.isEmpty())
        return falhou ? 1 : 0;

    if (porta.trimmed().toUpper() == QLatin1String("GENERIC")) {
        // The spooler route takes text and sends it as UTF-8, without a line break.
        if (!EnviaTextoSpoolerVerificado(porta.trimmed(), DeWindows1252(texto)))
            Mensagem(MensagemEtapaImpressora(TEtapaImpressora::Conexao, porta), 20, true);
    } else {
        try {
            EscreveBytesPorta(BytesPortaArquivoImpressao(texto), porta, true);
        } catch (const EImpressora& e) {
            Mensagem(e.Message(), 20, true);
        }
    }
    return falhou ? 1 : 0;
}

int ImprimeArquivoSpoolerCom(const QString& arquivo, const QString& impressora, const TRelayMensagem& Mensagem) {
    const QString codigoTecnico = QStringLiteral("\r\rCódigo Técnico do Erro => ");
    QFile f(arquivo);
    QByteArray bytes;
    if (!f.open(QIODevice::ReadOnly) || (bytes = f.readAll(), f.error() != QFileDevice::NoError)) {
        const int codigo = int(f.error());
        Mensagem(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + codigoTecnico +
                     QString::number(codigo),
                 9, true);
        return codigo;
    }
    const TResultadoSpooler r = EnviaRawCups(impressora, bytes, QFileInfo(arquivo).fileName());
    const int codigo = r.codigo != 0 ? r.codigo : 1;
    switch (r.etapa) {
    case TResultadoSpooler::Ok:
        return 0;
    case TResultadoSpooler::SemImpressora:
        Mensagem(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou "
                                "use impressão diretamente para porta da Impressora selecionando por exemplo a porta "
                                "\"LPT1\"!"),
                 9, true);
        break;
    case TResultadoSpooler::CriaTrabalho:
        Mensagem(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") + codigoTecnico +
                     QString::number(codigo),
                 9, true);
        break;
    case TResultadoSpooler::Transfere:
        Mensagem(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + codigoTecnico +
                     QString::number(codigo),
                 9, true);
        break;
    case TResultadoSpooler::Conclui:
        Mensagem(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!") + codigoTecnico +
                     QString::number(codigo),
                 9, true);
        break;
    }
    return codigo;
}

int TGeraEtiquetaTesteira::ImprimeArquivoPorta(const QString& arquivo, const QString& porta) {
    disparaSomErro = false;
    const int r = ImprimeArquivoPortaCom(arquivo, porta, [this](const QString& t, int f, bool s) { Mensagem(t, f, s); });
    disparaSomErro = r != 0;
    return r;
}

int TGeraEtiquetaTesteira::ImprimeArquivoSpooler(const QString& arquivo, const QString& impressora) {
    return ImprimeArquivoSpoolerCom(arquivo, impressora, [this](const QString& t, int f, bool s) { Mensagem(t, f, s); });
}

// ---- Synchronized steps ------------------------------------------------------------------------

void TGeraEtiquetaTesteira::Protegido(const std::function<void()>& passo) {
    // The screen steps never end a job: a component that misbehaves only loses its refresh.
    try {
        passo();
    } catch (const Exception& e) {
        qCWarning(lcEtiquetas) << "etiqueta: passo de tela:" << e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcEtiquetas) << "etiqueta: passo de tela:" << e.what();
    } catch (...) {
        qCWarning(lcEtiquetas) << "etiqueta: passo de tela: erro desconhecido";
    }
}

void TGeraEtiquetaTesteira::Sincroniza(const std::function<void()>& passo) {
    auto protegido = [&passo] { Protegido(passo); };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        protegido();
    else
        QMetaObject::invokeMethod(app, protegido, Qt::BlockingQueuedConnection);
}

void TGeraEtiquetaTesteira::IniciaBarraStatus() {
    if (!etiqueta.BarraStatus)
        return;
    etiqueta.BarraStatus->LimpaPaineis();
    etiqueta.BarraStatus->DefineTextoSimples(QStringLiteral("Etiquetas : 1 de ") + QString::number(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::IniciaBarraProgressao() {
    if (!etiqueta.BarraProgressao)
        return;
    etiqueta.BarraProgressao->DefineMaximo(etiqueta.qtdEtiquetas);
    etiqueta.BarraProgressao->DefineProgresso(0);
}

void TGeraEtiquetaTesteira::AvancaBarraProgressao() {
    if (etiqueta.BarraProgressao)
        etiqueta.BarraProgressao->DefineProgresso(etiqueta.BarraProgressao->Progresso() + 1);
}

void TGeraEtiquetaTesteira::AtualizaBarraStatus() {
    if (etiqueta.BarraStatus)
        etiqueta.BarraStatus->DefineTextoSimples(QStringLiteral("Etiquetas Impressas: ") +
                                                 QString::number(etiqueta.iteracaoEtiquetas) + QStringLiteral(" de ") +
                                                 QString::number(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::AtualizaRastreabilidade() {
    if (TQuery* q = etiqueta.Q_Rastreabilidade) {
        q->Close();
        q->Open();
    }
}

void TGeraEtiquetaTesteira::AtualizaResumo() {
    if (TQuery* q = etiqueta.Q_Resumo) {
        q->Close();
        q->Open();
    }
}

void TGeraEtiquetaTesteira::AtualizaPallet() {
    TQuery* q = etiqueta.Q_BuscaPallet;
    if (!q)
        return;
    q->Close();
    try {
        q->Open();
    } catch (const Exception&) {
        Mensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
    }
}

void TGeraEtiquetaTesteira::AtualizaSaldoProducao() {
    TQuery* q = etiqueta.Q_SaldoProducao;
    if (!q)
        return;
    const QString chave = QStringLiteral("CODIGO_PRODUTO");
    QString produto;
    if (q->Active() && !q->Eof() && q->TemCampo(chave))
        produto = q->FieldByName(chave).AsString();
    q->Close();
    q->Open();
    if (!produto.isEmpty()) {
        for (q->First(); !q->Eof(); q->Next())
            if (q->FieldByName(chave).AsString() == produto)
                break;
        if (q->Eof())
            q->First();
    }
    if (q->IsEmpty())
        q->Close();
}

void TGeraEtiquetaTesteira::MostraConfirmaPesagem() {
    if (etiqueta.pnlConfirmaPesagem)
        etiqueta.pnlConfirmaPesagem->Mostra();
}

void TGeraEtiquetaTesteira::OcultaConfirmaPesagem() {
    if (etiqueta.pnlConfirmaPesagem)
        etiqueta.pnlConfirmaPesagem->Oculta();
}

void TGeraEtiquetaTesteira::Mensagem(const QString& texto, int tamanhoFonte, bool som) {
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = som;
    MostraMensagemSincronizada();
}

// Shows the message as a notice: nobody stands at the conveyor to close a dialog, and the job (and
// the station waiting for it) must not wait for one.
void TGeraEtiquetaTesteira::MostraMensagemSincronizada() {
    TMensagem m;
    m.Tipo = TTipoMensagem::Padrao;
    m.Texto = mensagemSincronizada;
    m.TamanhoFonte = tamanhoFonteMsg;
    m.Som = disparaSomErro;
    AvisaMensagem(m);
}
