# don't stop here; it's a comment
SELECT 1; # it's after; a statement
-- it's a dash comment; with "quotes"
SELECT 2 /* it's
 a block; "comment" */;
SELECT '#not a comment', "-- nor this", '/* nor this */';
SELECT 3;	-- a tab before the comment
SELECT 4 --	a tab after the dashes
;
