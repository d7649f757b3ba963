SELECT $Tag$ upper; case $Tag$, $ä$ unicode; tag $ä$;
SELECT $x$ a $X$ still; inside $x$;
SELECT U&"d!0061t!+000061" UESCAPE '!' FROM (SELECT 1 AS data) s;
SELECT U&'semi!003B colon' UESCAPE '!';
SELECT 1 AS "x""y;z";
SELECT 2 -- a last comment; without a line feed