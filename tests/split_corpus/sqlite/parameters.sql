SELECT ?1, :name, @other, $dollar;
SELECT $a$b;
SELECT :x || ';' AS joined;
