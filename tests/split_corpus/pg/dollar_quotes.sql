SELECT $$a; string$$;
SELECT $tag$ holds $$ and ; $tag$;
SELECT $a$ $b$ ; $b$ $a$ AS nested;
SELECT $$multi
line; dollar
string$$ AS m;
SELECT $_x1$ underscore tag; $_x1$;
PREPARE q (int, text) AS SELECT $1, $2;
EXECUTE q(1, 'x;y');
DEALLOCATE q;
