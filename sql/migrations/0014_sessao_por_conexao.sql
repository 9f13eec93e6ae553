-- The session parameters a host hands to the module were one table shared by every host: a host
-- killed before the module read its rows left them there, and the next host read them (or two hosts
-- starting together read each other's). Each connection now sees and changes only its own rows, as
-- with the value lists of orvel.clausula_in. A connection is named by its server process and that
-- process's start time, so a later connection that gets the same process id never reads the rows a
-- dead one left; those rows are removed by the next insert of any connection once no server process
-- has that id (a user sees the process ids of every connection, not when other users' started).

-- The current connection's name: server process id and the time that process started.
CREATE FUNCTION orvel.id_sessao() RETURNS text
    LANGUAGE sql STABLE AS $$
    SELECT pg_backend_pid()::text || '@' || extract(epoch FROM a.backend_start)::text
      FROM pg_stat_activity a
     WHERE a.pid = pg_backend_pid();
$$;

ALTER TABLE orvel.orvel_session RENAME TO orvel_session_sessao;
ALTER INDEX orvel.ix_orvel_session_name RENAME TO ix_orvel_session_sessao_name;
-- Rows written before this change belong to no connection that can still read them.
DELETE FROM orvel.orvel_session_sessao;
ALTER TABLE orvel.orvel_session_sessao
    ADD COLUMN sessao text NOT NULL DEFAULT orvel.id_sessao();
DROP INDEX orvel.ix_orvel_session_sessao_name;
CREATE INDEX ix_orvel_session_sessao ON orvel.orvel_session_sessao (sessao, name);
COMMENT ON TABLE orvel.orvel_session_sessao IS
    'Session parameters a host hands to the module, per connection (sessao = orvel.id_sessao()). '
    'Read, written and deleted through the view orvel.orvel_session.';

CREATE VIEW orvel.orvel_session AS
    SELECT name, c_value, n_value
      FROM orvel.orvel_session_sessao
     WHERE sessao = orvel.id_sessao();
COMMENT ON VIEW orvel.orvel_session IS 'The current connection''s session parameters; insert, select and delete here.';

CREATE FUNCTION orvel.orvel_session_limpa_orfas() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM orvel.orvel_session_sessao s
     WHERE s.sessao <> orvel.id_sessao()
       AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a
                        WHERE a.pid = split_part(s.sessao, '@', 1)::integer);
    RETURN NULL;
END
$$;
CREATE TRIGGER tg_orvel_session_limpa_orfas
    AFTER INSERT ON orvel.orvel_session_sessao
    FOR EACH STATEMENT EXECUTE FUNCTION orvel.orvel_session_limpa_orfas();
