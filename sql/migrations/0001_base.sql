SET client_encoding = 'UTF8';

-- Foundation of the plant database: the working role, the database defaults every
-- connection relies on, the schemas and the one-row view dual.

-- orvel_user is the group role of the plant's users: login roles are made members of it and
-- work after SET ROLE orvel_user. Roles belong to the cluster, so a second database of the
-- same cluster finds it already there.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'orvel_user') THEN
        CREATE ROLE orvel_user NOLOGIN;
    END IF;
END
$$;

-- Every connection parses dates as dd/mm/yyyy, prints them in ISO form, and finds dual
-- without a schema name. Applies to connections opened from now on.
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET datestyle = %L', current_database(), 'ISO, DMY');
    EXECUTE format('ALTER DATABASE %I SET search_path = "$user", public, orvel',
                   current_database());
END
$$;
-- The connection running the migrations gets the same settings at once.
SET datestyle = 'ISO, DMY';

-- One schema per business area of the plant database.
CREATE SCHEMA IF NOT EXISTS orvel;
CREATE SCHEMA IF NOT EXISTS orvel_pcp;
CREATE SCHEMA IF NOT EXISTS orvel_fis;
CREATE SCHEMA IF NOT EXISTS orvel_ven;
CREATE SCHEMA IF NOT EXISTS orvel_mat;
CREATE SCHEMA IF NOT EXISTS orvel_pec;

-- One schema per package: its functions are the package's routines, its session settings
-- (set_config/current_setting, prefix orvel.) the package's variables.
CREATE SCHEMA IF NOT EXISTS pkg_orvel;
CREATE SCHEMA IF NOT EXISTS pkg_erro;
CREATE SCHEMA IF NOT EXISTS pkg_layout_exp;
CREATE SCHEMA IF NOT EXISTS pkg_inconsistencia_contabil;
CREATE SCHEMA IF NOT EXISTS pkg_parametro_balanca_item;
CREATE SCHEMA IF NOT EXISTS pkg_historico_horas_tabela_pcp;
CREATE SCHEMA IF NOT EXISTS pkg_linha_producao;
CREATE SCHEMA IF NOT EXISTS pkg_lote_separacao;
CREATE SCHEMA IF NOT EXISTS pkg_lote_entrada;
CREATE SCHEMA IF NOT EXISTS pkg_conta_corrente_lote;

-- One-row relation for statements that compute values without a table ("from dual").
CREATE OR REPLACE VIEW orvel.dual AS SELECT 'X'::varchar(1) AS dummy;
COMMENT ON VIEW orvel.dual IS 'One row, one column; reachable unqualified through the database search_path.';

-- Objects created later by the role that runs the migrations are usable by orvel_user
-- without a further grant (sql/privileges.sql grants what already exists).
DO $$
DECLARE
    s text;
BEGIN
    FOREACH s IN ARRAY ARRAY['orvel', 'orvel_pcp', 'orvel_fis', 'orvel_ven', 'orvel_mat',
                             'orvel_pec', 'pkg_orvel', 'pkg_erro', 'pkg_layout_exp',
                             'pkg_inconsistencia_contabil', 'pkg_parametro_balanca_item',
                             'pkg_historico_horas_tabela_pcp', 'pkg_linha_producao',
                             'pkg_lote_separacao', 'pkg_lote_entrada',
                             'pkg_conta_corrente_lote']
    LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO orvel_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I '
                       'GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO orvel_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I '
                       'GRANT USAGE, SELECT ON SEQUENCES TO orvel_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I '
                       'GRANT EXECUTE ON FUNCTIONS TO orvel_user', s);
    END LOOP;
END
$$;
