CREATE TABLE s (v VARCHAR(100));
INSERT INTO s VALUES ('it\'s; escaped');
INSERT INTO s VALUES ("double \" quote; inside");
INSERT INTO s VALUES ('ends with a backslash\\');
INSERT INTO s VALUES ('C:\\path\\;'), ('tab\there');
SELECT 'doubled '' quote; here', "doubled "" too;";
SELECT '\\'; SELECT 'after';
SELECT * FROM s WHERE v LIKE '%\%;%';
