/*
 * Writes an accepted box into the database inside its transaction. TravaPreEtiqueta locks the
 * pre-label and checks again that no other station has registered it or taken it as a sample.
 * Executa then numbers the box, inserts its stock entry, lets validation close the order item and
 * writes the success row through TProducaoAutomatica. Both return at once when the box already
 * carries an error (vERRO), so a refusal set earlier skips every later step. CaixaGravada looks
 * afterwards for the box's own entry, and each statement is prepared once and reopened per box.
 */
#include "RegistroCaixa.h"

#include "CodigosErro.h"
#include "ComandosMotor.h"
#include "Database.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "LinhaProducao.h"
#include "Query.h"
#include "Rotinas.h"
#include "SqlRegistroCaixa.h"
#include "SqlValidacaoCaixa.h"
#include "U_GeraEtiquetaProducao.h"
#include "U_ORVEL.h"
#include "ValidacaoCaixa.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

const QString MensagemCaixaRegistrada = QStringLiteral("Gerado Lote Entrada");

namespace {

// A null or invalid variant clears the parameter, so an absent date is stored as SQL null. Any
// other variant's double value is set as the date-time.
void DataOuNulo(TParam& p, const QVariant& data) {
    if (data.isNull() || !data.isValid())
        p.Clear();
    else
        p.SetAsDateTime(data.toDouble());
}

} // namespace

// ---- the station's log ---------------------------------------------------------------------------

TProducaoAutomatica::TProducaoAutomatica() : Q_InsereProducao_Automatica(ComandoPreparado(SqlInsereProducaoAutomatica)) {}

TProducaoAutomatica::~TProducaoAutomatica() = default;

// Binds every column of the log row and opens the statement as a query. The first field of its
// result is taken as the new row's id. Dates go through DataOuNulo, so a box without a production
// date is logged with a null date.
double TProducaoAutomatica::Grava(const QVariant& idLinha, const QVariant& idPreEtiqueta, const QVariant& idLoteEntrada,
                                  const QVariant& dataProducao, const QVariant& stringPlc, const QString& mensagem,
                                  const QVariant& idTabelaPcp) {
    TQuery& q = *Q_InsereProducao_Automatica;
    q.ParamByName(QStringLiteral("id_linha_producao")).SetAsVariant(idLinha);
    q.ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsVariant(idPreEtiqueta);
    q.ParamByName(QStringLiteral("id_lote_entrada")).SetAsVariant(idLoteEntrada);
    DataOuNulo(q.ParamByName(QStringLiteral("data_producao")), dataProducao);
    q.ParamByName(QStringLiteral("string_plc")).SetAsVariant(stringPlc);
    q.ParamByName(QStringLiteral("mensagem_erro")).SetAsString(mensagem);
    q.ParamByName(QStringLiteral("id_tabela_pcp")).SetAsVariant(idTabelaPcp);
    q.Open();
    const double id = q.Fields(0).AsFloat();
    // Closing after reading the id leaves the prepared statement ready for the next row.
    q.Close();
    return id;
}

// ---- registration --------------------------------------------------------------------------------

TRegistroCaixa::TRegistroCaixa(const TContextoEstacao& estacao, TLinhaProducao& linha, TValidacaoCaixa& validacao,
                               TProducaoAutomatica& producaoAutomatica)
    : FEstacao(estacao), FLinha(linha), FValidacao(validacao), FProducaoAutomatica(producaoAutomatica),
      Q_TravaPreEtiqueta(ComandoPreparado(SqlTravaPreEtiqueta)), Q_CaixaRegistrada(ComandoPreparado(SqlCaixaRegistrada)),
      Q_InsereLoteEntrada(ComandoPreparado(SqlInsereLoteEntrada)),
      Q_NumeracaoCaixa(ComandoPreparado(SqlNumeracaoCaixa)) {}

TRegistroCaixa::~TRegistroCaixa() = default;

void TRegistroCaixa::TravaPreEtiqueta(TCaixaProducao& c) {
    if (!c.vERRO.isEmpty())
        return;
    // The lock only holds until the transaction ends, so outside one it would protect nothing and
    // two stations could register the same pre-label.
    if (!Databases::Busca(QStringLiteral("Data_Base")).EmTransacao())
        throw Exception(QStringLiteral("O registro da caixa deve rodar dentro de uma transação."));
    const double idPreEtiqueta = TextoParaReal(c.FNumeroCaixa, 0);
    Q_TravaPreEtiqueta->ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsFloat(idPreEtiqueta);
    Q_TravaPreEtiqueta->Open();
    const TRegistro preEtiqueta = CopiaRegistro(*Q_TravaPreEtiqueta);
    Q_TravaPreEtiqueta->Close();
    // When the lock returns a row, its "agora" value becomes the box's transaction time. Executa
    // later stores the label date through AgoraDaTransacao with it.
    if (!preEtiqueta.Vazio())
        c.agoraTransacao = DataDoCampo(preEtiqueta.Valor(QStringLiteral("agora"))).toDouble();
    Q_CaixaRegistrada->ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsFloat(idPreEtiqueta);
    Q_CaixaRegistrada->Open();
    // Any row for this pre-label counts as already registered, whichever stock entry it points to.
    const bool registrada = !Q_CaixaRegistrada->IsEmpty();
    Q_CaixaRegistrada->Close();
    if (registrada) {
        Anote(QStringLiteral("registro"), QStringLiteral("registrada_por_outra_estacao"));
        c.vERRO = ERROR_0005;
        // Returning here skips the sample check: the box already has its refusal.
        return;
    }
    // Validation read the pre-label before the lock: another station may have taken the box as a
    // sample since. Such a box is refused as validation refuses it, never placed again or registered.
    if (preEtiqueta.Valor(QStringLiteral("amostra")).toString() == QLatin1String("S")
        && preEtiqueta.Valor(QStringLiteral("data_coleta_amostra")).isNull()) {
        // A sample whose collection date is still null marks the claim. ERROR_0018 then makes
        // Executa skip the box.
        Anote(QStringLiteral("registro"), QStringLiteral("amostra_de_outra_estacao"));
        c.vERRO = ERROR_0018;
    }
}

bool TRegistroCaixa::CaixaGravada(const TCaixaProducao& c) {
    Q_CaixaRegistrada->ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsFloat(TextoParaReal(c.FNumeroCaixa, 0));
    Q_CaixaRegistrada->Open();
    bool gravada = false;
    // Every row of the pre-label is scanned. The answer is true only when one row carries this
    // box's own entry id, compared exactly as a double; another entry for the same pre-label gives
    // false.
    for (Q_CaixaRegistrada->First(); !Q_CaixaRegistrada->Eof(); Q_CaixaRegistrada->Next())
        gravada = gravada || Q_CaixaRegistrada->FieldByName(QStringLiteral("id_lote_entrada")).AsFloat() == c.vIdLoteEntrada;
    Q_CaixaRegistrada->Close();
    return gravada;
}

void TRegistroCaixa::NumeraCaixa(TCaixaProducao& c) {
    TQuery& q = *Q_NumeracaoCaixa;
    q.ParamByName(QStringLiteral("tipo_movimento")).SetAsVariant(c.tipo_movimento);
    q.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(c.vEmpresa);
    // The numbering statement, keyed by movement type and company, supplies the entry id, the
    // species, the mask, the factory flag and the next sequence value in one row.
    q.Open();
    const TRegistro numeracao = CopiaRegistro(q);
    q.Close();
    c.vIdLoteEntrada = numeracao.Valor(QStringLiteral("id_lote_entrada")).toDouble();
    const QVariant especie = numeracao.Valor(QStringLiteral("codigo_especie"));
    c.especie_movimento = especie.isNull() ? QString() : especie.toString();

    QString mascara = numeracao.Valor(QStringLiteral("formato_numero_caixa")).toString();
    // A company without its own mask gets an eight-digit zero mask.
    if (mascara.isEmpty())
        mascara = QStringLiteral("00000000");
    // The box's line was read by the line check of this box.
    const QString fabrica = FLinha.Registro().Valor(QStringLiteral("codigo_fabrica")).toString();
    // Only a value of exactly 1 passes the factory code to the formatter. Any other value passes
    // null, and the number carries no factory code.
    const bool imprimeEmpresa = numeracao.Valor(QStringLiteral("imprime_empresa")).toInt() == 1;
    // A box number that cannot be formed (a factory code missing or not a number) leaves the box
    // without one; it is still registered, and the station goes on with the next box.
    try {
        c.numeroCaixa = FormataNumeroCaixa(mascara, numeracao.Valor(QStringLiteral("sequencia_caixa")).toDouble(),
                                           imprimeEmpresa ? &fabrica : nullptr);
    } catch (const Exception& e) {
        qCWarning(lcEngine).noquote() << "número da caixa não gerado, linha" << c.vLinhaProducao << ":" << e.Message();
        // Cleared so that no value left from before is inserted as this box's number.
        c.numeroCaixa.clear();
    }
}

// The order matters. The number and entry id come first because both the insert and the success
// row use vIdLoteEntrada. The success row is written last, so it exists only for a box whose entry
// was inserted in the same transaction.
void TRegistroCaixa::Executa(TCaixaProducao& c) {
    if (!c.vERRO.isEmpty())
        return;
    // 1-3. The entry's id, the movement's species and the box number.
    Monitore(QStringLiteral("Gerando Numero Caixa"));
    NumeraCaixa(c);
    Monitore(QStringLiteral("Gerado Numero Caixa:") + c.numeroCaixa);
    Anote(QStringLiteral("registro.lote_entrada"), c.vIdLoteEntrada);
    Anote(QStringLiteral("registro.numero_caixa"), c.numeroCaixa);

    // 4. The stock entry.
    const TRegistro& p = c.DetalhesProduto;
    TQuery& q = *Q_InsereLoteEntrada;
    // Binds each column by its Latin-1 name, so every line names its parameter once.
    const auto param = [&](const char* nome) -> TParam& { return q.ParamByName(QString::fromLatin1(nome)); };
    param("id_lote_entrada").SetAsFloat(c.vIdLoteEntrada);
    param("numero_caixa").SetAsString(c.numeroCaixa);
    DataOuNulo(param("data_producao"), c.data_producao);
    param("sequencial_produto").SetAsFloat(StrToFloat(c.FSequencialProduto));
    param("peso").SetAsFloat(c.Peso_Gravar);
    param("tipo_movimento").SetAsVariant(c.tipo_movimento);
    param("especie_movimento").SetAsString(c.especie_movimento);
    DataOuNulo(param("data_validade"), c.data_Validade);
    // The pieces text is trimmed before conversion because it may carry padding around the count.
    param("quantidade").SetAsInteger(StrToInt(c.FPecas.trimmed()));
    // The packaging type is the constant 1 for every box.
    param("tipo_embalagem").SetAsInteger(1);
    param("tara_total").SetAsFloat(c.p_tara);
    param("reprocessamento").SetAsInteger(c.reprocessa ? 1 : 0);
    param("reimpressao").SetAsInteger(c.reimpressao ? 1 : 0);
    param("codigo_almoxarifado").SetAsFloat(c.codigo_almoxarifado);
    param("tara_embalagem").SetAsFloat(c.tara_embalagem);
    param("tara_caixa").SetAsFloat(c.peso_embalagem_externa);
    // The label date is the transaction time that TravaPreEtiqueta read, not the station's clock.
    param("data_etiqueta").SetAsDateTime(AgoraDaTransacao(c));
    param("id_idioma").SetAsFloat(c.idioma_padrao);
    DataOuNulo(param("data_impressa"), c.data_impressa);
    param("sexo").SetAsString(c.sexo);
    param("origem").SetAsString(c.Origem);
    param("nome_terminal").SetAsString(FEstacao.NomeEstacao);
    param("id_tabela_pcp").SetAsFloat(c.idOrdemProducao);
    param("id_item_tabela_pcp").SetAsFloat(c.idItemTabelaPcp);
    param("id_parametro_lote").SetAsFloat(c.parametro_lote);
    param("id_linha_producao").SetAsInteger(c.vLinhaProducao);
    // The SIF code is stored as its decimal text.
    param("codigo_sif").SetAsString(QString::number(c.codigoSIF));
    param("id_ordem_venda").SetAsVariant(p.Valor(QStringLiteral("id_ordem_venda")));
    // A null slaughter date stays null. Any other date is passed through DateOf before binding.
    DataOuNulo(param("data_abate"), c.data_abate.isNull() ? QVariant() : QVariant(DateOf(c.data_abate.toDouble())));
    param("peso_padrao_real").SetAsFloat(c.vPesoPadraoReal);
    param("id_processo").SetAsFloat(c.vIdProcesso);
    q.ExecSQL();

    // 5. The order item is concluded once its quantity is produced.
    FValidacao.VerificaQuantidadeProduzida(c);

    // 6. The success row: what the already-registered check of every later reading looks for.
    c.idProducaoAutomatica =
        FProducaoAutomatica.Grava(c.vLinhaProducao, TextoParaReal(c.FNumeroCaixa, 0), c.vIdLoteEntrada, c.data_producao,
                                  c.FRetorno, MensagemCaixaRegistrada,
                                  c.numero_op.isEmpty() ? QVariant() : QVariant(c.numero_op));
}
