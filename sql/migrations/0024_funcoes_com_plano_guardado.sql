-- A SQL function whose body reads a table is not folded into the statement that calls it: its
-- body is planned again at the first call of every statement run. A station calls these three on
-- every box (the order search, the tare, the label's use stamp), each call paying that planning
-- (0.2–0.4 ms here) on the box's time. As PL/pgSQL functions their statements are planned once per
-- connection and kept. Bodies and results are unchanged: no row still gives NULL, and the first
-- row counts when there are several.

CREATE OR REPLACE FUNCTION pkg_linha_producao.visualizaopturno(
    p_id_tabela_pcp numeric, p_id_linha_producao numeric, p_tipo text) RETURNS integer
LANGUAGE plpgsql STABLE AS $$
DECLARE
    visivel integer;
BEGIN
    SELECT CASE
               WHEN p_tipo IS DISTINCT FROM 'I' THEN 1
               WHEN coalesce(l.filtra_op_turno, 0) <> 1 OR tu.id_turno IS NULL THEN 1
               WHEN tu.hora_inicio <= tu.hora_fim
                    THEN CASE WHEN localtime(0) >= tu.hora_inicio AND localtime(0) < tu.hora_fim
                              THEN 1 ELSE 0 END
               -- A shift across midnight: from its start to midnight, and from midnight to its end.
               ELSE CASE WHEN localtime(0) >= tu.hora_inicio OR localtime(0) < tu.hora_fim
                         THEN 1 ELSE 0 END
           END
      INTO visivel
      FROM orvel_pcp.tabela_pcp t
      LEFT JOIN orvel_pcp.linha_producao l ON l.id_linha_producao = p_id_linha_producao
      LEFT JOIN orvel_pcp.turno tu ON tu.id_turno = t.id_turno
     WHERE t.id_tabela_pcp = p_id_tabela_pcp;
    RETURN visivel;
END
$$;

CREATE OR REPLACE FUNCTION orvel_ven.peso_bruto_produto(
    p_sequencial_produto numeric,
    p_peso_liquido       numeric,
    p_pecas              numeric,
    p_embalagens         numeric,
    p_tara_ordem         numeric) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
    peso numeric;
BEGIN
    SELECT coalesce(p_peso_liquido, 0)
           + coalesce(p_embalagens, 1)
             * (CASE WHEN coalesce(p_tara_ordem, 0) > 0 THEN p_tara_ordem ELSE coalesce(e.peso, 0) END
                + coalesce(p.embalagem_coletiva, 0))
           + coalesce(nullif(p_pecas, 0), p.quantidade_embalagem, 0) * coalesce(p.embalagem_individual, 0)
      INTO peso
      FROM orvel_ven.produto p
      LEFT JOIN orvel_ven.embalagem e ON e.id_embalagem = p.id_embalagem
     WHERE p.sequencial_produto = p_sequencial_produto;
    RETURN peso;
END
$$;

CREATE OR REPLACE FUNCTION pkg_layout_exp.setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    UPDATE orvel_ven.layout_exp
       SET data_utilizacao = localtimestamp(0)
     WHERE id_layout_exp = p_id_layout_exp::bigint
       AND data_utilizacao IS DISTINCT FROM localtimestamp(0);
END
$$;
