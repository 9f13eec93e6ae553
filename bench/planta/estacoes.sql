-- A plant of 16 "Torfresma" lines (201-216, stations PLANTA-01 to PLANTA-16, each listening on
-- 9200 + its number and printing its labels to a file of its own), on top of the demo plant.
-- Line 2xx runs order 2xx of the production day with two items: product 2 (code 1002, the same
-- product on every line) and a product of its own (code 30xx, a copy of product 2), and 20,000
-- pre-labels of each (2xx00001.. of product 2, 2xx50001.. of its own product). Line 201's order
-- goes to the export destination with piece control and lots per order (demo destination 3),
-- with 2,000 hindquarters weighed into its deboning run at 100 pieces a head; the other lines'
-- orders go to the export destination with lots per product (destination 2). Sampling is off, so
-- every box runs the whole road and is answered "200". psql variable: pasta (label files).
UPDATE orvel_pec.destino_abate SET utiliza_coleta_lote = 0 WHERE id_destino_abate IN (2, 3);
-- An order of line 201 may place its whole quantity in lots.
UPDATE orvel_pec.destino_abate SET qtde_maxima_kg_lote = 10000000 WHERE id_destino_abate = 3;

CREATE TEMP TABLE k AS SELECT g AS k FROM generate_series(1, 16) g;

INSERT INTO orvel_ven.produto
SELECT (jsonb_populate_record(p, jsonb_build_object('sequencial_produto', 100 + k.k, 'codigo_produto', (3000 + k.k)::text,
                                                     'descricao', 'Produto da linha ' || (200 + k.k)))).*
  FROM orvel_ven.produto p, k
 WHERE p.sequencial_produto = 2;

INSERT INTO orvel_pcp.linha_producao
SELECT (jsonb_populate_record(l, jsonb_build_object('id_linha_producao', 200 + k.k, 'descricao', 'Linha ' || (200 + k.k),
                                                     'port_automatizacao', 9200 + k.k))).*
  FROM orvel_pcp.linha_producao l, k
 WHERE l.id_linha_producao = 2;
INSERT INTO orvel_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT session_user, 200 + k.k FROM k;
INSERT INTO orvel_pcp.linha_producao_processo
SELECT (jsonb_populate_record(x, jsonb_build_object('id_linha_producao_processo', 2000 + k.k * 10 + row_number() over (),
                                                     'id_linha_producao', 200 + k.k))).*
  FROM orvel_pcp.linha_producao_processo x, k
 WHERE x.id_linha_producao = 2;

INSERT INTO orvel_pcp.tabela_pcp
SELECT (jsonb_populate_record(t, jsonb_build_object('id_tabela_pcp', 200 + k.k, 'id_linha_producao', 200 + k.k,
                                                     'descricao', 'Programação do dia - Linha ' || (200 + k.k)))).*
  FROM orvel_pcp.tabela_pcp t, k
 WHERE t.id_tabela_pcp = 102;
INSERT INTO orvel_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, data_inicio, situacao)
SELECT 200 + k.k, 200 + k.k, date_trunc('day', localtimestamp(0)) - interval '1 day', 'A' FROM k;
INSERT INTO orvel_pcp.item_tabela_pcp
SELECT (jsonb_populate_record(i, jsonb_build_object(
            'id_item_tabela_pcp', (200 + k.k) * 10 + v.n, 'id_tabela_pcp', 200 + k.k,
            'sequencial_produto', CASE v.n WHEN 1 THEN 2 ELSE 100 + k.k END,
            'id_ordem_venda', CASE WHEN k.k = 1 THEN 3 ELSE 2 END,
            'quantidade_produzir', 10000000, 'fator_rastreabilidade_desossa', 100))).*
  FROM orvel_pcp.item_tabela_pcp i, k, (VALUES (1), (2)) v(n)
 WHERE i.id_item_tabela_pcp = 1021;

INSERT INTO orvel_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, peso_liquido, tara, pecas)
SELECT (200 + k.k) * 100000 + v.base + n, 'PE' || lpad(((200 + k.k) * 100000 + v.base + n)::text, 10, '0'),
       200 + k.k, CASE v.base WHEN 0 THEN 2 ELSE 100 + k.k END, 25.000, 0.600, 8
  FROM k, (VALUES (0), (50000)) v(base), generate_series(1, 20000) n;

INSERT INTO orvel_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, codigo_empresa, descricao)
VALUES (201, 201, 1, 'Desossa do dia - Linha 201');
INSERT INTO orvel_pec.pesagem_desossa (id_ordem_producao, sequencial_produto, peso)
SELECT 201, 5, 95.000 FROM generate_series(1, 2000);

INSERT INTO orvel_pcp.parametro_balanca
SELECT (jsonb_populate_record(b, jsonb_build_object(
            'id_parametro_balanca', 200 + k.k, 'estacao', 'PLANTA-' || lpad(k.k::text, 2, '0'),
            'porta_impressora_1', :'pasta' || '/etiquetas-' || lpad(k.k::text, 2, '0') || '.prn'))).*
  FROM orvel_pcp.parametro_balanca b, k
 WHERE b.id_parametro_balanca = 1;
INSERT INTO orvel_pcp.parametro_balanca_item
SELECT (jsonb_populate_record(b, jsonb_build_object('id_parametro_balanca_item', 200 + k.k,
                                                     'id_parametro_balanca', 200 + k.k))).*
  FROM orvel_pcp.parametro_balanca_item b, k
 WHERE b.id_parametro_balanca_item = 1;
ANALYZE;
