CREATE TABLE m (body text);
INSERT INTO m VALUES ('first line;
second line; still the string
-- not a comment
third line');
INSERT INTO m VALUES (E'escaped\'
two; lines');
SELECT body FROM m;
INSERT INTO m VALUES ('
');
CREATE TABLE acct (id int PRIMARY KEY, balance numeric);
CREATE OR REPLACE FUNCTION add_to(p_id int, amount numeric)
RETURNS numeric
LANGUAGE plpgsql
AS $$
DECLARE
  result numeric;
BEGIN
  UPDATE acct SET balance = balance + amount WHERE id = p_id
    RETURNING balance INTO result;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no account %; sorry', p_id;
  END IF;
  RETURN result;
END;
$$;
CREATE FUNCTION twice(x int) RETURNS int AS $body$
BEGIN
  RETURN x * 2; -- a comment; in the body
END
$body$ LANGUAGE plpgsql IMMUTABLE;
SELECT twice(2);
-- a comment before everything; with a semicolon
/* a block comment
   over two lines; with a semicolon */
CREATE TABLE c (a int); -- trailing comment; with a semicolon
SELECT a -- a comment inside; the statement
  FROM c;
SELECT /* inline; */ 1;
/* a comment before a statement */ SELECT 2;
SELECT 3; /* after; */
-- 'an apostrophe in a comment
SELECT 4 /* a "quote in a comment */;
