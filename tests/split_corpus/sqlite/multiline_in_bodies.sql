CREATE TABLE notes (t TEXT);
CREATE VIEW two_lines AS SELECT 'first;
second' AS t;
CREATE TRIGGER note AFTER INSERT ON notes
BEGIN
  INSERT INTO notes SELECT 'x;
y' WHERE new.t <> 'x;
y';
END;
SELECT t FROM two_lines;
