-- Company database, medical-corporation variant: what its statements read besides the tables of
-- the standard variant.
--
-- The total-line table ACCTOTALNAME carries the business divisions a line belongs to: QM_JIGYOU is
-- a bit set of the divisions 1, 2, 4 and 8 and of 16, the statement of the whole corporation (the
-- facilities' SISETUMST.QM_JIGYOU holds one division bit each, 16 for the head office).
-- @if MEDICAL
SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS
                  WHERE RDB$RELATION_NAME = 'ACCTOTALNAME' AND RDB$FIELD_NAME = 'QM_JIGYOU')) THEN
    EXECUTE STATEMENT 'ALTER TABLE ACCTOTALNAME ADD QM_JIGYOU INTEGER DEFAULT 0';
END^
SET TERM ; ^
-- @endif
