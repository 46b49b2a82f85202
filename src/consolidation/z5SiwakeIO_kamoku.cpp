// The journal row writer: its transaction convention, the account array of one branch with its
// lookups, the account lookups by query and the individual-cost list.
#include "consolidation/z5SiwakeIO.h"
#include "consolidation/z5SiwakeIO_p.h"

#include <QRegularExpression>

#include <stdexcept>

#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "platform/ibx/ibx.h"

using platform::ibx::TIBQuery;
using platform::ibx::TIBTransaction;

namespace {


// Data of version 11.1.0 and later keep the tax-rate kind of accounts and sub-accounts.
bool hasRateKinds() {
    // The three version parts are joined into one dotted string, so 11, 1 and 0 become "11.1.0".
    // The column list and both row readers ask this same question, which keeps a column from being
    // read that was not selected.
    return fnIsVersionOrLater(QStringLiteral("%1.%2.%3")
                                  .arg(AccInf.DataVerMajor)
                                  .arg(AccInf.DataVerMinor)
                                  .arg(AccInf.DataVerRev),
                              QStringLiteral("11.1.0"));
}

// The columns of an account entry; the tax-rate kinds exist from data version 11.1.0 on.
QStringList kamokuSelect() {
    // SZ.KCODE must stay ahead of KM.KCODE, because rows are read by column name and the first
    // KCODE is the one wanted. The H_ aliases keep the sub-account's REC and tax codes apart from
    // the account's columns of the same names.
    QStringList sql{QStringLiteral(
        "SELECT SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE,SI.SNAME,KM.KCODE,KM.USERCODE,KM.REC,KM.GROUPM1,"
        "KM.GROUPM2,KM.KNAME,KM.BLDAC,KM.DAC,KM.DELFLG,KM.TAX_LCODE,KM.TAX_RCODE,KM.FUN_LCODE,"
        "KM.FUN_RCODE,KM.HOJOSW,KM.BPFLG,KM.KEIHKUBU,KM.EXT1_A4,KM.EXT1_A3,KM.EXT1_KS,HM.HNAME,"
        "HM.REC AS H_REC,HM.TAX_LCODE AS H_TAX_LCODE,HM.TAX_RCODE AS H_TAX_RCODE,HM.BPFLG,HM.SIME,"
        "HM.SAITO,HM.CoDATE,HM.GENDO,HM.WARIAISW,HM.WARI1,HM.WARI2,HM.WARI3,HM.TEGATA,HM.YOKKMK,"
        "HM.YOKHOJ,HM.ADDRESS,HM.KOUZA,HM.BANK,HM.SITEN,HM.KANKEI,HM.TORIHIK,HM.RIRITU,HM.RIYUU,"
        "HM.TANPO,HM.YOUTO,HM.FURIKOMI,HM.KARINAME,HM.KARIDADD,BU.BNAME")};
    // The leading comma continues the column list above, so this piece has to be added before any
    // FROM line.
    if (hasRateKinds()) sql << QStringLiteral(",KM.ZEIRITUKBN,HM.ZEIRITUKBN AS H_ZEIRITUKBN");
    return sql;
}

// These are inner joins, so an entry appears only if its branch, department, account and
// sub-account all have a master row, blank codes included. The counting and the reading statement
// share this list, so both see the same set of entries.
const QStringList kKamokuJoins{
    QStringLiteral("INNER JOIN SISETUMST SI ON (SZ.SCODE = SI.SCODE)"),
    QStringLiteral("INNER JOIN BUMONMST  BU ON (SZ.BCODE = BU.BCODE)"),
    QStringLiteral("INNER JOIN KAMOKUMST KM ON (SZ.KCODE = KM.KCODE)"),
    QStringLiteral("INNER JOIN HOJOMST   HM ON (SZ.KCODE = HM.KCODE AND SZ.HCODE=HM.HCODE)")};

QString str(const TIBQuery& q, const char* AName) { return q.FieldByName(QLatin1String(AName)).AsString(); }
Integer num(const TIBQuery& q, const char* AName) {
    const auto& f = q.FieldByName(QLatin1String(AName));
    // NULL reads as 0, so a caller cannot tell an empty column from a stored 0.
    return f.IsNull() ? 0 : f.AsInteger();
}

// The account part of an entry from the current row; the first KCODE column is the entry's
// internal account code.
void readKamoku(const TIBQuery& q, TKMKREC& k) {
    // USERCODE is not set here. GetKamokuArray takes it from the row, while ReadKamokuRec keeps
    // the code the caller asked with.
    k.KCODE = str(q, "KCODE");
    k.REC = num(q, "REC");
    k.GROUPM1 = str(q, "GROUPM1");
    k.GROUPM2 = str(q, "GROUPM2");
    k.KNAME = str(q, "KNAME");
    k.BLDAC = num(q, "BLDAC");
    k.DAC = num(q, "DAC");
    k.DELFLG = num(q, "DELFLG");
    k.TAX_LCODE = num(q, "TAX_LCODE");
    k.TAX_RCODE = num(q, "TAX_RCODE");
    k.FUN_LCODE = num(q, "FUN_LCODE");
    k.FUN_RCODE = num(q, "FUN_RCODE");
    // This flag and KEIHKUBU are trimmed so that a value padded with blanks compares equal to the
    // bare one; the other text columns are kept as stored.
    k.HOJOSW = str(q, "HOJOSW").trimmed();
    k.BPFLG = str(q, "BPFLG");
    k.KEIHKUBU = str(q, "KEIHKUBU").trimmed();
    k.EXT1_A4 = num(q, "EXT1_A4");
    k.EXT1_A3 = num(q, "EXT1_A3");
    k.EXT1_KS = num(q, "EXT1_KS");
    // The column is in the result only when hasRateKinds() holds; older data get 0 without asking
    // for it.
    k.ZEIRITUKBN = hasRateKinds() ? num(q, "ZEIRITUKBN") : 0;
}

void readHojo(const TIBQuery& q, THOJREC& h) {
    // KCODE and HCODE are left to the caller, since the array stores the internal account code
    // there and the single lookup stores the codes it was asked with.
    h.HNAME = str(q, "HNAME");
    h.REC = num(q, "H_REC");
    h.TAX_LCODE = num(q, "H_TAX_LCODE");
    h.TAX_RCODE = num(q, "H_TAX_RCODE");
    h.ZEIRITUKBN = hasRateKinds() ? num(q, "H_ZEIRITUKBN") : 0;
}

} // namespace

void InitSiwakeTestItem(TSiwakeTestItem& AItemRec) { AItemRec = TSiwakeTestItem{}; }

// The query starts without a database or transaction; SetIBTransaction has to supply both before
// any lookup by query runs.
TSiwakeWrite::TSiwakeWrite() : FIBQuery(std::make_unique<TIBQuery>()) {
    InitSiwakeTestItem(SiwakeTestItem);
}

TSiwakeWrite::~TSiwakeWrite() = default;

void TSiwakeWrite::SetIBTransaction(TIBTransaction* AValue) {
    // The query is closed before it is moved to another transaction. A null argument detaches it
    // from both database and transaction.
    FIBQuery->Close();
    FIBQuery->SetDatabase(AValue ? AValue->DefaultDatabase() : nullptr);
    FIBQuery->SetTransaction(AValue);
    // The cached statements were created on the previous transaction and would go on using it, so
    // they are dropped and built again on demand. References handed out by Statement() end here.
    FStatements.clear();
    FIBTransaction = AValue;
}

TIBQuery& TSiwakeWrite::Statement(const QString& ASql) {
    // Statements are found by their exact SQL text, so callers must put changing values in
    // parameters, not in the text. A reused statement is closed first, which ends any result still
    // open from its last use.
    for (auto& [sql, query] : FStatements)
        if (sql == ASql) {
            query->Close();
            return *query;
        }
    auto query = std::make_unique<TIBQuery>(FIBTransaction ? FIBTransaction->DefaultDatabase() : nullptr, FIBTransaction);
    query->SetSQL(ASql);
    // The list owns the query through a pointer, so the query object stays at its address when
    // further statements are added.
    FStatements.emplace_back(ASql, std::move(query));
    return *FStatements.back().second;
}

void TSiwakeWrite::EndOperation(std::optional<platform::ibx::TransactionScope>& AScope) {
    // The result set is closed before the commit. An empty scope means there is nothing to commit
    // here.
    FIBQuery->Close();
    if (AScope) AScope->Commit();
}

void TSiwakeWrite::CloseQuietly() noexcept {
    // Close() may itself throw, and an exception leaving a noexcept function would end the
    // program, so it is swallowed.
    try {
        FIBQuery->Close();
    } catch (...) {
        // The failure that brought us here is the one the caller hears of.
    }
}

// ---- The account array ----

bool TSiwakeWrite::GetKamokuArray(const QString& ASCODE) {
    // With keeping on, a branch is looked for in the current array, then among the parked ones,
    // and only then read from the database. For example, after loading A and then B, asking for A
    // again parks B and moves A back without a query.
    if (KeepKamokuArrays) {
        if (FArrayBranch == ASCODE) {
            // Nothing goes through Operation on this path, so TransStart is cleared by hand, as on
            // the path that restores a parked array.
            TransStart = false;
            return true;
        }
        if (FArrayBranch) {
            FKeptKamokuArrays.insert(*FArrayBranch, {std::move(FKamokuArray), std::move(FKamokuIndexList), FKamokuCount});
            // The members have just been moved from, so the branch is unset; otherwise a failed
            // load would leave them looking like that branch's array.
            FArrayBranch.reset();
        }
        const auto kept = FKeptKamokuArrays.find(ASCODE);
        if (kept != FKeptKamokuArrays.end()) {
            FKamokuArray = std::move(kept->Array);
            FKamokuIndexList = std::move(kept->IndexList);
            FKamokuCount = kept->Count;
            FArrayBranch = ASCODE;
            // The parked entry has been emptied by the moves, so it must go. It is erased last
            // because the iterator is needed until then.
            FKeptKamokuArrays.erase(kept);
            TransStart = false;
            return true;
        }
    } else {
        // With keeping off, parked arrays are dropped and the branch is read again on every call,
        // even if it is the current one.
        FKeptKamokuArrays.clear();
    }
    return Operation("GetKamokuArray", true, [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL((QStringList{QStringLiteral("SELECT COUNT(SZ.SCODE) AS RECCNT FROM KAMOKU_SZ SZ")}
                  << kKamokuJoins << QStringLiteral("WHERE SZ.SCODE=:SCODE"))
                     .join(QLatin1Char('\n')));
        q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.ExecQuery();
        const Integer count = q.Eof() ? 0 : num(q, "RECCNT");
        q.Close();

        FKamokuArray.assign(std::size_t(count), TKamokuRec{});
        FKamokuIndexList.clear();
        FKamokuCount = count;
        FArrayBranch = ASCODE;
        // A branch without entries still counts as loaded: the array is empty and the lookups
        // simply find nothing.
        if (count == 0) return true;

        QStringList sql = kamokuSelect();
        // The order by KCODE brings all entries of an account together. The grouping below and the
        // walk in FindEntry both depend on that.
        sql << QStringLiteral("FROM KAMOKU_SZ SZ") << kKamokuJoins << QStringLiteral("WHERE SZ.SCODE=:SCODE")
            << QStringLiteral("ORDER BY SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE");
        q.SetSQL(sql.join(QLatin1Char('\n')));
        q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.ExecQuery();

        // `first` is the index of the current account's first entry, or -1 before any row. With
        // user codes 100, 100, 200, the third row closes the account at index 0 and sets `first`
        // to 2.
        Integer i = 0;
        Integer first = -1;
        bool hojo = false;
        bool bumon = false;
        auto closeAccount = [&] {
            // The flags are stored on the account's first entry only, which is where GetNeedItem
            // reads them.
            if (first < 0) return;
            FKamokuArray[std::size_t(first)].HojoUmu = hojo;
            FKamokuArray[std::size_t(first)].BumonUmu = bumon;
        };
        // Rows added since the count was taken are left out rather than written past the array.
        while (!q.Eof() && i < count) {
            TKamokuRec& e = FKamokuArray[std::size_t(i)];
            e.BUMON.BCODE = str(q, "BCODE");
            e.BUMON.BNAME = str(q, "BNAME");
            readKamoku(q, e.KAMOKU);
            e.KAMOKU.USERCODE = str(q, "USERCODE");
            e.HOJO.KCODE = e.KAMOKU.KCODE;
            e.HOJO.HCODE = str(q, "HCODE");
            readHojo(q, e.HOJO);
            // A change of user code starts a new account: the flags gathered so far are written
            // back before they are reset.
            if (first < 0 || e.KAMOKU.USERCODE != FKamokuArray[std::size_t(first)].KAMOKU.USERCODE) {
                closeAccount();
                first = i;
                hojo = bumon = false;
                const QString key = e.KAMOKU.USERCODE.toUpper();
                // Keys are upper case, so codes that differ only in case share one key, and the
                // earliest entry keeps it.
                if (!FKamokuIndexList.contains(key)) FKamokuIndexList.insert(key, i);
            }
            // A blank code, stored as " " (or as nothing), is no sub-account or department.
            if (!trimSiwakeCode(e.HOJO.HCODE).isEmpty()) hojo = true;
            if (!trimSiwakeCode(e.BUMON.BCODE).isEmpty()) bumon = true;
            ++i;
            q.Next();
        }
        // No further row follows the last account to close it, so its flags are written here.
        closeAccount();
        return true;
    });
}

void TSiwakeWrite::ExecuteKamokuList(const QString& ASCODE) {
    SCODE = ASCODE;
    GetKamokuArray(ASCODE);
}

TKamokuRec TSiwakeWrite::GetKamokuRecArr(Integer AIndex) const {
    // The check is against the array itself, and the entry is returned as a copy, so it outlives a
    // reload of the array.
    if (AIndex < 0 || AIndex >= Integer(FKamokuArray.size()))
        throw std::out_of_range("TSiwakeWrite: account entry index out of range");
    return FKamokuArray[std::size_t(AIndex)];
}

QString TSiwakeWrite::KCodeToUserCode(const QString& AKCODE) const {
    // The index is keyed by user code, so an internal code needs a scan. An unknown code gives an
    // empty string.
    for (const TKamokuRec& e : FKamokuArray)
        if (e.KAMOKU.KCODE == AKCODE) return e.KAMOKU.USERCODE;
    return {};
}

Integer TSiwakeWrite::FirstEntryOf(const QString& AUC_KCODE) const {
    // The search ignores case, and -1 stands for an account that is not in the array.
    if (FKamokuArray.empty()) return -1;
    return FKamokuIndexList.value(AUC_KCODE.toUpper(), -1);
}

bool TSiwakeWrite::GetFindKCODE(const QString& AUC_KCODE) {
    // The index is 0 after a miss, which is also a valid position, so callers must go by the
    // return value.
    KamokuIndex = 0;
    const Integer first = FirstEntryOf(AUC_KCODE);
    if (first < 0) return false;
    KamokuIndex = first;
    return true;
}

bool TSiwakeWrite::FindEntry(const QString& AUC_KCODE, const std::function<bool(const TKamokuRec&)>& AMatch) {
    // If the account exists but no entry matches, KamokuIndex stays on its first entry. With
    // entries at 5 to 7, a match on the last gives 7 and true; no match gives 5 and false.
    if (!GetFindKCODE(AUC_KCODE)) return false;
    // Only the account's own entries are walked: they follow its first one while the user code
    // stays the same.
    const QString user = FKamokuArray[std::size_t(KamokuIndex)].KAMOKU.USERCODE;
    for (std::size_t i = std::size_t(KamokuIndex); i < FKamokuArray.size() && FKamokuArray[i].KAMOKU.USERCODE == user; ++i)
        if (AMatch(FKamokuArray[i])) {
            KamokuIndex = Integer(i);
            return true;
        }
    return false;
}

bool TSiwakeWrite::GetFindHCODE(const QString& AUC_KCODE, const QString& AHCODE) {
    // The code is compared as stored, without trimming, so a blank sub-account held as " " is not
    // found by an empty string. The first entry with the code is taken, whatever its department.
    return FindEntry(AUC_KCODE, [&](const TKamokuRec& e) { return e.HOJO.HCODE == AHCODE; });
}

bool TSiwakeWrite::GetFindBCODE(const QString& AUC_KCODE, const QString& ABCODE) {
    // As with the sub-account, the comparison is exact and the first matching entry wins, whatever
    // its sub-account.
    return FindEntry(AUC_KCODE, [&](const TKamokuRec& e) { return e.BUMON.BCODE == ABCODE; });
}

bool TSiwakeWrite::GetFindKamoku(const QString& AUC_KCODE, const QString& AHCODE, const QString& ABCODE) {
    // The two codes are treated differently when blank: a blank sub-account matches only entries
    // without one, while a blank department matches any department.
    const QString hcode = trimSiwakeCode(AHCODE);
    const QString bcode = trimSiwakeCode(ABCODE);
    return FindEntry(AUC_KCODE, [&](const TKamokuRec& e) {
        return trimSiwakeCode(e.HOJO.HCODE) == hcode && (bcode.isEmpty() || trimSiwakeCode(e.BUMON.BCODE) == bcode);
    });
}

TNeedItem TSiwakeWrite::GetNeedItem(const QString& AUC_KCODE) {
    // KamokuIndex is left where it was, unlike in the GetFind methods. niNone means either an
    // unknown account or one with neither sub-accounts nor departments.
    const Integer first = FirstEntryOf(AUC_KCODE);
    if (first < 0) return niNone;
    const TKamokuRec& e = FKamokuArray[std::size_t(first)];
    return TNeedItem((e.HojoUmu ? niHojo : niNone) | (e.BumonUmu ? niBumon : niNone));
}

// ---- Lookups by query ----

void TSiwakeWrite::ClearKamokuRec() { FKMKREC = TBALANCE{}; }

namespace {
// Codes compare as the database compares them: trailing blanks do not count.
QString rtrimmed(const QString& S) {
    // Only blanks at the end are removed: "12 " becomes "12", but " 12" stays. A code of " "
    // becomes empty and so equals an empty one.
    qsizetype e = S.size();
    while (e > 0 && S[e - 1] == QLatin1Char(' ')) --e;
    return S.left(e);
}
} // namespace

bool TSiwakeWrite::ArrayKamokuRec(const QString& ABCODE, const QString& AUC_KCODE, const QString& AHCODE) {
    // As the query: a code longer than the masters hold is not looked for.
    if (ABCODE.size() > 6 || AUC_KCODE.size() > 6 || AHCODE.size() > 6) return false;
    // The clearing comes after the length check, so a code that is too long leaves the previous
    // record in place.
    ClearKamokuRec();
    const QString hcode = AHCODE.isEmpty() ? QStringLiteral(" ") : AHCODE;
    TBALANCE& r = FKMKREC;
    // A branch array must be loaded before this call, since FArrayBranch is dereferenced
    // unchecked. The codes asked for are filled in before the search, so after a miss the record
    // holds them with all else at its defaults.
    r.SISETU.SCODE = *FArrayBranch;
    r.BUMON.BCODE = ABCODE;
    r.KAMOKU.USERCODE = AUC_KCODE;
    r.HOJO.KCODE = AUC_KCODE;
    r.HOJO.HCODE = hcode;
    const QString user = rtrimmed(AUC_KCODE), sub = rtrimmed(hcode), dept = rtrimmed(ABCODE);
    for (Integer i = FirstEntryOf(AUC_KCODE); i >= 0 && i < FKamokuCount; ++i) {
        const TKamokuRec& e = FKamokuArray[std::size_t(i)];
        // The index ignores case, so the walk covers neighbouring accounts whose codes differ only
        // in case, and the next line then picks the exact spelling.
        if (e.KAMOKU.USERCODE.toUpper() != AUC_KCODE.toUpper()) break;
        if (rtrimmed(e.KAMOKU.USERCODE) != user || rtrimmed(e.HOJO.HCODE) != sub) continue;
        // An empty department is no condition, so the first entry with the account and sub-account
        // is taken.
        if (!ABCODE.isEmpty() && rtrimmed(e.BUMON.BCODE) != dept) continue;
        r.BUMON.BNAME = e.BUMON.BNAME;
        r.KAMOKU = e.KAMOKU;
        // Copying the entry overwrote the codes, so the caller's spelling is put back here and in
        // HOJO. HOJO.KCODE thus holds the user code, not the internal one as in the array.
        r.KAMOKU.USERCODE = AUC_KCODE;
        const THOJREC found = e.HOJO;
        r.HOJO = found;
        r.HOJO.KCODE = AUC_KCODE;
        r.HOJO.HCODE = hcode;
        return true;
    }
    return false;
}

Integer TSiwakeWrite::ArrayCountKamokuSz(const QString& AUC_KCODE, bool ASubAccounts) const {
    Integer count = 0;
    const QString user = rtrimmed(AUC_KCODE);
    for (Integer i = FirstEntryOf(AUC_KCODE); i >= 0 && i < FKamokuCount; ++i) {
        const TKamokuRec& e = FKamokuArray[std::size_t(i)];
        if (e.KAMOKU.USERCODE.toUpper() != AUC_KCODE.toUpper()) break;
        if (rtrimmed(e.KAMOKU.USERCODE) != user) continue;
        const bool noDept = rtrimmed(e.BUMON.BCODE).isEmpty();
        // Take entries (sub-account, department) of (" ", " "), ("1", " ") and (" ", "10"). With
        // ASubAccounts the two without a department count, the blank sub-account included, giving
        // 2; without it only the last counts, giving 1.
        if (ASubAccounts ? noDept : (rtrimmed(e.HOJO.HCODE).isEmpty() && !noDept)) ++count;
    }
    return count;
}

namespace {

// Codes have at most 6 characters: a longer one cannot be in the master and is not looked for.
bool codesFit(std::initializer_list<const QString*> ACodes) {
    for (const QString* code : ACodes)
        if (code->size() > 6) return false;
    return true;
}

} // namespace

bool TSiwakeWrite::GetKamokuRec(const QString& ASCODE, const QString& ABCODE, const QString& AUC_KCODE,
                                const QString& AHCODE) {
    // Checked before Operation starts, so a code of 7 characters returns false without touching
    // the database or the record of the last lookup.
    if (!codesFit({&ASCODE, &ABCODE, &AUC_KCODE, &AHCODE})) return false;
    return Operation("GetKamokuRec", true, [&] { return ReadKamokuRec(ASCODE, ABCODE, AUC_KCODE, AHCODE); });
}

bool TSiwakeWrite::ReadKamokuRec(const QString& ASCODE, const QString& ABCODE, const QString& AUC_KCODE,
                                 const QString& AHCODE) {
    if (!codesFit({&ASCODE, &ABCODE, &AUC_KCODE, &AHCODE})) return false;
    ClearKamokuRec();
    // A blank sub-account is stored as " ", so an empty argument is turned into that before it is
    // compared in the query.
    const QString hcode = AHCODE.isEmpty() ? QStringLiteral(" ") : AHCODE;
    QStringList sql = kamokuSelect();
    sql << QStringLiteral("FROM KAMOKU_SZ SZ") << kKamokuJoins;
    if (!ABCODE.isEmpty())
        sql << QStringLiteral("WHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE AND SZ.BCODE=:BCODE");
    else
        sql << QStringLiteral("WHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE");
    // The text varies only with the department condition and the data version, so repeated lookups
    // reuse a cached statement instead of building a new one.
    TIBQuery& q = Statement(sql.join(QLatin1Char('\n')));
    q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
    q.ParamByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
    q.ParamByName(QStringLiteral("HCODE")).setString(hcode);
    // The :BCODE parameter exists only in the statement with the department condition.
    if (!ABCODE.isEmpty()) q.ParamByName(QStringLiteral("BCODE")).setString(ABCODE);
    q.ExecQuery();

    TBALANCE& r = FKMKREC;
    // The codes asked for are set before the result is tested, so they are in the record even when
    // nothing is found.
    r.SISETU.SCODE = ASCODE;
    r.BUMON.BCODE = ABCODE;
    r.KAMOKU.USERCODE = AUC_KCODE;
    r.HOJO.KCODE = AUC_KCODE;
    r.HOJO.HCODE = hcode;
    if (q.Eof()) {
        q.Close();
        return false;
    }
    r.SISETU.SNAME = str(q, "SNAME");
    r.BUMON.BNAME = str(q, "BNAME");
    readKamoku(q, r.KAMOKU);
    r.KAMOKU.USERCODE = AUC_KCODE;
    readHojo(q, r.HOJO);
    // EndOperation closes only FIBQuery, so this cached statement has to be closed here, as on the
    // path without a row.
    q.Close();
    return true;
}

TNeedItem TSiwakeWrite::GetStatusHojoOrBumon(const QString& ASCODE, const QString& AUC_KCODE) {
    return Operation("GetStatusHojoOrBumon", true, [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        // This answers the same question as GetNeedItem, but from the database and without a
        // loaded array. An empty branch code drops the branch condition, so the account's entries
        // in all branches count.
        QStringList sql{QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE FROM KAMOKU_VIEW")};
        sql << (ASCODE.isEmpty() ? QStringLiteral("WHERE USERCODE=:USERCODE")
                                 : QStringLiteral("WHERE SCODE=:SCODE AND USERCODE=:USERCODE"));
        q.SetSQL(sql.join(QLatin1Char('\n')));
        if (!ASCODE.isEmpty()) q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.ParamByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
        q.ExecQuery();
        bool hojo = false;
        bool bumon = false;
        // One entry with a non-blank code is enough to set a flag. Entries with sub-account "1"
        // and no department give niHojo alone.
        for (; !q.Eof(); q.Next()) {
            if (!fnTrimZenkaku(str(q, "HCODE")).isEmpty()) hojo = true;
            if (!fnTrimZenkaku(str(q, "BCODE")).isEmpty()) bumon = true;
        }
        return TNeedItem((hojo ? niHojo : niNone) | (bumon ? niBumon : niNone));
    });
}

namespace {

// A caller's extra condition is pasted into the statement, so only plain comparisons of the
// view's code columns with a quoted literal or a number pass, joined by AND; anything else
// (another statement, a sub-query, a comment) is refused before it reaches the database.
bool isPlainCondition(const QString& AWhere) {
    // This expression serves only as a building block; the one below anchors it at both ends, so
    // the whole text has to match. "DAC=1 AND BCODE<>' '" passes, while "DAC=1 OR DAC=2" is
    // refused because only AND may join comparisons.
    static const QRegularExpression one(QStringLiteral(
        R"(\(?\s*(SCODE|BCODE|KCODE|HCODE|USERCODE|BPFLG|DAC|GROUPM1|GROUPM2)\s*(=|<>)\s*('[^']*'|[0-9]+)\s*\)?)"));
    static const QRegularExpression all(QStringLiteral(R"(^%1(\s+AND\s+%1)*$)").arg(one.pattern()),
                                        QRegularExpression::CaseInsensitiveOption);
    return all.match(AWhere.trimmed()).hasMatch();
}

} // namespace

bool TSiwakeWrite::IsHojo(const QString& ASCODE, const QString& AUC_KCODE, const QString& AHCODE,
                          const QString& AWhere) {
    // The condition is tested before Operation begins, so a refused one throws without any
    // database work. An empty condition is simply left out.
    if (!AWhere.isEmpty() && !isPlainCondition(AWhere))
        throw std::invalid_argument("IsHojo: the extra condition is not a plain comparison of codes");
    return Operation("IsHojo", false, [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        // The test against ' ' means that a blank code is never reported as a sub-account, even
        // though blank entries exist in the view.
        QStringList sql{QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM KAMOKU_VIEW"),
                        QStringLiteral("WHERE (SCODE=:SCODE AND USERCODE=:USERCODE AND HCODE=:HCODE)"),
                        QStringLiteral("AND (HCODE<>' ')")};
        if (!AWhere.isEmpty()) sql << QStringLiteral("AND ") + AWhere;
        q.SetSQL(sql.join(QLatin1Char('\n')));
        q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.ParamByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
        q.ParamByName(QStringLiteral("HCODE")).setString(AHCODE);
        q.ExecQuery();
        // The count covers every department of the sub-account, so it may exceed 1; any entry at
        // all means yes.
        return !q.Eof() && num(q, "RECCNT") > 0;
    });
}

bool TSiwakeWrite::IsBumon(const QString& ASCODE, const QString& AUC_KCODE, const QString& ABCODE) {
    return Operation("IsBumon", false, [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        // Here too the blank code is excluded, so asking for department " " gives false even where
        // such entries exist.
        q.SetSQL(QStringList{QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM KAMOKU_VIEW"),
                             QStringLiteral("WHERE (SCODE=:SCODE AND USERCODE=:USERCODE AND BCODE=:BCODE)"),
                             QStringLiteral("AND (BCODE<>' ')")}
                     .join(QLatin1Char('\n')));
        q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.ParamByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
        q.ParamByName(QStringLiteral("BCODE")).setString(ABCODE);
        q.ExecQuery();
        return !q.Eof() && num(q, "RECCNT") > 0;
    });
}

// ---- Individual costs ----

bool TSiwakeWrite::GetKobetuGenkaList() {
    // The list is emptied before the switch is tested, so a false result leaves no entries of an
    // earlier load behind.
    FKobetuGenkaCount = 0;
    FKobetuGenkaList.clear();
    if (AccInf.KobetuGenka_Use == 0) {
        TransStart = false;
        return false;
    }
    return Operation("GetKobetuGenkaList", true, [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(QStringLiteral("SELECT COUNT(KOBETUCODESTR) AS RECCNT FROM KOBETU"));
        q.ExecQuery();
        const Integer count = q.Eof() ? 0 : num(q, "RECCNT");
        q.Close();
        if (count > 0) {
            q.SetSQL(QStringLiteral("SELECT KOBETUCODESTR,KOBETUNAME FROM KOBETU\nORDER BY KOBETUCODESTR"));
            q.ExecQuery();
            // The loop also stops at the count taken above, so rows added in between are left out.
            for (; !q.Eof() && Integer(FKobetuGenkaList.size()) < count; q.Next())
                FKobetuGenkaList.push_back({str(q, "KOBETUCODESTR"), str(q, "KOBETUNAME")});
        }
        // The count is taken from the list, not from the first query: if 5 were counted and 4 rows
        // arrived, it is 4.
        FKobetuGenkaCount = Integer(FKobetuGenkaList.size());
        // An empty table still gives true; false is the answer when individual costs are switched
        // off.
        return true;
    });
}

bool TSiwakeWrite::IsKobetuGenkaCode(const QString& AKobetuGenkaCode) {
    // The index is 0 both for a match on the first entry and for no match, so only the return
    // value tells them apart. Codes are compared exactly, without trimming.
    FKobetuGenkaIndex = 0;
    for (std::size_t i = 0; i < FKobetuGenkaList.size(); ++i)
        if (FKobetuGenkaList[i].Key == AKobetuGenkaCode) {
            FKobetuGenkaIndex = Integer(i);
            return true;
        }
    return false;
}

TComListRec_s TSiwakeWrite::GetKobetuGenkaRec(Integer AIndex) const {
    // With an empty list any index gives a blank record, so the index 0 left by a failed search
    // can be passed on. Once the list has entries, an index outside it throws.
    if (FKobetuGenkaList.empty()) return {};
    if (AIndex < 0 || AIndex >= Integer(FKobetuGenkaList.size()))
        throw std::out_of_range("TSiwakeWrite: individual-cost index out of range");
    return FKobetuGenkaList[std::size_t(AIndex)];
}
