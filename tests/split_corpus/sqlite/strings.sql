CREATE TABLE s ("semi;colon" TEXT, [brack;et] TEXT, `back;tick` TEXT);
INSERT INTO s VALUES ('it''s; fine', 'two '';'' quotes', '-- not a comment');
INSERT INTO s VALUES ('/* not a comment */', 'a \ backslash', 'end; begin');
SELECT "semi;colon", [brack;et], `back;tick` FROM s;
SELECT 'x''y'';z';
SELECT "a""b;c" FROM (SELECT 1 AS "a""b;c");
