SET client_encoding = 'UTF8';

-- Demo production: what a good box on the demo lines 1 to 5 needs to be accepted. Product lines,
-- packaging and materials of the demo products; a domestic destination (no lot separation) and an
-- export destination that separates lots and samples two boxes of each at random; a sales order
-- for each; the production orders of the day (one per line, re-dated to the current production
-- day whenever this file is loaded) and the company's default order (generic, line 5); and
-- pre-labels for long runs of the line simulators.
--
-- Builds on demo.sql and demo_etiquetas.sql (loaded before it). Loading it again changes nothing
-- but the programme date of the day's orders: fixed keys, ON CONFLICT DO NOTHING, and updates that
-- only fill what is empty.
--
-- Pre-labels for the simulators (--continuo --pre-etiqueta N --produto P), 1,500 a range: a box
-- every 3 s takes 1,200 an hour, and a registered pre-label that comes again is refused, so a run
-- of an hour or more never has to repeat one:
--   line 1 (Asuan)          10001-11500, product 1001, 10 pieces, about 20.6 kg gross
--   line 2 (Torfresma)      20001-21500, product 1002,  8 pieces, about 25.6 kg (export: lots, samples)
--   line 3 (WR Automação)   30001-31500, product 1003,  6 pieces, about 25.8 kg (export: lots, samples)
--   line 4 (Aplipack)       40001-41500, product 2001, 12 pieces, 0.672 kg (ids AP40001-AP41500:
--                           --prefixo-alfa AP)
--   line 5 (serial)         50001-51500, product 1001; 55001-56500, product 1002 (export)
-- The demo's fixed pre-labels 1001-1006 are good boxes as well (once each).

INSERT INTO orvel_ven.linha (sequencial_linha, descricao, origem) VALUES
    (1, 'Cortes bovinos resfriados', 'P'),
    (2, 'Cortes bovinos congelados', 'P'),
    (3, 'Processados bovinos', 'P')
ON CONFLICT (sequencial_linha) DO NOTHING;

-- Box weights: with the product's piece wraps they make the tares of demo.sql's pre-labels
-- (1001: 0.500 + 10 x 0.010 = 0.600 kg).
INSERT INTO orvel_ven.embalagem (id_embalagem, descricao, peso, utiliza_embalagem_plastica, peso_embalagem_plastica)
VALUES
    (1, 'Caixa de papelão 20 kg', 0.500, 0, 0),
    (2, 'Caixa de papelão 25 kg', 0.520, 0, 0),
    (3, 'Caixa de papelão congelados 25 kg', 0.740, 0, 0),
    (4, 'Caixa de hambúrguer 12 unidades', 0.120, 0, 0)
ON CONFLICT (id_embalagem) DO NOTHING;

INSERT INTO orvel_mat.material (codigo_material, descricao, codigo_almoxarifado, id_layout_exp) VALUES
    (1, 'Picanha bovina resfriada', 1, 101),
    (2, 'Contrafilé bovino resfriado', 1, 101),
    (3, 'Coxão mole bovino congelado', 1, 101),
    (4, 'Hambúrguer bovino 12 x 56 g', 1, 101)
ON CONFLICT (codigo_material) DO NOTHING;

UPDATE orvel_ven.produto p
   SET sequencial_linha = coalesce(p.sequencial_linha, v.linha),
       codigo_material = coalesce(p.codigo_material, v.material),
       id_embalagem = coalesce(p.id_embalagem, v.embalagem),
       peso_bruto = coalesce(p.peso_bruto, v.peso_bruto),
       quantidade_embalagem = coalesce(p.quantidade_embalagem, v.pecas),
       embalagem_individual = coalesce(p.embalagem_individual, v.envoltorio),
       embalagem_coletiva = coalesce(p.embalagem_coletiva, 0),
       calcula_validade_sobre = coalesce(p.calcula_validade_sobre, 'E')
  FROM (VALUES
        (1, 1, 1, 1, 20.600, 10, 0.010),
        (2, 1, 2, 2, 25.600, 8, 0.010),
        (3, 2, 3, 3, 25.800, 6, 0.010),
        (4, 3, 4, 4, 0.792, 12, 0.000)
       ) AS v(sequencial_produto, linha, material, embalagem, peso_bruto, pecas, envoltorio)
 WHERE p.sequencial_produto = v.sequencial_produto;

-- Destinations: the domestic market, and an export market whose production is split into lots of
-- up to 250 kg per product and day (a lot idle for half a day is left), two boxes of each lot
-- drawn as samples. Lot labels read UE + year + day of the year + "-" + lot number.
INSERT INTO orvel_pec.destino_abate (
    id_destino_abate, descricao, sigla, mercado_interno, tipo_destino, modelo_rastreabilidade,
    utiliza_controle_peca, utiliza_separacao_lote, qtde_maxima_kg_lote, formatacao_lote,
    tempo_parada_lote, utiliza_coleta_lote, coleta_primeira_caixa_lote, coleta_ultima_caixa_lote,
    coleta_aleatoria_caixa_lote, qtde_caixa_coleta_lote, controle_lote_por_op)
VALUES
    (1, 'Mercado interno', 'MI', 1, 'D', 'N', 0, 0, NULL, NULL, 1, 0, 0, 0, 0, 0, 0),
    (2, 'Exportação União Europeia', 'UE', 0, 'E', 'B', 0, 1, 250.000, '"UE"AAJJJ-SSS', 0.5, 1, 0, 0, 1, 2, 0)
ON CONFLICT (id_destino_abate) DO NOTHING;

INSERT INTO orvel_ven.ordem_venda (id_ordem_venda, codigo_empresa, numero, cliente, id_destino_abate) VALUES
    (1, 1, 'OV-0001', 'Distribuidora Demonstração Ltda', 1),
    (2, 1, 'OV-0002', 'Importadora Demonstração Europa', 2)
ON CONFLICT (id_ordem_venda) DO NOTHING;

INSERT INTO orvel_pcp.parametro_lote (id_parametro_lote, codigo_empresa, numero_lote, descricao, operacao)
VALUES (1, 1, '1', 'Produção', NULL)
ON CONFLICT (id_parametro_lote) DO NOTHING;

-- Production orders of company 1. 100 is the company's default order: generic (no programme
-- date), on line 5, behind the day's order of that line. 101-105 are programmed for the
-- production day (the day starts at the company's hora_inicio_dia), one per line.
WITH dia AS (
    SELECT CASE WHEN to_char(localtimestamp(0), 'HH24:MI') < to_char(p.hora_inicio_dia, 'HH24:MI')
                THEN current_date - 1 ELSE current_date END::timestamp(0) AS producao
      FROM orvel_pcp.parametros p
     WHERE p.codigo_empresa = 1
)
INSERT INTO orvel_pcp.tabela_pcp (
    id_tabela_pcp, codigo_empresa, descricao, id_linha_producao, data_programacao, prioridade,
    situacao, operacao, origem)
SELECT v.id, 1, v.descricao, v.linha, CASE WHEN v.programada THEN dia.producao END, v.prioridade,
       'A', 'P', 'P'
  FROM dia, (VALUES
        (100, 'OP padrão da empresa (genérica)', 5, false, 9),
        (101, 'Programação do dia - Linha 1', 1, true, 1),
        (102, 'Programação do dia - Linha 2', 2, true, 1),
        (103, 'Programação do dia - Linha 3', 3, true, 1),
        (104, 'Programação do dia - Linha 4', 4, true, 1),
        (105, 'Programação do dia - Linha 5', 5, true, 1)
       ) AS v(id, descricao, linha, programada, prioridade)
ON CONFLICT (id_tabela_pcp) DO UPDATE
   SET data_programacao = EXCLUDED.data_programacao
 WHERE orvel_pcp.tabela_pcp.data_programacao IS NOT NULL
   AND EXCLUDED.data_programacao IS NOT NULL;

-- Order items. Weights are net kg per box (reading minus the packing's tare); quantities are kg
-- (P) or boxes (U), far more than a demo run produces. On lines 4 and 5 the items belong to the
-- process the station selects first (the line's first process weighed out by hand: 2 on line 4,
-- 1 on line 5); a station set to another process of those lines finds no order.
INSERT INTO orvel_pcp.item_tabela_pcp (
    id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_ordem_venda, id_parametro_lote,
    id_processo, situacao, prioridade_producao, tipo_unidade_medida, quantidade_produzir, tolerancia,
    qtd_minima_pecas, qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso,
    id_layout_exp, id_idioma, fator_rastreabilidade_desossa)
VALUES
    (1001, 100, 1, 1, 1, 1, 'A', 1, 'P', 100000, 0, 1, 20, 15.000, 30.000, 101, 1, 1),
    (1002, 100, 2, 2, 1, 1, 'A', 2, 'P', 100000, 0, 1, 20, 18.000, 32.000, 101, 1, 1),
    (1011, 101, 1, 1, 1, NULL, 'A', 1, 'P', 20000, 5, 1, 20, 15.000, 30.000, 101, 1, 1),
    (1021, 102, 2, 2, 1, NULL, 'A', 1, 'P', 20000, 5, 1, 20, 18.000, 32.000, 101, 1, 1),
    (1031, 103, 3, 2, 1, NULL, 'A', 1, 'P', 20000, 5, 1, 20, 18.000, 32.000, 101, 1, 1),
    (1041, 104, 4, 1, 1, 2, 'A', 1, 'U', 2000, 0, 1, 24, 0.400, 1.000, 101, 1, 1),
    (1051, 105, 1, 1, 1, 1, 'A', 1, 'P', 20000, 5, 1, 20, 15.000, 30.000, 101, 1, 1),
    (1052, 105, 2, 2, 1, 1, 'A', 2, 'P', 20000, 5, 1, 20, 18.000, 32.000, 101, 1, 1)
ON CONFLICT (id_item_tabela_pcp) DO NOTHING;

-- The orders are started in the production control (100 running again after a stop), so the
-- demo keeps working when a company switches utiliza_controle_producao on.
INSERT INTO orvel_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, data_inicio, situacao)
SELECT v.id, v.ordem, date_trunc('day', localtimestamp(0)) - interval '1 day', v.situacao
  FROM (VALUES (1, 100, 'S'), (2, 101, 'A'), (3, 102, 'A'), (4, 103, 'A'), (5, 104, 'A'), (6, 105, 'A'))
       AS v(id, ordem, situacao)
ON CONFLICT (id_historico_horas_tabela_pcp) DO NOTHING;

UPDATE orvel_pcp.parametros
   SET id_tabela_pcp = 100
 WHERE codigo_empresa = 1
   AND id_tabela_pcp IS NULL;

-- Pre-labels for long simulator runs (see the top of this file).
INSERT INTO orvel_pcp.pre_etiqueta (
    id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, peso_liquido, tara, pecas)
SELECT v.primeira + n,
       CASE WHEN v.linha = 4 THEN 'AP' || lpad((v.primeira + n)::text, 5, '0')
            ELSE 'PE' || lpad((v.primeira + n)::text, 10, '0') END,
       v.linha, v.produto, v.liquido, v.tara, v.pecas
  FROM (VALUES
        (10000, 1, 1, 20.000, 0.600, 10),
        (20000, 2, 2, 25.000, 0.600, 8),
        (30000, 3, 3, 25.000, 0.800, 6),
        (40000, 4, 4, 0.672, 0.120, 12),
        (50000, 5, 1, 20.000, 0.600, 10),
        (55000, 5, 2, 25.000, 0.600, 8)
       ) AS v(primeira, linha, produto, liquido, tara, pecas),
       generate_series(1, 1500) AS n
ON CONFLICT (id_pre_etiqueta) DO NOTHING;

-- Keys generated from now on follow the demo rows.
DO $$
BEGIN
PERFORM setval(pg_get_serial_sequence(t, c), greatest(m, 1))
  FROM (VALUES
        ('orvel_ven.linha', 'sequencial_linha', (SELECT max(sequencial_linha) FROM orvel_ven.linha)),
        ('orvel_ven.embalagem', 'id_embalagem', (SELECT max(id_embalagem) FROM orvel_ven.embalagem)),
        ('orvel_mat.material', 'codigo_material', (SELECT max(codigo_material) FROM orvel_mat.material)),
        ('orvel_pec.destino_abate', 'id_destino_abate',
         (SELECT max(id_destino_abate) FROM orvel_pec.destino_abate)),
        ('orvel_ven.ordem_venda', 'id_ordem_venda', (SELECT max(id_ordem_venda) FROM orvel_ven.ordem_venda)),
        ('orvel_pcp.parametro_lote', 'id_parametro_lote',
         (SELECT max(id_parametro_lote) FROM orvel_pcp.parametro_lote)),
        ('orvel_pcp.tabela_pcp', 'id_tabela_pcp', (SELECT max(id_tabela_pcp) FROM orvel_pcp.tabela_pcp)),
        ('orvel_pcp.item_tabela_pcp', 'id_item_tabela_pcp',
         (SELECT max(id_item_tabela_pcp) FROM orvel_pcp.item_tabela_pcp)),
        ('orvel_pcp.historico_horas_tabela_pcp', 'id_historico_horas_tabela_pcp',
         (SELECT max(id_historico_horas_tabela_pcp) FROM orvel_pcp.historico_horas_tabela_pcp)),
        ('orvel_pcp.pre_etiqueta', 'id_pre_etiqueta', (SELECT max(id_pre_etiqueta) FROM orvel_pcp.pre_etiqueta))
       ) AS s(t, c, m)
 WHERE m IS NOT NULL;
END
$$;
