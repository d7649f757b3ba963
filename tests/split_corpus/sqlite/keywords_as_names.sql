CREATE TABLE "begin" ("end" INTEGER, "case" TEXT, "trigger" TEXT);
INSERT INTO "begin" VALUES (1, 'when', 'end;');
CREATE TRIGGER "end" AFTER INSERT ON "begin" BEGIN
  UPDATE "begin" SET "case" = 'then' WHERE "end" = new."end";
END;
SELECT "end", "case" FROM "begin" WHERE "trigger" = 'end;';
