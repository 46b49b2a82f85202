-- Company database: what the statement of changes in net assets, the notes to the financial
-- statements and the settings of the statements read beyond the chart of accounts and the
-- journal (the general ledger reads the journal through SIWAKE_VIEW of the journal script).

-- Change reasons of the statement of changes in net assets, in SORTKEY order. REC 4 is the
-- net income of the period, which the statement takes from the income statement.
CREATE TABLE KES_HENDOUKEISAN (
  REC INTEGER NOT NULL,
  SORTKEY INTEGER DEFAULT 0,
  JIYUU VARCHAR(100),
  CONSTRAINT PK_KES_HENDOUKEISAN PRIMARY KEY (REC)
);

-- Amounts of the change reasons (REC of KES_HENDOUKEISAN) per statement line of the settlement
-- layout (its group code GROUPM1 and number SUBREC).
CREATE TABLE KES_HENDOUKAMOKU (
  REC INTEGER NOT NULL,
  GROUPM1 VARCHAR(10) NOT NULL,
  SUBREC INTEGER NOT NULL,
  KINGAKU NUMERIC(18,4) DEFAULT 0,
  CONSTRAINT PK_KES_HENDOUKAMOKU PRIMARY KEY (REC, GROUPM1, SUBREC)
);

-- Values of the notes: one row per linkage kind and element key, only for items with a value.
-- Texts as entered (line breaks kept), amounts, share counts and ratios as decimal numbers,
-- dates as the day number (days since 1899-12-30).
CREATE TABLE KESSAN_CHUKIHYO_RENDO (
  FRENDO_ID INTEGER NOT NULL,
  FXBRL_KEY VARCHAR(200) NOT NULL,
  FROW_NO INTEGER DEFAULT 0,
  FTYPE VARCHAR(10),
  FVALUE BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_KESSAN_CHUKIHYO_RENDO PRIMARY KEY (FRENDO_ID, FXBRL_KEY)
);

-- The settings of the statement of changes in net assets as older data kept them, in the row of
-- the company itself (SCODE ' '); moved into the settings store when the data is chosen.
ALTER TABLE SISETUMST ADD XSTR7 BLOB SUB_TYPE TEXT;
