CREATE TABLE "begin" ("end" int, "atomic" text, "case" text);
INSERT INTO "begin" VALUES (1, 'begin atomic', 'end;');
SELECT "end", CASE WHEN "end" = 1 THEN 'begin' ELSE 'end' END AS w FROM "begin";
SELECT 1 AS atomic;
