-- a comment before everything; with a semicolon
/* a block comment
   over two lines; with a semicolon */
CREATE TABLE c (a INTEGER); -- trailing comment; with a semicolon
SELECT a -- a comment inside; the statement
  FROM c;
SELECT /* inline; */ 1;
/* a comment before a statement */ SELECT 2;
SELECT 3; /* after; */
-- 'an apostrophe in a comment
SELECT 4 /* a "quote in a comment */;
