CREATE TABLE "Straße" ("größe" int, "名前" text);
INSERT INTO "Straße" VALUES (1, 'Grüße; 你好');
INSERT INTO "Straße" VALUES (2, '😀; emoji ✓');
SELECT "名前" FROM "Straße" WHERE "größe" > 0; -- schöne Grüße
SELECT U&"d\0061t\+000061" FROM (SELECT 1 AS data) x;
SELECT 'ǅ' AS "ß";
