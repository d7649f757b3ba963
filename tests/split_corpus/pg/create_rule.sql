CREATE TABLE src (a int);
CREATE TABLE mirror (a int);
CREATE TABLE notes (t text);
CREATE RULE keep AS ON INSERT TO src DO ALSO (
  INSERT INTO mirror VALUES (new.a);
  INSERT INTO notes VALUES ('copied; ' || new.a)
);
CREATE RULE quiet AS ON DELETE TO src DO INSTEAD NOTHING;
INSERT INTO src VALUES (1);
SELECT count(*) FROM mirror;
