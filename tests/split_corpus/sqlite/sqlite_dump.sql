PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT);
INSERT INTO customer VALUES(1,'O''Brien; Ltd','ordered; 250.5');
INSERT INTO customer VALUES(2,'Ünïcödé','ordered; 12.0');
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customer (id), total REAL);
INSERT INTO orders VALUES(1,1,250.50000000000000001);
INSERT INTO orders VALUES(2,2,12.0);
CREATE INDEX orders_customer ON orders (customer_id);
CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
CREATE TRIGGER orders_note AFTER INSERT ON orders
BEGIN
  UPDATE customer SET note = 'ordered; ' || new.total WHERE id = new.customer_id;
END;
COMMIT;
