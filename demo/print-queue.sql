-- Demo print-queue database: the table 列印, one row per lot of a product to be labelled.
-- Every column is text. The station looks a lot up by 品名 and LotNo and adds a row for
-- each lot it imports; the labels are printed from here by the label printing.
--
-- One lot is queued from the start (PA512B006), so that importing it again shows the
-- duplicate dialog.
--
-- Create with:  sqlite3 print-queue.sqlite < demo/print-queue.sql

BEGIN;

CREATE TABLE "列印" (
    "已列印" TEXT,
    "列印" TEXT,
    "品名" TEXT,
    "LotNo" TEXT,
    "製造日期" TEXT,
    "保存期限" TEXT,
    "保存時間" TEXT,
    "充填起始番號" TEXT,
    "合格判定" TEXT,
    "合格判定代碼" TEXT,
    "標籤張數" TEXT
);

CREATE INDEX "列印_品名_LotNo" ON "列印" ("品名", "LotNo");

INSERT INTO "列印" VALUES
    (' ', 'X', 'HDPE-5502RA1', 'PA512B006', '2026/05/12', '2026/08/10', '90', '01', '合格品',
     '1', '28');

COMMIT;
