/*
 * Builds the SQL text of the station window's own queries as strings; nothing here opens a
 * connection or runs a statement. A shared from/where fragment limits rows to active automated
 * lines of permitted companies linked to the session's user. Both line queries splice that
 * fragment in after their own column list, so a change to the filter reaches both of them. The
 * other functions either hand back statements kept elsewhere or append one condition to one, and
 * the error-code table is a literal list made only of rows selected from dual.
 */
#include "SqlJanela.h"

#include "SqlEstacao.h"

#include "Rotinas.h"

namespace SqlJanela {

namespace {
// The active automated lines of the companies the session may see that its user may run.
QString LinhasDoUsuario() {
    // Returns a fragment that starts at "from" and ends inside the where clause, so a caller puts
    // a select list before it and may append more "and" conditions after it, as ValidaTodasLinhas
    // does. A line with no row for the session user in the link table is left out; the stored user
    // name is compared with the session user trimmed of spaces.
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
    // The multi-argument arg fills %1 and %2 in one pass, so a percent sign inside the fragment or
    // the supplier text is not read as another placeholder. The supplier text goes between single
    // quotes unchanged, so it must hold no quote of its own. Unlike Empresa, there is no TODAS row
    // and no order by, so the rows come in whatever order the database returns.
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
    // The appended text begins with AND, so the statement it extends must end inside a where
    // clause where the PBI alias is visible. COALESCE counts a null PADRAO as the default: rows
    // whose PADRAO is null or 1 pass, and any other value is dropped.
    return ComandoParametrizacaoPeriferico(false) + QStringLiteral("\n   AND COALESCE(PBI.PADRAO, 1) = 1");
}

// The line's processes whose output is weighed by hand; the engine reads the selected one.
QString Processo() { return SqlProcesso; }

// The printed table of error codes: one row per code, in this order, with two examples of the text
// the equipment sends (a 22-character box code and the weight in grams) for the reading errors.
QString ListError() {
    // Each row is a constant select from dual, joined by union all, which keeps every row without
    // a duplicate check; the last select has no union all after it. The first row's aliases name
    // the result columns codigo, descricao, label1 and label2. A doubled single quote inside a
    // literal is one apostrophe in the text, as in the tag descriptions of the 999x codes. From
    // ERROR_0011 on, both example columns are null, and the second example of ERROR_0006 has no
    // weight part.
    return QStringLiteral(
        "select 'ERROR_0001' codigo, 'Não leitura de pré-etiqueta na balança' descricao, 'CB1_Balanza = 0000000000000000000000 Peso = 12345g' label1, '0000000000000000000000%12345g' label2 from dual union all\n"
        "select 'ERROR_0002' codigo, 'Não leitura de peso na balança' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g' label1, 'CCCCCCCCCSSSSSSSSSSTPP%00000g' label2 from dual union all\n"
        "select 'ERROR_0003' codigo, 'Peso fora do range ou diferente com o primário' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' label1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' label2 from dual union all\n"
        "select 'ERROR_0004' codigo, 'Código não gerado no encaixotamento (Caixa não existe)' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' label1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' label2 from dual union all\n"
        "select 'ERROR_0005' codigo, 'Código com etiqueta de caixa gerada (Caixa já utilizada)' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' label1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' label2 from dual union all\n"
        "select 'ERROR_0006' codigo, 'Código sem ordem de produção' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' label1, 'CCCCCCCCCSSSSSSSSSSTPP' label2 from dual union all\n"
        "select 'ERROR_0007' codigo, 'Peso médio não coincide com pesagem' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' label1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' label2 from dual union all\n"
        "select 'ERROR_0008' codigo, 'Peso abaixo do permitido' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' label1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' label2 from dual union all\n"
        "select 'ERROR_0009' codigo, 'Peso acima do permitido' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' label1, 'CCCCCCCCCSSSSSSSSSSTPP%12345g' label2 from dual union all\n"
        "select 'ERROR_0010' codigo, 'ERROR_0010: Não leitura de quantidade de peças' descricao, 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g' label1, 'CCCCCCCCCSSSSSSSSSST00%12345g' label2 from dual union all\n"
        "select 'ERROR_0011' codigo, 'Quantidade de peças abaixo do permitido' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0012' codigo, 'Quantidade de peças acima do permitido' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0013' codigo, 'Quantidade de OP acima do permitido' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0014' codigo, 'Linha de produção não está ativa ou não pertence a linha automática' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0015' codigo, 'Utilização de peso padrão fora do limite mínimo e máximo permitidos' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0016' codigo, 'Item já concluído!' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0017' codigo, 'Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0018' codigo, 'Coleta de amostra não realizada!' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0019' codigo, 'Layout de etiqueta com diferença no tamanho de caracteres permitidos.' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0020' codigo, 'Caixa selecionada para Coleta de Amostra.' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0021' codigo, 'O.P já atingiu a quantidade de peso programada para este produto.' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_0022' codigo, 'Falta pesar o restante da O.P' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_9992' codigo, 'Erro na impressão da etiqueta testeira' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_9993' codigo, 'Erro ao montar estrutura de leitura: Quantidade de tag''s divergente' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_9994' codigo, 'Erro ao buscar nomes da tag''s na tabela de parâmetros' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_9995' codigo, 'Tag referente ao servidor divergente ou não parametrizada' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_9996' codigo, 'Tag referente ao identificador de leitura divergente ou não parametrizada' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_9997' codigo, 'Tag referente aos dados da balança divergente ou não parametrizada' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_9998' codigo, 'Tag referente a confirmação de leitura divergente ou não parametrizada' descricao, null label1, null label2 from dual union all\n"
        "select 'ERROR_9999' codigo, 'Erro geral' descricao, null label1, null label2 from dual\n");
}

} // namespace SqlJanela
