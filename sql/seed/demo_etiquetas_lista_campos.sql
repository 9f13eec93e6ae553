-- Demo field-list layout: a box label for a plain text printer, described as records and fields
-- instead of a ZPL template. Fixed records pad their fields to a width (columns line up); free
-- records write them as they come; the two weights share one line (records with the same ordem);
-- numbers use the decimal comma and the thousands point (D and G in the masks). Try it with
--   orvel-diag zpl --db ... --layout 104 --param CODIGO_PRODUTO=1001 --param NUMERO_CAIXA=00000052001
--     --param PESO_LIQUIDO=12,5 --param PESO_BRUTO=13,02 --param CODIGO_EMPRESA=1
--     --param DATA_PRODUCAO=24/03/2025 --param DATA_VALIDADE=23/04/2025
-- May be loaded any number of times.

INSERT INTO orvel_ven.layout_exp (id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo, novo_layout)
VALUES
    (104, 'Etiqueta de caixa (lista de campos)', NULL, NULL, 'TXT', 1,
     'SELECT P.CODIGO_PRODUTO,
       P.DESCRICAO,
       CAST(:NUMERO_CAIXA AS text) NUMERO_CAIXA,
       CAST(:PESO_LIQUIDO AS numeric) PESO_LIQUIDO,
       CAST(:PESO_BRUTO AS numeric) PESO_BRUTO,
       CAST(:DATA_PRODUCAO AS timestamp) DATA_PRODUCAO,
       CAST(:DATA_VALIDADE AS timestamp) DATA_VALIDADE,
       E.RAZAO_SOCIAL,
       E.SIF
  FROM ORVEL_VEN.PRODUTO P
  JOIN ORVEL_FIS.EMPRESA E ON E.CODIGO_EMPRESA = CAST(:CODIGO_EMPRESA AS integer)
 WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO',
     1, 0)
ON CONFLICT (id_layout_exp) DO NOTHING;

INSERT INTO orvel_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo, descricao) VALUES
    (1041, 104, 1, 0, 'Empresa'),
    (1042, 104, 2, 0, 'SIF'),
    (1043, 104, 3, 1, 'Produto'),
    (1044, 104, 4, 1, 'Datas'),
    (1045, 104, 5, 1, 'Peso líquido'),
    (1046, 104, 5, 1, 'Peso bruto (na mesma linha)'),
    (1047, 104, 6, 0, 'Caixa')
ON CONFLICT (id_layout_exp_registro) DO NOTHING;

INSERT INTO orvel_ven.layout_exp_campo (
    id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo, nome, elimina_espaco_vazio)
VALUES
    (10411, 1041, 1, 'C', NULL, NULL, 'Empresa: ', 'rotulo', 0),
    (10412, 1041, 2, 'V', NULL, NULL, 'RAZAO_SOCIAL', 'razao_social', 1),
    (10421, 1042, 1, 'C', NULL, NULL, 'SIF ', 'rotulo', 0),
    (10422, 1042, 2, 'V', 'FM0000', NULL, 'SIF', 'sif', 1),
    (10431, 1043, 1, 'C', NULL, 10, 'Produto', 'rotulo', 0),
    (10432, 1043, 2, 'V', NULL, 6, 'CODIGO_PRODUTO', 'codigo_produto', 0),
    (10433, 1043, 3, 'V', NULL, 40, 'DESCRICAO', 'descricao', 0),
    (10441, 1044, 1, 'C', NULL, 10, 'Produção', 'rotulo', 0),
    (10442, 1044, 2, 'V', 'DD/MM/YYYY', 12, 'DATA_PRODUCAO', 'data_producao', 0),
    (10443, 1044, 3, 'C', NULL, 10, 'Validade', 'rotulo', 0),
    (10444, 1044, 4, 'V', 'DD/MM/YYYY', 10, 'DATA_VALIDADE', 'data_validade', 0),
    (10451, 1045, 1, 'C', NULL, 10, 'Peso líq.', 'rotulo', 0),
    (10452, 1045, 2, 'V', '9G990D000', 9, 'PESO_LIQUIDO', 'peso_liquido', 0),
    (10453, 1045, 3, 'C', NULL, 5, 'kg', 'unidade', 0),
    (10461, 1046, 4, 'C', NULL, 11, 'Peso bruto', 'rotulo', 0),
    (10462, 1046, 5, 'V', '9G990D000', 9, 'PESO_BRUTO', 'peso_bruto', 0),
    (10463, 1046, 6, 'C', NULL, 2, 'kg', 'unidade', 0),
    (10471, 1047, 1, 'C', NULL, NULL, 'Caixa ', 'rotulo', 0),
    (10472, 1047, 2, 'V', NULL, NULL, 'NUMERO_CAIXA', 'numero_caixa', 1)
ON CONFLICT (id_layout_exp_campo) DO NOTHING;

-- Keys generated from now on follow the demo rows.
SELECT setval(pg_get_serial_sequence('orvel_ven.layout_exp_registro', 'id_layout_exp_registro'),
              greatest((SELECT max(id_layout_exp_registro) FROM orvel_ven.layout_exp_registro), 1));
SELECT setval(pg_get_serial_sequence('orvel_ven.layout_exp_campo', 'id_layout_exp_campo'),
              greatest((SELECT max(id_layout_exp_campo) FROM orvel_ven.layout_exp_campo), 1));
SELECT setval(pg_get_serial_sequence('orvel_ven.layout_exp', 'id_layout_exp'),
              greatest((SELECT max(id_layout_exp) FROM orvel_ven.layout_exp), 1));
