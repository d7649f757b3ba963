CREATE TABLE s ("semi;colon" text);
INSERT INTO s VALUES ('it''s; fine');
INSERT INTO s VALUES ('a \ backslash; ends here\');
SELECT 'x''y'';z', '-- not a comment', '/* not a comment */';
SELECT "semi;colon" FROM s;
SELECT 'continued'
'; on the next line';
