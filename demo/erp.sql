-- Demo ERP database: the manufacturing-order table MOCTA with about a dozen orders.
--
-- Only the columns the station reads, plus the order type and the opening date, with the
-- types the ERP gives them: order type and order number are fixed-width text, the product
-- a variable-width text, the planned quantity a decimal. The ERP's server compares
-- fixed-width text without regard to trailing blanks; COLLATE RTRIM makes SQLite do the
-- same, so the padded lot numbers below are found by their nine typed characters.
--
-- Lot numbers have nine characters: plant "PA", the month code (1-9, X, Y, Z for
-- October to December) in position 3, the day in positions 4-5, the line letter in
-- position 6 (it goes into MAIN.F16) and a running number.
--
-- Create with:  sqlite3 erp.sqlite < demo/erp.sql

BEGIN;

CREATE TABLE "MOCTA" (
    "TA001" NCHAR(4) COLLATE RTRIM NOT NULL,   -- order type
    "TA002" NCHAR(11) COLLATE RTRIM NOT NULL,  -- order (lot) number, blank-padded
    "TA003" NCHAR(8) COLLATE RTRIM,            -- opening date, yyyymmdd
    "TA006" NVARCHAR(40),                      -- product
    "TA015" NUMERIC(16, 3),                    -- planned quantity (kg)
    PRIMARY KEY ("TA001", "TA002")
);

CREATE INDEX "MOCTA_TA002" ON "MOCTA" ("TA002");

INSERT INTO "MOCTA" ("TA001", "TA002", "TA003", "TA006", "TA015") VALUES
    -- new product, plain material: 1200 kg gives 69 labels
    ('5101', 'PA115A001  ', '20260110', 'PP-H500 聚丙烯粒', 1200.000),
    -- new product ending RT1 (recycled), February
    ('5101', 'PA203B002  ', '20260128', 'PE-L210RT1', 540.000),
    -- product already in MAIN: only the print-queue row is added
    ('5101', 'PA322A003  ', '20260316', 'ABS-750', 900.000),
    -- new product ending ST1 (refiltered)
    ('5101', 'PA408C004  ', '20260402', 'PC-110ST1', 360.000),
    -- day 31 in April: the new product shows in the memo, then the date error
    ('5101', 'PA431A005  ', '20260425', 'PS-GP525', 720.000),
    -- new product ending RA1 whose lot is already queued: MAIN row, then the duplicate dialog
    ('5101', 'PA512B006  ', '20260506', 'HDPE-5502RA1', 450.000),
    -- two orders for one lot: the lookup shows the first by product, the import refuses
    ('5101', 'PA620A007  ', '20260615', '尼龍粒 PA66-B', 300.000),
    ('5102', 'PA620A007  ', '20260615', '尼龍粒 PA66-A', 150.000),
    -- no planned quantity: the lookup shows 0, the import queues "00" labels
    ('5101', 'PA707B008  ', '20260701', '透明色母粒', NULL),
    -- Chinese product name, August
    ('5101', 'PA825C009  ', '20260820', '黑色色母粒 BK-01', 180.000),
    -- fractional quantity, rounded half to even: 1250
    ('5101', 'PA930A010  ', '20260924', 'POM-M90', 1250.500),
    -- month code X (October): expiry 13 January of the next year
    ('5101', 'PAX15B011  ', '20261009', 'TPU-85A', 90.000),
    -- month code Y (November)
    ('5101', 'PAY11A012  ', '20261105', 'PBT-4130', 17.000),
    -- month code Z (December): expiry in March of the next year
    ('5101', 'PAZ15C013  ', '20261209', 'PMMA-CM205RT1', 2000.000),
    -- day 30 in February on a known product: the date error comes before the queue row
    ('5101', 'PA230A014  ', '20260220', 'ABS-750', 600.000);

COMMIT;
