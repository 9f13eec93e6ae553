#pragma once
// Statements of a label's validation (TValidacaoEtiqueta) and of the traced raw-material balance
// (BuscaRastreioOrigem). One text each, shared by the job and its tests.
//
// Binds travel typed (float8, int4, timestamp; text untyped, an empty text as null), so every
// bind compared with a column or handed to a function carries an explicit cast: a statement then
// means the same whichever of those the caller used, a cleared bind included.

#include "SqlCabecasAbate.h"

#include <QString>

// Pieces still possible for the order item from the raw material that entered its order:
// the heads that entered, times the item's traceability factor F, less the pieces already out in
// the product's own entries, in the other products of its group (each converted back with its
// item's factor, then with F) and in the products it is composed of or composes. The two deboning
// counts of the heads (weighed products that are a raw material of the product's group, and those
// that are not) add up to every weighing of the order's deboning runs on deboning lines. The pieces
// out come from the database's running totals of the order's stock entries per product and item
// (lote_entrada_total), so a label reads no more on the order's last box than on its first. No row
// when the item is not of that product. Binds ID_ITEM_TABELA_PCP, CODIGO_PRODUTO.
inline const QString SqlPecasRastreabilidade = QStringLiteral(
    "with b as (\n"
    "    select i.id_item_tabela_pcp, i.id_tabela_pcp, i.fator_rastreabilidade_desossa f,\n"
    "           p.sequencial_produto, p.codigo_produto, p.id_grupo\n"
    "      from orvel_pcp.item_tabela_pcp i\n"
    "      join orvel_ven.produto p on i.sequencial_produto = p.sequencial_produto\n"
    "     where i.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP::bigint\n"
    "       and p.codigo_produto = :CODIGO_PRODUTO::text\n"
    "), q as (\n"
    "    select b.f,\n"
    "           coalesce((select sum(l.quantidade)\n"
    "                       from orvel_pcp.lote_entrada_total l\n"
    "                      where l.sequencial_produto = b.sequencial_produto\n"
    "                        and l.id_tabela_pcp = b.id_tabela_pcp), 0) saida_produto,\n"
    "           coalesce((select sum(case when coalesce(ii.fator_rastreabilidade_desossa, 1) = 0\n"
    "                                     then l.quantidade::numeric\n"
    "                                     else l.quantidade / coalesce(ii.fator_rastreabilidade_desossa, 1)\n"
    "                                end)\n"
    "                       from orvel_pcp.lote_entrada_total l\n"
    "                       join orvel_ven.produto pr on pr.sequencial_produto = l.sequencial_produto\n"
    "                       join orvel_pcp.item_tabela_pcp ii on l.id_tabela_pcp = ii.id_tabela_pcp\n"
    "                                                        and ii.sequencial_produto = l.sequencial_produto\n"
    "                                                        and ii.id_item_tabela_pcp = l.id_item_tabela_pcp\n"
    "                      where l.id_tabela_pcp = b.id_tabela_pcp\n"
    "                        and pr.id_grupo = b.id_grupo\n"
    "                        and pr.codigo_produto <> b.codigo_produto), 0) saida_grupo,\n"
    "           coalesce((select max(s.quantidade)\n"
    "                       from (select sum(l.quantidade) quantidade\n"
    "                               from orvel_pcp.lote_entrada_total l\n"
    "                               join orvel_ven.produto pr on pr.sequencial_produto = l.sequencial_produto\n"
    "                               join orvel_pcp.familia_composicao_produto fc on fc.id_grupo = pr.id_grupo\n"
    "                              where fc.sequencial_produto = b.sequencial_produto\n"
    "                                and l.id_tabela_pcp = b.id_tabela_pcp\n"
    "                              group by pr.sequencial_produto) s), 0)\n"
    "           + coalesce((select sum(l.quantidade)\n"
    "                         from orvel_pcp.lote_entrada_total l\n"
    "                         join orvel_pcp.familia_composicao_produto fc on fc.sequencial_produto = l.sequencial_produto\n"
    "                        where fc.id_grupo = b.id_grupo\n"
    "                          and l.id_tabela_pcp = b.id_tabela_pcp), 0) composicao,\n"
    "           coalesce((select count(1)\n"
    "                       from orvel_pec.pesagem_desossa pd\n"
    "                       join orvel_pcp.ordem_producao op on pd.id_ordem_producao = op.id_ordem_producao\n"
    "                       join orvel_pcp.tabela_pcp t on op.id_tabela_pcp = t.id_tabela_pcp\n"
    "                       join orvel_pcp.linha_producao lp on t.id_linha_producao = lp.id_linha_producao\n"
    "                      where t.id_tabela_pcp = b.id_tabela_pcp\n"
    "                        and lp.tipo_processo = 'D'), 0)\n"
    "           + ")
    + SqlCabecasAbateItem()
    + QStringLiteral(
    "\n"
    "               cabeca_entrada\n"
    "      from b\n"
    ")\n"
    "select round(q.cabeca_entrada * q.f - (q.saida_produto + round(q.saida_grupo * q.f, 2) + q.composicao), 2)\n"
    "           quantidade_pc_restante\n"
    "  from q");

// The order item's state and the production entered for it by hand. Binds id_item_tabela_pcp,
// codigo_produto.
inline const QString SqlEstadoItemEtiqueta = QStringLiteral(
    "select i.situacao, i.quantidade_produzida\n"
    "  from orvel_pcp.item_tabela_pcp i\n"
    "  join orvel_ven.produto p on i.sequencial_produto = p.sequencial_produto\n"
    " where i.id_item_tabela_pcp = :id_item_tabela_pcp::bigint\n"
    "   and p.codigo_produto = :codigo_produto::text");

// What the order item's entries add up to (entries and kg) against its quantity with tolerance,
// from the running totals of the order's entries (lote_entrada_total). No row before the item's
// first entry, nor once its entries all went away. Binds id_tabela_pcp, codigo_produto,
// id_item_tabela_pcp.
inline const QString SqlProgressoItem = QStringLiteral(
    "select sum(l.entradas) quantidade, sum(l.peso) peso, i.situacao,\n"
    "       i.quantidade_produzir + ((i.quantidade_produzir * coalesce(i.tolerancia, 0)) / 100) quantidade_produzir\n"
    "  from orvel_ven.produto p\n"
    "  join orvel_pcp.lote_entrada_total l on p.sequencial_produto = l.sequencial_produto\n"
    "  join orvel_pcp.item_tabela_pcp i on l.id_tabela_pcp = i.id_tabela_pcp\n"
    "                                  and p.sequencial_produto = i.sequencial_produto\n"
    " where l.id_tabela_pcp = :id_tabela_pcp::bigint\n"
    "   and p.codigo_produto = :codigo_produto::text\n"
    "   and l.id_item_tabela_pcp = :id_item_tabela_pcp::bigint\n"
    "   and i.id_item_tabela_pcp = :id_item_tabela_pcp::bigint\n"
    "   and l.entradas > 0\n"
    " group by i.situacao, i.quantidade_produzir, i.tolerancia");

// Concludes the order item. Binds id_item_tabela_pcp, sequencial_produto.
inline const QString SqlConcluiItemEtiqueta = QStringLiteral(
    "update orvel_pcp.item_tabela_pcp\n"
    "   set situacao = 'C'\n"
    " where id_item_tabela_pcp = :id_item_tabela_pcp::bigint\n"
    "   and sequencial_produto = :sequencial_produto::bigint");

// The product's description in the label language. Binds sequencial_produto, id_idioma.
inline const QString SqlDescricaoIdioma = QStringLiteral(
    "select descricao\n"
    "  from orvel_ven.produto_pcp\n"
    " where sequencial_produto = :sequencial_produto::bigint\n"
    "   and id_idioma = :id_idioma::numeric");

// Days after today the product's stock may be dated (its warehouse's company). Bind codigo_produto.
inline const QString SqlDiasFuturosEstoque = QStringLiteral(
    "select coalesce(p.dias_futuros_estoque, 0) dias_futuros_estoque\n"
    "  from orvel_ven.produto pr\n"
    "  join orvel_mat.almoxarifado a on a.codigo_almoxarifado = pr.codigo_almoxarifado\n"
    "  join orvel_mat.parametro_materiais p on p.codigo_empresa = a.codigo_empresa\n"
    " where pr.codigo_produto = :codigo_produto::text");

// The order's state in the production control ("Iniciada" = started). Bind id_tabela_pcp.
inline const QString SqlSituacaoOrdem = QStringLiteral(
    "select substr(pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id_tabela_pcp::numeric), 1, 30) situacao\n"
    "  from dual");

// A row when the product's family lists a raw material some product is made of (its yield
// parameter). Bind sequencial_produto.
inline const QString SqlParametroRendimento = QStringLiteral(
    "select 1\n"
    "  from orvel_ven.produto p\n"
    "  join orvel_pcp.grupo g on p.id_grupo = g.id_grupo\n"
    "  join orvel_pcp.familia f on g.id_familia = f.id_familia\n"
    "  join orvel_pcp.familia_materia_prima mp on f.id_familia = mp.id_familia\n"
    "  join orvel_mat.material m on mp.codigo_material = m.codigo_material\n"
    "  join orvel_ven.produto pmp on m.codigo_material = pmp.codigo_material\n"
    " where p.sequencial_produto = :sequencial_produto::bigint\n"
    " limit 1");

// The balance of a traced raw-material item: received (entries that received it) less produced
// (order entries made from it that are no returns). An item without entries yet gives a row with
// nothing received. Bind id_recepcao_item_rastreado.
inline const QString SqlRastreioOrigem = QStringLiteral(
    "select i.id_recepcao_item_rastreado, r.id_recepcao_produto id_ordemrecebimento, r.data_recepcao,\n"
    "       pr.codigo_produto, substr(pr.descricao, 1, 40) descricao_produto, i.sif,\n"
    "       coalesce(i.tipo_documento, r.tipo_certificado) tipo_documento,\n"
    "       coalesce(i.documento, r.certificado_sanitario) documento,\n"
    "       i.data_producao, i.data_validade, i.lote, pr.codigo_unidade_medida,\n"
    "       coalesce(sum(l.peso) filter (where l.id_item_recepcao_produto is not null), 0) recepcionado,\n"
    "       coalesce(sum(l.peso) filter (where l.id_item_recepcao_produto is null\n"
    "                                      and l.id_tabela_pcp is not null\n"
    "                                      and l.id_item_lote_devolucao is null), 0) produzido,\n"
    "       coalesce(sum(l.peso) filter (where l.id_item_recepcao_produto is not null), 0)\n"
    "       - coalesce(sum(l.peso) filter (where l.id_item_recepcao_produto is null\n"
    "                                        and l.id_tabela_pcp is not null\n"
    "                                        and l.id_item_lote_devolucao is null), 0) saldo\n"
    "  from orvel_pcp.recepcao_item_rastreado i\n"
    "  join orvel_ven.recepcao_produto r on r.id_recepcao_produto = i.id_recepcao_produto\n"
    "  join orvel_ven.produto pr on pr.sequencial_produto = i.sequencial_produto\n"
    "  left join orvel_pcp.lote_entrada l on l.id_rastreio_origem = i.id_recepcao_item_rastreado\n"
    " where i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado::bigint\n"
    "   and coalesce(i.ignorar_recepcao, 0) = 0\n"
    " group by i.id_recepcao_item_rastreado, r.id_recepcao_produto, r.data_recepcao, pr.codigo_produto,\n"
    "          pr.descricao, i.sif, i.tipo_documento, r.tipo_certificado, i.documento,\n"
    "          r.certificado_sanitario, i.data_producao, i.data_validade, i.lote, pr.codigo_unidade_medida");

// What each deboning run of the order may still return of the product: the weight of raw material
// of a returnable piece type weighed into it, less what was already returned; best run first.
// Binds ID_TABELA_PCP, SEQUENCIAL_PRODUTO.
inline const QString SqlSaldoRetorno = QStringLiteral(
    "select t.id_ordem_producao, t.peso_entrada - coalesce(sum(edr.peso_retorno), 0) saldo_retorno\n"
    "  from (select op.id_ordem_producao, sum(pd.peso) peso_entrada\n"
    "          from orvel_pcp.ordem_producao op\n"
    "          join orvel_pec.pesagem_desossa pd on pd.id_ordem_producao = op.id_ordem_producao\n"
    "          join orvel_ven.produto p on p.sequencial_produto = pd.sequencial_produto\n"
    "          join orvel_pcp.parametros_produto_retorno ppr on p.tipo_peca = ppr.tipo_peca_retorno\n"
    "          join orvel_pcp.parametros pr on pr.id_parametros = ppr.id_parametros\n"
    "          join orvel_pcp.tabela_pcp tp on pr.codigo_empresa = tp.codigo_empresa\n"
    "                                      and tp.id_tabela_pcp = op.id_tabela_pcp\n"
    "         where op.id_tabela_pcp = :ID_TABELA_PCP::bigint\n"
    "           and ppr.sequencial_produto = :SEQUENCIAL_PRODUTO::bigint\n"
    "         group by op.id_ordem_producao) t\n"
    "  left join orvel_pec.entrada_desossa_retorno edr on edr.id_ordem_producao = t.id_ordem_producao\n"
    " group by t.id_ordem_producao, t.peso_entrada\n"
    " order by saldo_retorno desc");
