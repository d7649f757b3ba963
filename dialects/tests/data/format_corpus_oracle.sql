-- Human resources schema (Oracle)
CREATE TABLE departments (
    department_id NUMBER(4) CONSTRAINT dept_pk PRIMARY KEY,
    department_name VARCHAR2(30) NOT NULL,
    manager_id NUMBER(6),
    location_id NUMBER(4)
);
CREATE TABLE employees (
    employee_id NUMBER(6) PRIMARY KEY,
    first_name VARCHAR2(20),
    last_name VARCHAR2(25) NOT NULL,
    email VARCHAR2(25) UNIQUE,
    hire_date DATE DEFAULT SYSDATE,
    salary NUMBER(8, 2) CHECK (salary > 0),
    department_id NUMBER(4) REFERENCES departments (department_id)
) TABLESPACE users;
CREATE SEQUENCE employees_seq START WITH 1000 INCREMENT BY 1 NOCACHE;
CREATE INDEX emp_name_ix ON employees (last_name, first_name);
ALTER TABLE employees ADD (commission_pct NUMBER(2, 2));
ALTER TABLE employees MODIFY (email VARCHAR2(50));
COMMENT ON COLUMN employees.salary IS 'Monthly salary';
SELECT e.last_name, d.department_name FROM employees e, departments d WHERE e.department_id = d.department_id(+);
SELECT last_name, salary, NVL(commission_pct, 0) AS pct, DECODE(department_id, 10, 'Admin', 20, 'Sales', 'Other') AS dept FROM employees;
SELECT employee_id, last_name, LEVEL FROM employees START WITH manager_id IS NULL CONNECT BY PRIOR employee_id = manager_id ORDER SIBLINGS BY last_name;
SELECT department_id, LISTAGG(last_name, ', ') WITHIN GROUP (ORDER BY last_name) AS names FROM employees GROUP BY department_id;
SELECT * FROM (SELECT e.*, ROWNUM rn FROM employees e WHERE ROWNUM <= 20) WHERE rn > 10;
SELECT last_name, salary, AVG(salary) OVER (PARTITION BY department_id) AS dept_avg, DENSE_RANK() OVER (ORDER BY salary DESC) AS r FROM employees;
SELECT q'[It's O'Brien]' AS text, 'plain ''quoted''' AS other, N'national' AS nat FROM dual;
SELECT TO_CHAR(hire_date, 'YYYY-MM-DD'), TO_DATE('2020-01-31', 'YYYY-MM-DD'), ADD_MONTHS(SYSDATE, -1) FROM employees;
SELECT employees_seq.NEXTVAL FROM dual;
SELECT "Quoted Column" FROM "MixedCase" WHERE ROWNUM = 1;
WITH dept_costs AS (SELECT department_id, SUM(salary) total FROM employees GROUP BY department_id),
avg_cost AS (SELECT SUM(total) / COUNT(*) avg FROM dept_costs)
SELECT * FROM dept_costs WHERE total > (SELECT avg FROM avg_cost) ORDER BY department_id;
SELECT last_name FROM employees WHERE salary > ALL (SELECT salary FROM employees WHERE department_id = 30) AND hire_date BETWEEN DATE '2000-01-01' AND SYSDATE;
SELECT department_id FROM departments MINUS SELECT department_id FROM employees;
SELECT CASE WHEN salary < 3000 THEN 'low' WHEN salary < 8000 THEN 'mid' ELSE 'high' END band FROM employees;
INSERT INTO employees (employee_id, last_name, email, salary) VALUES (employees_seq.NEXTVAL, 'King', 'SKING', 24000);
INSERT ALL INTO a_table VALUES (1) INTO b_table VALUES (2) SELECT * FROM dual;
UPDATE employees SET salary = salary * 1.05, commission_pct = NULL WHERE department_id IN (SELECT department_id FROM departments WHERE location_id = 1700);
UPDATE employees e SET (salary, commission_pct) = (SELECT AVG(salary), AVG(commission_pct) FROM employees WHERE department_id = e.department_id) WHERE employee_id = 100;
DELETE FROM employees WHERE hire_date < ADD_MONTHS(SYSDATE, -600);
MERGE INTO bonuses b USING (SELECT employee_id, salary FROM employees WHERE department_id = 80) s ON (b.employee_id = s.employee_id)
WHEN MATCHED THEN UPDATE SET b.bonus = b.bonus + s.salary * .01
WHEN NOT MATCHED THEN INSERT (b.employee_id, b.bonus) VALUES (s.employee_id, s.salary * .01);
CREATE OR REPLACE PROCEDURE raise_salary (p_id IN NUMBER, p_pct IN NUMBER DEFAULT 10) IS
    v_salary employees.salary%TYPE;
BEGIN
    SELECT salary INTO v_salary FROM employees WHERE employee_id = p_id;
    IF v_salary IS NULL THEN
        RAISE_APPLICATION_ERROR(-20001, 'No salary');
    ELSIF v_salary > 20000 THEN
        DBMS_OUTPUT.PUT_LINE('Already high');
    ELSE
        UPDATE employees SET salary = salary * (1 + p_pct / 100) WHERE employee_id = p_id;
    END IF;
    COMMIT;
EXCEPTION
    WHEN NO_DATA_FOUND THEN
        DBMS_OUTPUT.PUT_LINE('Missing ' || p_id);
    WHEN OTHERS THEN
        ROLLBACK;
        RAISE;
END raise_salary;
/
CREATE OR REPLACE FUNCTION annual_pay (p_id NUMBER) RETURN NUMBER AS
    v_total NUMBER := 0;
BEGIN
    FOR r IN (SELECT salary, commission_pct FROM employees WHERE employee_id = p_id) LOOP
        v_total := v_total + r.salary * 12 * (1 + NVL(r.commission_pct, 0));
    END LOOP;
    RETURN v_total;
END;
/
CREATE OR REPLACE PACKAGE hr_util AS
    FUNCTION head_count (p_dept NUMBER) RETURN NUMBER;
    PROCEDURE reorganise;
END hr_util;
/
CREATE OR REPLACE PACKAGE BODY hr_util AS
    FUNCTION head_count (p_dept NUMBER) RETURN NUMBER IS
        n NUMBER;
    BEGIN
        SELECT COUNT(*) INTO n FROM employees WHERE department_id = p_dept;
        RETURN n;
    END head_count;
    PROCEDURE reorganise IS
    BEGIN
        NULL;
    END reorganise;
END hr_util;
/
CREATE OR REPLACE TRIGGER employees_bi BEFORE INSERT ON employees FOR EACH ROW
BEGIN
    IF :NEW.employee_id IS NULL THEN
        :NEW.employee_id := employees_seq.NEXTVAL;
    END IF;
END;
/
DECLARE
    CURSOR c_emp IS SELECT employee_id, salary FROM employees;
    v_count PLS_INTEGER := 0;
BEGIN
    FOR r IN c_emp LOOP
        v_count := v_count + 1;
        EXIT WHEN v_count > 100;
    END LOOP;
    LOOP
        v_count := v_count - 1;
        EXIT WHEN v_count <= 0;
    END LOOP;
    WHILE v_count < 10 LOOP
        v_count := v_count + 2;
    END LOOP;
    CASE v_count WHEN 10 THEN NULL; ELSE DBMS_OUTPUT.PUT_LINE('odd'); END CASE;
END;
/
BEGIN
    EXECUTE IMMEDIATE 'DROP TABLE temp_emp';
EXCEPTION
    WHEN OTHERS THEN NULL;
END;
/
GRANT SELECT ON employees TO hr_reader;
DROP SEQUENCE old_seq;
TRUNCATE TABLE temp_emp;
SELECT /*+ INDEX(e emp_name_ix) */ last_name FROM employees e; -- hinted
REM a SQL*Plus remark
-- trailing comment
