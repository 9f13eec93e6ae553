-- What a box checks against its order must cost the same on the order's first box and on its
-- hundred-thousandth. Two checks used to sum the order's history on every box: the piece control
-- (the pieces already out in the order's stock entries) and the lot control per order (the net
-- weight the order placed in lots, and whether it already delivered its lot's last box). The
-- database keeps those sums as the rows come and go, in the same transaction as the row that
-- changes them, so a box reads a handful of rows by key instead. The statements that read them
-- give the same values as the sums they replace.

-- ---------------------------------------------------------------------------------------
-- Stock entries per order, product and order item.
-- ---------------------------------------------------------------------------------------
CREATE TABLE orvel_pcp.lote_entrada_total (
    id_tabela_pcp        bigint        NOT NULL,
    sequencial_produto   bigint        NOT NULL,
    id_item_tabela_pcp   bigint        NOT NULL,
    entradas             bigint        NOT NULL DEFAULT 0,
    quantidade           bigint        NOT NULL DEFAULT 0,
    quantidade_producao  bigint        NOT NULL DEFAULT 0,
    peso                 numeric(18,3) NOT NULL DEFAULT 0,
    CONSTRAINT pk_lote_entrada_total PRIMARY KEY (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp)
);
COMMENT ON TABLE orvel_pcp.lote_entrada_total IS
    'Running totals of the orvel_pcp.lote_entrada rows of an order (id_tabela_pcp not null) per product '
    'and order item (id_item_tabela_pcp 0 for entries without one): how many entries, the sum of their '
    'quantidade (pieces), of the quantidade of those with producao = 1, and of their peso. Kept by the '
    'trigger tg_lote_entrada_total; never written by hand. A total that comes back to zero keeps its row.';

CREATE FUNCTION orvel_pcp.lote_entrada_total() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'UPDATE'
       AND OLD.id_tabela_pcp IS NOT DISTINCT FROM NEW.id_tabela_pcp
       AND OLD.sequencial_produto = NEW.sequencial_produto
       AND OLD.id_item_tabela_pcp IS NOT DISTINCT FROM NEW.id_item_tabela_pcp
       AND OLD.quantidade = NEW.quantidade
       AND OLD.producao = NEW.producao
       AND OLD.peso = NEW.peso THEN
        RETURN NULL;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.id_tabela_pcp IS NOT NULL THEN
        UPDATE orvel_pcp.lote_entrada_total
           SET entradas = entradas - 1,
               quantidade = quantidade - OLD.quantidade,
               quantidade_producao = quantidade_producao - CASE WHEN OLD.producao = 1 THEN OLD.quantidade ELSE 0 END,
               peso = peso - OLD.peso
         WHERE id_tabela_pcp = OLD.id_tabela_pcp
           AND sequencial_produto = OLD.sequencial_produto
           AND id_item_tabela_pcp = coalesce(OLD.id_item_tabela_pcp, 0);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.id_tabela_pcp IS NOT NULL THEN
        INSERT INTO orvel_pcp.lote_entrada_total AS t
               (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, entradas, quantidade, quantidade_producao, peso)
        VALUES (NEW.id_tabela_pcp, NEW.sequencial_produto, coalesce(NEW.id_item_tabela_pcp, 0), 1, NEW.quantidade,
                CASE WHEN NEW.producao = 1 THEN NEW.quantidade ELSE 0 END, NEW.peso)
        ON CONFLICT (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp)
            DO UPDATE SET entradas = t.entradas + 1,
                          quantidade = t.quantidade + excluded.quantidade,
                          quantidade_producao = t.quantidade_producao + excluded.quantidade_producao,
                          peso = t.peso + excluded.peso;
    END IF;
    RETURN NULL;
END;
$$;

CREATE TRIGGER tg_lote_entrada_total
    AFTER INSERT OR DELETE OR UPDATE OF id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, quantidade, producao, peso
    ON orvel_pcp.lote_entrada
    FOR EACH ROW EXECUTE FUNCTION orvel_pcp.lote_entrada_total();

-- A TRUNCATE fires no row trigger: the totals go with it.
CREATE FUNCTION orvel_pcp.lote_entrada_total_esvazia() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM orvel_pcp.lote_entrada_total;
    RETURN NULL;
END;
$$;
CREATE TRIGGER tg_lote_entrada_total_esvazia
    AFTER TRUNCATE ON orvel_pcp.lote_entrada
    FOR EACH STATEMENT EXECUTE FUNCTION orvel_pcp.lote_entrada_total_esvazia();

INSERT INTO orvel_pcp.lote_entrada_total
       (id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, entradas, quantidade, quantidade_producao, peso)
SELECT id_tabela_pcp, sequencial_produto, coalesce(id_item_tabela_pcp, 0), count(*), sum(quantidade),
       coalesce(sum(quantidade) FILTER (WHERE producao = 1), 0), sum(peso)
  FROM orvel_pcp.lote_entrada
 WHERE id_tabela_pcp IS NOT NULL
 GROUP BY id_tabela_pcp, sequencial_produto, coalesce(id_item_tabela_pcp, 0);

-- ---------------------------------------------------------------------------------------
-- Pre-labels placed in lots, per order and product.
-- ---------------------------------------------------------------------------------------
CREATE TABLE orvel_pcp.pre_etiqueta_lote_total (
    id_tabela_pcp        bigint        NOT NULL,
    sequencial_produto   bigint        NOT NULL,
    peso_liquido         numeric(18,3) NOT NULL DEFAULT 0,
    ultimas_etiquetas    bigint        NOT NULL DEFAULT 0,
    CONSTRAINT pk_pre_etiqueta_lote_total PRIMARY KEY (id_tabela_pcp, sequencial_produto)
);
COMMENT ON TABLE orvel_pcp.pre_etiqueta_lote_total IS
    'Running totals of the orvel_pcp.pre_etiqueta rows of an order per product: the net weight of those '
    'that belong to a separation lot (peso_liquido), and how many of them, in a lot or not, are marked '
    'ultima_etiqueta_lote = 1 (ultimas_etiquetas). Kept by the trigger tg_pre_etiqueta_lote_total; never '
    'written by hand.';

-- A pre-label's share of the totals, signed: +1 adds it, -1 takes it away.
CREATE FUNCTION orvel_pcp.pre_etiqueta_lote_total_soma(p orvel_pcp.pre_etiqueta, sinal integer) RETURNS void
    LANGUAGE plpgsql AS $$
DECLARE
    peso numeric := 0;
BEGIN
    IF p.id_tabela_pcp IS NULL THEN
        RETURN;
    END IF;
    -- A pre-label's lot exists (fk_pre_etiqueta_lote_separacao): being in one is having its id.
    IF p.id_lote_separacao IS NOT NULL AND p.peso_liquido IS NOT NULL THEN
        peso := p.peso_liquido;
    END IF;
    IF peso = 0 AND p.ultima_etiqueta_lote IS DISTINCT FROM 1 THEN
        RETURN;
    END IF;
    INSERT INTO orvel_pcp.pre_etiqueta_lote_total AS t (id_tabela_pcp, sequencial_produto, peso_liquido, ultimas_etiquetas)
    VALUES (p.id_tabela_pcp, p.sequencial_produto, sinal * peso,
            CASE WHEN p.ultima_etiqueta_lote = 1 THEN sinal ELSE 0 END)
    ON CONFLICT (id_tabela_pcp, sequencial_produto)
        DO UPDATE SET peso_liquido = t.peso_liquido + excluded.peso_liquido,
                      ultimas_etiquetas = t.ultimas_etiquetas + excluded.ultimas_etiquetas;
END;
$$;

CREATE FUNCTION orvel_pcp.pre_etiqueta_lote_total() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'UPDATE'
       AND OLD.id_tabela_pcp IS NOT DISTINCT FROM NEW.id_tabela_pcp
       AND OLD.sequencial_produto = NEW.sequencial_produto
       AND OLD.id_lote_separacao IS NOT DISTINCT FROM NEW.id_lote_separacao
       AND OLD.peso_liquido IS NOT DISTINCT FROM NEW.peso_liquido
       AND OLD.ultima_etiqueta_lote IS NOT DISTINCT FROM NEW.ultima_etiqueta_lote THEN
        RETURN NULL;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        PERFORM orvel_pcp.pre_etiqueta_lote_total_soma(OLD, -1);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        PERFORM orvel_pcp.pre_etiqueta_lote_total_soma(NEW, 1);
    END IF;
    RETURN NULL;
END;
$$;

CREATE TRIGGER tg_pre_etiqueta_lote_total
    AFTER INSERT OR DELETE
       OR UPDATE OF id_tabela_pcp, sequencial_produto, id_lote_separacao, peso_liquido, ultima_etiqueta_lote
    ON orvel_pcp.pre_etiqueta
    FOR EACH ROW EXECUTE FUNCTION orvel_pcp.pre_etiqueta_lote_total();

CREATE FUNCTION orvel_pcp.pre_etiqueta_lote_total_esvazia() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM orvel_pcp.pre_etiqueta_lote_total;
    RETURN NULL;
END;
$$;
CREATE TRIGGER tg_pre_etiqueta_lote_total_esvazia
    AFTER TRUNCATE ON orvel_pcp.pre_etiqueta
    FOR EACH STATEMENT EXECUTE FUNCTION orvel_pcp.pre_etiqueta_lote_total_esvazia();

INSERT INTO orvel_pcp.pre_etiqueta_lote_total (id_tabela_pcp, sequencial_produto, peso_liquido, ultimas_etiquetas)
SELECT p.id_tabela_pcp, p.sequencial_produto,
       coalesce(sum(p.peso_liquido) FILTER (WHERE p.id_lote_separacao IS NOT NULL), 0),
       count(*) FILTER (WHERE p.ultima_etiqueta_lote = 1)
  FROM orvel_pcp.pre_etiqueta p
 WHERE p.id_tabela_pcp IS NOT NULL
 GROUP BY p.id_tabela_pcp, p.sequencial_produto;
