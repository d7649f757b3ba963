CREATE TABLE g (v INTEGER, label TEXT);
CREATE TRIGGER g_label AFTER INSERT ON g
WHEN new.label IS NULL
BEGIN
  UPDATE g SET label = CASE
      WHEN new.v < 0 THEN 'negative; below'
      WHEN new.v = 0 THEN 'zero'
      ELSE 'positive'
    END
  WHERE rowid = new.rowid;
  SELECT CASE new.v WHEN 1 THEN RAISE(IGNORE) END;
END;
SELECT CASE WHEN 1 THEN 'begin' ELSE 'end' END AS word;
