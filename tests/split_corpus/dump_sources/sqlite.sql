-- Builds the database whose .dump is sqlite/sqlite_dump.sql.
CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customer (id), total REAL);
CREATE INDEX orders_customer ON orders (customer_id);
CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
CREATE TRIGGER orders_note AFTER INSERT ON orders
BEGIN
  UPDATE customer SET note = 'ordered; ' || new.total WHERE id = new.customer_id;
END;
INSERT INTO customer VALUES (1, 'O''Brien; Ltd', 'line one
line two');
INSERT INTO customer VALUES (2, 'Ünïcödé', NULL);
INSERT INTO orders VALUES (1, 1, 250.5), (2, 2, 12);
