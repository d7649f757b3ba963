CREATE TABLE m (body text);
INSERT INTO m VALUES ('first line;
second line; still the string
-- not a comment
third line');
INSERT INTO m VALUES (E'escaped\'
two; lines');
SELECT body FROM m;
INSERT INTO m VALUES ('
');
