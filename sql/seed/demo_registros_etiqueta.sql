SET client_encoding = 'UTF8';

-- Demo records around the labels a job records by itself: a day's slaughter of company 1 (one
-- cattle purchase, two slaughter lots, three carcasses with their slaughter records and badges),
-- the cold store's shelves (two corridors of shelves for product 1001 and two general shelves,
-- three positions deep each) and three internal labels of product 1001 waiting for a box.
--
-- Builds on demo.sql (companies, products). Loading it again changes nothing: fixed keys,
-- ON CONFLICT DO NOTHING.

INSERT INTO orvel_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, data_abate, fornecedor, quantidade_cabecas)
VALUES (1, 1, '2026-01-05', 'Fazenda Demonstração', 40)
ON CONFLICT (id_ordem_compra_gado) DO NOTHING;

INSERT INTO orvel_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, numero_lote) VALUES
    (1, 1, 1),
    (2, 1, 2)
ON CONFLICT (id_lote_abate) DO NOTHING;

INSERT INTO orvel_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, sequencia, peso, data_pesagem) VALUES
    (1, 1, 1, 251.400, '2026-01-05 08:10:00'),
    (2, 1, 2, 247.900, '2026-01-05 08:12:00'),
    (3, 2, 1, 262.300, '2026-01-05 09:40:00')
ON CONFLICT (id_carcaca_pesagem) DO NOTHING;

-- A carcass label finds its record by the badge's first four characters, the day and the company.
INSERT INTO orvel_pec.registro_abate (
    id_registro_abate, id_lote_abate, id_carcaca_pesagem, resultado_classificacao, cracha, data_abate,
    codigo_empresa, imprimiu, segunda_via)
VALUES
    (1, 1, 1, 'EX', '0001A', '2026-01-05', 1, NULL, 0),
    (2, 1, 2, 'EX', '0002A', '2026-01-05', 1, NULL, 0),
    (3, 2, 3, 'NR', '0003B', '2026-01-05', 1, 1, 0)
ON CONFLICT (id_registro_abate) DO NOTHING;

-- Shelves: corridors 1 and 2 keep product 1001 (sequencial_produto 1), corridor 9 is general.
-- Shelf numbers run through the store (a shelf's number names it in every corridor).
INSERT INTO orvel_pcp.prateleira (id_prateleira, corredor, numero_prateleira, sequencial_produto, descricao) VALUES
    (1, 1, 1, 1, 'Picanha - corredor 1, prateleira 1'),
    (2, 1, 2, 1, 'Picanha - corredor 1, prateleira 2'),
    (3, 2, 3, 1, 'Picanha - corredor 2, prateleira 3'),
    (4, 9, 11, NULL, 'Geral - prateleira 11'),
    (5, 9, 12, NULL, 'Geral - prateleira 12')
ON CONFLICT (id_prateleira) DO NOTHING;

INSERT INTO orvel_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem)
SELECT (p.id_prateleira - 1) * 3 + o, p.id_prateleira, o
  FROM orvel_pcp.prateleira p, generate_series(1, 3) AS o
 WHERE p.id_prateleira BETWEEN 1 AND 5
ON CONFLICT (id_item_prateleira) DO NOTHING;

INSERT INTO orvel_pcp.etiqueta_interna (id_etiqueta_interna, codigo_barra, sequencial_produto, peso, quantidade_impressa)
VALUES
    (1, '2900001000019', 1, 2.150, 1),
    (2, '2900002000018', 1, 2.080, 1),
    (3, '2900003000017', 1, 2.230, 1)
ON CONFLICT (id_etiqueta_interna) DO NOTHING;

-- Keys generated from now on follow the demo rows.
DO $$
BEGIN
PERFORM setval(pg_get_serial_sequence(t, c), greatest(m, 1))
  FROM (VALUES
        ('orvel_pec.ordem_compra_gado', 'id_ordem_compra_gado',
         (SELECT max(id_ordem_compra_gado) FROM orvel_pec.ordem_compra_gado)),
        ('orvel_pec.lote_abate', 'id_lote_abate', (SELECT max(id_lote_abate) FROM orvel_pec.lote_abate)),
        ('orvel_pec.carcaca_pesagem', 'id_carcaca_pesagem', (SELECT max(id_carcaca_pesagem) FROM orvel_pec.carcaca_pesagem)),
        ('orvel_pec.registro_abate', 'id_registro_abate', (SELECT max(id_registro_abate) FROM orvel_pec.registro_abate)),
        ('orvel_pcp.prateleira', 'id_prateleira', (SELECT max(id_prateleira) FROM orvel_pcp.prateleira)),
        ('orvel_pcp.item_prateleira', 'id_item_prateleira', (SELECT max(id_item_prateleira) FROM orvel_pcp.item_prateleira)),
        ('orvel_pcp.etiqueta_interna', 'id_etiqueta_interna',
         (SELECT max(id_etiqueta_interna) FROM orvel_pcp.etiqueta_interna))
       ) AS s(t, c, m)
 WHERE m IS NOT NULL;
END
$$;
