CREATE TABLE notes (t text);
CREATE FUNCTION note() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO notes VALUES ('first;
second');
  INSERT INTO notes VALUES ('x');
END;
$$;
DO $$
BEGIN
  INSERT INTO notes VALUES ('
;
');
END
$$;
COMMENT ON TABLE notes IS 'a note
over two lines; with a semicolon';
SELECT count(*) FROM notes;
