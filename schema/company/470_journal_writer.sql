-- Company database: what the journal row writer reads besides the chart of accounts of
-- 400_accounts.sql: the partner and bank details kept on a sub-account (closing and payment days,
-- limits, bill and loan terms, addresses and accounts), and the individual costs (projects) whose
-- code a journal may carry in its voucher number.

EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('HOJOMST',
  'KCODE VARCHAR(10) NOT NULL; HCODE VARCHAR(10) NOT NULL; REC INTEGER DEFAULT 0; '
  || 'BPFLG VARCHAR(1); SIME INTEGER DEFAULT 0; SAITO INTEGER DEFAULT 0; CODATE INTEGER DEFAULT 0; '
  || 'GENDO NUMERIC(18,4) DEFAULT 0; WARIAISW INTEGER DEFAULT 0; WARI1 NUMERIC(18,4) DEFAULT 0; '
  || 'WARI2 NUMERIC(18,4) DEFAULT 0; WARI3 NUMERIC(18,4) DEFAULT 0; TEGATA INTEGER DEFAULT 0; '
  || 'YOKKMK VARCHAR(10); YOKHOJ VARCHAR(10); ADDRESS VARCHAR(200); KOUZA VARCHAR(100); '
  || 'BANK VARCHAR(100); SITEN VARCHAR(100); KANKEI VARCHAR(100); TORIHIK VARCHAR(100); '
  || 'RIRITU NUMERIC(18,4) DEFAULT 0; RIYUU VARCHAR(200); TANPO VARCHAR(200); YOUTO VARCHAR(200); '
  || 'FURIKOMI VARCHAR(100); KARINAME VARCHAR(100); KARIDADD VARCHAR(200)',
  'KCODE,HCODE');

-- Individual costs: KOBETUCODE is the key the cost tables refer to, KOBETUCODESTR the code as a
-- journal's voucher number shows it (3 to 6 digits, as the data set's code length says).
EXECUTE PROCEDURE SCHEMA_ENSURE_TABLE('KOBETU',
  'KOBETUCODE VARCHAR(10) NOT NULL; KOBETUCODESTR VARCHAR(10); KOBETUNAME VARCHAR(100)',
  'KOBETUCODE');
