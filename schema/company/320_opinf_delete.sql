-- Closes an operator's operation-history rows of a job: the dialog calls it with its caption as
-- the job name, before it records a new opening (state "エラー終了") and when it closes
-- ("正常終了"). The state text is accepted; the rows go either way.
SET TERM ^ ;
CREATE OR ALTER PROCEDURE OPINF_DELETE (OPCODE INTEGER, JOBNAME VARCHAR(100), STATE VARCHAR(20))
AS
BEGIN
  DELETE FROM OPINF WHERE OPCODE = :OPCODE AND JOBNAME = :JOBNAME;
END^
SET TERM ; ^
