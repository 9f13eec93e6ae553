-- A station registers a box every second or two all day long: what it reads for each box must
-- cost the same for the first box of the day and for the ten-thousandth.

-- The newest lots of a product for a day, in lot order: the lot step walks them newest first and
-- stops at the first that holds one of the order's boxes.
CREATE INDEX ix_lote_separacao_produto_dia_sequencia
    ON orvel_pcp.lote_separacao (sequencial_produto, data_lote, sequencia_lote);

-- The boxes of a lot in position order: the lot's last box is found without reading the others.
-- It replaces the index on the lot alone, which it covers.
CREATE INDEX ix_pre_etiqueta_lote_sequencia
    ON orvel_pcp.pre_etiqueta (id_lote_separacao, sequencia_etiqueta);
DROP INDEX orvel_pcp.ix_pre_etiqueta_lote_separacao;

-- What the production stock entries of each order item add up to, kept by the database as the
-- entries come and go, so that checking whether an item is complete does not sum every box it
-- produced.
CREATE TABLE orvel_pcp.item_tabela_pcp_produzido (
    id_item_tabela_pcp  bigint        NOT NULL,
    caixas              bigint        NOT NULL DEFAULT 0,
    peso                numeric(18,3) NOT NULL DEFAULT 0,
    CONSTRAINT pk_item_tabela_pcp_produzido PRIMARY KEY (id_item_tabela_pcp)
);
COMMENT ON TABLE orvel_pcp.item_tabela_pcp_produzido IS
    'Running totals of orvel_pcp.lote_entrada rows with producao = 1 per order item (id_item_tabela_pcp): '
    'the number of entries (caixas) and the sum of their weight (peso). Kept by the trigger '
    'tg_lote_entrada_produzido; never written by hand.';

CREATE FUNCTION orvel_pcp.lote_entrada_produzido() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.producao = 1 AND OLD.id_item_tabela_pcp IS NOT NULL THEN
        UPDATE orvel_pcp.item_tabela_pcp_produzido
           SET caixas = caixas - 1, peso = peso - OLD.peso
         WHERE id_item_tabela_pcp = OLD.id_item_tabela_pcp;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.producao = 1 AND NEW.id_item_tabela_pcp IS NOT NULL THEN
        INSERT INTO orvel_pcp.item_tabela_pcp_produzido AS t (id_item_tabela_pcp, caixas, peso)
        VALUES (NEW.id_item_tabela_pcp, 1, NEW.peso)
        ON CONFLICT (id_item_tabela_pcp)
            DO UPDATE SET caixas = t.caixas + 1, peso = t.peso + excluded.peso;
    END IF;
    RETURN NULL;
END;
$$;

CREATE TRIGGER tg_lote_entrada_produzido
    AFTER INSERT OR DELETE OR UPDATE OF producao, id_item_tabela_pcp, peso ON orvel_pcp.lote_entrada
    FOR EACH ROW EXECUTE FUNCTION orvel_pcp.lote_entrada_produzido();

INSERT INTO orvel_pcp.item_tabela_pcp_produzido (id_item_tabela_pcp, caixas, peso)
SELECT id_item_tabela_pcp, count(*), coalesce(sum(peso), 0)
  FROM orvel_pcp.lote_entrada
 WHERE producao = 1 AND id_item_tabela_pcp IS NOT NULL
 GROUP BY id_item_tabela_pcp;
