-- Payroll (DB2)
CREATE TABLE payroll.staff (
    id INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 1, INCREMENT BY 1),
    name VARCHAR(40) NOT NULL,
    dept SMALLINT,
    job CHAR(5),
    salary DECIMAL(9, 2) WITH DEFAULT 0,
    hired DATE,
    CONSTRAINT staff_pk PRIMARY KEY (id)
) IN userspace1;
CREATE UNIQUE INDEX payroll.staff_name ON payroll.staff (name ASC);
ALTER TABLE payroll.staff ADD COLUMN bonus DECIMAL(9, 2);
SELECT dept, AVG(salary) AS avg_salary FROM payroll.staff GROUP BY dept HAVING AVG(salary) > 50000 ORDER BY 2 DESC FETCH FIRST 5 ROWS ONLY;
SELECT s.name, d.deptname FROM payroll.staff s INNER JOIN payroll.dept d ON d.deptno = s.dept WHERE s.job IN ('MGR', 'CLERK');
SELECT name, salary, ROW_NUMBER() OVER (PARTITION BY dept ORDER BY salary DESC) AS pos FROM payroll.staff;
SELECT CURRENT DATE, CURRENT TIMESTAMP, CURRENT SCHEMA FROM sysibm.sysdummy1;
SELECT name FROM payroll.staff WHERE hired > CURRENT DATE - 5 YEARS AND salary BETWEEN 1000 AND 9000;
SELECT COALESCE(bonus, 0) + salary AS pay, VARCHAR_FORMAT(hired, 'YYYY-MM-DD') FROM payroll.staff;
SELECT name FROM payroll.staff WITH UR;
WITH top_paid (dept, max_salary) AS (SELECT dept, MAX(salary) FROM payroll.staff GROUP BY dept)
SELECT s.name FROM payroll.staff s, top_paid t WHERE s.dept = t.dept AND s.salary = t.max_salary;
SELECT name FROM payroll.staff WHERE dept = 10 UNION ALL SELECT name FROM payroll.retired WHERE dept = 10;
SELECT CASE job WHEN 'MGR' THEN salary * 1.1 ELSE salary END FROM payroll.staff;
SELECT X'FF00', G'wide', 'quote''d' FROM sysibm.sysdummy1;
INSERT INTO payroll.staff (name, dept, job, salary) VALUES ('Lee', 10, 'CLERK', 30000);
INSERT INTO payroll.history SELECT id, salary, CURRENT DATE FROM payroll.staff;
UPDATE payroll.staff SET salary = salary * 1.03 WHERE job <> 'MGR';
DELETE FROM payroll.staff WHERE hired IS NULL;
MERGE INTO payroll.staff t USING (VALUES (1, 'Ray')) AS s (id, name) ON t.id = s.id
WHEN MATCHED THEN UPDATE SET name = s.name
WHEN NOT MATCHED THEN INSERT (name) VALUES (s.name);
CREATE OR REPLACE PROCEDURE payroll.give_raise (IN p_dept SMALLINT, IN p_pct DECIMAL(5, 2))
LANGUAGE SQL
BEGIN
    DECLARE v_rows INTEGER DEFAULT 0;
    UPDATE payroll.staff SET salary = salary * (1 + p_pct / 100) WHERE dept = p_dept;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    IF v_rows = 0 THEN
        SIGNAL SQLSTATE '75001' SET MESSAGE_TEXT = 'no staff';
    END IF;
END@
CREATE FUNCTION payroll.net_pay (p_salary DECIMAL(9, 2)) RETURNS DECIMAL(9, 2)
LANGUAGE SQL DETERMINISTIC
RETURN p_salary * 0.7@
CALL payroll.give_raise(10, 2.5);
COMMENT ON TABLE payroll.staff IS 'Current staff';
GRANT SELECT ON payroll.staff TO USER reporter;
DROP INDEX payroll.staff_name;
-- done
