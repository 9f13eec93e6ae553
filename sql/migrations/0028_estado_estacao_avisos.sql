-- What the stations publish for the plant overview (orvel-painel) and the plant's other systems:
-- the state of each running station, and an ordered announcement of every event row.

-- ---------------------------------------------------------------------------------------
-- One row per station and line: the station writes it when its state changes and every 10 s
-- as a heartbeat (batimento). A row whose heartbeat is 30 s old stands for a silent station.
-- estado: executando (running), parada (stopped), iniciando (starting), falha (fault).
-- estado_impressora: the printer's host status as last read with ~HS, in words.
-- ---------------------------------------------------------------------------------------
CREATE TABLE orvel_pcp.estado_estacao (
    nome_estacao       varchar(100) NOT NULL,
    id_linha_producao  bigint       NOT NULL,
    codigo_empresa     integer,
    estado             varchar(10)  NOT NULL,
    desde              timestamp(3) without time zone NOT NULL DEFAULT localtimestamp(3),
    ultima_caixa       timestamp(0) without time zone,
    estado_impressora  varchar(200),
    estado_balanca     varchar(200),
    versao             varchar(50),
    batimento          timestamp(3) without time zone NOT NULL DEFAULT localtimestamp(3),
    CONSTRAINT pk_estado_estacao PRIMARY KEY (nome_estacao, id_linha_producao),
    CONSTRAINT ck_estado_estacao_estado CHECK (estado IN ('executando', 'parada', 'iniciando', 'falha'))
);
CREATE INDEX ix_estado_estacao_linha ON orvel_pcp.estado_estacao (id_linha_producao);

-- ---------------------------------------------------------------------------------------
-- The announcements: one row per event row (a registered box or a refusal of
-- producao_automatica, a label sent) and per change of a station's state, written by triggers
-- in the transaction of the row and announced with pg_notify('orvel_eventos', ...) when it
-- commits. Readers resume from the last id they saw ("every id above N").
--
-- Ids are handed out in commit order, which a sequence alone does not give: two stations commit
-- concurrently, and a box whose id was drawn first may commit last, so a reader that had already
-- seen the later id would skip it for good. The ids are therefore drawn by deferred triggers,
-- which run as their transaction commits, under one transaction-level advisory lock: the next
-- transaction draws its id only once the previous one has committed (the lock goes after the
-- commit is visible). The lock is held only from those triggers to the commit itself.
--
-- Kept for resuming readers, not for ever: orvel_pcp.apaga_avisos_antigos(dias) removes older
-- rows (a busy plant writes some 200,000 a day, about 25 MB with the index).
-- ---------------------------------------------------------------------------------------
CREATE SEQUENCE orvel_pcp.sq_aviso_estacao AS bigint START 1;
CREATE TABLE orvel_pcp.aviso_estacao (
    id_aviso_estacao   bigint       NOT NULL,
    tipo               varchar(10)  NOT NULL,
    id_registro        bigint,
    id_linha_producao  bigint,
    nome_estacao       varchar(100),
    estado             varchar(10),
    data_aviso         timestamp(3) without time zone NOT NULL DEFAULT localtimestamp(3),
    CONSTRAINT pk_aviso_estacao PRIMARY KEY (id_aviso_estacao),
    CONSTRAINT ck_aviso_estacao_tipo CHECK (tipo IN ('caixa', 'recusa', 'estado', 'etiqueta'))
);
ALTER SEQUENCE orvel_pcp.sq_aviso_estacao OWNED BY orvel_pcp.aviso_estacao.id_aviso_estacao;
CREATE INDEX ix_aviso_estacao_data ON orvel_pcp.aviso_estacao (data_aviso);
COMMENT ON COLUMN orvel_pcp.aviso_estacao.id_registro IS
    'caixa/recusa: id_producao_automatica; etiqueta: id_etiqueta_enviada; estado: null.';

-- Draws the next announcement id in commit order, writes the row and announces it. Runs with the
-- rights of its owner: station users write events, never announcements of their own making.
CREATE FUNCTION orvel_pcp.anuncia_evento(p_tipo text, p_id_registro bigint, p_id_linha bigint,
                                         p_nome_estacao text, p_estado text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_id bigint;
BEGIN
    -- Held until this transaction ends, so ids follow commits (see above).
    PERFORM pg_advisory_xact_lock(4871552028);
    v_id := nextval('orvel_pcp.sq_aviso_estacao');
    INSERT INTO orvel_pcp.aviso_estacao (id_aviso_estacao, tipo, id_registro, id_linha_producao, nome_estacao, estado)
    VALUES (v_id, p_tipo, p_id_registro, p_id_linha, p_nome_estacao, p_estado);
    -- Small on purpose: readers fetch the rows.
    PERFORM pg_notify('orvel_eventos',
                      json_build_object('id', v_id, 'tipo', p_tipo, 'id_registro', p_id_registro,
                                        'id_linha_producao', p_id_linha)::text);
END
$$;

-- A row of the event log: a refusal when its text carries an engine error code, a registered box
-- otherwise.
CREATE FUNCTION orvel_pcp.anuncia_producao_automatica() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM orvel_pcp.anuncia_evento(
        CASE WHEN NEW.mensagem_erro LIKE 'ERROR\_%' THEN 'recusa' ELSE 'caixa' END,
        NEW.id_producao_automatica, NEW.id_linha_producao, NULL, NULL);
    RETURN NULL;
END
$$;
CREATE CONSTRAINT TRIGGER tg_producao_automatica_aviso
    AFTER INSERT ON orvel_pcp.producao_automatica
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION orvel_pcp.anuncia_producao_automatica();

-- A station's state, as it is at commit: a heartbeat alone announces nothing.
CREATE FUNCTION orvel_pcp.anuncia_estado_estacao() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM orvel_pcp.anuncia_evento('estado', NULL, NEW.id_linha_producao, NEW.nome_estacao, NEW.estado);
    RETURN NULL;
END
$$;
CREATE CONSTRAINT TRIGGER tg_estado_estacao_aviso_insercao
    AFTER INSERT ON orvel_pcp.estado_estacao
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION orvel_pcp.anuncia_estado_estacao();
CREATE CONSTRAINT TRIGGER tg_estado_estacao_aviso_mudanca
    AFTER UPDATE ON orvel_pcp.estado_estacao
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW
    WHEN (OLD.estado IS DISTINCT FROM NEW.estado
          OR OLD.desde IS DISTINCT FROM NEW.desde
          OR OLD.estado_impressora IS DISTINCT FROM NEW.estado_impressora
          OR OLD.estado_balanca IS DISTINCT FROM NEW.estado_balanca)
    EXECUTE FUNCTION orvel_pcp.anuncia_estado_estacao();

-- Removes announcements older than p_dias days (a scheduled job of the plant's database);
-- returns how many went.
CREATE FUNCTION orvel_pcp.apaga_avisos_antigos(p_dias integer) RETURNS bigint
LANGUAGE sql AS $$
    WITH apagados AS (
        DELETE FROM orvel_pcp.aviso_estacao
         WHERE data_aviso < localtimestamp(3) - make_interval(days => greatest(p_dias, 1))
        RETURNING 1)
    SELECT count(*) FROM apagados;
$$;

-- The overview's tiles count a day's events per line.
CREATE INDEX ix_producao_automatica_linha_data
    ON orvel_pcp.producao_automatica (id_linha_producao, data_criacao);
