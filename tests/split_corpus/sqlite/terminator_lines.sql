-- The shell's "go" and "/" lines, as its documentation shows them.
CREATE TABLE t (a INTEGER, b TEXT);
CREATE TABLE u (a INTEGER, b TEXT);
INSERT INTO t VALUES (1, 'go')
go
INSERT INTO t VALUES (2, '
go
/
')
GO
INSERT INTO t VALUES (3, 'x') /*
go
*/
  Go  
INSERT INTO t VALUES (4, 'y')
/
SELECT a FROM t
/ /* done */
go
CREATE TRIGGER tr AFTER INSERT ON u BEGIN
  UPDATE t SET b = 'z' WHERE a = new.a;
END
go -- the trigger ends here
INSERT INTO t VALUES (5, 'w'); SELECT count(*) FROM t
go
