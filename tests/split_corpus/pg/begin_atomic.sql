CREATE TABLE log (msg text);
CREATE FUNCTION add_one(x int) RETURNS int
LANGUAGE sql
BEGIN ATOMIC
  SELECT x + 1;
END;
CREATE PROCEDURE note(m text)
LANGUAGE sql
BEGIN ATOMIC
  INSERT INTO log VALUES (m);
  INSERT INTO log VALUES (m || '; again');
END;
CALL note('hello');
CREATE FUNCTION pick(x int) RETURNS text LANGUAGE sql
BEGIN ATOMIC
  SELECT CASE WHEN x > 0 THEN 'positive' ELSE 'other' END;
END;
SELECT add_one(1), pick(2);
