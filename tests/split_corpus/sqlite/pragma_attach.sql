PRAGMA foreign_keys = ON;
PRAGMA journal_mode;
ATTACH DATABASE ':memory:' AS aux;
CREATE TABLE aux.t (a INTEGER);
INSERT INTO aux.t VALUES (1);
DETACH DATABASE aux;
PRAGMA user_version = 7;
