-- Company database: what adding a child data set into its consolidated parent reads and writes
-- besides the tables of the earlier scripts: the individual costs' carry-forward kind and their
-- opening amounts per account, the operator who last changed an account or sub-account, the
-- sub-account's tax count, the account group in the account view, and the trigger on the
-- earlier-year figures that the parent's clearing switches off around its bulk reset.

EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('KOBETU',
  'KOBETUCODE VARCHAR(10) NOT NULL; KURIKOSIKUBUN INTEGER DEFAULT 0',
  'KOBETUCODE');

-- Opening amounts of an individual cost per account (internal account code).
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('KOBETU_KAMOKU',
  'KOBETUCODE VARCHAR(10) NOT NULL; KCODE VARCHAR(10) NOT NULL; KAISIZAN NUMERIC(18,4) DEFAULT 0',
  'KOBETUCODE,KCODE');

EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('KAMOKUMST',
  'KCODE VARCHAR(10) NOT NULL; OPCODE INTEGER DEFAULT 0',
  'KCODE');

EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('HOJOMST',
  'KCODE VARCHAR(10) NOT NULL; HCODE VARCHAR(10) NOT NULL; TAX_NUM INTEGER DEFAULT 0; '
  || 'OPCODE INTEGER DEFAULT 0',
  'KCODE,HCODE');

CREATE OR ALTER VIEW KAMOKU_VIEW (SCODE, BCODE, KCODE, HCODE, USERCODE, KNAME, HNAME, BPFLG, DAC,
                                  GROUPM1, GROUPM2, GROUPM0) AS
SELECT SZ.SCODE, SZ.BCODE, SZ.KCODE, SZ.HCODE, KM.USERCODE, KM.KNAME, HM.HNAME, KM.BPFLG, KM.DAC,
       KM.GROUPM1, KM.GROUPM2, KM.GROUPM0
FROM KAMOKU_SZ SZ
INNER JOIN KAMOKUMST KM ON (SZ.KCODE = KM.KCODE)
LEFT JOIN HOJOMST HM ON (SZ.KCODE = HM.KCODE AND SZ.HCODE = HM.HCODE);

-- The accounting product keeps its derived figures up to date from here; this database derives
-- none, so the trigger only has to exist for the clearing to switch it off and on.
SET TERM ^ ;
CREATE OR ALTER TRIGGER KAKOZAN_AFTER_UPDATE FOR KAKOZAN ACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
END^
SET TERM ; ^
