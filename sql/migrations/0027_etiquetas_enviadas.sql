-- What the station printed, and what it still owes.
--
-- etiqueta_enviada: one row per label the station sends to a printer (a box label or an error
-- pre-label), written when the printer's outcome is known: the bytes exactly as sent, so the plant
-- can see and draw what was printed for a box (its audit trail), and whether it came out. Rows are
-- never updated. Size: a label of the demo plant is about 1 KB of ZPL, stored compressed by the
-- server past 2 KB; a busy line (one box every 3 s, 20 h a day, every box and error pre-label) writes
-- about 25,000 rows, some 25–40 MB a day. The plant keeps it as long as its audit rules ask and
-- removes older days itself (by data_envio, which is indexed with the line).
--
-- etiqueta_pendente: the label of a registered box that has not yet been answered to the line. It is
-- written in the box's own transaction (so a box committed without it does not exist) and removed
-- once the line was answered (label printed, or refused). A row that outlives its box's answer is
-- a box whose station went away between the commit and the label (a crash, a lost connection): when
-- the same box is read again on its line, the station prints this label and answers the box as
-- registered, instead of refusing it as already registered (ERROR_0005); at start-up the station
-- lists these boxes to its operator. `etiqueta` is the station's own serialized label request
-- (versioned); a row it cannot read is listed, never printed.
CREATE TABLE orvel_pcp.etiqueta_enviada (
    id_etiqueta_enviada     bigint        GENERATED ALWAYS AS IDENTITY,
    id_producao_automatica  bigint        NOT NULL,
    id_lote_entrada         bigint,
    id_linha_producao       bigint,
    id_layout_exp           bigint,
    resolucao               smallint,
    zpl                     bytea         NOT NULL,
    impressora              varchar(200),
    data_envio              timestamp(0) without time zone NOT NULL DEFAULT localtimestamp(0),
    resultado               varchar(10)   NOT NULL,
    motivo                  varchar(4000),
    CONSTRAINT pk_etiqueta_enviada PRIMARY KEY (id_etiqueta_enviada),
    CONSTRAINT ck_etiqueta_enviada_resultado CHECK (resultado IN ('impressa', 'falhou'))
);
CREATE INDEX ix_etiqueta_enviada_producao ON orvel_pcp.etiqueta_enviada (id_producao_automatica);
CREATE INDEX ix_etiqueta_enviada_lote_entrada ON orvel_pcp.etiqueta_enviada (id_lote_entrada);
CREATE INDEX ix_etiqueta_enviada_linha_data ON orvel_pcp.etiqueta_enviada (id_linha_producao, data_envio);
COMMENT ON TABLE orvel_pcp.etiqueta_enviada IS
    'Every label sent by a station: the bytes as sent, printer, layout, resolution (dots/mm) and outcome (impressa / falhou with the reason).';

CREATE TABLE orvel_pcp.etiqueta_pendente (
    id_producao_automatica  bigint        NOT NULL,
    id_linha_producao       bigint        NOT NULL,
    id_pre_etiqueta         bigint        NOT NULL,
    id_lote_entrada         bigint        NOT NULL,
    numero_caixa            varchar(100),
    data_registro           timestamp(0) without time zone NOT NULL DEFAULT localtimestamp(0),
    etiqueta                bytea         NOT NULL,
    CONSTRAINT pk_etiqueta_pendente PRIMARY KEY (id_producao_automatica)
);
CREATE INDEX ix_etiqueta_pendente_pre_etiqueta ON orvel_pcp.etiqueta_pendente (id_pre_etiqueta);
CREATE INDEX ix_etiqueta_pendente_linha ON orvel_pcp.etiqueta_pendente (id_linha_producao);
COMMENT ON TABLE orvel_pcp.etiqueta_pendente IS
    'The label of a registered box not yet answered to its line; printed when the box is read again on that line.';
