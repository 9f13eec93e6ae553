SET client_encoding = 'UTF8';

-- Grants orvel_user what the plant's users need on everything that exists in the plant
-- schemas: schema usage, row access to tables and views, sequences, and execution of the
-- stored units. Run after every set of migrations; running it again changes nothing.
DO $$
DECLARE
    s text;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'orvel_user') THEN
        CREATE ROLE orvel_user NOLOGIN;
    END IF;
    FOR s IN
        SELECT nspname FROM pg_namespace
         WHERE nspname IN ('orvel', 'orvel_pcp', 'orvel_fis', 'orvel_ven', 'orvel_mat', 'orvel_pec')
            OR nspname LIKE 'pkg\_%'
         ORDER BY nspname
    LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO orvel_user', s);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO orvel_user', s);
        EXECUTE format('GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %I TO orvel_user', s);
        EXECUTE format('GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %I TO orvel_user', s);
    END LOOP;
    -- The record of applied migrations is read by the tools, never written by users.
    IF to_regclass('orvel.schema_version') IS NOT NULL THEN
        REVOKE INSERT, UPDATE, DELETE ON orvel.schema_version FROM orvel_user;
    END IF;
    -- Announcements are written by the event triggers alone (with their owner's rights): a user
    -- who could write them could announce boxes that never were.
    IF to_regclass('orvel_pcp.aviso_estacao') IS NOT NULL THEN
        REVOKE INSERT, UPDATE, DELETE ON orvel_pcp.aviso_estacao FROM orvel_user;
    END IF;
END
$$;

-- orvel_painel: the plant overview's role. It reads what the overview shows and listens for the
-- stations' announcements (LISTEN needs no grant); it writes nothing. A login role for the
-- overview is made a member of it, and the overview sets it on every connection.
DO $$
DECLARE
    t text;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'orvel_painel') THEN
        CREATE ROLE orvel_painel NOLOGIN;
    END IF;
    GRANT USAGE ON SCHEMA orvel_pcp, orvel_ven, orvel_fis TO orvel_painel;
    FOREACH t IN ARRAY ARRAY['orvel_pcp.linha_producao', 'orvel_pcp.estado_estacao', 'orvel_pcp.aviso_estacao',
                             'orvel_pcp.producao_automatica', 'orvel_pcp.lote_entrada', 'orvel_pcp.pre_etiqueta',
                             'orvel_pcp.tabela_pcp', 'orvel_pcp.item_tabela_pcp', 'orvel_pcp.lote_separacao',
                             'orvel_pcp.etiqueta_enviada', 'orvel_ven.produto', 'orvel_fis.empresa']
    LOOP
        IF to_regclass(t) IS NOT NULL THEN
            EXECUTE format('GRANT SELECT ON %s TO orvel_painel', t);
        END IF;
    END LOOP;
END
$$;
