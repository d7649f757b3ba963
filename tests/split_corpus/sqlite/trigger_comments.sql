CREATE TABLE tc (a INTEGER, note TEXT);
CREATE TRIGGER IF NOT EXISTS tc_note AFTER INSERT ON tc
BEGIN
  -- a comment; inside the body
  UPDATE tc SET note = 'end;' WHERE a = new.a; /* and another; END; */
  SELECT 'END';
END;
create temp trigger tc_lower after delete on tc begin
  insert into tc values (old.a, 'deleted; ' || old.note);
end;
SELECT count(*) FROM tc;
