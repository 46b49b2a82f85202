-- File-management database: a file of the database server carried into and out of a blob, so that
-- the program can fetch or deliver it through FILETRANS without a file share on the server.
--
-- The bodies are the UDR plugin "ovren_fileops" (udr/ at the top of the source tree); it must be
-- installed before these are created (scripts/install-udr). FILEPATH must lie inside the plugin's
-- data root (see udr/README.md); a path outside it, or through a link, is refused.

-- The file's contents; NULL when the file is refused, missing or unreadable.
CREATE FUNCTION SP_FILETOBLOB (
  FILEPATH VARCHAR(1024) CHARACTER SET UTF8)
RETURNS BLOB SUB_TYPE BINARY
EXTERNAL NAME 'ovren_fileops!filetoblob' ENGINE UDR;

-- Writes CONTENT to FILEPATH, replacing the file only when complete. Answers the bytes written;
-- 0 when there was no content (nothing is written), -1 when the path is refused or the write
-- failed (an existing file is left as it was).
CREATE FUNCTION SP_BLOBTOFILE (
  FILEPATH VARCHAR(1024) CHARACTER SET UTF8,
  CONTENT BLOB SUB_TYPE BINARY)
RETURNS BIGINT
EXTERNAL NAME 'ovren_fileops!blobtofile' ENGINE UDR;
