/*
 * Writes and undoes the production records of one label on the job's connection (`FBanco`). The
 * bind helpers below turn the record's QVariant fields into statement parameters, sending NULL for
 * empty values (and, for some keys, for zero). GravaLoteEntrada takes the new entry id into the
 * shared record before anything else binds it; the slaughter-lot, shelf-release and cancellation
 * statements then read `idLoteEntradaGerado` back from there. A failure in the entry or
 * slaughter-lot writes is shown to the operator, undone through CancelaEtiqueta and turned into
 * EAbort, while an EAbort raised inside passes through unchanged.
 */
#include "EntradaProducaoEtiqueta.h"

#include "Excecoes.h"
#include "FormatoModulo.h"
#include "Query.h"
#include "Transacao.h"
#include "U_ORVEL.h"

#include <QLoggingCategory>

// Only declared here; the cancellation log line in CancelaEtiqueta is written to this category.
Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

// Prefix of both the operator's message and the cancellation reason for entry and slaughter-lot
// failures; the exception's own text follows the "\r".
const QString kProblemasEtiqueta = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r");

// ---- Statements ----

// Dates of the entry are days: the statement drops the time of day.
const QString SqlInsereLoteEntrada = QStringLiteral(
    "insert into orvel_pcp.lote_entrada\n"
    "  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,\n"
    "   especie_movimento, id_parametro_lote, data_validade, quantidade, tipo_embalagem, tara_total,\n"
    "   reimpressao, producao, reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma,\n"
    "   id_item_tabela_pcp, data_impressa, data_abate, id_lote_anterior, data_congelamento, sexo,\n"
    "   codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, sequencial_pedido, id_pallet,\n"
    "   nome_terminal, peso_padrao_real, id_processo, agruparprocesso, utiliza_processo_producao,\n"
    "   qtde_vara, id_recipiente_industrial, tara_total_vara, peso_recipiente, id_recepcao_origem,\n"
    "   id_rastreio_origem)\n"
    "values\n"
    "  (:id_lote_entrada::bigint, :numero_caixa::text, date_trunc('day', :data_producao::timestamp),\n"
    "   :sequencial_produto::bigint, :peso::numeric, :tipo_movimento::text, :especie_movimento::text,\n"
    "   :id_parametro_lote::bigint, date_trunc('day', :data_validade::timestamp), :quantidade::integer,\n"
    "   :tipo_embalagem::smallint, :tara_total::numeric, :reimpressao::smallint, :producao::smallint,\n"
    "   :reprocessamento::smallint, :tara_embalagem::numeric, :tara_caixa::numeric, :id_tabela_pcp::bigint,\n"
    "   :id_idioma::integer, :id_item_tabela_pcp::bigint, date_trunc('day', :data_impressa::timestamp),\n"
    "   :data_abate::timestamp, :id_lote_anterior::bigint, :data_congelamento::timestamp, :sexo::text,\n"
    "   :codigo_sif::text, :id_local_producao::bigint, :id_linha_producao::bigint, :id_ordem_venda::bigint,\n"
    "   :sequencial_pedido::bigint, :id_pallet::bigint, :nome_terminal::text, :peso_padrao_real::numeric,\n"
    "   :id_processo::bigint, :agruparprocesso::text, :utiliza_processo_producao::smallint,\n"
    "   :qtde_vara::integer, :id_recipiente_industrial::bigint, :tara_total_vara::numeric,\n"
    "   :peso_recipiente::numeric, :id_recepcao_origem::bigint, :id_rastreio_origem::bigint)");

const QString SqlReprocessaLoteEntrada =
    QStringLiteral("select orvel_pcp.reprocessa_lote_entrada(:id_lote_entrada::bigint)");

const QString SqlVinculaEtiquetaInterna =
    QStringLiteral("UPDATE ORVEL_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = :ID_LOTE_ENTRADA::bigint\n"
                   " WHERE ID_ETIQUETA_INTERNA = :ID_ETIQUETA_INTERNA::bigint");

const QString SqlSequenciaProducaoAutomatica =
    QStringLiteral("select nextval('orvel_pcp.sq_producao_automatica') id_producao_automatica from dual");

// Creation time and user come from the server (localtimestamp(0), session_user), and
// origem_automatica is always written as 0.
const QString SqlInsereProducaoAutomatica = QStringLiteral(
    "insert into orvel_pcp.producao_automatica\n"
    "  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,\n"
    "   data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp, origem_automatica)\n"
    "values\n"
    "  (:id_producao_automatica::bigint, :id_linha_producao::bigint, :id_pre_etiqueta::bigint,\n"
    "   :id_lote_entrada::bigint, :data_producao::timestamp, localtimestamp(0), session_user, "
    ":string_plc::text,\n"
    "   :mensagem_erro::text, :id_tabela_pcp::bigint, 0)");

// A second item of the same slaughter lot adds its pieces to the lot's row.
const QString SqlGravaLoteEntradaLoteAbate = QStringLiteral(
    "insert into orvel_pcp.lote_entrada_lote_abate as l\n"
    "  (quantidade_peca, id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)\n"
    "values\n"
    "  (:QUANTIDADE_PECA::numeric, :ID_LOTE_ENTRADA_LOTE_ABATE::bigint, :ID_LOTE_ENTRADA::bigint,\n"
    "   :ID_LOTE_ABATE::bigint)\n"
    "on conflict (id_lote_entrada, id_lote_abate)\n"
    "  do update set quantidade_peca = l.quantidade_peca + excluded.quantidade_peca");

// The shelf is taken by shelf type, product and box number; the entry id is not passed.
const QString SqlOcupaPrateleira = QStringLiteral("select orvel_pcp.ocupa_prateleira(:tipo_prateleira::text, "
                                                  ":sequencial_produto::bigint, :numero_caixa::text)");

// Release goes by entry id, so it frees every shelf item holding `idLoteEntradaGerado`, whatever
// the box number.
const QString SqlLiberaPrateleira = QStringLiteral("update orvel_pcp.item_prateleira set id_lote_entrada = "
                                                   "null where id_lote_entrada = :id_lote_entrada::bigint");

const QString SqlCancelaLoteEntrada =
    QStringLiteral("select pkg_lote_entrada.cancela_lote_entrada(:id_lote_entrada::bigint, :motivo::text)");

const QString SqlDesfazReprocessamento =
    QStringLiteral("select orvel_pcp.desfaz_reprocessamento(:id_lote_entrada::bigint)");

// The slaughter record of a carcass: the badge's first four characters, the day and the company.
const QString kRegistroAbateDaCarcaca = QStringLiteral(" WHERE SUBSTR(CRACHA, 1, 4) = SUBSTR(:CRACHA, 1, 4)\n"
                                                       "   AND DATA_ABATE = :DATA_ABATE::timestamp\n"
                                                       "   AND CODIGO_EMPRESA = :CODIGO_EMPRESA::integer");

// ---- Binds of the record's values ----

bool Vazio(const QVariant& v) {
    // An unset QVariant and a null of any type both count as empty, so a key set to a typed null
    // still binds as SQL NULL.
    return !v.isValid() || v.isNull();
}

void Real(TParam& p, const QVariant& v) {
    if (Vazio(v))
        p.Clear();
    else
        p.SetAsFloat(v.toDouble());
}

// A key where 0 means none.
void RealOuNuloSeZero(TParam& p, const QVariant& v) {
    // Used for the record's plain doubles, which default to 0 and are never empty: idProcesso 0
    // binds NULL, 7 binds 7.
    if (Vazio(v) || v.toDouble() == 0)
        p.Clear();
    else
        p.SetAsFloat(v.toDouble());
}

// Only an unset or null value becomes NULL; an empty string is sent as an empty string.
void Texto(TParam& p, const QVariant& v) {
    if (Vazio(v))
        p.Clear();
    else
        p.SetAsString(v.toString());
}

// A date the caller may give as a date-time count, a Qt date or text in the module's format.
void Data(TParam& p, const QVariant& v, bool soODia) {
    // Empty binds NULL, whatever `soODia` says.
    if (Vazio(v)) {
        p.Clear();
        return;
    }
    TDateTime d = 0;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        d = DateTimeFromQt(v.toDateTime());
        break;
    case QMetaType::QDate:
        d = DateFromQt(v.toDate());
        break;
    case QMetaType::QString:
        d = StrToDateTime(v.toString());
        break;
    default:
        // Any other type, such as a double already holding a TDateTime day count, is taken as that
        // count.
        d = v.toDouble();
    }
    // With `soODia` the time of day is dropped here, e.g. 45000.75 becomes 45000.0.
    p.SetAsDateTime(soODia ? DateOf(d) : d);
}

} // namespace

TEntradaProducaoEtiqueta::TEntradaProducaoEtiqueta(TEtiqueta& etiqueta, QString banco, TAmbiente ambiente)
    : FEtiqueta(etiqueta), FBanco(std::move(banco)), FAmbiente(std::move(ambiente)) {
    // The caller's dataset belongs to the caller's thread (and connection): its ids are read here,
    // on that thread, and its current row is left where it was.
    if (TQuery* q = FEtiqueta.Q_EtiquetaInterna; q && q->Active()) {
        // Set even when the dataset has no rows, so VinculaEtiquetasInternas still runs and
        // reopens the caller's dataset.
        FComEtiquetasInternas = true;
        const int linha = q->RecNo();
        for (q->First(); !q->Eof(); q->Next())
            FEtiquetasInternas << q->FieldByName(QStringLiteral("ID")).AsFloat();
        q->MoveTo(linha);
    }
}

void TEntradaProducaoEtiqueta::Mensagem(const QString& texto, int tamanhoFonte, bool som) const {
    // Without a relay the message is dropped; callers still cancel and abort as if it had been
    // shown.
    if (FAmbiente.Mensagem)
        FAmbiente.Mensagem(texto, tamanhoFonte, som);
}

QString TEntradaProducaoEtiqueta::StringEquipamento(const TEtiqueta& e) {
    return e.PreEtiquetasLeitura + QLatin1Char('%') +
           FormatFloat(QStringLiteral("00"), e.PreEtiquetaQtdePecas) + QLatin1Char('%') +
           FloatToStr(double(e.pesoLiquido * 1000)) + QLatin1Char('g');
}

// ---- The stock entry ----------------------------------------------------------------------------

void TEntradaProducaoEtiqueta::GravaLoteEntrada() {
    // A failure before the new id is taken must never cancel the entry of the job's previous label.
    FEtiqueta.idLoteEntradaGerado = QVariant();
    // The id comes first: the entry insert, the internal-label ties and the automatic-production
    // row all bind `idLoteEntradaGerado`.
    try {
        FEtiqueta.idLoteEntradaGerado = ProximoSequencial(QStringLiteral("orvel_pcp.sq_lote_entrada"));
        InsereLoteEntrada();
        // The earlier entry is reprocessed only after the new entry's row is inserted.
        if (FEtiqueta.reprocessamento == 1)
            ReprocessaLoteAnterior();
        if (FComEtiquetasInternas)
            VinculaEtiquetasInternas();
        if (FEtiqueta.geraProducaoAutomatica)
            InsereProducaoAutomatica();
    } catch (const EAbort&) {
        // A job abort raised inside is passed on untouched, so it never triggers a second
        // cancellation.
        throw;
    } catch (const Exception& e) {
        const QString mensagem = kProblemasEtiqueta + e.Message();
        Mensagem(mensagem, 12, true);
        // If the sequence itself failed, `idLoteEntradaGerado` is still empty and the cancellation
        // statements bind NULL as the entry id.
        CancelaEtiqueta(MotivoCancelamento::LoteEntrada + mensagem);
        // Reached only when the cancellation succeeded; an exception thrown by CancelaEtiqueta
        // leaves this handler instead of EAbort.
        throw EAbort();
    }
}

void TEntradaProducaoEtiqueta::InsereLoteEntrada() {
    const TEtiqueta& e = FEtiqueta;
    TQuery q(FBanco);
    q.PreparaNoServidor = true; // once per label
    q.SQL << SqlInsereLoteEntrada;
    const auto p = [&q](const char* nome) -> TParam& { return q.ParamByName(QLatin1String(nome)); };
    // Bound through Real, so an entry id that was never taken goes as NULL.
    Real(p("id_lote_entrada"), e.idLoteEntradaGerado);
    p("numero_caixa").SetAsString(e.numeroCaixa);
    p("data_producao").SetAsDateTime(e.dataProducao);
    p("sequencial_produto").SetAsFloat(e.sequencialProduto);
    p("peso").SetAsFloat(double(e.pesoLiquido));
    p("tipo_movimento").SetAsFloat(e.tipoMovimento);
    p("especie_movimento").SetAsString(e.especieMovimento);
    p("id_parametro_lote").SetAsFloat(e.idParametroLote);
    p("data_validade").SetAsDateTime(e.dataValidade);
    p("quantidade").SetAsInteger(e.qtdPC);
    // QVariant fields go through Real or Texto and may be NULL; plain fields are always bound with
    // their value.
    Real(p("tipo_embalagem"), e.tipoEmbalagem);
    p("tara_total").SetAsFloat(double(e.tara));
    p("reimpressao").SetAsInteger(e.reimpressao);
    p("producao").SetAsInteger(e.producao);
    p("reprocessamento").SetAsInteger(e.reprocessamento);
    p("tara_embalagem").SetAsFloat(double(e.taraEmbalagem));
    p("tara_caixa").SetAsFloat(double(e.taraCaixa));
    Real(p("id_tabela_pcp"), e.idTabelaPcp);
    Real(p("id_idioma"), e.idIdioma);
    Real(p("id_item_tabela_pcp"), e.idItemTabelaPcp);
    p("data_impressa").SetAsDateTime(e.dataImpressa);
    // The statement has no date_trunc for data_abate and data_congelamento, so the day is taken
    // here on the client.
    Data(p("data_abate"), e.dataAbate, true);
    Real(p("id_lote_anterior"), e.idLoteAnteriorRep);
    Data(p("data_congelamento"), e.dataCongelamento, true);
    Texto(p("sexo"), e.sexo);
    p("codigo_sif").SetAsString(e.codigoSif);
    Real(p("id_local_producao"), e.idLocalProducao);
    p("id_linha_producao").SetAsFloat(double(e.idLinhaProducao));
    Real(p("id_ordem_venda"), e.idOrdemVenda);
    Real(p("sequencial_pedido"), e.sequencialPedido);
    Real(p("id_pallet"), e.idPallet);
    p("nome_terminal").SetAsString(e.nomeTerminal);
    // These keys default to 0 in the record, and 0 is sent as NULL.
    RealOuNuloSeZero(p("peso_padrao_real"), e.pesoPadraoReal);
    RealOuNuloSeZero(p("id_processo"), e.idProcesso);
    p("agruparprocesso").SetAsString(e.agruparProcesso);
    // The boolean is written as the smallint 1 or 0.
    p("utiliza_processo_producao").SetAsInteger(e.utilizaProcessoProducao ? 1 : 0);
    p("qtde_vara").SetAsFloat(e.qtdeVara);
    RealOuNuloSeZero(p("id_recipiente_industrial"), e.idRecipienteIndustrial);
    p("tara_total_vara").SetAsFloat(e.taraTotalVara);
    p("peso_recipiente").SetAsFloat(e.pesoRecipiente);
    RealOuNuloSeZero(p("id_recepcao_origem"), e.idRecepcaoOrigem);
    RealOuNuloSeZero(p("id_rastreio_origem"), e.idRastreioOrigem);
    q.ExecSQL();
}

// The box reprocesses an earlier entry: that one is marked reprocessed and cancelled and leaves
// the stock through the lot account, all in one statement.
void TEntradaProducaoEtiqueta::ReprocessaLoteAnterior() {
    TQuery q(FBanco);
    q.SQL << SqlReprocessaLoteEntrada;
    // An empty idLoteAnteriorRep reaches the database function as NULL.
    Real(q.ParamByName(QStringLiteral("id_lote_entrada")), FEtiqueta.idLoteAnteriorRep);
    q.ExecSQL();
}

void TEntradaProducaoEtiqueta::VinculaEtiquetasInternas() {
    TQuery q(FBanco);
    q.SQL << SqlVinculaEtiquetaInterna;
    // One prepared query is reused; its parameters are rebound and it is executed once per
    // internal label, so an empty list sends nothing.
    for (const double id : std::as_const(FEtiquetasInternas)) {
        Real(q.ParamByName(QStringLiteral("ID_LOTE_ENTRADA")), FEtiqueta.idLoteEntradaGerado);
        q.ParamByName(QStringLiteral("ID_ETIQUETA_INTERNA")).SetAsFloat(id);
        q.ExecSQL();
    }
    // The caller's dataset shows the labels now tied; it is reopened on its own thread.
    if (TQuery* interna = FEtiqueta.Q_EtiquetaInterna; interna && FAmbiente.Sincroniza)
        FAmbiente.Sincroniza([interna] {
            interna->Close();
            interna->Open();
        });
}

void TEntradaProducaoEtiqueta::InsereProducaoAutomatica() {
    const TEtiqueta& e = FEtiqueta;
    double id = 0;
    {
        // The sequence value is read in its own scope, so that query is released before the insert
        // runs.
        TQuery q(FBanco);
        q.SQL << SqlSequenciaProducaoAutomatica;
        q.Open();
        id = q.FieldByName(QStringLiteral("id_producao_automatica")).AsFloat();
    }
    TQuery q(FBanco);
    q.SQL << SqlInsereProducaoAutomatica;
    const auto p = [&q](const char* nome) -> TParam& { return q.ParamByName(QLatin1String(nome)); };
    p("id_producao_automatica").SetAsFloat(id);
    p("id_linha_producao").SetAsFloat(double(e.idLinhaProducao));
    // PreEtiquetaID is bound as is; 0 is sent as 0, not NULL.
    p("id_pre_etiqueta").SetAsFloat(e.PreEtiquetaID);
    Real(p("id_lote_entrada"), e.idLoteEntradaGerado);
    p("data_producao").SetAsDateTime(e.dataProducao);
    p("string_plc").SetAsString(StringEquipamento(e));
    // Fixed text written as the row's message.
    p("mensagem_erro").SetAsString(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
    Real(p("id_tabela_pcp"), e.idTabelaPcp);
    q.ExecSQL();
    // The record keeps the equipment reading: every further label of the job is written with it.
}

// ---- Pieces per slaughter lot -------------------------------------------------------------------

void TEntradaProducaoEtiqueta::GravaLoteEntradaLoteAbate(bool etiquetaValida) {
    // An invalid label leaves listaLoteAbate untouched for the caller.
    if (!etiquetaValida)
        return;
    try {
        TQuery q(FBanco);
        q.SQL << SqlGravaLoteEntradaLoteAbate;
        // Items are consumed from the front and each is removed only after its statement ran. Two
        // items of lot 9 with 10 and 5 pieces make one row of 10 that grows to 15 through the
        // on-conflict update.
        while (!FEtiqueta.listaLoteAbate.isEmpty()) {
            // A copy, since the item is removed from the list after the statement.
            const TLoteAbate item = FEtiqueta.listaLoteAbate.first().second;
            // A key for every item, whether it makes a row or adds to one.
            const double id = ProximoSequencial(QStringLiteral("ORVEL_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE"));
            Real(q.ParamByName(QStringLiteral("QUANTIDADE_PECA")), item.quantidadePeca);
            q.ParamByName(QStringLiteral("ID_LOTE_ENTRADA_LOTE_ABATE")).SetAsFloat(id);
            Real(q.ParamByName(QStringLiteral("ID_LOTE_ENTRADA")), FEtiqueta.idLoteEntradaGerado);
            Real(q.ParamByName(QStringLiteral("ID_LOTE_ABATE")), item.idLoteAbate);
            q.ExecSQL();
            FEtiqueta.listaLoteAbate.removeFirst();
        }
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        const QString mensagem = kProblemasEtiqueta + e.Message();
        Mensagem(mensagem, 12, true);
        // The unwritten items are dropped before the cancellation, so they are not written by a
        // later call.
        FEtiqueta.listaLoteAbate.clear();
        CancelaEtiqueta(MotivoCancelamento::LoteAbate + mensagem);
        throw EAbort();
    }
}

// ---- Shelf position -----------------------------------------------------------------------------

bool TEntradaProducaoEtiqueta::OcupaPrateleira() {
    QString falha;
    try {
        TQuery q(FBanco);
        q.SQL << SqlOcupaPrateleira;
        q.ParamByName(QStringLiteral("tipo_prateleira")).SetAsString(FEtiqueta.tipoPrateleira);
        q.ParamByName(QStringLiteral("sequencial_produto")).SetAsFloat(FEtiqueta.sequencialProduto);
        q.ParamByName(QStringLiteral("numero_caixa")).SetAsString(FEtiqueta.numeroCaixa);
        // ocupa_prateleira is called through a select, hence Open rather than ExecSQL.
        q.Open();
        return true;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // Only the text is kept; the query is already destroyed when the cancellation starts.
        falha = e.Message();
    }
    // The entry is gone with its shelf: a label for it would name a box the stock does not have.
    const QString mensagem =
        QStringLiteral("Etiqueta não impressa: problemas ao ocupar a prateleira da caixa ") +
        FEtiqueta.numeroCaixa + QStringLiteral("! \r") + falha;
    try {
        // The reason carries "01-" and the failure's text, without the operator message.
        CancelaEtiqueta(MotivoCancelamento::Prateleira + falha);
    } catch (const Exception& e) {
        // The operator is told about both failures, and the cancellation's own exception is
        // rethrown instead of returning false.
        Mensagem(mensagem + QStringLiteral("\rA entrada da caixa não foi cancelada: ") + e.Message(), 12,
                 true);
        throw;
    }
    Mensagem(mensagem, 12, true);
    // The caller must not print the label.
    return false;
}

// ---- Cancellation -------------------------------------------------------------------------------

void TEntradaProducaoEtiqueta::CancelaEtiqueta(const QString& motivo) {
    const TEtiqueta& e = FEtiqueta;
    // With none of the three switches set, nothing is logged and no transaction is opened.
    if (!e.atualizaPrateleira && !e.geraLoteEntrada && e.reprocessamento != 1)
        return;
    qCInfo(lcEtiquetas).noquote() << "etiqueta cancelada: caixa" << e.numeroCaixa << "motivo" << motivo;
    // Shelf, entry and reprocessing come back together or not at all.
    TTransacao transacao(FBanco);
    if (e.atualizaPrateleira) {
        TQuery q(FBanco);
        q.SQL << SqlLiberaPrateleira;
        // An empty `idLoteEntradaGerado` (no entry taken) binds NULL.
        Real(q.ParamByName(QStringLiteral("id_lote_entrada")), e.idLoteEntradaGerado);
        q.ExecSQL();
    }
    if (e.geraLoteEntrada) {
        TQuery q(FBanco);
        q.SQL << SqlCancelaLoteEntrada;
        Real(q.ParamByName(QStringLiteral("id_lote_entrada")), e.idLoteEntradaGerado);
        q.ParamByName(QStringLiteral("motivo")).SetAsString(motivo);
        q.ExecSQL();
    }
    if (e.reprocessamento == 1) {
        TQuery q(FBanco);
        q.SQL << SqlDesfazReprocessamento;
        // The reprocessing is undone on the earlier entry (idLoteAnteriorRep), not on the new one.
        Real(q.ParamByName(QStringLiteral("id_lote_entrada")), e.idLoteAnteriorRep);
        q.ExecSQL();
    }
    transacao.Commit();
}

// ---- Slaughter record ---------------------------------------------------------------------------

void TEntradaProducaoEtiqueta::MarcaImpressaoRegistroAbate() {
    // A copy of the record; the lambda captures this copy by reference.
    const TEtiqueta e = FEtiqueta;
    // Marks the carcass's records; `condicao` narrows them. Returns how many were marked.
    const auto marca = [&](const QString& atribuicao, const QString& condicao) {
        TQuery q(FBanco);
        q.SQL << QStringLiteral("UPDATE ORVEL_PEC.REGISTRO_ABATE") << atribuicao << kRegistroAbateDaCarcaca
              << condicao;
        q.ParamByName(QStringLiteral("CRACHA")).SetAsString(e.cracha);
        Data(q.ParamByName(QStringLiteral("DATA_ABATE")), e.dataAbate, true);
        Real(q.ParamByName(QStringLiteral("CODIGO_EMPRESA")), e.codigoEmpresa);
        q.ExecSQL();
        // The count tells the caller whether any record matched the condition.
        return q.RowsAffected();
    };
    const QString imprimiu = QStringLiteral("   SET IMPRIMIU = 1");
    // A second copy counts only for records already printed; one never printed is printed now.
    if (e.seta2ViaImpressa &&
        marca(QStringLiteral("   SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = TRIM(SESSION_USER)"),
              QStringLiteral("   AND COALESCE(IMPRIMIU, 0) = 1")) > 0)
        return;
    // An empty condition marks every record of the carcass.
    marca(imprimiu, QString());
}

// ---- Second copies -----------------------------------------------------------------------------

void TEntradaProducaoEtiqueta::RegistraSegundaVia() {
    {
        TQuery q(FBanco);
        // Marks every entry with this box number, not one entry id.
        q.SQL << QStringLiteral("update orvel_pcp.lote_entrada set segunda_via = 1 where numero_caixa = :numero_caixa");
        q.ParamByName(QStringLiteral("numero_caixa")).SetAsString(FEtiqueta.numeroCaixa);
        q.ExecSQL();
    }
    TQuery q(FBanco);
    q.SQL << QStringLiteral("INSERT INTO ORVEL_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO)")
          << QStringLiteral("VALUES (:ID_LOTE_ENTRADA, :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)");
    auto real = [](TParam& p, const QVariant& v) {
        if (v.isNull())
            p.Clear();
        else
            p.SetAsFloat(v.toDouble());
    };
    // Uses idLoteEntrada, the entry given in the record, not the one GravaLoteEntrada generates.
    real(q.ParamByName(QStringLiteral("ID_LOTE_ENTRADA")), FEtiqueta.idLoteEntrada);
    real(q.ParamByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA")), FEtiqueta.idMotivoSegundaVia);
    q.ParamByName(QStringLiteral("ESTACAO")).SetAsString(FEtiqueta.nomeTerminal);
    q.ExecSQL();
}

void TEntradaProducaoEtiqueta::DesmarcaSegundaVia() {
    TQuery q(FBanco);
    // Clears the mark on every entry with this box number; the SEGUNDA_VIA row written by
    // RegistraSegundaVia is left in place.
    q.SQL << QStringLiteral("update orvel_pcp.lote_entrada set segunda_via = 0 where numero_caixa = :numero_caixa");
    q.ParamByName(QStringLiteral("numero_caixa")).SetAsString(FEtiqueta.numeroCaixa);
    q.ExecSQL();
}
