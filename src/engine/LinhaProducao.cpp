/*
 * Looks up one production line with a single parameterised query. A row comes back only when the
 * line is active, automated, belongs to a permitted company and is linked to the session's user.
 * Abre copies the row and closes the query. Verifica copies three of the row's settings into the
 * box.
 */
#include "LinhaProducao.h"

#include "CaixaProducao.h"
#include "CodigosErro.h"
#include "ComandosMotor.h"
#include "Query.h"

// A line missing from usuario_linha_producao for this user yields no row, exactly as an inactive
// line does. coalesce turns a null pre-label order flag into 0.
const QString SqlLinhaProducao = QStringLiteral(
    "select l.id_linha_producao, l.codigo_empresa, l.descricao descricao, l.codigo_almoxarifado_producao,\n"
    "       l.fornecedor_esteira_automat, l.utiliza_esteira_automatizada, l.id_layout_pre_etq_produto,\n"
    "       l.id_layout_pre_etq_quantidade, l.tipo_processo, l.codigo_fabrica, l.desativar_controle_pc_produz,\n"
    "       l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,\n"
    "       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir,\n"
    "       l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa, l.id_layout_pre_etq_erro,\n"
    "       l.imprime_etiqueta_erro, l.timeout_pesagem, l.host_automatizacao, l.port_automatizacao,\n"
    "       coalesce(l.pre_etiqueta_id_tabela_pcp, 0) pre_etiqueta_id_tabela_pcp\n"
    "  from orvel_pcp.linha_producao l, orvel_fis.empresa e, orvel_pcp.usuario_linha_producao u\n"
    " where l.codigo_empresa = e.codigo_empresa\n"
    "   and e.codigo_empresa in (select x.codigo_empresa from orvel.empresas_permitidas x)\n"
    "   and l.ativa = 1\n"
    "   and l.utiliza_esteira_automatizada = 1\n"
    "   and u.usuario = trim(session_user)\n"
    "   and u.id_linha_producao = l.id_linha_producao\n"
    "   and l.id_linha_producao = :id_linha_producao");

TLinhaProducao::TLinhaProducao(bool preparaNoServidor) : Q_LinhaProducao(std::make_unique<TQuery>()) {
    Q_LinhaProducao->SQL << SqlLinhaProducao;
    Q_LinhaProducao->PreparaNoServidor = preparaNoServidor;
}

TLinhaProducao::~TLinhaProducao() = default;

// Closing first lets a repeated call re-run with the new parameter. Copying the row lets the query
// close, so Registro stays readable after the statement is gone.
bool TLinhaProducao::Abre(double idLinha) {
    Q_LinhaProducao->Close();
    Q_LinhaProducao->ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(idLinha);
    Q_LinhaProducao->Open();
    FRegistro = CopiaRegistro(*Q_LinhaProducao);
    Q_LinhaProducao->Close();
    return !FRegistro.Vazio();
}

void TLinhaProducao::Verifica(TCaixaProducao& caixa) {
    // On refusal the box's line fields keep whatever they held before.
    if (!Abre(caixa.vLinhaProducao)) {
        caixa.vERRO = ERROR_0014;
        return;
    }
    caixa.vImprimiEtiquetaErro = FRegistro.Valor(QStringLiteral("imprime_etiqueta_erro")).toInt();
    caixa.vEtiquetaOP = FRegistro.Valor(QStringLiteral("pre_etiqueta_id_tabela_pcp")).toInt();
    caixa.vLimite = FRegistro.Valor(QStringLiteral("timeout_pesagem")).toInt();
}
