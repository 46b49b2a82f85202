// The My Number handler: the stored number and its management password, their check digits and
// display forms, and the access log MYNUMBER_LOG.
#include "core/z5ComMyNumber.h"

#include <QDir>
#include <QThread>
#include <QVariant>

#include <exception>

#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"

using namespace dmdetail;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// The settings are addressed by this group and the three item names below: ＃USE holds the use
// flag, ＃KEY the encoded password and ＃VALUE the encoded number. Existing company data carries
// these exact strings, so changing one makes the stored value unreachable.
const QString kGroup = QStringLiteral("基本設定");
const QString kUse = QStringLiteral("＃USE");
const QString kKey = QStringLiteral("＃KEY");
const QString kValue = QStringLiteral("＃VALUE");
const QString kInteger = QStringLiteral("整数");
const QString kText = QStringLiteral("文字");
const QString kLoopback = QStringLiteral("127.0.0.1");

// Counts the first insert too, so AddLog makes at most three retries after a time stamp collision.
constexpr int kAddLogAttempts = 4;
// Passed both when the password is encoded and when it is decoded, so the two calls must keep the
// same length. It matches the eight characters the prompt allows.
constexpr Integer kPasswordLength = 8;

// Connects the company database an operation names (a file path or its folder) for the length of
// the operation, unless the data module already has exactly that database open. A database that
// is open but another one is never written to in its place.
class CompanyScope {
public:
    // Leaves ok_ false when there is no data module, the path is blank, the data file is not found
    // or the connection fails; the callers test ok() before they touch the database.
    CompanyScope(const QString& AHostName, const QString& ADataPath, TMqAppType ACheckType) {
        if (!DM || ADataPath.trimmed().isEmpty()) return;
        QString path = ADataPath;
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        // Accepts both forms of path: a folder, or that folder followed by a slash and DataFile in
        // any letter case. Trailing slashes are gone by now, so "/data/c1/" and "/data/c1" give
        // the same folder_.
        const QString tail = QLatin1Char('/') + DataFile;
        if (path.endsWith(tail, Qt::CaseInsensitive)) {
            folder_ = path.left(path.size() - tail.size());
            // A data file directly under the root leaves nothing after the cut, and an empty
            // folder would no longer mean the root.
            if (folder_.isEmpty()) folder_ = QStringLiteral("/");
        } else {
            folder_ = path;
        }
        if (!DM->AccFileExists(joinPath(folder_, DataFile), ACheckType)) return;

        // An empty host stands for the configured server. It is resolved here so that the name
        // built below can be compared with the name of the open database.
        const QString host = AHostName.isEmpty() ? SysDef.SERVERNAME : AHostName;
        const QString name =
            TDM::DataBaseName(host, folder_, DataFile, TDM::IsRemoteHost(host));
        // Both names are cleaned before the comparison, so a doubled slash or a "." segment does
        // not make the open database look like another one. madeHere_ stays false on this path,
        // which leaves the caller's connection open in the destructor.
        if (DM->IBDatabaseDAT.Connected() &&
            QDir::cleanPath(DM->IBDatabaseDAT.DatabaseName) == QDir::cleanPath(name)) {
            ok_ = true;
            return;
        }
        madeHere_ = DM->fnAccDatConnected(AHostName, folder_, false);
        ok_ = madeHere_;
    }
    // Disconnects just what this object connected; a database that was open before the operation
    // stays open after it.
    ~CompanyScope() {
        if (madeHere_) DM->fnAccDatDisConnected(folder_, false, false, false);
    }
    CompanyScope(const CompanyScope&) = delete;
    CompanyScope& operator=(const CompanyScope&) = delete;
    bool ok() const { return ok_; }

private:
    QString folder_;
    bool ok_ = false;
    bool madeHere_ = false;
};

// Builds the sentence stored as the log comment. Saving and restoring get their own wording when
// the procedure name says the data was sent or received; the other states take a phrase from the
// table, so mqlsDelete gives "マイナンバー情報が削除されました。".
QString stateComment(TMqLogState AState, const QString& AProcName) {
    // Indexed by the numeric value of TMqLogState, so the order must follow the enum and a new
    // state needs an entry at its own position.
    static const char16_t* const phrases[] = {
        u"**", u"が登録", u"が変更", u"が削除", u"が参照", u"が印刷", u"を含むデータが保存",
        u"を含むデータが復元", u"を含めずにデータが保存", u"が既定値に設定", u"が変更"};
    const bool sent = AProcName.contains(QStringLiteral("送信"));
    switch (AState) {
    case mqlsHozon:
        if (sent) return QStringLiteral("マイナンバー情報を含むデータが送信されました。");
        break;
    case mqlsFukugen:
        if (AProcName.contains(QStringLiteral("受信")))
            return QStringLiteral("マイナンバー情報を含むデータが受信されました。");
        break;
    case mqlsHozonDelMyNumber:
        if (sent) return QStringLiteral("マイナンバー情報を含めずにデータが送信されました。");
        break;
    case mqlsInitPassword:
        return QStringLiteral("マイナンバー管理パスワードを既定値に設定しました。");
    case mqlsUpdatePassword:
        return QStringLiteral("マイナンバー管理パスワードを変更しました。");
    default:
        break;
    }
    const auto index = std::size_t(AState);
    // A state beyond the table yields an empty phrase rather than a read past its end.
    const QString phrase = index < std::size(phrases) ? QString::fromUtf16(phrases[index]) : QString();
    return QStringLiteral("マイナンバー情報") + phrase + QStringLiteral("されました。");
}

// Binds the three values that identify an entry. Insert, merge and delete share it, so each of
// their statements must contain the parameters FHIZUKE, FSERIAL and FOPCODE.
void bindEntry(TIBSQL& q, const TMyNumberLogRec& r) {
    q.ParamByName(QStringLiteral("FHIZUKE")).setTDateTime(r.Hizuke);
    q.ParamByName(QStringLiteral("FSERIAL")).setString(r.SerialNo);
    q.ParamByName(QStringLiteral("FOPCODE")).setString(r.OpCode);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Password prompt
// ---------------------------------------------------------------------------------------------

bool ConfirmMyNumberPassword(const QString& Password) {
    // The order of the two tests matters: an operator who is no administrator passes even when no
    // password is stored, while an administrator is then refused before the prompt.
    if (!SysDef.OPMyNumberAdm) return true;
    if (Password.isEmpty()) return false;

    return AskPasswordThreeTimes(
        QStringLiteral("マイナンバー管理パスワードの確認"),
        QStringLiteral("マイナンバー管理パスワードを入力して下さい。"),
        QStringLiteral("パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると呼出し元の画面に戻ります。"),
        Password);
}

// ---------------------------------------------------------------------------------------------
// TMyNumberIO
// ---------------------------------------------------------------------------------------------

TMyNumberIO::TMyNumberIO() {
    // Without a data module the statements are created unbound, so the object can still be
    // constructed. CompanyScope then refuses the operations that take a path.
    TDM::TIBDatabase* db = DM ? &DM->IBDatabaseDAT : nullptr;
    TIBTransaction* tr = DM ? &DM->IBTransactionDAT : nullptr;
    // Two statements, because MergeLog keeps its lookup query in FIBSQL1 while AddLog inserts
    // through FIBSQL2. Sharing one would replace the lookup's SQL in the middle of the loop.
    FIBSQL1 = std::make_unique<TIBSQL>(db, tr);
    FIBSQL2 = std::make_unique<TIBSQL>(db, tr);
}

TMyNumberIO::~TMyNumberIO() {
    // The clear texts are not left lying in freed memory.
    FPassword.fill(QLatin1Char(' '));
    FMyNumber.fill(QLatin1Char(' '));
}

// Checks the length, then the characters, then recomputes the check digit from the other digits
// and compares. Hyphens make the check fail, so a formatted number has to go through
// FormatMyNumber with an empty format first.
bool TMyNumberIO::CheckMyNumberDigit(TMqMyNumber AType, const QString& AMyNumber) {
    const int length = AType == mqmnKojin ? 12 : 13;
    if (AMyNumber.size() != length) return false;
    // Compares with ASCII digits instead of using isDigit, which also accepts full-width digits;
    // the subtraction in digit() holds for '0' to '9' alone.
    for (const QChar c : AMyNumber)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    auto digit = [&](int i) { return AMyNumber.at(i).unicode() - u'0'; };

    int expected = 0;
    int check = 0;
    if (AType == mqmnKojin) {
        int sum = 0;
        // n counts from the right, beginning next to the check digit; the weights run 2 to 7 and
        // then 2 to 6. For 123456789018 the sum is 212.
        for (int n = 1; n <= 11; ++n) sum += digit(11 - n) * (n <= 6 ? n + 1 : n - 5);
        const int r = sum % 11;
        // Remainders 0 and 1 would give 11 and 10, which are no single digits, so both map to 0.
        // With the sum 212 the remainder is 3 and the check digit 8.
        expected = r <= 1 ? 0 : 11 - r;
        check = digit(11);
    } else {
        int sum = 0;
        // From the right the weights alternate 1, 2, 1, 2 over the twelve digits after the leading
        // check digit. For 7123456789012 the sum is 74.
        for (int n = 1; n <= 12; ++n) sum += digit(13 - n) * (n % 2 == 1 ? 1 : 2);
        // The remainder lies between 0 and 8, so the result lies between 1 and 9 and a leading 0
        // fails. For the sum 74 the remainder is 2 and the check digit 7.
        expected = 9 - sum % 9;
        check = digit(0);
    }
    return check == expected;
}

// Works on the length alone and checks no digits. 123456789018 with "-" becomes 1234-5678-9018,
// and 7123456789012 becomes 7-1234-5678-9012; a value of another length, such as one already
// hyphenated, comes back unchanged, as it does for an unknown format.
QString TMyNumberIO::FormatMyNumber(const QString& AValue, const QString& AFormatType) {
    if (AValue.isEmpty()) return AValue;
    if (AFormatType == QLatin1String("-")) {
        const QChar h = QLatin1Char('-');
        if (AValue.size() == 12)
            return AValue.mid(0, 4) + h + AValue.mid(4, 4) + h + AValue.mid(8, 4);
        if (AValue.size() == 13)
            return AValue.mid(0, 1) + h + AValue.mid(1, 4) + h + AValue.mid(5, 4) + h +
                   AValue.mid(9, 4);
        return AValue;
    }
    if (AFormatType.isEmpty()) {
        QString s = AValue;
        return s.remove(QLatin1Char('-'));
    }
    if (AFormatType == QLatin1String("*")) {
        // The result keeps the length of the value: the first 20 characters become stars and the
        // rest blanks, so 25 characters give 20 stars and 5 blanks.
        const qsizetype stars = std::min<qsizetype>(AValue.size(), 20);
        return QString(stars, QLatin1Char('*')) + QString(AValue.size() - stars, QLatin1Char(' '));
    }
    return AValue;
}

void TMyNumberIO::InitLogRecord(TMyNumberLogRec& ARec, TMqLogState AState,
                                const QString& AProcName) {
    // Zero tells AddLog to stamp the entry at the moment of the insert.
    ARec.Hizuke = 0;
    ARec.SerialNo = SysDef.SERIAL;
    ARec.OpCode = QString::number(SysDef.OPCODE2);
    ARec.OpName = SysDef.OPNAME;
    ARec.HostName = fnCopyLeftChars(SysDef.PCNAME, 60, 1);
    ARec.State = AState;
    ARec.ProcName = fnCopyLeftChars(AProcName, 40, 1);
    // Uses the name already put into ARec.ProcName rather than the caller's string, so the wording
    // agrees with the name that is stored.
    ARec.Comment = fnCopyLeftChars(stateComment(AState, ARec.ProcName), 100, 1);
}

// ---- The stored information ----

void TMyNumberIO::GetMyNumberInfo(const QString& AHostName, const QString& ADataPath,
                                  const QString& ASenderName, const QString& AMyNumberInfoClear) {
    // Reset before anything can fail: with the flag at 0, PasteMyNumber and DeleteMyNumber later
    // do nothing and report success, instead of acting on what an earlier company left here.
    FUseKbn = 0;
    FPassword.clear();
    FMyNumber.clear();
    CompanyScope company(AHostName, ADataPath, AHostName == kLoopback ? mqatSA : AppType);
    if (!company.ok()) return;

    TIBTransaction& t = DM->IBTransactionDAT;
    try {
        TransactionScope scope(t);
        QVariant v;
        ReadAccReg(kGroup, kUse, kInteger, v, QStringLiteral("0"));
        FUseKbn = v.toInt();
        ReadAccReg(kGroup, kKey, kText, v, QString());
        const QString password = v.toString();
        ReadAccReg(kGroup, kValue, kText, v, QString());
        const QString number = v.toString();
        if (!password.isEmpty()) DecodeStoredText(password, QString(), kPasswordLength, FPassword);
        // A number has no fixed length here, since both kinds are stored under one item, so the
        // length of the stored text is passed instead.
        if (!number.isEmpty()) DecodeStoredText(number, QString(), Integer(number.size()), FMyNumber);

        // The values are already in the members at this point, which is what lets PasteMyNumber
        // write them back after they are removed here.
        if (AMyNumberInfoClear.toUpper() == QLatin1String("MYNUMBER_CLEAR")) {
            WriteAccReg(kGroup, kUse, kInteger, 0);
            DeleteAccReg(kGroup, kKey);
            DeleteAccReg(kGroup, kValue);
            InitLogRecord(FLogRec, mqlsDelete,
                          ASenderName.isEmpty() ? QStringLiteral("アプリケーション") : ASenderName);
            // AddLog writes the final time stamp back into FLogRec. PasteMyNumber needs that stamp
            // to find this entry again and delete it.
            AddLog(FLogRec);
        }
        scope.Commit();
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("マイナンバー情報の取得に失敗しました。"), errorText(e),
                          mtError);
    }
}

bool TMyNumberIO::PasteMyNumber(const QString& AHostName, const QString& ADataPath) {
    // Relies on an earlier GetMyNumberInfo on the same object. A number not in use is no failure,
    // so the answer is True with nothing written.
    if (FUseKbn != 1) return true;
    CompanyScope company(AHostName, ADataPath, AppType);
    if (!company.ok()) return false;

    TIBTransaction& t = DM->IBTransactionDAT;
    try {
        TransactionScope scope(t);
        WriteAccReg(kGroup, kUse, kInteger, FUseKbn);
        QString encoded;
        EncodeStoredText(FPassword, QString(), kPasswordLength, encoded);
        // An empty encoding is not written, so an item already in the target database keeps its
        // value.
        if (!encoded.isEmpty()) WriteAccReg(kGroup, kKey, kText, encoded);
        EncodeStoredText(FMyNumber, QString(), Integer(FMyNumber.size()), encoded);
        if (!encoded.isEmpty()) WriteAccReg(kGroup, kValue, kText, encoded);
        scope.Commit();
    } catch (const std::exception& e) {
        // The number was taken out of the data it came from: losing it silently is not an option.
        pcShowErrorDetail(QStringLiteral("マイナンバー情報の更新に失敗しました。"), errorText(e),
                          mtError);
        return false;
    }
    // Runs after the commit, so the removal entry stays when the write failed, and while company
    // still holds the connection, because DeleteLogEntry works on the open database. Its own
    // errors are reported there and do not change the result.
    DeleteLogEntry(FLogRec);
    return true;
}

// Removes the items from the database but leaves the members alone, so the values read before can
// still be pasted elsewhere. Like PasteMyNumber it depends on the flag from GetMyNumberInfo.
bool TMyNumberIO::DeleteMyNumber(const QString& AHostName, const QString& ADataPath) {
    if (FUseKbn != 1) return true;
    CompanyScope company(AHostName, ADataPath, AppType);
    if (!company.ok()) return false;

    TIBTransaction& t = DM->IBTransactionDAT;
    try {
        TransactionScope scope(t);
        WriteAccReg(kGroup, kUse, kInteger, 0);
        DeleteAccReg(kGroup, kKey);
        DeleteAccReg(kGroup, kValue);
        scope.Commit();
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("マイナンバー情報の削除に失敗しました。"), errorText(e),
                          mtError);
        return false;
    }
    return true;
}

// ---- The access log ----

TMyNumberLogRec TMyNumberIO::GetItem(Integer AIndex) const {
    // An index outside the list gives a default record with state mqlsNone and stamp 0.
    if (AIndex < 0 || std::size_t(AIndex) >= FItemList.size()) return {};
    return FItemList[std::size_t(AIndex)];
}

void TMyNumberIO::ClearLog() {
    // The list in memory is emptied first and stays empty even when the delete below fails.
    FItemList.clear();
    FItemCount = 0;
    TIBTransaction& t = DM->IBTransactionDAT;
    try {
        TransactionScope scope(t);
        FIBSQL1->SetSQL(QStringLiteral("DELETE FROM MYNUMBER_LOG"));
        FIBSQL1->ExecQuery();
        FIBSQL1->Close();
        scope.Commit();
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("ログのクリアに失敗しました。"), errorText(e), mtError);
    }
}

void TMyNumberIO::readLog(Integer AHizukeOrder) {
    TIBSQL& q = *FIBSQL1;
    q.SetSQL(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1\nWHERE REC=1"));
    q.ExecQuery();
    // Kept for MergeLog, which compares it with the trade name in the target database.
    for (; !q.Eof(); q.Next()) FShougo_Hikaku = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
    q.Close();

    q.SetSQL(QStringLiteral("SELECT COUNT(FSERIAL) AS RECCNT FROM MYNUMBER_LOG"));
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) FItemCount = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    q.Close();
    // Sizes the list from the count so the rows can be filled in by index; the loop below stops at
    // whichever ends first, the rows or the list.
    FItemList.resize(std::size_t(FItemCount));
    if (FItemCount <= 0) return;

    q.SetSQL(QStringLiteral("SELECT FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT\n"
                            "FROM MYNUMBER_LOG\n") +
             (AHizukeOrder == 1 ? QStringLiteral("ORDER BY FHIZUKE DESC,FSERIAL,FOPCODE")
                                : QStringLiteral("ORDER BY FHIZUKE,FSERIAL,FOPCODE")));
    q.ExecQuery();
    for (std::size_t i = 0; !q.Eof() && i < FItemList.size(); q.Next(), ++i) {
        TMyNumberLogRec& r = FItemList[i];
        r.Hizuke = q.FieldByName(QStringLiteral("FHIZUKE")).AsTDateTime();
        r.SerialNo = q.FieldByName(QStringLiteral("FSERIAL")).AsString();
        r.OpCode = q.FieldByName(QStringLiteral("FOPCODE")).AsString();
        r.OpName = q.FieldByName(QStringLiteral("FOPNAME")).AsString();
        r.HostName = q.FieldByName(QStringLiteral("FHOST")).AsString();
        // The enum's numeric value is what the table holds, so inserting a state in the middle of
        // TMqLogState would change the meaning of rows already stored.
        r.State = TMqLogState(q.FieldByName(QStringLiteral("FSTATE")).AsInteger());
        r.ProcName = q.FieldByName(QStringLiteral("FPROCNAME")).AsString();
        r.Comment = q.FieldByName(QStringLiteral("FCOMMENT")).AsString();
    }
    q.Close();
}

void TMyNumberIO::ExecuteLog(Integer AHizukeOrder) {
    // Emptied before the queries, so a failure in the first one does not leave the rows of an
    // earlier read in place.
    FItemList.clear();
    FItemCount = 0;
    TIBTransaction& t = DM->IBTransactionDAT;
    TransactionScope scope(t);
    readLog(AHizukeOrder);
    scope.Commit();
}

void TMyNumberIO::ExecuteLog(const QString& AHostName, const QString& ADataPath) {
    CompanyScope company(AHostName, ADataPath, AppType);
    if (!company.ok()) return;
    // Reads oldest first. The results stay in memory after company disconnects, so MergeLog can
    // then copy them into another database.
    ExecuteLog(0);
}

// Opens no transaction and catches nothing: AddLog provides the scope and needs the exception to
// recognise a duplicate key.
void TMyNumberIO::addLogEntry(TMyNumberLogRec& ARec) {
    TIBSQL& q = *FIBSQL2;
    q.SetSQL(QStringLiteral(
        "INSERT INTO MYNUMBER_LOG(FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT)\n"
        "VALUES(:FHIZUKE,:FSERIAL,:FOPCODE,:FOPNAME,:FHOST,:FSTATE,:FPROCNAME,:FCOMMENT)"));
    bindEntry(q, ARec);
    q.ParamByName(QStringLiteral("FOPNAME")).setString(ARec.OpName);
    q.ParamByName(QStringLiteral("FHOST")).setString(ARec.HostName);
    q.ParamByName(QStringLiteral("FSTATE")).setInteger(ARec.State);
    q.ParamByName(QStringLiteral("FPROCNAME")).setString(ARec.ProcName);
    q.ParamByName(QStringLiteral("FCOMMENT")).setString(ARec.Comment);
    q.ExecQuery();
    q.Close();
}

void TMyNumberIO::AddLog(TMyNumberLogRec& ARec) {
    TIBTransaction& t = DM->IBTransactionDAT;
    // No current time equals -1, so the first attempt does not wait.
    TDateTime taken = -1;
    for (int attempt = 1; attempt <= kAddLogAttempts; ++attempt) {
        try {
            if (ARec.Hizuke == 0) {
                ARec.Hizuke = Now();
                // A retry needs a stamp the clock has not handed out already.
                for (int wait = 0; ARec.Hizuke == taken && wait < 5; ++wait) {
                    QThread::msleep(1);
                    ARec.Hizuke = Now();
                }
            }
            TransactionScope scope(t);
            addLogEntry(ARec);
            scope.Commit();
            return;
        } catch (const EIBError& e) {
            // A duplicate key on attempts 1 to 3 clears the stamp, so the next round takes a new
            // one; on the fourth it is reported. This also replaces a stamp the caller supplied:
            // an old entry from MergeLog that collides is stored with the current time.
            if (e.IBErrorCode() == EIBError::isc_unique_key_violation && attempt < kAddLogAttempts) {
                taken = ARec.Hizuke;
                ARec.Hizuke = 0;
                continue;
            }
            HandleDbError(e, QStringLiteral("TMyNumberIO.AddLog"),
                          QStringLiteral("管理ログリストの追加に失敗しました。"), true);
            return;
        } catch (const std::exception& e) {
            pcShowErrorDetail(QStringLiteral("管理ログリストの追加に失敗しました。"), errorText(e),
                              mtError);
            return;
        }
    }
}

void TMyNumberIO::AddLog(TMyNumberLogRec& ARec, const QString& AHostName,
                         const QString& ADataPath) {
    CompanyScope company(AHostName, ADataPath, AppType);
    if (!company.ok()) return;
    AddLog(ARec);
}

void TMyNumberIO::MergeLog(const QString& AHostName, const QString& ADataPath) {
    // Empty until ExecuteLog has read a trade name; without one the two companies cannot be
    // compared.
    if (FShougo_Hikaku.isEmpty()) return;
    CompanyScope company(AHostName, ADataPath, AppType);
    if (!company.ok()) return;

    TIBTransaction& t = DM->IBTransactionDAT;
    try {
        TransactionScope scope(t);
        TIBSQL& q = *FIBSQL1;
        QString shougou;
        q.SetSQL(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1\nWHERE REC=1"));
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) shougou = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
        q.Close();
        // A different trade name means another company, whose log must not receive these entries.
        if (shougou == FShougo_Hikaku) {
            q.SetSQL(QStringLiteral("SELECT COUNT(FHIZUKE) AS RECCNT FROM MYNUMBER_LOG\n"
                                    "WHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND "
                                    "(FOPCODE=:FOPCODE) AND (FHOST=:FHOST)"));
            // Each entry is copied because AddLog may change its stamp, and FItemList should keep
            // what was read.
            for (TMyNumberLogRec entry : FItemList) {
                bindEntry(q, entry);
                q.ParamByName(QStringLiteral("FHOST")).setString(entry.HostName);
                q.ExecQuery();
                const int count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
                q.Close();
                // Entries found by stamp, serial, operator and host are skipped, so repeating a
                // merge does not add them twice.
                if (count == 0) AddLog(entry);
            }
        }
        scope.Commit();
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("管理ログリストのマージに失敗しました。"), errorText(e),
                          mtError);
    }
}

// Deletes by the three values bindEntry sets, so ARec must carry the stamp that was stored. When
// no row matches, nothing is deleted and no error arises.
void TMyNumberIO::DeleteLogEntry(const TMyNumberLogRec& ARec) {
    TIBTransaction& t = DM->IBTransactionDAT;
    try {
        TransactionScope scope(t);
        TIBSQL& q = *FIBSQL2;
        q.SetSQL(QStringLiteral("DELETE FROM MYNUMBER_LOG\n"
                                "WHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE)"));
        bindEntry(q, ARec);
        q.ExecQuery();
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("管理ログリストの削除に失敗しました。"), errorText(e),
                          mtError);
    }
}
