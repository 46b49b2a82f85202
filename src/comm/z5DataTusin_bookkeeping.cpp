// Facts about the company data the form sends or receives, kept on the form's own connection so
// that the data module's shared connection stays free: comparison before a restore, the
// consolidation settings, approved journals, the data version and the cloud columns.
#include <QDir>

#include "comm/z5DataTusin.h"
#include "comm/z5DataTusin_transfer.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "platform/ibx/pinned_database.h"

using platform::ibx::TransactionScope;
using platform::ibx::TIBSQL;

namespace {

// Both handlers in connectOwnDatabase show this same text, so the operator gets one explanation
// whether the driver or something else threw.
const QString kMsgConnect = QStringLiteral(
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。");


// A date text of a data-information record as the comparison shows it: the era form with the era
// display on, else as stored.
QString hikakuDate(const QString& text) {
    // A zero era switch returns the stored text before any parsing, so even a malformed date is
    // shown exactly as it was recorded.
    if (SysDef.NengoSwitch == 0) return text;
    const QStringList p = text.split(QLatin1Char('/'));
    TDateTime d = 0;
    // Text that does not split into three parts, or does not form a real date, is returned
    // unchanged instead of being blanked. For example, "2024/04" has two parts, and "2024/13/01"
    // has three but fails the encoding; both appear as stored in the list of differences.
    if (p.size() != 3 || !TryEncodeDate(p.at(0).toInt(), p.at(1).toInt(), p.at(2).toInt(), d)) return text;
    return fnDateToText(QStringLiteral("yy/mm/dd"), 2, d);
}

} // namespace

// Reopens the form's own connection from scratch on each call. Failures are shown here and
// reported as false, not thrown. FProcType, and from 20 upwards HIBPATHDAT as well, must be set
// beforehand because together they decide which folder is opened.
bool TfmDataTusin::connectOwnDatabase() {
    // The component is reused for different folders, so any earlier attachment is dropped before
    // its parameters and database name are replaced.
    IBDatabaseDAT.ForceClose();
    IBDatabaseDAT.SQLDialect = 3;
    IBDatabaseDAT.Params.clear();
    IBDatabaseDAT.Params << QStringLiteral("user_name=") + SysDef.IBUSER
                         << QStringLiteral("password=") + SysDef.PASWORD << QStringLiteral("lc_ctype=UTF8");
    // Kinds below 20 work on the data set currently in use. From 20 upwards the path comes from
    // the caller: Cloud_Jyusin, for instance, sets FProcType to 21 and openCloudReceive stores the
    // path in HIBPATHDAT before anything connects.
    const QString folder = FProcType < 20 ? SysDef.IBPATHDAT : HIBPATHDAT;
    IBDatabaseDAT.DatabaseName = TDM::DataBaseName(SysDef.SERVERNAME, folder, DataFile, AppType != mqatSA);
    bool connected = false;
    try {
        platform::ibx::OpenPinned(IBDatabaseDAT);
        connected = true;
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("Bunsan DatConnected"), kMsgConnect, false);
    } catch (const std::exception& e) {
        pcShowErrorDetail(kMsgConnect, QString::fromLocal8Bit(e.what()), mtError);
    }
    return connected;
}

void TfmDataTusin::disconnectOwnDatabase() { IBDatabaseDAT.ForceClose(); }

// Needs the own connection open and IBTransaction1 already started; cloudUpdate provides both for
// the two callers below. When the row with REC 1 is missing, the result is false and all three
// numbers are set to 0, so the arguments never keep an earlier version.
bool TfmDataTusin::readDataVersion(Integer& AMajor, Integer& AMinor1, Integer& AMinor2) {
    TIBSQL q(&IBDatabaseDAT, &IBTransaction1);
    q.SetSQL(QStringLiteral("SELECT * FROM ACCVERSION WHERE REC=:REC"));
    q.ParamByName(QStringLiteral("REC")).setInteger(1);
    q.ExecQuery();
    const bool found = !q.Eof();
    AMajor = found ? q.FieldByName(QStringLiteral("MAJOR")).AsInteger() : 0;
    AMinor1 = found ? q.FieldByName(QStringLiteral("MINOR1")).AsInteger() : 0;
    AMinor2 = found ? q.FieldByName(QStringLiteral("MINOR2")).AsInteger() : 0;
    q.Close();
    return found;
}

// Answers whether the work may go on: true when the two records show no difference, otherwise
// whatever the operator decides in the agreement box. FMessageList keeps the differing lines
// afterwards.
bool TfmDataTusin::Tusin_DataHikaku(const QString& AProcName, const TDataInfomationRec& AMoto,
                                    const TDataInfomationRec& ASaki) {
    // A record counts as unusable only when all three texts are empty. One that holds just a
    // company name still goes on to the comparison, where the other fields can show up as
    // differences.
    if (AMoto.Shougou.isEmpty() && AMoto.Kishu.isEmpty() && AMoto.Kimatu.isEmpty()) {
        tusin_transfer::warningBox(QStringLiteral("%1処理元のデータ情報が不正です。").arg(AProcName) + QStringLiteral("\r"), {mbYes});
        return false;
    }
    if (ASaki.Shougou.isEmpty() && ASaki.Kishu.isEmpty() && ASaki.Kimatu.isEmpty()) {
        tusin_transfer::warningBox(QStringLiteral("%1処理先のデータ情報が不正です。").arg(AProcName) + QStringLiteral("\r"), {mbYes});
        return false;
    }
    FMessageList = DataInfoDifferences(AProcName, AMoto, ASaki, hikakuDate);
    if (FMessageList.isEmpty()) return true;
    // From kind 20 upwards the box is centred on the screen, and below that on the owner form.
    return Tusin_AgreeBox(QStringLiteral("データ照合チェックの結果"), AProcName, FMessageList,
                          FProcType >= 20 ? poScreenCenter : poOwnerFormCenter);
}

bool TfmDataTusin::Tusin_AgreeBox(const QString& ATitle, const QString& AProcName, const QStringList& ALines,
                                  TPosition APosition) {
    InitMessageBoxRec(FMessageBox);
    FMessageBox.WindowPosition = APosition;
    FMessageBox.MainCaptionColor = clRed;
    // Tusin_DataHikaku passes FMessageList itself as ALines, so this can be a self-assignment,
    // which leaves the list intact. Clearing the member before this line would empty ALines too,
    // and the box would have nothing to list.
    FMessageList = ALines;
    return AgreeToDataInfoDifferences(FMessageBox, ATitle, AProcName, FMessageList);
}

// Prepares the receiving side of a comparison and answers in three ways: -1 refuses, 1 means there
// is nothing to compare and the work may go on, and 0 means ASaki is filled and must be compared.
// ASaki is untouched unless the answer is 0, so callers read it only then.
Integer TfmDataTusin::prepareHikakuTarget(const QString& AProcName, const QString& ASakiPath,
                                          TDataInfomationRec& ASaki) {
    if (ASakiPath.isEmpty()) {
        tusin_transfer::warningBox(QStringLiteral("%1処理先のデータパスが不正です。").arg(AProcName) + QStringLiteral("\r"), {mbYes});
        return -1;
    }
    // Without the data module neither folder nor file can be checked, so the work is refused, here
    // without a message.
    if (!DM) return -1;
    // Nothing to overwrite: a missing folder is made, a folder without a database passes.
    if (!DM->AccDirectoryExists(ASakiPath, AppType)) {
        DM->AccMakeDirectory(ASakiPath, AppType);
        return 1;
    }
    if (!DM->AccFileExists(QDir(ASakiPath).filePath(DataFile), AppType)) return 1;
    TDataInfomation::InitRecord(ASaki);
    // The reader is pointed at the target folder first, and the record is then read from that same
    // folder.
    FDataInfomation->InitIniFile(ASakiPath, QString());
    FDataInfomation->ReadIniFile(ASakiPath, ASaki);
    // Callers must expect this side effect: once a database is found at the target, the data
    // module's shared connection is closed, and that happens before the comparison, so it stays
    // closed even if the operator then declines.
    if (DM->IBDatabaseDAT.Connected()) DM->IBDatabaseDAT.ForceClose();
    return 0;
}

// Compares two folders. The target is prepared before the source is read, so a target with no
// database answers true without the source record being looked at.
bool TfmDataTusin::Tusin_DataHikakuPath(const QString& AProcName, const QString& AServer,
                                        const QString& ASakiPath, const QString& AMotoPath) {
    // Cleared first because the early returns below never reach the comparison, and would
    // otherwise leave the lines of a previous one in place.
    FMessageList.clear();
    if (AMotoPath.isEmpty()) {
        tusin_transfer::warningBox(QStringLiteral("%1処理元のデータパスが不正です。").arg(AProcName) + QStringLiteral("\r"), {mbYes});
        return false;
    }
    TDataInfomationRec saki;
    const Integer step = prepareHikakuTarget(AProcName, ASakiPath, saki);
    // Turns the three-way answer into a plain one: 1 becomes true, -1 becomes false, and only 0
    // goes on to the comparison.
    if (step != 0) return step > 0;
    TDataInfomationRec moto;
    TDataInfomation::InitRecord(moto);
    FDataInfomation->ReadIniFile(AServer, AMotoPath, moto);
    return Tusin_DataHikaku(AProcName, moto, saki);
}

// The same check for a caller that already holds the source record, so only the target is read
// from disk.
bool TfmDataTusin::Tusin_DataHikakuRec(const QString& AProcName, const TDataInfomationRec& AMoto,
                                       const QString& ASakiPath) {
    FMessageList.clear();
    TDataInfomationRec saki;
    const Integer step = prepareHikakuTarget(AProcName, ASakiPath, saki);
    if (step != 0) return step > 0;
    return Tusin_DataHikaku(AProcName, AMoto, saki);
}

namespace {

// The typed setting "基本設定" / ACODE of ACCREG as text; empty when there is no row.
QString readAccRegText(TIBSQL& q, const QString& ACode) {
    // One TIBSQL serves several settings in turn, so the previous statement is closed before the
    // text is replaced.
    q.Close();
    q.SetSQL(QStringLiteral("SELECT * FROM ACCREG WHERE AGROUP=:AGROUP and ACODE=:ACODE"));
    q.ParamByName(QStringLiteral("AGROUP")).setString(QStringLiteral("基本設定"));
    q.ParamByName(QStringLiteral("ACODE")).setString(ACode);
    q.ExecQuery();
    const QString value = q.Eof() ? QString() : q.FieldByName(QStringLiteral("ATEXT")).AsString();
    q.Close();
    return value;
}

// Only updates: when the setting has no row, nothing is inserted and no error is raised, and
// readAccRegText goes on giving an empty text. The caller owns the transaction and must commit it.
void writeAccRegText(TIBSQL& q, const QString& ACode, const QString& AText) {
    q.Close();
    q.SetSQL(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
    q.ParamByName(QStringLiteral("ATEXT")).setString(AText);
    q.ParamByName(QStringLiteral("AGROUP")).setString(QStringLiteral("基本設定"));
    q.ParamByName(QStringLiteral("ACODE")).setString(ACode);
    q.ExecQuery();
    q.Close();
}

} // namespace

bool TfmDataTusin::ReadBunsanGassanKbn() {
    try {
        connectOwnDatabase();
        // Without a connection the start fails with a database error. Nothing read here is kept:
        // the transaction ends with a rollback.
        TransactionScope own(IBTransaction1);
        TIBSQL q(&IBDatabaseDAT, &IBTransaction1);
        // Both settings are read as text and kept as text in the fields, so an absent row gives an
        // empty string and not a zero.
        gassanKb = readAccRegText(q, QStringLiteral("合算データ区分"));
        gassanSu = readAccRegText(q, QStringLiteral("合算データ数"));
    } catch (const std::exception&) {
        // The fields keep what they held; the caller goes on either way.
    }
    // The query and the transaction scope are local to the try block, so both have ended before
    // the connection is closed. Moving this line inside the block would close the database under a
    // running transaction.
    disconnectOwnDatabase();
    return true;
}

// Writes the two fields that ReadBunsanGassanKbn fills back to the same two settings.
bool TfmDataTusin::WriteBunsanGassanKbn() {
    try {
        connectOwnDatabase();
        TransactionScope own(IBTransaction1);
        TIBSQL q(&IBDatabaseDAT, &IBTransaction1);
        writeAccRegText(q, QStringLiteral("合算データ区分"), gassanKb);
        writeAccRegText(q, QStringLiteral("合算データ数"), gassanSu);
        // The two updates share one transaction, so the kind and the count are stored together or
        // not at all. An exception before this line leaves the scope uncommitted.
        own.Commit();
    } catch (const std::exception&) {
    }
    disconnectOwnDatabase();
    return true;
}

// Looks for at least one entry whose approval operator code is not 0. A failed query shows its
// message and gives false as well, so false does not by itself prove that the entries were
// counted. ShowDisplay calls this before cash-book work.
bool TfmDataTusin::IsSyouninSiwakeAri() {
    bool result = false;
    try {
        connectOwnDatabase();
        TransactionScope own(IBTransaction1);
        TIBSQL q(&IBDatabaseDAT, &IBTransaction1);
        // In SQL a comparison with NULL is not true, so rows without any approval code are not
        // counted.
        q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM SIWAKE_VIEW WHERE (SHONIN_OPCODE <> 0) "));
        q.ExecQuery();
        result = !q.Eof() && q.Fields(0).AsInt64() > 0;
        q.Close();
        own.Commit();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("SIWAKE_VIEW"), QStringLiteral("基本情報の取得に失敗しました。\r"), true);
        result = false;
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("基本情報の取得に失敗しました。\r"), QString::fromLocal8Bit(e.what()), mtError);
        result = false;
    }
    disconnectOwnDatabase();
    return result;
}

// Runs one piece of work inside connect, transaction, commit and disconnect. True means that the
// commit went through, not that a row was changed: a callback that returns early still commits and
// succeeds. Exceptions are shown here under AContext and do not reach the caller.
bool TfmDataTusin::cloudUpdate(const QString& AContext, const std::function<void(TIBSQL&)>& AUpdate) {
    bool result = false;
    try {
        connectOwnDatabase();
        TransactionScope own(IBTransaction1);
        TIBSQL q(&IBDatabaseDAT, &IBTransaction1);
        AUpdate(q);
        own.Commit();
        result = true;
    } catch (const EIBError& e) {
        HandleDbError(e, AContext, QStringLiteral("クラウドシェア"), true);
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("クラウドシェア"), QString::fromLocal8Bit(e.what()), mtError);
    }
    disconnectOwnDatabase();
    return result;
}

// Does one of two unrelated things. With AFlag set it only records the data version in the
// itDataVer fields, as Cloud_Sousin does before a send; without it, it resets the slot number in
// ACCDEF1 to 0 and leaves those fields alone.
bool TfmDataTusin::Cloud_Crear(bool AFlag) {
    return cloudUpdate(QStringLiteral("Cloud_Crear"), [&](TIBSQL& q) {
        Integer major = 0, minor1 = 0, minor2 = 0;
        // Runs in the transaction cloudUpdate has just started on the same connection, so the
        // version and the update below belong to the same data set.
        readDataVersion(major, minor1, minor2);
        if (AFlag) {
            itDataVerMajor = major;
            itDataVerMinor1 = minor1;
            itDataVerMinor2 = minor2;
        } else if (IsCloudDataVersion(major, minor1, minor2)) {
            // The version test comes first, so the cloud column is only named for data whose
            // version is accepted as a cloud one. The last condition skips a row that already
            // holds 0, which avoids a needless write.
            q.SetSQL(QStringLiteral(
                "UPDATE ACCDEF1 SET CLOUD_LINE=:CLOUD_LINE WHERE (REC=:REC) and (CLOUD_LINE<>:CLOUD_LINE) "));
            q.ParamByName(QStringLiteral("REC")).setInteger(1);
            q.ParamByName(QStringLiteral("CLOUD_LINE")).setInteger(0);
            q.ExecQuery();
            q.Close();
        }
    });
}

bool TfmDataTusin::Cloud_Time(TDateTime ATime) {
    return cloudUpdate(QStringLiteral("Cloud_Time"), [&](TIBSQL& q) {
        Integer major = 0, minor1 = 0, minor2 = 0;
        readDataVersion(major, minor1, minor2);
        // Data whose version is not a cloud version is left as it is. This return leaves only the
        // callback, so cloudUpdate still commits and Cloud_Time still answers true.
        if (!IsCloudDataVersion(major, minor1, minor2)) return;
        q.SetSQL(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME=:CLOUD_TIME WHERE REC=:REC "));
        q.ParamByName(QStringLiteral("CLOUD_TIME")).setTDateTime(ATime);
        q.ParamByName(QStringLiteral("REC")).setInteger(1);
        q.ExecQuery();
        q.Close();
    });
}

// Turns a data version into its edition name. The three named pairs must be tested before the
// general minor rule, or 15 and 1 would appear as "15.1" instead of "23消改版". Without a minor
// number the edition is the major plus 8: 15 gives "23版" and 3 gives "11版".
QString TfmDataTusin::Tusin_VerText(Integer AMajor, Integer AMinor) {
    if (AMajor == 15 && AMinor == 1) return QStringLiteral("23消改版");
    if (AMajor == 11 && AMinor == 1) return QStringLiteral("19消改版");
    if (AMajor == 6 && AMinor == 1) return QStringLiteral("14消改版");
    if (AMinor != 0) return QString::number(AMajor) + QLatin1Char('.') + QString::number(AMinor);
    // Handled apart from the sum below because 1 + 8 would give a single digit 9, without the
    // leading zero.
    if (AMajor == 1) return QStringLiteral("09版");
    if (AMajor == 2) return QStringLiteral("10版");
    return QString::number(AMajor + 8) + QStringLiteral("版");
}

// A send under the cloud-kind setting 1 is not offered: that step always stops the send.
bool TfmDataTusin::Tusin_CloudKbnSousin() { return false; }

// Gives an empty text for an invalid, null or non-convertible value, so callers can use the result
// without testing the variant first.
QString TfmDataTusin::VarToTextDef(const QVariant& AValue) {
    if (!AValue.isValid() || AValue.isNull() || !AValue.canConvert<QString>()) return QString();
    return AValue.toString();
}
