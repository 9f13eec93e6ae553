-- Demo label layouts: a box label and a second, small carton label, each with its ZPL for 203,
-- 300 and 600 dpi printers (100 x 150 mm and 100 x 50 mm, UTF-8 text with ^CI28). The box label
-- prints the product description through a UNICODE placeholder (the statement delivers it as
-- hexadecimal UTF-16). May be loaded any number of times.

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
^XZ')
ON CONFLICT (id_layout_exp) DO NOTHING;

-- Keys generated from now on follow the demo rows.
SELECT setval(pg_get_serial_sequence('orvel_ven.layout_exp', 'id_layout_exp'),
              greatest((SELECT max(id_layout_exp) FROM orvel_ven.layout_exp), 1));
