-- A pre-label is registered once: at most one success row ('Gerado Lote Entrada') of the station's
-- log per pre-label. The engine locks the pre-label and checks again inside the box's transaction,
-- so a second station with the same box waits and refuses it (ERROR_0005); this index is the
-- database's own guarantee behind that, whatever writes the log.
CREATE UNIQUE INDEX ux_producao_automatica_registrada
    ON orvel_pcp.producao_automatica (id_pre_etiqueta)
 WHERE mensagem_erro = 'Gerado Lote Entrada';

-- How long a station waits for the label of a registered box before it counts as not printed
-- (ERROR_9992) and goes on with the next box: a printer that never answers must not stop the line.
ALTER TABLE orvel_pcp.parametro_balanca
    ADD COLUMN tempo_limite_etiqueta integer NOT NULL DEFAULT 60;
COMMENT ON COLUMN orvel_pcp.parametro_balanca.tempo_limite_etiqueta IS
    'Seconds the automated station waits for a box''s label job; after that the label is a failure (ERROR_9992).';
