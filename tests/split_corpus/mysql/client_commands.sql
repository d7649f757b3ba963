-- The client's own terminators and its short DELIMITER, as its
-- documentation shows them.
CREATE TABLE t (a INT, b VARCHAR(20));
INSERT INTO t VALUES (1, 'a\\g')\g
SELECT * FROM t\G
SELECT b AS `x\g` FROM t \g SELECT 2;
SELECT 'c\G', "d\g" /* \g */ -- \g
;
SELECT 3 # \G
;
\d //
CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END//
SELECT 4\G
\d ;
CALL p();
SELECT 5; \d $$
CREATE FUNCTION f() RETURNS INT BEGIN RETURN 6; END$$
\d;
SELECT f()\g
DELIMITER ;
SELECT 7;
