#pragma once
// Statements of a box's registration: the pre-label's lock, the stock entry, the box number's
// parameters and the station's log rows.

#include <QString>

// The box's pre-label, locked until the box's transaction ends: a second station (or engine) with
// the same pre-label waits here and then finds the box as the first left it (registered, or taken
// as a sample). With the transaction's time, which every step of the box inside it uses. Bind
// id_pre_etiqueta.
inline const QString SqlTravaPreEtiqueta = QStringLiteral(
    "select pe.id_pre_etiqueta, pe.amostra, pe.data_coleta_amostra, localtimestamp(0) agora\n"
    "  from orvel_pcp.pre_etiqueta pe\n"
    " where pe.id_pre_etiqueta = :id_pre_etiqueta::bigint\n"
    "   for update");

// The box's stock entry. A standard-weight reading and a process of 0 are stored as null.
inline const QString SqlInsereLoteEntrada = QStringLiteral(
    "insert into orvel_pcp.lote_entrada\n"
    "  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,\n"
    "   especie_movimento, data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via,\n"
    "   reprocessamento, reimpressao, producao, liberado, codigo_almoxarifado, tara_embalagem, tara_caixa,\n"
    "   data_etiqueta, usuario_criacao, id_idioma, data_impressa, sexo, origem, nome_terminal, id_tabela_pcp,\n"
    "   id_item_tabela_pcp, id_parametro_lote, id_linha_producao, codigo_sif, utiliza_processo_producao,\n"
    "   peso_recipiente, qtde_vara, tara_total_vara, id_ordem_venda, data_abate, peso_padrao_real, id_processo)\n"
    "values\n"
    "  (:id_lote_entrada::bigint, :numero_caixa::text, :data_producao::timestamp, :sequencial_produto::bigint,\n"
    "   :peso::numeric, :tipo_movimento::text, :especie_movimento::text, :data_validade::timestamp,\n"
    "   :quantidade::integer, :tipo_embalagem::smallint, :tara_total::numeric, 0, 0, :reprocessamento::smallint,\n"
    "   :reimpressao::smallint, 1, 0, :codigo_almoxarifado::integer, :tara_embalagem::numeric,\n"
    "   :tara_caixa::numeric, :data_etiqueta::timestamp, session_user, :id_idioma::integer,\n"
    "   :data_impressa::timestamp, :sexo::text, :origem::text, :nome_terminal::text, :id_tabela_pcp::bigint,\n"
    "   :id_item_tabela_pcp::bigint, :id_parametro_lote::bigint, :id_linha_producao::bigint, :codigo_sif::text,\n"
    "   0, 0, 0, 0, :id_ordem_venda::bigint, :data_abate::timestamp,\n"
    "   nullif(:peso_padrao_real::numeric, 0), nullif(:id_processo::bigint, 0))");

// What numbering a box takes, in one round trip: the stock entry's id, the movement's species, how
// the company numbers its boxes (null columns when it has no numbering row) and the next box
// sequence value. Binds tipo_movimento, codigo_empresa.
inline const QString SqlNumeracaoCaixa = QStringLiteral(
    "select nextval('orvel_pcp.sq_lote_entrada') id_lote_entrada,\n"
    "       (select t.codigo_especie\n"
    "          from orvel_mat.tipo_movimentacao t\n"
    "         where t.codigo_tipo_movimentacao = :tipo_movimento::text) codigo_especie,\n"
    "       n.formato_numero_caixa, n.imprime_empresa,\n"
    "       nextval('orvel_pcp.sq_numero_caixa') sequencia_caixa\n"
    "  from (select 1) u\n"
    "  left join (select p.formato_numero_caixa, p.imprime_empresa\n"
    "               from orvel_pcp.parametro_numero_etiqueta p\n"
    "               join orvel_fis.empresa e on e.codigo_empresa = p.codigo_empresa\n"
    "              where e.codigo_empresa = :codigo_empresa::integer\n"
    "              limit 1) n on true");

// A row of the station's log: a registered box, a refusal or a failure. Its id comes from the
// column's sequence and is returned.
inline const QString SqlInsereProducaoAutomatica = QStringLiteral(
    "insert into orvel_pcp.producao_automatica\n"
    "  (id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,\n"
    "   data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp)\n"
    "values\n"
    "  (:id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,\n"
    "   localtimestamp(0), session_user, :string_plc, :mensagem_erro, :id_tabela_pcp)\n"
    "returning id_producao_automatica");
