-- Lines whose pre-labels carry the production order: the engine then takes the order from the
-- pre-label instead of looking for one (0 or null = look it up).
ALTER TABLE orvel_pcp.linha_producao
    ADD COLUMN pre_etiqueta_id_tabela_pcp smallint NOT NULL DEFAULT 0,
    ADD CONSTRAINT ck_linha_producao_pre_etiqueta_op CHECK (pre_etiqueta_id_tabela_pcp IN (0, 1));
COMMENT ON COLUMN orvel_pcp.linha_producao.pre_etiqueta_id_tabela_pcp IS 'Pre-labels of this line carry their production order (1) or not (0).';
