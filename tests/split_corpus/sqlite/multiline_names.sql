CREATE TABLE "two
lines; table" ("col
umn" INTEGER, [brack
et] TEXT);
INSERT INTO "two
lines; table" VALUES (1, 'a');
SELECT "col
umn", [brack
et] FROM "two
lines; table";
