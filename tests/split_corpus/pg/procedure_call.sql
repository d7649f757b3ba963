CREATE TABLE q (a int);
CREATE PROCEDURE fill(n int)
LANGUAGE plpgsql
AS $proc$
BEGIN
  FOR i IN 1..n LOOP
    INSERT INTO q VALUES (i);
  END LOOP;
  COMMIT;
END;
$proc$;
CALL fill(3);
SELECT count(*) FROM q;
