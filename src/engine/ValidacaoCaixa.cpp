/*
 * Validates one box read from the production line and fills the box record with what a later
 * registration needs, or with the first error code found. Executa slices the reading text at fixed
 * positions into product code, pre-label id, temperature, line type, pieces and grams. It then
 * loads the pre-label, resolves the order, the product details, the dates, the expiry and the
 * tare, and checks pieces and net weight against the item's limits. Each step runs only while
 * c.vERRO is still empty. The methods share FParametros, FParametrosDaCaixa, FOrdemProducao and
 * FPreEtiquetaOP, so BuscaOrdemProducao or the pre-label branch must run before CalculaDatas and
 * CalculaTara read them.
 */
#include "ValidacaoCaixa.h"

#include "CodigosErro.h"
#include "ComandosMotor.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "LeituraEquipamento.h"
#include "LinhaProducao.h"
#include "Query.h"
#include "Rotinas.h"
#include "SqlEstacao.h"
#include "SqlValidacaoCaixa.h"
#include "U_ORVEL.h"

#include <QDateTime>
#include <QHash>

namespace {

// A value counts as missing when it is null or holds no value at all, so database nulls and absent
// fields are treated alike.
bool Nulo(const QVariant& v) { return v.isNull() || !v.isValid(); }

// A box's date (a day count, or null) as a date for the decision record.
QVariant ComoData(const QVariant& v) { return Nulo(v) ? QVariant() : QVariant(DateTimeToQt(v.toDouble())); }

// "A text that is not a number fails the cycle": the conversion's own message names the text.
double Numero(const QString& texto) { return StrToFloat(texto.trimmed()); }
// Trims before converting, so a padded reading such as " 8" is read as 8. Step 12, the tare and
// the piece control all take the count of pieces through this conversion.
int Inteiro(const QString& texto) { return StrToInt(texto.trimmed()); }

} // namespace

// Each statement is prepared once here and reused for every box by rebinding its parameters.
// FParametros starts as the station's parameters until AbreParametros replaces them with a
// company's row.
TValidacaoCaixa::TValidacaoCaixa(const TContextoEstacao& estacao, TLinhaProducao& linha)
    : FEstacao(estacao), FLinha(linha), FParametros(estacao.Parametros) {
    Q_Parametros = ComandoPreparado(SqlParametros);
    Q_DetalhesProduto = ComandoPreparado(SqlDetalhesProduto);
    Q_OrdemProducao = ComandoPreparado(SqlOrdemProducao);
    Q_PreEtiquetaOP = ComandoPreparado(SqlPreEtiquetaOP);
    Q_Prioridade_OP = ComandoPreparado(SqlPrioridadeOP);
    Q_OrdemProducaoDefault = ComandoPreparado(SqlOrdemProducaoDefault);
    Q_Tara = ComandoPreparado(SqlTara);
    Q_ValidarEtiqueta = ComandoPreparado(SqlValidarEtiqueta);
    Q_PreEtiquetaCaixa = ComandoPreparado(SqlPreEtiquetaCaixa);
    Q_ClausulaOrdens = ComandoPreparado(SqlClausulaOrdens);
    Q_EstadoItem = ComandoPreparado(SqlEstadoItem);
    Q_ControlePecaMercadoInterno = ComandoPreparado(SqlControlePecaMercadoInterno);
    Q_ControlePecaOrdemVenda = ComandoPreparado(SqlControlePecaOrdemVenda);
    Q_QuantidadeProduzida = ComandoPreparado(SqlQuantidadeProduzida);
    Q_ConcluiItem = ComandoPreparado(SqlConcluiItem);
    Q_ItensDoProdutoNaOrdem = ComandoPreparado(SqlItensDoProdutoNaOrdem);
}

TValidacaoCaixa::~TValidacaoCaixa() = default;

void TValidacaoCaixa::Executa(TCaixaProducao& c) {
    // Cleared for every box, so that CalculaDatas rereads the company parameters unless
    // BuscaOrdemProducao already read them for this box.
    FParametrosDaCaixa = false;
    // 1. Product code: the number in positions 1-9. A code that is no number was not read.
    const QString codigo = c.FRetorno.mid(0, 9).trimmed();
    double produto = 0;
    // The code round-trips through a number, so leading zeros are dropped: "000012345" is stored
    // as "12345". A code that does not parse is stored empty, and both empty and "0" give
    // ERROR_0001.
    c.FCodigoProduto = TryStrToFloat(codigo, produto) ? FloatToStr(produto) : QString();
    if (c.FCodigoProduto.isEmpty() || c.FCodigoProduto == QLatin1String("0"))
        c.vERRO = ERROR_0001;

    // 2. Pre-label id.
    if (c.vERRO.isEmpty()) {
        // Characters 10 to 19. The untrimmed text is kept as the box number, and a blank or
        // all-zero id is refused.
        const QString id = c.FRetorno.mid(9, 10);
        if (id.trimmed().isEmpty() || id == QLatin1String("0000000000"))
            c.vERRO = ERROR_0001;
        else
            c.FNumeroCaixa = id;
    }
    // Converted once here, with 0 when the text is no number, and bound as the pre-label query's
    // key below.
    const double idPreEtiqueta = TextoParaReal(c.FNumeroCaixa, 0);

    // 3-5 read together: a box whose pre-label already has a stock entry, the pre-label and its line,
    // the inspection code of the box's company.
    TRegistro pe;
    if (c.vERRO.isEmpty()) {
        Q_PreEtiquetaCaixa->ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsFloat(idPreEtiqueta);
        Q_PreEtiquetaCaixa->Open();
        pe = CopiaRegistro(*Q_PreEtiquetaCaixa);
        Q_PreEtiquetaCaixa->Close();
        // A value of 1 means the pre-label already has a stock entry, so the box would be
        // registered twice.
        if (pe.Valor(QStringLiteral("registrada")).toInt() == 1)
            c.vERRO = ERROR_0005;
    }

    // 4. Pre-label and line.
    if (c.vERRO.isEmpty()) {
        // No pre-label row was found for the id, so the box cannot be tied to a line or an order.
        if (Nulo(pe.Valor(QStringLiteral("id_pre_etiqueta")))) {
            c.vERRO = ERROR_0004;
        } else {
            c.vLinhaProducao = pe.Valor(QStringLiteral("id_linha_producao")).toInt();
            c.vEmpresa = pe.Valor(QStringLiteral("codigo_empresa")).toDouble();
            c.vPreEtiquetaOP = pe.Valor(QStringLiteral("id_tabela_pcp")).toInt();
            // Runs only after the box's line, company and pre-label order have been set from the
            // pre-label row.
            FLinha.Verifica(c);
            Anote(QStringLiteral("linha"), c.vLinhaProducao);
            Anote(QStringLiteral("empresa"), c.vEmpresa);
            Anote(QStringLiteral("pre_etiqueta.op"), c.vPreEtiquetaOP);
            Anote(QStringLiteral("linha.op_da_pre_etiqueta"), c.vEtiquetaOP);
            // A sample that was never collected is refused even on a refused line.
            if (pe.Valor(QStringLiteral("amostra")).toString() == QLatin1String("S")
                && Nulo(pe.Valor(QStringLiteral("data_coleta_amostra"))))
                c.vERRO = ERROR_0018;
        }
    }

    // 5. Inspection code of the box's company.
    if (c.vERRO.isEmpty())
        c.codigoSIF = Nulo(pe.Valor(QStringLiteral("sif"))) ? 0 : pe.Valor(QStringLiteral("sif")).toInt();

    // 6. Weight: grams from position 26, without their first "g".
    if (c.vERRO.isEmpty()) {
        // Character 20 is the temperature and character 21 is the line type.
        c.FTemperatura = c.FRetorno.mid(19, 1);
        c.FTipoLinha = c.FRetorno.mid(20, 1);
        // Everything from character 26 to the end is the weight text. Only its first "g" is
        // removed, so "12500g" becomes "12500".
        c.FPeso = c.FRetorno.mid(25);
        if (const qsizetype g = c.FPeso.indexOf(QLatin1Char('g')); g >= 0)
            c.FPeso.remove(g, 1);
        double gramas = 0;
        if (!TryStrToFloat(c.FPeso.trimmed(), gramas))
            gramas = 0;
        // Grams become kilograms: 12500 gives 12.5. Weight text that does not parse counts as 0
        // and therefore fails with ERROR_0002.
        c.Peso_Gravar = gramas / 1000;
        if (c.Peso_Gravar <= 0)
            c.vERRO = ERROR_0002;
    }

    // 7. Pieces; the PLC must always say how many. Pieces that are no number were not read, on any
    // line: the tare, the limits and the registration count them.
    if (c.vERRO.isEmpty()) {
        // Characters 23 and 24 of the reading.
        c.FPecas = c.FRetorno.mid(22, 2);
        bool numero = false;
        c.FPecas.trimmed().toInt(&numero);
        // On the Asuan belt "00" is refused as well. On other belts zero pieces pass this check
        // and meet the item's minimum in step 12.
        if (!numero || (FEstacao.Esteira == EsteiraAsuan && c.FPecas == QLatin1String("00")))
            c.vERRO = ERROR_0010;
    }

    // 8. Process and origin of the box's line.
    if (c.vERRO.isEmpty()) {
        // The line's process type becomes both the operation and v_origem. Only the mapped types
        // change Origem, and "D" maps to "P".
        c.Operacao = FLinha.Registro().Valor(QStringLiteral("tipo_processo")).toString();
        c.v_origem = c.Operacao;
        static const QHash<QString, QString> origens{{QStringLiteral("D"), QStringLiteral("P")},
                                                     {QStringLiteral("E"), QStringLiteral("E")},
                                                     {QStringLiteral("M"), QStringLiteral("M")},
                                                     {QStringLiteral("I"), QStringLiteral("I")},
                                                     {QStringLiteral("T"), QStringLiteral("T")}};
        // An operation that is not in the table leaves c.Origem as it already was.
        if (origens.contains(c.Operacao))
            c.Origem = origens.value(c.Operacao);
        Anote(QStringLiteral("operacao"), c.Operacao);
        Anote(QStringLiteral("origem"), c.Origem);
    }

    // 9. Warehouse: the selected process's, the line's, or else the box's own order's (known once
    // the order is resolved below).
    bool almoxarifadoDaOrdem = false;
    if (c.vERRO.isEmpty()) {
        // The selected process's warehouse wins when it is positive. Otherwise the line's
        // warehouse is used whenever it is not null, even when it is 0.
        const double processo = FEstacao.Processo.Valor(QStringLiteral("CODIGO_ALMOXARIFADO")).toDouble();
        const QVariant daLinha = FLinha.Registro().Valor(QStringLiteral("codigo_almoxarifado_producao"));
        if (processo > 0)
            c.codigo_almoxarifado = processo;
        else if (!Nulo(daLinha))
            c.codigo_almoxarifado = daLinha.toDouble();
        else
            almoxarifadoDaOrdem = true;
    }

    // 10. Flags of this station's boxes; the yield setting once per thread.
    if (c.vERRO.isEmpty()) {
        // These flags are reset for every box.
        c.producao = c.reprocessa = c.reimpressao = false;
        // The setting is read only while the box holds null. A missing setting is stored as 0.0,
        // so it is not read again.
        if (Nulo(c.utiliza_rendimento)) {
            const QVariant v = ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
            c.utiliza_rendimento = Nulo(v) ? QVariant(0.0) : QVariant(v.toDouble());
        }
    }

    // 11. Order item, product, dates and tare.
    if (c.vERRO.isEmpty())
        CarregaDetalhesProduto(c, c.FCodigoProduto);
    // Uses the same vEtiquetaOP test as CarregaDetalhesProduto, so the warehouse comes from the
    // order that was actually used.
    if (c.vERRO.isEmpty() && almoxarifadoDaOrdem) {
        const TRegistro& ordem = c.vEtiquetaOP < 1 ? FOrdemProducao : FPreEtiquetaOP;
        const QVariant daOrdem = ordem.Valor(QStringLiteral("codigo_almoxarifado"));
        // A missing warehouse is raised as an exception, not stored in vERRO, because no box can
        // be registered without one.
        if (Nulo(daOrdem))
            throw Exception(QStringLiteral("Almoxarifado da produção não definido: o processo, a linha %1 e a ordem de "
                                           "produção %2 não têm almoxarifado.")
                                .arg(c.vLinhaProducao)
                                .arg(c.numero_op));
        c.codigo_almoxarifado = daOrdem.toDouble();
    }
    if (c.vERRO.isEmpty())
        Anote(QStringLiteral("almoxarifado"), c.codigo_almoxarifado);

    // 12. Pieces against the item's limits.
    if (c.vERRO.isEmpty()) {
        // Example: with 12 pieces read, a minimum of 10 and a maximum of 11, the box fails with
        // ERROR_0012.
        const int pecas = Inteiro(c.FPecas);
        if (pecas < c.peca_minima)
            c.vERRO = ERROR_0011;
        else if (pecas > c.peca_maxima)
            c.vERRO = ERROR_0012;
    }

    // 13. Net weight against the limits, or the standard weight's window.
    if (c.vERRO.isEmpty()) {
        // Gross minus tare: 12.5 kg read with a 0.5 kg tare gives 12.0 kg net.
        c.Peso_Gravar = c.Peso_Gravar - c.p_tara;
        const TRegistro& p = c.DetalhesProduto;
        // Standard weight applies only when it is allowed and its type is "V". Otherwise the
        // item's plain weight limits apply.
        if (p.Valor(QStringLiteral("permite_peso_padrao")).toDouble() == 1
            && p.Valor(QStringLiteral("tipo_peso_padrao")).toString() == QLatin1String("V")) {
            const double liquido = p.Valor(QStringLiteral("peso_liquido")).toDouble();
            c.vPesoPadraoReal = c.Peso_Gravar;
            // Example: net weight 12, minimum variation 0.3 and maximum variation 0.5 give a
            // window of 11.7 to 12.5. A net of 12.2 passes and is replaced by the standard 12,
            // while 12.6 fails with ERROR_0015.
            c.pesopadraoMinimo = liquido - p.Valor(QStringLiteral("variacao_peso_padrao_minimo")).toDouble();
            c.pesopadraoMaximo = liquido + p.Valor(QStringLiteral("variacao_peso_padrao_maximo")).toDouble();
            Anote(QStringLiteral("peso_padrao.minimo"), c.pesopadraoMinimo);
            Anote(QStringLiteral("peso_padrao.maximo"), c.pesopadraoMaximo);
            Anote(QStringLiteral("peso_padrao.real"), c.vPesoPadraoReal);
            if (c.Peso_Gravar < c.pesopadraoMinimo || c.Peso_Gravar > c.pesopadraoMaximo)
                c.vERRO = ERROR_0015;
            else
                c.Peso_Gravar = liquido;
        } else if (c.Peso_Gravar < c.peso_minimo) {
            c.vERRO = ERROR_0008;
        } else if (c.Peso_Gravar > c.peso_maximo) {
            c.vERRO = ERROR_0009;
        }
        // Recorded even when one of the weight checks has just set an error, so the refused value
        // stays visible.
        Anote(QStringLiteral("peso_liquido"), c.Peso_Gravar);
    }

    // 14. Pieces still available from the raw material that entered production.
    if (c.vERRO.isEmpty() && !c.FCodigoProduto.trimmed().isEmpty() && c.utilizaControlePC) {
        // Runs only when CarregaDetalhesProduto enabled the piece control for this product and
        // line.
        Q_ValidarEtiqueta->ParamByName(QStringLiteral("CODIGO_PRODUTO")).SetAsString(c.FCodigoProduto.trimmed());
        Q_ValidarEtiqueta->ParamByName(QStringLiteral("ID_ITEM_TABELA_PCP"))
            .SetAsFloat(c.DetalhesProduto.Valor(QStringLiteral("id_item_tabela_pcp")).toDouble());
        Q_ValidarEtiqueta->Open();
        // When no row is returned the remaining quantity counts as 0, so any positive count of
        // pieces is refused.
        const double restante = Q_ValidarEtiqueta->IsEmpty()
                                    ? 0
                                    : Q_ValidarEtiqueta->FieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).AsFloat();
        Q_ValidarEtiqueta->Close();
        Anote(QStringLiteral("controle_pecas.restante"), restante);
        // Example: 10 pieces read with 8 remaining gives ERROR_0017. A reading of "00" never
        // exceeds the remaining quantity.
        if (Inteiro(c.FPecas) > restante)
            c.vERRO = ERROR_0017;
    }
}

// Resolves the order item, loads the product row and derives the dates, expiry, tare and piece
// control from them. Every early return leaves its reason in c.vERRO, and the caller's later steps
// then stop.
void TValidacaoCaixa::CarregaDetalhesProduto(TCaixaProducao& c, const QString& codigo) {
    // An empty code or "0" was already refused in Executa, so the method returns without touching
    // the box.
    if (codigo.isEmpty() || codigo == QLatin1String("0"))
        return;
    // Both order parameters are bound by whichever branch runs below, before the product and
    // origin parameters are bound.
    TParam& ordem = Q_DetalhesProduto->ParamByName(QStringLiteral("ORDEM_PRODUCAO"));
    TParam& item = Q_DetalhesProduto->ParamByName(QStringLiteral("ID_ITEM_TABELA_PCP"));
    // 1. The order item: searched for, or the pre-label's order.
    if (c.vEtiquetaOP < 1) {
        BuscaOrdemProducao(c, codigo);
        const double id = FOrdemProducao.Valor(QStringLiteral("ID_TABELA_PCP")).toDouble();
        // No order was chosen, so the detail query's order parameter is bound to 0 and the box
        // fails with ERROR_0006.
        if (id == 0) {
            ordem.SetAsFloat(0);
            c.idOrdemProducao = 0;
            c.vERRO = ERROR_0006;
            return;
        }
        ordem.SetAsFloat(id);
        c.idOrdemProducao = id;
        c.numero_op = FloatToStr(id);
        c.idItemTabelaPcp = FOrdemProducao.Valor(QStringLiteral("ID_ITEM_TABELA_PCP")).toDouble();
        item.SetAsFloat(c.idItemTabelaPcp);
    } else {
        // The line expects the pre-label's order, but the pre-label carries none.
        if (c.vPreEtiquetaOP == 0) {
            ordem.SetAsFloat(0);
            c.idOrdemProducao = 0;
            Anote(QStringLiteral("ordem.origem"), QStringLiteral("pre_etiqueta_sem_op"));
            c.vERRO = ERROR_0006;
            return;
        }
        ordem.SetAsFloat(c.vPreEtiquetaOP);
        c.idOrdemProducao = c.vPreEtiquetaOP;
        c.numero_op = QString::number(c.vPreEtiquetaOP);
        Q_PreEtiquetaOP->ParamByName(QStringLiteral("codigo_produto")).SetAsString(codigo);
        Q_PreEtiquetaOP->ParamByName(QStringLiteral("id_tabela_pcp")).SetAsFloat(c.vPreEtiquetaOP);
        Q_PreEtiquetaOP->Open();
        FPreEtiquetaOP = CopiaRegistro(*Q_PreEtiquetaOP);
        Q_PreEtiquetaOP->Close();
        Anote(QStringLiteral("ordem.origem"), QStringLiteral("pre_etiqueta"));
        // The pre-label's order offers no open item of the product: the box has nothing to be
        // produced against, whatever limits a product without an item would fall back to.
        if (Nulo(FPreEtiquetaOP.Valor(QStringLiteral("ID_ITEM_TABELA_PCP")))) {
            Q_ItensDoProdutoNaOrdem->ParamByName(QStringLiteral("id_tabela_pcp")).SetAsFloat(c.vPreEtiquetaOP);
            Q_ItensDoProdutoNaOrdem->ParamByName(QStringLiteral("codigo_produto")).SetAsString(codigo);
            Q_ItensDoProdutoNaOrdem->Open();
            const TRegistro itens = CopiaRegistro(*Q_ItensDoProdutoNaOrdem);
            Q_ItensDoProdutoNaOrdem->Close();
            // Example: with 2 concluded items and 0 open ones the item counts as concluded and
            // gives ERROR_0016. With 0 and 0 the order simply has no item of the product, which
            // gives ERROR_0006.
            const bool concluido = itens.Valor(QStringLiteral("concluidos")).toInt() > 0
                                   && itens.Valor(QStringLiteral("abertos")).toInt() == 0;
            Anote(QStringLiteral("ordem.item"), QStringLiteral("nenhum_aberto"));
            c.vERRO = concluido ? ERROR_0016 : ERROR_0006;
            return;
        }
        c.idItemTabelaPcp = FPreEtiquetaOP.Valor(QStringLiteral("ID_ITEM_TABELA_PCP")).toDouble();
        item.SetAsFloat(c.idItemTabelaPcp);
        c.generica = FPreEtiquetaOP.Valor(QStringLiteral("generica")).toDouble();
    }
    Anote(QStringLiteral("ordem"), c.idOrdemProducao);
    Anote(QStringLiteral("ordem.item"), c.idItemTabelaPcp);
    Q_DetalhesProduto->ParamByName(QStringLiteral("CODIGO_PRODUTO")).SetAsString(codigo);
    Q_DetalhesProduto->ParamByName(QStringLiteral("ORIGEM")).SetAsString(c.Origem);
    Q_DetalhesProduto->Open();
    c.DetalhesProduto = CopiaRegistro(*Q_DetalhesProduto);
    Q_DetalhesProduto->Close();
    const TRegistro& p = c.DetalhesProduto;
    // Records 0 when no product row matched the code, order and origin.
    Anote(QStringLiteral("produto.encontrado"), p.Vazio() ? 0 : 1);

    // 2. The item must not be concluded.
    Q_EstadoItem->ParamByName(QStringLiteral("id_item_tabela_pcp")).SetAsInteger(p.Valor(QStringLiteral("id_item_tabela_pcp")).toInt());
    Q_EstadoItem->Open();
    const TRegistro estado = CopiaRegistro(*Q_EstadoItem);
    Q_EstadoItem->Close();
    Anote(QStringLiteral("ordem.item.situacao"), estado.Valor(QStringLiteral("situacao")));
    // "C" marks a concluded item, which may no longer receive boxes.
    if (estado.Valor(QStringLiteral("situacao")).toString() == QLatin1String("C")) {
        c.vERRO = ERROR_0016;
        return;
    }

    // 3. Process, language and product sequence of the item.
    c.vIdProcesso = estado.Valor(QStringLiteral("id_processo")).toDouble();
    // These values are read from the product row even when it is empty.
    c.idioma_padrao = p.Valor(QStringLiteral("id_idioma")).toDouble();
    // Without a product row it stays empty, and the lot step's conversion of it fails the cycle.
    const QVariant sequencial = p.Valor(QStringLiteral("sequencial_produto"));
    c.FSequencialProduto = Nulo(sequencial) ? QString() : FloatToStr(sequencial.toDouble());

    // 4. Lot parameter, limits, dates, expiry and sex of the item.
    if (!p.Vazio()) {
        // Reprocessing ("RE") and third-party ("T") boxes take no lot parameters from the item.
        const bool nemReprocessoNemTerceiro = c.Operacao != QLatin1String("RE") && c.v_origem != QLatin1String("T");
        if (nemReprocessoNemTerceiro && !Nulo(p.Valor(QStringLiteral("id_parametro_lote")))) {
            c.parametro_lote = p.Valor(QStringLiteral("id_parametro_lote")).toDouble();
            c.operacao_lote = p.Valor(QStringLiteral("operacao_lote")).toString();
            c.numero_lote = p.Valor(QStringLiteral("numero_lote")).toString();
        }
        const double bruto = p.Valor(QStringLiteral("peso_bruto")).toDouble();
        const double maximo = p.Valor(QStringLiteral("limite_maximo_peso")).toDouble();
        const double minimo = p.Valor(QStringLiteral("limite_minimo_peso")).toDouble();
        // A positive limit on the item wins. Otherwise the limits come from the gross weight: a
        // gross weight of 10 gives a maximum of 17 and a minimum of 7.
        c.peso_maximo = maximo > 0 ? maximo : bruto * 1.7;
        c.peso_minimo = minimo > 0 ? minimo : bruto * 0.7;
        c.peca_minima = p.Valor(QStringLiteral("qtd_minima_pecas")).toDouble();
        c.peca_maxima = p.Valor(QStringLiteral("qtd_maxima_pecas")).toDouble();
        Anote(QStringLiteral("peso.minimo"), c.peso_minimo);
        Anote(QStringLiteral("peso.maximo"), c.peso_maximo);
        Anote(QStringLiteral("pecas.minimo"), c.peca_minima);
        Anote(QStringLiteral("pecas.maximo"), c.peca_maxima);
        // Must run before the expiry below, because it sets c.p_data, the production day the shelf
        // life is added to.
        CalculaDatas(c);
        const double dias = p.Valor(QStringLiteral("dias_validade")).toDouble();
        const bool reprocessoOuTerceiro = c.Operacao == QLatin1String("RE") || c.Origem == QLatin1String("T");
        // The expiry is taken from the item's own date first, then from the production day plus
        // the item's days, then from the production day plus the product table's days.
        if (!reprocessoOuTerceiro) {
            const QVariant validade = DataDoCampo(p.Valor(QStringLiteral("data_validade")));
            if (!Nulo(validade)) {
                c.data_Validade = validade;
            } else if (dias > 0) {
                // Example: a production day of N plus 90 days of shelf life gives day N + 90.
                c.data_Validade = c.p_data + dias;
            } else {
                const QVariant diasProduto = PesquisaValor(QStringLiteral("ORVEL_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                                           QStringLiteral("CODIGO_PRODUTO"), codigo);
                c.data_Validade = Nulo(diasProduto) ? QVariant() : QVariant(c.p_data + diasProduto.toDouble());
            }
        } else {
            // Reprocessing and third-party boxes always get production day plus days. With 0 days
            // the expiry equals the production day, which is not null, so the box is not refused
            // below.
            c.data_Validade = c.p_data + dias;
        }
        Anote(QStringLiteral("data.validade"), ComoData(c.data_Validade));
        // A food label never carries a made-up expiry: without a shelf life the box is refused.
        if (Nulo(c.data_Validade)) {
            // The message is prefixed with ERROR_9999 and a dash, so the code and the explanation
            // travel together in vERRO.
            c.vERRO = ERROR_9999 + QLatin1Char('-')
                      + QStringLiteral("O produto %1 não tem validade: nem o item da ordem de produção %2 nem o produto "
                                       "têm dias de validade.")
                            .arg(codigo, c.numero_op);
            return;
        }
        c.sexo = p.Valor(QStringLiteral("sexo")).toString();
    }

    // 5. Tare.
    CalculaTara(c);

    // 6. Whether the pieces are checked against the raw material that entered production.
    c.utilizaControlePC = false;
    // The piece control is considered only when the product row's OPERACAO is "P". Otherwise it
    // stays off.
    if (p.Valor(QStringLiteral("OPERACAO")).toString() == QLatin1String("P")) {
        try {
            // The domestic-market query is used by default. An item tied to a sales order switches
            // to the sales-order query, bound with that order.
            TQuery* q = Q_ControlePecaMercadoInterno.get();
            const QVariant ordemVenda = p.Valor(QStringLiteral("ID_ORDEM_VENDA"));
            if (!Nulo(ordemVenda)) {
                q = Q_ControlePecaOrdemVenda.get();
                q->ParamByName(QStringLiteral("ID_ORDEM_VENDA")).SetAsFloat(ordemVenda.toDouble());
            }
            q->Open();
            if (!q->IsEmpty())
                c.utilizaControlePC = q->FieldByName(QStringLiteral("UTILIZA_CONTROLE_PECA")).AsFloat() == 1
                                      && FLinha.Registro().Valor(QStringLiteral("DESATIVAR_CONTROLE_PC_PRODUZ")).toDouble() == 0;
            q->Close();
        } catch (const EDatabaseError&) {
            // A database error while reading the setting turns the control off instead of failing
            // the box.
            c.utilizaControlePC = false;
        }
    }
    Anote(QStringLiteral("controle_pecas"), c.utilizaControlePC ? 1 : 0);
}

// Replaces FParametros with the company's row. The time-dependent fields read by
// AgoraDosParametros and DiaProducao come from this read.
void TValidacaoCaixa::AbreParametros(double codigoEmpresa) {
    Q_Parametros->ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(codigoEmpresa);
    Q_Parametros->Open();
    FParametros = CopiaRegistro(*Q_Parametros);
    Q_Parametros->Close();
}

TDateTime TValidacaoCaixa::AgoraDosParametros() const {
    // The parameters are read for every box, with the server's time: the day and the time of day
    // come from one reading of the clock.
    const QVariant agora = DataDoCampo(FParametros.Valor(QStringLiteral("data_transacao")));
    // With no transaction date in the parameters, the server date is used instead.
    return Nulo(agora) ? DataServidor() : agora.toDouble();
}

// Example: a start of "06:00" and a transaction time of "05:30" give the previous day, because the
// fixed-width texts compare in time order.
TDateTime TValidacaoCaixa::DiaProducao() const {
    TDateTime dia = DateOf(AgoraDosParametros());
    const QString inicio = FParametros.Valor(QStringLiteral("hora_inicio_dia")).toString();
    // Before the company's day starts, boxes still belong to the previous day ("HH24:MI" texts).
    if (!inicio.isEmpty() && FParametros.Valor(QStringLiteral("hora_transacao")).toString() < inicio)
        dia -= 1;
    return dia;
}

// Key 9 is emptied and refilled by one statement: one round trip whatever the number of candidates.
void TValidacaoCaixa::PreencheClausulaOrdens(TQuery& q) {
    // Scans from the first row, so the caller's cursor position does not matter. Blank ids are
    // skipped.
    QStringList ids;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString id = q.FieldByName(QStringLiteral("id_tabela_pcp")).AsString().trimmed();
        if (!id.isEmpty())
            ids << QString::number(Numero(id), 'g', 17);
    }
    // The ids are sent as one braced list, such as "{12345,678}". With no candidates the list is
    // "{}".
    Q_ClausulaOrdens->ParamByName(QStringLiteral("numeros"))
        .SetAsString(QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'));
    Q_ClausulaOrdens->ExecSQL();
}

void TValidacaoCaixa::BuscaOrdemProducao(TCaixaProducao& c, const QString& codigo) {
    // No order is searched for reprocessing boxes.
    if (c.Operacao == QLatin1String("RE"))
        return;
    // Both candidate queries are left open by the previous box, so they are closed before their
    // parameters are rebound.
    Q_Prioridade_OP->Close();
    Q_OrdemProducaoDefault->Close();
    // Reads the box company's parameters and marks them as read, so CalculaDatas does not read
    // them again for this box.
    AbreParametros(c.vEmpresa);
    FParametrosDaCaixa = true;
    const TDateTime dia = DiaProducao();
    const double idProcesso = FEstacao.Processo.Valor(QStringLiteral("ID_PROCESSO")).toDouble();

    TQuery& padrao = *Q_OrdemProducaoDefault;
    // The default-order query is bound with the station's company, while the parameters above come
    // from the box's company.
    padrao.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(FEstacao.Empresa.Valor(QStringLiteral("CODIGO_EMPRESA")).toDouble());
    padrao.ParamByName(QStringLiteral("codigo_produto"))
        .SetAsString(codigo.isEmpty() || c.FCodigoProduto.isEmpty() ? QStringLiteral("0") : codigo);
    padrao.ParamByName(QStringLiteral("data")).SetAsDate(dia);
    padrao.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(c.vLinhaProducao);
    padrao.ParamByName(QStringLiteral("id_processo")).SetAsFloat(idProcesso);
    padrao.Open();
    // The default and day-schedule candidates are used only when there is a first row with an
    // order id and the line's process is not "I". Otherwise the candidates come from the priority
    // query.
    const bool usaPadrao = !padrao.IsEmpty() && !padrao.FieldByName(QStringLiteral("id_tabela_pcp")).IsNull()
                           && FLinha.Registro().Valor(QStringLiteral("tipo_processo")).toString() != QLatin1String("I");
    // Why each candidate is one, to tell the technician why the chosen order was.
    QHash<double, QString> origens;
    if (usaPadrao) {
        // Each candidate id is mapped to its reason: origem_op "P" means the company default,
        // anything else the day's schedule.
        for (padrao.First(); !padrao.Eof(); padrao.Next())
            origens.insert(TextoParaReal(padrao.FieldByName(QStringLiteral("id_tabela_pcp")).AsString().trimmed(), 0),
                           padrao.FieldByName(QStringLiteral("origem_op")).AsString() == QLatin1String("P")
                               ? QStringLiteral("padrao_empresa")
                               : QStringLiteral("programacao_do_dia"));
        padrao.First();
        PreencheClausulaOrdens(padrao);
    } else {
        TQuery& prioridade = *Q_Prioridade_OP;
        prioridade.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(c.vLinhaProducao);
        prioridade.ParamByName(QStringLiteral("codigo_produto")).SetAsString(c.FCodigoProduto);
        prioridade.ParamByName(QStringLiteral("id_processo")).SetAsFloat(idProcesso);
        prioridade.Open();
        PreencheClausulaOrdens(prioridade);
    }
    Anote(QStringLiteral("data.dia_producao"), ComoData(dia));

    // Opened only after the candidate statement has executed. The row copied from it is the chosen
    // order.
    Q_OrdemProducao->ParamByName(QStringLiteral("CODIGO_PRODUTO")).SetAsString(c.FCodigoProduto);
    Q_OrdemProducao->Open();
    FOrdemProducao = CopiaRegistro(*Q_OrdemProducao);
    Q_OrdemProducao->Close();
    const double escolhida = FOrdemProducao.Valor(QStringLiteral("ID_TABELA_PCP")).toDouble();
    // Whether the order is generic is the chosen order's, not the first candidate's.
    c.generica = FOrdemProducao.Valor(QStringLiteral("generica")).toDouble();
    Anote(QStringLiteral("ordem.generica"), c.generica);
    // A chosen order that is not among the default candidates is recorded with an empty reason.
    Anote(QStringLiteral("ordem.origem"), usaPadrao ? origens.value(escolhida) : QStringLiteral("prioridade"));
    // An id of 0 means no candidate matched the product, so the box fails with ERROR_0006.
    if (escolhida == 0)
        c.vERRO = ERROR_0006;
}

void TValidacaoCaixa::CalculaDatas(TCaixaProducao& c) {
    // The server's time of day decides the production day: when this box's company parameters
    // were not read for it (the order came from the pre-label), read them now rather than use the
    // time at which the window opened them.
    if (!FParametrosDaCaixa) {
        AbreParametros(c.vEmpresa);
        FParametrosDaCaixa = true;
    }
    const TRegistro& p = c.DetalhesProduto;
    // The movement type comes from the company parameters.
    c.tipo_movimento = FParametros.Valor(QStringLiteral("producao"));
    // The production day is the company's day, unless the item carries its own production date.
    c.data_producao = DiaProducao();
    const QVariant dataItem = DataDoCampo(p.Valor(QStringLiteral("data_producao")));
    if (!Nulo(dataItem))
        c.data_producao = dataItem;
    const QVariant abate = DataDoCampo(p.Valor(QStringLiteral("DATA_ABATE")));
    // Without a slaughter date the parameters' current date and time is used, with the time of day
    // kept.
    c.data_abate = Nulo(abate) ? QVariant(AgoraDosParametros()) : abate;
    const QVariant etiqueta = DataDoCampo(p.Valor(QStringLiteral("data_etiqueta")));
    // The printed date is the item's label date, then the item's production date, then the
    // production day.
    c.data_impressa = !Nulo(etiqueta) ? etiqueta : (!Nulo(dataItem) ? dataItem : c.data_producao);
    // Kept as a day count so CalculaDatas's caller can add a shelf life in days directly.
    c.p_data = c.data_producao.toDouble();
    Anote(QStringLiteral("data.producao"), ComoData(c.data_producao));
    Anote(QStringLiteral("data.abate"), ComoData(c.data_abate));
    Anote(QStringLiteral("data.impressa"), ComoData(c.data_impressa));
}

void TValidacaoCaixa::CalculaTara(TCaixaProducao& c) {
    // Every tare component is zeroed first, so a box without a product row keeps a tare of 0.
    c.p_pesoCarretilha = c.p_pesoGancheira = c.peso_embalagem_externa = c.tara_embalagem = c.taraAgregada =
        c.peso_embalagem_agregado = c.p_tara = 0;
    const TRegistro& p = c.DetalhesProduto;
    if (p.Vazio())
        return;
    TQuery& q = *Q_Tara;
    // The piece count is bound only when the pieces text is neither empty nor "0".
    if (!c.FPecas.isEmpty() && c.FPecas != QLatin1String("0"))
        q.ParamByName(QStringLiteral("p_qtd_pc")).SetAsInteger(Inteiro(c.FPecas));
    q.ParamByName(QStringLiteral("codigo_produto")).SetAsVariant(p.Valor(QStringLiteral("CODIGO_PRODUTO")));
    // Chooses the same order record as CarregaDetalhesProduto: the searched order when the
    // pre-label has none, otherwise the pre-label's order.
    const QVariant item = c.vEtiquetaOP <= 0 ? FOrdemProducao.Valor(QStringLiteral("id_item_tabela_pcp"))
                                             : FPreEtiquetaOP.Valor(QStringLiteral("ID_ITEM_TABELA_PCP"));
    // A null item id is bound as a cleared parameter, not as 0.
    if (Nulo(item))
        q.ParamByName(QStringLiteral("ID_ITEM_TABELA_PCP")).Clear();
    else
        q.ParamByName(QStringLiteral("ID_ITEM_TABELA_PCP")).SetAsFloat(item.toDouble());
    q.Open();
    const TRegistro t = CopiaRegistro(q);
    q.Close();

    c.vUtilizaEmbalagemPlastica = t.Valor(QStringLiteral("utiliza_embalagem_plastica")).toDouble();
    c.peso_embalagem_externa = t.Valor(QStringLiteral("PESO_EMBALAGEM")).toDouble();
    c.tara_embalagem = t.Valor(QStringLiteral("tara_embalagem")).toDouble();
    double desconto = 0;
    // With plastic packaging the external package's weight, minus the plastic's own weight, is
    // taken off the tare: an external weight of 0.8 with 0.1 of plastic removes 0.7.
    if (c.vUtilizaEmbalagemPlastica == 1) {
        c.peso_embalagem_agregado = t.Valor(QStringLiteral("peso_embalagem_plastica")).toDouble();
        c.taraAgregada = c.peso_embalagem_externa;
        desconto = c.peso_embalagem_externa - c.peso_embalagem_agregado;
    }
    const double programada = t.Valor(QStringLiteral("tara_embalagem_prg")).toDouble();
    // A positive programmed tare replaces the total tare. Example: a total of 1.2 with the 0.7
    // removed above gives 0.5.
    c.p_tara = (programada > 0 ? programada : t.Valor(QStringLiteral("TARA_TOTAL")).toDouble()) - desconto;
    // Only "CCO" boxes add a reel. The company parameter is used by default, and the product's
    // value replaces it when positive. The hanger is added only when the product uses one.
    if (p.Valor(QStringLiteral("tipo_classificacao")).toString() == QLatin1String("CCO")) {
        c.p_pesoCarretilha = FParametros.Valor(QStringLiteral("tara_carretilha")).toDouble();
        if (p.Valor(QStringLiteral("tara_carretilha")).toDouble() > 0)
            c.p_pesoCarretilha = p.Valor(QStringLiteral("tara_carretilha")).toDouble();
        if (p.Valor(QStringLiteral("utiliza_gancheira")).toDouble() == 1) {
            c.p_pesoGancheira = FParametros.Valor(QStringLiteral("tara_gancheira")).toDouble();
            if (p.Valor(QStringLiteral("tara_gancheira")).toDouble() > 0)
                c.p_pesoGancheira = p.Valor(QStringLiteral("tara_gancheira")).toDouble();
        }
    }
    // The container tare already held on the box is added last.
    c.p_tara = c.p_tara + c.p_pesoCarretilha + c.p_pesoGancheira + c.vTaraTotalRecipiente;
    Anote(QStringLiteral("tara.embalagem_plastica"), c.vUtilizaEmbalagemPlastica);
    Anote(QStringLiteral("tara.peso_embalagem"), c.peso_embalagem_externa);
    Anote(QStringLiteral("tara.tara_embalagem"), c.tara_embalagem);
    Anote(QStringLiteral("tara.embalagem_agregada"), c.peso_embalagem_agregado);
    Anote(QStringLiteral("tara.programada"), programada);
    Anote(QStringLiteral("tara.total_embalagem"), t.Valor(QStringLiteral("TARA_TOTAL")));
    Anote(QStringLiteral("tara.carretilha"), c.p_pesoCarretilha);
    Anote(QStringLiteral("tara.gancheira"), c.p_pesoGancheira);
    Anote(QStringLiteral("tara"), c.p_tara);
}

// Concludes the box's order item once the produced quantity has reached the quantity to produce.
// If the quantity query returns no row, nothing happens.
void TValidacaoCaixa::VerificaQuantidadeProduzida(const TCaixaProducao& c) {
    const TRegistro& p = c.DetalhesProduto;
    TQuery& q = *Q_QuantidadeProduzida;
    q.ParamByName(QStringLiteral("id_item_tabela_pcp")).SetAsFloat(p.Valor(QStringLiteral("id_item_tabela_pcp")).toDouble());
    q.ParamByName(QStringLiteral("codigo_produto")).SetAsString(c.FCodigoProduto);
    q.Open();
    const TRegistro r = CopiaRegistro(q);
    q.Close();
    if (r.Vazio())
        return;
    // Example: 100 to produce and 100 produced concludes the item, while 100 and 99 leaves it
    // open.
    if (r.Valor(QStringLiteral("quantidade_produzir")).toDouble() <= r.Valor(QStringLiteral("quantidade_produzida")).toDouble()) {
        TQuery& u = *Q_ConcluiItem;
        u.ParamByName(QStringLiteral("id_item_tabela_pcp")).SetAsFloat(p.Valor(QStringLiteral("id_item_tabela_pcp")).toDouble());
        u.ParamByName(QStringLiteral("sequencial_produto")).SetAsFloat(p.Valor(QStringLiteral("sequencial_produto")).toDouble());
        u.ExecSQL();
    }
}
