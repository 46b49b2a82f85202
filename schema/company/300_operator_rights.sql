-- Company database: which branches an operator may use, the operator's default branch, and the
-- operators working in the data with the job they run.
--
-- OPCODE is the operator key group x 10000 + operator code, as the definition database has it.

-- One row per branch the operator may use (SCODE as in SISETUMST).
CREATE TABLE OPLICENSE (
  OPCODE INTEGER NOT NULL,
  SCODE VARCHAR(10) NOT NULL,
  CONSTRAINT PK_OPLICENSE PRIMARY KEY (OPCODE, SCODE)
);

-- The branch (facility of medical data) the operator normally works in.
CREATE TABLE OPDEFSISETU (
  OPCODE INTEGER NOT NULL,
  SCODE VARCHAR(10) NOT NULL,
  CONSTRAINT PK_OPDEFSISETU PRIMARY KEY (OPCODE)
);

-- Operation history: a row while an operator has a dialog of the data open (JOBNAME is the
-- dialog's caption); rows left behind by a restored backup are removed after the restore.
CREATE TABLE OPINF (
  OPCODE INTEGER NOT NULL,
  JOBNAME VARCHAR(100),
  PCNAME VARCHAR(100),
  OPENTIME TIMESTAMP
);

CREATE INDEX IX_OPINF ON OPINF (OPCODE, JOBNAME);
