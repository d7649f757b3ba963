/* outer /* inner; */ still a comment; */
SELECT 1;
SELECT /* one /* two /* three; */ two; */ one; */ 2;
SELECT 3 /* nested /* with ' and " inside; */ end */;
