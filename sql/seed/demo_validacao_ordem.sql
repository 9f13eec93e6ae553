SET client_encoding = 'UTF8';
-- Line 3 (WR Automação, product 1003, order 103) runs the two order checks a destination may ask
-- for: its sales order goes to an export destination that counts the pieces of each box against
-- the raw material that entered the order (piece control) and separates lots per order (one lot
-- per order and day, up to the order's quantity, 20,000 kg, which is also what an order of the
-- destination may place in lots; two boxes of each lot drawn as samples). The raw material is
-- 1,000 hindquarters weighed into the order's deboning run; at 10 pieces per head the order may
-- produce 10,000 pieces, more than the line's 1,500 demo pre-labels of 6.
--
-- Builds on demo_producao.sql and demo_validacao_etiqueta.sql (the hindquarter product and the
-- group of the cuts). Loading it again changes nothing.
INSERT INTO orvel_pec.destino_abate (
    id_destino_abate, descricao, sigla, mercado_interno, tipo_destino, modelo_rastreabilidade,
    utiliza_controle_peca, utiliza_separacao_lote, qtde_maxima_kg_lote, formatacao_lote,
    tempo_parada_lote, utiliza_coleta_lote, coleta_primeira_caixa_lote, coleta_ultima_caixa_lote,
    coleta_aleatoria_caixa_lote, qtde_caixa_coleta_lote, controle_lote_por_op)
VALUES (3, 'Exportação com controle por OP', 'OP', 0, 'E', 'B', 1, 1, 20000.000, '"OP"AAJJJ-SSS', 0.5, 1, 0, 0, 1, 2, 1)
ON CONFLICT (id_destino_abate) DO NOTHING;

INSERT INTO orvel_ven.ordem_venda (id_ordem_venda, codigo_empresa, numero, cliente, id_destino_abate)
VALUES (3, 1, 'OV-0003', 'Importadora Demonstração Ásia', 3)
ON CONFLICT (id_ordem_venda) DO NOTHING;

UPDATE orvel_pcp.item_tabela_pcp
   SET id_ordem_venda = 3, fator_rastreabilidade_desossa = 10
 WHERE id_item_tabela_pcp = 1031
   AND id_ordem_venda = 2;

-- The hindquarter is the raw material of the cuts' group; order 103's deboning run weighed 1,000.
INSERT INTO orvel_pcp.grupo_materia_prima (id_grupo, sequencial_produto) VALUES (1, 5)
ON CONFLICT (id_grupo, sequencial_produto) DO NOTHING;
INSERT INTO orvel_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, codigo_empresa, descricao)
VALUES (103, 103, 1, 'Desossa do dia - Linha 3')
ON CONFLICT (id_ordem_producao) DO NOTHING;
INSERT INTO orvel_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto, peso)
SELECT 1000 + n, 103, 5, 95.000
  FROM generate_series(1, 1000) AS n
ON CONFLICT (id_pesagem_desossa) DO NOTHING;

DO $$
BEGIN
PERFORM setval(pg_get_serial_sequence(t, c), greatest(m, 1))
  FROM (VALUES
        ('orvel_pec.destino_abate', 'id_destino_abate', (SELECT max(id_destino_abate) FROM orvel_pec.destino_abate)),
        ('orvel_ven.ordem_venda', 'id_ordem_venda', (SELECT max(id_ordem_venda) FROM orvel_ven.ordem_venda)),
        ('orvel_pcp.grupo_materia_prima', 'id_grupo_materia_prima',
         (SELECT max(id_grupo_materia_prima) FROM orvel_pcp.grupo_materia_prima)),
        ('orvel_pcp.ordem_producao', 'id_ordem_producao', (SELECT max(id_ordem_producao) FROM orvel_pcp.ordem_producao)),
        ('orvel_pec.pesagem_desossa', 'id_pesagem_desossa',
         (SELECT max(id_pesagem_desossa) FROM orvel_pec.pesagem_desossa))
       ) AS s(t, c, m)
 WHERE m IS NOT NULL;
END
$$;
