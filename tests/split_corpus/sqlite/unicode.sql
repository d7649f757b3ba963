CREATE TABLE "Straße" ("größe" INTEGER, "名前" TEXT);
INSERT INTO "Straße" VALUES (1, 'Grüße; 你好');
INSERT INTO "Straße" VALUES (2, '😀; emoji ✓');
SELECT "名前" FROM "Straße" WHERE "größe" > 0; -- schöne Grüße
SELECT 'ǅ' AS "ß";
