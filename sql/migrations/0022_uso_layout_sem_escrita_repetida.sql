-- ---------------------------------------------------------------------------------------
-- pkg_layout_exp.setar_data_utilizacao(id): stamps the layout's last use with the server clock.
-- A line prints a label of the same layout every few seconds, several stations at once: the
-- stamp is written only when it changes (the clock is kept to the second), so labels printed in
-- the same second share one write instead of each one taking the layout row's lock and writing
-- (and flushing) a new version of it.
-- ---------------------------------------------------------------------------------------
CREATE OR REPLACE FUNCTION pkg_layout_exp.setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void
LANGUAGE sql VOLATILE AS $$
    UPDATE orvel_ven.layout_exp
       SET data_utilizacao = localtimestamp(0)
     WHERE id_layout_exp = p_id_layout_exp::bigint
       AND data_utilizacao IS DISTINCT FROM localtimestamp(0);
$$;
