-- Company database: what making a child data set for distributed input resets besides the tables
-- of 410_balances.sql: the budget columns of the period sums and the numbering of the
-- trial-balance snapshots (KS_SISAN).

EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('KAMOKU_MS',
  'BYOSOKU NUMERIC(18,4) DEFAULT 0; RYOSAN NUMERIC(18,4) DEFAULT 0', '');

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'KSSISAN_GEN')) THEN
    EXECUTE STATEMENT 'CREATE GENERATOR KSSISAN_GEN';
END^
SET TERM ; ^
