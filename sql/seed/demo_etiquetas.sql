-- Demo label layouts: a box label, a second, small carton label and the error pre-label of refused
-- boxes, each with its ZPL for 203, 300 and 600 dpi printers (100 x 150 mm, 100 x 50 mm and
-- 100 x 75 mm, UTF-8 text with ^CI28). The box label prints the product description through a
-- UNICODE placeholder (the statement delivers it as hexadecimal UTF-16), the box number in Code 128
-- and a GS1-128 bar code a customer's scanner reads: net weight in kg with three decimals (3103),
-- production and expiry dates (11, 17), the box number as serial (21) and the product code (240).
-- May be loaded any number of times.

INSERT INTO orvel_ven.layout_exp (
    id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo, novo_layout,
    layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)
VALUES
    (101, 'Etiqueta de caixa (ZPL)', NULL, NULL, 'ZPL', 1,
     'SELECT P.CODIGO_PRODUTO,
       P.DESCRICAO,
       (SELECT string_agg(lpad(to_hex(ascii(t.c) % 256), 2, ''0'') || lpad(to_hex(ascii(t.c) / 256), 2, ''0''), '''' ORDER BY t.n)
          FROM regexp_split_to_table(P.DESCRICAO, '''') WITH ORDINALITY AS t(c, n)) DESCRICAO_HEX,
       CAST(:NUMERO_CAIXA AS text) NUMERO_CAIXA,
       replace(to_char(CAST(:PESO_LIQUIDO AS numeric), ''FM99990.000''), ''.'', '','') PESO_LIQUIDO,
       replace(to_char(CAST(:PESO_BRUTO AS numeric), ''FM99990.000''), ''.'', '','') PESO_BRUTO,
       to_char(CAST(:DATA_PRODUCAO AS timestamp), ''DD/MM/YYYY'') DATA_PRODUCAO,
       to_char(CAST(:DATA_VALIDADE AS timestamp), ''DD/MM/YYYY'') DATA_VALIDADE,
       lpad(CAST(round(CAST(:PESO_LIQUIDO AS numeric) * 1000) AS text), 6, ''0'') PESO_GS1,
       to_char(CAST(:DATA_PRODUCAO AS timestamp), ''YYMMDD'') PRODUCAO_GS1,
       to_char(CAST(:DATA_VALIDADE AS timestamp), ''YYMMDD'') VALIDADE_GS1,
       E.RAZAO_SOCIAL,
       COALESCE(CAST(E.SIF AS text), '''') SIF
  FROM ORVEL_VEN.PRODUTO P
  JOIN ORVEL_FIS.EMPRESA E ON E.CODIGO_EMPRESA = CAST(CAST(:CODIGO_EMPRESA AS numeric) AS integer)
 WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO',
     1, 1,
     '^XA
^CI28
^PW800
^LL1200
^FO40,40^A0N,40,40^FD<<RAZAO_SOCIAL>>^FS
^FO40,100^A0N,30,30^FDSIF <<SIF>>^FS
^FO40,160^A0N,60,60^FB720,2,0,L^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO40,320^A0N,30,30^FDProduto: <<CODIGO_PRODUTO>>^FS
^FO40,370^A0N,30,30^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO40,430^A0N,50,50^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS
^FO40,500^A0N,30,30^FDPeso bruto: <<PESO_BRUTO>> kg^FS
^FO40,580^BY3^BCN,160,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO40,820^BY2^BCN,160,Y,N,N,D^FD(3103)<<PESO_GS1>>(11)<<PRODUCAO_GS1>>(17)<<VALIDADE_GS1>>(21)<<NUMERO_CAIXA>>(240)<<CODIGO_PRODUTO>>^FS
^XZ',
     '^XA
^CI28
^PW1200
^LL1800
^FO60,60^A0N,60,60^FD<<RAZAO_SOCIAL>>^FS
^FO60,150^A0N,45,45^FDSIF <<SIF>>^FS
^FO60,240^A0N,90,90^FB1080,2,0,L^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO60,480^A0N,45,45^FDProduto: <<CODIGO_PRODUTO>>^FS
^FO60,555^A0N,45,45^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO60,645^A0N,75,75^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS
^FO60,750^A0N,45,45^FDPeso bruto: <<PESO_BRUTO>> kg^FS
^FO60,870^BY4^BCN,240,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO60,1230^BY3^BCN,240,Y,N,N,D^FD(3103)<<PESO_GS1>>(11)<<PRODUCAO_GS1>>(17)<<VALIDADE_GS1>>(21)<<NUMERO_CAIXA>>(240)<<CODIGO_PRODUTO>>^FS
^XZ',
     '^XA
^CI28
^PW2400
^LL3600
^FO120,120^A0N,120,120^FD<<RAZAO_SOCIAL>>^FS
^FO120,300^A0N,90,90^FDSIF <<SIF>>^FS
^FO120,480^A0N,180,180^FB2160,2,0,L^FD<<UNICODE DESCRICAO_HEX>>^FS
^FO120,960^A0N,90,90^FDProduto: <<CODIGO_PRODUTO>>^FS
^FO120,1110^A0N,90,90^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO120,1290^A0N,150,150^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS
^FO120,1500^A0N,90,90^FDPeso bruto: <<PESO_BRUTO>> kg^FS
^FO120,1740^BY9^BCN,480,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO120,2460^BY6^BCN,480,Y,N,N,D^FD(3103)<<PESO_GS1>>(11)<<PRODUCAO_GS1>>(17)<<VALIDADE_GS1>>(21)<<NUMERO_CAIXA>>(240)<<CODIGO_PRODUTO>>^FS
^XZ'),
    (102, 'Etiqueta de caixa secundária (ZPL)', NULL, NULL, 'ZPL', 1,
     'SELECT CAST(:NUMERO_CAIXA AS text) NUMERO_CAIXA',
     1, 1,
     '^XA
^CI28
^PW800
^LL400
^FO40,30^A0N,40,40^FDCaixa <<NUMERO_CAIXA>>^FS
^FO40,100^BY3^BCN,200,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
     '^XA
^CI28
^PW1200
^LL600
^FO60,45^A0N,60,60^FDCaixa <<NUMERO_CAIXA>>^FS
^FO60,150^BY4^BCN,300,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
     '^XA
^CI28
^PW2400
^LL1200
^FO120,90^A0N,120,120^FDCaixa <<NUMERO_CAIXA>>^FS
^FO120,300^BY9^BCN,600,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ'),
    (103, 'Pré-etiqueta de erro (ZPL)', NULL, NULL, 'ZPL', 1,
     'SELECT CAST(PA.ID_PRODUCAO_AUTOMATICA AS text) NUMERO_CAIXA,
       CASE WHEN PA.MENSAGEM_ERRO LIKE ''ERROR\_%'' THEN substr(PA.MENSAGEM_ERRO, 1, 10) ELSE '''' END CODIGO_ERRO,
       CASE WHEN PA.MENSAGEM_ERRO LIKE ''ERROR\_%: %'' THEN substr(PA.MENSAGEM_ERRO, 13)
            ELSE COALESCE(PA.MENSAGEM_ERRO, '''') END TEXTO_ERRO,
       COALESCE(CAST(PA.ID_PRE_ETIQUETA AS text), NULLIF(PA.STRING_PLC, ''''), ''-'') CAIXA,
       to_char(PA.DATA_CRIACAO, ''DD/MM/YYYY HH24:MI:SS'') DATA_HORA,
       COALESCE(L.DESCRICAO, '''') LINHA
  FROM ORVEL_PCP.PRODUCAO_AUTOMATICA PA
  LEFT JOIN ORVEL_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = PA.ID_LINHA_PRODUCAO
 WHERE PA.ID_PRODUCAO_AUTOMATICA = CAST(:NUMERO_CAIXA AS numeric)',
     1, 1,
     '^XA
^CI28
^PW800
^LL600
^FO40,30^A0N,50,50^FDCAIXA RECUSADA^FS
^FO40,100^A0N,70,70^FD<<CODIGO_ERRO>>^FS
^FO40,190^A0N,28,28^FB720,3,0,L^FD<<TEXTO_ERRO>>^FS
^FO40,300^A0N,28,28^FDCaixa: <<CAIXA>>^FS
^FO40,345^A0N,28,28^FD<<DATA_HORA>>   <<LINHA>>^FS
^FO40,400^BY3^BCN,120,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
     '^XA
^CI28
^PW1200
^LL900
^FO60,45^A0N,75,75^FDCAIXA RECUSADA^FS
^FO60,150^A0N,105,105^FD<<CODIGO_ERRO>>^FS
^FO60,285^A0N,42,42^FB1080,3,0,L^FD<<TEXTO_ERRO>>^FS
^FO60,450^A0N,42,42^FDCaixa: <<CAIXA>>^FS
^FO60,518^A0N,42,42^FD<<DATA_HORA>>   <<LINHA>>^FS
^FO60,600^BY4^BCN,180,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
     '^XA
^CI28
^PW2400
^LL1800
^FO120,90^A0N,150,150^FDCAIXA RECUSADA^FS
^FO120,300^A0N,210,210^FD<<CODIGO_ERRO>>^FS
^FO120,570^A0N,84,84^FB2160,3,0,L^FD<<TEXTO_ERRO>>^FS
^FO120,900^A0N,84,84^FDCaixa: <<CAIXA>>^FS
^FO120,1035^A0N,84,84^FD<<DATA_HORA>>   <<LINHA>>^FS
^FO120,1200^BY9^BCN,360,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ')
ON CONFLICT (id_layout_exp) DO NOTHING;

-- The automated lines print the error pre-label (layout 103) for every box they refuse: the
-- station's label printer gets one label with the box (its pre-label, or the reading when none was
-- found), the error code and text, the time and the line; its bar code is the id of the box's
-- error row.
UPDATE orvel_pcp.linha_producao
   SET id_layout_pre_etq_erro = 103, imprime_etiqueta_erro = 1
 WHERE id_linha_producao BETWEEN 1 AND 5 AND id_layout_pre_etq_erro IS NULL;

-- Keys generated from now on follow the demo rows.
SELECT setval(pg_get_serial_sequence('orvel_ven.layout_exp', 'id_layout_exp'),
              greatest((SELECT max(id_layout_exp) FROM orvel_ven.layout_exp), 1));
