SET client_encoding = 'UTF8';

-- Demo data a label's validation reads: the warehouses and the two days ahead a production date
-- may lie; the products' texts in Portuguese (language 1) and English (2), the hambúrguer having
-- none in English; the families behind the yield rule (the beef cuts are made of the hindquarter
-- raw material, product 9001; the processed family lists no raw material, so with the yield
-- control on a hambúrguer label is refused); the hindquarter piece type the cuts may be returned
-- from; and a traced receipt of hindquarters with one item counted and one left out.
--
-- The traced balance is what the receipt's stock entries received less what was produced from
-- them; the demo writes no stock entries (the station's own runs do), so the demo item starts
-- with nothing to produce from.
--
-- Builds on demo.sql and demo_producao.sql. Loading it again changes nothing: fixed keys,
-- ON CONFLICT DO NOTHING, and updates that only fill what is empty.

INSERT INTO orvel_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) VALUES
    (1, 1, 'Câmara de produtos acabados'),
    (2, 2, 'Câmara de produtos acabados - Filial Sul')
ON CONFLICT (codigo_almoxarifado) DO NOTHING;

INSERT INTO orvel_mat.parametro_materiais (codigo_empresa, dias_futuros_estoque) VALUES (1, 2), (2, 2)
ON CONFLICT (codigo_empresa) DO NOTHING;

INSERT INTO orvel_ven.produto_pcp (sequencial_produto, id_idioma, descricao)
SELECT p.sequencial_produto, 1, p.descricao
  FROM orvel_ven.produto p
 WHERE p.sequencial_produto BETWEEN 1 AND 4
ON CONFLICT (sequencial_produto, id_idioma) DO NOTHING;

INSERT INTO orvel_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES
    (1, 2, 'Chilled beef rump cap'),
    (2, 2, 'Chilled beef striploin'),
    (3, 2, 'Frozen beef topside')
ON CONFLICT (sequencial_produto, id_idioma) DO NOTHING;

INSERT INTO orvel_pcp.familia (id_familia, descricao) VALUES
    (1, 'Cortes bovinos do traseiro'),
    (2, 'Processados bovinos')
ON CONFLICT (id_familia) DO NOTHING;

INSERT INTO orvel_pcp.grupo (id_grupo, descricao, id_familia) VALUES
    (1, 'Cortes do traseiro', 1),
    (2, 'Hambúrgueres', 2)
ON CONFLICT (id_grupo) DO NOTHING;

-- The hindquarter: the raw material the cuts are deboned from, and its product.
INSERT INTO orvel_mat.material (codigo_material, descricao, codigo_almoxarifado) VALUES
    (5, 'Traseiro bovino com osso', 1)
ON CONFLICT (codigo_material) DO NOTHING;

INSERT INTO orvel_ven.produto (
    sequencial_produto, codigo_produto, descricao, codigo_empresa, codigo_almoxarifado,
    codigo_unidade_medida, tipo_unidade_medida, codigo_material, peso_liquido, tara_producao,
    dias_validade, tipo_peca)
VALUES (5, '9001', 'Traseiro bovino com osso (matéria-prima)', 1, 1, 'KG', 'K', 5, 0, 0, 10, 'TRA')
ON CONFLICT (sequencial_produto) DO NOTHING;

INSERT INTO orvel_pcp.familia_materia_prima (id_familia, codigo_material) VALUES (1, 5)
ON CONFLICT (id_familia, codigo_material) DO NOTHING;

UPDATE orvel_ven.produto p
   SET id_grupo = coalesce(p.id_grupo, v.grupo)
  FROM (VALUES (1, 1), (2, 1), (3, 1), (4, 2)) AS v(sequencial_produto, grupo)
 WHERE p.sequencial_produto = v.sequencial_produto;

-- The cuts may go back to stock from the hindquarters weighed into a deboning run.
INSERT INTO orvel_pcp.parametros_produto_retorno (
    id_parametros_produto_retorno, id_parametros, sequencial_produto, tipo_peca_retorno)
SELECT v.id, pr.id_parametros, v.produto, 'TRA'
  FROM orvel_pcp.parametros pr,
       (VALUES (1, 1), (2, 2), (3, 3)) AS v(id, produto)
 WHERE pr.codigo_empresa = 1
ON CONFLICT (id_parametros_produto_retorno) DO NOTHING;

-- A receipt of hindquarters from a supplier, with its sanitary document, and two traced items:
-- 1 counts, 2 is left out of the balance.
INSERT INTO orvel_ven.recepcao_produto (
    id_recepcao_produto, codigo_empresa, data_recepcao, fornecedor, tipo_certificado, certificado_sanitario)
VALUES (1, 1, date_trunc('day', localtimestamp(0)) - interval '2 days', 'Frigorífico Fornecedor Demonstração',
        'GTA', 'GTA-0001/2024')
ON CONFLICT (id_recepcao_produto) DO NOTHING;

INSERT INTO orvel_pcp.recepcao_item_rastreado (
    id_recepcao_item_rastreado, id_recepcao_produto, sequencial_produto, sif, tipo_documento, documento,
    data_producao, data_validade, lote, ignorar_recepcao)
VALUES
    (1, 1, 5, '4321', 'CSN', 'CSN-778', date_trunc('day', localtimestamp(0)) - interval '3 days',
     date_trunc('day', localtimestamp(0)) + interval '7 days', 'L-0001', 0),
    (2, 1, 5, NULL, NULL, NULL, date_trunc('day', localtimestamp(0)) - interval '3 days',
     date_trunc('day', localtimestamp(0)) + interval '7 days', 'L-0002', 1)
ON CONFLICT (id_recepcao_item_rastreado) DO NOTHING;

-- Keys generated from now on follow the demo rows.
DO $$
BEGIN
PERFORM setval(pg_get_serial_sequence(t, c), greatest(m, 1))
  FROM (VALUES
        ('orvel_pcp.familia', 'id_familia', (SELECT max(id_familia) FROM orvel_pcp.familia)),
        ('orvel_pcp.grupo', 'id_grupo', (SELECT max(id_grupo) FROM orvel_pcp.grupo)),
        ('orvel_mat.material', 'codigo_material', (SELECT max(codigo_material) FROM orvel_mat.material)),
        ('orvel_ven.produto', 'sequencial_produto', (SELECT max(sequencial_produto) FROM orvel_ven.produto)),
        ('orvel_pcp.parametros_produto_retorno', 'id_parametros_produto_retorno',
         (SELECT max(id_parametros_produto_retorno) FROM orvel_pcp.parametros_produto_retorno)),
        ('orvel_ven.recepcao_produto', 'id_recepcao_produto',
         (SELECT max(id_recepcao_produto) FROM orvel_ven.recepcao_produto)),
        ('orvel_pcp.recepcao_item_rastreado', 'id_recepcao_item_rastreado',
         (SELECT max(id_recepcao_item_rastreado) FROM orvel_pcp.recepcao_item_rastreado))
       ) AS s(t, c, m)
 WHERE m IS NOT NULL;
END
$$;
