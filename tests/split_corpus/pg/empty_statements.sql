;
CREATE TABLE z (a int);;
;;SELECT 1;
  ;
SELECT 2; ;
