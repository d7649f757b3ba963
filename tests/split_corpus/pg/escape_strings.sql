SELECT E'it\'s; escaped';
SELECT e'backslash at the end\\';
SELECT E'\\'; SELECT 'after';
SELECT E'tab\there; \x41\101 \u00e9';
SELECT E'quote \' and doubled '' ; both';
SELECT U&'d\0061t\+000061; unicode';
SELECT B'0101', X'3B';
