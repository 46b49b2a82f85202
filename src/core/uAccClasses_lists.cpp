// The master-data lists of the company database: branches and facilities, accounts,
// sub-accounts and departments.
#include "core/uAccClasses.h"

#include <QRegularExpression>

#include <map>

#include "core/uAccClasses_p.h"

using namespace listdetail;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// ItemColor hands this out for an index out of range and for a record whose colour is 0, so a
// stored 0 cannot be told from no colour at all.
constexpr Integer kDefaultItemColor = 0xFFAF80;

// Turns one list kind into a set with a single bit. load tests the requested kinds with &, while
// expectedBLType compares whole sets and so asks whether a kind is the only one requested.
TMqSitenListSet bit(TMqSitenList k) { return TMqSitenListSet(1u << k); }

// The statements of the lists in this unit are opened on the shared company database and its
// transaction, so DM and both components must exist before a list is constructed.
std::unique_ptr<TIBSQL> companySql() {
    return std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT);
}

// The one-pass walk of the extra fields: the master rows (in the list's order) are read once; a
// record takes XSTR of the row whose code equals its own, and the cursor stays on that row. A
// code never met leaves the cursor at the end, so the records after it get nothing.
template <class Rec>
void walkExFields(TIBSQL& q, std::vector<Rec>& recs, const QString& codeField) {
    // The records must be in the same order as the rows of q, because the cursor only moves
    // forward. With records A, C and rows A, B, C, the first record stops at A, and the second
    // passes B and stops at C.
    for (Rec& r : recs) {
        // Top entries and spare records have an empty code. They are skipped before the cursor
        // moves, since searching for them would run it to the end and leave the later records
        // without a value.
        if (r.CODE.isEmpty()) continue;
        while (!q.Eof() && q.FieldByName(codeField).AsString() != r.CODE) q.Next();
        if (q.Eof()) break;
        r.ExField = q.FieldByName(QStringLiteral("XSTR")).AsString();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TSitenList
// ---------------------------------------------------------------------------------------------

struct TSitenList::LoadState {
    // -1 stands for no licence check. Any other value is bound as OPCODE and limits the entries to
    // what that operator is licensed for.
    Integer opcode = -1;
    bool medical = false;
    QString topText;
    bool withPermits() const { return opcode != -1; }
};

TSitenList::TSitenList() : FIBSQL1(companySql()) {}

// Moves the list's own statement to another transaction. The caller has to do this before Execute
// if the load is to run there.
void TSitenList::SetTransaction(TIBTransaction* AIBTransaction) { FIBSQL1->SetTransaction(AIBTransaction); }

// Drops the loaded entries only. The options, such as FReadType, FSelectJigyoKbn or
// FUseFilterCombo, keep their values and apply to the next load.
void TSitenList::Clear() {
    FSitenListRec.clear();
    FItemString.clear();
    FItemCount = 0;
    FOPCODE = 0;
}

// For a data type other than these two nothing is called, not even Clear, so the entries of an
// earlier load stay in place. The second branch uses whatever FUseEntryGroup was left by earlier
// calls.
void TSitenList::Execute(Integer AOPCODE) {
    if (AccInf.ZaimuDataType == mqztBasic) {
        FUseEntryGroup = true;
        load(AOPCODE, false);
    } else if (AccInf.ZaimuDataType == mqztTessivo) {
        load(AOPCODE, true);
    }
}

// AUseEntryGroup matters only for the second data type. It is stored in the object, so it also
// governs later calls of the one-argument Execute with that data type.
void TSitenList::Execute(Integer AOPCODE, bool AUseEntryGroup) {
    if (AccInf.ZaimuDataType == mqztBasic) {
        load(AOPCODE, false);
    } else if (AccInf.ZaimuDataType == mqztTessivo) {
        FUseEntryGroup = AUseEntryGroup;
        load(AOPCODE, true);
    }
}

// Record and display line are added together, so one index addresses both. Adding to just one of
// the two containers would shift every later line against its record.
void TSitenList::append(const TSitenListRec& ARec, const QString& ALine) {
    FSitenListRec.push_back(ARec);
    FItemString.append(ALine);
}

// Adds the entry for the corporation as a whole, with BLType 0. Its code is a single space, not an
// empty string, and GetListIndex compares exactly, so callers must look it up with that space.
void TSitenList::appendHoujin(LoadState& s, Integer AJigyoType, Integer ABumonKanri, bool AReadMaster) {
    TSitenListRec rec;
    rec.CODE = QStringLiteral(" ");
    rec.NAME = s.topText;
    rec.BLType = 0;
    rec.JigyoType = AJigyoType;
    rec.BumonKanri = ABumonKanri;
    // Without this read RendoCode and KikanCode stay empty. They also stay empty when the query
    // returns no row, and the entry is added all the same.
    if (AReadMaster) {
        // The corporation's own master row carries the link (and institution) code.
        TIBSQL& q = *FIBSQL1;
        runSql(q, {QStringLiteral("SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S"),
                   QStringLiteral("WHERE (S.SCODE='')"), QStringLiteral("ORDER BY S.SCODE")});
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            const QString xstr = q.FieldByName(QStringLiteral("XSTR")).AsString();
            rec.RendoCode = TDM::GetSitenExInfoValue(xstr, QStringLiteral("RENDOCODE")).toString();
            if (s.medical)
                rec.KikanCode = TDM::GetSitenExInfoValue(xstr, QStringLiteral("KIKANCODE")).toString();
        }
        // The helpers and load share FIBSQL1, so each one closes its result before the next
        // statement is set.
        q.Close();
    }
    append(rec, FUseFilterCombo ? filterLine(s.topText, QString(), QString()) : s.topText);
}

// Adds the branch groups the operator may use. A group passes only if all its branches are
// licensed: for three branches of which two are licensed the inner CASE gives 1, 1, 0, MIN is 0
// and the group is dropped. The inner join also leaves out groups without members.
void TSitenList::appendGroups(LoadState& s, Integer ABLType, Integer AJigyoType) {
    TIBSQL& q = *FIBSQL1;
    QStringList sql;
    if (!s.withPermits()) {
        // Without a licence check PERMIT is a constant 1, so the loop below can test the same
        // column for both forms of the statement.
        sql << QStringLiteral("SELECT G.GCODE,G.GNAME, 1 AS PERMIT");
    } else {
        sql << QStringLiteral("SELECT G.GCODE,G.GNAME,")
            << QStringLiteral("CASE WHEN MIN(CASE WHEN S.SCODE IN (SELECT SCODE FROM OPLICENSE WHERE OPCODE=:OPCODE) THEN 1")
            << QString(86, QLatin1Char(' ')) + QStringLiteral("ELSE 0")
            << QString(10, QLatin1Char(' ')) + QStringLiteral("END)=1 THEN 1")
            << QString(17, QLatin1Char(' ')) + QStringLiteral("ELSE 0")
            << QStringLiteral("END AS PERMIT");
    }
    sql << QStringLiteral("FROM SISETUGROUPLIST S") << QStringLiteral("INNER JOIN SISETUGROUP G ON (S.GCODE=G.GCODE)")
        << QStringLiteral("WHERE S.SCODE <> ''") << QStringLiteral("GROUP BY G.GCODE,G.GNAME")
        << QStringLiteral("ORDER BY G.GCODE");
    runSql(q, sql);
    // The parameter exists only in the licence form of the statement, so the binding has to follow
    // the same condition as the text above.
    if (s.withPermits()) q.ParamByName(QStringLiteral("OPCODE")).setInteger(s.opcode);
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
        if (q.FieldByName(QStringLiteral("PERMIT")).AsInteger() != 1) continue;
        TSitenListRec rec;
        rec.CODE = q.FieldByName(QStringLiteral("GCODE")).AsString();
        rec.NAME = q.FieldByName(QStringLiteral("GNAME")).AsString();
        rec.BLType = ABLType;
        rec.JigyoType = AJigyoType;
        // The parentheses mark a group, since a branch may have the same code: group 05 shows as
        // "(05):name", branch 05 as "05:name". The filter form also gets the bare code as its
        // second argument.
        append(rec, FUseFilterCombo ? filterLine(QLatin1Char('(') + rec.CODE + QLatin1Char(')'), rec.CODE,
                                                 filterText(rec.NAME))
                                    : QStringLiteral("(%1):%2").arg(rec.CODE, rec.NAME));
    }
    q.Close();
}

// Adds one entry per business kind by comparing two counts, all facilities against the licensed
// ones. With 3 facilities of kind 8 and licences for 2 of them, 3 differs from 2 and the kind is
// left out.
void TSitenList::appendJigyoKinds(LoadState& s) {
    // Facilities per business kind, for everybody and for the operator: a kind is offered when it
    // has facilities and the operator may use all of them.
    auto counts = [&](bool permits) {
        std::map<Integer, Integer> n;
        TIBSQL& q = *FIBSQL1;
        QStringList sql{QStringLiteral("SELECT S.QM_JIGYOU,COUNT(S.SCODE) AS RECCNT FROM SISETUMST S")};
        if (permits) {
            sql << QStringLiteral("INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)")
                << QStringLiteral("WHERE (S.SCODE NOT IN ('','00')) AND (O.OPCODE=:OPCODE)");
        } else {
            sql << QStringLiteral("WHERE (S.SCODE NOT IN ('','00'))");
        }
        // With one kind selected the counts hold no other kind, so the remaining kinds come out as
        // 0 below and are not offered.
        if (FSelectJigyoKbn > 0) sql << QStringLiteral("AND (S.QM_JIGYOU=%1)").arg(FSelectJigyoKbn);
        sql << QStringLiteral("GROUP BY S.QM_JIGYOU") << QStringLiteral("ORDER BY S.QM_JIGYOU DESC");
        runSql(q, sql);
        if (permits) q.ParamByName(QStringLiteral("OPCODE")).setInteger(s.opcode);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            const Integer kind = q.FieldByName(QStringLiteral("QM_JIGYOU")).AsInteger();
            // Rows with another kind value are ignored, because the table of names below has no
            // entry for them.
            if (kind == 1 || kind == 2 || kind == 4 || kind == 8)
                n[kind] = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        }
        q.Close();
        return n;
    };
    const std::map<Integer, Integer> all = counts(false);
    // Without a licence check the same counts are used twice, so the comparison below always
    // agrees and only the test for zero decides.
    const std::map<Integer, Integer> permitted = s.withPermits() ? counts(true) : all;
    // This table sets the order of the entries. The ORDER BY of the query has no effect on it,
    // since the counts go through a map.
    static const std::pair<Integer, const char*> kinds[] = {
        {8, "病院・診療所"}, {4, "老人保健施設"}, {2, "指定訪問看護"}, {1, "その他の事業"}};
    for (const auto& [kind, name] : kinds) {
        const auto a = all.find(kind);
        const auto p = permitted.find(kind);
        const Integer n = a == all.end() ? 0 : a->second;
        const Integer m = p == permitted.end() ? 0 : p->second;
        if (n <= 0 || n != m) continue;
        TSitenListRec rec;
        // The kinds share this one-space code with the corporation entry, so a code cannot
        // identify them. GetListIndex_Jigyokbn finds them by JigyoType together with BLType 1.
        rec.CODE = QStringLiteral(" ");
        rec.NAME = QString::fromUtf8(name);
        rec.BLType = 1;
        rec.JigyoType = kind;
        append(rec, FUseFilterCombo ? filterLine(rec.NAME, QString(), QString()) : rec.NAME);
    }
}

// Adds the branches themselves: all of them as BLType 2, or just those with BUMEX=1 as BLType 3. A
// branch that keeps departments therefore appears twice when both kinds are requested, and the
// BLType tells the two entries apart.
void TSitenList::appendBranches(LoadState& s, bool ABumonOnly) {
    TIBSQL& q = *FIBSQL1;
    QStringList sql;
    // The four column lists go with the reads in the loop: QM_JIGYOU is read only when medical is
    // set, BUMEX only when ABumonOnly is not. A change on one side needs the same change on the
    // other.
    sql << (s.medical ? (ABumonOnly ? QStringLiteral("SELECT S.SCODE,S.SNAME,S.QM_JIGYOU,S.XSTR FROM SISETUMST S")
                                    : QStringLiteral("SELECT S.SCODE,S.SNAME,S.QM_JIGYOU,S.BUMEX,S.XSTR FROM SISETUMST S"))
                      : (ABumonOnly ? QStringLiteral("SELECT S.SCODE,S.SNAME,S.XSTR FROM SISETUMST S")
                                    : QStringLiteral("SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S")));
    // The join keeps only branches with a licence row for the operator. Its OPCODE condition is
    // added to the WHERE line below under the same test.
    if (s.withPermits()) sql << QStringLiteral("INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)");
    QString where = ABumonOnly ? QStringLiteral("WHERE (S.SCODE<>'') AND (S.BUMEX=1)") : QStringLiteral("WHERE (S.SCODE<>'')");
    if (s.withPermits()) where += QStringLiteral(" AND (O.OPCODE=:OPCODE)");
    sql << where;
    if (s.medical && FSelectJigyoKbn > 0) sql << QStringLiteral("AND (S.QM_JIGYOU=%1)").arg(FSelectJigyoKbn);
    sql << QStringLiteral("ORDER BY S.SCODE");
    runSql(q, sql);
    if (s.withPermits()) q.ParamByName(QStringLiteral("OPCODE")).setInteger(s.opcode);
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
        const QString code = q.FieldByName(QStringLiteral("SCODE")).AsString();
        // A code made up of spaces is dropped here as well, so a branch entry cannot be mistaken
        // for the entries whose code is a single space.
        if (code.trimmed().isEmpty()) continue;
        // Code 00 is listed in a medical load only when FUseHonbu is set. The counts in
        // appendJigyoKinds leave it out in every case.
        if (s.medical && !FUseHonbu && code == QLatin1String("00")) continue;
        TSitenListRec rec;
        rec.CODE = code;
        rec.NAME = q.FieldByName(QStringLiteral("SNAME")).AsString();
        rec.BLType = ABumonOnly ? 3 : 2;
        rec.JigyoType = s.medical ? q.FieldByName(QStringLiteral("QM_JIGYOU")).AsInteger() : 1;
        // The BUMEX=1 condition already settles the value for the department list, and that form
        // of the statement does not select the column.
        rec.BumonKanri = ABumonOnly ? 1 : q.FieldByName(QStringLiteral("BUMEX")).AsInteger();
        const QString xstr = q.FieldByName(QStringLiteral("XSTR")).AsString();
        // If the extra text has no usable colour the conversion gives 0, which ItemColor later
        // replaces with the default.
        rec.Color = TDM::GetSitenExInfoValue(xstr, QStringLiteral("COLOR")).toInt();
        rec.RendoCode = TDM::GetSitenExInfoValue(xstr, QStringLiteral("RENDOCODE")).toString();
        if (s.medical) rec.KikanCode = TDM::GetSitenExInfoValue(xstr, QStringLiteral("KIKANCODE")).toString();
        append(rec, FUseFilterCombo ? filterLine(code, QString(), filterText(rec.NAME))
                                    : QStringLiteral("%1:%2").arg(code, rec.NAME));
    }
    q.Close();
}

// Builds the list in a fixed order: corporation, groups, branches, branches with departments.
// GetListIndex2 and the other first-match searches depend on this order.
void TSitenList::load(Integer AOPCODE, bool AMedical) {
    Clear();
    // When access is unrestricted the operator code is replaced by -1 before it is stored, so
    // FOPCODE then holds -1 and not the code that was passed in.
    if (DM->IsDataAccessSeigenNasi()) AOPCODE = -1;
    FOPCODE = AOPCODE;
    LoadState s;
    s.opcode = AOPCODE;
    s.medical = AMedical;
    // Remembers whether the corporation entry was requested. Without branch management the branch
    // and department parts would add that same entry, so they do so only when this is false.
    const bool houjin = FReadType & bit(mqslHoujin);
    const Integer jigyoHoujin = AMedical ? 0 : 1;
    runListLoad(*FIBSQL1, QStringLiteral("TSitenList.Execute"), QStringLiteral("支店リストの取得に失敗しました。"), [&] {
        // Without branch management the single entry carries the company's own name. Otherwise the
        // text depends on the data type.
        if (AccInf.SITEN_KANRI == 0) {
            s.topText = AccInf.SHOUGOU;
        } else {
            switch (AccInf.DATATYPE) {
            case 1:
            case 3: s.topText = QStringLiteral("法人全体"); break;
            case 2: s.topText = QStringLiteral("総体"); break;
            default:
                // No corporation text for a data type the program does not know: the load fails
                // with the data-type message.
                TDM::fnGetDataTypeName(AccInf.DATATYPE);
                throw std::runtime_error("unknown data type");
            }
        }

        if (houjin) {
            if (s.withPermits() && AccInf.SITEN_KANRI != 0) {
                // The corporation as a whole only for an operator licensed for every branch.
                TIBSQL& q = *FIBSQL1;
                // An aggregate without GROUP BY returns one row even if no branch matches. MIN is
                // then NULL, the comparison does not hold and PERMIT is 0, so the corporation is
                // not offered.
                runSql(q, {QStringLiteral("SELECT"),
                           QStringLiteral("CASE WHEN MIN(CASE WHEN S.SCODE IN (SELECT SCODE FROM OPLICENSE WHERE OPCODE=:OPCODE) THEN 1"),
                           QStringLiteral("ELSE 0"), QStringLiteral("END)=1 THEN 1"),
                           QStringLiteral("       ELSE 0 END AS PERMIT"), QStringLiteral("FROM SISETUMST S"),
                           QStringLiteral("WHERE S.SCODE <> ''")});
                q.ParamByName(QStringLiteral("OPCODE")).setInteger(AOPCODE);
                q.ExecQuery();
                const bool permit = !q.Eof() && q.FieldByName(QStringLiteral("PERMIT")).AsInteger() == 1;
                q.Close();
                // On this path the master row is not read, so the entry has no link code. The path
                // without a licence check, or without branch management, does read it.
                if (permit) appendHoujin(s, jigyoHoujin, 0, false);
            } else {
                appendHoujin(s, jigyoHoujin, 0, true);
            }
        }
        // Groups exist only with branch management. In a medical load BLType 1 means a business
        // kind and groups get 5, while in a basic load BLType 1 means a group, so the number must
        // be read together with the data type.
        if ((FReadType & bit(mqslGroup)) && AccInf.SITEN_KANRI == 1) {
            if (AMedical) {
                appendJigyoKinds(s);
                if (FUseEntryGroup) appendGroups(s, 5, 0);
            } else {
                appendGroups(s, 1, 1);
            }
        }
        if (FReadType & bit(mqslSiten)) {
            // Without branch management the corporation stands in for its only branch. This time
            // the master row is read, so that GetRendoCode and GetKikanCode can answer from the
            // first entry.
            if (AccInf.SITEN_KANRI == 0 && !houjin)
                appendHoujin(s, jigyoHoujin, AMedical ? 0 : AccInf.BUMON_KANRI, true);
            else if (AccInf.SITEN_KANRI == 1)
                appendBranches(s, false);
        }
        if (FReadType & bit(mqslBumon)) {
            if (AccInf.SITEN_KANRI == 0 && !houjin)
                appendHoujin(s, jigyoHoujin, 0, false);
            else if (AccInf.SITEN_KANRI == 1)
                appendBranches(s, true);
        }
        // Set as the last step, so a load broken off by an exception does not reach it and the
        // count stays at the 0 set by Clear.
        FItemCount = Integer(FItemString.size());
    });
}

// Adjusts the requested type to what the load can have produced. Without branch management the
// answer is 0. If only the department kind was loaded it is 3, so a caller asking for branch 01
// with type 2 still finds it.
Integer TSitenList::expectedBLType(Integer ABLType) const {
    if (AccInf.SITEN_KANRI == 0) return 0;
    if (FReadType == bit(mqslBumon)) return 3;
    return ABLType;
}

// Needs both code and adjusted type, since the same code can occur as a group, a branch and a
// branch with departments. The code is compared without trimming, and -1 means not found.
Integer TSitenList::GetListIndex(const QString& ASCODE, Integer ABLType) const {
    const Integer k = expectedBLType(ABLType);
    for (std::size_t i = 0; i < FSitenListRec.size(); ++i)
        if (FSitenListRec[i].CODE == ASCODE && FSitenListRec[i].BLType == k) return Integer(i);
    return -1;
}

// Ignores the type and returns the first match in load order. If group 05 and branch 05 are both
// loaded, the group is returned because groups are added first.
Integer TSitenList::GetListIndex2(const QString& ASCODE) const {
    for (std::size_t i = 0; i < FSitenListRec.size(); ++i)
        if (FSitenListRec[i].CODE == ASCODE) return Integer(i);
    return -1;
}

// An unknown code gives an empty string, which looks the same as an entry with an empty name.
QString TSitenList::GetSitenName(const QString& ASCODE, Integer ABLType) const {
    const Integer i = GetListIndex(ASCODE, ABLType);
    return i < 0 ? QString() : FSitenListRec[std::size_t(i)].NAME;
}

// Compares ABLType as given, without the adjustment made in GetListIndex, so the caller must pass
// the type that is actually stored.
Integer TSitenList::GetListIndex_Jigyokbn(Integer AJigyoKbn, Integer ABLType) const {
    for (std::size_t i = 0; i < FSitenListRec.size(); ++i)
        if (FSitenListRec[i].JigyoType == AJigyoKbn && FSitenListRec[i].BLType == ABLType) return Integer(i);
    return -1;
}

// Returns the stored value, and 0 for an unknown branch. ItemBumonKanri can answer 1 for the same
// entry, because it also looks at the company setting.
Integer TSitenList::GetBumonKanri(const QString& ASCODE, Integer ABLType) const {
    const Integer i = GetListIndex(ASCODE, ABLType);
    return i < 0 ? 0 : FSitenListRec[std::size_t(i)].BumonKanri;
}

// Without branch management ASCODE is ignored and the first entry answers. Otherwise only BLType 2
// entries are searched, so the branch kind must have been part of the load.
QString TSitenList::GetRendoCode(const QString& ASCODE) const {
    if (AccInf.SITEN_KANRI == 0) return FSitenListRec.empty() ? QString() : FSitenListRec.front().RendoCode;
    for (const TSitenListRec& r : FSitenListRec)
        if (r.CODE == ASCODE && r.BLType == 2) return r.RendoCode;
    return QString();
}

// Follows the same search as GetRendoCode. The field is filled only by a medical load and is empty
// after a basic one.
QString TSitenList::GetKikanCode(const QString& ASCODE) const {
    if (AccInf.SITEN_KANRI == 0) return FSitenListRec.empty() ? QString() : FSitenListRec.front().KikanCode;
    for (const TSitenListRec& r : FSitenListRec)
        if (r.CODE == ASCODE && r.BLType == 2) return r.KikanCode;
    return QString();
}

QString TSitenList::ItemStrings() const { return joinedLines(FItemString); }
QString TSitenList::Item(Integer i) const { return valid(i) ? FItemString.at(i) : QString(); }
QString TSitenList::ItemCode(Integer i) const { return valid(i) ? FSitenListRec[std::size_t(i)].CODE : QString(); }
QString TSitenList::ItemName(Integer i) const { return valid(i) ? FSitenListRec[std::size_t(i)].NAME : QString(); }
// Returns -1 for an index out of range, because 0 is a real type, that of the corporation.
Integer TSitenList::ItemBLType(Integer i) const { return valid(i) ? FSitenListRec[std::size_t(i)].BLType : -1; }
Integer TSitenList::ItemJigyoType(Integer i) const { return valid(i) ? FSitenListRec[std::size_t(i)].JigyoType : -1; }
// Without branch management the company-wide department setting overrides the record, which may
// hold 0 because load passes 0 in several of its calls.
Integer TSitenList::ItemBumonKanri(Integer i) const {
    if (!valid(i)) return -1;
    if (AccInf.SITEN_KANRI == 0 && AccInf.BUMON_KANRI > 0) return 1;
    return FSitenListRec[std::size_t(i)].BumonKanri;
}
Integer TSitenList::ItemColor(Integer i) const {
    const Integer c = valid(i) ? FSitenListRec[std::size_t(i)].Color : 0;
    return c == 0 ? kDefaultItemColor : c;
}
QString TSitenList::ItemRendoCode(Integer i) const { return valid(i) ? FSitenListRec[std::size_t(i)].RendoCode : QString(); }
QString TSitenList::ItemKikanCode(Integer i) const { return valid(i) ? FSitenListRec[std::size_t(i)].KikanCode : QString(); }
QString TSitenList::ItemExField(Integer i) const { return valid(i) ? FSitenListRec[std::size_t(i)].ExField : QString(); }
QString TSitenList::ItemKensakuKey(Integer i) const { return valid(i) ? FSitenListRec[std::size_t(i)].KensakuKey : QString(); }

// ---------------------------------------------------------------------------------------------
// TKamokuList
// ---------------------------------------------------------------------------------------------

TKamokuList::TKamokuList() : TMasterListBase(companySql(), companySql()) {}

// The filters, such as FSelectGroups and FKinsiKamoku, survive this call, so a later Execute
// applies them again.
void TKamokuList::Clear() {
    clearItems();
    FSCODE.clear();
}

// Loads the accounts of one branch, or of all when ASCODE is empty. The rows are counted first to
// size the records, then listed, and the extra fields are added in a last pass. Count and list
// share one WHERE text and one set of bindings.
void TKamokuList::Execute(const QString& ASCODE) {
    Clear();
    FSCODE = ASCODE;

    // The filter clauses. Group and account codes are bound as parameters, never pasted into
    // the statement.
    QString bp;
    // Any value other than B or P leaves this clause empty and loads both sides.
    if (FSelectBP == QLatin1String("B")) {
        bp = QStringLiteral("BPFLG='B'");
    } else if (FSelectBP == QLatin1String("P")) {
        bp = QStringLiteral("BPFLG='P'");
        // The sundry account has no side of its own; it stays excluded for later loads too.
        if (!FKinsiKamoku.contains(AccInf.SHOKUTI)) FKinsiKamoku.append(AccInf.SHOKUTI);
    }
    // Two groups give "(GROUPM0=:GROUPM0_0) OR(GROUPM0=:GROUPM0_1)". The clause is put in
    // parentheses when it is added to where, so that its OR does not loosen the other conditions.
    QString groups;
    for (int i = 0; i < FSelectGroups.size(); ++i)
        groups += QStringLiteral("(GROUPM0=:GROUPM0_%1)").arg(i) + (i + 1 < FSelectGroups.size() ? QStringLiteral(" OR") : QString());
    // Built after the FSelectBP branch above, which may have added a code to the list. The
    // conditions are joined with AND, since an account must differ from every excluded code.
    QString kinsi;
    for (int i = 0; i < FKinsiKamoku.size(); ++i)
        kinsi += QStringLiteral("(KCODE<>:KCODE_%1)").arg(i) + (i + 1 < FKinsiKamoku.size() ? QStringLiteral(" AND") : QString());

    // The first clause present opens with WHERE and the later ones with AND. With no branch and
    // side B the result is just "WHERE (BPFLG='B')", and without any filter nothing is appended.
    QStringList where;
    if (!ASCODE.isEmpty()) where << QStringLiteral("WHERE (SCODE=:SCODE)");
    for (const QString& clause : {bp, groups, kinsi}) {
        if (clause.isEmpty()) continue;
        where << QStringLiteral("%1 (%2)").arg(where.isEmpty() ? QStringLiteral("WHERE") : QStringLiteral("AND"), clause);
    }
    // Called for both the count and the list statement. Its conditions and numbering must match
    // the clauses above, because each parameter in the text needs a value and no others exist.
    auto bind = [&](TIBSQL& q) {
        if (!ASCODE.isEmpty()) q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        for (int i = 0; i < FSelectGroups.size(); ++i)
            q.ParamByName(QStringLiteral("GROUPM0_%1").arg(i)).setString(FSelectGroups.at(i));
        for (int i = 0; i < FKinsiKamoku.size(); ++i)
            q.ParamByName(QStringLiteral("KCODE_%1").arg(i)).setString(FKinsiKamoku.at(i));
    };

    TIBSQL& q = *FIBSQL1;
    runListLoad(q, QStringLiteral("TKamokuList.Execute"), QStringLiteral("科目リストの取得に失敗しました。"), [&] {
        // DISTINCT applies to the single result row here, not to the accounts, so an account that
        // the view shows for 3 branches counts 3 times.
        runSql(q, QStringList{QStringLiteral("SELECT DISTINCT COUNT(KCODE) AS RECCNT FROM KAMOKU_VIEW2")} + where);
        bind(q);
        q.ExecQuery();
        const Integer count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();

        const bool top = !FTopItem.isEmpty();
        // The count is of the view's rows, the list of distinct ones: spare records stay at the
        // end without a display line.
        FListRec.assign(std::size_t(count + (top ? 1 : 0)), TKamokuListRec{});
        // The next record to fill. An account counted 3 times but listed once leaves 3 records, 1
        // display line and 2 spare records behind it.
        std::size_t next = 0;
        if (top) {
            TKamokuListRec& r = FListRec[next++];
            r.NAME = FTopItem;
            // The top entry is no account, so both tax codes get the marker for no tax code.
            r.LTCODE = kNoTaxCode;
            r.RTCODE = kNoTaxCode;
            FItemString.append(FUseFilterCombo ? filterLine(FTopItem, QString(), QString()) : FTopItem);
        }

        runSql(q, QStringList{QStringLiteral("SELECT DISTINCT GROUPM0,KCODE,USERCODE,KNAME,BPFLG,KKANA,KTAX_LCODE,KTAX_RCODE,KZEIRITUKBN FROM KAMOKU_VIEW2")}
                      + where + QStringList{QStringLiteral("ORDER BY GROUPM0,USERCODE")});
        bind(q);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            // Makes room if the list returns more rows than were counted. This has to come before
            // the reference is taken, because growing the vector invalidates references into it.
            if (next >= FListRec.size()) FListRec.emplace_back();
            TKamokuListRec& r = FListRec[next++];
            r.GCODE = q.FieldByName(QStringLiteral("GROUPM0")).AsString();
            r.CODE = q.FieldByName(QStringLiteral("KCODE")).AsString();
            r.USERCODE = q.FieldByName(QStringLiteral("USERCODE")).AsString();
            r.NAME = q.FieldByName(QStringLiteral("KNAME")).AsString();
            r.BPFLG = q.FieldByName(QStringLiteral("BPFLG")).AsString();
            r.KANA = q.FieldByName(QStringLiteral("KKANA")).AsString();
            r.LTCODE = q.FieldByName(QStringLiteral("KTAX_LCODE")).AsInteger();
            r.RTCODE = q.FieldByName(QStringLiteral("KTAX_RCODE")).AsInteger();
            r.ZeirituKbn = q.FieldByName(QStringLiteral("KZEIRITUKBN")).AsInteger();
            // The line shows the user's code, not the internal KCODE, so text picked from the list
            // has to go through UC_KCODEtoKCODE to reach the internal one.
            FItemString.append(FUseFilterCombo ? filterLine(r.USERCODE, filterText(r.KANA), filterText(r.NAME))
                                               : QStringLiteral("%1:%2").arg(r.USERCODE, r.NAME));
        }
        q.Close();

        if (FExFieldSansyoFlg) {
            TIBSQL& x = *FIBSQL2;
            // Sorted like the list above, as walkExFields needs. This query has no filter, and
            // accounts missing from the list are simply passed over by the cursor.
            runSql(x, {QStringLiteral("SELECT GROUPM0,KCODE,USERCODE,XSTR FROM KAMOKUMST"),
                       QStringLiteral("ORDER BY GROUPM0,USERCODE")});
            x.ExecQuery();
            walkExFields(x, FListRec, QStringLiteral("KCODE"));
            x.Close();
        }
        // Counts display lines, not records, so the spare records at the end are not included.
        FItemCount = Integer(FItemString.size());
    });
}

// Searches by the code the user sees, while GetListIndex2 searches by the internal code. With a
// top entry an empty code returns 0, since that record's USERCODE is empty.
Integer TKamokuList::GetListIndex(const QString& AUSERCODE) const {
    for (std::size_t i = 0; i < FListRec.size(); ++i)
        if (FListRec[i].USERCODE == AUSERCODE) return Integer(i);
    return -1;
}

Integer TKamokuList::GetListIndex2(const QString& AKCODE) const {
    for (std::size_t i = 0; i < FListRec.size(); ++i)
        if (FListRec[i].CODE == AKCODE) return Integer(i);
    return -1;
}

// An account that was not loaded, for example because a filter excluded it, gives an empty string
// even though it exists in the database.
QString TKamokuList::KCODEtoUC_KCODE(const QString& AKCODE) const {
    const Integer i = GetListIndex2(AKCODE);
    return i < 0 ? QString() : FListRec[std::size_t(i)].USERCODE;
}

QString TKamokuList::UC_KCODEtoKCODE(const QString& AUC_KCODE) const {
    const Integer i = GetListIndex(AUC_KCODE);
    return i < 0 ? QString() : FListRec[std::size_t(i)].CODE;
}

// Writes to the database only. The loaded record keeps its old ExField until the next Execute.
void TKamokuList::UpdateExField(const QString& AUKCODE, const QString& AExField) {
    TIBSQL& q = *FIBSQL1;
    runUpdate(q, [&] {
        runSql(q, {QStringLiteral("UPDATE KAMOKUMST SET XSTR=:XSTR"), QStringLiteral("WHERE USERCODE=:USERCODE")});
        q.ParamByName(QStringLiteral("USERCODE")).setString(AUKCODE);
        q.ParamByName(QStringLiteral("XSTR")).setString(AExField);
        q.ExecQuery();
    });
}

// Answers with bits: 1 if the account has sub-accounts, 2 if it has departments, 3 for both. One
// row with just a department and another with just a sub-account give 2 | 1 = 3. The branch is the
// one from the last Execute, and with none set the rows of all branches count.
Integer TKamokuList::IsHojoBumon(const QString& AUC_KCODE) {
    TIBSQL& q = *FIBSQL1;
    Integer result = 0;
    const bool ok = runQuietly(q, [&] {
        runSql(q, {QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE FROM KAMOKU_VIEW"),
                   FSCODE.isEmpty() ? QStringLiteral("WHERE USERCODE=:USERCODE")
                                    : QStringLiteral("WHERE SCODE=:SCODE AND USERCODE=:USERCODE")});
        if (!FSCODE.isEmpty()) q.ParamByName(QStringLiteral("SCODE")).setString(FSCODE);
        q.ParamByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            if (!q.FieldByName(QStringLiteral("HCODE")).AsString().trimmed().isEmpty()) result |= 1;
            if (!q.FieldByName(QStringLiteral("BCODE")).AsString().trimmed().isEmpty()) result |= 2;
        }
    });
    // After a failure the bits found so far are dropped, so 0 means either none or not readable.
    return ok ? result : 0;
}

// ---------------------------------------------------------------------------------------------
// THojoList
// ---------------------------------------------------------------------------------------------

THojoList::THojoList() : TMasterListBase(companySql(), companySql()) {}

void THojoList::Clear() {
    clearItems();
    FSCODE.clear();
    FUSERCODE.clear();
}

// Loads the sub-accounts of the account whose user code is given. With an empty ASCODE the
// branches are taken together, and DISTINCT merges their equal rows.
void THojoList::Execute(const QString& ASCODE, const QString& AUSERCODE) {
    Clear();
    FSCODE = ASCODE;
    FUSERCODE = AUSERCODE;
    TIBSQL& q = *FIBSQL1;
    runListLoad(q, QStringLiteral("THojoList.Execute"), QStringLiteral("補助リストの取得に失敗しました。"), [&] {
        if (!FTopItem.isEmpty()) {
            // The top entry keeps an empty CODE, which makes walkExFields pass over it and lets
            // GetListIndex find it with an empty string.
            THojoListRec r;
            r.NAME = FTopItem;
            r.LTCODE = kNoTaxCode;
            r.RTCODE = kNoTaxCode;
            FListRec.push_back(r);
            FItemString.append(FUseFilterCombo ? filterLine(FTopItem, QString(), QString()) : FTopItem);
        }
        QStringList sql{QStringLiteral("SELECT DISTINCT HCODE,HNAME,HKANA,HTAX_LCODE,HTAX_RCODE,HZEIRITUKBN FROM KAMOKU_VIEW2")};
        // The view also has rows for accounts without a sub-account. Their blank HCODE is excluded
        // here so that they do not become empty entries.
        sql << (ASCODE.isEmpty() ? QStringLiteral("WHERE USERCODE=:USERCODE AND HCODE<>' ' ")
                                 : QStringLiteral("WHERE SCODE=:SCODE AND USERCODE=:USERCODE AND HCODE<>' ' "))
            << QStringLiteral("ORDER BY HCODE");
        runSql(q, sql);
        if (!ASCODE.isEmpty()) q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.ParamByName(QStringLiteral("USERCODE")).setString(AUSERCODE);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            THojoListRec r;
            r.CODE = q.FieldByName(QStringLiteral("HCODE")).AsString();
            r.NAME = q.FieldByName(QStringLiteral("HNAME")).AsString();
            r.KANA = q.FieldByName(QStringLiteral("HKANA")).AsString();
            r.LTCODE = q.FieldByName(QStringLiteral("HTAX_LCODE")).AsInteger();
            r.RTCODE = q.FieldByName(QStringLiteral("HTAX_RCODE")).AsInteger();
            r.ZeirituKbn = q.FieldByName(QStringLiteral("HZEIRITUKBN")).AsInteger();
            FListRec.push_back(r);
            FItemString.append(FUseFilterCombo ? filterLine(r.CODE, filterText(r.KANA), filterText(r.NAME))
                                               : QStringLiteral("%1:%2").arg(r.CODE, r.NAME));
        }
        q.Close();
        if (FExFieldSansyoFlg) {
            TIBSQL& x = *FIBSQL2;
            // HOJOMST is tied to the internal KCODE while the caller passes the user code, hence
            // the join. The order by HCODE is that of the list, as walkExFields needs.
            runSql(x, {QStringLiteral("SELECT HM.HCODE,HM.XSTR FROM HOJOMST HM"),
                       QStringLiteral("INNER JOIN KAMOKUMST KM ON(KM.KCODE=HM.KCODE)"),
                       QStringLiteral("WHERE KM.USERCODE=:USERCODE AND HM.HCODE<>' ' "),
                       QStringLiteral("ORDER BY HM.HCODE")});
            x.ParamByName(QStringLiteral("USERCODE")).setString(AUSERCODE);
            x.ExecQuery();
            walkExFields(x, FListRec, QStringLiteral("HCODE"));
            x.Close();
        }
        FItemCount = Integer(FItemString.size());
    });
}

Integer THojoList::GetListIndex(const QString& AHCODE) const {
    for (std::size_t i = 0; i < FListRec.size(); ++i)
        if (FListRec[i].CODE == AHCODE) return Integer(i);
    return -1;
}

// Takes the internal KCODE, unlike Execute, which takes the user code. The loaded records are not
// changed.
void THojoList::UpdateExField(const QString& AKCODE, const QString& AHCODE, const QString& AExField) {
    TIBSQL& q = *FIBSQL1;
    runUpdate(q, [&] {
        runSql(q, {QStringLiteral("UPDATE HOJOMST SET XSTR=:XSTR"), QStringLiteral("WHERE KCODE=:KCODE AND HCODE=:HCODE")});
        q.ParamByName(QStringLiteral("KCODE")).setString(AKCODE);
        q.ParamByName(QStringLiteral("HCODE")).setString(AHCODE);
        q.ParamByName(QStringLiteral("XSTR")).setString(AExField);
        q.ExecQuery();
    });
}


// ---------------------------------------------------------------------------------------------
// TBumonList
// ---------------------------------------------------------------------------------------------

TBumonList::TBumonList() : TMasterListBase(companySql(), companySql()) {}

void TBumonList::Clear() {
    clearItems();
    FSCODE.clear();
}

// The flag takes effect only for the one data type, and this is decided when it is set. If the
// data type changes later, it has to be set again.
void TBumonList::SetRemoveGenka(bool AValue) { FRemoveGenka = AValue && AccInf.ZaimuDataType == mqztTessivo; }

// Lists the departments of the whole company. ASCODE then serves only for the check whether that
// branch keeps departments.
void TBumonList::Execute(const QString& ASCODE) { load(ASCODE, false); }
// Lists just the departments assigned to the branch, and the groups that contain at least one of
// them.
void TBumonList::Execute2(const QString& ASCODE) { load(ASCODE, true); }

void TBumonList::load(const QString& ASCODE, bool ABranch) {
    Clear();
    FSCODE = ASCODE;
    TIBSQL& q = *FIBSQL1;
    runListLoad(q, QStringLiteral("TBumonList.Execute"), QStringLiteral("部門リストの取得に失敗しました。"), [&] {
        // Unless FZentai is set, the branch's own setting is checked first. A branch that is not
        // found leaves bumex at 0 and is treated as one without departments.
        if (!FZentai) {
            runSql(q, {QStringLiteral("SELECT BUMEX FROM SISETUMST"), QStringLiteral("WHERE SCODE=:SCODE")});
            q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
            q.ExecQuery();
            Integer bumex = 0;
            for (; !q.Eof(); q.Next()) bumex = q.FieldByName(QStringLiteral("BUMEX")).AsInteger();
            q.Close();
            // Leaves only the lambda, before the top entry is added, so the list is completely
            // empty and FItemCount stays 0.
            if (bumex == 0) return; // the branch keeps no departments
        }
        // Adds record and display line together so that their indexes agree. The type is 0 for a
        // group and 1 for a department.
        auto add = [&](const QString& code, const QString& name, Integer type, const QString& line) {
            TBumonListRec r;
            r.CODE = code;
            r.NAME = name;
            r.BType = type;
            FListRec.push_back(r);
            FItemString.append(line);
        };
        // The top entry has type 1 like a department, so GetListIndex finds it with an empty code
        // and type 1.
        if (!FTopItem.isEmpty())
            add(QString(), FTopItem, 1, FUseFilterCombo ? filterLine(FTopItem, QString(), QString()) : FTopItem);

        if (FGroupAdd) {
            // A group with several departments of the branch would come once for each of them, so
            // the branch form uses DISTINCT. The company-wide form leaves out groups whose code
            // starts with ^.
            if (ABranch)
                runSql(q, {QStringLiteral("SELECT DISTINCT GM.GCODE,GM.GNAME FROM GROUPMST GM"),
                           QStringLiteral("INNER JOIN GROUPLIST GL ON (GL.GCODE=GM.GCODE)"),
                           QStringLiteral("INNER JOIN SISETUBUM SB ON (SB.BCODE=GL.BCODE)"),
                           QStringLiteral("WHERE SB.SCODE=:SCODE"), QStringLiteral("ORDER BY GM.GCODE")});
            else
                runSql(q, {QStringLiteral("SELECT GCODE,GNAME FROM GROUPMST"), QStringLiteral("WHERE GCODE NOT LIKE '^%'"),
                           QStringLiteral("ORDER BY GCODE")});
            if (ABranch) q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
            q.ExecQuery();
            for (; !q.Eof(); q.Next()) {
                const QString code = q.FieldByName(QStringLiteral("GCODE")).AsString();
                const QString name = q.FieldByName(QStringLiteral("GNAME")).AsString();
                add(code, name, 0,
                    FUseFilterCombo ? filterLine(QLatin1Char('(') + code + QLatin1Char(')'), code, filterText(name))
                                    : QStringLiteral("(%1):%2").arg(code, name));
            }
            q.Close();
        }

        // Starts with the blank code, so the NOT IN list is never empty, which SQL would not
        // accept. With FRemoveCommon alone it becomes "' ','00'". Only constants are joined in
        // here, while the branch code is bound as a parameter.
        QString excluded = QStringLiteral("' '");
        if (FRemoveCommon) excluded += QStringLiteral(",'00'");
        if (FRemoveGenka)
            excluded += QStringLiteral(",'80','81','82','83','84','85','86','87','88','89'")
                        + QStringLiteral(",'90','91','92','93','94','95','96','97','98','99'");
        if (ABranch) {
            runSql(q, {QStringLiteral("SELECT S.BCODE,B.BNAME FROM SISETUBUM S"),
                       QStringLiteral("INNER JOIN BUMONMST B ON (B.BCODE=S.BCODE)"), QStringLiteral("WHERE (S.SCODE=:SCODE)"),
                       QStringLiteral("AND   (B.BCODE NOT IN(") + excluded + QStringLiteral("))"),
                       QStringLiteral("ORDER BY S.BCODE")});
            q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        } else {
            runSql(q, {QStringLiteral("SELECT BCODE,BNAME FROM BUMONMST"),
                       QStringLiteral("WHERE BCODE NOT IN(") + excluded + QLatin1Char(')'), QStringLiteral("ORDER BY BCODE")});
        }
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            const QString code = q.FieldByName(QStringLiteral("BCODE")).AsString();
            const QString name = q.FieldByName(QStringLiteral("BNAME")).AsString();
            add(code, name, 1,
                FUseFilterCombo ? filterLine(code, QString(), filterText(name)) : QStringLiteral("%1:%2").arg(code, name));
        }
        q.Close();

        if (FExFieldSansyoFlg) {
            TIBSQL& x = *FIBSQL2;
            runSql(x, {QStringLiteral("SELECT BCODE,XSTR FROM BUMONMST"), QStringLiteral("ORDER BY BCODE")});
            x.ExecQuery();
            walkExFields(x, FListRec, QStringLiteral("BCODE"));
            x.Close();
        }
        FItemCount = Integer(FItemString.size());
    });
}

// The given code is trimmed, the stored ones are not. The type is needed as well because a group
// and a department may share a code.
Integer TBumonList::GetListIndex(const QString& ABCODE, Integer ABumonType) const {
    const QString code = ABCODE.trimmed();
    for (std::size_t i = 0; i < FListRec.size(); ++i)
        if (FListRec[i].CODE == code && FListRec[i].BType == ABumonType) return Integer(i);
    return -1;
}

// Maps any value other than 0 or 1 to 1, so an unknown type is treated as a department.
Integer TBumonList::BumonTypeChosei(Integer ABumonType) { return ABumonType == 0 || ABumonType == 1 ? ABumonType : 1; }

// Derives the BLType from which codes are filled in. Without branch management, department 10
// gives 3 and group 10 gives 4, and the same holds with branch management when a branch is given.
// Without a department code ABLType comes back unchanged.
Integer TBumonList::BLTypeChosei(Integer ABLType, const QString& ASCODE, const QString& ABCODE,
                                 Integer ABumonType) const {
    const Integer c = BumonTypeChosei(ABumonType);
    const bool scode = !ASCODE.trimmed().isEmpty();
    const bool bcode = !ABCODE.trimmed().isEmpty();
    // Has to come first: for this data type a BLType of 1 is kept even if a department code is
    // given.
    if (AccInf.DATATYPE == 3 && ABLType == 1) return ABLType;
    if (AccInf.SITEN_KANRI == 0 || (AccInf.SITEN_KANRI == 1 && scode)) {
        if (bcode) return c == 0 ? 4 : 3;
        return ABLType;
    }
    // Reached with branch management and no branch given. If the list was also loaded without a
    // branch, a group gives 6 and a department 0.
    if (AccInf.SITEN_KANRI == 1 && FSCODE.trimmed().isEmpty() && bcode) return c == 0 ? 6 : 0;
    return ABLType;
}

// Says whether a department list applies to an entry of the given BLType. Type 1 is accepted only
// for the second data type, and a company without departments gets false whatever the type.
bool TBumonList::IsBumonListSakusei(Integer ABLType) {
    if (AccInf.BUMON_KANRI == 0) return false;
    if (AccInf.ZaimuDataType == mqztBasic) return ABLType == 0 || ABLType == 2;
    if (AccInf.ZaimuDataType == mqztTessivo) return ABLType == 0 || ABLType == 1 || ABLType == 2;
    return false;
}

// Changes the department's master row only. The loaded records show the new text after the next
// load.
void TBumonList::UpdateExField(const QString& ABCODE, const QString& AExField) {
    TIBSQL& q = *FIBSQL1;
    runUpdate(q, [&] {
        runSql(q, {QStringLiteral("UPDATE BUMONMST SET XSTR=:XSTR"), QStringLiteral("WHERE BCODE=:BCODE")});
        q.ParamByName(QStringLiteral("BCODE")).setString(ABCODE);
        q.ParamByName(QStringLiteral("XSTR")).setString(AExField);
        q.ExecQuery();
    });
}

// Stores a temporary group made of the departments in ABumonList, one code per line. The result
// tells whether all the steps ran without an error.
bool TBumonList::InsertTempBumonGroup(const QString& AGCODE, const QString& ABumonList) {
    TIBSQL& q = *FIBSQL1;
    return runQuietly(q, [&] {
        // Removing the former group first lets the same AGCODE be used again without mixing old
        // and new members. It runs on the same statement object, so it must come before the INSERT
        // text is set.
        DeleteTempBumonGroup(AGCODE);
        runSql(q, {QStringLiteral("INSERT INTO GROUPMST(GCODE,GNAME)"), QStringLiteral("VALUES(:GCODE,:GNAME)")});
        q.ParamByName(QStringLiteral("GCODE")).setString(AGCODE);
        q.ParamByName(QStringLiteral("GNAME")).setString(QStringLiteral("部門比較ワーク"));
        q.ExecQuery();
        // The text is set once and then executed for each line with new values.
        runSql(q, {QStringLiteral("INSERT INTO GROUPLIST(GCODE,BCODE)"), QStringLiteral("VALUES(:GCODE,:BCODE)")});
        // The pair \r\n comes first in the pattern so that it counts as one break and not two.
        // Since \r alone is accepted too, the text returned by GetBumonKosei can be passed in
        // directly.
        for (const QString& line : ABumonList.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            // A break at the end of the text produces an empty last piece, which must not become a
            // member.
            if (line.trimmed().isEmpty()) continue;
            q.Close();
            q.ParamByName(QStringLiteral("GCODE")).setString(AGCODE);
            q.ParamByName(QStringLiteral("BCODE")).setString(line);
            q.ExecQuery();
        }
    });
}

bool TBumonList::DeleteTempBumonGroup(const QString& AGCODE) {
    TIBSQL& q = *FIBSQL1;
    return runQuietly(q, [&] {
        // The members go with the group, so a work group leaves nothing behind.
        for (const char* table : {"GROUPLIST", "GROUPMST"}) {
            // A table name cannot be a parameter, so it is put into the text from the fixed pair
            // above, while the group code is bound.
            runSql(q, {QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)), QStringLiteral("WHERE GCODE=:GCODE")});
            q.ParamByName(QStringLiteral("GCODE")).setString(AGCODE);
            q.ExecQuery();
        }
    });
}

// Returns the department codes of a group, each followed by \r, so 10 and 20 give "10\r20\r". The
// query has no ORDER BY, so callers cannot rely on the order.
QString TBumonList::GetBumonKosei(const QString& AGCODE) {
    TIBSQL& q = *FIBSQL1;
    QString result;
    // A failure ends the reading with what was gathered.
    runQuietly(q, [&] {
        runSql(q, {QStringLiteral("SELECT BCODE FROM GROUPLIST"), QStringLiteral("WHERE GCODE=:GCODE")});
        q.ParamByName(QStringLiteral("GCODE")).setString(AGCODE);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) result += q.FieldByName(QStringLiteral("BCODE")).AsString() + QLatin1Char('\r');
    });
    // An empty result can mean an unknown group, a group without members or a failure before the
    // first row.
    return result;
}
