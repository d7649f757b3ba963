CREATE TABLE notes (t TEXT);
DELIMITER //
CREATE PROCEDURE note()
BEGIN
  INSERT INTO notes VALUES ('first;
second');
  INSERT INTO notes VALUES ("double;
quoted");
END//
DELIMITER ;
CALL note();
ALTER TABLE notes COMMENT = 'a note
over two lines; with a semicolon';
SELECT count(*) FROM notes;
