CREATE TABLE "two
lines; table" ("col
umn" int);
INSERT INTO "two
lines; table" VALUES (1);
SELECT "col
umn" FROM "two
lines; table";
