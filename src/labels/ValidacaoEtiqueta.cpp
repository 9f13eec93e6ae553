/*
 * Runs a label's rules in a fixed order over a label record it only reads, and reports whether the
 * label passed. Refusals go through Falha, which clears FValida and hands the text, font size and
 * sound flag to the relay; nearly every rule returns at once after an earlier refusal, so the
 * operator normally sees only the first. Each rule queries the connection named FBanco and handles
 * its own database errors in one of three ways: EstadoItem shows the error as the refusal,
 * PecasRastreabilidade refuses silently, and most others log it and let the label pass. The
 * traced-balance read has no handler, so its error leaves Executa. The generic-order rule only
 * marks the item to close; Executa closes it at the very end, and only if the label passed.
 */
#include "ValidacaoEtiqueta.h"

#include "Excecoes.h"
#include "FormatoModulo.h"
#include "Query.h"
#include "SqlValidacaoEtiqueta.h"
#include "U_ORVEL.h"

#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

// A default-constructed (invalid) QVariant counts as absent just like a null one, so a look-up
// that failed reads as "no value".
bool Nulo(const QVariant& v) { return v.isNull() || !v.isValid(); }

// An absent key clears the parameter instead of binding a number such as 0.
void BindReal(TParam& p, const QVariant& v) {
    if (Nulo(v))
        p.Clear();
    else
        p.SetAsFloat(v.toDouble());
}

// The shortest text of a number (the general number form); nothing for a null.
QString Geral(const QVariant& v) { return Nulo(v) ? QString() : FloatToStr(v.toDouble()); }

// Weights and quantities are compared in thousandths (grams for kg): a net weight computed as
// gross less tare must meet a bound it equals, whatever the last bits of the floating point say.
long long Milesimos(long double v) { return std::llround(v * 1000); }

// A look-up by key where an error counts as "not found".
QVariant PesquisaOuNulo(const QString& tabela, const QString& campo, const QString& chave, const QVariant& valor) {
    // Only Exception is caught; any other exception still propagates to Executa's caller.
    try {
        return PesquisaValor(tabela, campo, chave, valor);
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "validação: pesquisa em" << tabela << "falhou:" << e.Message();
        // The invalid QVariant returned here makes OrdemELote report the order or lot as not
        // informed, so a failed look-up and a missing row end the same way.
        return QVariant();
    }
}

// Compared against the label's line process (tendal, deboning) and screen operation (the two
// reprocessing codes) to choose which rules run.
const QString kProcessoTendal = QStringLiteral("T");
const QString kProcessoDesossa = QStringLiteral("D");
const QString kOperacaoReprocesso = QStringLiteral("RE");
const QString kOperacaoReprocessoProduto = QStringLiteral("RP");

} // namespace

// Opens its own query on "Data_Base", whatever connection the validator was given, and reads only
// the first row.
TRastreioOrigem BuscaRastreioOrigem(double idRastreioOrigem) {
    TQuery q(QStringLiteral("Data_Base"));
    q.SQL << SqlRastreioOrigem;
    q.ParamByName(QStringLiteral("id_recepcao_item_rastreado")).SetAsFloat(idRastreioOrigem);
    q.Open();
    TRastreioOrigem r;
    // No row: the default record, whose empty unit makes SaldoRastreado skip the balance check.
    if (q.IsEmpty())
        return r;
    r.idOrdemRecebimento = q.FieldByName(QStringLiteral("id_ordemRecebimento")).AsFloat();
    r.dataRecebimento = q.FieldByName(QStringLiteral("data_recepcao")).AsDateTime();
    r.idRastreioOrigem = q.FieldByName(QStringLiteral("id_recepcao_item_rastreado")).AsFloat();
    r.pesoRecepcionado = q.FieldByName(QStringLiteral("Recepcionado")).AsFloat();
    r.pesoProduzido = q.FieldByName(QStringLiteral("Produzido")).AsFloat();
    r.saldoProduzir = q.FieldByName(QStringLiteral("Saldo")).AsFloat();
    r.unidadeMedida = q.FieldByName(QStringLiteral("codigo_unidade_medida")).AsString();
    return r;
}

// E is a reference: the label record must outlive the validator.
TValidacaoEtiqueta::TValidacaoEtiqueta(const TEtiqueta& etiqueta, QString dataBaseName, TRelayMensagem mensagem)
    : E(etiqueta), FBanco(std::move(dataBaseName)), FMensagem(std::move(mensagem)) {}

bool TValidacaoEtiqueta::Executa() {
    // The server clock is read once, so Validade and HorizonteEstoque compare against the same
    // instant.
    FAgora = DataServidor();
    // Both flags are reset on entry, so a second call starts again from a passing label with no
    // item to close.
    FValida = true;
    FConcluiItem = false;

    // Runs first and does not test FValida; it is the only rule on every path that can refuse
    // without telling the operator.
    PecasRastreabilidade();
    // A hanging (tendal) line only needs its factory code; reprocessing skips the order checks.
    if (E.origemProcessoLinha == kProcessoTendal) {
        // The tendal branch skips the order, product, item, language and weight-range rules
        // entirely.
        CodigoFabrica();
    } else if (E.operacaoProcessoTela != kOperacaoReprocesso && E.operacaoProcessoTela != kOperacaoReprocessoProduto) {
        OrdemELote();
        ProdutoEQuantidades();
        EstadoItem();
        ProgressoOrdemGenerica();
        IdiomaProduto();
        FaixaPeso();
    }
    // These rules run on every path; each of them returns at once when an earlier rule has already
    // refused.
    HorizonteEstoque();
    Validade();
    // OrdemIniciada may run twice (here and for a return label below); a second call returns at
    // once after a refusal, otherwise it repeats the query.
    if (E.utilizaRendimento && E.origemProcessoLinha == kProcessoDesossa && E.operacaoProcessoTela != kOperacaoReprocesso)
        OrdemIniciada();
    ParametroRendimento();
    // An exception from the traced balance leaves Executa here: no later rule runs and the item is
    // not closed.
    SaldoRastreado();
    if (E.etiquetaRetornoMateriaPrima)
        OrdemIniciada();
    // Even after an earlier refusal, so the operator also learns that there is nothing to return.
    if (E.etiquetaRetornoMateriaPrima)
        SaldoRetorno();

    // Closing needs both flags: a return label that overruns its item is refused by
    // ProgressoOrdemGenerica itself, so only non-return labels ever close an item.
    if (FValida && FConcluiItem)
        ConcluiItem();
    return FValida;
}

// Falha does not look at FValida itself; its callers guard it, except SaldoRetorno, which can add
// a second message after an earlier refusal.
void TValidacaoEtiqueta::Falha(const QString& texto, int tamanhoFonte) {
    FValida = false;
    FMensagem(texto, tamanhoFonte, true);
}

void TValidacaoEtiqueta::PecasRastreabilidade() {
    if (!E.validaPcPrdRastreabilidade)
        return;
    // An empty result leaves zero pieces remaining, so any positive quantity is then refused.
    double restante = 0;
    try {
        TQuery q(FBanco);
        q.SQL << SqlPecasRastreabilidade;
        BindReal(q.ParamByName(QStringLiteral("ID_ITEM_TABELA_PCP")), E.idItemTabelaPcp);
        q.ParamByName(QStringLiteral("CODIGO_PRODUTO")).SetAsString(E.codigoProduto);
        q.Open();
        restante = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).AsFloat();
    } catch (const Exception& e) {
        // The label is refused without a word to the operator; the log keeps the reason.
        qCWarning(lcEtiquetas) << "validação: peças da rastreabilidade não calculadas:" << e.Message();
        // FValida is set directly, bypassing Falha, so no message and no sound reach the operator.
        FValida = false;
        return;
    }
    int informada = 0;
    // A return label with enough remaining for its label count still falls through to the
    // piece-count check. Example: restante 5, qtdEtiquetas 3, qtdPC 8: not refused on labels,
    // refused reporting 8 pieces.
    if (E.etiquetaRetornoMateriaPrima && restante < E.qtdEtiquetas)
        informada = E.qtdEtiquetas;
    else if (restante < E.qtdPC)
        informada = E.qtdPC;
    else
        return;
    Falha(QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (") +
              QString::number(informada) + QStringLiteral(") ultrapassou a quantidade restante possível(") +
              FloatToStr(restante) + QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!"),
          18);
}

void TValidacaoEtiqueta::CodigoFabrica() {
    // A missing factory code refuses only when the line is set to print it in the bar code.
    if (FValida && E.imprimeCodigoFabricaCodBar && E.codigoFabricaCodBar.isEmpty())
        Falha(QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! "
                             "Linha código => ") +
                  FloatToStr(double(E.idLinhaProducao)),
              20);
}

void TValidacaoEtiqueta::OrdemELote() {
    if (!FValida)
        return;
    // Both look-ups always run; the order's absence is reported before the lot's.
    const QVariant ordem = PesquisaOuNulo(QStringLiteral("ORVEL_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"),
                                          QStringLiteral("ID_TABELA_PCP"), E.idTabelaPcp);
    const QVariant lote = PesquisaOuNulo(QStringLiteral("ORVEL_PCP.PARAMETRO_LOTE"), QStringLiteral("Numero_Lote"),
                                         QStringLiteral("Numero_Lote"), QVariant(E.numeroLote));
    if (Nulo(ordem))
        Falha(QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24);
    else if (Nulo(lote))
        Falha(QStringLiteral("Informe o Lote!"), 35);
}

void TValidacaoEtiqueta::ProdutoEQuantidades() {
    if (FValida && E.codigoProduto.trimmed().isEmpty())
        Falha(QStringLiteral("Informe o Produto!"), 35);
    // Only exactly zero pieces is refused here; a negative count passes unless the minimum rule is
    // on.
    if (FValida && E.qtdPC == 0)
        Falha(QStringLiteral("Informe a Quantidade de Peças!"), 35);
    if (FValida && E.validaTara && E.tara < 0)
        Falha(QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
    if (FValida && E.validaPeso && E.pesoLiquido == 0)
        Falha(QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30);
    if (FValida && E.validaQtdMinima && E.qtdPC < E.qtdPcMinima)
        Falha(QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: ") +
                  QString::number(E.qtdPcMinima) + QStringLiteral(" )"),
              20);
    if (FValida && E.validaQtdMaxima && E.qtdPC > E.qtdPcMaxima)
        Falha(QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: ") +
                  QString::number(E.qtdPcMaxima) + QStringLiteral(" )"),
              20);
}

void TValidacaoEtiqueta::EstadoItem() {
    if (!FValida)
        return;
    QString situacao;
    double produzidaManual = 0;
    try {
        TQuery q(FBanco);
        q.SQL << SqlEstadoItemEtiqueta;
        BindReal(q.ParamByName(QStringLiteral("id_item_tabela_pcp")), E.idItemTabelaPcp);
        q.ParamByName(QStringLiteral("codigo_produto")).SetAsString(E.codigoProduto);
        q.Open();
        // No row for the item: the rule passes without checking pause, conclusion or manual
        // production.
        if (q.IsEmpty())
            return;
        situacao = q.FieldByName(QStringLiteral("situacao")).AsString();
        produzidaManual = q.FieldByName(QStringLiteral("quantidade_produzida")).AsFloat();
    } catch (const Exception& e) {
        // Unlike the other rules, a database error here is shown to the operator as the refusal,
        // in a small font.
        Falha(e.Message(), 12);
        return;
    }
    if (situacao == QLatin1String("P"))
        Falha(QStringLiteral("Item em Pausa!"), 35);
    else if (situacao == QLatin1String("C"))
        Falha(QStringLiteral("Item já concluído!"), 35);
    else if (produzidaManual > 0)
        Falha(QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto ") +
                  E.codigoProduto + QStringLiteral(" e OP ") + Geral(E.idTabelaPcp) + QStringLiteral(" !"),
              18);
}

void TValidacaoEtiqueta::ProgressoOrdemGenerica() {
    if (!FValida || !E.OrdemProducaoGenerica)
        return;
    long double novoTotal = 0, aProduzir = 0;
    try {
        TQuery q(FBanco);
        q.SQL << SqlProgressoItem;
        BindReal(q.ParamByName(QStringLiteral("id_tabela_pcp")), E.idTabelaPcp);
        q.ParamByName(QStringLiteral("codigo_produto")).SetAsString(E.codigoProduto);
        BindReal(q.ParamByName(QStringLiteral("id_item_tabela_pcp")), E.idItemTabelaPcp);
        q.Open();
        // Nothing produced yet, an item no longer open, or an item with no quantity to produce
        // (no limit to reach).
        if (q.IsEmpty() || q.FieldByName(QStringLiteral("situacao")).AsString() != QLatin1String("A") ||
            q.FieldByName(QStringLiteral("quantidade_produzir")).IsNull())
            return;
        aProduzir = q.FieldByName(QStringLiteral("quantidade_produzir")).AsFloat();
        // Any unit other than "U" compares weights: the return weight for a return label, else the
        // net weight; "U" compares counts, adding the label count or one label.
        if (E.unidadeMedidaProduto != QLatin1String("U"))
            novoTotal = q.FieldByName(QStringLiteral("peso")).AsFloat() +
                        (E.etiquetaRetornoMateriaPrima ? E.pesoRetornoMateriaPrima : E.pesoLiquido);
        else
            novoTotal = q.FieldByName(QStringLiteral("quantidade")).AsFloat() +
                        (E.etiquetaRetornoMateriaPrima ? E.qtdEtiquetas : 1);
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "validação: progresso da ordem genérica não lido:" << e.Message();
        return;
    }
    // Equality passes without marking the item. Example: aProduzir 500, produced 498.2, net 2.5:
    // 500700 > 500000, so the item is marked to close; a non-return label still passes.
    if (Milesimos(aProduzir) >= Milesimos(novoTotal))
        return;
    FConcluiItem = true;
    if (E.etiquetaRetornoMateriaPrima)
        Falha(QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"), 35);
}

// A failure to close is only logged; the label stays valid and goes on to be recorded.
void TValidacaoEtiqueta::ConcluiItem() {
    try {
        TQuery q(FBanco);
        q.SQL << SqlConcluiItemEtiqueta;
        BindReal(q.ParamByName(QStringLiteral("id_item_tabela_pcp")), E.idItemTabelaPcp);
        q.ParamByName(QStringLiteral("sequencial_produto")).SetAsFloat(E.sequencialProduto);
        q.ExecSQL();
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "validação: item da ordem genérica não concluído:" << e.Message();
    }
}

void TValidacaoEtiqueta::IdiomaProduto() {
    if (!FValida || !E.validaIdiomaProduto)
        return;
    QString descricao;
    try {
        // The language travels as a bind, never spliced into the filter's text.
        TQuery q(FBanco);
        q.SQL << SqlDescricaoIdioma;
        q.ParamByName(QStringLiteral("sequencial_produto")).SetAsFloat(E.sequencialProduto);
        BindReal(q.ParamByName(QStringLiteral("id_idioma")), E.idIdioma);
        q.Open();
        if (!q.IsEmpty())
            descricao = q.FieldByName(QStringLiteral("descricao")).AsString();
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "validação: texto do produto no idioma não lido:" << e.Message();
    }
    // The description stays empty on an error as well, so a failed read also refuses with the
    // language message.
    if (descricao.isEmpty())
        Falha(QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
}

void TValidacaoEtiqueta::FaixaPeso() {
    if (!FValida || !E.validaPesoMinimoMaximo)
        return;
    // Example: net 10.0004 kg rounds to 10000 thousandths, equal to a 10.000 kg maximum, so it
    // passes.
    const long long peso = Milesimos(E.pesoLiquido);
    if (peso > Milesimos(E.pesoMaximo) || peso < Milesimos(E.pesoMinimo))
        Falha(QStringLiteral("Peso inválido!\rDeve estar entre ") + FormatFloat(QStringLiteral("0.000 Kg"), double(E.pesoMinimo)) +
                  QStringLiteral(" e ") + FormatFloat(QStringLiteral("0.000 Kg"), double(E.pesoMaximo)),
              23);
}

void TValidacaoEtiqueta::HorizonteEstoque() {
    if (!FValida || !E.validarDataValidade)
        return;
    TDateTime horizonte = 0;
    try {
        TQuery q(FBanco);
        q.SQL << SqlDiasFuturosEstoque;
        q.ParamByName(QStringLiteral("codigo_produto")).SetAsString(E.codigoProduto);
        q.Open();
        // No row means no configured horizon, and any production date passes.
        if (q.IsEmpty())
            return;
        // The horizon is the server's date plus the product's days. Example: days 3 accepts a
        // production date three days ahead and refuses one four days ahead.
        horizonte = DateOf(FAgora) + q.FieldByName(QStringLiteral("dias_futuros_estoque")).AsInteger();
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "validação: dias futuros de estoque não lidos:" << e.Message();
        return;
    }
    if (horizonte < DateOf(E.dataProducao))
        Falha(QStringLiteral("Data de Produção(") + DateToStr(E.dataProducao) + QStringLiteral(") inválida!!") +
                  QStringLiteral("\r") +
                  QStringLiteral("A maior data possível setada nos parâmetros de Materiais (parâmetro \"Dias Futuro "
                                 "Estoque\") é ") +
                  DateToStr(horizonte) + QStringLiteral(".") + QStringLiteral("\r") +
                  QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de Produção."),
              20);
}

void TValidacaoEtiqueta::Validade() {
    // Compares the full validity value with the server's instant, not only their dates.
    if (FValida && E.dataValidade < FAgora)
        Falha(QStringLiteral("Data de Validade(") + DateToStr(E.dataValidade) + QStringLiteral(") inválida!!"), 20);
}

void TValidacaoEtiqueta::OrdemIniciada() {
    if (!FValida)
        return;
    QString situacao;
    try {
        TQuery q(FBanco);
        q.SQL << SqlSituacaoOrdem;
        BindReal(q.ParamByName(QStringLiteral("id_tabela_pcp")), E.idTabelaPcp);
        q.Open();
        // A database error leaves the situation unread and the rule passes.
        situacao = q.FieldByName(QStringLiteral("situacao")).AsString();
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "validação: situação da ordem não lida:" << e.Message();
        return;
    }
    if (situacao != QLatin1String("Iniciada"))
        Falha(QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25);
}

void TValidacaoEtiqueta::ParametroRendimento() {
    // Applies only to deboning lines with yield in use and production equal to 1.
    if (!FValida || !E.utilizaRendimento || E.origemProcessoLinha != kProcessoDesossa || E.producao != 1)
        return;
    bool temParametro = false;
    try {
        TQuery q(FBanco);
        q.SQL << SqlParametroRendimento;
        q.ParamByName(QStringLiteral("sequencial_produto")).SetAsFloat(E.sequencialProduto);
        q.Open();
        temParametro = !q.IsEmpty();
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "validação: parâmetro de rendimento não lido:" << e.Message();
        return;
    }
    if (!temParametro)
        Falha(QStringLiteral("Rendimento ativado!!!\rProduto ") + E.codigoProduto.trimmed() +
                  QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") + QStringLiteral("\r") +
                  QStringLiteral("Processo abortado!"),
              25);
}

void TValidacaoEtiqueta::SaldoRastreado() {
    if (!FValida || Nulo(E.idRastreioOrigem))
        return;
    // A database error here is not the label's fault: it ends the job.
    const TRastreioOrigem r = BuscaRastreioOrigem(E.idRastreioOrigem.toDouble());
    // Non-kilogram items, including the empty unit of a traced item that was not found, skip the
    // balance check.
    if (r.unidadeMedida.toUpper() != QLatin1String("KG"))
        return;
    // Equality passes both ways. Example: balance 20.000, net 20.0004 rounds to 20000 thousandths,
    // not greater, so the label passes.
    const bool insuficiente = E.etiquetaRetornoMateriaPrima
                                  ? Milesimos(r.saldoProduzir) < Milesimos(E.pesoRetornoMateriaPrima)
                                  : Milesimos(E.pesoLiquido) > Milesimos(r.saldoProduzir);
    if (insuficiente)
        Falha(QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
                  FormatFloat(QStringLiteral("#####0.00"), r.pesoRecepcionado) +
                  QStringLiteral(" Kg, Quantidade Produzida ") + FormatFloat(QStringLiteral("#####0.00"), r.pesoProduzido) +
                  QStringLiteral(" Kg. Ordem de Recebimento ") + FloatToStr(r.idOrdemRecebimento) + QStringLiteral(" de ") +
                  DateToStr(r.dataRecebimento) + QStringLiteral(" ID. Rastreio: ") + Geral(E.idRastreioOrigem),
              18);
}

void TValidacaoEtiqueta::SaldoRetorno() {
    // No FValida guard: this rule runs and can refuse even after an earlier rule refused.
    double saldo = 0;
    try {
        TQuery q(FBanco);
        q.SQL << SqlSaldoRetorno;
        BindReal(q.ParamByName(QStringLiteral("ID_TABELA_PCP")), E.idTabelaPcp);
        q.ParamByName(QStringLiteral("SEQUENCIAL_PRODUTO")).SetAsFloat(E.sequencialProduto);
        q.Open();
        // No row means no refusal.
        if (q.IsEmpty())
            return;
        saldo = q.FieldByName(QStringLiteral("SALDO_RETORNO")).AsFloat();
    } catch (const Exception& e) {
        qCDebug(lcEtiquetas) << "validação: saldo de retorno não lido:" << e.Message();
        return;
    }
    // The message names the shortfall. Example: return 15 kg against a balance of 12.5 kg refuses
    // and reports 2.5 kg missing.
    if (Milesimos(saldo) < Milesimos(E.pesoRetornoMateriaPrima))
        Falha(QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é "
                             "necessário que exista ao menos ") +
                  FormatFloat(QStringLiteral("#,##0.000"), E.pesoRetornoMateriaPrima - saldo) +
                  QStringLiteral("Kg lançados na Entrada da Produção !"),
              25);
}
