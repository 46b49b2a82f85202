-- Company database: the access log of the My Number information (the number and its management
-- password themselves live encoded in ACCREG, group "基本設定", codes "＃USE", "＃KEY", "＃VALUE").
--
-- One row per event. The time stamp, the serial number and the operator code identify an entry:
-- a second entry under the same three is refused and written again under a new time stamp.
CREATE TABLE MYNUMBER_LOG (
  FHIZUKE TIMESTAMP NOT NULL,
  FSERIAL VARCHAR(40) NOT NULL,
  FOPCODE VARCHAR(20) NOT NULL,
  FOPNAME VARCHAR(100),
  FHOST VARCHAR(60),
  FSTATE INTEGER DEFAULT 0,
  FPROCNAME VARCHAR(40),
  FCOMMENT VARCHAR(100),
  CONSTRAINT PK_MYNUMBER_LOG PRIMARY KEY (FHIZUKE, FSERIAL, FOPCODE)
);
