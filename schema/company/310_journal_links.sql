-- Company database: the link columns of the journal, the journal tables of the two past years
-- with their views, the cost-accounting assets and the absolute-value function of amounts.
--
-- The journal scripts of the 400 group add the remaining columns of these tables; the columns
-- defined here have the same definitions there, so each is created once, whichever comes first.

-- LINKKUB is the kind of a generated or linked journal (7 daily-report link, 9 year-end tax
-- exclusion, 12 to 14 transfers), LINKKEY its link key (fields ended by ";", the first one the
-- department code of a daily report), LINKREC the linked row.
ALTER TABLE SIWAKE ADD LINKKEY VARCHAR(200);
ALTER TABLE SIWAKE ADD LINKKUB INTEGER DEFAULT 0;
ALTER TABLE SIWAKE ADD LINKREC INTEGER DEFAULT 0;

-- The product's link writers address the link columns as SIWAKE2; here they live in SIWAKE
-- itself, so SIWAKE2 is an updatable view of them (an update by SWKREC changes both sides).
-- The conversion's initial databases keep SIWAKE2 as a table of its own, one row per journal
-- row, as the conversion's constraints, triggers and indexes on it require.
-- @if CONVERT_INIT
CREATE TABLE SIWAKE2 (
  REC INTEGER NOT NULL,
  SWKREC INTEGER DEFAULT 0,
  LINKKUB INTEGER DEFAULT 0,
  LINKKEY VARCHAR(200),
  LINKREC INTEGER DEFAULT 0,
  CONSTRAINT PK_SIWAKE2 PRIMARY KEY (REC)
);
-- @else
CREATE VIEW SIWAKE2 (REC, SWKREC, LINKKUB, LINKKEY, LINKREC) AS
SELECT REC, SWKREC, LINKKUB, LINKKEY, LINKREC FROM SIWAKE;
-- @endif

-- Journals of the previous year and of the year before, in the form of SIWAKE.
CREATE TABLE KAKOSIWAKE1 (
  REC INTEGER NOT NULL,
  SWKREC INTEGER DEFAULT 0,
  DELFLG INTEGER DEFAULT 0,
  TAISHAKU INTEGER DEFAULT 0,
  MNUM INTEGER DEFAULT 0,
  SCODE VARCHAR(10),
  KCODE VARCHAR(10),
  HCODE VARCHAR(10),
  BCODE VARCHAR(10),
  R_KCODE VARCHAR(10),
  LINKKEY VARCHAR(200),
  LINKKUB INTEGER DEFAULT 0,
  LINKREC INTEGER DEFAULT 0,
  CONSTRAINT PK_KAKOSIWAKE1 PRIMARY KEY (REC)
);

CREATE TABLE KAKOSIWAKE2 (
  REC INTEGER NOT NULL,
  SWKREC INTEGER DEFAULT 0,
  DELFLG INTEGER DEFAULT 0,
  TAISHAKU INTEGER DEFAULT 0,
  MNUM INTEGER DEFAULT 0,
  SCODE VARCHAR(10),
  KCODE VARCHAR(10),
  HCODE VARCHAR(10),
  BCODE VARCHAR(10),
  R_KCODE VARCHAR(10),
  LINKKEY VARCHAR(200),
  LINKKUB INTEGER DEFAULT 0,
  LINKREC INTEGER DEFAULT 0,
  CONSTRAINT PK_KAKOSIWAKE2 PRIMARY KEY (REC)
);

-- The past years' journal rows as the checks read them; approvals are not kept, so
-- SHONIN_HIZUKE is always null (as in SIWAKE_VIEW).
CREATE VIEW KAKOSIWAKE1_VIEW (REC, SWKREC, DELFLG, TAISHAKU, MNUM, SCODE, KCODE, HCODE, BCODE,
                              R_KCODE, LINKKUB, LINKKEY, LINKREC, SHONIN_HIZUKE) AS
SELECT REC, SWKREC, DELFLG, TAISHAKU, MNUM, SCODE, KCODE, HCODE, BCODE, R_KCODE, LINKKUB,
       LINKKEY, LINKREC, CAST(NULL AS TIMESTAMP)
FROM KAKOSIWAKE1;

CREATE VIEW KAKOSIWAKE2_VIEW (REC, SWKREC, DELFLG, TAISHAKU, MNUM, SCODE, KCODE, HCODE, BCODE,
                              R_KCODE, LINKKUB, LINKKEY, LINKREC, SHONIN_HIZUKE) AS
SELECT REC, SWKREC, DELFLG, TAISHAKU, MNUM, SCODE, KCODE, HCODE, BCODE, R_KCODE, LINKKUB,
       LINKKEY, LINKREC, CAST(NULL AS TIMESTAMP)
FROM KAKOSIWAKE2;

-- Depreciation assets of the cost accounting, by branch, account and sub-account.
CREATE TABLE KS_SISAN (
  REC INTEGER NOT NULL,
  SCODE VARCHAR(10),
  KCODE VARCHAR(10),
  HCODE VARCHAR(10),
  CONSTRAINT PK_KS_SISAN PRIMARY KEY (REC)
);

-- The absolute value of an amount; exact, so sums of absolute amounts stay exact.
SET TERM ^ ;
CREATE OR ALTER FUNCTION F_DOUBLEABS (AVALUE NUMERIC(18,4)) RETURNS NUMERIC(18,4)
AS
BEGIN
  RETURN ABS(AVALUE);
END^
SET TERM ; ^
