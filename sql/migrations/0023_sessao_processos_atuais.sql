-- The removal of a dead connection's session rows asked pg_stat_activity which server processes
-- exist, and a transaction sees that view as it was at its first look (here the new row's
-- orvel.id_sessao()). A host that logged in after that look and wrote its rows before the removal
-- ran was taken for dead: its rows went before its module read them, and it started in the default
-- language. The removal now looks at the processes afresh, after the rows it may remove are read: a
-- row it sees was written by a process that had started, so that process is listed unless it ended.
CREATE OR REPLACE FUNCTION orvel.orvel_session_limpa_orfas() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_stat_clear_snapshot();
    DELETE FROM orvel.orvel_session_sessao s
     WHERE s.sessao <> orvel.id_sessao()
       AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a
                        WHERE a.pid = split_part(s.sessao, '@', 1)::integer);
    RETURN NULL;
END
$$;
