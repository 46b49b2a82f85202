-- File-management database: files carried between this computer and the data server as blobs,
-- keyed by a transfer key of the operator.
CREATE TABLE FILETRANS (
  CONTENT_ID VARCHAR(100) NOT NULL,
  CONTENT BLOB SUB_TYPE BINARY,
  CONSTRAINT PK_FILETRANS PRIMARY KEY (CONTENT_ID)
);
