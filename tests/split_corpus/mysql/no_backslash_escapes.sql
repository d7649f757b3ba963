-- A script that turns backslash escapes off for its session and on again.
CREATE TABLE t (a VARCHAR(20));
INSERT INTO t VALUES ('it\'s; one');
SET sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES';
INSERT INTO t VALUES ('C:\'); SELECT 'x;y';
INSERT INTO t VALUES ('a\'), ('b\');
SET @@sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '');
INSERT INTO t VALUES ('it\'s; two');
SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');
SELECT 'D:\'; SELECT 2;
/*!40101 SET SQL_MODE='' */;
SELECT 'it\'s; three';
SET @@session.sql_mode = 'NO_BACKSLASH_ESCAPES';
SELECT 'E:\';
SET sql_mode = DEFAULT;
SELECT 'it\'s; four', a FROM t;
