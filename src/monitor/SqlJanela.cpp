#include "SqlJanela.h"

namespace SqlJanela {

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
        "  from orvel_pcp.linha_producao l\n"
        "  join orvel_fis.empresa e on l.codigo_empresa = e.codigo_empresa\n"
        "  join orvel_pcp.usuario_linha_producao u on l.id_linha_producao = u.id_linha_producao\n"
        " where e.codigo_empresa in (select x.codigo_empresa from orvel.empresas_permitidas x)\n"
        "   and l.ativa = 1\n"
        "   and l.utiliza_esteira_automatizada = 1\n"
        "   and u.usuario = trim(session_user)\n"
        ") linhas\n"
        "order by descricao");
}

// The user's automated lines of one equipment supplier; the supplier is one of the program's own
// literals, never operator input.
QString ValidaTodasLinhas(const QString& fornecedor) {
    return QStringLiteral(
               "select l.id_linha_producao, l.codigo_empresa, l.descricao descricao, l.timeout_pesagem,\n"
               "       l.host_automatizacao, l.port_automatizacao\n"
               "  from orvel_pcp.linha_producao l\n"
               "  join orvel_fis.empresa e on l.codigo_empresa = e.codigo_empresa\n"
               "  join orvel_pcp.usuario_linha_producao u on l.id_linha_producao = u.id_linha_producao\n"
               " where e.codigo_empresa in (select x.codigo_empresa from orvel.empresas_permitidas x)\n"
               "   and l.ativa = 1\n"
               "   and l.utiliza_esteira_automatizada = 1\n"
               "   and u.usuario = trim(session_user)\n"
               "   and l.fornecedor_esteira_automat = '%1'")
        .arg(fornecedor);
}

// The company's production parameters. An empty text is no value on the plant's original
// database, so a missing PRODUCAO, REPROCESSAMENTO or RECLASSIFICACAO stays null here as well.
QString Parametros() {
    return QStringLiteral(
        "select t.producao producao, t.reprocessamento reprocessamento, t.reclassificacao reclassificacao,\n"
        "       t.miudos, t.desossa, to_char(t.hora_inicio_dia, 'HH24:MI') hora_inicio_dia,\n"
        "       to_char(localtimestamp(0), 'HH24:MI') hora_transacao, t.atualiza_tara_embalagem,\n"
        "       t.informar_layout_reprocesso, t.impressao_automatica_producao, t.impressao_automatica_miudos,\n"
        "       t.impressao_automatica_tendal, t.sql_carne_com_osso, t.utiliza_estocagem_producao,\n"
        "       t.utiliza_estocagem_miudos, t.tipo_mov_industrializado, t.tara_carretilha, t.tara_gancheira,\n"
        "       t.desmontar_pallet_ler_etq_exp,\n"
        "       (select coalesce(po.habilitado_ue, 0) from orvel_pec.parametros po\n"
        "         where po.codigo_empresa = t.codigo_empresa) habilitado_ue,\n"
        "       t.imprime_lote_abate_testeira, t.utiliza_controle_paradas, t.id_motivo_estorno,\n"
        "       p.imprime_empresa, coalesce(e.sif, 0) sif\n"
        "  from orvel_pcp.parametros t, orvel_pcp.parametro_numero_etiqueta p, orvel_fis.empresa e\n"
        " where t.codigo_empresa = e.codigo_empresa\n"
        "   and p.codigo_empresa = e.codigo_empresa\n"
        "   and e.codigo_empresa = :codigo_empresa");
}

// The station's device parameters, default scale item.
QString ParametrosProducao() {
    return QStringLiteral(
        "SELECT /*ROTINASBALANCA*/\n"
        "       COALESCE(PBI.ARMAZENA_BUFFER, P.ARMAZENA_BUFFER) ARMAZENA_BUFFER,\n"
        "       COALESCE(PBI.BITS_DADOS, P.BITS_DADOS) BITS_DADOS,\n"
        "       COALESCE(PBI.BITS_PARADA, P.BITS_PARADA) BITS_PARADA,\n"
        "       COALESCE(PBI.BITS_SEGUNDOS, P.BITS_SEGUNDOS) BITS_SEGUNDOS,\n"
        "       COALESCE(PBI.CARACTER_ESTAB, P.CARACTER_ESTAB) CARACTER_ESTAB,\n"
        "       COALESCE(PBI.CARACTER_ZERADA, P.CARACTER_ZERADA) CARACTER_ZERADA,\n"
        "       COALESCE(PBI.CASAS_DECIMAIS_ARREDONDA_PESO, P.CASAS_DECIMAIS_ARREDONDA_PESO) CASAS_DECIMAIS_ARREDONDA_PESO,\n"
        "       COALESCE(PBI.CONTROLE_FLUXO, P.CONTROLE_FLUXO) CONTROLE_FLUXO,\n"
        "       COALESCE(PBI.FIM_STRING, P.FIM_STRING) FIM_STRING,\n"
        "       COALESCE(PBI.INICIO_STRING, P.INICIO_STRING) INICIO_STRING,\n"
        "       COALESCE(PBI.INTERVALO_PESO, P.INTERVALO_PESO) INTERVALO_PESO,\n"
        "       COALESCE(PBI.MASCARA_STRING_PESO, P.MASCARA_STRING_PESO) MASCARA_STRING_PESO,\n"
        "       COALESCE(PBI.NUMERO_DECIMAIS, P.NUMERO_DECIMAIS) NUMERO_DECIMAIS,\n"
        "       COALESCE(PBI.PARIDADE, P.PARIDADE) PARIDADE,\n"
        "       COALESCE(PBI.PORTA, P.PORTA) PORTA,\n"
        "       COALESCE(PBI.POSICOES_ESTAB, P.POSICOES_ESTAB) POSICOES_ESTAB,\n"
        "       COALESCE(PBI.POSICOES_PESO, P.POSICOES_PESO) POSICOES_PESO,\n"
        "       COALESCE(PBI.QUANTIDADE_VERIFICACAO_PESO, P.QUANTIDADE_VERIFICACAO_PESO) QUANTIDADE_VERIFICACAO_PESO,\n"
        "       COALESCE(PBI.SLEEP, P.SLEEP) SLEEP,\n"
        "       COALESCE(PBI.TAMANHO_STRING, P.TAMANHO_STRING) TAMANHO_STRING,\n"
        "       COALESCE(PBI.UTILIZA_ESTABILIZACAO_BALANCA, P.UTILIZA_ESTABILIZACAO_BALANCA) UTILIZA_ESTABILIZACAO_BALANCA,\n"
        "       COALESCE(PBI.VARIACAO_VERIFICACAO_PESO, P.VARIACAO_VERIFICACAO_PESO) VARIACAO_VERIFICACAO_PESO,\n"
        "       COALESCE(B.NOME_MODELO_BALANCA, P.BALANCA) NOME_MODELO_BALANCA,\n"
        "       COALESCE(B.ROTINA, 'G') ROTINA,\n"
        "       P.UTILIZA_ESTABILIZACAO_BALANCAO, P.PORTA_LEITOR, P.TIPO_LEITOR, P.STRING_INICIO_LEITOR,\n"
        "       P.STRING_FIM_LEITOR, P.BITS_SEGUNDOS_LEITOR, P.BITS_DADOS_LEITOR, P.BITS_PARADA_LEITOR,\n"
        "       P.USA_SPOOL_IMPRESSAO_ETIQUETA, P.TERMINAL_SEM_PORTA_SERIAL, P.PARIDADE_LEITOR,\n"
        "       P.CONTROLE_FLUXO_LEITOR, P.TAMANHO_STRING_LEITOR_PH, P.NUMERO_DECIMAIS_MEDICAO_PH,\n"
        "       P.POSICAO_INICIO_MEDICAO_PH, P.TAMANHO_MEDICAO_PH, P.STRING_FIM_LEITOR_PH,\n"
        "       P.STRING_INICIO_LEITOR_PH, P.CONTROLE_FLUXO_LEITOR_PH, P.BITS_PARADA_LEITOR_PH,\n"
        "       P.PARIDADE_LEITOR_PH, P.BITS_DADOS_LEITOR_PH, P.BITS_SEGUNDOS_LEITOR_PH, P.PORTA_LEITOR_PH,\n"
        "       P.TIPO_LEITOR_PH, P.UTILIZA_RFID, P.UTILIZA_LEITOR_PH, P.EQUIP_CLAS_CONFIRMACAO_AUTO,\n"
        "       P.EQUIP_CLAS_CARC_INI_STR, P.EQUIP_CLAS_CARC_FIM_STR, P.EQUIP_CLAS_UTILIZA, P.EQUIP_CLAS_PORTA,\n"
        "       P.EQUIP_CLAS_BITS_SEGUNDOS, P.EQUIP_CLAS_BITS_DADOS, P.EQUIP_CLAS_PARIDADE,\n"
        "       P.EQUIP_CLAS_BITS_PARADA, P.EQUIP_CLAS_CONTROLE_FLUXO, P.EQUIP_CLAS_INICIO_TOUCINHO,\n"
        "       P.EQUIP_CLAS_TAMANHO_TOUCINHO, P.EQUIP_CLAS_INICIO_LOMBO, P.EQUIP_CLAS_TAMANHO_LOMBO,\n"
        "       P.EQUIP_CLAS_INICIO_PCM, P.EQUIP_CLAS_TAMANHO_PCM,\n"
        "       PBI.COMANDO_LEITURA_BALANCA, PBI.PROTOCOLO_CAPTURA_PESO, P.TROCAR_PROD_BALANCA_ZERADA,\n"
        "       PBI.COMUNICACAO, PBI.ID_PARAMETRO_BALANCA_ITEM, PBI.DETECTAR_PORTA_SERIAL, PBI.IP, PBI.IP_PORTA,\n"
        "       P.PORTA_IMPRESSORA_1, P.PORTA_IMPRESSORA_2, P.TERMINAL_DIF, PBI.ID_PARAMETRO_BALANCA_ITEM,\n"
        "       COALESCE(PBI.TAMANHO_BUFFER, 0) TAMANHO_BUFFER, P.ENVIAR_FEEDBACK_LEITOR_SERIAL,\n"
        "       P.TIPO_LEITOR_2, P.PORTA_LEITOR_2, P.BITS_SEGUNDOS_LEITOR_2, P.BITS_DADOS_LEITOR_2,\n"
        "       P.PARIDADE_LEITOR_2, P.BITS_PARADA_LEITOR_2, P.CONTROLE_FLUXO_LEITOR_2,\n"
        "       P.TAMANHO_STRING_LEITOR_2, P.STRING_INICIO_LEITOR_2, P.STRING_FIM_LEITOR_2,\n"
        "       P.ENV_FEEDBACK_LEITOR_SERIAL_2, P.ATIVA_LEITOR_2, P.ID_PARAMETRO_BALANCA\n"
        "  FROM ORVEL_PCP.PARAMETRO_BALANCA P\n"
        "  LEFT JOIN ORVEL_PCP.PARAMETRO_BALANCA_ITEM PBI ON P.ID_PARAMETRO_BALANCA = PBI.ID_PARAMETRO_BALANCA\n"
        "  LEFT JOIN ORVEL_PCP.BALANCA B ON PBI.ID_BALANCA = B.ID_BALANCA\n"
        " WHERE P.ESTACAO = :NOME_ESTACAO\n"
        "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        "   AND COALESCE(PBI.PADRAO, 1) = 1");
}

// The line's processes whose output is weighed by hand.
QString Processo() {
    return QStringLiteral(
        "SELECT LP.ID_LINHA_PRODUCAO_PROCESSO, LP.ID_LINHA_PRODUCAO, P.ID_PROCESSO, P.DESCRICAO DESCRICAO_PROCESSO,\n"
        "       LP.SEQUENCIA, LP.PESAGEM_ENTRADA,\n"
        "       CASE WHEN LP.PESAGEM_ENTRADA = 'A' THEN 'Automática' ELSE 'Manual' END DESCRICAO_ENTRADA,\n"
        "       LP.PESAGEM_SAIDA,\n"
        "       CASE WHEN LP.PESAGEM_SAIDA = 'A' THEN 'Automática' ELSE 'Manual' END DESCRICAO_SAIDA,\n"
        "       LP.AGRUPAR, LP.IMPRIMIR_ETIQUETA, LP.CODIGO_ALMOXARIFADO,\n"
        "       (SELECT COUNT(1) FROM ORVEL_PCP.LINHA_PRODUCAO_PROCESSO L2\n"
        "         WHERE LP.ID_LINHA_PRODUCAO = L2.ID_LINHA_PRODUCAO AND LP.AGRUPAR = L2.AGRUPAR) POSSUI_PROCESSO_IRMAO\n"
        "  FROM ORVEL_PCP.PROCESSO P, ORVEL_PCP.LINHA_PRODUCAO_PROCESSO LP\n"
        " WHERE P.ID_PROCESSO = LP.ID_PROCESSO\n"
        "   AND LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
        "   AND LP.PESAGEM_SAIDA = 'M'\n"
        " ORDER BY LP.SEQUENCIA");
}

} // namespace SqlJanela
