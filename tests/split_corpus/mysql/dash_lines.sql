---x line before the first statement
SELECT 1;
SELECT 2; ---y after a statement on its line
  --w indented
SELECT 4;
--
SELECT 5;
SELECT 6;--v
SELECT 7 ---8
;
/* c */ ---r
SELECT 9;
