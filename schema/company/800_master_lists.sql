-- Company database: the view the account and sub-account lists read. One row per branch,
-- department, account and sub-account in use (KAMOKU_SZ), with the account's group, user code,
-- name, reading, side and tax codes (K...) and the sub-account's name, reading and tax codes
-- (H...); HCODE " " (one blank) is the account's own row apart from its sub-accounts.
CREATE OR ALTER VIEW KAMOKU_VIEW2 (SCODE, BCODE, GROUPM0, KCODE, USERCODE, KNAME, KKANA, BPFLG,
                                   KTAX_LCODE, KTAX_RCODE, KZEIRITUKBN, HCODE, HNAME, HKANA,
                                   HTAX_LCODE, HTAX_RCODE, HZEIRITUKBN) AS
SELECT SZ.SCODE, SZ.BCODE, KM.GROUPM0, SZ.KCODE, KM.USERCODE, KM.KNAME, KM.KKANA, KM.BPFLG,
       KM.TAX_LCODE, KM.TAX_RCODE, KM.ZEIRITUKBN, SZ.HCODE, HM.HNAME, HM.HKANA,
       HM.TAX_LCODE, HM.TAX_RCODE, HM.ZEIRITUKBN
FROM KAMOKU_SZ SZ
INNER JOIN KAMOKUMST KM ON (SZ.KCODE = KM.KCODE)
LEFT JOIN HOJOMST HM ON (SZ.KCODE = HM.KCODE AND SZ.HCODE = HM.HCODE);
