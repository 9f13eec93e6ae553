-- Whether the station asks its label printer for its host status ("~HS") before each label.
-- A ZPL printer on host:port that reports paper out, ribbon out or its head open is refused with
-- the reason in words instead of being sent a label it cannot print; a paused printer still gets
-- the label (it keeps it until resumed) and the monitor log says so. A printer that does not
-- answer is printed to as before. The setting only concerns host:port printers; 0 turns it off
-- for a printer that misbehaves on the question.
ALTER TABLE orvel_pcp.parametro_balanca
    ADD COLUMN consulta_status_impressora smallint NOT NULL DEFAULT 1
        CHECK (consulta_status_impressora IN (0, 1));
COMMENT ON COLUMN orvel_pcp.parametro_balanca.consulta_status_impressora IS
    '1 = ask a host:port label printer for its status before each label and refuse it while it has no paper, no ribbon or its head open; 0 = never ask.';

-- The port names a station may give its label printers; any other name is refused at print time.
COMMENT ON COLUMN orvel_pcp.parametro_balanca.porta_impressora_1 IS
    'Label printer: GENERIC, TSPRN, LPTn, PRN, COMn, host:port, \\host\queue (a spooler queue) or a file path with a "/".';
COMMENT ON COLUMN orvel_pcp.parametro_balanca.porta_impressora_2 IS
    'Second label printer; the same names as porta_impressora_1.';
