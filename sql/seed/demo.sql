SET client_encoding = 'UTF8';

-- Demo plant: two companies, one production line per kind of line equipment, the demo
-- workstation ORVEL-DEMO with its reader and scale, products, processes and pre-labels.
-- Loading it again changes nothing (fixed keys, ON CONFLICT DO NOTHING). The lines are
-- granted to the login user that loads the data (session_user).

-- Companies, with a small BMP logo each (32 x 16, 24 bits).
INSERT INTO orvel_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, sif, logotipo)
VALUES
    (1, 'Frigorífico Demonstração Ltda', 'Frigodemo', '00.000.000/0001-91', 1234,
     decode(
        '424d360600000000000036000000280000002000000010000000010018000000000000060000130b0000130b000000000000' ||
        '0000000028282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828' ||
        '2828282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828' ||
        '282828ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828ff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828ffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828ffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828ffffffffffffffffffa04600a0' ||
        '4600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600' ||
        'a04600a04600a04600a04600a04600a04600ffffffffffffffffff282828282828ffffffffffffffffffa04600a04600a046' ||
        '00a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a0' ||
        '4600a04600a04600a04600a04600ffffffffffffffffff282828282828ffffffffffffffffffa04600a04600a04600a04600' ||
        'a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a046' ||
        '00a04600a04600a04600ffffffffffffffffff282828282828ffffffffffffffffffa04600a04600a04600a04600a04600a0' ||
        '4600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600' ||
        'a04600a04600ffffffffffffffffff282828282828ffffffffffffffffffa04600a04600a04600a04600a04600a04600a046' ||
        '00a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a0' ||
        '4600ffffffffffffffffff282828282828ffffffffffffffffffa04600a04600a04600a04600a04600a04600a04600a04600' ||
        'a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600a04600ffff' ||
        'ffffffffffffff282828282828ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffff282828282828ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff28' ||
        '2828282828ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff2828282828' ||
        '28ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828282828' ||
        '2828282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828' ||
        '28282828282828282828282828282828282828282828282828282828282828282828282828282828', 'hex')),
    (2, 'Frigorífico Demonstração Filial Sul Ltda', 'Frigodemo Sul', '00.000.000/0002-72', 4321,
     decode(
        '424d360600000000000036000000280000002000000010000000010018000000000000060000130b0000130b000000000000' ||
        '0000000028282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828' ||
        '2828282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828' ||
        '282828ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828ff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828ffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828ffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828ffffffffffffffffff1e1eb41e' ||
        '1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb4' ||
        '1e1eb41e1eb41e1eb41e1eb41e1eb41e1eb4ffffffffffffffffff282828282828ffffffffffffffffff1e1eb41e1eb41e1e' ||
        'b41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e' ||
        '1eb41e1eb41e1eb41e1eb41e1eb4ffffffffffffffffff282828282828ffffffffffffffffff1e1eb41e1eb41e1eb41e1eb4' ||
        '1e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1e' ||
        'b41e1eb41e1eb41e1eb4ffffffffffffffffff282828282828ffffffffffffffffff1e1eb41e1eb41e1eb41e1eb41e1eb41e' ||
        '1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb4' ||
        '1e1eb41e1eb4ffffffffffffffffff282828282828ffffffffffffffffff1e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1e' ||
        'b41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e' ||
        '1eb4ffffffffffffffffff282828282828ffffffffffffffffff1e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb4' ||
        '1e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb41e1eb4ffff' ||
        'ffffffffffffff282828282828ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffff282828282828ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff28' ||
        '2828282828ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff2828282828' ||
        '28ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff' ||
        'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff282828282828282828' ||
        '2828282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828282828' ||
        '28282828282828282828282828282828282828282828282828282828282828282828282828282828', 'hex'))
ON CONFLICT (codigo_empresa) DO NOTHING;

INSERT INTO orvel.empresas_permitidas (codigo_empresa) VALUES (1), (2)
ON CONFLICT (codigo_empresa) DO NOTHING;

INSERT INTO orvel.config_orvel (id_config_orvel, utiliza_rendimento) VALUES (1, 0)
ON CONFLICT (id_config_orvel) DO NOTHING;

-- Movement types of production.
INSERT INTO orvel_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie)
VALUES
    ('10', 'Entrada de produção', 'EPR'),
    ('11', 'Entrada de reprocesso', 'ERP'),
    ('12', 'Reclassificação', 'ERC'),
    ('13', 'Entrada de miúdos', 'EMI'),
    ('14', 'Entrada de desossa', 'EDS'),
    ('15', 'Entrada de industrializados', 'EIN')
ON CONFLICT (codigo_tipo_movimentacao) DO NOTHING;

-- Production parameters and box numbering.
INSERT INTO orvel_pcp.parametros (
    codigo_empresa, producao, reprocessamento, reclassificacao, miudos, desossa,
    hora_inicio_dia, atualiza_tara_embalagem, informar_layout_reprocesso,
    impressao_automatica_producao, impressao_automatica_miudos, impressao_automatica_tendal,
    sql_carne_com_osso, utiliza_estocagem_producao, utiliza_estocagem_miudos,
    tipo_mov_industrializado, tara_carretilha, tara_gancheira, desmontar_pallet_ler_etq_exp,
    imprime_lote_abate_testeira, utiliza_controle_paradas, id_motivo_estorno)
VALUES
    (1, '10', '11', '12', '13', '14', '2000-01-01 05:00:00', 1, 0, 1, 1, 0,
     NULL, 0, 0, '15', 0.450, 1.200, 0, 0, 0, NULL),
    (2, '10', '11', '12', '13', '14', '2000-01-01 06:00:00', 1, 0, 1, 1, 0,
     NULL, 0, 0, '15', 0.450, 1.200, 0, 0, 0, NULL)
ON CONFLICT (codigo_empresa) DO NOTHING;

INSERT INTO orvel_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa)
VALUES (1, '00000000', 1), (2, '00000000', 0)
ON CONFLICT (codigo_empresa) DO NOTHING;

INSERT INTO orvel_pec.parametros (codigo_empresa, habilitado_ue) VALUES (1, 0), (2, 0)
ON CONFLICT (codigo_empresa) DO NOTHING;

-- Production lines of company 1, one per kind of line equipment, and a manual line (a box whose
-- pre-label belongs to it is refused by an automated station). They debone (tipo_processo D): their
-- boxes have the origin P of the products' lines. The controllers' simulators
-- run on this computer: Torfresma and WR Automação connect to the station's server on their
-- port, the station connects to Aplipack's; the Asuan PLC is reached at the station's
-- plc_tag_server.
INSERT INTO orvel_pcp.linha_producao (
    id_linha_producao, codigo_empresa, descricao, codigo_almoxarifado_producao,
    fornecedor_esteira_automat, utiliza_esteira_automatizada, tipo_processo, codigo_fabrica,
    informar_qtde_pecas, imprime_etiqueta_erro, timeout_pesagem,
    host_automatizacao, port_automatizacao, ativa)
VALUES
    (1, 1, 'Linha 1 - Asuan',                  1, 'Asuan',        1, 'D', 1, 0, 0, 7000, '127.0.0.1', 1502, 1),
    (2, 1, 'Linha 2 - Torfresma',              1, 'Torfresma',    1, 'D', 1, 0, 0, 7000, '127.0.0.1', 9101, 1),
    (3, 1, 'Linha 3 - WR Automação',           1, 'WR Automação', 1, 'D', 1, 0, 0, 7000, '127.0.0.1', 9102, 1),
    (4, 1, 'Linha 4 - Aplipack',               1, 'Aplipack',     1, 'D', 1, 0, 0, 7000, '127.0.0.1', 9103, 1),
    (5, 1, 'Linha 5 - Balança e leitor serial', 1, NULL,          1, 'D', 1, 0, 0, 2000, NULL,        NULL, 1),
    (6, 1, 'Linha 6 - Embalagem manual',       1, NULL,          0, 'D', 1, 0, 0, 7000, NULL,        NULL, 1)
ON CONFLICT (id_linha_producao) DO NOTHING;

INSERT INTO orvel_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT session_user, l.id_linha_producao
  FROM orvel_pcp.linha_producao l
 WHERE l.id_linha_producao BETWEEN 1 AND 5
ON CONFLICT (usuario, id_linha_producao) DO NOTHING;

-- Processes and their place on the lines.
INSERT INTO orvel_pcp.processo (id_processo, descricao, codigo_empresa) VALUES
    (1, 'Desossa', 1),
    (2, 'Embalagem primária', 1),
    (3, 'Embalagem secundária', 1)
ON CONFLICT (id_processo) DO NOTHING;

INSERT INTO orvel_pcp.linha_producao_processo (
    id_linha_producao_processo, id_linha_producao, id_processo, sequencia,
    pesagem_entrada, pesagem_saida, agrupar, imprimir_etiqueta, codigo_almoxarifado)
VALUES
    (1, 5, 1, 1, 'M', 'M', 'A', 0, 1),
    (2, 5, 2, 2, 'A', 'M', 'B', 1, 1),
    (3, 5, 3, 3, 'A', 'A', 'B', 1, 1),
    (4, 4, 2, 1, 'A', 'M', 'A', 1, 1)
ON CONFLICT (id_linha_producao_processo) DO NOTHING;

-- Products.
INSERT INTO orvel_ven.produto (
    sequencial_produto, codigo_produto, descricao, codigo_empresa, codigo_almoxarifado,
    codigo_unidade_medida, tipo_unidade_medida, codigo_barra, peso_liquido, tara_producao,
    dias_validade)
VALUES
    (1, '1001', 'Picanha bovina resfriada', 1, 1, 'KG', 'K', '7890000010019', 20.000, 0.000, 30),
    (2, '1002', 'Contrafilé bovino resfriado', 1, 1, 'KG', 'K', '7890000010026', 25.000, 0.000, 30),
    (3, '1003', 'Coxão mole bovino congelado', 1, 1, 'KG', 'K', '7890000010033', 25.000, 0.800, 365),
    (4, '2001', 'Hambúrguer bovino 12 x 56 g', 1, 1, 'CX', 'U', '7890000020018', 0.672, 0.120, 180)
ON CONFLICT (sequencial_produto) DO NOTHING;

-- Pre-labels waiting on the lines: the line equipment reads the id, Aplipack's the 7-character
-- alphanumeric id.
INSERT INTO orvel_pcp.pre_etiqueta (
    id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, peso_liquido, tara, pecas)
VALUES
    (1001, 'PE0000001001', 1, 1, 20.000, 0.600, 10),
    (1002, 'PE0000001002', 2, 2, 25.000, 0.600, 8),
    (1003, 'PE0000001003', 3, 3, 25.000, 0.800, 6),
    (1004, 'AP01004',      4, 4, 0.672, 0.120, 12),
    (1005, 'PE0000001005', 5, 1, 20.000, 0.600, 10),
    (1006, 'PE0000001006', 5, 2, 25.000, 0.600, 8),
    (1007, 'PE0000001007', 6, 3, 25.000, 0.800, 6)
ON CONFLICT (id_pre_etiqueta) DO NOTHING;

-- The demo workstation (the demo host runs with ClientName=ORVEL-DEMO): barcode reader on
-- COM2 (packets end with CR) and one default serial scale on COM3. The scale sends
-- STX "S 012345" CR: stability character at 1 ('S' = stable), weight at 3, 6 digits,
-- 3 implied decimals.
INSERT INTO orvel_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso,
                               posicao_inicio_seq_pesagem, tamanho_seq_pesagem)
VALUES (1, 'Genérica', 'G', 0, 0, 0)
ON CONFLICT (id_balanca) DO NOTHING;

INSERT INTO orvel_pcp.parametro_balanca (
    id_parametro_balanca, estacao, codigo_empresa, balanca,
    armazena_buffer, bits_dados, bits_parada, bits_segundos, caracter_estab, caracter_zerada,
    casas_decimais_arredonda_peso, controle_fluxo, fim_string, inicio_string, intervalo_peso,
    mascara_string_peso, numero_decimais, paridade, porta, posicoes_estab, posicoes_peso,
    quantidade_verificacao_peso, sleep, tamanho_string, utiliza_estabilizacao_balanca,
    variacao_verificacao_peso, utiliza_estabilizacao_balancao,
    porta_leitor, tipo_leitor, string_inicio_leitor, string_fim_leitor, bits_segundos_leitor,
    bits_dados_leitor, bits_parada_leitor, paridade_leitor, controle_fluxo_leitor,
    enviar_feedback_leitor_serial, ativa_leitor_2, utiliza_leitor_ph, usa_spool_impressao_etiqueta,
    terminal_sem_porta_serial, utiliza_rfid, equip_clas_utiliza, trocar_prod_balanca_zerada,
    porta_impressora_1, porta_impressora_2, terminal_dif,
    plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1)
VALUES (
    1, 'ORVEL-DEMO', 1, 'Genérica',
    0, 8, 1, 9600, 'S', 'M',
    3, 'Nenhum', 13, 2, 0,
    NULL, 3, 'Nenhum', 'COM3', 1, 3,
    3, 0, 6, 1,
    0, 1,
    'COM2', 'SERIAL', '', chr(13), 9600,
    8, 1, 'Nenhum', 'Nenhum',
    0, 0, 0, 0,
    0, 0, 0, 0,
    '127.0.0.1:9100', NULL, 0,
    'OPC', '127.0.0.1:1502', '100', '110', '198')
ON CONFLICT (id_parametro_balanca) DO NOTHING;

INSERT INTO orvel_pcp.parametro_balanca_item (
    id_parametro_balanca_item, id_parametro_balanca, id_balanca, descricao_balanca, padrao,
    porta, bits_segundos, bits_dados, bits_parada, paridade, controle_fluxo,
    inicio_string, fim_string, caracter_estab, posicoes_estab, posicoes_peso, tamanho_string,
    numero_decimais, utiliza_estabilizacao_balanca, quantidade_verificacao_peso,
    comando_leitura_balanca, protocolo_captura_peso, comunicacao, ip, ip_porta,
    detectar_porta_serial, tamanho_buffer)
VALUES (
    1, 1, 1, 'Balança da linha 5', 1,
    'COM3', 9600, 8, 1, 'Nenhum', 'Nenhum',
    2, 13, 'S', 1, 3, 6,
    3, 1, 3,
    0, 0, 'S', NULL, NULL,
    0, 0)
ON CONFLICT (id_parametro_balanca_item) DO NOTHING;

-- Keys generated from now on follow the demo rows.
DO $$
BEGIN
PERFORM setval(pg_get_serial_sequence(t, c), greatest(m, 1))
  FROM (VALUES
        ('orvel_pcp.linha_producao', 'id_linha_producao',
         (SELECT max(id_linha_producao) FROM orvel_pcp.linha_producao)),
        ('orvel_pcp.processo', 'id_processo',
         (SELECT max(id_processo) FROM orvel_pcp.processo)),
        ('orvel_pcp.linha_producao_processo', 'id_linha_producao_processo',
         (SELECT max(id_linha_producao_processo) FROM orvel_pcp.linha_producao_processo)),
        ('orvel_ven.produto', 'sequencial_produto',
         (SELECT max(sequencial_produto) FROM orvel_ven.produto)),
        ('orvel_pcp.pre_etiqueta', 'id_pre_etiqueta',
         (SELECT max(id_pre_etiqueta) FROM orvel_pcp.pre_etiqueta)),
        ('orvel_pcp.balanca', 'id_balanca',
         (SELECT max(id_balanca) FROM orvel_pcp.balanca)),
        ('orvel_pcp.parametro_balanca', 'id_parametro_balanca',
         (SELECT max(id_parametro_balanca) FROM orvel_pcp.parametro_balanca)),
        ('orvel_pcp.parametro_balanca_item', 'id_parametro_balanca_item',
         (SELECT max(id_parametro_balanca_item) FROM orvel_pcp.parametro_balanca_item))
       ) AS s(t, c, m)
 WHERE m IS NOT NULL;
END
$$;
