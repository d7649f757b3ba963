DELIMITER //   
SELECT 1 //
DELIMITER ;
DELIMITER $$
CREATE PROCEDURE semi_in_strings()
BEGIN
  SELECT ';', "$", '$ $';
END $$
DELIMITER ;
CALL semi_in_strings();
DELIMITER ;;
/*!50003 CREATE PROCEDURE versioned() SELECT 'inside; a versioned comment' */;;
DELIMITER ;
CALL versioned();
