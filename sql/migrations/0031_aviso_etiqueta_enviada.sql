-- A label sent is an event of the station like a registered box or a refusal: each row of
-- orvel_pcp.etiqueta_enviada is announced (tipo 'etiqueta', id_registro = id_etiqueta_enviada) when
-- it commits, through orvel_pcp.anuncia_evento, in commit order with the other announcements. The
-- plant overview shows the label's picture and outcome as soon as its row is there.
CREATE FUNCTION orvel_pcp.anuncia_etiqueta_enviada() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM orvel_pcp.anuncia_evento('etiqueta', NEW.id_etiqueta_enviada, NEW.id_linha_producao, NULL, NULL);
    RETURN NULL;
END
$$;
CREATE CONSTRAINT TRIGGER tg_etiqueta_enviada_aviso
    AFTER INSERT ON orvel_pcp.etiqueta_enviada
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION orvel_pcp.anuncia_etiqueta_enviada();

-- The overview reads the labels it draws (sql/privileges.sql grants the same on every run).
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'orvel_painel') THEN
        GRANT SELECT ON orvel_pcp.etiqueta_enviada TO orvel_painel;
    END IF;
END
$$;
