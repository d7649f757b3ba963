SELECT a.b, 'it''s', "x" FROM [t]]x] -- c
/* b
 */ GO
/
cmd results grid
q'[a]' $(v) &w
