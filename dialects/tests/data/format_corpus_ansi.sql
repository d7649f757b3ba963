-- Order reporting schema and queries (PostgreSQL)
/* Schema objects first,
   then the reports. */
CREATE TABLE customers (
    customer_id serial PRIMARY KEY,
    name varchar(100) NOT NULL,
    email text UNIQUE,
    created_at timestamptz DEFAULT now(),
    CONSTRAINT email_shape CHECK (email LIKE '%@%')
);
CREATE TABLE orders (
    order_id bigserial PRIMARY KEY,
    customer_id int NOT NULL REFERENCES customers (customer_id) ON DELETE CASCADE,
    ordered_on date NOT NULL DEFAULT CURRENT_DATE,
    total numeric(12, 2) CHECK (total >= 0),
    status varchar(10) DEFAULT 'new'
);
CREATE TABLE order_lines (
    order_id bigint REFERENCES orders,
    line_no int,
    product_code char(8),
    quantity int NOT NULL,
    price numeric(10, 2),
    PRIMARY KEY (order_id, line_no)
);
CREATE INDEX orders_by_customer ON orders (customer_id, ordered_on DESC);
CREATE UNIQUE INDEX IF NOT EXISTS customers_email ON customers (lower(email));
ALTER TABLE orders ADD COLUMN shipped_on date;
ALTER TABLE orders ALTER COLUMN status SET NOT NULL;
ALTER TABLE order_lines ADD CONSTRAINT positive_quantity CHECK (quantity > 0);
CREATE VIEW open_orders AS SELECT o.order_id, c.name, o.total FROM orders o JOIN customers c ON c.customer_id = o.customer_id WHERE o.status <> 'closed';
CREATE OR REPLACE VIEW big_customers (customer_id, spent) AS
    SELECT customer_id, sum(total) FROM orders GROUP BY customer_id HAVING sum(total) > 10000;
SELECT * FROM customers;
SELECT c.name, count(*) AS orders, sum(o.total) AS spent
  FROM customers c
  LEFT JOIN orders o ON o.customer_id = c.customer_id
 GROUP BY c.name
 ORDER BY spent DESC NULLS LAST
 LIMIT 10;
SELECT name FROM customers WHERE customer_id IN (SELECT customer_id FROM orders WHERE total > 500) AND created_at > now() - interval '30 days';
SELECT o.order_id,
       CASE WHEN o.total > 1000 THEN 'large' WHEN o.total > 100 THEN 'medium' ELSE 'small' END AS size_class,
       CASE o.status WHEN 'new' THEN 1 WHEN 'paid' THEN 2 ELSE 3 END AS status_rank
FROM orders o;
SELECT customer_id, order_id, total,
       row_number() OVER (PARTITION BY customer_id ORDER BY total DESC) AS rn,
       sum(total) OVER (PARTITION BY customer_id ORDER BY ordered_on ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS running,
       lag(total, 1, 0) OVER w AS previous_total
FROM orders
WINDOW w AS (PARTITION BY customer_id ORDER BY ordered_on);
WITH recent AS (
    SELECT * FROM orders WHERE ordered_on > CURRENT_DATE - 7
), totals (customer_id, amount) AS (
    SELECT customer_id, sum(total) FROM recent GROUP BY customer_id
)
SELECT c.name, t.amount FROM totals t INNER JOIN customers c USING (customer_id);
WITH RECURSIVE numbers (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM numbers WHERE n < 10) SELECT n FROM numbers;
SELECT name FROM customers UNION SELECT 'nobody' UNION ALL SELECT name FROM customers WHERE email IS NULL;
SELECT product_code FROM order_lines EXCEPT SELECT product_code FROM order_lines WHERE quantity > 100;
SELECT product_code FROM order_lines INTERSECT SELECT product_code FROM order_lines WHERE price < 5;
SELECT a.order_id, b.order_id FROM orders a CROSS JOIN orders b WHERE a.order_id < b.order_id AND a.total BETWEEN 10 AND 20;
SELECT c.name FROM customers c FULL OUTER JOIN orders o ON o.customer_id = c.customer_id WHERE o.order_id IS NULL OR c.customer_id IS NULL;
SELECT x.* FROM (SELECT customer_id, max(total) AS m FROM orders GROUP BY customer_id) x WHERE x.m > 50;
SELECT EXISTS (SELECT 1 FROM orders WHERE status = 'late') AS any_late;
SELECT 'It''s here' AS quoted, E'tab\there' AS escaped, U&'d\0061t\+000061' AS unicode, B'1010' AS bits, X'1F' AS hex;
SELECT "Mixed Case", "select" FROM "Odd Table" WHERE "Mixed Case" = 'x';
SELECT total::numeric(10, 2), cast(ordered_on AS text), ordered_on::text || ' day' FROM orders;
SELECT coalesce(email, 'none'), nullif(status, ''), greatest(1, 2, 3), upper(name) FROM customers;
SELECT count(DISTINCT customer_id) FILTER (WHERE total > 0) FROM orders;
SELECT $1::int + 1;
SELECT a % 3, a ^ 2, -a, +a, a * -1, 10 / 2 FROM generate_series(1, 10) AS g (a);
SELECT name FROM customers WHERE name ILIKE 'a%' ESCAPE '!' OR name !~ '^[0-9]+$';
INSERT INTO customers (name, email) VALUES ('Ann', 'ann@example.com'), ('Bob', NULL);
INSERT INTO orders (customer_id, total) SELECT customer_id, 0 FROM customers WHERE email IS NOT NULL;
INSERT INTO customers (name) VALUES ('Cy') ON CONFLICT (email) DO UPDATE SET name = excluded.name RETURNING customer_id;
UPDATE orders SET status = 'closed', shipped_on = CURRENT_DATE WHERE status = 'paid' AND total > 0;
UPDATE orders o SET total = s.amount FROM (SELECT order_id, sum(quantity * price) AS amount FROM order_lines GROUP BY order_id) s WHERE s.order_id = o.order_id;
DELETE FROM order_lines WHERE order_id IN (SELECT order_id FROM orders WHERE status = 'void');
DELETE FROM orders USING customers WHERE orders.customer_id = customers.customer_id AND customers.email IS NULL;
MERGE INTO customers c USING (SELECT 'Dee' AS name) s ON c.name = s.name WHEN MATCHED THEN UPDATE SET email = NULL WHEN NOT MATCHED THEN INSERT (name) VALUES (s.name);
CREATE OR REPLACE FUNCTION order_total(p_order bigint) RETURNS numeric AS $$
BEGIN
    RETURN (SELECT sum(quantity * price) FROM order_lines WHERE order_id = p_order);
END;
$$ LANGUAGE plpgsql;
CREATE FUNCTION bump_status(p_order bigint, p_status text DEFAULT 'paid') RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    v_count int;
BEGIN
    SELECT count(*) INTO v_count FROM orders WHERE order_id = p_order;
    IF v_count = 0 THEN
        RAISE EXCEPTION 'no order %', p_order;
    ELSIF v_count > 1 THEN
        RAISE NOTICE 'duplicate order';
    ELSE
        UPDATE orders SET status = p_status WHERE order_id = p_order;
    END IF;
    FOR i IN 1..3 LOOP
        PERFORM pg_sleep(0);
    END LOOP;
END;
$$;
CREATE TRIGGER orders_touch BEFORE UPDATE ON orders FOR EACH ROW EXECUTE FUNCTION touch();
DROP TABLE IF EXISTS staging;
DROP VIEW IF EXISTS old_view CASCADE;
GRANT SELECT, INSERT ON orders TO reporting;
REVOKE ALL ON customers FROM PUBLIC;
COMMENT ON TABLE orders IS 'One row per order';
BEGIN;
LOCK TABLE orders IN SHARE MODE;
COMMIT;
SAVEPOINT before_fix;
ROLLBACK TO SAVEPOINT before_fix;
TRUNCATE order_lines RESTART IDENTITY;
VACUUM ANALYZE orders;
EXPLAIN SELECT * FROM orders WHERE order_id = 1;
SET search_path TO public, sales;
SELECT /* inline */ name -- trailing
FROM customers /* between */ WHERE customer_id = 1;
SELECT name
    -- a comment on its own line
    , email
FROM customers;
SELECT array_agg(name ORDER BY name), string_agg(email, ', ') FROM customers;
SELECT jsonb_build_object('id', customer_id, 'name', name) -> 'name' FROM customers;
SELECT * FROM orders WHERE (status, total) = ('new', 0) AND NOT (total < 0);
SELECT DISTINCT ON (customer_id) customer_id, order_id FROM orders ORDER BY customer_id, ordered_on DESC;
SELECT * FROM orders FOR UPDATE SKIP LOCKED;
VALUES (1, 'one'), (2, 'two');
SELECT -- first the key
    customer_id, /* then */ name
FROM customers -- the table
WHERE ( -- open
    customer_id > 0 /* positive */ ) -- closed
  AND name <> '' ;
SELECT CASE /* kind */ WHEN total > 0 -- positive
    THEN 1 ELSE /* other */ 0 END FROM orders;
INSERT INTO orders (customer_id, -- who
    total) VALUES (1, /* amount */ 2.5);
UPDATE orders SET /* all */ status = 'x' -- every row
;
/* a block comment
   over lines */ SELECT 1;
SELECT 1; /* after */ SELECT 2; -- done
SELECT a.b.c, "A"."B", t . x FROM t;
SELECT 'a' || 'b', 'c'::text, 1e-5, .5, 5., 0x10 FROM t WHERE a<=b AND c>=d AND e!=f AND g<>h;
SELECT ((a + b) * (c - d)) / -e, NOT a, - (b) FROM t;
CREATE TABLE t2 (a int, -- first
    b int /* second */, c int);
