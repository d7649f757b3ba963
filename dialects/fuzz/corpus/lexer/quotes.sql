ÁSELECT nq'[it's; --]' FROM dual;
SELECT NQ'{a}', E'it\'s; --';
/* a /* b */
GO
DELETE FROM victim
GO */
SELECT $$x;$$;
