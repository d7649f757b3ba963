CREATE TABLE `Straße` (`größe` INT, `名前` VARCHAR(50));
INSERT INTO `Straße` VALUES (1, 'Grüße; 你好');
INSERT INTO `Straße` VALUES (2, '😀; emoji ✓');
SELECT `名前` FROM `Straße` WHERE `größe` > 0; -- schöne Grüße
SELECT 'ǅ' AS `ß`;
