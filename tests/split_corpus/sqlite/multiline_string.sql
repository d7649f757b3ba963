CREATE TABLE m (body TEXT);
INSERT INTO m VALUES ('first line;
second line; still the string
-- not a comment
third line');
SELECT body FROM m;
INSERT INTO m VALUES ('
');
