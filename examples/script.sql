-- A script for orxsql: statements separated by ';' at the end of a line, comments on lines of their own.
INSERT INTO T VALUES (2, 'b');
SELECT ID, NAME FROM T ORDER BY ID;
