-- The station's event grid reads one day of events newest first, a page at a time. This index
-- gives the events of a day already in key order, so a page costs the same on a quiet day and on
-- a day with hundreds of thousands of boxes, whatever days come after it.
CREATE INDEX ix_producao_automatica_dia_id
    ON orvel_pcp.producao_automatica (date_trunc('day', data_criacao), id_producao_automatica);
