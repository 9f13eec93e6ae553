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
END
$$;
