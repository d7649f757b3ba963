CREATE TABLE p_log (msg VARCHAR(100));
DELIMITER //
CREATE PROCEDURE add_log(IN m VARCHAR(100))
BEGIN
  INSERT INTO p_log VALUES (m);
  INSERT INTO p_log VALUES (CONCAT(m, '; again'));
END//
DELIMITER ;
CALL add_log('hello');
SELECT count(*) FROM p_log;
