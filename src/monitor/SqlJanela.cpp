#include "SqlJanela.h"

#include "SqlEstacao.h"

#include "Rotinas.h"

namespace SqlJanela {

namespace {
// The active automated lines of the companies the session may see that its user may run.
QString LinhasDoUsuario() {
    return QStringLiteral(
        "  from orvel_pcp.linha_producao l\n"
        "  join orvel_fis.empresa e on l.codigo_empresa = e.codigo_empresa\n"
        "  join orvel_pcp.usuario_linha_producao u on l.id_linha_producao = u.id_linha_producao\n"
        " where e.codigo_empresa in (select x.codigo_empresa from orvel.empresas_permitidas x)\n"
        "   and l.ativa = 1\n"
        "   and l.utiliza_esteira_automatizada = 1\n"
        "   and u.usuario = trim(session_user)\n");
}
} // namespace

// The lines the user may run, with the all-lines entry "TODAS" (line 0) among them.
QString Empresa() {
    return QStringLiteral(
        "select * from (\n"
        "select 0 id_linha_producao, 1 codigo_empresa, 'TODAS' descricao, null codigo_almoxarifado_producao,\n"
        "       null fornecedor_esteira_automat, 1 utiliza_esteira_automatizada, null id_layout_pre_etq_produto,\n"
        "       null layout_pre_etq_quantidade, null tipo_processo, null codigo_fabrica,\n"
        "       null desativar_controle_pc_produz, null permite_selecionar_op, null lote_abate_etiqueta_op_destino,\n"
        "       null informar_qtde_pecas, null possui_etapas_producao, null localiza_op_said_prod_codbarra,\n"
        "       null identifica_produto_produzir, null permite_alt_dt_impres_sd_prd, null id_layout_etq_entrada_desossa,\n"
        "       null id_layout_pre_etq_erro, 1 imprime_etiqueta_erro, 7000 timeout_pesagem,\n"
        "       null host_automatizacao, null port_automatizacao\n"
        "  from dual\n"
        "union\n"
        "select l.id_linha_producao, l.codigo_empresa, l.descricao, l.codigo_almoxarifado_producao,\n"
        "       l.fornecedor_esteira_automat, l.utiliza_esteira_automatizada, l.id_layout_pre_etq_produto,\n"
        "       l.id_layout_pre_etq_quantidade, l.tipo_processo, l.codigo_fabrica,\n"
        "       l.desativar_controle_pc_produz, l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino,\n"
        "       l.informar_qtde_pecas, l.possui_etapas_producao, l.localiza_op_said_prod_codbarra,\n"
        "       l.identifica_produto_produzir, l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa,\n"
        "       l.id_layout_pre_etq_erro, l.imprime_etiqueta_erro, l.timeout_pesagem,\n"
        "       l.host_automatizacao, l.port_automatizacao\n"
        "%1"
        ") linhas\n"
        "order by descricao")
        .arg(LinhasDoUsuario());
}

// The user's automated lines of one equipment supplier; the supplier is one of the program's own
// literals, never operator input.
QString ValidaTodasLinhas(const QString& fornecedor) {
    return QStringLiteral(
               "select l.id_linha_producao, l.codigo_empresa, l.descricao descricao, l.timeout_pesagem,\n"
               "       l.host_automatizacao, l.port_automatizacao\n"
               "%1"
               "   and l.fornecedor_esteira_automat = '%2'")
        .arg(LinhasDoUsuario(), fornecedor);
}

// The company's production parameters; the engine reads them too.
QString Parametros() { return SqlParametros; }

// The station's device parameters, default scale item: the station statement without the weighing
// sequence settings.
QString ParametrosProducao() {
    return ComandoParametrizacaoPeriferico(false) + QStringLiteral("\n   AND COALESCE(PBI.PADRAO, 1) = 1");
}

// The line's processes whose output is weighed by hand; the engine reads the selected one.
QString Processo() { return SqlProcesso; }

} // namespace SqlJanela
