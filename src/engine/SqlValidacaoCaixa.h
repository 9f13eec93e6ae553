#pragma once
// Statements of a box's validation (TValidacaoCaixa): pre-label and line, the production order
// search, the order item's product row, tare, piece control and the item's completion; and the
// label layout search of registration. One text each, shared by the engine and its tests.
//
// Binds travel typed (float8, int4, timestamp; text untyped, an empty text as null), so every
// bind compared with a column or handed to a function carries an explicit cast: the statement
// then means the same whichever of those the caller used, a cleared bind included.

#include "SqlCabecasAbate.h"

#include <QString>

// The pre-label already has a stock entry (a registered box). Bind id_pre_etiqueta.
inline const QString SqlCaixaRegistrada = QStringLiteral(
    "select pa.id_lote_entrada\n"
    "  from orvel_pcp.producao_automatica pa\n"
    " where pa.id_pre_etiqueta = :id_pre_etiqueta::bigint\n"
    "   and pa.id_lote_entrada is not null");

// What a box's reading needs of its pre-label, in one row whatever the id: whether a box of it is
// already registered, the pre-label with its line's company and the order stored on it (0 = none;
// its columns null when the pre-label or its line is unknown), and that company's inspection code.
// Bind id_pre_etiqueta.
inline const QString SqlPreEtiquetaCaixa = QStringLiteral(
    "select case when exists (select 1\n"
    "                           from orvel_pcp.producao_automatica pa\n"
    "                          where pa.id_pre_etiqueta = k.id\n"
    "                            and pa.id_lote_entrada is not null) then 1 else 0 end registrada,\n"
    "       pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra, l.codigo_empresa,\n"
    "       coalesce(pe.id_tabela_pcp, 0) id_tabela_pcp, e.sif\n"
    "  from (select :id_pre_etiqueta::bigint id) k\n"
    "  left join (orvel_pcp.pre_etiqueta pe\n"
    "             join orvel_pcp.linha_producao l on l.id_linha_producao = pe.id_linha_producao)\n"
    "         on pe.id_pre_etiqueta = k.id\n"
    "  left join orvel_fis.empresa e on e.codigo_empresa = l.codigo_empresa");

// The product row of the box: the product with its line, material and layout, and the order item
// (view op) when the item belongs to the order. Binds ordem_producao, id_item_tabela_pcp,
// codigo_produto, origem (the station's origin: a product is found only when its order's origin,
// or else its line's, is that one).
inline const QString SqlDetalhesProduto = QStringLiteral(
    "select distinct p.sequencial_produto, p.codigo_produto, p.descricao, p.codigo_barra, p.id_embalagem,\n"
    "       p.permite_peso_padrao, p.tipo_peso_padrao, coalesce(p.quantidade_embalagem, 0) quantidade_embalagem,\n"
    "       coalesce(p.embalagem_individual, 0) embalagem_individual,\n"
    "       coalesce(p.embalagem_coletiva, 0) embalagem_coletiva, p.especie_volume,\n"
    "       coalesce(p.peso_liquido, 0) peso_liquido, coalesce(p.peso_bruto, 0) peso_bruto, p.tipo_classificacao,\n"
    "       p.utiliza_gancheira, p.tara_gancheira, p.tara_carretilha, p.valida_producao_peso_padrao,\n"
    "       p.variacao_peso_padrao_minimo, p.variacao_peso_padrao_maximo, m.id_layout_exp, l.origem,\n"
    "       op.id_tabela_pcp, op.id_item_tabela_pcp, op.id_ordem_venda, op.data_producao, op.operacao,\n"
    "       coalesce(op.qtd_minima_pecas, 0) qtd_minima_pecas, coalesce(op.qtd_maxima_pecas, 0) qtd_maxima_pecas,\n"
    "       op.quantidade_produzir, coalesce(op.dias_validade, p.dias_validade) dias_validade,\n"
    "       coalesce(op.tipo_unidade_medida, 'U') tipo_unidade_medida,\n"
    "       coalesce(op.limite_minimo_peso, 0) limite_minimo_peso, coalesce(op.limite_maximo_peso, 0) limite_maximo_peso,\n"
    "       op.numero_lote, op.operacao_lote, op.id_parametro_lote,\n"
    "       coalesce(op.tara_ordem_producao, 0) tara_ordem_producao, coalesce(op.id_idioma, le.id_idioma) id_idioma,\n"
    "       case when coalesce(p.calcula_validade_sobre, 'E') = 'E'\n"
    "            then op.data_etiqueta + coalesce(op.dias_validade, p.dias_validade) * interval '1 day'\n"
    "            else op.data_abate + coalesce(op.dias_validade, p.dias_validade) * interval '1 day'\n"
    "       end data_validade,\n"
    "       op.data_etiqueta, coalesce(op.imprime_validade, 1) imprime_validade,\n"
    "       op.tara_embalagem tara_embalagem_ordem, op.data_abate, op.dias_congelamento, op.sexo,\n"
    "       case when coalesce(p.peso_bruto, 0) = 0 then 0\n"
    "            when l.origem = 'T' then p.peso_bruto - p.peso_bruto * 90 / 100\n"
    "            when op.id_item_tabela_pcp is not null\n"
    "                 then coalesce(op.limite_minimo_peso, p.peso_bruto - p.peso_bruto * op.percentual_variacao_embalagem / 100)\n"
    "            else p.peso_bruto - p.peso_bruto * 70 / 100\n"
    "       end limite_peso,\n"
    "       le.ativo, op.lote_abate_etiqueta,\n"
    "       case when op.operacao = 'P' and (p.exige_etiqueta_interna = 1 or op.exige_etiqueta_interna = 1)\n"
    "            then 1 else 0 end exige_etiqueta_interna\n"
    "  from orvel_ven.produto p\n"
    "  join orvel_ven.linha l on p.sequencial_linha = l.sequencial_linha\n"
    "  join orvel_mat.material m on p.codigo_material = m.codigo_material\n"
    "  left join orvel_ven.layout_exp le on m.id_layout_exp = le.id_layout_exp\n"
    "  left join (select t.origem, t.operacao, i.id_tabela_pcp, i.id_item_tabela_pcp, i.sequencial_produto,\n"
    "                    i.data_producao, i.qtd_minima_pecas, i.qtd_maxima_pecas,\n"
    "                    i.quantidade_produzir + i.quantidade_produzir * coalesce(i.tolerancia, 0) / 100 quantidade_produzir,\n"
    "                    i.dias_validade, i.percentual_variacao_embalagem, i.tipo_unidade_medida,\n"
    "                    i.limite_minimo_peso, i.limite_maximo_peso, pl.numero_lote, pl.operacao operacao_lote,\n"
    "                    i.id_parametro_lote, i.tara_ordem_producao, i.id_idioma, i.data_etiqueta, i.imprime_validade,\n"
    "                    i.tara_embalagem, i.data_abate, i.dias_congelamento, i.sexo,\n"
    "                    coalesce(t.id_ordem_venda, i.id_ordem_venda) id_ordem_venda,\n"
    "                    coalesce(t.lote_abate_etiqueta, 0) lote_abate_etiqueta, da.exige_etiqueta_interna\n"
    "               from orvel_pcp.item_tabela_pcp i\n"
    "               left join orvel_pcp.parametro_lote pl on i.id_parametro_lote = pl.id_parametro_lote\n"
    "               left join orvel_pcp.tabela_pcp t on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "               left join orvel_ven.ordem_venda ov on i.id_ordem_venda = ov.id_ordem_venda\n"
    "               left join orvel_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate\n"
    "              where t.id_tabela_pcp = :ordem_producao::bigint\n"
    "                and i.id_item_tabela_pcp = :id_item_tabela_pcp::bigint) op\n"
    "         on p.sequencial_produto = op.sequencial_produto\n"
    " where p.codigo_produto = :codigo_produto::text\n"
    "   and coalesce(op.origem, l.origem) = :origem::text");

// State, hand-made production and process of the order item. Bind id_item_tabela_pcp.
inline const QString SqlEstadoItem = QStringLiteral(
    "select i.situacao, i.quantidade_produzida, i.id_processo\n"
    "  from orvel_pcp.item_tabela_pcp i\n"
    "  join orvel_ven.produto p on i.sequencial_produto = p.sequencial_produto\n"
    " where i.id_item_tabela_pcp = :id_item_tabela_pcp::bigint");

// Piece control of an item without sales order: the domestic destinations'. No binds; the first
// row counts.
inline const QString SqlControlePecaMercadoInterno = QStringLiteral(
    "select da.utiliza_controle_peca, da.data_producao_data_abate\n"
    "  from orvel_pec.destino_abate da\n"
    " where da.mercado_interno = 1\n"
    "   and da.tipo_destino = 'D'\n"
    " order by da.id_destino_abate");

// Piece control of an item's sales order destination. Bind ID_ORDEM_VENDA.
inline const QString SqlControlePecaOrdemVenda = QStringLiteral(
    "select da.utiliza_controle_peca, da.data_producao_data_abate\n"
    "  from orvel_pec.destino_abate da\n"
    "  join orvel_ven.ordem_venda ov on ov.id_destino_abate = da.id_destino_abate\n"
    " where ov.id_ordem_venda = :ID_ORDEM_VENDA::bigint");

namespace SqlOrdemProducaoDetalhe {
// The order with its open items of the product, best first; on a line where the operator may not
// choose the order (permite_selecionar_op = 0) only the best item is offered. The item's own order
// id is id_tabela_pcp_item, so that ID_TABELA_PCP is the order's even when it has no such item.
// `juncao` joins the items to the order, `ordensDosItens` chooses the items' orders and
// `ordens` the orders.
inline QString Texto(const QString& juncao, const QString& ordensDosItens, const QString& ordens) {
    return QStringLiteral(
               "select t.id_tabela_pcp, t.id_tabela_pcp || ' - ' || t.descricao descricao, t.operacao,\n"
               "       case when t.data_programacao is null then 1 else 0 end generica,\n"
               "       it.id_item_tabela_pcp, it.situacao, it.codigo_produto, it.prioridade_producao,\n"
               "       it.id_tabela_pcp id_tabela_pcp_item, it.codigo_almoxarifado, it.imprime_etiqueta_pallet,\n"
               "       it.id_layout_etiqueta_pallet, it.quantidade_produzida_pallet, it.unidade_produzida_pallet,\n"
               "       it.enderecar_automaticamente, it.id_endereco_almoxarifado, it.pallet_distinto, it.exige_etiqueta_interna\n"
               "  from orvel_pcp.tabela_pcp t\n  ")
           + juncao
           + QStringLiteral(
               " (select v.*\n"
               "               from (select it.id_tabela_pcp, it.id_item_tabela_pcp, it.situacao, it.prioridade_producao,\n"
               "                            m.codigo_almoxarifado, it.imprime_etiqueta_pallet, it.id_layout_etiqueta_pallet,\n"
               "                            it.quantidade_produzida_pallet,\n"
               "                            case it.unidade_produzida_pallet when 'C' then 'Cx' else 'Kg' end unidade_produzida_pallet,\n"
               "                            pr.codigo_produto, coalesce(it.enderecar_automaticamente, 0) enderecar_automaticamente,\n"
               "                            it.id_endereco_almoxarifado, l.permite_selecionar_op, it.pallet_distinto,\n"
               "                            da.exige_etiqueta_interna,\n"
               "                            row_number() over (order by t.prioridade, it.prioridade_producao,\n"
               "                                                        it.id_item_tabela_pcp) posicao\n"
               "                       from orvel_pcp.item_tabela_pcp it\n"
               "                       join orvel_ven.produto pr on it.sequencial_produto = pr.sequencial_produto\n"
               "                       join orvel_pcp.tabela_pcp t on it.id_tabela_pcp = t.id_tabela_pcp\n"
               "                       join orvel_mat.material m on m.codigo_material = pr.codigo_material\n"
               "                       join orvel_pcp.linha_producao l on l.id_linha_producao = t.id_linha_producao\n"
               "                       left join orvel_ven.ordem_venda ov on it.id_ordem_venda = ov.id_ordem_venda\n"
               "                       left join orvel_pec.destino_abate da on ov.id_destino_abate = da.id_destino_abate\n"
               "                      where ")
           + ordensDosItens
           + QStringLiteral(
               "\n"
               "                        and pr.codigo_produto = :codigo_produto::text\n"
               "                        and it.situacao <> 'C') v\n"
               "              where (v.posicao = 1 and v.permite_selecionar_op = 0) or v.permite_selecionar_op = 1) it\n"
               "         on t.id_tabela_pcp = it.id_tabela_pcp\n"
               " where ")
           + ordens
           + QStringLiteral(
               "coalesce(pkg_linha_producao.visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1\n"
               " order by t.prioridade, it.prioridade_producao, t.id_tabela_pcp");
}
} // namespace SqlOrdemProducaoDetalhe

// The candidate orders of a box as key 9 of orvel.clausula_in: the key's former list replaced.
// Bind numeros, a text array of numbers ("{100,105}", "{}" for none).
inline const QString SqlClausulaOrdens = QStringLiteral(
    "with limpa as (delete from orvel.clausula_in where chave = 9)\n"
    "insert into orvel.clausula_in (chave, numero)\n"
    "select 9, n from unnest(:numeros::text::numeric[]) n");

// The order row of a box from the candidate orders of key 9 (orvel.clausula_in), best first.
// Bind CODIGO_PRODUTO.
inline const QString SqlOrdemProducao = SqlOrdemProducaoDetalhe::Texto(
    QStringLiteral("left join"),
    QStringLiteral("it.id_tabela_pcp in (select c.numero from orvel.clausula_in c where c.chave = 9)"),
    QStringLiteral("t.id_tabela_pcp in (select c.numero from orvel.clausula_in c where c.chave = 9)\n   and "));

// The order row of a box whose pre-label carries its order: the order's open items of the
// product, as SqlOrdemProducao offers them. Binds codigo_produto, id_tabela_pcp.
inline const QString SqlPreEtiquetaOP = SqlOrdemProducaoDetalhe::Texto(
    QStringLiteral("join"), QStringLiteral("t.id_tabela_pcp = :id_tabela_pcp::bigint"), QString());

// The items of the product in an order whose pre-label names it, concluded or not: why the order
// offers the box no open item. Binds id_tabela_pcp, codigo_produto.
inline const QString SqlItensDoProdutoNaOrdem = QStringLiteral(
    "select count(*) filter (where i.situacao = 'C') concluidos,\n"
    "       count(*) filter (where i.situacao is distinct from 'C') abertos\n"
    "  from orvel_pcp.item_tabela_pcp i\n"
    "  join orvel_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
    " where i.id_tabela_pcp = :id_tabela_pcp::bigint\n"
    "   and p.codigo_produto = :codigo_produto::text");

// The line's open orders with an open item of the product, any day, best first (the search when
// neither the company's default order nor the day's programme has one). id_tabela_pcp is text
// (' 000000123'). Under the production control only started, running orders count. id_processo 0
// takes every process. Binds codigo_produto, id_linha_producao, id_processo.
inline const QString SqlPrioridadeOP = QStringLiteral(
    "select to_char(i.id_tabela_pcp, '000000000') id_tabela_pcp, t.prioridade,\n"
    "       coalesce(date_trunc('day', i.data_etiqueta), date_trunc('day', localtimestamp(0))) data_etiqueta_dia,\n"
    "       i.id_item_tabela_pcp, case when t.data_programacao is null then 1 else 0 end generica,\n"
    "       i.data_etiqueta, t.descricao\n"
    "  from orvel_pcp.tabela_pcp t\n"
    "  join orvel_pcp.linha_producao lp on t.id_linha_producao = lp.id_linha_producao\n"
    "  join orvel_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "  join orvel_ven.produto pr on i.sequencial_produto = pr.sequencial_produto\n"
    "  left join orvel_pcp.parametros p on lp.codigo_empresa = p.codigo_empresa\n"
    " where i.situacao = 'A'\n"
    "   and t.situacao = 'A'\n"
    "   and pr.codigo_produto = :codigo_produto::text\n"
    "   and t.id_linha_producao = :id_linha_producao::bigint\n"
    "   and coalesce(i.id_processo, 0) = case when :id_processo::numeric = 0 then coalesce(i.id_processo, 0)\n"
    "                                         else :id_processo::numeric end\n"
    "   and coalesce(pkg_linha_producao.visualizaopturno(t.id_tabela_pcp, lp.id_linha_producao, 'I'), 1) = 1\n"
    "   and (coalesce(p.utiliza_controle_producao, 0) = 0\n"
    "        or (p.utiliza_controle_producao = 1\n"
    "            and pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'\n"
    "            and pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp) in ('A', 'S')))\n"
    " order by t.prioridade, i.prioridade_producao,\n"
    "          coalesce(date_trunc('day', i.data_etiqueta), date_trunc('day', localtimestamp(0))),\n"
    "          i.id_item_tabela_pcp");

// The candidate orders of the line for the product: the company's default order (origem_op 'P')
// and the orders programmed for the production day (origem_op 'D'), best first within each.
// codigo_produto '0' takes every product; id_processo 0 every process. id_tabela_pcp is text
// (' 000000123'). Binds codigo_produto, id_linha_producao, codigo_empresa, id_processo, data.
inline const QString SqlOrdemProducaoDefault = QStringLiteral(
    "select o.id_tabela_pcp, o.id_item_tabela_pcp, o.generica, o.id_linha_producao, o.data_etiqueta, o.origem_op\n"
    "  from (select to_char(t.id_tabela_pcp, '000000000') id_tabela_pcp, i.id_item_tabela_pcp,\n"
    "               case when t.data_programacao is null then 1 else 0 end generica, t.id_linha_producao,\n"
    "               i.data_etiqueta, 'P' origem_op, 1 ramo, t.prioridade, i.prioridade_producao\n"
    "          from orvel_pcp.parametros p\n"
    "          join orvel_pcp.tabela_pcp t on p.id_tabela_pcp = t.id_tabela_pcp\n"
    "          join orvel_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "          join orvel_ven.produto pr on i.sequencial_produto = pr.sequencial_produto\n"
    "         where pr.codigo_produto = case when :codigo_produto::text = '0' then pr.codigo_produto\n"
    "                                        else :codigo_produto::text end\n"
    "           and i.situacao not in ('C', 'P')\n"
    "           and t.id_linha_producao = :id_linha_producao::bigint\n"
    "           and p.codigo_empresa = :codigo_empresa::integer\n"
    "           and t.situacao = 'A'\n"
    "           and i.situacao = 'A'\n"
    "           and coalesce(i.id_processo, 0) = case when :id_processo::numeric = 0 then coalesce(i.id_processo, 0)\n"
    "                                                 else :id_processo::numeric end\n"
    "           and (p.utiliza_controle_producao = 0\n"
    "                or (p.utiliza_controle_producao = 1\n"
    "                    and pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'\n"
    "                    and pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp) = 'S'))\n"
    "        union all\n"
    "        select to_char(t.id_tabela_pcp, '000000000') id_tabela_pcp, i.id_item_tabela_pcp,\n"
    "               case when t.data_programacao is null then 1 else 0 end generica, t.id_linha_producao,\n"
    "               i.data_etiqueta, 'D' origem_op, 2 ramo, t.prioridade, i.prioridade_producao\n"
    "          from orvel_ven.produto pr\n"
    "          join orvel_pcp.item_tabela_pcp i on i.sequencial_produto = pr.sequencial_produto\n"
    "          join orvel_pcp.tabela_pcp t on i.id_tabela_pcp = t.id_tabela_pcp\n"
    "          join orvel_pcp.linha_producao lp on t.id_linha_producao = lp.id_linha_producao\n"
    "          join orvel_pcp.parametros p on lp.codigo_empresa = p.codigo_empresa\n"
    "         where pr.codigo_produto = case when :codigo_produto::text = '0' then pr.codigo_produto\n"
    "                                        else :codigo_produto::text end\n"
    "           and i.situacao not in ('C', 'P')\n"
    "           and t.id_linha_producao = :id_linha_producao::bigint\n"
    "           and t.situacao = 'A'\n"
    "           and i.situacao = 'A'\n"
    "           and t.data_programacao = :data::timestamp\n"
    "           and coalesce(i.id_processo, 0) = case when :id_processo::numeric = 0 then coalesce(i.id_processo, 0)\n"
    "                                                 else :id_processo::numeric end\n"
    "           and (coalesce(p.utiliza_controle_producao, 0) = 0\n"
    "                or (p.utiliza_controle_producao = 1\n"
    "                    and pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'\n"
    "                    and pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp) in ('A', 'S')))) o\n"
    " order by o.ramo, o.prioridade, o.prioridade_producao, o.id_item_tabela_pcp");

// The packaging of the box: box weight (the order item's when it has one), plastic wrap, inner
// packaging tare and the packing's total tare for the box's pieces. p_qtd_pc null = the product's
// pieces per box. Binds p_qtd_pc, id_item_tabela_pcp, codigo_produto.
inline const QString SqlTara = QStringLiteral(
    "select coalesce(emb.utiliza_embalagem_plastica, 0) utiliza_embalagem_plastica,\n"
    "       coalesce(emb.peso_embalagem_plastica, 0) peso_embalagem_plastica,\n"
    "       coalesce(case when coalesce(i.tara_ordem_producao, 0) = 0 then emb.peso else i.tara_ordem_producao end, 0)\n"
    "           peso_embalagem,\n"
    "       coalesce(p.quantidade_embalagem, 0) quantidade_embalagem,\n"
    "       coalesce(p.embalagem_individual, 0) embalagem_individual,\n"
    "       coalesce(p.embalagem_coletiva, 0) embalagem_coletiva,\n"
    "       coalesce(i.tara_embalagem, 0) + coalesce(i.tara_ordem_producao, 0) tara_embalagem_prg,\n"
    "       coalesce(i.tara_embalagem,\n"
    "                orvel_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc::numeric, 1, i.tara_ordem_producao)\n"
    "                - coalesce(case when coalesce(i.tara_ordem_producao, 0) = 0 then emb.peso\n"
    "                                else i.tara_ordem_producao end, 0)) tara_embalagem,\n"
    "       orvel_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc::numeric, 1, 0) tara_total\n"
    "  from orvel_ven.produto p\n"
    "  left join orvel_ven.embalagem emb on emb.id_embalagem = p.id_embalagem\n"
    "  left join orvel_pcp.item_tabela_pcp i on i.sequencial_produto = p.sequencial_produto\n"
    "                                       and i.id_item_tabela_pcp = :id_item_tabela_pcp::bigint\n"
    " where p.codigo_produto = :codigo_produto::text");

// Pieces still available to the order item from the raw material that entered its order: heads
// weighed into deboning (of the product group's raw materials) and carcasses slaughtered for it,
// less the pieces of this product, of the other products of its group and of its composition
// already produced in the order. F is the item's pieces per head. The pieces out are the database's
// running totals of the order's stock entries per product and item (lote_entrada_total): sums of
// sums, the same values as summing the entries, read by the order's key whatever its history.
// Binds ID_ITEM_TABELA_PCP, CODIGO_PRODUTO; no row when the item is not of that product.
inline const QString SqlValidarEtiqueta = QStringLiteral(
    "with b as (\n"
    "    select i.id_item_tabela_pcp, i.id_tabela_pcp, i.fator_rastreabilidade_desossa f,\n"
    "           p.sequencial_produto, p.codigo_produto, p.id_grupo\n"
    "      from orvel_pcp.item_tabela_pcp i\n"
    "      join orvel_ven.produto p on i.sequencial_produto = p.sequencial_produto\n"
    "     where i.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP::bigint\n"
    "       and p.codigo_produto = :CODIGO_PRODUTO::text\n"
    "), q as (\n"
    "    select b.f,\n"
    "           coalesce((select sum(l.quantidade_producao)\n"
    "                       from orvel_pcp.lote_entrada_total l\n"
    "                      where l.sequencial_produto = b.sequencial_produto\n"
    "                        and l.id_tabela_pcp = b.id_tabela_pcp), 0) sp,\n"
    "           coalesce((select round(sum(case when coalesce(ii.fator_rastreabilidade_desossa, 1) = 0\n"
    "                                           then l.quantidade::numeric\n"
    "                                           else l.quantidade / coalesce(ii.fator_rastreabilidade_desossa, 1)\n"
    "                                      end) + 0.49999)\n"
    "                       from orvel_pcp.lote_entrada_total l\n"
    "                       join orvel_ven.produto pr on pr.sequencial_produto = l.sequencial_produto\n"
    "                       join orvel_pcp.item_tabela_pcp ii on l.id_tabela_pcp = ii.id_tabela_pcp\n"
    "                                                        and ii.sequencial_produto = l.sequencial_produto\n"
    "                                                        and ii.id_item_tabela_pcp = l.id_item_tabela_pcp\n"
    "                      where ii.id_tabela_pcp = b.id_tabela_pcp\n"
    "                        and pr.id_grupo = b.id_grupo\n"
    "                        and pr.codigo_produto <> b.codigo_produto), 0) sg,\n"
    "           coalesce((select max(s.quantidade)\n"
    "                       from (select sum(l.quantidade) quantidade\n"
    "                               from orvel_pcp.familia_composicao_produto fc\n"
    "                               join orvel_ven.produto pr on pr.id_grupo = fc.id_grupo\n"
    "                               join orvel_pcp.lote_entrada_total l on l.sequencial_produto = pr.sequencial_produto\n"
    "                              where fc.sequencial_produto = b.sequencial_produto\n"
    "                                and l.id_tabela_pcp = b.id_tabela_pcp\n"
    "                              group by pr.sequencial_produto) s), 0)\n"
    "           + coalesce((select sum(l.quantidade)\n"
    "                         from orvel_pcp.lote_entrada_total l\n"
    "                         join orvel_pcp.familia_composicao_produto fc on fc.sequencial_produto = l.sequencial_produto\n"
    "                        where fc.id_grupo = b.id_grupo\n"
    "                          and l.id_tabela_pcp = b.id_tabela_pcp), 0) pc,\n"
    "           coalesce((select count(1)\n"
    "                       from orvel_pec.pesagem_desossa pd\n"
    "                       join orvel_pcp.ordem_producao op on pd.id_ordem_producao = op.id_ordem_producao\n"
    "                       join orvel_pcp.tabela_pcp t on op.id_tabela_pcp = t.id_tabela_pcp\n"
    "                       join orvel_pcp.linha_producao lp on t.id_linha_producao = lp.id_linha_producao\n"
    "                      where t.id_tabela_pcp = b.id_tabela_pcp\n"
    "                        and lp.tipo_processo = 'D'\n"
    "                        and exists (select 1 from orvel_pcp.grupo_materia_prima gm\n"
    "                                     where gm.sequencial_produto = pd.sequencial_produto\n"
    "                                       and gm.id_grupo = b.id_grupo)), 0)\n"
    "           + ")
    + SqlCabecasAbateItem()
    + QStringLiteral(
    " ce\n"
    "      from b\n"
    ")\n"
    "select round(q.sp / q.f + 0.49999) quantidade_pc_saida_produto,\n"
    "       round(q.sg, 2) + round(q.pc / q.f + 0.49999) quantidade_pc_saida_grupo,\n"
    "       q.ce quantidade_cabeca_entrada,\n"
    "       round(q.ce, 2) quantidade_pc_entrada_conv,\n"
    "       round(q.ce - (round(q.sp / q.f + 0.49999) + round(q.sg, 2) + round(q.pc / q.f + 0.49999)), 2)\n"
    "           quantidade_pc_restante\n"
    "  from q");

// What the order item needs and what its stock entries produced: kg for an item measured by
// weight, boxes for one counted in units (U). The totals are the database's running ones
// (item_tabela_pcp_produzido), kept as production entries come and go. Binds id_item_tabela_pcp,
// codigo_produto.
inline const QString SqlQuantidadeProduzida = QStringLiteral(
    "select p.codigo_produto, coalesce(i.quantidade_produzir, 0) quantidade_produzir,\n"
    "       case when coalesce(i.tipo_unidade_medida, 'U') <> 'U' then coalesce(s.peso, 0)\n"
    "            else coalesce(s.caixas, 0)\n"
    "       end quantidade_produzida\n"
    "  from orvel_pcp.item_tabela_pcp i\n"
    "  join orvel_ven.produto p on i.sequencial_produto = p.sequencial_produto\n"
    "  left join orvel_pcp.item_tabela_pcp_produzido s on s.id_item_tabela_pcp = i.id_item_tabela_pcp\n"
    " where i.id_item_tabela_pcp = :id_item_tabela_pcp::bigint\n"
    "   and p.codigo_produto = :codigo_produto::text");

// Concludes the order item. Binds id_item_tabela_pcp, sequencial_produto.
inline const QString SqlConcluiItem = QStringLiteral(
    "update orvel_pcp.item_tabela_pcp\n"
    "   set situacao = 'C'\n"
    " where id_item_tabela_pcp = :id_item_tabela_pcp::bigint\n"
    "   and sequencial_produto = :sequencial_produto::bigint");

// The label layout the order item names (its reprocessing layout when layout_reprocesso is 'S').
// Binds layout_reprocesso, codigo_produto, id_tabela_pcp.
inline const QString SqlLayoutOrdem = QStringLiteral(
    "select case when :layout_reprocesso::text = 'S' then i.id_layout_exp_reprocesso else i.id_layout_exp end\n"
    "           id_layout_exp,\n"
    "       i.id_idioma, i.id_layout_exp_reprocesso,\n"
    "       case when :layout_reprocesso::text = 'S' then le.ativo else l.ativo end ativo\n"
    "  from orvel_pcp.item_tabela_pcp i\n"
    "  join orvel_ven.produto p on i.sequencial_produto = p.sequencial_produto\n"
    "  left join orvel_ven.layout_exp l on i.id_layout_exp = l.id_layout_exp\n"
    "  left join orvel_ven.layout_exp le on i.id_layout_exp_reprocesso = le.id_layout_exp\n"
    " where p.codigo_produto = :codigo_produto::text\n"
    "   and i.id_tabela_pcp = :id_tabela_pcp::bigint");

// The label layout of the product's material. Bind CODIGO_PRODUTO.
inline const QString SqlLayout = QStringLiteral(
    "select m.id_layout_exp, l.id_idioma, l.ativo\n"
    "  from orvel_ven.produto p\n"
    "  join orvel_mat.material m on m.codigo_material = p.codigo_material\n"
    "  join orvel_ven.layout_exp l on m.id_layout_exp = l.id_layout_exp\n"
    " where p.codigo_produto = :CODIGO_PRODUTO::text");
