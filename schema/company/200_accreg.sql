-- Typed settings of a company data set: one text value per group and code with its type name
-- ("文字", "論理", "日付", "整数", "金額", "実数", "日時"), and the blob part for pictures and memos.
CREATE TABLE ACCREG (
    AGROUP VARCHAR(64) NOT NULL,
    ACODE  VARCHAR(64) NOT NULL,
    ATYPE  VARCHAR(16),
    ATEXT  VARCHAR(4000),
    CONSTRAINT PK_ACCREG PRIMARY KEY (AGROUP, ACODE)
);

-- FTYPE: "画像" (bitmap file bytes), "画Ｊ" (JPEG file bytes), "メモ" (CP932 text, CR LF lines).
CREATE TABLE ACCREG_BLOB_BINARY (
    FGROUP VARCHAR(64) NOT NULL,
    FKEY   VARCHAR(64) NOT NULL,
    FTYPE  VARCHAR(16),
    FVALUE BLOB SUB_TYPE BINARY,
    CONSTRAINT PK_ACCREG_BLOB_BINARY PRIMARY KEY (FGROUP, FKEY)
);

-- The company profile, typed like ACCREG (group "法人概要" holds the corporate form).
CREATE TABLE MSD_HOUKOKU (
    MDGROUP VARCHAR(64) NOT NULL,
    MDCODE  VARCHAR(64) NOT NULL,
    MDTYPE  VARCHAR(16),
    MDTEXT1 VARCHAR(4000),
    CONSTRAINT PK_MSD_HOUKOKU PRIMARY KEY (MDGROUP, MDCODE)
);
