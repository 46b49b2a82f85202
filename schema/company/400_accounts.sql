-- Company database: the chart of accounts as the balance engine reads it (accounts with their
-- statement groups and sides, sub-accounts, settlement, A4 and A3 statement lines, group names,
-- total-line names), branches and departments with their groups, and the system accounts.
--
-- Some of these tables are also created, with fewer columns, by earlier scripts for the readers of
-- the core; the scripts from here on therefore create a table only when it is missing and add only
-- the columns it lacks, so each script keeps to its own columns. The helper procedures below do
-- that and are dropped again by the last script of this group (499_cleanup.sql).

SET TERM ^ ;

-- The primary key of a table: its name and its columns, comma-separated in key order (both ''
-- when the table has none).
CREATE OR ALTER PROCEDURE SCHEMA_PRIMARY_KEY (TBL VARCHAR(63))
RETURNS (CNAME VARCHAR(63), COLS VARCHAR(1000))
AS
DECLARE VARIABLE IDX VARCHAR(63);
DECLARE VARIABLE FLD VARCHAR(63);
BEGIN
  CNAME = '';
  COLS = '';
  IDX = NULL;
  SELECT TRIM(RC.RDB$CONSTRAINT_NAME), TRIM(RC.RDB$INDEX_NAME) FROM RDB$RELATION_CONSTRAINTS RC
  WHERE RC.RDB$RELATION_NAME = :TBL AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'
  INTO :CNAME, :IDX;
  IF (IDX IS NOT NULL) THEN
    FOR SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS S
        WHERE S.RDB$INDEX_NAME = :IDX ORDER BY S.RDB$FIELD_POSITION INTO :FLD DO
      COLS = IIF(COLS = '', FLD, COLS || ',' || FLD);
  SUSPEND;
END^

-- Makes a table with the columns DEFS ("NAME definition" entries separated by ";") and the primary
-- key PK (comma-separated columns, '' none), or brings an existing table there: the columns it
-- lacks are added, and a primary key over other columns is made again over these. One statement
-- per table keeps the number of committed metadata changes small.
CREATE OR ALTER PROCEDURE SCHEMA_ENSURE_TABLE (TBL VARCHAR(63), DEFS VARCHAR(8000), PK VARCHAR(1000))
AS
DECLARE VARIABLE REST VARCHAR(8000);
DECLARE VARIABLE DEF VARCHAR(1000);
DECLARE VARIABLE COL VARCHAR(63);
DECLARE VARIABLE I INTEGER;
DECLARE VARIABLE ADDS VARCHAR(8000) = '';
DECLARE VARIABLE OLDNAME VARCHAR(63);
DECLARE VARIABLE OLDCOLS VARCHAR(1000);
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :TBL)) THEN
  BEGIN
    EXECUTE STATEMENT 'CREATE TABLE ' || :TBL || ' (' || REPLACE(:DEFS, ';', ',')
      || IIF(:PK = '', '', ', CONSTRAINT PK_' || :TBL || ' PRIMARY KEY (' || :PK || ')') || ')';
    EXIT;
  END
  REST = DEFS;
  WHILE (TRIM(REST) <> '') DO
  BEGIN
    I = POSITION(';' IN REST);
    IF (I = 0) THEN
    BEGIN
      DEF = TRIM(REST);
      REST = '';
    END
    ELSE
    BEGIN
      DEF = TRIM(SUBSTRING(REST FROM 1 FOR I - 1));
      REST = SUBSTRING(REST FROM I + 1);
    END
    COL = SUBSTRING(DEF FROM 1 FOR POSITION(' ' IN DEF) - 1);
    IF (NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS
                    WHERE RDB$RELATION_NAME = :TBL AND RDB$FIELD_NAME = :COL)) THEN
      ADDS = ADDS || IIF(ADDS = '', '', ', ') || 'ADD ' || DEF;
  END
  IF (ADDS <> '') THEN
    EXECUTE STATEMENT 'ALTER TABLE ' || :TBL || ' ' || :ADDS;
  IF (PK <> '') THEN
  BEGIN
    SELECT P.CNAME, P.COLS FROM SCHEMA_PRIMARY_KEY(:TBL) P INTO :OLDNAME, :OLDCOLS;
    IF (OLDCOLS <> PK) THEN
    BEGIN
      IF (OLDCOLS <> '') THEN
        EXECUTE STATEMENT 'ALTER TABLE ' || :TBL || ' DROP CONSTRAINT ' || :OLDNAME;
      EXECUTE STATEMENT 'ALTER TABLE ' || :TBL || ' ADD CONSTRAINT PK_' || :TBL || ' PRIMARY KEY (' || :PK || ')';
    END
  END
END^

CREATE OR ALTER PROCEDURE SCHEMA_ENSURE_INDEX (IDX VARCHAR(63), DDL VARCHAR(1000))
AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :IDX)) THEN
    EXECUTE STATEMENT :DDL;
END^

SET TERM ; ^

-- Accounts. KCODE is the internal code, USERCODE the code the user sees. DAC is the side: 1 debit
-- and 3 credit accounts are added into their statement line, 2 (credit) and 4 (debit) accounts are
-- deducted from it (accumulated depreciation, sales returns); BLDAC is the side of the line such an
-- account is deducted from. GROUPM1 and GROUPM2 are the four-digit statement groups (GROUPM2 places
-- the account among the statement lines), GROUPM0 the group of ACCDEF3, BPFLG "B" balance sheet or
-- "P" income statement. EXT1_KS, EXT1_A4 and EXT1_A3 name the account's line (REC) of the
-- settlement, A4 and A3 layouts. HOJOSW is "○" when the account has sub-accounts.
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('KAMOKUMST',
  'KCODE VARCHAR(10) NOT NULL; REC INTEGER DEFAULT 0; USERCODE VARCHAR(10); '
  || 'KNAME VARCHAR(100); KKANA VARCHAR(100); DAC INTEGER DEFAULT 0; BLDAC INTEGER DEFAULT 0; '
  || 'USE INTEGER DEFAULT 0; DELFLG INTEGER DEFAULT 0; USEDEF INTEGER DEFAULT 0; '
  || 'GROUPM0 VARCHAR(10); GROUPM1 VARCHAR(10); GROUPM2 VARCHAR(10); GROUPM3 VARCHAR(10); '
  || 'GROUPR1 VARCHAR(10); GROUPR2 VARCHAR(10); BPFLG VARCHAR(1); HOJOSW VARCHAR(2); '
  || 'KEIHKUBU VARCHAR(2); EXT1_KS INTEGER; EXT1_A4 INTEGER; EXT1_A3 INTEGER; '
  || 'TAX_LCODE INTEGER DEFAULT 0; TAX_RCODE INTEGER DEFAULT 0; TAX_NUM INTEGER DEFAULT 0; '
  || 'FUN_LCODE INTEGER DEFAULT 0; FUN_RCODE INTEGER DEFAULT 0; ZEIRITUKBN INTEGER DEFAULT 0; '
  || 'CFCODE INTEGER DEFAULT 0; ACCCLAS INTEGER DEFAULT 0; CLASLOCK INTEGER DEFAULT 0; '
  || 'RTIME TIMESTAMP; XSTR BLOB SUB_TYPE TEXT',
  'KCODE');

-- Sub-accounts. Every account has the row HCODE " " (one blank) for its own figures apart from
-- its sub-accounts.
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('HOJOMST',
  'KCODE VARCHAR(10) NOT NULL; HCODE VARCHAR(10) NOT NULL; HNAME VARCHAR(100); '
  || 'HKANA VARCHAR(100); TAX_LCODE INTEGER DEFAULT 0; TAX_RCODE INTEGER DEFAULT 0; '
  || 'ZEIRITUKBN INTEGER DEFAULT 0; RTIME TIMESTAMP; XSTR BLOB SUB_TYPE TEXT',
  'KCODE,HCODE');

-- Branches: the row SCODE '' is the company itself; BUMEX 1 when the branch keeps departments;
-- SIWAKECOUNT the number of its valid journals.
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('SISETUMST',
  'SCODE VARCHAR(10) NOT NULL; SNAME VARCHAR(100); QM_JIGYOU INTEGER DEFAULT 0; '
  || 'BUMEX INTEGER DEFAULT 0; SIWAKECOUNT INTEGER DEFAULT 0; XSTR BLOB SUB_TYPE TEXT',
  'SCODE');

-- Branch groups and their members.
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('SISETUGROUP',
  'GCODE VARCHAR(10) NOT NULL; GNAME VARCHAR(100)',
  'GCODE');
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('SISETUGROUPLIST',
  'GCODE VARCHAR(10) NOT NULL; SCODE VARCHAR(10) NOT NULL',
  'GCODE,SCODE');

-- Departments: the row BCODE '' stands for "no department" (balance-sheet accounts of a company
-- that keeps departments for the income statement only); "00" is the common department whose
-- figures the allocation spreads over the others.
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('BUMONMST',
  'BCODE VARCHAR(10) NOT NULL; BNAME VARCHAR(100); BKANA VARCHAR(100); '
  || 'XSTR BLOB SUB_TYPE TEXT',
  'BCODE');

-- The departments of each branch.
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('SISETUBUM',
  'SCODE VARCHAR(10) NOT NULL; BCODE VARCHAR(10) NOT NULL',
  'SCODE,BCODE');

-- Department groups and their members.
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('GROUPMST',
  'GCODE VARCHAR(10) NOT NULL; GNAME VARCHAR(100)',
  'GCODE');
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('GROUPLIST',
  'GCODE VARCHAR(10) NOT NULL; BCODE VARCHAR(10) NOT NULL',
  'GCODE,BCODE');

-- System accounts by role name ("現金", "仮払消費税", "仮受消費税", "繰越利益剰余金", "諸口",
-- "受取手形", "割引手形", "裏書手形", ...).
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('ACCDEF2',
  'KNAME VARCHAR(40) NOT NULL; KCODE VARCHAR(10)',
  'KNAME');

-- Names of the account groups (KAMOKUMST.GROUPM0).
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('ACCDEF3',
  'KGROUP VARCHAR(10) NOT NULL; GROUPNAME VARCHAR(100)',
  'KGROUP');

-- Statement lines of the settlement (EXTERKS), A4 (EXTERA4) and A3 (EXTERA3) layouts: a line is
-- placed by its group code KGROUP and its number SUBREC within the group; KNAME1 is the line's
-- caption (empty: the caption of its account).
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('EXTERKS',
  'REC INTEGER NOT NULL; KGROUP VARCHAR(10); SUBREC INTEGER DEFAULT 0; KNAME1 VARCHAR(100)',
  'REC');
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('EXTERA4',
  'REC INTEGER NOT NULL; KGROUP VARCHAR(10); SUBREC INTEGER DEFAULT 0; KNAME1 VARCHAR(100)',
  'REC');
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('EXTERA3',
  'REC INTEGER NOT NULL; KGROUP VARCHAR(10); SUBREC INTEGER DEFAULT 0; KNAME1 VARCHAR(100)',
  'REC');

-- The fixed statement lines (total lines): ARRAYNUM is the line's row in the engine's row array,
-- KGROUP its group code; PLUSNAME its caption (of a profit), MINUSNAME the caption of a loss when
-- MODIFY is 1; KESSAN_USE 1 gives it the caption KESSAN_TEXT in the settlement statements;
-- KESKUBUN the settlement kind it belongs to (0 every kind).
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('ACCTOTALNAME',
  'KGROUP VARCHAR(10) NOT NULL; ARRAYNUM INTEGER DEFAULT 0; PLUSNAME VARCHAR(100); '
  || 'MINUSNAME VARCHAR(100); MODIFY INTEGER DEFAULT 0; KESSAN_USE INTEGER DEFAULT 0; '
  || 'KESSAN_TEXT VARCHAR(100); KESKUBUN INTEGER DEFAULT 0',
  'KGROUP');
