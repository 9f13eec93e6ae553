-- The sample positions of a separation lot belong to the lot, not to the station that opened it:
-- every station placing boxes in the lot samples the same positions, before and after a restart.
-- Drawn when the lot is opened and written with it, in the same transaction.
ALTER TABLE orvel_pcp.lote_separacao ADD COLUMN posicoes_amostra integer[];
COMMENT ON COLUMN orvel_pcp.lote_separacao.posicoes_amostra IS
    'Positions (sequencia_etiqueta) of the lot''s randomly drawn samples, drawn when the lot was opened. '
    'Null for lots opened before the positions were kept: no random sample is taken from them.';
