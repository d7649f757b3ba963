-- Builds the database whose mariadb-dump is mysql/mariadb_dump.sql.
CREATE TABLE customer (id INT PRIMARY KEY, name VARCHAR(50) NOT NULL, note TEXT, changed DATETIME);
CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(10, 2),
  FOREIGN KEY (customer_id) REFERENCES customer (id));
CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
DELIMITER //
CREATE PROCEDURE add_order(IN c INT, IN t DECIMAL(10, 2))
BEGIN
  INSERT INTO orders VALUES ((SELECT COALESCE(MAX(id), 0) + 1 FROM orders o), c, t);
  UPDATE customer SET note = CONCAT('ordered; ', t) WHERE id = c;
END//
CREATE FUNCTION order_count(c INT) RETURNS INT READS SQL DATA
BEGIN
  DECLARE n INT;
  SELECT COUNT(*) INTO n FROM orders WHERE customer_id = c;
  RETURN n;
END//
CREATE TRIGGER customer_touch BEFORE UPDATE ON customer FOR EACH ROW
BEGIN
  SET NEW.changed = NOW(); -- keep the row; changed
END//
DELIMITER ;
INSERT INTO customer VALUES (1, 'O''Brien; Ltd', 'line one\nline two', NULL);
INSERT INTO customer VALUES (2, 'Ünïcödé', NULL, NULL);
INSERT INTO orders VALUES (1, 1, 250.5), (2, 2, 12);
