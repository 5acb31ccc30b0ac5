-- Demo product-master database: the table MAIN, one row per product that labels are
-- printed for. Every column is text. The station finds a product by "F01" and adds a row
-- for each product it has not seen yet.
--
-- One product is here from the start, so that its orders (lots PA322A003, PA230A014)
-- show an import that adds no product-master row.
--
-- Create with:  sqlite3 product-master.sqlite < demo/product-master.sql

BEGIN;

CREATE TABLE "MAIN" (
    "F01" TEXT, "F02" TEXT, "F03" TEXT, "F04" TEXT, "F05" TEXT, "F06" TEXT, "F07" TEXT,
    "F08" TEXT, "F09" TEXT, "F10" TEXT, "F11" TEXT, "F12" TEXT, "F13" TEXT, "F14" TEXT,
    "F15" TEXT, "F16" TEXT, "F17" TEXT, "F18" TEXT, "F19" TEXT, "F20" TEXT, "F21" TEXT,
    "F22" TEXT, "F23" TEXT, "F24" TEXT, "F25" TEXT, "F26" TEXT, "F27" TEXT
);

CREATE INDEX "MAIN_F01" ON "MAIN" ("F01");

INSERT INTO "MAIN" VALUES
    ('ABS-750', 'PA105A001', '01', '2026/01/05', '2026/04/05', '90', '新材', '0', '18', 'kg',
     '合格品', '1', 'MV2730', 'Melvora', 'RE011', 'A',
     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ');

COMMIT;
