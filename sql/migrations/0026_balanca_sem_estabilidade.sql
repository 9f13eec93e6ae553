-- Whether a scale item's frames carry no stability the station can trust.
--
-- A box is weighed by the frames its scale sends inside the box's weighing window. When the item's
-- settings let the scale parser tell a settled weight from a moving one (a stability character:
-- utiliza_estabilizacao_balanca = 1 with posicoes_estab and caracter_estab; the "U" of the bracketed
-- format; or a count of repeated equal readings: utiliza_estabilizacao_balanca = 0 with
-- quantidade_verificacao_peso above 0), the box takes the last stable frame of its window, and a
-- window without one refuses the box as not weighed (ERROR_0002). Frames with a negative weight
-- never weigh a box.
--
-- 1 says the scale reports no stability worth trusting (a character that does not follow the
-- platform, for instance): every readable frame weighs the box, the last one of the window winning,
-- as before this column. The default 0 gives every existing item whose settings carry a stability
-- the safe behaviour; items whose settings carry none (no stability character, no repeat count, or
-- protocolo_captura_peso = 1, where every reading counts as stable) weigh as before whatever the
-- column says. The column belongs to the item, as a station's scales may differ.
ALTER TABLE orvel_pcp.parametro_balanca_item
    ADD COLUMN balanca_sem_estabilidade smallint NOT NULL DEFAULT 0
        CHECK (balanca_sem_estabilidade IN (0, 1));
COMMENT ON COLUMN orvel_pcp.parametro_balanca_item.balanca_sem_estabilidade IS
    '1 = the scale reports no stability: every readable frame of a box''s weighing window counts; 0 = when the item''s settings give the frames a stability, only stable frames weigh a box and a window without one refuses it.';
