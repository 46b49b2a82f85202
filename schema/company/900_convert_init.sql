-- Company database, initial database of the conversion of old data: what the conversion's
-- finishing step reads and writes besides the tables of the other scripts. The tables, triggers,
-- indexes and foreign keys the conversion switches are made by the applier from the conversion's
-- own lists.
-- @if CONVERT_INIT

-- Menu entries of the operators: the class of the screen and its options.
CREATE TABLE OPMENU (
  REC INTEGER NOT NULL,
  OPCODE INTEGER DEFAULT 0,
  CAPTION VARCHAR(100),
  CLASS VARCHAR(100),
  OPTIONS VARCHAR(200),
  CONSTRAINT PK_OPMENU PRIMARY KEY (REC)
);

-- Detail statements whose classification and work texts the conversion trims.
CREATE TABLE UTIWAKE06 (
  REC INTEGER NOT NULL,
  KUBUN VARCHAR(100),
  CONSTRAINT PK_UTIWAKE06 PRIMARY KEY (REC)
);
CREATE TABLE UTIWAKE12 (
  REC INTEGER NOT NULL,
  KUBUN VARCHAR(100),
  CONSTRAINT PK_UTIWAKE12 PRIMARY KEY (REC)
);
CREATE TABLE UTIWAKE14 (
  REC INTEGER NOT NULL,
  KINMU VARCHAR(100),
  CONSTRAINT PK_UTIWAKE14 PRIMARY KEY (REC)
);
CREATE TABLE UTIWAKE15A (
  REC INTEGER NOT NULL,
  KUBUN VARCHAR(100),
  CONSTRAINT PK_UTIWAKE15A PRIMARY KEY (REC)
);

-- Real estate of the blue return: kind, use, location and lessor's address, the addresses laid
-- out in two display lines.
CREATE TABLE AO_FUDOUSAN (
  REC INTEGER NOT NULL,
  KUBUN VARCHAR(100),
  YOUTO VARCHAR(100),
  SHOZAITI VARCHAR(200),
  TINSYAKU VARCHAR(200),
  CONSTRAINT PK_AO_FUDOUSAN PRIMARY KEY (REC)
);

-- Statement of changes in net assets of medical corporations: rows in their display order NUM.
CREATE TABLE MK_JYUNSHISAN_HENDO (
  REC INTEGER NOT NULL,
  NUM INTEGER DEFAULT 0,
  JIYUU VARCHAR(100),
  CONSTRAINT PK_MK_JYUNSHISAN_HENDO PRIMARY KEY (REC)
);

SET TERM ^ ;

-- A text without its leading and trailing blanks, half- and full-width.
CREATE OR ALTER FUNCTION F_LRTrim (S VARCHAR(4000)) RETURNS VARCHAR(4000)
AS
BEGIN
  WHILE (S STARTING WITH ' ' OR S STARTING WITH '　') DO
    S = SUBSTRING(S FROM 2);
  WHILE (S <> '' AND RIGHT(S, 1) IN (' ', '　')) DO
    S = LEFT(S, CHAR_LENGTH(S) - 1);
  RETURN S;
END^

-- Sets every generator from the highest key of its table after rows were loaded with the
-- triggers off: SIWAKEnn_GEN from the journals of the branch nn (one pass over the journal), and
-- every "<table>_REC_GEN" (SIWAKE_REC_GEN among them) from its table's REC.
CREATE OR ALTER PROCEDURE INIT_GENERATOR
AS
DECLARE VARIABLE GEN VARCHAR(63);
DECLARE VARIABLE TBL VARCHAR(63);
DECLARE VARIABLE V BIGINT;
DECLARE VARIABLE CUR BIGINT;
BEGIN
  FOR SELECT IIF(COALESCE(SCODE, '') = '', '00', SCODE), MAX(SWKREC) FROM SIWAKE GROUP BY 1
      INTO :TBL, :V DO
  BEGIN
    GEN = 'SIWAKE' || TBL || '_GEN';
    IF (V IS NOT NULL AND EXISTS (SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :GEN)) THEN
    BEGIN
      EXECUTE STATEMENT 'SELECT GEN_ID(' || GEN || ', 0) FROM RDB$DATABASE' INTO :CUR;
      IF (V > CUR) THEN
        EXECUTE STATEMENT 'SELECT GEN_ID(' || GEN || ', ' || (V - CUR) || ') FROM RDB$DATABASE' INTO :CUR;
    END
  END
  FOR SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS
      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND TRIM(RDB$GENERATOR_NAME) LIKE '%\_REC\_GEN' ESCAPE '\'
      INTO :GEN DO
  BEGIN
    V = NULL;
    TBL = LEFT(GEN, CHAR_LENGTH(GEN) - 8);
    IF (EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS
                WHERE RDB$RELATION_NAME = :TBL AND RDB$FIELD_NAME = 'REC')) THEN
      EXECUTE STATEMENT 'SELECT MAX(REC) FROM ' || TBL INTO :V;
    IF (V IS NOT NULL) THEN
      EXECUTE STATEMENT 'SELECT GEN_ID(' || GEN || ', ' || V || ' - GEN_ID(' || GEN || ', 0)) FROM RDB$DATABASE'
        INTO :V;
  END
END^

SET TERM ; ^
-- @endif
