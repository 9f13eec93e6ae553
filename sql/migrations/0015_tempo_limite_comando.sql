-- How long a station's engine lets one of its statements run (a lock held elsewhere, a server that
-- stopped answering) before the box takes the failure path and the station goes on with the next
-- box: a frozen database must not freeze the line. 0 lets a statement run for as long as it takes.
ALTER TABLE orvel_pcp.parametro_balanca
    ADD COLUMN tempo_limite_comando integer NOT NULL DEFAULT 5;
COMMENT ON COLUMN orvel_pcp.parametro_balanca.tempo_limite_comando IS
    'Seconds a statement of the automated station''s engine may run (its session''s statement_timeout); 0 = no limit.';
