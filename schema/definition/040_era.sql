-- Definition database: the Japanese eras, read newest first (by YEAROFFSET). An empty table makes
-- the program use its five built-in eras; the installation fills it.
CREATE TABLE GENGO (
  GNAME VARCHAR(10) NOT NULL,
  GSIGN VARCHAR(2) NOT NULL,
  STARTDATE DATE NOT NULL,
  YEAROFFSET INTEGER NOT NULL,
  CONSTRAINT PK_GENGO PRIMARY KEY (GNAME)
);
