CREATE TABLE chk (
  code TEXT CHECK (code NOT LIKE '%;%' AND code <> 'END'),
  kind TEXT DEFAULT 'begin;' NOT NULL,
  amount INTEGER CHECK (amount BETWEEN 0 AND 100) -- percent; whole
);
CREATE INDEX chk_code ON chk (code) WHERE kind <> 'end;';
INSERT INTO chk (code, amount) VALUES ('x', 5);
