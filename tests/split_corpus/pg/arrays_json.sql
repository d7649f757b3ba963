SELECT ARRAY[1, 2, 3], '{a;b,c}'::text[];
SELECT '{"k": "v; w"}'::jsonb ->> 'k', '[1,2]'::json -> 0;
SELECT (ARRAY['x;y'])[1], 1::int4 || ';';
SELECT '(1,2)'::point, '5'::text !~~ '%;%';
