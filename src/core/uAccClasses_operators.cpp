// The operator list of the definition database with the branches each limited operator may use
// (company database), and the list of operators logged on.
#include "core/uAccClasses.h"

#include "core/uAccClasses_p.h"

using namespace listdetail;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

// ---------------------------------------------------------------------------------------------
// TUserList
// ---------------------------------------------------------------------------------------------

TUserList::TUserList()
    : FIBTransaction1(std::make_unique<TIBTransaction>(&DM->IBDatabaseDEF)) {
    // With nowait a lock conflict fails at once instead of blocking the screen; rec_version lets a
    // read take the last committed version of a row that another transaction is changing.
    FIBTransaction1->Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait")};
    // One transaction over both databases: an operator and their branch licences are written
    // together (two-phase commit) or not at all.
    FIBTransaction1->AddDatabase(&DM->IBDatabaseDAT);
    // Each statement belongs to one database, but both run in FIBTransaction1. writeOperation
    // opens its scope on the transaction of FIBSQL1, so that commit covers the licence rows only
    // while FIBSQL1Dat uses the same transaction.
    FIBSQL1 = std::make_unique<TIBSQL>(&DM->IBDatabaseDEF, FIBTransaction1.get());
    FIBSQL1Dat = std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, FIBTransaction1.get());
}

// -1 puts both statements back on the list's own transaction; 0 switches the definition statement
// and any other value the company statement. A caller who wants an operator and their licences in
// one foreign transaction therefore calls this twice, once for each database.
void TUserList::SetTransaction(TIBTransaction* AIBTransaction, Integer ADBSpace) {
    if (ADBSpace == -1) {
        FIBSQL1->SetTransaction(FIBTransaction1.get());
        FIBSQL1Dat->SetTransaction(FIBTransaction1.get());
    } else if (ADBSpace == 0) {
        FIBSQL1->SetTransaction(AIBTransaction);
    } else {
        FIBSQL1Dat->SetTransaction(AIBTransaction);
    }
}

// Records and display lines are emptied together because index i has to mean the same operator in
// both. The group and the filter settings stay, so Execute can reload with them.
void TUserList::Clear() {
    FUserListRec.clear();
    FItemString.clear();
    FItemCount = 0;
}

// Builds FUserListRec and FItemString in step, one line per record. The final false passed to
// runListLoad keeps a load failure from being thrown to the caller. writeOperation also calls this
// to refresh the list after a change.
void TUserList::Execute() {
    Clear();
    if (!FTopItem.isEmpty()) {
        // The optional top entry takes index 0 and pushes the operators down by one. Level 9 is a
        // level that isLimited treats as unrestricted.
        TUserListRec r;
        r.GroupID = FGroupID;
        r.NAME = FTopItem;
        r.Level = 9;
        FUserListRec.push_back(r);
        // In the filter form the entry gets an empty second column, so it has the same two
        // tab-separated columns as the operator lines below.
        FItemString.append(FUseFilterCombo ? quoted(FTopItem) + QLatin1Char('\t') + quoted(QString()) : FTopItem);
    }
    TIBSQL& q = *FIBSQL1;
    runListLoad(
        q, QStringLiteral("TUserList.Execute"), QStringLiteral("ユーザーリストの取得に失敗しました。"),
        [&] {
            // An inner join: an operator whose JOBLEVEL has no row in LEVELNAME is missing from
            // the list.
            const QString join = QStringLiteral("INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)");
            // Operators with a code below 10 are left out, so GetListIndex gives -1 for them even
            // though they may exist in the table.
            const QString where = QStringLiteral("WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)");
            const QString approver = QStringLiteral("AND (SHONIN>0)");
            // The count shares its join and conditions with the row query below. A result of 0
            // skips that query altogether; otherwise it sizes the reservation.
            QStringList count{QStringLiteral("SELECT COUNT(O.GROUPID) AS RECCNT FROM OPERATOR O"), join, where};
            if (FSyouninsya) count << approver;
            runSql(q, count);
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(FGroupID);
            q.ExecQuery();
            const Integer recCount = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
            q.Close();
            if (recCount > 0) {
                // The current size is added because the top entry may already be in the vector.
                FUserListRec.reserve(FUserListRec.size() + std::size_t(recCount));
                QStringList rows{QStringLiteral("SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.PASWORD,O.DATAPAS,O.JIMUSHO,O.OKINIIRI,O.KANSA,O.MYNUMBER_ADM,O.SHONIN"),
                                 QStringLiteral("FROM OPERATOR O"), join, where};
                if (FSyouninsya) rows << approver;
                rows << QStringLiteral("ORDER BY O.OPCODE");
                // A definition database older than the My Number and approver columns: read
                // them as 0 (and without the approver filter).
                const QStringList older{QStringLiteral("SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.PASWORD,O.DATAPAS,O.JIMUSHO,O.OKINIIRI,O.KANSA,0 AS MYNUMBER_ADM,0 AS SHONIN"),
                                        QStringLiteral("FROM OPERATOR O"), join, where, QStringLiteral("ORDER BY O.OPCODE")};
                // Attempt 1 reads all columns; attempts 2 to 4 use the older column set. Only
                // database errors lead to another attempt, and the fourth failure becomes a
                // runtime_error that ends in the handler of runListLoad.
                for (int attempt = 1;; ++attempt) {
                    try {
                        runSql(q, attempt == 1 ? rows : older);
                        q.ParamByName(QStringLiteral("GROUPID")).setInteger(FGroupID);
                        q.ExecQuery();
                        break;
                    } catch (const platform::ibx::EIBError&) {
                        q.Close();
                        if (attempt >= 4)
                            throw std::runtime_error(QStringLiteral("OPERATORテーブル参照クエリーの作成エラー").toStdString());
                    }
                }
                for (; !q.Eof(); q.Next()) {
                    TUserListRec r;
                    r.GroupID = q.FieldByName(QStringLiteral("GROUPID")).AsInteger();
                    r.CODE = q.FieldByName(QStringLiteral("OPCODE")).AsInteger();
                    r.NAME = q.FieldByName(QStringLiteral("OPNAME")).AsString();
                    r.Password = q.FieldByName(QStringLiteral("PASWORD")).AsString();
                    r.Level = q.FieldByName(QStringLiteral("JOBLEVEL")).AsInteger();
                    r.LevelName = q.FieldByName(QStringLiteral("NAME")).AsString();
                    // The flag columns are integers and any nonzero value counts as set;
                    // bindOperator writes them back as 1 or 0.
                    r.Accountant = q.FieldByName(QStringLiteral("JIMUSHO")).AsInteger() != 0;
                    r.EasyMenu = q.FieldByName(QStringLiteral("OKINIIRI")).AsInteger() != 0;
                    r.MyNumberAdm = q.FieldByName(QStringLiteral("MYNUMBER_ADM")).AsInteger() != 0;
                    r.SyouninsyaKbn = q.FieldByName(QStringLiteral("SHONIN")).AsInteger() != 0;
                    FUserListRec.push_back(r);
                    const QString code = QString::number(r.CODE);
                    // Code 15 with the name Sato gives "15", a tab and "Sato" in the filter form,
                    // otherwise 15:Sato. The two-argument arg fills both places in one pass, so a
                    // %1 inside a name is not replaced.
                    FItemString.append(FUseFilterCombo ? quoted(code) + QLatin1Char('\t') + quoted(r.NAME)
                                                       : QStringLiteral("%1:%2").arg(code, r.NAME));
                }
                q.Close();
            }
            // Includes the top entry. It is set after the last row, so a load that fails earlier
            // leaves the 0 from Clear.
            FItemCount = Integer(FItemString.size());
        },
        false);
}

// The index counts the top entry too: when there is one, the first operator is at 1. The first
// match wins, and -1 means the code is not in the loaded list.
Integer TUserList::GetListIndex(Integer AOpCode) const {
    for (std::size_t i = 0; i < FUserListRec.size(); ++i)
        if (FUserListRec[i].CODE == AOpCode) return Integer(i);
    return -1;
}

// The group is filled in because InsertUser takes GROUPID from the record and not from the list.
void TUserList::InitUserInfo(TUserListRec& AUserListRec) const {
    AUserListRec = TUserListRec{};
    AUserListRec.GroupID = FGroupID;
}

// Returns a copy, so changing it does not touch the list. An unknown code gives a fresh record
// with just the group set; use GetListIndex to tell the two cases apart.
TUserListRec TUserList::GetUserInfo(Integer AOpCode) const {
    const Integer i = GetListIndex(AOpCode);
    if (i >= 0) return FUserListRec[std::size_t(i)];
    TUserListRec r;
    InitUserInfo(r);
    return r;
}

// The pointer refers into FUserListRec and is valid until the next Clear or Execute. InsertUser,
// UpdateUser and DeleteUser reload the list as well, so do not keep it across them.
const TUserListRec* TUserList::Record(Integer AIndex) const {
    return AIndex >= 0 && std::size_t(AIndex) < FUserListRec.size() ? &FUserListRec[std::size_t(AIndex)] : nullptr;
}

// Execute does not read branches, so this fills them in for one operator on demand. A later
// Execute rebuilds the records and drops them again. A code that is not in the list is ignored
// without an error, while a failed query is thrown on to the caller.
void TUserList::GetSiyouSiten(Integer AOpCode) {
    const Integer index = GetListIndex(AOpCode);
    if (index == -1) return;
    TUserListRec& rec = FUserListRec[std::size_t(index)];
    TIBSQL& q = *FIBSQL1Dat;
    runListLoad(q, QStringLiteral("TUserList.GetSiyouSiten"), QStringLiteral("使用支店情報の取得に失敗しました。"), [&] {
        // Emptied first, as the loop below appends: a second call would otherwise list each branch
        // twice.
        rec.UseSiten.clear();
        rec.DefSiten.clear();
        runSql(q, {QStringLiteral("SELECT SCODE FROM OPLICENSE"), QStringLiteral("WHERE (OPCODE=:OPCODE)"),
                   QStringLiteral("ORDER BY SCODE")});
        // The licence tables are keyed by opKey of the code. Reading, inserting and deleting must
        // all use the same conversion or they would miss each other's rows.
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(opKey(AOpCode));
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) rec.UseSiten.append(q.FieldByName(QStringLiteral("SCODE")).AsString());
        q.Close();
        runSql(q, {QStringLiteral("SELECT SCODE FROM OPDEFSISETU"), QStringLiteral("WHERE (OPCODE=:OPCODE)")});
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(opKey(AOpCode));
        q.ExecQuery();
        // No row leaves DefSiten empty; with several rows the last one read stays.
        for (; !q.Eof(); q.Next()) rec.DefSiten = q.FieldByName(QStringLiteral("SCODE")).AsString();
        q.Close();
    });
}

// Adds rows without removing old ones, so callers run DeleteSiyouSiten first. It opens no
// transaction scope of its own and relies on the one from writeOperation. A failure surfaces as an
// exception, not as a false result.
bool TUserList::InsertSiyouSiten(Integer AOpCode, const TUserListRec& AUserListRec) {
    TIBSQL& q = *FIBSQL1Dat;
    runSql(q, {QStringLiteral("INSERT INTO OPLICENSE(OPCODE,SCODE)"), QStringLiteral("VALUES(:OPCODE,:SCODE)")});
    for (const QString& scode : AUserListRec.UseSiten) {
        // The statement text is set once and run again for each branch; the previous execution is
        // closed before new values are bound.
        q.Close();
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(opKey(AOpCode));
        q.ParamByName(QStringLiteral("SCODE")).setString(scode);
        q.ExecQuery();
    }
    // Written even when UseSiten is empty: the default branch has its own table and one row per
    // operator.
    runSql(q, {QStringLiteral("INSERT INTO OPDEFSISETU(OPCODE,SCODE)"), QStringLiteral("VALUES(:OPCODE,:SCODE)")});
    q.ParamByName(QStringLiteral("OPCODE")).setInteger(opKey(AOpCode));
    q.ParamByName(QStringLiteral("SCODE")).setString(AUserListRec.DefSiten);
    q.ExecQuery();
    q.Close();
    return true;
}

bool TUserList::DeleteSiyouSiten(Integer AOpCode) {
    TIBSQL& q = *FIBSQL1Dat;
    // A table name cannot be bound as a parameter, so it is put into the text; it comes from this
    // fixed pair.
    for (const char* table : {"OPLICENSE", "OPDEFSISETU"}) {
        runSql(q, {QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)), QStringLiteral("WHERE (OPCODE=:OPCODE)")});
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(opKey(AOpCode));
        q.ExecQuery();
    }
    q.Close();
    return true;
}

// Frame for the three write methods: ABody changes the tables, the list is reloaded and the
// transaction is committed if it was started here. In a caller's transaction a failure is neither
// reported nor undone; the caller sees false and has to roll back, since earlier statements of
// ABody may already have written rows.
bool TUserList::writeOperation(const QString& APlace, const QString& AMessage,
                               const std::function<void()>& ABody) {
    // Declared outside the try block because scope is already destroyed when the handler needs the
    // answer.
    bool ownTransaction = false;
    try {
        dmdetail::TransactionScope scope(*FIBSQL1->Transaction());
        ownTransaction = scope.Started();
        ABody();
        FIBSQL1->Close();
        FIBSQL1Dat->Close();
        // Runs before the commit and in the same transaction, so the list already shows the new
        // rows. runListLoad finds the transaction active and leaves the commit to this scope.
        Execute();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        FIBSQL1->Close();
        FIBSQL1Dat->Close();
        // Inside the caller's transaction the caller decides what becomes of it.
        if (ownTransaction) dmdetail::reportError(e, APlace, AMessage, true);
        return false;
    }
}

namespace {

// Binds the columns that the INSERT and the UPDATE have in common, so both texts must name all of
// these parameters. Group and operator code are bound by the callers, as their parameters differ.
// DATAPAS and KANSA do not come from the record: an update replaces whatever they held.
void bindOperator(TIBSQL& q, const TUserListRec& r) {
    q.ParamByName(QStringLiteral("OPNAME")).setString(r.NAME);
    q.ParamByName(QStringLiteral("JOBLEVEL")).setInteger(r.Level);
    q.ParamByName(QStringLiteral("PASWORD")).setString(r.Password);
    q.ParamByName(QStringLiteral("DATAPAS")).setString(QString());
    q.ParamByName(QStringLiteral("JIMUSHO")).setInteger(r.Accountant ? 1 : 0);
    q.ParamByName(QStringLiteral("OKINIIRI")).setInteger(r.EasyMenu ? 1 : 0);
    q.ParamByName(QStringLiteral("KANSA")).setInteger(0);
    q.ParamByName(QStringLiteral("MYNUMBER_ADM")).setInteger(r.MyNumberAdm ? 1 : 0);
    q.ParamByName(QStringLiteral("SHONIN")).setInteger(r.SyouninsyaKbn ? 1 : 0);
}

// Accountants and top-level operators use every branch without licences.
bool isLimited(const TUserListRec& r) { return !r.Accountant && r.Level != 9; }

} // namespace

// The group comes from the record here, whereas UpdateUser and DeleteUser use FGroupID. Start a
// new record from InitUserInfo so that the two agree.
bool TUserList::InsertUser(const TUserListRec& AUserListRec) {
    return writeOperation(QStringLiteral("TUserList.InsertUser"), QStringLiteral("ユーザーの追加に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        runSql(q, {QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA,MYNUMBER_ADM,SHONIN)"),
                   QStringLiteral("VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA,:MYNUMBER_ADM,:SHONIN)")});
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(AUserListRec.GroupID);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(AUserListRec.CODE);
        bindOperator(q, AUserListRec);
        q.ExecQuery();
        if (isLimited(AUserListRec)) {
            // Licence rows left under the same code are removed first, so the new operator does
            // not inherit them.
            DeleteSiyouSiten(AUserListRec.CODE);
            InsertSiyouSiten(AUserListRec.CODE, AUserListRec);
        }
    });
}

// AOldOpCode finds the row and the record supplies the new code, so an operator can be renumbered
// in the same step.
bool TUserList::UpdateUser(Integer AOldOpCode, const TUserListRec& AUserListRec) {
    return writeOperation(QStringLiteral("TUserList.UpdateUser"), QStringLiteral("ユーザーの更新に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        runSql(q, {QStringLiteral("UPDATE OPERATOR SET OPCODE=:NEWOPCODE,OPNAME=:OPNAME,JOBLEVEL=:JOBLEVEL,PASWORD=:PASWORD,DATAPAS=:DATAPAS,"),
                   QStringLiteral("JIMUSHO=:JIMUSHO,OKINIIRI=:OKINIIRI,KANSA=:KANSA,MYNUMBER_ADM=:MYNUMBER_ADM,SHONIN=:SHONIN"),
                   QStringLiteral("WHERE (GROUPID=:GROUPID) AND (OPCODE=:OLDOPCODE)")});
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(FGroupID);
        q.ParamByName(QStringLiteral("OLDOPCODE")).setInteger(AOldOpCode);
        q.ParamByName(QStringLiteral("NEWOPCODE")).setInteger(AUserListRec.CODE);
        bindOperator(q, AUserListRec);
        q.ExecQuery();
        if (isLimited(AUserListRec)) {
            // Deletes under the old code and inserts under the new one: changing 15 to 20 clears
            // the branches of 15 and stores the record's branches for 20. The record must
            // therefore carry its full branch list, for instance loaded by GetSiyouSiten.
            DeleteSiyouSiten(AOldOpCode);
            InsertSiyouSiten(AUserListRec.CODE, AUserListRec);
        }
    });
}

bool TUserList::DeleteUser(Integer AOpCode) {
    return writeOperation(QStringLiteral("TUserList.DeleteUser"), QStringLiteral("ユーザーの削除に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        runSql(q, {QStringLiteral("DELETE FROM OPERATOR"), QStringLiteral("WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)")});
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(FGroupID);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(AOpCode);
        q.ExecQuery();
        // Runs without asking isLimited; where no licence rows exist the deletes simply match
        // nothing.
        DeleteSiyouSiten(AOpCode);
    });
}

QString TUserList::ItemStrings() const { return joinedLines(FItemString); }
// An index that valid rejects gives an empty text or 0 in these accessors instead of an error.
QString TUserList::Item(Integer i) const { return valid(i) ? FItemString.at(i) : QString(); }
Integer TUserList::ItemCode(Integer i) const { return valid(i) ? FUserListRec[std::size_t(i)].CODE : 0; }
// Joins group and code into one number: group 2 with code 15 gives 20015. The parts stay separable
// as long as codes are below 10000.
Integer TUserList::ItemOpCode(Integer i) const {
    return valid(i) ? FUserListRec[std::size_t(i)].GroupID * 10000 + FUserListRec[std::size_t(i)].CODE : 0;
}
QString TUserList::ItemName(Integer i) const { return valid(i) ? FUserListRec[std::size_t(i)].NAME : QString(); }

// ---------------------------------------------------------------------------------------------
// TLoginUserList
// ---------------------------------------------------------------------------------------------

TLoginUserList::~TLoginUserList() = default;

// The base class has no data source, so both calls raise. TLoginUserListOnDef brings its own
// versions with different parameters.
void TLoginUserList::Execute() { throw EAbstractError(); }
void TLoginUserList::SetTransaction() { throw EAbstractError(); }

void TLoginUserList::Clear() {
    FLoginUserListRec.clear();
    FItemString.clear();
    FItemCount = 0;
    FOpCode = 0;
}

// An operator logged on at two PCs has two entries; this returns the first of them.
Integer TLoginUserList::GetListIndex(Integer AOpCode) const {
    for (std::size_t i = 0; i < FLoginUserListRec.size(); ++i)
        if (FLoginUserListRec[i].CODE == AOpCode) return Integer(i);
    return -1;
}

QString TLoginUserList::ItemStrings() const { return joinedLines(FItemString); }
QString TLoginUserList::Item(Integer i) const { return valid(i) ? FItemString.at(i) : QString(); }
Integer TLoginUserList::ItemCode(Integer i) const { return valid(i) ? FLoginUserListRec[std::size_t(i)].CODE : 0; }
QString TLoginUserList::ItemName(Integer i) const { return valid(i) ? FLoginUserListRec[std::size_t(i)].NAME : QString(); }
QString TLoginUserList::ItemPCName(Integer i) const { return valid(i) ? FLoginUserListRec[std::size_t(i)].PCNAME : QString(); }

// Uses the data module's shared transaction, unlike TUserList, which owns one. runListLoad commits
// it only if the load started it.
TLoginUserListOnDef::TLoginUserListOnDef() {
    FIBSQL1 = std::make_unique<TIBSQL>(&DM->IBDatabaseDEF, &DM->IBTransactionDEF);
}

void TLoginUserListOnDef::SetTransaction(TIBTransaction* AIBTransaction) { FIBSQL1->SetTransaction(AIBTransaction); }

// One entry per operator and PC: the GROUP BY merges repeated logons on the same machine. In
// contrast to TUserList::Execute, a failed load is thrown on to the caller.
void TLoginUserListOnDef::Execute(Integer AGroupID, Integer AOpCode, bool AMySelf) {
    // Must precede the assignments below, because Clear also resets FOpCode.
    Clear();
    FGroupID = AGroupID;
    FOpCode = AOpCode;
    FMySelf = AMySelf;
    TIBSQL& q = *FIBSQL1;
    runListLoad(q, QStringLiteral("TLoginUserListOnDef.Execute"), QStringLiteral("ログインユーザーリストの取得に失敗しました。"), [&] {
        QStringList sql{QStringLiteral("SELECT L.OPERATORCODE,L.PCNAME,O.OPNAME FROM LOGONUSERLIST L"),
                        QStringLiteral("INNER JOIN OPERATOR O ON(L.GROUPID=O.GROUPID AND L.OPERATORCODE=O.OPCODE)"),
                        QStringLiteral("WHERE L.GROUPID=:GROUPID")};
        // The exclusion compares L.OPCODE, not the L.OPERATORCODE shown in the list, so AOpCode
        // has to be a value of that first column.
        if (!AMySelf) sql << QStringLiteral("AND L.OPCODE<>:OPCODE");
        sql << QStringLiteral("GROUP BY L.OPERATORCODE,L.PCNAME,O.OPNAME") << QStringLiteral("ORDER BY L.OPERATORCODE");
        runSql(q, sql);
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(AGroupID);
        // The parameter exists only when the condition was added above, so it is bound under the
        // same test.
        if (!AMySelf) q.ParamByName(QStringLiteral("OPCODE")).setInteger(AOpCode);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            TLoginUserListRec r;
            r.CODE = q.FieldByName(QStringLiteral("OPERATORCODE")).AsInteger();
            r.NAME = q.FieldByName(QStringLiteral("OPNAME")).AsString();
            r.PCNAME = q.FieldByName(QStringLiteral("PCNAME")).AsString();
            FLoginUserListRec.push_back(r);
            FItemString.append(QStringLiteral("%1:%2").arg(r.CODE).arg(r.NAME));
        }
        q.Close();
        FItemCount = Integer(FItemString.size());
    });
}
