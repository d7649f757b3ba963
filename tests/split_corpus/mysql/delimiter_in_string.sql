DELIMITER //
SELECT '//' AS slashes//
SELECT 'a;b' AS semi, "x//y" AS dq//
SELECT 1 /* // in a comment */ AS c//
DELIMITER ;
SELECT ';;' AS two;
DELIMITER ;;
SELECT 'one;;two' AS s;;
DELIMITER ;
