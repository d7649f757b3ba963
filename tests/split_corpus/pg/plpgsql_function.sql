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
