CREATE TABLE item (id INTEGER PRIMARY KEY, qty INTEGER, changed TEXT);
CREATE TABLE audit (item_id INTEGER, note TEXT);
CREATE TRIGGER item_changed AFTER UPDATE ON item
BEGIN
  INSERT INTO audit VALUES (new.id, 'changed; qty');
  UPDATE item SET changed = datetime('now') WHERE id = new.id;
END;
CREATE TRIGGER item_gone BEFORE DELETE ON item FOR EACH ROW BEGIN DELETE FROM audit WHERE item_id = old.id; END;
SELECT name FROM sqlite_master WHERE type = 'trigger';
