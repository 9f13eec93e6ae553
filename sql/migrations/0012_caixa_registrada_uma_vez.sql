-- A pre-label is registered once: at most one success row ('Gerado Lote Entrada') of the station's
-- log per pre-label. The engine locks the pre-label and checks again inside the box's transaction,
-- so a second station with the same box waits and refuses it (ERROR_0005); this index is the
-- database's own guarantee behind that, whatever writes the log.
CREATE UNIQUE INDEX ux_producao_automatica_registrada
    ON orvel_pcp.producao_automatica (id_pre_etiqueta)
 WHERE mensagem_erro = 'Gerado Lote Entrada';
