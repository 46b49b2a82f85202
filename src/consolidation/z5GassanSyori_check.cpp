// Checks of a child data set against its consolidated parent. Differences become error entries of
// the processing log; masters the child has and the parent lacks are added to the parent, so that
// the child's figures find rows to go into.
#include "consolidation/z5GassanSyori.h"

#include <QDateTime>

#include "consolidation/z5GassanSyori_p.h"
#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccFunction2.h"

using namespace gassandetail;
using platform::ibx::TIBSQL;

namespace {

// Version entries carry their own code, so the log can tell them from the differences that all the
// other checks here file under kCheckError.
constexpr Integer kVersionError = -100;
constexpr Integer kCheckError = -110;

// The AGROUP value under which ChildAccRegInt looks up every setting it reads from the child.
const QString kKihon = QStringLiteral("基本設定");

// Labels for the difference message only; an unknown value gives an empty label. The numbers are
// the ones InsertKamokuSz later tests in FGassanBumonKbn: 1 gives department rows to the
// income-statement groups, 2 to all groups.
QString BumonKanriName(Integer AValue) {
    switch (AValue) {
    case 0: return QStringLiteral("使用しない");
    case 1: return QStringLiteral("損益科目");
    case 2: return QStringLiteral("全科目");
    default: return QString();
    }
}

QString AccountDetail(const QString& AUserCode, const QString& AName) {
    // Both texts go into one arg() call, so a "%1" or "%2" inside a name read from the child is
    // not expanded a second time.
    return QStringLiteral("（%1: %2）").arg(AUserCode, AName);
}

// An integer setting of the child's settings store: AMissing when the row is absent,
// ANotNumeric when its text is no integer.
Integer ChildAccRegInt(TIBSQL& AQuery, const QString& ACode, Integer AMissing, Integer ANotNumeric) {
    // AQuery is the caller's object and gets a new statement here, so the caller must have
    // finished reading its own result. AGROUP and ACODE are bound, and only the first row found
    // counts.
    SetLines(AQuery, {QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG"),
                      QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)")});
    AQuery.ParamByName(QStringLiteral("AGROUP")).setString(kKihon);
    AQuery.ParamByName(QStringLiteral("ACODE")).setString(ACode);
    AQuery.ExecQuery();
    Integer value = AMissing;
    if (!AQuery.Eof()) {
        bool ok = false;
        // Blanks around the number are tolerated: " 3 " gives 3. An empty text fails the
        // conversion just as "abc" does and gives ANotNumeric, not AMissing.
        value = AQuery.FieldByName(QStringLiteral("ATEXT")).AsString().trimmed().toInt(&ok);
        if (!ok) value = ANotNumeric;
    }
    AQuery.Close();
    return value;
}

} // namespace

// Reads the child's newest version row and logs an entry for each minimum it misses. It returns
// FStatus, which LogEntry recomputes from the whole log, so the result also reflects entries made
// by earlier steps and not this check alone.
Integer TGassanDataCtl::CheckDataVersion() {
    TIBSQL& q = *FBunsanIBSQL1;
    // Descending order puts the highest version first, so reading one row is enough even if the
    // table keeps a row per upgrade.
    SetLines(q, {QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION"),
                 QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC")});
    q.ExecQuery();
    // A child without a version row cannot show that it is new enough: it counts as 0.0.0.
    Integer major = 0, minor1 = 0, minor2 = 0;
    if (!q.Eof()) {
        major = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
        minor1 = q.FieldByName(QStringLiteral("MINOR1")).AsInteger();
        minor2 = q.FieldByName(QStringLiteral("MINOR2")).AsInteger();
    }
    q.Close();

    // Applied only when the running program is itself at 6 or above. A child at 5.x then gets this
    // entry and the next one, because the two tests are independent.
    if (SysDef.AppVerMajor >= 6 && major < 6)
        LogEntry(mqstError, kVersionError, QStringLiteral("データバージョンがVer6.0.0に達していません。"));
    // The parts are compared from major to minor: 10.0.3 is refused, while 10.0.4, 10.1.0 and
    // 11.0.0 pass.
    if (major < 10 || (major == 10 && minor1 < 0) || (major == 10 && minor1 == 0 && minor2 < 4))
        LogEntry(mqstError, kVersionError, QStringLiteral("データバージョンがVer10.0.4に達していません。"));
    return FStatus;
}

// Compares the child's definition row and a few of its settings with AccInf, which holds the
// parent's values. No difference ends the method early, so the operator gets the full list from
// one run. It also stores the child's branch and department kinds, which CheckJigyoKbn,
// CheckBumon, CheckKamoku and InsertKamokuSz read, so it has to run before them.
Integer TGassanDataCtl::CheckDataTaikei() {
    TIBSQL& q = *FBunsanIBSQL1;
    SetLines(q, {QStringLiteral("SELECT DATATYPE,CODETYPE,SHOUGOU,KISHU,KIMATU,SIME,KAISINO,SITEN,BUMON,SHOUHYOU FROM ACCDEF1")});
    q.ExecQuery();
    // These zeros stay in place when ACCDEF1 has no row; the child is then compared as all zeros
    // and shows up as differences wherever the parent's value is not zero.
    Integer dataType = 0, sime = 0, kaisino = 0, siten = 0, bumon = 0;
    TDateTime kishu = 0, kimatu = 0;
    QString dataTypeName;
    Integer hcodeLen = 0, bcodeLen = 0;
    bool found = false;
    // One row is expected; if there were several, the last one read would win.
    for (; !q.Eof(); q.Next()) {
        found = true;
        dataType = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
        kishu = q.FieldByName(QStringLiteral("KISHU")).AsTDateTime();
        kimatu = q.FieldByName(QStringLiteral("KIMATU")).AsTDateTime();
        sime = q.FieldByName(QStringLiteral("SIME")).AsInteger();
        kaisino = q.FieldByName(QStringLiteral("KAISINO")).AsInteger();
        siten = q.FieldByName(QStringLiteral("SITEN")).AsInteger();
        bumon = q.FieldByName(QStringLiteral("BUMON")).AsInteger();
    }
    // Closed before ChildAccRegInt puts its own statements on the same query object.
    q.Close();
    if (found) {
        dataTypeName = TDM::fnGetDataTypeName(dataType);
        // Default for a child that has a definition row but no setting for the department code
        // length; the sub-account code length defaults to 0.
        bcodeLen = 1;
    }

    if (IsOemEdition(OemEdition)) {
        // The current value is passed as the answer for a missing row, so an absent setting keeps
        // its default, while a text that is no number gives 0.
        hcodeLen = ChildAccRegInt(q, QStringLiteral("補助コード桁数"), hcodeLen, 0);
        bcodeLen = ChildAccRegInt(q, QStringLiteral("部門コード桁数"), bcodeLen, 0);
    }

    const auto differs = [this](const QString& AMessage, const QString& ADetail) {
        LogEntry(mqstError, kCheckError, AMessage + ADetail);
    };
    const auto pair = [](const QString& AParent, const QString& AChild) {
        // The parent's value comes first and the child's second, as in （使用しない≠全科目）. Callers must
        // keep that order, since the message does not name the sides.
        return QStringLiteral("（%1≠%2）").arg(AParent, AChild);
    };
    const auto date = [](TDateTime AValue) { return fnDateToText(QStringLiteral("yyyy/mm/dd"), 0, AValue); };

    if (AccInf.DATATYPE != dataType)
        differs(QStringLiteral("データ区分に違いがありました。"), pair(AccInf.DATATYPENAME, dataTypeName));
    if (AccInf.KISHU != kishu)
        differs(QStringLiteral("会計期間（期首）に違いがありました。"), pair(date(AccInf.KISHU), date(kishu)));
    if (AccInf.KIMATU != kimatu)
        differs(QStringLiteral("会計期間（期末）に違いがありました。"), pair(date(AccInf.KIMATU), date(kimatu)));
    if (AccInf.SIME != sime)
        differs(QStringLiteral("締日に違いがありました。"), QStringLiteral("（%1日≠%2日）").arg(AccInf.SIME).arg(sime));
    if (AccInf.KAISINO != kaisino)
        differs(QStringLiteral("開始月に違いがありました。"), QStringLiteral("（%1≠%2）").arg(AccInf.KAISINO).arg(kaisino));
    if (AccInf.BUMON_KANRI != bumon)
        differs(QStringLiteral("部門管理区分に違いがありました。"),
                pair(BumonKanriName(AccInf.BUMON_KANRI), BumonKanriName(bumon)));
    if (IsOemEdition(OemEdition)) {
        if (Integer(AccInf.HCodeLenMode) != hcodeLen)
            differs(QStringLiteral("補助コードの最大桁数の設定に違いがありました。"), QString());
        if (Integer(AccInf.BCodeLenMode) != bcodeLen)
            differs(QStringLiteral("部門コードの最大桁数の設定に違いがありました。"), QString());
    }

    // A child without this row, or with an unreadable one, counts as not using the feature.
    const Integer kobetuUse = ChildAccRegInt(q, QStringLiteral("個別原価使用区分"), 0, 0);
    // A missing length gives 0 and an unreadable one gives 3. The value matters only when both
    // sides have the use setting at 1, because the comparison below first requires equal use and
    // then a use of 1.
    const Integer kobetuLen = ChildAccRegInt(q, QStringLiteral("個別原価コード桁数"), 0, 3);
    if (kobetuUse != AccInf.KobetuGenka_Use)
        differs(AccInf.KobetuGenkaAlias + QStringLiteral("管理区分に違いがありました。"), QString());
    else if (kobetuUse == 1 && kobetuLen != Integer(AccInf.KobetuGenkaLenMode))
        differs(AccInf.KobetuGenkaAlias + QStringLiteral("コードの最大桁数の設定に違いがありました。"), QString());

    // Kept for the later checks: the branch kind decides which SISETUMST and SISETUBUM rows of the
    // child are read, the department kind which KAMOKU_SZ rows may be created in the parent.
    FGassanSitenKbn = siten;
    FGassanBumonKbn = bumon;
    return FStatus;
}

// Collects the child's branches and finds their common business kind. Needs FGassanSitenKbn from
// CheckDataTaikei, and leaves FGassanSitenList and FGassanJigyoKbn for CheckKamoku.
Integer TGassanDataCtl::CheckJigyoKbn() {
    if (!FGassanSitenList) FGassanSitenList = std::make_unique<QStringList>();
    // The list outlives a run, so branches of the child handled before must go, also when the
    // present child has no branches.
    FGassanSitenList->clear();
    bool mixed = false;
    if (FGassanSitenKbn == 1) {
        TIBSQL& q = *FBunsanIBSQL1;
        // Only mqztTessivo data reads a kind per branch. For other types the statement supplies a
        // constant 0 under the same column name, so the loop works unchanged and can never find a
        // mixture.
        SetLines(q, {AccInf.ZaimuDataType == mqztTessivo
                         ? QStringLiteral("SELECT SCODE,SNAME,QM_JIGYOU AS JIGYOKBN FROM SISETUMST")
                         : QStringLiteral("SELECT SCODE,SNAME,0 AS JIGYOKBN FROM SISETUMST"),
                     QStringLiteral("WHERE SCODE<>''")});
        q.ExecQuery();
        bool first = true;
        Integer previous = 0;
        for (; !q.Eof(); q.Next()) {
            // Stored as "code=name"; CheckKamoku takes the part before the first "=" as the branch
            // code, so a name containing "=" does no harm.
            FGassanSitenList->append(q.FieldByName(QStringLiteral("SCODE")).AsString() + QLatin1Char('=') +
                                    q.FieldByName(QStringLiteral("SNAME")).AsString());
            const Integer kind = q.FieldByName(QStringLiteral("JIGYOKBN")).AsInteger();
            // Each branch is compared with the one before it, and the flag is never reset: kinds
            // 1, 2, 1 are mixed although the first and last agree. The first branch has nothing to
            // be compared with.
            if (!first && kind != previous) mixed = true;
            first = false;
            previous = kind;
            FGassanJigyoKbn = kind;
        }
        q.Close();
        if (mixed)
            LogEntry(mqstError, kCheckError,
                     QStringLiteral("分散データ内の支店ごとの事業区分が混在しています。（例：「病院」と「老人保健」施設が混在）"));
    }
    // Settles the kind CheckKamoku filters accounts by. Basic data uses 1 whatever the loop found;
    // a mixture is marked 16, for which CheckKamoku accepts any account in use instead of testing
    // one kind.
    if (AccInf.ZaimuDataType == mqztBasic)
        FGassanJigyoKbn = 1;
    else if (mixed)
        FGassanJigyoKbn = 16;
    return FStatus;
}

// Brings the parent's departments up to the child's in two stages: first the master BUMONMST, then
// the assignment to the run's branch in SISETUBUM. The master comes first so that every department
// assigned to the branch is already known there. A mixture of branches with and without
// departments ends the check before anything is written.
Integer TGassanDataCtl::CheckBumon() {
    // With no department management in the parent there is nothing to align, and the answer is a
    // plain 1 instead of the log's status.
    if (AccInf.BUMON_KANRI == 0) return 1;
    TIBSQL& child = *FBunsanIBSQL1;
    // A query of its own on the parent's transaction, so rows added here belong to the same
    // transaction as the rest of the run, and the child's cursor can stay open while the parent is
    // written.
    TIBSQL parent(ParentTransaction().DefaultDatabase(), &ParentTransaction());

    SetLines(child, {QStringLiteral("SELECT SCODE,BUMEX FROM SISETUMST"), QStringLiteral("WHERE SCODE<>''"),
                     QStringLiteral("ORDER BY SCODE")});
    child.ExecQuery();
    bool first = true, mixed = false;
    Integer previous = 0;
    // Stops at the first branch whose BUMEX differs from its predecessor; one difference is enough
    // to refuse the child.
    for (; !child.Eof() && !mixed; child.Next()) {
        const Integer bumex = child.FieldByName(QStringLiteral("BUMEX")).AsInteger();
        mixed = !first && bumex != previous;
        first = false;
        previous = bumex;
    }
    child.Close();
    if (mixed) {
        LogEntry(mqstError, kCheckError,
                 QStringLiteral("分散データ内の支店ごとの部門使用区分が混在しています。（\"使用する\"と\"使用しない\"が混在）"));
        return FStatus;
    }

    TBumonList list;
    list.SetZentai(true);
    list.Execute(QString());
    SetLines(child, {QStringLiteral("SELECT BCODE,BNAME FROM BUMONMST"), QStringLiteral("WHERE BCODE<>''"),
                     QStringLiteral("ORDER BY BCODE")});
    child.ExecQuery();
    for (; !child.Eof(); child.Next()) {
        const QString bcode = child.FieldByName(QStringLiteral("BCODE")).AsString();
        // Departments the parent already has keep their own name; only codes missing from the list
        // are inserted, with the child's name.
        if (list.GetListIndex(bcode, 1) >= 0) continue;
        SetLines(parent, {QStringLiteral("INSERT INTO BUMONMST(BCODE,BNAME,XSTR)"),
                          QStringLiteral("VALUES(:BCODE,:BNAME,'')")});
        parent.ParamByName(QStringLiteral("BCODE")).setString(bcode);
        parent.ParamByName(QStringLiteral("BNAME")).setString(child.FieldByName(QStringLiteral("BNAME")).AsString());
        Exec(parent);
    }
    child.Close();

    // The same list object is refilled for the run's branch. From here on a hit means the
    // department is assigned to that branch, no longer just that it exists in the master.
    list.Execute2(FGassanSCODE);
    // A child with branches is judged by its branch rows alone, a child without them by its
    // blank-branch rows.
    const QString branchWhere = FGassanSitenKbn != 0 ? QStringLiteral("WHERE SCODE<>''") : QStringLiteral("WHERE SCODE=''");
    SetLines(child, {QStringLiteral("SELECT COUNT(DISTINCT BCODE) AS RECCNT FROM SISETUBUM"), branchWhere});
    const Integer childCount = RecCount(child);
    const bool listEmpty = list.ItemCount() == 0;
    // Four cases follow. Neither side has departments: done. Only the child has them: the branch
    // is switched to using departments and then receives them all. Only the parent has them: an
    // error, as the child's figures carry no department. Both have them: just the missing ones are
    // added.
    if (listEmpty && childCount == 0) return FStatus;
    if (listEmpty) {
        SetLines(parent, {QStringLiteral("UPDATE SISETUMST SET BUMEX=:BUMEX"), QStringLiteral("WHERE SCODE=:SCODE")});
        // The branch's flag has to agree with the SISETUBUM rows inserted further down, which
        // exist for this branch from now on.
        parent.ParamByName(QStringLiteral("BUMEX")).setInteger(1);
        parent.ParamByName(QStringLiteral("SCODE")).setString(FGassanSCODE);
        Exec(parent);
    } else if (childCount == 0) {
        LogEntry(mqstError, kCheckError,
                 QStringLiteral("合算データと分散データの部門使用区分が混在しています。（\"使用する\"と\"使用しない\"が混在）"));
        return FStatus;
    }

    // Several child branches end up in one parent branch, so DISTINCT is needed: department 10
    // assigned to child branches 01 and 02 must give one parent row, not two.
    SetLines(child, {QStringLiteral("SELECT DISTINCT BCODE FROM SISETUBUM"), branchWhere, QStringLiteral("ORDER BY BCODE")});
    child.ExecQuery();
    for (; !child.Eof(); child.Next()) {
        const QString bcode = child.FieldByName(QStringLiteral("BCODE")).AsString();
        if (list.GetListIndex(bcode, 1) >= 0) continue;
        SetLines(parent, {QStringLiteral("INSERT INTO SISETUBUM(SCODE,BCODE)"), QStringLiteral("VALUES(:SCODE,:BCODE)")});
        parent.ParamByName(QStringLiteral("SCODE")).setString(FGassanSCODE);
        parent.ParamByName(QStringLiteral("BCODE")).setString(bcode);
        Exec(parent);
    }
    child.Close();
    return FStatus;
}

// Walks the child's accounts and matches them to the parent by USERCODE, since the internal KCODE
// may differ between the two data sets. It uses three child queries at once: the first for the
// accounts, the second for the sub-accounts of the current account, the third for short counts,
// which must be closed again each time. Needs the branch list and business kind left by
// CheckJigyoKbn.
Integer TGassanDataCtl::CheckKamoku() {
    TIBSQL& child = *FBunsanIBSQL1;
    TIBSQL& childSub = *FBunsanIBSQL2;
    TIBSQL& childCount = *FBunsanIBSQL3;
    TIBSQL parent(ParentTransaction().DefaultDatabase(), &ParentTransaction());

    // 1. Every branch of the child must keep the same accounts with sub-accounts. The branch codes
    // are bound, not pasted: they come from the child's file.
    if (FGassanSitenList && FGassanSitenList->size() >= 2) {
        // Builds one 0/1 column per branch, SIT0, SIT1 and so on, telling whether the branch has
        // the account with any sub-account. With branches 01 and 02, an account with sub-accounts
        // only in 01 gives SIT0=1, SIT1=0 and is reported. An account without sub-accounts in any
        // branch yields no row and so no complaint.
        QStringList lines{QStringLiteral("SELECT")};
        QStringList codes;
        for (int i = 0; i < FGassanSitenList->size(); ++i) {
            codes << FGassanSitenList->at(i).section(QLatin1Char('='), 0, 0);
            lines << QStringLiteral("CASE WHEN SUM(CASE WHEN SCODE=:SCODE%1 THEN 1 ELSE 0 END) >= 1 THEN 1 ELSE 0 END AS SIT%1,")
                         .arg(i);
        }
        lines << QStringLiteral("GROUPM0,KCODE,USERCODE,KNAME FROM KAMOKU_VIEW") << QStringLiteral("WHERE HCODE<>''")
              << QStringLiteral("GROUP BY GROUPM0,KCODE,USERCODE,KNAME") << QStringLiteral("ORDER BY GROUPM0,USERCODE");
        SetLines(child, lines);
        for (int i = 0; i < codes.size(); ++i) child.ParamByName(QStringLiteral("SCODE%1").arg(i)).setString(codes.at(i));
        child.ExecQuery();
        bool logged = false;
        for (; !child.Eof(); child.Next()) {
            for (int i = 0; i < codes.size(); ++i) {
                if (child.FieldByName(QStringLiteral("SIT%1").arg(i)).AsInteger() != 0) continue;
                LogEntry(mqstError, kCheckError,
                         QStringLiteral("分散データ内の支店ごとの補助使用区分が混在しています。") +
                             AccountDetail(child.FieldByName(QStringLiteral("USERCODE")).AsString(),
                                           child.FieldByName(QStringLiteral("KNAME")).AsString()));
                logged = true;
                // One entry per account, however many branches lack it.
                break;
            }
        }
        child.Close();
        // Stops before any account or sub-account of the parent is touched, but only after all
        // differing accounts have been listed.
        if (logged) return FStatus;
    }

    // 2. The parent's accounts of the run's branch and the child's accounts in use.
    TKamokuList kamokuList;
    kamokuList.Execute(FGassanSCODE);
    // The filter added below picks the accounts in use. For mqztTessivo, USE is a set of bits and
    // must contain those of the business kind: with kind 2, USE 3 passes (3 AND 2 is 2) and USE 4
    // does not. The mark 16 for mixed kinds falls back to USE>0.
    QStringList lines{QStringLiteral("SELECT GROUPM0,KCODE,USERCODE,KNAME,KKANA,USE,HOJOSW,DAC"), QStringLiteral("FROM KAMOKUMST")};
    if (AccInf.ZaimuDataType == mqztBasic)
        lines << QStringLiteral("WHERE USE>0");
    else if (AccInf.ZaimuDataType == mqztTessivo)
        lines << (FGassanJigyoKbn == 16 ? QStringLiteral("WHERE USE>0")
                                        : QStringLiteral("WHERE %1=BIN_AND(USE,%1)").arg(FGassanJigyoKbn));
    lines << QStringLiteral("ORDER BY GROUPM0,USERCODE");
    SetLines(child, lines);
    child.ExecQuery();

    for (; !child.Eof(); child.Next()) {
        const QString group = child.FieldByName(QStringLiteral("GROUPM0")).AsString();
        const QString childKcode = child.FieldByName(QStringLiteral("KCODE")).AsString();
        const QString userCode = child.FieldByName(QStringLiteral("USERCODE")).AsString();
        const QString kname = child.FieldByName(QStringLiteral("KNAME")).AsString();
        const Integer childUse = child.FieldByName(QStringLiteral("USE")).AsInteger();
        const QString detail = AccountDetail(userCode, kname);

        // a. and b. The parent must have the user code in the same group and on the same side.
        SetLines(parent, {QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST"),
                          QStringLiteral("WHERE GROUPM0=:GROUPM0 AND USERCODE=:USERCODE")});
        parent.ParamByName(QStringLiteral("GROUPM0")).setString(group);
        parent.ParamByName(QStringLiteral("USERCODE")).setString(userCode);
        // A missing account is logged but does not end the pass, so the remaining accounts are
        // still examined.
        if (RecCount(parent) <= 0)
            LogEntry(mqstError, kCheckError,
                     QStringLiteral("合算データに科目コードが登録されていないか、科目分類に違いがありました。") + detail);
        // Tested apart from the group, so an account that is wrong in both respects gets two
        // entries.
        SetLines(parent, {QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST"),
                          QStringLiteral("WHERE DAC=:DAC AND USERCODE=:USERCODE")});
        parent.ParamByName(QStringLiteral("DAC")).setInteger(child.FieldByName(QStringLiteral("DAC")).AsInteger());
        parent.ParamByName(QStringLiteral("USERCODE")).setString(userCode);
        if (RecCount(parent) <= 0)
            LogEntry(mqstError, kCheckError, QStringLiteral("科目の貸借区分に違いがありました。") + detail);

        // c. The parent's internal code; an account the branch does not use takes the child's
        // name and usage.
        QString kcode;
        // A hit means the run's branch already lists the account; its name and usage in the parent
        // are then left alone.
        const Integer index = kamokuList.GetListIndex(userCode);
        if (index >= 0) {
            kcode = kamokuList.ItemGetterCode(index);
        } else {
            Integer use = 0;
            if (AccInf.ZaimuDataType == mqztBasic) {
                use = 1;
            } else if (AccInf.ZaimuDataType == mqztTessivo) {
                SetLines(parent, {QStringLiteral("SELECT USE FROM KAMOKUMST"), QStringLiteral("WHERE (USERCODE=:USERCODE)")});
                parent.ParamByName(QStringLiteral("USERCODE")).setString(userCode);
                parent.ExecQuery();
                for (; !parent.Eof(); parent.Next()) use = parent.FieldByName(QStringLiteral("USE")).AsInteger();
                parent.Close();
                // Adds the child's usage bits without losing the parent's: parent 1 and child 4
                // give 5.
                use |= childUse;
            }
            SetLines(parent, {QStringLiteral("UPDATE KAMOKUMST SET KNAME=:KNAME,KKANA=:KKANA,USE=:USE,OPCODE=:OPCODE,RTIME=:RTIME"),
                              QStringLiteral("WHERE USERCODE=:USERCODE")});
            parent.ParamByName(QStringLiteral("KNAME")).setString(kname);
            parent.ParamByName(QStringLiteral("KKANA")).setString(child.FieldByName(QStringLiteral("KKANA")).AsString());
            parent.ParamByName(QStringLiteral("USE")).setInteger(use);
            parent.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
            parent.ParamByName(QStringLiteral("RTIME")).setDateTime(QDateTime::currentDateTime());
            parent.ParamByName(QStringLiteral("USERCODE")).setString(userCode);
            Exec(parent);
            // The UPDATE was keyed by USERCODE, so the parent's own KCODE still has to be fetched.
            // The child's KCODE must not be used for parent rows. If the parent lacks the user
            // code, kcode stays empty.
            SetLines(parent, {QStringLiteral("SELECT KCODE,USERCODE FROM KAMOKUMST"), QStringLiteral("WHERE USERCODE=:USERCODE")});
            parent.ParamByName(QStringLiteral("USERCODE")).setString(userCode);
            parent.ExecQuery();
            for (; !parent.Eof(); parent.Next()) kcode = parent.FieldByName(QStringLiteral("KCODE")).AsString();
            parent.Close();
        }

        // d. Sub-account use: none, one row, or several, alike on both sides.
        const auto hcodeRows = [](TIBSQL& AQuery) {
            AQuery.ExecQuery();
            Integer rows = 0;
            // Counting ends at 2 because only none, one or several matters: 5 sub-accounts against
            // 3 count as alike (2 and 2), 1 against 2 does not. The statements group by HCODE, so
            // a row with a blank HCODE counts as well.
            for (; !AQuery.Eof() && rows < 2; AQuery.Next()) ++rows;
            AQuery.Close();
            return rows;
        };
        // The parent is counted within the run's branch only, the child over all its branches,
        // because the whole child goes into that one branch.
        SetLines(parent, {QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT,HCODE FROM KAMOKU_SZ"),
                          QStringLiteral("WHERE (SCODE=:SCODE) AND (KCODE=:KCODE)"), QStringLiteral("GROUP BY HCODE")});
        parent.ParamByName(QStringLiteral("SCODE")).setString(FGassanSCODE);
        parent.ParamByName(QStringLiteral("KCODE")).setString(kcode);
        const Integer parentRows = hcodeRows(parent);
        SetLines(childCount, {QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT,HCODE FROM KAMOKU_SZ"),
                              QStringLiteral("WHERE (KCODE=:KCODE)"), QStringLiteral("GROUP BY HCODE")});
        childCount.ParamByName(QStringLiteral("KCODE")).setString(childKcode);
        const Integer childRows = hcodeRows(childCount);
        if (parentRows != childRows) {
            LogEntry(mqstError, kCheckError, QStringLiteral("科目または補助の使用区分に違いがありました。") + detail);
            // Adding sub-accounts where the two sides disagree would change how the parent keeps
            // the account, so only the next account is looked at.
            continue;
        }

        // e. The child's sub-accounts that the branch lacks are added.
        THojoList hojoList;
        hojoList.Execute(FGassanSCODE, userCode);
        // KAMOKU_SZ repeats a sub-account for each branch and department, hence DISTINCT.
        // AddChildHojo reads the master columns from the current row of this query, so a column it
        // copies must also be selected here.
        SetLines(childSub, {QStringLiteral("SELECT DISTINCT H.KCODE,H.HCODE,H.HNAME,H.HKANA,H.REC,H.TAX_LCODE,H.TAX_RCODE,H.TAX_NUM,H.BPFLG FROM KAMOKU_SZ SZ"),
                            QStringLiteral("INNER JOIN HOJOMST H ON(SZ.KCODE=H.KCODE AND SZ.HCODE=H.HCODE)"),
                            QStringLiteral("WHERE (SZ.KCODE=:KCODE)AND(SZ.HCODE<>'')"), QStringLiteral("ORDER BY SZ.KCODE,SZ.HCODE")});
        childSub.ParamByName(QStringLiteral("KCODE")).setString(childKcode);
        childSub.ExecQuery();
        for (; !childSub.Eof(); childSub.Next()) {
            const QString hcode = childSub.FieldByName(QStringLiteral("HCODE")).AsString();
            // Existing sub-accounts of the branch keep their name and tax settings; the child's
            // values are not copied over them.
            if (hojoList.GetListIndex(hcode) >= 0) continue;
            AddChildHojo(parent, kcode, group, childKcode, childSub);
        }
        childSub.Close();
    }
    child.Close();
    return FStatus;
}

// Works in two layers: the master row in HOJOMST, shared by all branches, and the balance rows in
// KAMOKU_SZ, one per department the account has in the run's branch. AChildHojo stays on its row
// throughout, as the caller is still looping over it.
void TGassanDataCtl::AddChildHojo(TIBSQL& AParent, const QString& AKCODE, const QString& AGroup,
                                  const QString& AChildKCODE, TIBSQL& AChildHojo) {
    const QString hcode = AChildHojo.FieldByName(QStringLiteral("HCODE")).AsString();
    SetLines(AParent, {QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM HOJOMST"), QStringLiteral("WHERE KCODE=:KCODE AND HCODE=:HCODE")});
    AParent.ParamByName(QStringLiteral("KCODE")).setString(AKCODE);
    AParent.ParamByName(QStringLiteral("HCODE")).setString(hcode);
    // Another branch of the parent may have brought in the sub-account already; then only the
    // balance rows are missing.
    if (RecCount(AParent) == 0) {
        SetLines(AParent, {QStringLiteral("INSERT INTO HOJOMST(KCODE,HCODE,HNAME,HKANA,REC,TAX_LCODE,TAX_RCODE,TAX_NUM,BPFLG,XSTR,RTIME,OPCODE)"),
                           QStringLiteral("VALUES(:KCODE,:HCODE,:HNAME,:HKANA,:REC,:TAX_LCODE,:TAX_RCODE,:TAX_NUM,:BPFLG,:XSTR,:RTIME,:OPCODE)")});
        AParent.ParamByName(QStringLiteral("KCODE")).setString(AKCODE);
        AParent.ParamByName(QStringLiteral("HCODE")).setString(hcode);
        for (const char* name : {"HNAME", "HKANA", "BPFLG"})
            AParent.ParamByName(QString::fromLatin1(name)).setString(AChildHojo.FieldByName(QString::fromLatin1(name)).AsString());
        for (const char* name : {"REC", "TAX_LCODE", "TAX_RCODE", "TAX_NUM"})
            AParent.ParamByName(QString::fromLatin1(name)).setInteger(AChildHojo.FieldByName(QString::fromLatin1(name)).AsInteger());
        AParent.ParamByName(QStringLiteral("XSTR")).setString(QString());
        AParent.ParamByName(QStringLiteral("RTIME")).setDateTime(QDateTime::currentDateTime());
        AParent.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        Exec(AParent);
    }

    // The third child query is free at this point, while the first two hold the caller's open
    // cursors and must not be reused.
    TIBSQL& childCount = *FBunsanIBSQL3;
    SetLines(childCount, {QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT FROM KAMOKU_SZ"),
                          QStringLiteral("WHERE (KCODE=:KCODE) AND (HCODE=:HCODE)")});
    childCount.ParamByName(QStringLiteral("KCODE")).setString(AChildKCODE);
    childCount.ParamByName(QStringLiteral("HCODE")).setString(hcode);
    // Without balance rows in the child the sub-account gets its master row only.
    if (RecCount(childCount) <= 0) return;

    // The departments the account already has in the run's branch, read before rows are added.
    QStringList bcodes;
    SetLines(AParent, {QStringLiteral("SELECT DISTINCT BCODE FROM KAMOKU_SZ"), QStringLiteral("WHERE (SCODE=:SCODE) AND (KCODE=:KCODE)"),
                       QStringLiteral("ORDER BY BCODE")});
    AParent.ParamByName(QStringLiteral("SCODE")).setString(FGassanSCODE);
    AParent.ParamByName(QStringLiteral("KCODE")).setString(AKCODE);
    AParent.ExecQuery();
    for (; !AParent.Eof(); AParent.Next()) bcodes << AParent.FieldByName(QStringLiteral("BCODE")).AsString();
    AParent.Close();

    for (const QString& bcode : bcodes) {
        InsertKamokuSz(AParent, FGassanSCODE, AKCODE, hcode, bcode, AGroup);
        // With branch management on, a row under the blank branch " " is wanted beside the
        // branch's own row.
        if (AccInf.SITEN_KANRI != 1) continue;
        const bool blankBumon = bcode.trimmed().isEmpty();
        // For mqztTessivo the blank branch gets a row for the blank department only.
        if (AccInf.ZaimuDataType == mqztTessivo && !blankBumon) continue;
        SetLines(AParent, {QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT FROM KAMOKU_SZ"),
                           QStringLiteral("WHERE (SCODE=:SCODE) AND (KCODE=:KCODE) AND (HCODE=:HCODE) AND (BCODE=:BCODE)")});
        AParent.ParamByName(QStringLiteral("SCODE")).setString(QStringLiteral(" "));
        AParent.ParamByName(QStringLiteral("KCODE")).setString(AKCODE);
        AParent.ParamByName(QStringLiteral("HCODE")).setString(hcode);
        AParent.ParamByName(QStringLiteral("BCODE")).setString(blankBumon ? QStringLiteral(" ") : bcode);
        // The count avoids a duplicate when another branch has already created the blank-branch
        // row, or when the run's branch is itself " " and the row was inserted just above. The
        // lookup turns a blank department into " ", the same form InsertKamokuSz writes.
        if (RecCount(AParent) == 0) InsertKamokuSz(AParent, QStringLiteral(" "), AKCODE, hcode, bcode, AGroup);
    }
}

// Inserts a row with zero balances and one ratio repeated in all sixteen HAIBUN columns. A blank
// department always gets its row, with ratio 0; any other must first be allowed by the child's
// department kind in FGassanBumonKbn.
void TGassanDataCtl::InsertKamokuSz(TIBSQL& AParent, const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                                    const QString& ABCODE, const QString& AGroup) {
    const QString trimmed = ABCODE.trimmed();
    qint64 ratio = 0;
    if (!trimmed.isEmpty()) {
        // Groups are compared as text, which matches numeric order for four-digit codes: "4000"
        // and "7999" are inside the range, "3999" and "8000" outside.
        const bool perDepartment = (FGassanBumonKbn == 1 && AGroup >= QLatin1String("4000") && AGroup < QLatin1String("8000")) ||
                                   FGassanBumonKbn == 2;
        // Balance-sheet accounts of a data set that keeps departments for the income statement
        // only have no department rows.
        if (!perDepartment) return;
        // Department "00" is inserted too but keeps ratio 0; every other department starts at 100.
        if (trimmed != QLatin1String("00")) ratio = 100;
    }
    SetLines(AParent, {QStringLiteral("INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE,KAISIZAN,HAIBUN01,HAIBUN02,HAIBUN03,HAIBUN04,HAIBUN05,HAIBUN06,"),
                       QStringLiteral("HAIBUN07,HAIBUN08,HAIBUN09,HAIBUN10,HAIBUN11,HAIBUN12,HAIBUN13,HAIBUN14,HAIBUN15,HAIBUN16,KAKOZAN,KISHU_KOMI,KISHU_NUKI)"),
                       QStringLiteral("VALUES(:SCODE,:KCODE,:HCODE,:BCODE,0,:HAIBUN01,:HAIBUN02,:HAIBUN03,:HAIBUN04,:HAIBUN05,:HAIBUN06,"),
                       QStringLiteral(":HAIBUN07,:HAIBUN08,:HAIBUN09,:HAIBUN10,:HAIBUN11,:HAIBUN12,:HAIBUN13,:HAIBUN14,:HAIBUN15,:HAIBUN16,0,0,0)")});
    AParent.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
    AParent.ParamByName(QStringLiteral("KCODE")).setString(AKCODE);
    AParent.ParamByName(QStringLiteral("HCODE")).setString(AHCODE);
    AParent.ParamByName(QStringLiteral("BCODE")).setString(trimmed.isEmpty() ? QStringLiteral(" ") : ABCODE);
    // Pads the number to two digits to match the column names, 1 giving HAIBUN01 and 16 giving
    // HAIBUN16. The value passed is scaled by 10000, so a ratio of 100 is handed over as 1000000.
    for (int n = 1; n <= 16; ++n)
        AParent.ParamByName(QStringLiteral("HAIBUN%1").arg(n, 2, 10, QLatin1Char('0'))).setCurrency(ratio * 10000);
    Exec(AParent);
}
