/*
 * Builds a box's label from the box, its product row, the validation parameters, the line and the
 * station, sends it to the printer and waits for the outcome. It also keeps a pending-label row,
 * so a box registered without its label can get the label later. GuardaPendente stores the row and
 * remembers the label in FPendente, FVerificadas and FIdPendente. ImprimePendente prints what was
 * remembered. ConcluiPendente or DescartaPendente then close or release the row, and each of the
 * three calls clears what was remembered. A box that is read again gets its kept label through
 * ImprimePendenteDaCaixaRelida, and AvisoEtiquetasPendentes lists the boxes still waiting.
 */
#include "EtiquetaCaixa.h"

#include "ComandosMotor.h"
#include "EtiquetaSerializada.h"
#include "FormatoModulo.h"
#include "LinhaProducao.h"
#include "Query.h"
#include "Rotinas.h"
#include "SqlEtiquetaPendente.h"
#include "SqlValidacaoCaixa.h"
#include "U_GeraEtiquetaProducao.h"
#include "ValidacaoCaixa.h"
#include "VerificacaoEtiquetaCaixa.h"

#include "Transacao.h"

#include <QCoreApplication>
#include <QMutex>
#include <QLoggingCategory>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace {

// An absent field reads as an invalid QVariant and a SQL null as a null one; both count as
// missing.
bool Nulo(const QVariant& v) { return v.isNull() || !v.isValid(); }

// Three decimals, halves away from zero.
double Arredonda3(double x) { return std::round(x * 1000.0) / 1000.0; }

} // namespace

TEtiquetaCaixa::TEtiquetaCaixa(const TContextoEstacao& estacao, TLinhaProducao& linha, TValidacaoCaixa& validacao)
    : FEstacao(estacao), FLinha(linha), FValidacao(validacao), Q_Layout_Ordem(ComandoPreparado(SqlLayoutOrdem)),
      Q_Layout(ComandoPreparado(SqlLayout)), Q_GuardaPendente(ComandoPreparado(SqlGuardaEtiquetaPendente)),
      Q_ConcluiPendente(ComandoPreparado(SqlConcluiEtiquetaPendente)),
      Q_TomaPendente(ComandoPreparado(SqlTomaEtiquetaPendente)),
      Q_ApagaPendente(ComandoPreparado(SqlApagaEtiquetaPendente)) {}

TEtiquetaCaixa::~TEtiquetaCaixa() = default;

// The order's layout is tried first, except for operation "RE". When no order row matches, the
// product's material layout is used instead, and 0 is returned when there is no material row or it
// is inactive. An empty product row clears the parameters, so the queries run with nulls.
double TEtiquetaCaixa::BuscaLayoutEtiqueta(const TCaixaProducao& c) {
    const TRegistro& p = c.DetalhesProduto;
    const QVariant codigo = p.Valor(QStringLiteral("CODIGO_PRODUTO"));
    if (c.Operacao != QLatin1String("RE")) {
        // The reprocess layout is asked for only when the parameter is 1 and the box's operation
        // is "RP"; every other case sends "N".
        const bool reprocesso = FValidacao.Parametros().Valor(QStringLiteral("informar_layout_reprocesso")).toInt() == 1
                                && c.Operacao == QLatin1String("RP");
        TQuery& q = *Q_Layout_Ordem;
        q.ParamByName(QStringLiteral("layout_reprocesso")).SetAsString(reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
        if (p.Vazio()) {
            q.ParamByName(QStringLiteral("codigo_produto")).Clear();
            q.ParamByName(QStringLiteral("id_tabela_pcp")).Clear();
        } else {
            q.ParamByName(QStringLiteral("codigo_produto")).SetAsVariant(codigo);
            q.ParamByName(QStringLiteral("id_tabela_pcp")).SetAsVariant(p.Valor(QStringLiteral("id_tabela_pcp")));
        }
        q.Open();
        // The row is copied so that its values outlive the Close on the next line.
        const TRegistro ordem = CopiaRegistro(q);
        q.Close();
        if (!ordem.Vazio())
            return ordem.Valor(QStringLiteral("ID_LAYOUT_EXP")).toDouble();
    }
    TQuery& q = *Q_Layout;
    if (p.Vazio())
        q.ParamByName(QStringLiteral("CODIGO_PRODUTO")).Clear();
    else
        q.ParamByName(QStringLiteral("CODIGO_PRODUTO")).SetAsVariant(codigo);
    q.Open();
    const TRegistro material = CopiaRegistro(q);
    q.Close();
    if (material.Vazio() || material.Valor(QStringLiteral("ATIVO")).toInt() == 0)
        return 0;
    return material.Valor(QStringLiteral("ID_LAYOUT_EXP")).toDouble();
}

// Fills a TEtiqueta from the box, the product row, the parameters and the station. It also runs
// the layout queries through BuscaLayoutEtiqueta, so building a label touches the database.
TEtiqueta TEtiquetaCaixa::MontaEtiqueta(const TCaixaProducao& c, int quantidade, const QString& numero) {
    const TRegistro& p = c.DetalhesProduto;
    const TRegistro& parametros = FValidacao.Parametros();
    const bool nemReprocessoNemTerceiro = c.Operacao != QLatin1String("RE") && c.Origem != QLatin1String("T");
    TEtiqueta e;
    e.geraLoteEntrada = false; // the engine has registered the box
    e.validaTesteira = false;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = quantidade;
    e.numeroCaixa = numero;
    e.imprimeCodigoFabricaCodBar = parametros.Valor(QStringLiteral("imprime_empresa")).toInt() == 1;
    e.codigoFabricaCodBar = FLinha.Registro().Valor(QStringLiteral("codigo_fabrica")).toString();
    e.dataProducao = c.data_producao.toDouble();
    e.dataImpressa = c.p_data;
    e.OrdemProducaoGenerica = c.generica == 0;
    e.utilizaRendimento = c.utiliza_rendimento.toDouble() == 1;
    e.origemProcessoLinha = c.v_origem;
    e.operacaoProcessoTela = c.Operacao;
    e.numeroLote = StrToFloatDef(c.numero_lote.trimmed(), 0);
    e.pesoLiquido = c.Peso_Gravar;
    e.pesoPadraoReal = c.vPesoPadraoReal;
    e.pesoBruto = c.Peso_Gravar + c.taraAgregada;
    e.qtdPcMinima = p.Valor(QStringLiteral("qtd_minima_pecas")).toInt();
    e.qtdPcMaxima = p.Valor(QStringLiteral("qtd_maxima_pecas")).toInt();
    e.unidadeMedidaProduto = p.Valor(QStringLiteral("tipo_unidade_medida")).toString();
    e.idIdioma = c.idioma_padrao;
    e.idLayoutImpressao = BuscaLayoutEtiqueta(c);
    e.portaImpressora = FEstacao.ParametrosProducao.Valor(QStringLiteral("PORTA_IMPRESSORA_1")).toString();
    e.pesoMinimo = c.peso_minimo;
    e.pesoMaximo = c.peso_maximo;
    e.codigoSif = QString::number(c.codigoSIF);
    e.idParametroLote = c.parametro_lote;
    e.tipoEmbalagem = 1;
    e.tipoMovimento = c.tipo_movimento.toDouble();
    // Reprocessing and reclassification lots take their own species, and also their own movement
    // type when that parameter is not null; every other lot keeps the box's species and movement
    // type.
    if (c.operacao_lote == QLatin1String("RP")) {
        e.especieMovimento = QStringLiteral("REP");
        if (const QVariant t = parametros.Valor(QStringLiteral("reprocessamento")); !Nulo(t))
            e.tipoMovimento = t.toDouble();
    } else if (c.operacao_lote == QLatin1String("RC")) {
        e.especieMovimento = QStringLiteral("RCL");
        if (const QVariant t = parametros.Valor(QStringLiteral("reclassificacao")); !Nulo(t))
            e.tipoMovimento = t.toDouble();
    } else {
        e.especieMovimento = c.especie_movimento;
    }
    // Each part of the tare rounded to the gram, as the printed tare adds up.
    e.tara = Arredonda3(Arredonda3(Arredonda3(Arredonda3(c.p_tara) - Arredonda3(c.p_pesoCarretilha))
                                   - Arredonda3(c.p_pesoGancheira))
                        - Arredonda3(c.peso_embalagem_agregado))
             + Arredonda3(c.taraAgregada);
    e.taraEmbalagem = c.tara_embalagem;
    e.taraCaixa = c.peso_embalagem_externa;
    e.idLinhaProducao = c.vLinhaProducao;
    e.producao = c.producao ? 1 : 0;
    e.reimpressao = c.reimpressao ? 1 : 0;
    e.reprocessamento = c.reprocessa ? 1 : 0;
    e.reclassificacao = 0;
    e.dataValidade = c.data_Validade.toDouble();
    // Slaughter date, freezing date and sex are filled only for boxes that are neither operation
    // "RE" nor origin "T"; for the others those fields are left unset here.
    if (nemReprocessoNemTerceiro) {
        const QVariant abate = DataDoCampo(p.Valor(QStringLiteral("data_abate")));
        if (!Nulo(abate))
            e.dataAbate = abate;
        const double congelamento = p.Valor(QStringLiteral("dias_congelamento")).toDouble();
        // The freezing date is the printed date plus the days, so 30 days on day number 45000
        // gives 45030. Zero or missing days leave it unset.
        if (congelamento > 0)
            e.dataCongelamento = c.p_data + congelamento;
        e.sexo = p.Valor(QStringLiteral("sexo"));
    }
    e.idOrdemVenda = p.Valor(QStringLiteral("ID_ORDEM_VENDA"));
    e.idTabelaPcp = p.Valor(QStringLiteral("ID_TABELA_PCP"));
    e.idItemTabelaPcp = p.Valor(QStringLiteral("ID_ITEM_TABELA_PCP"));
    e.sequencialProduto = p.Valor(QStringLiteral("sequencial_produto")).toDouble();
    e.codigoProduto = p.Valor(QStringLiteral("codigo_produto")).toString();
    e.qtdPC = 0;
    e.validaPcPrdRastreabilidade = c.utilizaControlePC;
    e.nomeTerminal = FEstacao.NomeEstacao;
    e.idProcesso = FEstacao.Processo.Valor(QStringLiteral("ID_PROCESSO")).toDouble();
    e.agruparProcesso = FEstacao.Processo.Valor(QStringLiteral("AGRUPAR")).toString();
    // The option is on only for a count above 1; a count of 1 leaves it off.
    e.utilizaProcessoProducao = FEstacao.Processo.Valor(QStringLiteral("POSSUI_PROCESSO_IRMAO")).toInt() > 1;
    // For the record of the labels sent: the box's success row, its stock entry and line.
    e.origem = TOrigemEtiqueta{c.idProducaoAutomatica, c.vIdLoteEntrada, c.vLinhaProducao};
    return e;
}

// A box without a product code prints nothing and is reported as printed.
bool TEtiquetaCaixa::ImprimeEtiqueta(const TCaixaProducao& c, int quantidade, const QString& numero) {
    if (c.FCodigoProduto.trimmed().isEmpty())
        return true;
    return Imprime(MontaEtiqueta(c, quantidade, numero));
}

bool TEtiquetaCaixa::Imprime(const TEtiqueta& etiqueta, std::shared_ptr<const TEtiquetasZPL> verificadas) {
    // Shared with CriarEtq, which reports the outcome into it while this call waits.
    auto conclusao = std::make_shared<TConclusaoEtiqueta>();
    // The printer's notices (a paused printer) reach the monitor log while this wait lasts.
    conclusao->DefineAvisos([this](const QString& texto) { Monitore(texto); });
    // The guard removes the callback that captures this on every exit, a throw included.
    struct Desliga {
        TConclusaoEtiqueta& c;
        ~Desliga() { c.DefineAvisos(nullptr); }
    } desliga{*conclusao};
    Monitore(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)"));
    TGeraEtiquetaTesteira::CriarEtq(etiqueta, false, conclusao, std::move(verificadas));
    Monitore(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)"));
    // False when the wait runs past TempoLimiteMs, or when the outcome says the label was not
    // printed.
    return conclusao->AguardaConclusao(TempoLimiteMs) && conclusao->Impressa();
}

// Returns an empty text when the label is kept, or when none is needed, and the reason otherwise.
// The previous pending label is forgotten first, so after a refusal or a throw there is nothing
// for ImprimePendente to print.
QString TEtiquetaCaixa::GuardaPendente(const TCaixaProducao& c) {
    FPendente.reset();
    FVerificadas.reset();
    FIdPendente = 0;
    if (c.FCodigoProduto.trimmed().isEmpty())
        return {}; // no label for a box without a product code
    auto etiqueta = std::make_unique<TEtiqueta>(MontaEtiqueta(c, 1, c.numeroCaixa));
    std::shared_ptr<const TEtiquetasZPL> verificadas;
    // With verification on, a rejected label is never kept. The checked labels are kept alongside
    // it, so ImprimePendente prints from what passed the check.
    if (VerificacaoLigada) {
        const TEtiquetaVerificada v = VerificaEtiquetaCaixa(*etiqueta, RegistroDaCaixa(c), TModoVerificacao::Completa);
        if (!v.aprovada)
            return v.motivo.isEmpty() ? QStringLiteral("Etiqueta reprovada na verificação") : v.motivo;
        verificadas = v.etiquetas;
    }
    TQuery& q = *Q_GuardaPendente;
    q.ParamByName(QStringLiteral("id_producao_automatica")).SetAsFloat(c.idProducaoAutomatica);
    q.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(c.vLinhaProducao);
    // The box number is read as a number, and 0 is used when it is not one; TomaPendente looks the
    // row up by the same value.
    q.ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsFloat(TextoParaReal(c.FNumeroCaixa, 0));
    q.ParamByName(QStringLiteral("id_lote_entrada")).SetAsFloat(c.vIdLoteEntrada);
    q.ParamByName(QStringLiteral("numero_caixa")).SetAsString(c.numeroCaixa);
    // The label is stored serialised and base64-encoded, so that TomaPendente can rebuild it
    // later.
    q.ParamByName(QStringLiteral("etiqueta")).SetAsString(QString::fromLatin1(SerializaEtiqueta(*etiqueta).toBase64()));
    q.Open();
    q.Close();
    // The label is remembered only after the row is stored, so a statement that throws leaves
    // nothing pending.
    FPendente = std::move(etiqueta);
    FVerificadas = std::move(verificadas);
    FIdPendente = c.idProducaoAutomatica;
    return {};
}

// True when nothing is pending, for example a box without a product code, or after the last
// pending label was concluded or discarded.
bool TEtiquetaCaixa::ImprimePendente() { return !FPendente || Imprime(*FPendente, FVerificadas); }

void TEtiquetaCaixa::ConcluiPendente(const TCaixaProducao& c) {
    const double id = FIdPendente;
    FPendente.reset();
    FVerificadas.reset();
    FIdPendente = 0;
    // Only the box whose label was kept closes its row. A different box, or nothing kept, only
    // clears what was remembered.
    if (id <= 0 || id != c.idProducaoAutomatica)
        return;
    try {
        TQuery& q = *Q_ConcluiPendente;
        q.ParamByName(QStringLiteral("id_producao_automatica")).SetAsFloat(id);
        q.Open();
        q.Close();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "etiqueta da caixa" << c.numeroCaixa << "continua pendente:" << e.what();
    }
}

void TEtiquetaCaixa::DescartaPendente() {
    const double id = FIdPendente;
    FPendente.reset();
    FVerificadas.reset();
    FIdPendente = 0;
    // Nothing was kept, so there is nothing to release.
    if (id <= 0)
        return;
    // The row went with the transaction; only the session lock outlives it.
    try {
        TQuery q;
        q.SQL << SqlDescartaEtiquetaPendente;
        q.ParamByName(QStringLiteral("id_producao_automatica")).SetAsFloat(id);
        q.Open();
    } catch (const std::exception&) {
        // A lost connection took the lock with it.
    }
}

// Finds the kept label for the box that was read again on this line, by its pre-label number.
// Returns false when there is none, or when it cannot be decoded; on success it fills etiqueta and
// idProducaoAutomatica.
bool TEtiquetaCaixa::TomaPendente(const TCaixaProducao& c, double idLinha, TEtiqueta& etiqueta,
                                  double& idProducaoAutomatica) {
    TQuery& q = *Q_TomaPendente;
    q.ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsFloat(TextoParaReal(c.FNumeroCaixa, 0));
    q.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(idLinha);
    q.Open();
    const bool achou = !q.IsEmpty();
    const double id = achou ? q.FieldByName(QStringLiteral("id_producao_automatica")).AsFloat() : 0;
    const QString numero = achou ? q.FieldByName(QStringLiteral("numero_caixa")).AsString() : QString();
    const TOrigemEtiqueta origem{id, achou ? q.FieldByName(QStringLiteral("id_lote_entrada")).AsFloat() : 0,
                                 achou ? q.FieldByName(QStringLiteral("id_linha_producao")).AsFloat() : 0};
    // Every field is read before Close; after that only the copied values are used.
    const QByteArray bytes = achou ? QByteArray::fromBase64(q.FieldByName(QStringLiteral("etiqueta")).AsString().toLatin1())
                                   : QByteArray();
    q.Close();
    if (!achou)
        return false;
    if (!LeEtiquetaSerializada(bytes, etiqueta)) {
        const QString texto = QStringLiteral("A etiqueta pendente da caixa %1 não pode ser lida por esta versão da estação.")
                                  .arg(numero);
        qCWarning(lcEngine).noquote() << texto;
        Monitore(texto);
        return false;
    }
    // The kept row says whose label it is (a label kept by an earlier build carries no origin).
    etiqueta.origem = origem;
    idProducaoAutomatica = id;
    return true;
}

void TEtiquetaCaixa::ApagaPendente(double idProducaoAutomatica) {
    TQuery& q = *Q_ApagaPendente;
    q.ParamByName(QStringLiteral("id_producao_automatica")).SetAsFloat(idProducaoAutomatica);
    q.ExecSQL();
}

// Returns one line of text for each box of the line that still has a pending label, in the order
// the query returns them.
QStringList TEtiquetaCaixa::EtiquetasPendentes(double idLinha) {
    TQuery q;
    q.SQL << SqlEtiquetasPendentes;
    q.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(idLinha);
    q.Open();
    QStringList r;
    for (q.First(); !q.Eof(); q.Next())
        r << QStringLiteral("caixa %1 (pré-etiqueta %2, registrada em %3)")
                 .arg(q.FieldByName(QStringLiteral("numero_caixa")).AsString(),
                      q.FieldByName(QStringLiteral("id_pre_etiqueta")).AsString(),
                      q.FieldByName(QStringLiteral("data_registro")).AsString());
    return r;
}

// Takes the box's kept label, prints it, deletes its row and commits, all in one transaction.
// Returns false, without committing, when the box has no kept label. The row is deleted whether or
// not the print succeeds, so a later read does not print the label a second time.
bool TEtiquetaCaixa::ImprimePendenteDaCaixaRelida(TCaixaProducao& c, double idLinha, bool& impressa) {
    TTransacao transacao;
    TEtiqueta etiqueta;
    double idProducaoAutomatica = 0;
    if (!TomaPendente(c, idLinha, etiqueta, idProducaoAutomatica))
        return false;
    const QString texto = QStringLiteral("Caixa registrada sem etiqueta lida de novo: pré-etiqueta %1, caixa %2; "
                                         "a sua etiqueta é impressa agora")
                              .arg(c.FNumeroCaixa, etiqueta.numeroCaixa);
    qCInfo(lcEngine).noquote() << texto;
    Monitore(texto);
    impressa = false;
    // A print that throws is logged and only leaves impressa false; the row is still removed and
    // the transaction still committed.
    try {
        impressa = Imprime(etiqueta);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "etiqueta da caixa não impressa:" << e.what();
    }
    ApagaPendente(idProducaoAutomatica);
    transacao.Commit();
    // A label that does not come out is the box's, as when it was registered.
    c.vIdLoteEntrada = etiqueta.origem.idLoteEntrada;
    // Copies the line and the production date from the kept label as well, so the box carries the
    // values it was registered with.
    c.vLinhaProducao = double(etiqueta.idLinhaProducao);
    c.data_producao = etiqueta.dataProducao;
    return true;
}

// Returns the warning for the operator, or an empty text when listing fails, when nothing is
// pending, or when the text equals the last one returned. The log and the monitor receive the
// warning on every call.
QString TEtiquetaCaixa::AvisoEtiquetasPendentes(double idLinha) {
    QStringList caixas;
    try {
        caixas = EtiquetasPendentes(idLinha);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "caixas sem etiqueta não listadas:" << e.what();
        return {};
    }
    if (caixas.isEmpty())
        return {};
    const QString texto = QStringLiteral("Caixas registradas sem etiqueta impressa (a estação parou entre o registro e a "
                                         "etiqueta): %1. Cada uma recebe a sua etiqueta quando for lida de novo nesta linha.")
                              .arg(caixas.join(QStringLiteral("; ")));
    qCWarning(lcEngine).noquote() << texto;
    Monitore(texto);
    // Shared by every instance and thread of the process and guarded by the mutex, so the same
    // list is not returned twice in a row, even from different objects.
    static QMutex mutex;
    static QString ultimo;
    QMutexLocker trava(&mutex);
    if (texto == ultimo)
        return {};
    ultimo = texto;
    return texto;
}
