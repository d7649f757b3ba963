CREATE TABLE `begin` (`end` INT, `case` VARCHAR(10), `delimiter` VARCHAR(10));
INSERT INTO `begin` VALUES (1, 'end;', 'begin');
SELECT `end`, CASE WHEN `end` = 1 THEN 'begin' ELSE 'end' END AS w FROM `begin`;
SELECT `delimiter` FROM `begin`;
