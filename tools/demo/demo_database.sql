-- The Tarvon demo database: a small shop with customers, products, orders and
-- order lines, for trying the program on real-looking data.
--
--     sqlite3 demo.db < demo_database.sql
--
-- Everything is made by SQL alone: recursive CTEs count the rows and a fixed
-- integer hash of the row number picks each value, so every run makes the same
-- database, byte for byte the same rows, with nothing downloaded. Running the
-- script again on the same file drops the demo objects and makes them afresh.
--
-- What the tables exercise: INTEGER keys and 64-bit integers, REAL decimals
-- (columns declared DECIMAL, stored as REAL) beside decimals kept as TEXT
-- numerics, dates and date-times as ISO text, NULLs, names outside ASCII, long
-- texts, a BLOB column, foreign keys, indexes and a view.

PRAGMA foreign_keys = ON;

BEGIN;

DROP VIEW IF EXISTS customer_sales;
DROP VIEW IF EXISTS order_totals;
DROP TABLE IF EXISTS order_lines;
DROP TABLE IF EXISTS orders;
DROP TABLE IF EXISTS products;
DROP TABLE IF EXISTS customers;

-- ---------------------------------------------------------------------------
-- Word lists the rows are built from (temporary: gone when the shell exits)
-- ---------------------------------------------------------------------------

CREATE TEMP TABLE first_names (idx INTEGER PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO first_names (idx, name) VALUES
    (0, 'Anna'), (1, 'José'), (2, 'Zoë'), (3, 'Björn'), (4, 'Łucja'), (5, 'Søren'), (6, 'François'),
    (7, 'Nguyễn'), (8, 'Jürgen'), (9, 'Ólafur'), (10, 'Çağla'), (11, 'Антон'), (12, 'Ελένη'),
    (13, 'Hiroshi'), (14, 'Mary'), (15, 'Thomas'), (16, 'Fatima'), (17, 'Renée'), (18, 'Miloš'),
    (19, 'Aoife');

CREATE TEMP TABLE last_names (idx INTEGER PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO last_names (idx, name) VALUES
    (0, 'Müller'), (1, 'García'), (2, 'Østergaard'), (3, 'O''Brien'), (4, 'Dvořák'), (5, 'Smith'),
    (6, 'Иванов'), (7, 'Σταύρου'), (8, '山田'), (9, 'Lefèvre'), (10, 'Kowalczyk'), (11, 'Andersson'),
    (12, 'Nakamura'), (13, 'Brown'), (14, 'Şahin'), (15, 'Van der Berg'), (16, 'Hernández'),
    (17, 'Ní Bhriain');

CREATE TEMP TABLE cities (idx INTEGER PRIMARY KEY, city TEXT NOT NULL, country TEXT NOT NULL);
INSERT INTO cities (idx, city, country) VALUES
    (0, 'Zürich', 'Switzerland'), (1, 'São Paulo', 'Brazil'), (2, 'Kraków', 'Poland'),
    (3, 'Reykjavík', 'Iceland'), (4, 'München', 'Germany'), (5, 'Tōkyō', 'Japan'),
    (6, 'Москва', 'Russia'), (7, 'Αθήνα', 'Greece'), (8, 'Dublin', 'Ireland'), (9, 'Lyon', 'France'),
    (10, 'İstanbul', 'Türkiye'), (11, 'Chicago', 'United States'), (12, 'Malmö', 'Sweden'),
    (13, 'Ciudad de México', 'Mexico');

CREATE TEMP TABLE categories (idx INTEGER PRIMARY KEY, name TEXT NOT NULL, noun TEXT NOT NULL);
INSERT INTO categories (idx, name, noun) VALUES
    (0, 'Tools', 'Hammer'), (1, 'Garden', 'Watering Can'), (2, 'Kitchen', 'Café Press'),
    (3, 'Office', 'Notebook'), (4, 'Toys', 'Kite'), (5, 'Outdoor', 'Tent'), (6, 'Lighting', 'Lamp'),
    (7, 'Audio', 'Speaker');

CREATE TEMP TABLE adjectives (idx INTEGER PRIMARY KEY, word TEXT NOT NULL);
INSERT INTO adjectives (idx, word) VALUES
    (0, 'Compact'), (1, 'Deluxe'), (2, 'Rugged'), (3, 'Smart'), (4, 'Classic'), (5, 'Ultra-light'),
    (6, 'Ergonomic'), (7, 'Vintage'), (8, 'Über'), (9, 'Eco');

-- A long text to cut pieces from: 40 sentences, about 2,300 characters.
CREATE TEMP TABLE filler (body TEXT NOT NULL);
INSERT INTO filler (body)
SELECT replace(hex(zeroblob(40)), '00',
               'The quick brown fox jumps over the lazy dog; naïve café owners stay calm. ');

-- ---------------------------------------------------------------------------
-- Tables
-- ---------------------------------------------------------------------------

CREATE TABLE customers (
    customer_id   INTEGER PRIMARY KEY,
    name          TEXT NOT NULL,
    email         TEXT,
    city          TEXT,
    country       TEXT,
    birth_date    TEXT,           -- ISO date, NULL when unknown
    created_at    TEXT NOT NULL,  -- ISO date-time
    credit_limit  REAL,
    balance       TEXT,           -- a decimal kept as TEXT, e.g. '-1234.50'
    notes         TEXT            -- NULL, short or long
);

CREATE TABLE products (
    product_id    INTEGER PRIMARY KEY,
    sku           TEXT NOT NULL UNIQUE,
    name          TEXT NOT NULL,
    category      TEXT NOT NULL,
    price         DECIMAL(10, 2) NOT NULL, -- stored as REAL
    unit_cost     TEXT NOT NULL,           -- four decimals kept as TEXT
    weight_kg     REAL,                    -- NULL for goods without weight
    in_stock      INTEGER NOT NULL CHECK (in_stock IN (0, 1)),
    added_on      TEXT NOT NULL,           -- ISO date
    thumbnail     BLOB,                    -- small binary picture header, NULL for some
    description   TEXT
);

CREATE TABLE orders (
    order_id        INTEGER PRIMARY KEY,
    customer_id     INTEGER NOT NULL REFERENCES customers (customer_id),
    ordered_at      TEXT NOT NULL,  -- ISO date-time
    shipped_on      TEXT,           -- ISO date, NULL while not shipped
    status          TEXT NOT NULL CHECK (status IN ('new', 'paid', 'shipped', 'cancelled')),
    discount        REAL NOT NULL DEFAULT 0,
    tracking_number INTEGER,        -- 64-bit, NULL while not shipped
    note            TEXT
);

CREATE TABLE order_lines (
    order_id    INTEGER NOT NULL REFERENCES orders (order_id) ON DELETE CASCADE,
    line_no     INTEGER NOT NULL,
    product_id  INTEGER NOT NULL REFERENCES products (product_id),
    quantity    INTEGER NOT NULL CHECK (quantity > 0),
    unit_price  DECIMAL(10, 2) NOT NULL,
    PRIMARY KEY (order_id, line_no)
);

CREATE INDEX idx_customers_country ON customers (country, city);
CREATE INDEX idx_orders_customer ON orders (customer_id, ordered_at);
CREATE INDEX idx_order_lines_product ON order_lines (product_id);

-- ---------------------------------------------------------------------------
-- Rows. h is a fixed hash of the row number; its bits choose the values.
-- ---------------------------------------------------------------------------

INSERT INTO customers (customer_id, name, email, city, country, birth_date, created_at, credit_limit, balance, notes)
WITH RECURSIVE
    seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 1000),
    hashed AS (SELECT n, (n * 2654435761 + 12345) % 4294967291 AS h FROM seq)
SELECT
    n,
    f.name || ' ' || l.name,
    CASE WHEN h % 11 = 0 THEN NULL
         ELSE printf('customer%04d@example.%s', n, CASE h % 3 WHEN 0 THEN 'com' WHEN 1 THEN 'org' ELSE 'net' END)
    END,
    c.city,
    c.country,
    CASE WHEN h % 9 = 0 THEN NULL ELSE date('1950-01-01', '+' || (h % 18250) || ' days') END,
    datetime('2018-01-01 00:00:00', '+' || (h % 220000000) || ' seconds'),
    (h % 500) * 100 + 500 + (h % 4) * 0.25,
    printf('%.2f', ((h / 7) % 2000000 - 500000) / 100.0),
    CASE h % 5
        WHEN 0 THEN NULL
        WHEN 1 THEN 'Prefers delivery in the morning.'
        WHEN 2 THEN 'Key account — call before shipping.'
        WHEN 3 THEN substr((SELECT body FROM filler), 1 + h % 50, 300 + h % 1900)
        ELSE 'Line one of the note' || char(10) || 'Line two, with a tab' || char(9) || 'inside.'
    END
FROM hashed
JOIN first_names f ON f.idx = h % 20
JOIN last_names l ON l.idx = (h / 20) % 18
JOIN cities c ON c.idx = (h / 360) % 14;

INSERT INTO products (product_id, sku, name, category, price, unit_cost, weight_kg, in_stock, added_on, thumbnail,
                      description)
WITH RECURSIVE
    seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 250),
    hashed AS (SELECT n, (n * 2246822519 + 374761393) % 4294967291 AS h FROM seq)
SELECT
    n,
    printf('SKU-%s-%05d', upper(substr(cat.name, 1, 3)), n),
    a.word || ' ' || cat.noun || ' ' || (n % 40 + 1),
    cat.name,
    round((h % 99900 + 99) / 100.0, 2),
    printf('%.4f', (h % 49950 + 50) / 100.0 * 0.6),
    CASE WHEN h % 6 = 0 THEN NULL ELSE round((h % 25000) / 1000.0 + 0.05, 3) END,
    CASE WHEN h % 8 = 0 THEN 0 ELSE 1 END,
    date('2015-01-01', '+' || (h % 3300) || ' days'),
    CASE WHEN h % 4 = 0 THEN NULL
         ELSE CAST(X'89504E470D0A1A0A' || zeroblob(4 + h % 12) || CAST(printf('%08X', h) AS BLOB) AS BLOB)
    END,
    CASE WHEN h % 3 = 0 THEN substr((SELECT body FROM filler), 1 + h % 40, 120 + h % 2000)
         ELSE 'A ' || lower(a.word) || ' ' || lower(cat.noun) || ' for everyday use.'
    END
FROM hashed
JOIN adjectives a ON a.idx = h % 10
JOIN categories cat ON cat.idx = (h / 10) % 8;

INSERT INTO orders (order_id, customer_id, ordered_at, shipped_on, status, discount, tracking_number, note)
WITH RECURSIVE
    seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 5000),
    hashed AS (
        SELECT n, (n * 2654435761 + 97) % 4294967291 AS h,
               datetime('2021-01-01 08:00:00', '+' || (n * 6311 + (n * 2654435761) % 5000) || ' seconds') AS at
        FROM seq)
SELECT
    n,
    h % 950 + 1, -- customers 951 to 1000 have not ordered yet
    at,
    CASE WHEN h % 4 = 2 THEN date(at, '+' || (h % 10 + 1) || ' days') END,
    CASE h % 4 WHEN 0 THEN 'new' WHEN 1 THEN 'paid' WHEN 2 THEN 'shipped' ELSE 'cancelled' END,
    CASE WHEN h % 7 = 0 THEN 0.1 WHEN h % 13 = 0 THEN 0.25 ELSE 0 END,
    CASE WHEN h % 4 = 2 THEN 9000000000000 + n * 7919 END,
    CASE WHEN h % 17 = 0 THEN 'Gift wrap, please ✓' WHEN h % 29 = 0 THEN 'Rückfrage beim Kunden' END
FROM hashed;

INSERT INTO order_lines (order_id, line_no, product_id, quantity, unit_price)
WITH RECURSIVE
    lines(order_id, line_no, line_count) AS (
        SELECT order_id, 1, (order_id * 2654435761) % 5 + 1 FROM orders
        UNION ALL
        SELECT order_id, line_no + 1, line_count FROM lines WHERE line_no < line_count)
SELECT
    l.order_id,
    l.line_no,
    p.product_id,
    (l.order_id * 31 + l.line_no * 17) % 12 + 1,
    p.price
FROM lines l
JOIN products p ON p.product_id = (l.order_id * 7 + l.line_no * 53) % 250 + 1;

-- ---------------------------------------------------------------------------
-- Views
-- ---------------------------------------------------------------------------

CREATE VIEW order_totals AS
SELECT
    o.order_id,
    o.customer_id,
    o.ordered_at,
    o.status,
    count(*) AS line_count,
    sum(ol.quantity) AS items,
    round(sum(ol.quantity * ol.unit_price) * (1 - o.discount), 2) AS total
FROM orders o
JOIN order_lines ol ON ol.order_id = o.order_id
GROUP BY o.order_id;

CREATE VIEW customer_sales AS
SELECT
    c.customer_id,
    c.name,
    c.country,
    count(t.order_id) AS orders,
    round(coalesce(sum(t.total), 0), 2) AS revenue,
    max(t.ordered_at) AS last_order
FROM customers c
LEFT JOIN order_totals t ON t.customer_id = c.customer_id AND t.status <> 'cancelled'
GROUP BY c.customer_id;

COMMIT;

DROP TABLE temp.first_names;
DROP TABLE temp.last_names;
DROP TABLE temp.cities;
DROP TABLE temp.categories;
DROP TABLE temp.adjectives;
DROP TABLE temp.filler;

ANALYZE;
