-- A busy plant day for the overview's benchmark, on top of the demo plant: the plant grows to
-- :linhas automated lines (copies of line 2, "Linha 3nn"), and today, from midnight until a minute
-- ago, :eventos event rows spread evenly over its lines and the day: on each line 9 in 10 a registered box (its
-- stock entry, its success row and the label the station sent, about 700 bytes of ZPL, 1 in 100
-- of them failed) and 1 in 10 a refusal with one of four codes; with the announcements the
-- stations' triggers would have written, in the order of their rows.
--
-- Loaded as fast as it goes: the session skips the triggers (the announcements are written here),
-- so run it on a copy made for the benchmark only. psql variables: linhas, eventos.
SET session_replication_role = replica;

INSERT INTO orvel_pcp.linha_producao
SELECT (jsonb_populate_record(l, jsonb_build_object('id_linha_producao', 300 + k, 'descricao', 'Linha ' || (300 + k),
                                                     'port_automatizacao', 9300 + k))).*
  FROM orvel_pcp.linha_producao l,
       generate_series(1, greatest(:linhas - (SELECT count(*) FROM orvel_pcp.linha_producao
                                               WHERE ativa = 1 AND utiliza_esteira_automatizada = 1), 0)) k
 WHERE l.id_linha_producao = 2;

CREATE TEMP TABLE linha AS
SELECT row_number() OVER (ORDER BY id_linha_producao) - 1 AS n, id_linha_producao
  FROM orvel_pcp.linha_producao WHERE ativa = 1 AND utiliza_esteira_automatizada = 1;
-- Each line works on one order item of a weighed product of the demo.
CREATE TEMP TABLE item AS
SELECT row_number() OVER (ORDER BY id_item_tabela_pcp) - 1 AS n, id_item_tabela_pcp, id_tabela_pcp, sequencial_produto,
       (limite_minimo_peso + limite_maximo_peso) / 2 AS peso
  FROM orvel_pcp.item_tabela_pcp WHERE limite_maximo_peso >= 10;

CREATE TEMP TABLE evento AS
SELECT e, l.id_linha_producao, i.id_item_tabela_pcp, i.id_tabela_pcp, i.sequencial_produto,
       round((i.peso - 3 + random() * 6)::numeric, 3) AS peso,
       date_trunc('day', localtimestamp(0))
         + (localtimestamp(0) - interval '1 minute' - date_trunc('day', localtimestamp(0))) * (e::float8 / :eventos)
         AS quando,
       CASE WHEN (e / :linhas) % 10 = 0 THEN (ARRAY['ERROR_0008: Peso abaixo do permitido', 'ERROR_0009: Peso acima do permitido',
                                        'ERROR_0005: Caixa já registrada', 'ERROR_0011: Quantidade de peças inválida'])
                                 [1 + (e / 10) % 4] END AS recusa
  FROM generate_series(1, :eventos) e
  JOIN linha l ON l.n = e % :linhas
  JOIN item i ON i.n = l.n % (SELECT count(*) FROM item);

CREATE TEMP TABLE caixa AS
SELECT e.*, nextval('orvel_pcp.sq_lote_entrada') AS id_lote_entrada, 'B' || lpad(e.e::text, 10, '0') AS numero_caixa
  FROM evento e WHERE recusa IS NULL;
INSERT INTO orvel_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, quantidade,
       producao, tara_total, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao, data_criacao)
SELECT id_lote_entrada, numero_caixa, date_trunc('day', quando), sequencial_produto, peso, 8, 1, 0.6, id_tabela_pcp,
       id_item_tabela_pcp, id_linha_producao, quando
  FROM caixa;

CREATE TEMP TABLE linha_evento AS
SELECT e.e, nextval('orvel_pcp.sq_producao_automatica') AS id_producao_automatica, e.id_linha_producao, e.quando,
       e.recusa, c.id_lote_entrada, c.numero_caixa, e.id_tabela_pcp
  FROM evento e LEFT JOIN caixa c USING (e);
INSERT INTO orvel_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,
       data_producao, data_criacao, string_plc, mensagem_erro, id_tabela_pcp)
SELECT id_producao_automatica, id_linha_producao, 80000000 + e, id_lote_entrada, date_trunc('day', quando), quando,
       '00000100200' || lpad((80000000 + e)::text, 10, '0') || 'R1008%25600g', coalesce(recusa, 'Gerado Lote Entrada'),
       id_tabela_pcp
  FROM linha_evento;

CREATE TEMP TABLE etiqueta AS
SELECT l.*, nextval(pg_get_serial_sequence('orvel_pcp.etiqueta_enviada', 'id_etiqueta_enviada')) AS id_etiqueta_enviada
  FROM linha_evento l WHERE recusa IS NULL;
INSERT INTO orvel_pcp.etiqueta_enviada (id_etiqueta_enviada, id_producao_automatica, id_lote_entrada, id_linha_producao,
       id_layout_exp, resolucao, zpl, impressora, data_envio, resultado, motivo)
OVERRIDING SYSTEM VALUE
SELECT id_etiqueta_enviada, id_producao_automatica, id_lote_entrada, id_linha_producao, 101, 8,
       convert_to(format('^XA^CI28^PW800^LL1200^LH0,0^FO40,40^A0N,40,40^FDContrafilé bovino resfriado^FS'
                         '^FO40,100^A0N,30,30^FDPeso líquido: %s kg^FS^FO40,150^A0N,30,30^FDLinha %s^FS'
                         '^FO40,200^A0N,30,30^FDProdução: %s^FS^FO40,250^A0N,30,30^FDValidade: %s^FS'
                         '^FO40,320^BY3^BCN,120,Y,N,N^FD%s^FS^FO40,500^GB720,3,3^FS'
                         '^FO40,530^A0N,28,28^FDConservar entre 0 e 4 °C. Manter ao abrigo da luz.^FS'
                         '^FO40,580^BQN,2,6^FDLA,%s^FS^FO400,580^A0N,28,28^FDSIF 1234^FS^XZ',
                         12.5, id_linha_producao, to_char(quando, 'DD/MM/YYYY'),
                         to_char(quando + interval '30 days', 'DD/MM/YYYY'), numero_caixa, numero_caixa) || E'\r\n',
                  'UTF8'),
       '127.0.0.1:9100', quando,
       CASE WHEN e % 100 = 1 THEN 'falhou' ELSE 'impressa' END,
       CASE WHEN e % 100 = 1 THEN 'Problemas ao enviar dados para a impressora ! Impressora sem papel.' END
  FROM etiqueta;

INSERT INTO orvel_pcp.aviso_estacao (id_aviso_estacao, tipo, id_registro, id_linha_producao, data_aviso)
SELECT nextval('orvel_pcp.sq_aviso_estacao'), tipo, id, id_linha_producao, quando
  FROM (SELECT CASE WHEN recusa IS NULL THEN 'caixa' ELSE 'recusa' END tipo, id_producao_automatica id,
               id_linha_producao, quando, e, 0 k FROM linha_evento
        UNION ALL
        SELECT 'etiqueta', id_etiqueta_enviada, id_linha_producao, quando, e, 1 FROM etiqueta
        ORDER BY quando, e, k) x;

RESET session_replication_role;
ANALYZE;
