// The journal writer's row checks: period, audit, approval, individual cost, branch, both sides'
// accounts and tax codes, rates, amount and texts, each with its error number and its message in
// the wording of rows entered on a screen or set from outside.
#include "consolidation/z5SiwakeIO.h"
#include "consolidation/z5SiwakeIO_p.h"

#include <algorithm>

#include "core/DataModule.h"
#include "core/uAccDateCmp.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccTaxCmp.h"
#include "platform/ibx/ibx.h"

using platform::ibx::TIBQuery;

// Checks one journal row and completes it in place before it is stored. TestSiwake runs
// CheckSiwake inside Operation; CheckSiwake goes through the period, audit, approval, cost,
// branch, account, tax, amount and text checks and stops at the first refusal with its number and
// message. For a row already stored, this struct holds the codes and names read back from the
// database, so that CheckKamokuSide can tell which names have gone stale. Corrections made before
// a refusal stay in the row. IsYuukoKobetuGenkaSiwake relies on the account groups the row
// carries, so it belongs after the check.
struct TSiwakeWrite::TStoredCodes {
    struct Side {
        QString USERCODE, HCODE, BCODE, KNAME, HNAME, BNAME;
    };
    Side L, R;
};

namespace {

// Blank or non-numeric text gives 0, so a missing tax code goes on through the checks as code 0.
Integer taxCode(const QString& AText) { return trimSiwakeCode(AText).toInt(); }

// The largest amount a journal holds: ten digits.
const Currency kMaxKingaku = Currency(9999999999LL);

} // namespace

// ACondition becomes part of the SQL text after the last AND, so it must be a complete condition;
// the two codes travel as parameters.
Integer TSiwakeWrite::CountKamokuSz(const QString& ASCODE, const QString& AUC_KCODE, const QString& ACondition) {
    TIBQuery& q = Statement(QStringList{QStringLiteral("SELECT COUNT(K.SCODE) AS RECCNT FROM KAMOKU_SZ K"),
                                        QStringLiteral("INNER JOIN KAMOKUMST KM ON (K.KCODE=KM.KCODE)"),
                                        QStringLiteral("WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND ") + ACondition}
                                .join(QLatin1Char('\n')));
    q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
    q.ParamByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
    q.ExecQuery();
    const Integer count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    q.Close();
    return count;
}

// All refusals here share one number, 11 for debit and 21 for credit; only the message tells them
// apart. The codes and names are written to the row before the sub-account and department tests,
// so a row refused by those is already changed.
bool TSiwakeWrite::CheckKamokuSide(TSWKREC& ASWKREC, bool ADebit, const TStoredCodes& AStored, Integer& AErrNo,
                                   QString& AErrMsg) {
    TSwkBalance& s = ADebit ? ASWKREC.LK : ASWKREC.RK;
    const TStoredCodes::Side& stored = ADebit ? AStored.L : AStored.R;
    const QString side = ADebit ? QStringLiteral("借方") : QStringLiteral("貸方");
    // The callers' texts start with a particle because the side's name is put in front of them.
    auto fail = [&](const QString& AInput, const QString& AKousin) {
        AErrNo = ADebit ? 11 : 21;
        AErrMsg = side + (WriteType == wtInput ? AInput : AKousin);
        return false;
    };

    // The branch's array answers when it was loaded for this row's branch (an import reloads it
    // at each change of branch); otherwise the database is asked.
    const bool fromArray = FArrayBranch && *FArrayBranch == ASWKREC.SCODE && FKamokuCount > 0;
    if (!(fromArray ? ArrayKamokuRec(s.BCODE, s.KCODE, s.HCODE) : ReadKamokuRec(ASWKREC.SCODE, s.BCODE, s.KCODE, s.HCODE)))
        return fail(QStringLiteral("の科目コードが見つかりません。"), QStringLiteral("の科目コードの設定が不正です。"));
    // This is a reference into the shared record, which the lookup for the other side overwrites,
    // so everything needed is copied into the row here.
    const TBALANCE& found = FKMKREC;
    s.KGROUP = found.KAMOKU.GROUPM1;
    s.SIKIN = ADebit ? found.KAMOKU.FUN_LCODE : found.KAMOKU.FUN_RCODE;
    s.HCODE = found.HOJO.HCODE;
    s.BCODE = found.BUMON.BCODE;

    // A stored row keeps the names it was given unless its codes or names changed since.
    if (ASWKREC.REC == 0) {
        s.KNAME = found.KAMOKU.KNAME;
        s.HNAME = found.HOJO.HNAME;
        s.BNAME = found.BUMON.BNAME;
    } else {
        // The row's KCODE is compared with the stored USERCODE, the code as the user knows it. If
        // 111 was stored and the row now says 112, the name is taken afresh even though the row
        // still carries the old one.
        if (s.KNAME != stored.KNAME || s.KCODE != stored.USERCODE) s.KNAME = found.KAMOKU.KNAME;
        // The account counts here too: the same sub-account code under another account is another
        // sub-account.
        if (s.HNAME != stored.HNAME || s.KCODE != stored.USERCODE || s.HCODE != stored.HCODE)
            s.HNAME = found.HOJO.HNAME;
        if (s.BNAME != stored.BNAME || s.BCODE != stored.BCODE) s.BNAME = found.BUMON.BNAME;
    }

    // True counts the entries without a department, false those with a department but no
    // sub-account. A blank code is held in the table as one space.
    const auto count = [&](bool ASubAccounts) {
        if (fromArray) return ArrayCountKamokuSz(s.KCODE, ASubAccounts);
        return CountKamokuSz(ASWKREC.SCODE, s.KCODE,
                             ASubAccounts ? QStringLiteral("(K.BCODE=' ')") : QStringLiteral("(K.HCODE=' ') AND (K.BCODE<>' ')"));
    };
    // This count has no condition on the sub-account, so the account's own entry is in it: 1 means
    // the account alone, and 2 or more means a sub-account must be chosen. The department count
    // below leaves that entry out, so there 1 is enough.
    if (count(true) > 1 && trimSiwakeCode(s.HCODE).isEmpty())
        return fail(QStringLiteral("の補助コードを入力してください。"), QStringLiteral("の補助コードの設定が不正です。"));
    if (count(false) >= 1 &&
        trimSiwakeCode(s.BCODE).isEmpty())
        return fail(QStringLiteral("の部門コードが見つかりません。"), QStringLiteral("の部門コードの設定が不正です。"));
    return true;
}

// The error number is the side's base plus the failed rule's offset: 12 to 16 for debit, 22 to 26
// for credit.
bool TSiwakeWrite::CheckTaxSide(TSWKREC& ASWKREC, bool ADebit, Integer& AErrNo, QString& AErrMsg) {
    TSwkBalance& s = ADebit ? ASWKREC.LK : ASWKREC.RK;
    TSwkBalance& other = ADebit ? ASWKREC.RK : ASWKREC.LK;
    const Integer base = ADebit ? 10 : 20;
    auto fail = [&](Integer AOffset, const QString& AMessage) {
        AErrNo = base + AOffset;
        AErrMsg = AMessage;
        return false;
    };

    Integer code = taxCode(s.TAXCODE);
    fnNormalizeTaxCode(code);
    // Written back before the lookup, so even a refused row holds the normalised code.
    s.TAXCODE = QString::number(code);
    QString groupName, name;
    Integer sinkoku = 0, uh = 0, dc = 0;
    if (!fnGetTaxKbn(code, groupName, name, sinkoku, uh, dc)) {
        const QString side = ADebit ? QStringLiteral("借方") : QStringLiteral("貸方");
        return fail(2, side + (WriteType == wtInput ? QStringLiteral("の消費税コードを確認してください。")
                                                    : QStringLiteral("の消費税コードの設定が不正です。")));
    }
    s.TAXDC = dc;
    s.TAXUH = uh;

    // The rules may correct a code as they refuse it; the row keeps the correction.
    QString message;
    if (!fnCheckKamokuTaxCode(message, s.KCODE, code)) return fail(3, message);
    // During the debit pass the credit code is still as it was entered; it is normalised only when
    // its own side is checked.
    Integer counter = taxCode(other.TAXCODE);
    if (!fnCheckAiteTaxCode(message, s.KCODE, counter)) {
        other.TAXCODE = QString::number(counter);
        return fail(4, message);
    }
    if (!fnCheckSyokuchiTaxCode(message, s.KCODE, code)) {
        s.TAXCODE = QString::number(code);
        return fail(5, message);
    }
    if (!fnCheckTokuteiKazeiSiire(message, code, ASWKREC.OLDRATE, ASWKREC.HIZUKE)) {
        s.TAXCODE = QString::number(code);
        return fail(6, message);
    }
    return true;
}

bool TSiwakeWrite::CheckSiwake(TSWKREC& ASWKREC, Integer& AErrNo, QString& AErrMsg) {
    AErrNo = 0;
    AErrMsg.clear();
    auto fail = [&](Integer ANo, const QString& AInput, const QString& AKousin) {
        AErrNo = ANo;
        AErrMsg = WriteType == wtInput ? AInput : AKousin;
        return false;
    };

    TStoredCodes stored;
    // REC 0 is a new row with nothing to compare. If the stored row is no longer found, the struct
    // stays blank and any name or code in the row counts as changed.
    if (ASWKREC.REC != 0) {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(QStringLiteral("SELECT KCODE,USERCODE,HCODE,BCODE,KNAME,HNAME,BNAME,R_KCODE,R_USERCODE,R_HCODE,"
                                "R_BCODE,R_KNAME,R_HNAME,R_BNAME FROM SIWAKE_VIEW\nWHERE REC=:REC"));
        q.ParamByName(QStringLiteral("REC")).setInteger(ASWKREC.REC);
        q.ExecQuery();
        if (!q.Eof()) {
            // Both sides come from the same record: the debit columns have no prefix, the credit
            // ones start with R_, as in KNAME and R_KNAME.
            auto read = [&q](TStoredCodes::Side& ASide, const QString& APrefix) {
                auto f = [&](const char* AName) { return q.FieldByName(APrefix + QLatin1String(AName)).AsString(); };
                ASide.HCODE = f("HCODE");
                ASide.BCODE = f("BCODE");
                ASide.KNAME = f("KNAME");
                ASide.HNAME = f("HNAME");
                ASide.BNAME = f("BNAME");
                ASide.USERCODE = f("USERCODE");
            };
            read(stored.L, QString());
            read(stored.R, QStringLiteral("R_"));
        }
        q.Close();
    }

    // Period. A date outside the year has no period, and dates before the input start or after
    // the year's end are closed.
    const Integer kikan =
        fnGetKikanNo(AccInf.SIME, ASWKREC.KESSAN, AccInf.KISHU, AccInf.KIMATU, ASWKREC.HIZUKE);
    // With ACCTIME set, period 3 becomes 19. Without it, a closing entry dated on the year's last
    // day gets 16, and any other row keeps its period number.
    Integer mnum = kikan;
    if (SysDef.ACCTIME > 0)
        mnum = kikan + 16;
    else if (ASWKREC.KESSAN == 1 && SameDate(ASWKREC.HIZUKE, AccInf.KIMATU))
        mnum = 16;
    // The time of day is dropped, so a row stamped in the afternoon of the year's last day is
    // still inside the year.
    const TDateTime day = DateOf(ASWKREC.HIZUKE);
    if (kikan == -1 || day < DateOf(AccInf.KAISI) || day > DateOf(AccInf.KIMATU))
        return fail(1, QStringLiteral("日付が会計期間外または、決算区分の指定が不正です。"),
                    QStringLiteral("日付が会計期間外または、決算区分の設定が不正です。"));
    // Set only after the date has passed: a period of -1 with ACCTIME set would give 15, which
    // looks like a real number.
    ASWKREC.MNUM = mnum;

    if (AccInf.KANSA_LOCK == 1 && !SysDef.OPAccount && SysDef.OPLevel != 9) {
        if (ASWKREC.CTIME > 0)
            return fail(2, QStringLiteral("監査済みの仕訳は訂正できません。"),
                        QStringLiteral("監査済みの仕訳が設定されました。"));
        // A row not audited itself may still fall on an audited date. Without a data module this
        // test is skipped.
        if (DM && DM->IsKansaZumiHizuke(ASWKREC.HIZUKE, ASWKREC.KESSAN))
            return fail(3, QStringLiteral("監査済みの日付は入力できません。"),
                        QStringLiteral("日付に監査済みの日付が設定されました。"));
    }

    // The consolidation import switches this test off, because its rows arrive with their
    // approvals.
    if (SiwakeTestItem.Syounin && ASWKREC.SYOUNIN_HIZUKE > 0)
        return fail(40, QStringLiteral("承認済みの仕訳は訂正できません。"), QStringLiteral("承認済みの仕訳が設定されました。"));

    if (SiwakeTestItem.KobetuGenka && AccInf.KobetuGenka_Use == 1 && ASWKREC.SNUM != 0) {
        // The cap keeps the index within the first four lengths; a negative mode turns into a huge
        // unsigned number and so ends at 3 as well.
        const std::size_t mode = std::min<std::size_t>(std::size_t(AccInf.KobetuGenkaLenMode), 3);
        const QString code = fnZeroPad(QString::number(ASWKREC.SNUM), KobetuGenkaCodeLengths[mode]);
        if (!IsKobetuGenkaCode(code)) {
            // Called for the number and message only, so that the user's own term can replace the
            // standard one before returning.
            fail(4, QStringLiteral("個別原価コードが見つかりません。"), QStringLiteral("個別原価コードの設定が不正です。"));
            if (!AccInf.KobetuGenkaAlias.isEmpty())
                AErrMsg.replace(QStringLiteral("個別原価"), AccInf.KobetuGenkaAlias);
            return false;
        }
    }

    // Only a blank code is refused here; the import looks up whether the branch is registered by
    // itself.
    if (AccInf.SITEN_KANRI == 1 && trimSiwakeCode(ASWKREC.SCODE).isEmpty()) {
        fail(5, QStringLiteral("本・支店コードが不正です。データを選択し直してください。"),
             QStringLiteral("本・支店コードが不正です。"));
        if (AccInf.DATATYPE == 3) AErrMsg.replace(QStringLiteral("本・支店"), QStringLiteral("施設"));
        return false;
    }

    // Debit is finished before credit starts, so a row wrong on both sides reports the debit
    // error.
    for (const bool debit : {true, false}) {
        if (SiwakeTestItem.Kamoku && !CheckKamokuSide(ASWKREC, debit, stored, AErrNo, AErrMsg)) return false;
        if (SiwakeTestItem.TaxKbn && !CheckTaxSide(ASWKREC, debit, AErrNo, AErrMsg)) return false;
    }

    // A rate on one side only is no conflict; both sides must carry one before their kinds are
    // compared.
    if (ASWKREC.LK.RIT > Currency(0) && ASWKREC.RK.RIT > Currency(0) &&
        ASWKREC.LK.ZEIRITUKBN != ASWKREC.RK.ZEIRITUKBN) {
        AErrNo = 41;
        AErrMsg = QStringLiteral("借方と貸方の消費税率が違います。");
        return false;
    }
    if (!fnCheckKoujoWariai(taxCode(ASWKREC.LK.TAXCODE), taxCode(ASWKREC.RK.TAXCODE))) {
        AErrNo = 42;
        AErrMsg = QStringLiteral("借方・貸方消費税コードで仕入税額控除の割合が違います。");
        return false;
    }
    if (ASWKREC.LK.RIT == Currency(0) && ASWKREC.RK.RIT == Currency(0))
        ASWKREC.OLDRATE = fnGetZeirituIdx(0, ASWKREC.HIZUKE);

    if (SiwakeTestItem.Kingaku) {
        // Amounts from 1 to 9999999999 pass. A fraction such as 0.5 is refused with the same words
        // as zero, and all amount errors share number 31.
        if (ASWKREC.KINGAKU < Currency(1)) {
            if (ASWKREC.KINGAKU < Currency(0))
                return fail(31, QStringLiteral("マイナス金額は入力できません。"),
                            QStringLiteral("金額にマイナス値が設定されました。"));
            return fail(31, QStringLiteral("金額を入力してください。"),
                        QStringLiteral("金額の設定が不正です。（０円 または null）"));
        }
        if (ASWKREC.KINGAKU > kMaxKingaku)
            return fail(31, QStringLiteral("金額桁数がオーバーしています。"),
                        QStringLiteral("金額の設定が不正です。（桁数オーバー）"));
    }

    if (SiwakeTestItem.Tekiyo) {
        // The source is a temporary copy because the result goes into the same field.
        pcDeleteCtrlChars(QString(ASWKREC.TEKTEXT), ASWKREC.TEKTEXT);
        pcDeleteCtrlChars(QString(ASWKREC.TORTEXT), ASWKREC.TORTEXT);
    }
    return true;
}

// The import calls this for each row it may store, before the tax calculation and PutSiwake, since
// those work on the row as corrected here.
bool TSiwakeWrite::TestSiwake(TSWKREC& ASWKREC, Integer& AErrNo, QString& AErrMsg) {
    return Operation("TestSiwake", true, [&] { return CheckSiwake(ASWKREC, AErrNo, AErrMsg); });
}

// False is no refusal: the cost number has been cleared because neither account takes one, and the
// import stores the row all the same.
bool TSiwakeWrite::IsYuukoKobetuGenkaSiwake(TSWKREC& ASWKREC) {
    if (AccInf.KobetuGenka_Use == 0 || (AccInf.KobetuGenka_Use == 1 && ASWKREC.SNUM == 0)) return true;
    const QString from = IsOemEdition(OemEdition) ? QStringLiteral("5510") : QStringLiteral("4100");
    const QString to = QStringLiteral("5880");
    // The groups are compared as text, which matches numeric order only for codes of equal length.
    // From 4100, groups 1110 and 5600 keep the number, while 1110 and 6100 lose it.
    auto inRange = [&](const QString& AGroup) { return AGroup >= from && AGroup <= to; };
    if (inRange(ASWKREC.LK.KGROUP) || inRange(ASWKREC.RK.KGROUP)) return true;
    ASWKREC.SNUM = 0;
    return false;
}
