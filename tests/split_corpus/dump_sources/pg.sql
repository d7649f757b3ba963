-- Builds the database whose pg_dump is pg/pg_dump.sql.
CREATE TABLE customer (id int PRIMARY KEY, name text NOT NULL, note text, changed timestamptz);
CREATE TABLE orders (id int PRIMARY KEY, customer_id int REFERENCES customer (id), total numeric);
CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.changed := now();
  RETURN NEW; -- keep the row; changed
END;
$$;
CREATE FUNCTION order_count(c int) RETURNS bigint LANGUAGE sql
BEGIN ATOMIC
  SELECT count(*) FROM orders WHERE customer_id = c;
END;
CREATE PROCEDURE add_order(c int, t numeric) LANGUAGE sql
BEGIN ATOMIC
  INSERT INTO orders VALUES ((SELECT coalesce(max(id), 0) + 1 FROM orders), c, t);
  UPDATE customer SET note = 'ordered; ' || t WHERE id = c;
END;
CREATE TRIGGER customer_touch BEFORE UPDATE ON customer FOR EACH ROW EXECUTE FUNCTION touch();
CREATE RULE no_delete AS ON DELETE TO orders DO INSTEAD NOTHING;
COMMENT ON TABLE customer IS 'People; who order';
INSERT INTO customer VALUES (1, 'O''Brien; Ltd', E'line one\nline two', NULL);
INSERT INTO customer VALUES (2, 'Ünïcödé', NULL, NULL);
INSERT INTO orders VALUES (1, 1, 250.5), (2, 2, 12);
