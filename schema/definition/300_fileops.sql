-- Definition database: file and folder operations on the database server's own file system.
--
-- The bodies are the UDR plugin "ovren_fileops" (udr/ at the top of the source tree), which the
-- engine loads from <firebird root>/plugins/udr/libovren_fileops.so; the engine loads it already
-- when these procedures are created, so the plugin must be installed first (scripts/install-udr).
-- Every path must lie inside the data root configured for the plugin (see udr/README.md): a path
-- outside it, or with a ".." part, is refused with WBOOL 0 and an empty SHORTNAME.
-- Each procedure answers one row; WBOOL is 1 when the operation was done or the test is true.

-- MODE "FEXIST": FILEPATH1 is a file; "FCOPY": copy FILEPATH1 to FILEPATH2 (replacing it);
-- "FDEL": delete the file FILEPATH1. Any other mode does nothing and answers 0.
CREATE PROCEDURE FILEOPERATION (
  MODE VARCHAR(32) CHARACTER SET UTF8,
  FILEPATH1 VARCHAR(1024) CHARACTER SET UTF8,
  FILEPATH2 VARCHAR(1024) CHARACTER SET UTF8)
RETURNS (WBOOL INTEGER)
EXTERNAL NAME 'ovren_fileops!fileoperation' ENGINE UDR;

-- MODE "DEXIST": FILEPATH1 is a folder; "MKDIR": create it with its missing parents; "RMDIR":
-- remove it with its contents (never the data root itself). Any other mode answers 0.
CREATE PROCEDURE DIRECTORYTEST (
  MODE VARCHAR(32) CHARACTER SET UTF8,
  FILEPATH1 VARCHAR(1024) CHARACTER SET UTF8)
RETURNS (WBOOL INTEGER)
EXTERNAL NAME 'ovren_fileops!directorytest' ENGINE UDR;

-- This file system has no short (8.3) names: SHORTNAME is LONGNAME as the server resolves it.
CREATE PROCEDURE LONGTOSHORTFILENAME (
  LONGNAME VARCHAR(1024) CHARACTER SET UTF8)
RETURNS (SHORTNAME VARCHAR(1024) CHARACTER SET UTF8)
EXTERNAL NAME 'ovren_fileops!longtoshortfilename' ENGINE UDR;
