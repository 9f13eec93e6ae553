-- The station's event log keeps what the line equipment sent whole. A controller may send a text of
-- any length (an error word repeated a thousand times, a reading followed by noise), and the row of
-- a refused box must be written with it: a limit on the reading (string_plc) or on the message
-- built from it (mensagem_erro, which for a reading of the wrong length carries the reading) would
-- turn the refusal into an engine failure that stops the station and leaves no row.
ALTER TABLE orvel_pcp.producao_automatica
    ALTER COLUMN string_plc TYPE text,
    ALTER COLUMN mensagem_erro TYPE text;
