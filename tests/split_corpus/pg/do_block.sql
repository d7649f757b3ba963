DO $$
BEGIN
  RAISE NOTICE 'inside; a do block';
END
$$;
DO LANGUAGE plpgsql $do$ BEGIN PERFORM 1; END $do$;
DO 'BEGIN PERFORM 2; END';
SELECT 1;
