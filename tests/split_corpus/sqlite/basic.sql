CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);
INSERT INTO t (name) VALUES ('one'); INSERT INTO t (name) VALUES ('two');
SELECT * FROM t
 WHERE id > 0
 ORDER BY id;
UPDATE t SET name = 'three' WHERE id = 2;
DELETE FROM t WHERE id = 1;
