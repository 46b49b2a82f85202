-- The consumption-tax master: one row per tax code with its group (仮受, 仮払, ...), return class
-- (TAX_HOUSIKI), 仮受/仮払 class (TAX_UH: 1 仮受, 2 仮払, 0 neither) and debit/credit class.
CREATE TABLE TAXMST (
  TAX_CODE INTEGER NOT NULL,
  TAX_REC INTEGER DEFAULT 0,
  TAX_GNAM VARCHAR(20),
  TAX_NAME VARCHAR(60),
  TAX_HOUSIKI INTEGER DEFAULT 0,
  TAX_UH INTEGER DEFAULT 0,
  TAX_DAC INTEGER DEFAULT 0,
  TAX_NAME2 VARCHAR(60),
  CONSTRAINT PK_TAXMST PRIMARY KEY (TAX_CODE)
);
