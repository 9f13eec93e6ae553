-- The station checks each box's label before the box is committed: drawn as its printer prints it,
-- every bar code read back, GS1 data validated and compared with what was registered (weight,
-- dates, box number). A label that fails is not printed and its box is refused (ERROR_9992 naming
-- the check). On by default; a station turns it off here.
ALTER TABLE orvel_pcp.parametro_balanca
    ADD COLUMN verifica_etiqueta smallint NOT NULL DEFAULT 1,
    ADD CONSTRAINT ck_parametro_balanca_verifica_etiqueta CHECK (verifica_etiqueta IN (0, 1));
COMMENT ON COLUMN orvel_pcp.parametro_balanca.verifica_etiqueta IS
    '1 (default): each box label is drawn, read back and checked against the registration before the box is committed; 0: not checked.';
