CREATE TABLE d$1 (a$b int, "c$d" text);
INSERT INTO d$1 VALUES (1, '$$; not a quote');
SELECT a$b, "c$d" FROM d$1;
SELECT a$b AS x$ FROM d$1;
