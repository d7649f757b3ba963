-- A script that makes backslashes escapes in plain strings and back.
CREATE TABLE t (a text);
SET standard_conforming_strings = off;
INSERT INTO t VALUES ('it\'s; one');
SELECT 'a\\'; SELECT 2;
SET standard_conforming_strings TO on;
INSERT INTO t VALUES ('C:\'); SELECT 3;
SET SESSION standard_conforming_strings = 'off';
INSERT INTO t VALUES ('x\'y;'), (E'z\'');
RESET standard_conforming_strings;
SELECT 'D:\', a FROM t;
