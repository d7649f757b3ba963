CREATE TABLE m (body TEXT);
INSERT INTO m VALUES ('first line;
second line; still the string
-- not a comment
third line');
INSERT INTO m VALUES ('escaped\'
two; lines');
SELECT body FROM m;
INSERT INTO m VALUES ('
');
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
-- a comment before everything; with a semicolon
# a hash comment; with a semicolon
/* a block comment
   over two lines; with a semicolon */
CREATE TABLE c (a INT); -- trailing comment; with a semicolon
SELECT a -- a comment inside; the statement
  FROM c;
SELECT a # a hash comment inside; the statement
  FROM c;
SELECT /* inline; */ 1;
/* a comment before a statement */ SELECT 2;
SELECT 3; /* after; */
-- 'an apostrophe in a comment
SELECT 4 /* a "quote in a comment */;
SELECT 5--1;
