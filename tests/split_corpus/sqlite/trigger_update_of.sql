CREATE TABLE uo (a INTEGER, b INTEGER, c TEXT);
CREATE TRIGGER uo_b BEFORE UPDATE OF b, c ON uo FOR EACH ROW WHEN new.b > 0
BEGIN
  SELECT RAISE(ABORT, 'b; may not grow') WHERE new.b > old.b + 10;
  UPDATE uo SET c = 'seen' WHERE rowid = new.rowid AND c IS NOT 'seen';
END;
CREATE TRIGGER "quoted name; with semicolon" AFTER INSERT ON uo BEGIN SELECT 1; SELECT 2; END;
SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name;
