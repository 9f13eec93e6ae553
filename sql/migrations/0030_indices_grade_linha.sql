-- The station's grid reads one line's events of a day, newest first, after every box: the boxes
-- (rows with a pre-label) and the errors raised before a box was identified (rows without one),
-- each branch from its own index in key order. With only the index of the day and the key, a line
-- with no box yet today, or a line whose day is mostly other lines' errors, read the whole day to
-- fill a page. Partial indexes: each holds only the rows of its branch, so a month of error rows
-- does not weigh on the boxes' index, nor the boxes on the errors'.
CREATE INDEX ix_producao_automatica_dia_linha_caixa
    ON orvel_pcp.producao_automatica (date_trunc('day', data_criacao), id_linha_producao, id_producao_automatica)
 WHERE id_pre_etiqueta IS NOT NULL;
CREATE INDEX ix_producao_automatica_dia_linha_erro
    ON orvel_pcp.producao_automatica (date_trunc('day', data_criacao), id_linha_producao, id_producao_automatica)
 WHERE id_pre_etiqueta IS NULL;
-- Every line at once ("TODAS"): the errors of the day in key order.
CREATE INDEX ix_producao_automatica_dia_erro
    ON orvel_pcp.producao_automatica (date_trunc('day', data_criacao), id_producao_automatica)
 WHERE id_pre_etiqueta IS NULL;
