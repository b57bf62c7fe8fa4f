-- The bench table: N rows of ten mixed columns, the same bytes on every run.
-- The row count comes from the temporary table bench_n (made by run.sh).
DROP TABLE IF EXISTS orders;
CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  name VARCHAR(20),
  city VARCHAR(20),
  amount REAL,
  quantity INTEGER,
  order_date DATE,
  shipped_at DATETIME,
  paid BOOLEAN,
  memo TEXT,
  price REAL
);
WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < (SELECT n FROM bench_n))
INSERT INTO orders
SELECT i,
       printf('Customer %011d', (i * 7919) % 100000000),
       CASE i % 8 WHEN 0 THEN 'Amsterdam' WHEN 1 THEN 'Berlin' WHEN 2 THEN 'Lisbon'
                  WHEN 3 THEN 'Madrid' WHEN 4 THEN 'Oslo' WHEN 5 THEN 'Paris'
                  WHEN 6 THEN 'Rome' ELSE 'Vienna' END,
       ((i * 104729) % 1000000) / 100.0,
       i % 50 + 1,
       date('2020-01-01', '+' || (i % 1800) || ' days'),
       datetime('2020-01-01 08:00:00', '+' || ((i * 7907) % 150000000) || ' seconds'),
       i % 3 = 0,
       printf('%-60.60s', printf('Order %d: deliver to gate %d, ring twice; keep dry', i, i % 97)),
       (i % 977) * 1.25 + 0.99
FROM seq;
