#pragma once
// Statements of lot separation and sampling (TLoteSeparacao): the destination's lot parameters,
// the newest lot of a product and day, the boxes of the lots, the destination's active orders,
// and the writes of a lot and of a box's pre-label. One text each, shared by the engine and its
// tests. Binds carry explicit casts, as in SqlValidacaoCaixa.h.

#include <QString>

// The lot and sampling parameters of the destination of the order item's sales order, with the
// item's quantity in kg (units times the product's net weight) and the product's net weight.
// Binds id_tabela_pcp, sequencial_produto.
inline const QString SqlDestinoOP = QStringLiteral(
    "select d.id_destino_abate, d.sigla, d.utiliza_separacao_lote, d.qtde_maxima_kg_lote, d.formatacao_lote,\n"
    "       d.tempo_parada_lote, d.coleta_primeira_caixa_lote, d.coleta_aleatoria_caixa_lote,\n"
    "       d.qtde_caixa_coleta_lote, d.coleta_ultima_caixa_lote, d.utiliza_coleta_lote, t.id_familia,\n"
    "       case it.tipo_unidade_medida when 'P' then it.quantidade_produzir\n"
    "            else it.quantidade_produzir * pr.peso_liquido end quantidade_produzir,\n"
    "       d.controle_lote_por_op, pr.peso_liquido peso_liquido_produto\n"
    "  from orvel_pcp.item_tabela_pcp it\n"
    "  join orvel_pcp.tabela_pcp t on t.id_tabela_pcp = it.id_tabela_pcp\n"
    "  join orvel_ven.produto pr on pr.sequencial_produto = it.sequencial_produto\n"
    "  join orvel_ven.ordem_venda ov on it.id_ordem_venda = ov.id_ordem_venda\n"
    "  join orvel_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
    " where it.id_tabela_pcp = :id_tabela_pcp::bigint\n"
    "   and it.sequencial_produto = :sequencial_produto::bigint");

// With id_lote_separacao 0: the newest lot of the product for the production day (no row when
// none); otherwise that lot. With what placing a box in it needs, read through the lot's key
// whatever the day's history: the samples already taken in it (qtd_amostras), its highest
// position and when the box there was placed (ultima_sequencia, data_ultima_caixa), the average
// net weight of its boxes (media_peso_liquido: its weight over its positions) and the drawn sample
// positions as a list ("2,7"; empty when none). Every order's boxes count: the lot is the
// product's. Binds data_producao, sequencial_produto, id_lote_separacao.
namespace SqlLoteSeparacaoDetalhe {
inline QString Texto(const QString& condicao) {
    return QStringLiteral(
               "select l.*, u.sequencia_etiqueta ultima_sequencia, u.data_criacao data_ultima_caixa,\n"
               "       round(l.peso_produzido / nullif(u.sequencia_etiqueta, 0), 2) media_peso_liquido,\n"
               "       coalesce(array_to_string(l.posicoes_amostra, ','), '') posicoes_sorteadas,\n"
               "       (select count(p.amostra)\n"
               "          from orvel_pcp.pre_etiqueta p\n"
               "         where p.amostra = 'S'\n"
               "           and p.id_lote_separacao = l.id_lote_separacao) qtd_amostras\n"
               "  from orvel_pcp.lote_separacao l\n"
               "  left join lateral (select t.sequencia_etiqueta, t.data_criacao\n"
               "                       from orvel_pcp.pre_etiqueta t\n"
               "                      where t.id_lote_separacao = l.id_lote_separacao\n"
               "                        and t.sequencia_etiqueta is not null\n"
               "                      order by t.sequencia_etiqueta desc\n"
               "                      limit 1) u on true\n"
               " where ")
           + condicao;
}
} // namespace SqlLoteSeparacaoDetalhe

inline const QString SqlLoteSeparacao =
    SqlLoteSeparacaoDetalhe::Texto(QStringLiteral("l.id_lote_separacao = (select max(x.id_lote_separacao)\n"
                                                  "                                from orvel_pcp.lote_separacao x\n"
                                                  "                               where x.data_lote = :data_producao::timestamp\n"
                                                  "                                 and x.sequencial_produto = :sequencial_produto::bigint\n"
                                                  "                                 and :id_lote_separacao::bigint = 0)\n"
                                                  "union all\n"))
    + SqlLoteSeparacaoDetalhe::Texto(QStringLiteral("l.id_lote_separacao = :id_lote_separacao::bigint"));

// The newest box (pre-label) selected among the boxes of the product's lots of a production day,
// at the highest position of the newest such lot, with that lot's totals over the boxes selected.
// A lot's boxes are found by the lot, whose day is the production day, never by the clock: a box
// placed after midnight still belongs to the lot of the day before while that day's night shift
// runs. The plant's statement filters by product, pre-label and order, each only when its bind is
// not 0; the engine runs it in two shapes, the product's boxes of an order and a box's own
// pre-label, so each shape is its own statement with its filters fixed: a prepared statement then
// has one plan that uses the indexes.
// The lots are walked newest first and the walk stops at the first lot holding a selected box.
namespace SqlPreEtiquetaDetalhe {
inline QString Texto(const QString& filtro, bool caixaPropria) {
    // The lot's totals read the lot's boxes through the lot alone and keep the selected ones: a
    // condition on the order would let the server read every box of the order instead.
    const QString selecionada = QStringLiteral(" filter (where ") + filtro + QStringLiteral(")");
    // One box (a pre-label of its own) is its lot's newest selected box when it is in a lot of the day.
    const QString umaCaixa = QStringLiteral(
                                 "with lote as (\n"
                                 "    select t.id_lote_separacao, t.id_pre_etiqueta\n"
                                 "      from orvel_pcp.pre_etiqueta t\n"
                                 "      join orvel_pcp.lote_separacao s on s.id_lote_separacao = t.id_lote_separacao\n"
                                 "     where ")
                             + filtro
                             + QStringLiteral("\n"
                                              "       and s.data_lote = :DATA_PRODUCAO::timestamp\n"
                                              "       and t.sequencia_etiqueta is not null)\n");
    const QString lotesDoDia = QStringLiteral(
                                   "with lote as (\n"
                                   "    select s.id_lote_separacao, b.id_pre_etiqueta\n"
                                   "      from orvel_pcp.lote_separacao s\n"
                                   "      cross join lateral (\n"
                                   "        select t.id_pre_etiqueta, t.sequencia_etiqueta\n"
                                   "          from orvel_pcp.pre_etiqueta t\n"
                                   "         where t.id_lote_separacao = s.id_lote_separacao\n"
                                   "           and ")
                               + filtro
                               + QStringLiteral("\n"
                                                "           and t.sequencia_etiqueta is not null\n"
                                                "         order by t.sequencia_etiqueta desc\n"
                                                "         limit 1) b\n"
                                                "     where s.sequencial_produto = :SEQUENCIAL_PRODUTO::bigint\n"
                                                "       and s.data_lote = :DATA_PRODUCAO::timestamp\n"
                                                "     order by s.sequencia_lote desc, b.sequencia_etiqueta desc, s.id_lote_separacao desc\n"
                                                "     limit 1)\n");
    return (caixaPropria ? umaCaixa : lotesDoDia)
           + QStringLiteral(
               "select t.*, s.data_lote, a.total_peso_liquido, a.ultima_sequencia, a.total_amostra_automatica,\n"
               "       a.media_peso_liquido,\n"
               "       case when t.amostra = 'S' then 'Pesagem Selecionada para Amostra' end descricao_amostra,\n"
               "       pkg_lote_separacao.etiqueta_lote(s.data_lote, pr.codigo_produto, s.sequencia_lote, d.formatacao_lote)\n"
               "           etiqueta_lote,\n"
               "       d.qtde_maxima_kg_lote, d.qtde_caixa_coleta_lote, pr.codigo_produto, pr.descricao descricao_produto,\n"
               "       to_char(t.data_criacao, 'HH24:MI') hora_criacao,\n"
               "       lpad(pr.codigo_produto, 9, '0') || lpad(t.id_pre_etiqueta::text, 10, '0') etiqueta\n"
               "  from lote c\n"
               "  join orvel_pcp.pre_etiqueta t on t.id_pre_etiqueta = c.id_pre_etiqueta\n"
               "  join orvel_pcp.lote_separacao s on s.id_lote_separacao = c.id_lote_separacao\n"
               "  join orvel_pcp.item_tabela_pcp it on t.id_tabela_pcp = it.id_tabela_pcp\n"
               "                                   and it.sequencial_produto = t.sequencial_produto\n"
               "  join orvel_ven.produto pr on pr.sequencial_produto = t.sequencial_produto\n"
               "  join orvel_ven.ordem_venda ov on it.id_ordem_venda = ov.id_ordem_venda\n"
               "  join orvel_pec.destino_abate d on ov.id_destino_abate = d.id_destino_abate\n"
               "  cross join lateral (\n"
               "    select sum(t.peso_liquido)")
           + selecionada
           + QStringLiteral(" total_peso_liquido,\n"
                            "           max(t.sequencia_etiqueta)")
           + selecionada
           + QStringLiteral(" ultima_sequencia,\n"
                            "           sum(t.amostra_automatica)")
           + selecionada
           + QStringLiteral(" total_amostra_automatica,\n"
                            "           round(sum(t.peso_liquido)")
           + selecionada + QStringLiteral(" / count(1)") + selecionada
           + QStringLiteral(", 2) media_peso_liquido\n"
                            "      from orvel_pcp.pre_etiqueta t\n"
                            "     where t.id_lote_separacao = c.id_lote_separacao) a");
}
} // namespace SqlPreEtiquetaDetalhe

// The product's boxes of an order (Q_PreEtiqueta with ID_PRE_ETIQUETA 0): the order's own total in
// its newest lot of the day, for the order's control. Binds SEQUENCIAL_PRODUTO, ID_TABELA_PCP,
// DATA_PRODUCAO.
inline const QString SqlPreEtiqueta = SqlPreEtiquetaDetalhe::Texto(
    QStringLiteral("t.sequencial_produto = :SEQUENCIAL_PRODUTO::bigint and t.id_tabela_pcp = :ID_TABELA_PCP::bigint"),
    false);

// A box's own pre-label among the product's boxes (Q_PreEtiqueta with ID_TABELA_PCP 0): a row only
// when it already is in a lot of that production day. Binds SEQUENCIAL_PRODUTO, ID_PRE_ETIQUETA,
// DATA_PRODUCAO.
inline const QString SqlPreEtiquetaPropria = SqlPreEtiquetaDetalhe::Texto(
    QStringLiteral("t.sequencial_produto = :SEQUENCIAL_PRODUTO::bigint and t.id_pre_etiqueta = :ID_PRE_ETIQUETA::bigint"),
    true);

// The line's orders of the production day for the product and destination that have not
// delivered their lot's last box, each with the net weight already placed in lots and what the
// destination's lot limit leaves (restante). Both come from the database's running totals of the
// order's pre-labels (pre_etiqueta_lote_total), so an order's ten-thousandth box reads no more
// than its first. Binds sequencial_produto, id_linha_producao, id_destino_abate, data_producao.
inline const QString SqlBuscaOPAtiva = QStringLiteral(
    "select o.*, o.qtde_maxima_kg_lote - o.peso_liquido restante\n"
    "  from (select t.id_tabela_pcp, t.id_tabela_pcp op, t.descricao, t.prioridade, t.data_fechamento,\n"
    "               t.usuario_fechamento, t.data_encerramento, t.situacao situacao_op, h.situacao situacao_historico,\n"
    "               it.quantidade_produzir, d.programado_op, d.qtde_maxima_kg_lote,\n"
    "               coalesce((select s.peso_liquido\n"
    "                           from orvel_pcp.pre_etiqueta_lote_total s\n"
    "                          where s.id_tabela_pcp = t.id_tabela_pcp\n"
    "                            and s.sequencial_produto = it.sequencial_produto), 0) peso_liquido\n"
    "          from orvel_pcp.tabela_pcp t\n"
    "          join orvel_pcp.item_tabela_pcp it on it.id_tabela_pcp = t.id_tabela_pcp\n"
    "          join orvel_ven.ordem_venda ov on it.id_ordem_venda = ov.id_ordem_venda\n"
    "          join orvel_pec.destino_abate d on ov.id_destino_abate = d.id_destino_abate\n"
    "          left join lateral (select x.situacao\n"
    "                               from orvel_pcp.historico_horas_tabela_pcp x\n"
    "                              where x.id_tabela_pcp = t.id_tabela_pcp\n"
    "                              order by x.data_inicio desc, x.id_historico_horas_tabela_pcp desc\n"
    "                              limit 1) h on true\n"
    "         where t.id_linha_producao = :id_linha_producao::bigint\n"
    "           and t.data_programacao = :data_producao::timestamp\n"
    "           and it.sequencial_produto = :sequencial_produto::bigint\n"
    "           and d.id_destino_abate = :id_destino_abate::bigint\n"
    "           and not exists (select 1 from orvel_pcp.pre_etiqueta_lote_total u\n"
    "                            where u.id_tabela_pcp = t.id_tabela_pcp\n"
    "                              and u.sequencial_produto = it.sequencial_produto\n"
    "                              and u.ultimas_etiquetas > 0)) o\n"
    " order by o.prioridade, o.id_tabela_pcp");

// The lot's weight so far and whether the box just placed closed it ('F') or not ('A'). Binds
// PESO_PRODUZIDO, SITUACAO, ID_LOTE_SEPARACAO.
inline const QString SqlAtualizaLoteSeparacao = QStringLiteral(
    "update orvel_pcp.lote_separacao\n"
    "   set peso_produzido = :PESO_PRODUZIDO::numeric,\n"
    "       situacao = :SITUACAO::text\n"
    " where id_lote_separacao = :ID_LOTE_SEPARACAO::bigint");

// Closes the lot a box left behind (no row when there was none). Bind ID_LOTE_SEPARACAO.
inline const QString SqlFechaLoteSeparacao = QStringLiteral(
    "update orvel_pcp.lote_separacao\n"
    "   set situacao = 'F'\n"
    " where id_lote_separacao = :ID_LOTE_SEPARACAO::bigint");

// The highest lot number of the production day over all products (null when none). Bind data_lote.
inline const QString SqlMaiorSequenciaLote = QStringLiteral(
    "select max(l.sequencia_lote) sequencia_lote\n"
    "  from orvel_pcp.lote_separacao l\n"
    " where l.data_lote = :data_lote::timestamp");

// A new open lot with its drawn sample positions (posicoes_amostra: a list such as "2,7", empty
// for none). data_lote keeps the day of the bound date. Binds of the same names.
inline const QString SqlInsereLoteSeparacao = QStringLiteral(
    "insert into orvel_pcp.lote_separacao\n"
    "  (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote, peso_limite_lote,\n"
    "   peso_produzido, total_amostras, situacao, posicoes_amostra)\n"
    "values\n"
    "  (:id_lote_separacao::bigint, :codigo_empresa::integer, :data_lote::timestamp, :sequencial_produto::bigint,\n"
    "   :sequencia_lote::integer, :peso_limite_lote::numeric, :peso_produzido::numeric, :total_amostras::integer,\n"
    "   :situacao::text, string_to_array(:posicoes_amostra::text, ',')::integer[])");

// The box's pre-label: weight, tare, pieces, lot, position, sample decision and order. Binds of
// the same names, and id_pre_etiqueta.
inline const QString SqlAlteraPreEtiqueta = QStringLiteral(
    "update orvel_pcp.pre_etiqueta\n"
    "   set peso_liquido = :peso_liquido::numeric,\n"
    "       tara = :tara::numeric,\n"
    "       pecas = :pecas::integer,\n"
    "       id_lote_separacao = :id_lote_separacao::bigint,\n"
    "       data_criacao = :data_criacao::timestamp,\n"
    "       sequencia_etiqueta = :sequencia_etiqueta::integer,\n"
    "       amostra = :amostra::text,\n"
    "       amostra_automatica = :amostra_automatica::smallint,\n"
    "       user_separacao_amostra = :user_separacao_amostra::text,\n"
    "       data_separacao_amostra = :data_separacao_amostra::timestamp,\n"
    "       ultima_etiqueta_lote = :ultima_etiqueta_lote::smallint,\n"
    "       id_tabela_pcp = :id_tabela_pcp::bigint\n"
    " where id_pre_etiqueta = :id_pre_etiqueta::bigint");
