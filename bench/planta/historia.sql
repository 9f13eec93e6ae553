-- The history of a busy plant: 50,000 boxes of product 2 yesterday (in lots of 10, 250 kg), 10,000
-- boxes of line 201's order today (piece control and lots per order: one lot), each a registered
-- pre-label, its stock entry and its success row; and a month of station error rows (300 a day
-- on each of the 16 lines).
CREATE TEMP TABLE dia AS
SELECT CASE WHEN to_char(localtimestamp(0), 'HH24:MI') < to_char(p.hora_inicio_dia, 'HH24:MI')
            THEN current_date - 1 ELSE current_date END::timestamp(0) AS hoje
  FROM orvel_pcp.parametros p WHERE p.codigo_empresa = 1;

-- Yesterday: lots 1..5000, 10 boxes each, pre-labels 90000001.. on the demo's line 2 and order 102.
INSERT INTO orvel_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,
       peso_limite_lote, peso_produzido, total_amostras, situacao)
SELECT 1000000 + l, 1, dia.hoje - interval '1 day', 2, l, 250, 250, 0, 'F' FROM dia, generate_series(1, 5000) l;
INSERT INTO orvel_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, peso_liquido, tara,
       pecas, id_lote_separacao, sequencia_etiqueta, data_criacao, id_tabela_pcp, amostra, ultima_etiqueta_lote)
SELECT 90000000 + n, 'PE' || (90000000 + n), 2, 2, 25.000, 0.600, 8, 1000000 + (n - 1) / 10 + 1, (n - 1) % 10 + 1,
       dia.hoje - interval '1 day' + n * interval '1 second', 102, 'N', 0
  FROM dia, generate_series(1, 50000) n;
-- Today: one lot of order 201 (lots per order), boxes 91000001..
INSERT INTO orvel_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,
       peso_limite_lote, peso_produzido, total_amostras, situacao)
SELECT 1100001, 1, dia.hoje, 2, 1, 10000000, 250000, 0, 'A' FROM dia;
INSERT INTO orvel_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, peso_liquido, tara,
       pecas, id_lote_separacao, sequencia_etiqueta, data_criacao, id_tabela_pcp, amostra, ultima_etiqueta_lote)
SELECT 91000000 + n, 'PE' || (91000000 + n), 201, 2, 25.000, 0.600, 8, 1100001, n,
       dia.hoje + n * interval '1 second', 201, 'N', 0
  FROM dia, generate_series(1, 10000) n;

INSERT INTO orvel_pcp.lote_entrada (numero_caixa, data_producao, sequencial_produto, peso, quantidade, producao,
       tara_total, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao, data_criacao)
SELECT 'H' || p.id_pre_etiqueta, date_trunc('day', p.data_criacao), 2, 25.000, 8, 1, 0.6, p.id_tabela_pcp,
       CASE p.id_tabela_pcp WHEN 201 THEN 2011 ELSE 1021 END, p.id_linha_producao, p.data_criacao
  FROM orvel_pcp.pre_etiqueta p
 WHERE p.id_pre_etiqueta > 90000000;
INSERT INTO orvel_pcp.producao_automatica (id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao,
       mensagem_erro, id_tabela_pcp)
SELECT e.id_linha_producao, substr(e.numero_caixa, 2)::bigint, e.id_lote_entrada, e.data_producao, e.data_criacao,
       'Gerado Lote Entrada', e.id_tabela_pcp
  FROM orvel_pcp.lote_entrada e
 WHERE e.numero_caixa LIKE 'H%';
-- A month of error rows before any box was identified.
INSERT INTO orvel_pcp.producao_automatica (id_linha_producao, data_criacao, string_plc, mensagem_erro)
SELECT 200 + l, dia.hoje - d * interval '1 day' + n * interval '4 minutes', 'ERRO1', 'ERROR_0024: Erro 1 do controlador'
  FROM dia, generate_series(1, 30) d, generate_series(1, 16) l, generate_series(1, 300) n;
ANALYZE;
