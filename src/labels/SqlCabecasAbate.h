#pragma once
// The heads slaughtered for an order item: what the engine's piece control and a label's
// traceability check both count as the raw material that entered the item, written once so the
// two never disagree on which carcasses count.

#include <QString>

// Carcasses weighed and classified for the order item b.id_item_tabela_pcp (the calling
// statement names its item's row b): those slaughtered on the day and for the company of an
// order of the item on a slaughter line, whose classification the item's destination takes (the
// sales order's destination, or the domestic destinations' for an item without sales order). An
// expression, 0 when there are none.
inline QString SqlCabecasAbateItem() {
    return QStringLiteral(
        "coalesce((select count(1)\n"
        "                         from orvel_pec.carcaca_pesagem c\n"
        "                         join orvel_pec.lote_abate la on c.id_lote_abate = la.id_lote_abate\n"
        "                         join orvel_pec.ordem_compra_gado o on la.id_ordem_compra_gado = o.id_ordem_compra_gado\n"
        "                         join orvel_pec.registro_abate r on r.id_lote_abate = la.id_lote_abate\n"
        "                                                       and r.id_carcaca_pesagem = c.id_carcaca_pesagem\n"
        "                         join orvel_pcp.tabela_pcp t on o.data_abate = t.data_programacao\n"
        "                                                    and o.codigo_empresa = t.codigo_empresa\n"
        "                         join orvel_pcp.item_tabela_pcp it on it.id_tabela_pcp = t.id_tabela_pcp\n"
        "                         join orvel_pcp.linha_producao lp on t.id_linha_producao = lp.id_linha_producao\n"
        "                         join orvel_ven.ordem_venda ov on it.id_ordem_venda = ov.id_ordem_venda\n"
        "                         join orvel_pec.destino_abate da on ov.id_destino_abate = da.id_destino_abate\n"
        "                        where it.id_item_tabela_pcp = b.id_item_tabela_pcp\n"
        "                          and lp.tipo_processo = 'M'\n"
        "                          and ((da.modelo_rastreabilidade = 'N' and r.resultado_classificacao in ('EX', 'NR'))\n"
        "                               or (da.modelo_rastreabilidade in ('S', 'B') and r.resultado_classificacao = 'EX'))), 0)\n"
        "           + coalesce((select count(1)\n"
        "                         from orvel_pec.carcaca_pesagem c\n"
        "                         join orvel_pec.lote_abate la on c.id_lote_abate = la.id_lote_abate\n"
        "                         join orvel_pec.ordem_compra_gado o on la.id_ordem_compra_gado = o.id_ordem_compra_gado\n"
        "                         join orvel_pec.registro_abate r on r.id_lote_abate = la.id_lote_abate\n"
        "                                                       and r.id_carcaca_pesagem = c.id_carcaca_pesagem\n"
        "                         join orvel_pcp.tabela_pcp t on o.data_abate = t.data_programacao\n"
        "                                                    and o.codigo_empresa = t.codigo_empresa\n"
        "                         join orvel_pcp.item_tabela_pcp it on it.id_tabela_pcp = t.id_tabela_pcp\n"
        "                         join orvel_pcp.linha_producao lp on t.id_linha_producao = lp.id_linha_producao\n"
        "                         cross join orvel_pec.destino_abate da\n"
        "                        where it.id_item_tabela_pcp = b.id_item_tabela_pcp\n"
        "                          and it.id_ordem_venda is null\n"
        "                          and lp.tipo_processo = 'M'\n"
        "                          and da.mercado_interno = 1\n"
        "                          and da.tipo_destino = 'D'\n"
        "                          and ((da.modelo_rastreabilidade = 'N' and r.resultado_classificacao in ('EX', 'NR'))\n"
        "                               or (da.modelo_rastreabilidade in ('S', 'B') and r.resultado_classificacao = 'EX'))), 0)");
}
