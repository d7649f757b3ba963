CREATE TABLE hits (n int);
CREATE OR REPLACE FUNCTION bump(x int) RETURNS int
LANGUAGE sql
BEGIN ATOMIC
  INSERT INTO hits VALUES (x);
  SELECT CASE WHEN x > 0 THEN x ELSE 0 END; -- the result; last
END;
CREATE OR REPLACE PROCEDURE quiet() LANGUAGE sql BEGIN ATOMIC END;
create function lower_case(x int) returns int language sql begin atomic select x; end;
SELECT bump(1), lower_case(2);
CALL quiet();
BEGIN;
SELECT 'begin atomic; not a body';
COMMIT;
