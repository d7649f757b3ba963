CREATE TABLE `semi;colon` (`we``ird; name` INT, `two
lines` INT);
INSERT INTO `semi;colon` VALUES (1, 2);
SELECT `we``ird; name`, `two
lines` FROM `semi;colon`;
SELECT 1 AS `'quote; in a name`;
