CREATE FUNCTION old_style(x int) RETURNS text AS '
BEGIN
  RETURN ''value; '' || x;
END;
' LANGUAGE plpgsql;
CREATE FUNCTION sql_body(int) RETURNS int AS 'SELECT $1 + 1; ' LANGUAGE sql;
SELECT old_style(1), sql_body(1);
