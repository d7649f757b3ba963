# Shop schema (MySQL)
CREATE DATABASE IF NOT EXISTS shop DEFAULT CHARACTER SET utf8mb4;
USE shop;
CREATE TABLE `users` (
  `id` int unsigned NOT NULL AUTO_INCREMENT,
  `login` varchar(64) NOT NULL,
  `created` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  `status` enum('active', 'blocked') DEFAULT 'active',
  PRIMARY KEY (`id`),
  UNIQUE KEY `login_uq` (`login`),
  KEY `created_ix` (`created`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='site users';
CREATE TABLE carts (
  id int AUTO_INCREMENT PRIMARY KEY,
  user_id int unsigned,
  amount decimal(10, 2) DEFAULT 0.00,
  CONSTRAINT fk_carts_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE SET NULL
);
ALTER TABLE carts ADD COLUMN note text AFTER amount, ADD INDEX amount_ix (amount);
CREATE OR REPLACE VIEW active_users AS SELECT id, login FROM users WHERE status = 'active';
SELECT u.login, COUNT(c.id) AS carts, IFNULL(SUM(c.amount), 0) AS total
FROM users u LEFT JOIN carts c ON c.user_id = u.id
GROUP BY u.login WITH ROLLUP;
SELECT * FROM users WHERE login REGEXP '^a' LIMIT 10 OFFSET 20;
SELECT IF(amount > 100, 'big', 'small') AS size, CONCAT_WS('-', id, user_id) FROM carts;
SELECT "double quoted", 'single \'escaped\'', _utf8mb4'introduced', X'4D7953514C', b'1010' FROM dual;
SELECT id, amount, SUM(amount) OVER (ORDER BY id ROWS 2 PRECEDING) AS moving FROM carts;
SELECT u.id FROM users u WHERE EXISTS (SELECT 1 FROM carts c WHERE c.user_id = u.id) AND u.created >= NOW() - INTERVAL 7 DAY;
SELECT id FROM users WHERE id IN (1, 2, 3) OR login LIKE 'x%' OR (status = 'blocked' AND created < '2020-01-01');
SELECT a.id, b.id FROM carts a STRAIGHT_JOIN carts b ON a.user_id = b.user_id AND a.id < b.id;
SELECT id FROM carts UNION DISTINCT SELECT user_id FROM carts ORDER BY 1;
WITH totals AS (SELECT user_id, SUM(amount) s FROM carts GROUP BY user_id) SELECT * FROM totals WHERE s > 10;
SELECT @rank := @rank + 1 AS rank_no, login FROM users, (SELECT @rank := 0) r ORDER BY login;
SELECT CASE status WHEN 'active' THEN 1 ELSE 0 END AS flag, DATE_FORMAT(created, '%Y-%m') FROM users;
INSERT INTO users (login) VALUES ('ann'), ('bob') ON DUPLICATE KEY UPDATE status = VALUES(status);
INSERT IGNORE INTO carts SET user_id = 1, amount = 5;
REPLACE INTO carts (id, user_id, amount) VALUES (1, 1, 9.99);
UPDATE carts c JOIN users u ON u.id = c.user_id SET c.amount = 0 WHERE u.status = 'blocked';
UPDATE users SET status = 'blocked' WHERE created < DATE_SUB(NOW(), INTERVAL 1 YEAR) ORDER BY created LIMIT 100;
DELETE FROM carts WHERE amount = 0 LIMIT 1000;
DELETE c FROM carts c LEFT JOIN users u ON u.id = c.user_id WHERE u.id IS NULL;
DELIMITER //
CREATE PROCEDURE cleanup_carts(IN p_days INT, OUT p_removed INT)
BEGIN
  DECLARE v_done INT DEFAULT 0;
  DECLARE v_id INT;
  DECLARE cur CURSOR FOR SELECT id FROM carts WHERE amount = 0;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_done = 1;
  SET p_removed = 0;
  OPEN cur;
  read_loop: LOOP
    FETCH cur INTO v_id;
    IF v_done = 1 THEN
      LEAVE read_loop;
    END IF;
    DELETE FROM carts WHERE id = v_id;
    SET p_removed = p_removed + 1;
  END LOOP;
  CLOSE cur;
  WHILE p_days > 0 DO
    SET p_days = p_days - 1;
  END WHILE;
  REPEAT
    SET p_days = p_days + 1;
  UNTIL p_days >= 3 END REPEAT;
END //
CREATE FUNCTION cart_total(p_user INT) RETURNS DECIMAL(10, 2) DETERMINISTIC
BEGIN
  DECLARE v DECIMAL(10, 2);
  SELECT SUM(amount) INTO v FROM carts WHERE user_id = p_user;
  RETURN IFNULL(v, 0);
END //
DELIMITER ;
CALL cleanup_carts(30, @removed);
SELECT @removed;
CREATE TRIGGER carts_bi BEFORE INSERT ON carts FOR EACH ROW SET NEW.amount = GREATEST(NEW.amount, 0);
DROP TABLE IF EXISTS old_carts;
TRUNCATE TABLE carts;
LOCK TABLES users READ;
UNLOCK TABLES;
SHOW TABLES LIKE 'c%';
SET @x = 1, @y := 2;
START TRANSACTION;
SAVEPOINT s1;
ROLLBACK TO s1;
COMMIT;
GRANT SELECT, UPDATE ON shop.* TO 'clerk'@'localhost';
SELECT login -- the name
FROM users /* every row */;
-- end of script
