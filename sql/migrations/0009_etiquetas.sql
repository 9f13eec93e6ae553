-- Labels: the station's printer resolution and the register of second copies.

-- Which ZPL template of a layout the station's label printer takes: "1" = 203 dpi, "2" = 300 dpi,
-- "3" = 600 dpi. Any other value (or NULL) selects no template, so nothing is printed.
ALTER TABLE orvel_pcp.parametro_balanca
    ADD COLUMN IF NOT EXISTS resolucao_impressora_zebra varchar(1) DEFAULT '1';
COMMENT ON COLUMN orvel_pcp.parametro_balanca.resolucao_impressora_zebra IS
    'Label printer resolution: 1 = 203 dpi, 2 = 300 dpi, 3 = 600 dpi (picks the layout''s ZPL template).';

COMMENT ON COLUMN orvel_ven.layout_exp.sql IS
    'Data statement of the label; its binds are label parameters (:PESO, :NUMERO_CAIXA, ...), one label per row.';
COMMENT ON COLUMN orvel_ven.layout_exp.layout_etiqueta IS
    'ZPL template for 203 dpi printers; <<COLUMN>> and <<UNICODE COLUMN>> are replaced by the row''s values.';
COMMENT ON COLUMN orvel_ven.layout_exp.layout_etiqueta_300dpi IS 'ZPL template for 300 dpi printers.';
COMMENT ON COLUMN orvel_ven.layout_exp.layout_etiqueta_600dpi IS 'ZPL template for 600 dpi printers.';
COMMENT ON COLUMN orvel_ven.layout_exp.novo_layout IS '1 = ZPL template layout; otherwise a field-list layout.';

-- Every second copy of a box label, with its reason and the workstation that printed it. The row
-- stays when the reprint fails (the entry's segunda_via flag is then cleared again).
CREATE SEQUENCE IF NOT EXISTS orvel_pcp.sq_segunda_via AS bigint START 1;
CREATE TABLE orvel_pcp.segunda_via (
    id_segunda_via         bigint       NOT NULL DEFAULT nextval('orvel_pcp.sq_segunda_via'),
    id_lote_entrada        bigint       NOT NULL,
    id_motivo_segunda_via  bigint,
    estacao                varchar(60),
    data_impressao         timestamp(0) without time zone NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_segunda_via PRIMARY KEY (id_segunda_via),
    CONSTRAINT fk_segunda_via_lote_entrada FOREIGN KEY (id_lote_entrada)
        REFERENCES orvel_pcp.lote_entrada (id_lote_entrada)
);
CREATE INDEX ix_segunda_via_lote_entrada ON orvel_pcp.segunda_via (id_lote_entrada);
