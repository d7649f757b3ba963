CREATE TABLE m2 (body TEXT);
INSERT INTO m2 VALUES ('first line;
second line; still the string
-- not a comment
third line');
SELECT body FROM m2;
INSERT INTO m2 VALUES ('
');
CREATE TABLE item (id INTEGER PRIMARY KEY, qty INTEGER, changed TEXT);
CREATE TABLE audit (item_id INTEGER, note TEXT);
CREATE TRIGGER item_changed AFTER UPDATE ON item
BEGIN
  INSERT INTO audit VALUES (new.id, 'changed; qty');
  UPDATE item SET changed = datetime('now') WHERE id = new.id;
END;
CREATE TRIGGER item_gone BEFORE DELETE ON item FOR EACH ROW BEGIN DELETE FROM audit WHERE item_id = old.id; END;
SELECT name FROM sqlite_master WHERE type = 'trigger';
-- a comment before everything; with a semicolon
/* a block comment
   over two lines; with a semicolon */
CREATE TABLE c (a INTEGER); -- trailing comment; with a semicolon
SELECT a -- a comment inside; the statement
  FROM c;
SELECT /* inline; */ 1;
/* a comment before a statement */ SELECT 2;
SELECT 3; /* after; */
-- 'an apostrophe in a comment
SELECT 4 /* a "quote in a comment */;
