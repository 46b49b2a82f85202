// The company data descriptor TDataInfomation: the information file of a data folder, the facts
// of a company database, the data-list row of client/server use, LAN sharing, and the checks of
// the right to use the data and of its password. It also serves the data module as the
// descriptor it writes the status with when it connects and closes a company database.
#include "core/uAccClasses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccServices.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/ini/IniFile.h"

using namespace dmdetail;
using platform::IniFile;
using platform::codec::TextEncoding;
using platform::ibx::TIBTransaction;

namespace {

const QString kDataSts = QStringLiteral("DATASTS");
const QString kDataInfo = QStringLiteral("DATAINFO");
const QString kGroup = QStringLiteral("基本設定");
const QString kInteger = QStringLiteral("整数");

const QString kMsgGetDataInfo = QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)");
const QString kMsgLock = QStringLiteral("ロック情報の取得に失敗しました。");
const QString kMsgListName = QStringLiteral("データリスト名の更新に失敗しました。");
const QString kMsgDataInfo = QStringLiteral("データ情報の更新に失敗しました。");
const QString kMsgHason = QStringLiteral(
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString kMsgNoShare = QStringLiteral(
    "共有サーバーが起動していない、接続が切断されている \rまたは "
    "共有サーバー上のデータ領域が削除された可能性があります。\r処理を中止します。");
const QString kMsgShareGone = QStringLiteral(
    "共有サーバー上のデータ領域が削除された可能性があります。\r"
    "現在の領域設定情報でデータ領域を作成します。");

QString dateText(TDateTime d) { return FormatDateTime(QStringLiteral("yyyy/mm/dd"), d); }

QString versionText(Integer major, Integer minor, Integer revision) {
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

// The list name as the data list keeps it: its first 40 characters, blanks of both widths trimmed.
QString listName(const QString& AName) { return fnTrimZenkaku(fnCopyLeftChars(AName, 40, 0)); }

// The information file's own name in every data set's folder.
QString infoFileName() { return QFileInfo(DataFile).completeBaseName() + QStringLiteral(".ini"); }

void requireReadable(const IniFile& ini) {
    if (ini.loadStatus() == IniFile::LoadStatus::Unreadable) throw EFileError(ini.errorText());
}

// Every write of a data folder's information file: UTF-16, and a link planted in its place is
// never followed out of the folder (the write fails instead).
// The information file of a data folder is reached through the folder's door (a link on the way
// stops the read or write with the link sentence); a folder outside every data root (a server
// path, a test's own folder) is no data set's folder here and is used by name.

// The door of a folder the shared copy reads or writes. A folder no dialog has enrolled (the
// copy run with no data root, as by the consolidation's tools) is made and held by its name.
platform::DataRoot copyFolderDoor(const QString& AFolder, bool create, QString* error) {
    bool below = false;
    platform::DataRoot door = platform::DataRoots::reach(AFolder, &below, create);
    if (!below) {
        if (create) fnForceDirectory(AFolder); // check-sources: outside data roots
        door = platform::DataRoot(AFolder); // check-sources: outside data roots
    }
    if (!door.isValid() && error) *error = platform::doorErrorText(door.error(), AFolder, QStringLiteral("開けません"));
    return door;
}

// The information file of the folder a door holds, named as the operator knows the folder now.
IniFile openInfoFile(const platform::DataRoot& AFolder) {
    const QString name = infoFileName();
    const QString shown = joinPath(platform::shownPath(AFolder.isValid() ? AFolder.procPath() : AFolder.name()), name);
    if (!AFolder.isValid()) throw EFileError(platform::doorErrorText(AFolder.error(), shown, QStringLiteral("開けません")));
    return IniFile(AFolder, name, shown, TextEncoding::Utf16LeBom);
}

IniFile openInfoFile(const QString& ADataPath) {
    bool below = false;
    const platform::DataRoot folder = platform::DataRoots::reach(ADataPath, &below);
    if (!below) return IniFile(TDataInfomation::IniFileName(ADataPath), TextEncoding::Utf16LeBom); // check-sources: outside data roots
    const QString name = infoFileName();
    // Named as the operator knows the folder, never by a descriptor's path.
    const QString shown = joinPath(platform::shownPath(ADataPath), name);
    if (!folder.isValid() && (folder.error() == ELOOP || folder.error() == EXDEV))
        throw EFileError(platform::linkRefusal(shown));
    return IniFile(folder, name, shown, TextEncoding::Utf16LeBom);
}

// Whether the folder holds `name` as a regular file, through its root's door where it has one.
bool holdsFile(const QString& ADataPath, const QString& name) {
    bool below = false;
    const platform::DataRoot folder = platform::DataRoots::reach(ADataPath, &below);
    if (!below) return QFileInfo(joinPath(ADataPath, name)).isFile(); // check-sources: outside data roots
    if (!folder.isValid() && (folder.error() == ELOOP || folder.error() == EXDEV))
        throw EFileError(platform::linkRefusal(joinPath(platform::shownPath(ADataPath), name)));
    return folder.isValid() && folder.isFile(name);
}

// `createsOnly`: the file is made only where none stands still (a data set's fresh file after a
// look found none); false when one (or a link) appeared at its name since: that one stays.
bool saveInfoFile(IniFile& ini, bool createsOnly = false) {
    ini.setEncoding(TextEncoding::Utf16LeBom);
    ini.setRefusesLinkAtEnd(true);
    ini.setCreatesOnly(createsOnly);
    if (ini.updateFile()) return true;
    if (createsOnly && ini.errorNumber() == EEXIST) return false;
    throw EFileError(ini.errorText());
}

// The bytes of a folder's file as they were, to put back after a failed copy ("missing" is a state
// too). The folder is held from the start, so what is put back goes into that very folder.
class FileSnapshot {
public:
    FileSnapshot(const QString& folder, const QString& name) : name_(name) {
        folder_ = copyFolderDoor(folder, false, nullptr);
        existed_ = folder_.isValid() && folder_.isFile(name) && folder_.readAll(name, &bytes_);
    }
    void restore() const {
        // A folder that could not be held was not written by the copy either.
        if (!folder_.isValid()) return;
        if (existed_) folder_.writeFile(name_, bytes_);
        else folder_.removeFile(name_);
    }

private:
    platform::DataRoot folder_;
    QString name_;
    bool existed_ = false;
    QByteArray bytes_;
};

// The definition database, connected for one operation when it was closed.
class DefinitionScope {
public:
    DefinitionScope() {
        if (!DM) return;
        if (DM->IBDatabaseDEF.Connected()) {
            ok_ = true;
            return;
        }
        madeHere_ = DM->fnAccDefConnected(QString(), true);
        ok_ = madeHere_;
    }
    ~DefinitionScope() {
        if (!madeHere_ || !DM->IBDatabaseDEF.Connected()) return;
        try {
            DM->IBDatabaseDEF.Close();
        } catch (...) {
            DM->IBDatabaseDEF.ForceClose();
        }
    }
    DefinitionScope(const DefinitionScope&) = delete;
    DefinitionScope& operator=(const DefinitionScope&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool madeHere_ = false;
};

// The company database of a data folder, connected for one operation (without writing the
// information file) and closed again on every way out.
class CompanyConnection {
public:
    CompanyConnection(const QString& AHostName, const QString& ADataPath) : path_(ADataPath) {
        ok_ = DM && DM->fnAccDatConnected(AHostName, ADataPath, false, &refused_);
    }
    ~CompanyConnection() {
        if (DM) DM->fnAccDatDisConnected(path_, false, false, false);
    }
    CompanyConnection(const CompanyConnection&) = delete;
    CompanyConnection& operator=(const CompanyConnection&) = delete;
    bool ok() const { return ok_; }
    // Not connected because a link lay on the way (said already).
    bool refused() const { return refused_; }

private:
    QString path_;
    bool ok_ = false;
    bool refused_ = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and the record
// ---------------------------------------------------------------------------------------------

TDataInfomation::TDataInfomation() {
    FSeihinVerList.Execute(mqstAsc);
    InitRecord(FDataInfoRec);
}

void TDataInfomation::InitRecord(TDataInfomationRec& ADataInfoRec) {
    ADataInfoRec = TDataInfomationRec{};
}

QString TDataInfomation::IniFileName(const QString& ADataPath) {
    return joinPath(ADataPath, infoFileName());
}

QString TDataInfomation::GetSeihinText(Integer AMajor, Integer AMinor) const {
    const QString version = QStringLiteral("%1.%2").arg(AMajor).arg(AMinor);
    if (AMajor == 0 && AMinor > 0) return QStringLiteral("評価版");
    for (Integer i = 0; i < FSeihinVerList.ItemCount(); ++i)
        if (FSeihinVerList.ItemVersion(i) == version) return FSeihinVerList.ItemSeihin(i);
    return version;
}

// ---------------------------------------------------------------------------------------------
// Facts of the company database
// ---------------------------------------------------------------------------------------------

Integer TDataInfomation::GetDataInfoRec(TDataInfomationRec& ADataInfoRec) {
    InitRecord(ADataInfoRec);
    if (!DM) return 0;
    TDM::TIBDatabase& db = DM->IBDatabaseDAT;
    TIBTransaction& t = DM->IBTransactionDAT;
    const bool wasConnected = db.Connected();
    std::optional<TransactionScope> scope;
    // The readers of the journal counts end the transaction they find; the reads after them
    // need one again.
    auto ensureTransaction = [&] {
        if (!scope || !t.Active()) scope.emplace(t);
    };
    auto gassan = [] {
        QVariant v;
        ReadAccReg(kGroup, QStringLiteral("合算データ区分"), kInteger, v, QStringLiteral("0"));
        return Byte(v.toInt() & 0xFF);
    };

    try {
        if (!wasConnected) db.Open();
        ensureTransaction();
        TDM::TIBQuery& q = DM->IBQACC1;
        TDataInfomationRec& r = ADataInfoRec;

        q.SetSQL(QStringLiteral(
            "SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,KIMATU,SITEN,BUMON,DATALOCK\n"
            "FROM ACCDEF1\nWHERE REC=1"));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            r.DataListName = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
            r.Code = q.FieldByName(QStringLiteral("SCODE1")).AsString();
            r.DataKbn = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
            r.CodeKbn = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
            r.Shougou = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
            r.Kana = q.FieldByName(QStringLiteral("SKANA")).AsString();
            r.Nendo = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
            r.Kishu = dateText(q.FieldByName(QStringLiteral("KISHU")).AsTDateTime());
            r.Kimatu = dateText(q.FieldByName(QStringLiteral("KIMATU")).AsTDateTime());
            r.Tanto = q.FieldByName(QStringLiteral("TANTOU")).AsInteger();
            r.SitenKanri = q.FieldByName(QStringLiteral("SITEN")).AsInteger();
            r.BumonKanri = q.FieldByName(QStringLiteral("BUMON")).AsInteger();
            r.UpdateLock = q.FieldByName(QStringLiteral("DATALOCK")).AsInteger();
            r.SitenCnt = 0;
            r.BumonCnt = 0;
            r.Siwake = 0;
            r.TotalSiwake = 0;
            r.ReadOnly = 0;
            r.CloudShare = mqcsUnUse;
        }
        q.Close();

        r.GassanDataKbn = gassan();

        q.SetSQL(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1\n"
                                "ORDER BY MAJOR,MINOR1,MINOR2"));
        q.Open();
        if (!q.Eof()) {
            r.VerMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            r.VerMinor = q.FieldByName(QStringLiteral("MINOR1")).AsInteger();
            r.VerRevision = q.FieldByName(QStringLiteral("MINOR2")).AsInteger();
            r.VerText = GetSeihinText(r.VerMajor, r.VerMinor);
        }
        q.Close();

        auto count = [&](const QString& sql) {
            q.SetSQL(sql);
            q.Open();
            const Integer n = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
            q.Close();
            return n;
        };
        if (r.SitenKanri > 0)
            r.SitenCnt = count(QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST\n"
                                              "WHERE SCODE <> ''"));
        if (r.BumonKanri > 0)
            r.BumonCnt = count(QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\n"
                                              "WHERE BCODE <> ''"));

        r.Siwake = DM->GetYukouSiwakeCount(QString());
        r.TotalSiwake = DM->GetSiwakeCount(QString());
        ensureTransaction();

        try {
            r.GassanDataKbn = gassan();
        } catch (...) {
            r.GassanDataKbn = 0;
            ensureTransaction();
        }

        QVariant v;
        ReadAccReg(kGroup, QStringLiteral("＃USE"), kInteger, v, QStringLiteral("0"));
        r.UseMyNumberKbn = v.toInt();

        const QString version = versionText(r.VerMajor, r.VerMinor, r.VerRevision);
        if (DM->IsCloudShare(false) && fnIsNewVersion(version, QStringLiteral("11.0.0"))) {
            ensureTransaction();
            q.SetSQL(QStringLiteral("SELECT CLOUD_LINE\nFROM ACCDEF1\nWHERE REC=1"));
            q.Open();
            for (; !q.Eof(); q.Next())
                r.CloudShare = q.FieldByName(QStringLiteral("CLOUD_LINE")).AsInteger() > 0 ? mqcsUse
                                                                                          : mqcsUnUse;
            q.Close();
        }
        if (fnIsVersionOrLater(version, QStringLiteral("12.0.0"))) {
            ensureTransaction();
            q.SetSQL(QStringLiteral("SELECT READ_ONLY\nFROM ACCDEF1\nWHERE REC=1"));
            q.Open();
            for (; !q.Eof(); q.Next()) r.ReadOnly = q.FieldByName(QStringLiteral("READ_ONLY")).AsInteger();
            q.Close();
        }

        scope->Commit();
        return 1;
    } catch (const EIBError& e) {
        if (DM->IBQACC1.Active()) DM->IBQACC1.Close();
        scope.reset();
        if (e.IBErrorCode() == EIBError::isc_dsql_error) throw;
        HandleDbError(e, QStringLiteral("TDataInfomation.GetDataInfoRec"), kMsgGetDataInfo, true);
    } catch (const std::exception&) {
        if (DM->IBQACC1.Active()) DM->IBQACC1.Close();
        scope.reset();
        pcShowErrorDetail(kMsgGetDataInfo, QString(), mtError);
    }
    if (!wasConnected && db.Connected()) {
        try {
            db.Close();
        } catch (...) {
            db.ForceClose();
        }
    }
    return 0;
}

// -1 besides 0 and 1: a link on the way kept the database out of reach (the link sentence was said).
Integer TDataInfomation::GetDataInfoRec(const QString& ADataPath, TDataInfomationRec& ADataInfoRec) {
    // Stand-alone, the connection looks for the file itself, and tells a link on the way apart.
    const bool standAlone = FAppType == mqatSA && ::AppType == mqatSA;
    if (!DM || (!standAlone && !DM->AccFileExists(joinPath(ADataPath, DataFile), FAppType))) return 0;
    CompanyConnection company(SysDef.SERVERNAME, ADataPath);
    if (!company.ok()) return company.refused() ? -1 : 0;
    return GetDataInfoRec(ADataInfoRec);
}

// ---------------------------------------------------------------------------------------------
// Reading the information
// ---------------------------------------------------------------------------------------------

Integer TDataInfomation::ReadIniFile(const QString& ADataPath, TDataInfomationRec& ADataInfoRec) {
    return ReadIniFile(SysDef.SERVERNAME, ADataPath, ADataInfoRec);
}

Integer TDataInfomation::ReadIniFile(const QString& AHostName, const QString& ADataPath,
                                     TDataInfomationRec& ADataInfoRec) {
    InitRecord(ADataInfoRec);
    if (ADataPath.isEmpty()) return 1;
    switch (FAppType) {
    case mqatSA:
        return readIniFileStandAlone(AHostName, ADataPath, ADataInfoRec);
    case mqatCS:
    case mqatSBC:
        return readIniFileFromList(AHostName, ADataPath, ADataInfoRec);
    }
    return 1;
}

Integer TDataInfomation::readIniFileStandAlone(const QString& AHostName, const QString& ADataPath,
                                               TDataInfomationRec& r) {
    const bool hasDatabase = holdsFile(ADataPath, DataFile);
    const bool hasIni = holdsFile(ADataPath, infoFileName());
    if (!hasDatabase && !hasIni) return 0;

    // A data set without its information file gets one, free, with the facts of its database.
    if (hasDatabase && !hasIni && fnGetUNCPath(ADataPath) == ADataPath && DM &&
        !writeFreshInfoFile(AHostName, ADataPath, FreshFile::WhereNone)) {
        r.Status = mqdsError;
        return 1;
    }

    const IniFile ini = openInfoFile(ADataPath);
    requireReadable(ini);
    auto number = [&](const QString& section, const QString& key, int def = 0) {
        return ini.readInteger(section, key, def);
    };
    auto text = [&](const QString& section, const QString& key) {
        return ini.readString(section, key);
    };
    r.Status = TMqDataStatus(number(kDataSts, QStringLiteral("STATUS"), mqdsNone));
    r.OpCode = number(kDataSts, QStringLiteral("OPCODE"));
    r.OpName = text(kDataSts, QStringLiteral("OPERATOR"));
    r.KyoyuStatus = TMqKyoyuStatus(number(kDataSts, QStringLiteral("SHARE_STATUS"), mqksNone));
    r.KyoyuOpCode = number(kDataSts, QStringLiteral("SHARE_OPCODE"));
    r.KyoyuOpName = text(kDataSts, QStringLiteral("SHARE_OPERATOR"));
    r.UpdateLock = number(kDataSts, QStringLiteral("UPDATE_LOCK"));
    r.ReadOnly = number(kDataSts, QStringLiteral("READ_ONLY"));

    r.DataListName = text(kDataInfo, QStringLiteral("DATALISTNAME"));
    r.Code = text(kDataInfo, QStringLiteral("CODE"));
    r.DataKbn = number(kDataInfo, QStringLiteral("DATAKBN"));
    r.CodeKbn = number(kDataInfo, QStringLiteral("CODEKBN"));
    r.Shougou = text(kDataInfo, QStringLiteral("SHOUGOU"));
    r.Kana = text(kDataInfo, QStringLiteral("KANA"));
    r.Nendo = number(kDataInfo, QStringLiteral("NENDO"));
    r.Kishu = text(kDataInfo, QStringLiteral("KISHU"));
    r.Kimatu = text(kDataInfo, QStringLiteral("KIMATU"));
    r.Tanto = number(kDataInfo, QStringLiteral("TANTO"));
    r.SitenKanri = number(kDataInfo, QStringLiteral("SITEN"));
    r.SitenCnt = number(kDataInfo, QStringLiteral("SITENCNT"));
    r.BumonKanri = number(kDataInfo, QStringLiteral("BUMON"));
    r.BumonCnt = number(kDataInfo, QStringLiteral("BUMONCNT"));
    r.Siwake = number(kDataInfo, QStringLiteral("SIWAKE"));
    r.TotalSiwake = number(kDataInfo, QStringLiteral("TOTALSIWAKE"));
    const QStringList version = text(kDataInfo, QStringLiteral("VERSION1")).split(QLatin1Char('.'));
    auto part = [&](int i) { return i < version.size() ? version.at(i).trimmed().toInt() : 0; };
    r.VerMajor = part(0);
    r.VerMinor = part(1);
    r.VerRevision = part(2);
    r.VerText = text(kDataInfo, QStringLiteral("VERSION2"));
    r.GassanDataKbn = Byte(number(kDataInfo, QStringLiteral("GASSANKBN")) & 0xFF);
    r.UseMyNumberKbn = number(kDataInfo, QStringLiteral("USEMYNUMBER"));
    r.CloudShare = TMqCloudShare(number(kDataInfo, QStringLiteral("CLOUD_SHARE")));
    if (r.DataListName.isEmpty()) r.DataListName = r.Shougou;
    return 1;
}

Integer TDataInfomation::readIniFileFromList(const QString& AHostName, const QString& ADataPath,
                                             TDataInfomationRec& r) {
    if (!DM) return 0;
    const QString table =
        QDir::fromNativeSeparators(ADataPath).toUpper().contains(QStringLiteral("/DATA/"))
            ? QStringLiteral("DATALIST")
            : QStringLiteral("DATALIST_EX");
    DefinitionScope definition;
    if (definition.ok()) {
        TIBTransaction& t = DM->IBTransactionDEF;
        TDM::TIBSQL& q = DM->IBSQLDEF;
        try {
            TransactionScope scope(t);
            q.SetSQL(QStringLiteral(
                "SELECT D.DATALOCK,O.OPCODE,O.OPNAME,\n"
                "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,D.TANTOU,D.UPDATE_LOCK,D.VER_TEXT\n"
                ",D.VER_MAJOR,D.VER_MINOR1,D.VER_MINOR2\n"
                ",D.CLOUD\n"
                ",D.READ_ONLY\n"
                "FROM ") + table + QStringLiteral(" D\n"
                "LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE)\n"
                "WHERE (D.DATALOCK<>0)AND(UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:GROUPID)"));
            q.ParamByName(QStringLiteral("PASNAME")).setString(ADataPath.toUpper());
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
            q.ExecQuery();
            for (; !q.Eof(); q.Next()) {
                r.Status = mqdsLock;
                r.OpCode = q.FieldByName(QStringLiteral("OPCODE")).AsInteger() + SysDef.GROUPID * 10000;
                r.OpName = q.FieldByName(QStringLiteral("OPNAME")).AsString();
                if (q.FieldByName(QStringLiteral("DATATYPE")).AsInteger() == 0) continue;
                r.DataListName = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
                r.Code = q.FieldByName(QStringLiteral("DATACODE")).AsString();
                r.DataKbn = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
                r.CodeKbn = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
                r.Shougou = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
                r.Nendo = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
                r.Kishu = dateText(q.FieldByName(QStringLiteral("KISHU")).AsTDateTime());
                r.Kimatu = dateText(q.FieldByName(QStringLiteral("KIMATU")).AsTDateTime());
                r.Tanto = q.FieldByName(QStringLiteral("TANTOU")).AsInteger();
                r.UpdateLock = q.FieldByName(QStringLiteral("UPDATE_LOCK")).AsInteger();
                r.VerMajor = q.FieldByName(QStringLiteral("VER_MAJOR")).AsInteger();
                r.VerMinor = q.FieldByName(QStringLiteral("VER_MINOR1")).AsInteger();
                r.VerRevision = q.FieldByName(QStringLiteral("VER_MINOR2")).AsInteger();
                r.VerText = q.FieldByName(QStringLiteral("VER_TEXT")).AsString();
                r.CloudShare = TMqCloudShare(q.FieldByName(QStringLiteral("CLOUD")).AsInteger());
                r.ReadOnly = q.FieldByName(QStringLiteral("READ_ONLY")).AsInteger();
            }
            q.Close();
            scope.Commit();
        } catch (const std::exception& e) {
            // A lock that cannot be read counts as none: the data itself is read below.
            if (q.Open()) q.Close();
            if (const auto* ib = dynamic_cast<const EIBError*>(&e))
                HandleDbError(*ib, QStringLiteral("TDataInfomation.ReadIniFile"), kMsgLock, true);
            InitRecord(r);
        }
    }
    if (r.Status == mqdsLock) return 0;

    if (!DM->AccFileExists(joinPath(ADataPath, DataFile), FAppType)) return 0;
    {
        CompanyConnection company(AHostName, ADataPath);
        if (!company.ok()) {
            r.Status = mqdsError;
            return 1;
        }
        GetDataInfoRec(r);
    }
    r.Status = DM->AccDatInConnection(1, AHostName, ADataPath, false) ? mqdsExec : mqdsNone;
    return 1;
}

QString TDataInfomation::ReadIniValue(const QString& ADataPath, const QString& ASection,
                                      const QString& AKey) {
    if (ADataPath.isEmpty() || FAppType != mqatSA) return QString();
    const IniFile ini = openInfoFile(ADataPath);
    requireReadable(ini);
    return ini.readString(ASection, AKey);
}

// ---------------------------------------------------------------------------------------------
// Writing the information file
// ---------------------------------------------------------------------------------------------

void TDataInfomation::WriteIniValue(const QString& ADataPath, const QString& ASection,
                                    const QString& AKey, const QVariant& AValue, bool ADelete) {
    if (!ADelete) {
        WriteIniValues(ADataPath, {{ASection, AKey, AValue}});
        return;
    }
    if (ADataPath.isEmpty() || !writesIniFile()) return;
    IniFile ini = openInfoFile(ADataPath);
    requireReadable(ini);
    ini.deleteKey(ASection, AKey);
    saveInfoFile(ini);
    // Gives a reader in another process a moment before the next write replaces the file again.
    QThread::msleep(10);
}

void TDataInfomation::WriteIniValues(const QString& ADataPath, const QList<IniValue>& AValues) {
    if (ADataPath.isEmpty() || !writesIniFile() || AValues.isEmpty()) return;
    IniFile ini = openInfoFile(ADataPath);
    requireReadable(ini);
    for (const IniValue& v : AValues) ini.writeString(v.Section, v.Key, fnVarToStrDef(v.Value, QString()));
    saveInfoFile(ini);
    QThread::msleep(10);
}

namespace {

// A status and its holder in one replace of the information file: a run killed at any moment leaves
// both or neither, so the holder's next listing can always free what it left busy.
void writeStatusAndHolder(IniFile ini, const QString& AStatusKey, const QString& ACodeKey,
                          const QString& ANameKey, Integer AStatus, bool AFree) {
    requireReadable(ini);
    ini.writeString(kDataSts, AStatusKey, QString::number(AStatus));
    if (AFree) {
        ini.deleteKey(kDataSts, ACodeKey);
        ini.deleteKey(kDataSts, ANameKey);
    } else {
        ini.writeString(kDataSts, ACodeKey, QString::number(SysDef.OPCODE));
        ini.writeString(kDataSts, ANameKey, SysDef.OPNAME);
    }
    saveInfoFile(ini);
    // Gives a reader in another process a moment before the next write replaces the file again.
    QThread::msleep(10);
}

void writeDataStatus(IniFile ini, TMqDataStatus AStatus) {
    writeStatusAndHolder(std::move(ini), QStringLiteral("STATUS"), QStringLiteral("OPCODE"), QStringLiteral("OPERATOR"),
                         Integer(AStatus), AStatus == mqdsNone);
}

void writeShareStatus(IniFile ini, TMqKyoyuStatus AStatus) {
    writeStatusAndHolder(std::move(ini), QStringLiteral("SHARE_STATUS"), QStringLiteral("SHARE_OPCODE"),
                         QStringLiteral("SHARE_OPERATOR"), Integer(AStatus), AStatus == mqksNone);
}

} // namespace

void TDataInfomation::WriteIniFileDataStatus(const QString& ADataPath, TMqDataStatus AStatus) {
    if (!ADataPath.isEmpty() && writesIniFile()) writeDataStatus(openInfoFile(ADataPath), AStatus);
}

void TDataInfomation::WriteIniFileDataStatus(const platform::DataRoot& AFolder, TMqDataStatus AStatus) {
    if (writesIniFile()) writeDataStatus(openInfoFile(AFolder), AStatus);
}

void TDataInfomation::WriteIniFileKyoyuDataStatus(const QString& ADataPath, TMqKyoyuStatus AStatus) {
    if (!ADataPath.isEmpty() && writesIniFile()) writeShareStatus(openInfoFile(ADataPath), AStatus);
}

void TDataInfomation::WriteIniFileKyoyuDataStatus(const platform::DataRoot& AFolder, TMqKyoyuStatus AStatus) {
    if (writesIniFile()) writeShareStatus(openInfoFile(AFolder), AStatus);
}

void TDataInfomation::WriteIniFile(const QString& ADataPath, const QString& ASection,
                                   const TDataInfomationRec& ADataInfomationRec) {
    writeInfo(ADataPath, ASection, ADataInfomationRec, false);
}

bool TDataInfomation::writeInfo(const QString& ADataPath, const QString& ASection,
                                const TDataInfomationRec& ADataInfomationRec, bool createsOnly) {
    FDataInfoRec = ADataInfomationRec;
    if (ADataPath.isEmpty() || !writesIniFile()) return true;
    const TDataInfomationRec& r = ADataInfomationRec;
    IniFile ini = openInfoFile(ADataPath);
    requireReadable(ini);
    auto num = [&](const QString& section, const QString& key, qint64 value) {
        ini.writeString(section, key, QString::number(value));
    };

    if (ASection.isEmpty() || ASection == kDataSts) {
        ini.eraseSection(kDataSts);
        num(kDataSts, QStringLiteral("STATUS"), r.Status);
        if (r.OpCode != 0) {
            num(kDataSts, QStringLiteral("OPCODE"), r.OpCode);
            ini.writeString(kDataSts, QStringLiteral("OPERATOR"), r.OpName);
        }
        num(kDataSts, QStringLiteral("SHARE_STATUS"), r.KyoyuStatus);
        if (r.KyoyuOpCode != 0) {
            num(kDataSts, QStringLiteral("SHARE_OPCODE"), r.KyoyuOpCode);
            ini.writeString(kDataSts, QStringLiteral("SHARE_OPERATOR"), r.KyoyuOpName);
        }
        num(kDataSts, QStringLiteral("UPDATE_LOCK"), r.UpdateLock);
        num(kDataSts, QStringLiteral("READ_ONLY"), r.ReadOnly);
    }
    if (ASection.isEmpty() || ASection == kDataInfo) {
        ini.eraseSection(kDataInfo);
        ini.writeString(kDataInfo, QStringLiteral("DATALISTNAME"), r.DataListName);
        ini.writeString(kDataInfo, QStringLiteral("CODE"), r.Code);
        num(kDataInfo, QStringLiteral("DATAKBN"), r.DataKbn);
        num(kDataInfo, QStringLiteral("CODEKBN"), r.CodeKbn);
        ini.writeString(kDataInfo, QStringLiteral("SHOUGOU"), r.Shougou);
        ini.writeString(kDataInfo, QStringLiteral("KANA"), r.Kana);
        num(kDataInfo, QStringLiteral("NENDO"), r.Nendo);
        ini.writeString(kDataInfo, QStringLiteral("KISHU"), r.Kishu);
        ini.writeString(kDataInfo, QStringLiteral("KIMATU"), r.Kimatu);
        num(kDataInfo, QStringLiteral("TANTO"), r.Tanto);
        num(kDataInfo, QStringLiteral("SITEN"), r.SitenKanri);
        num(kDataInfo, QStringLiteral("SITENCNT"), r.SitenCnt);
        num(kDataInfo, QStringLiteral("BUMON"), r.BumonKanri);
        num(kDataInfo, QStringLiteral("BUMONCNT"), r.BumonCnt);
        num(kDataInfo, QStringLiteral("SIWAKE"), r.Siwake);
        num(kDataInfo, QStringLiteral("TOTALSIWAKE"), r.TotalSiwake);
        ini.writeString(kDataInfo, QStringLiteral("VERSION1"),
                        versionText(r.VerMajor, r.VerMinor, r.VerRevision));
        ini.writeString(kDataInfo, QStringLiteral("VERSION2"), r.VerText);
        num(kDataInfo, QStringLiteral("GASSANKBN"), r.GassanDataKbn);
        num(kDataInfo, QStringLiteral("USEMYNUMBER"), r.UseMyNumberKbn);
        num(kDataInfo, QStringLiteral("CLOUD_SHARE"), r.CloudShare);
    }
    return saveInfoFile(ini, createsOnly);
}

Integer TDataInfomation::CopyIniFile(const QString& AMotoDataPath, const QString& ASakiDataPath,
                                     const QString& ASection) {
    TDataInfomationRec rec;
    const Integer result = ReadIniFile(AMotoDataPath, rec);
    if (result == 1) WriteIniFile(ASakiDataPath, ASection, rec);
    return result;
}

bool TDataInfomation::InitIniFile(const QString& ADataPath, const QString& ASection) {
    if (ADataPath.isEmpty() || !writesIniFile()) return true;
    if (!ASection.isEmpty()) {
        InitRecord(FDataInfoRec);
        if (ASection == kDataInfo && DM) {
            CompanyConnection company(SysDef.SERVERNAME, ADataPath);
            if (company.ok()) GetDataInfoRec(FDataInfoRec);
        }
        WriteIniFile(ADataPath, ASection, FDataInfoRec);
        return true;
    }
    // Written over the file found there: the restore of an exchanged data set starts it afresh.
    bool refused = false;
    if (DM && fnGetUNCPath(ADataPath) == ADataPath)
        writeFreshInfoFile(SysDef.SERVERNAME, ADataPath, FreshFile::Replacing, &refused);
    return !refused;
}

bool TDataInfomation::writeFreshInfoFile(const QString& AHostName, const QString& ADataPath, FreshFile AHow,
                                         bool* ARefused) {
    if (ARefused) *ARefused = false;
    // Written once, whole and free: a busy status written first and freed after would stay
    // behind when the second write cannot be made.
    TDataInfomationRec rec;
    InitRecord(rec);
    {
        CompanyConnection company(AHostName, ADataPath);
        if (!company.ok()) {
            if (ARefused) *ARefused = company.refused();
            return false;
        }
        GetDataInfoRec(rec);
    }
    rec.Status = mqdsNone;
    // Said, not thrown: a listing reads every data set and goes on with the others. A link at the
    // file's name is refused by the writer (one made in its place would go where it leads).
    // One made only where none was found stays out of the way of one put back meanwhile (a paste's
    // exchange puts the copy's file there): that one, or a link, is what the reader meets next.
    try {
        writeInfo(ADataPath, QString(), rec, AHow == FreshFile::WhereNone);
    } catch (const std::exception& e) {
        ShowMessageText(2, QString::fromUtf8(e.what()));
        if (ARefused) *ARefused = true;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing into the company database
// ---------------------------------------------------------------------------------------------

void TDataInfomation::UpdateDataListName(const QString& AHostName, const QString& ADataPath,
                                         QString& AName) {
    if (!DM) return;
    CompanyConnection company(AHostName, ADataPath);
    if (!company.ok()) return;
    TIBTransaction& t = DM->IBTransactionDAT;
    TDM::TIBQuery& q = DM->IBQACC1;
    try {
        TransactionScope scope(t);
        if (!AName.isEmpty()) {
            AName = listName(AName);
            q.SetSQL(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT\nWHERE REC=1"));
            q.ParamByName(QStringLiteral("ENTTEXT")).setString(AName);
            q.ExecSQL();
        } else {
            q.SetSQL(QStringLiteral("SELECT ENTTEXT FROM ACCDEF1\nWHERE REC=1"));
            q.Open();
            for (; !q.Eof(); q.Next()) AName = listName(q.FieldByName(QStringLiteral("ENTTEXT")).AsString());
        }
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        if (q.Active()) q.Close();
        reportError(e, QStringLiteral("TDM.UpdateDataListName"), kMsgListName, true);
    }
}

bool TDataInfomation::UpdateDataInfomation(const QString& AHostName, const QString& ADataPath,
                                           TDataInfomationRec* ADataInfoRec) {
    if (!DM || !ADataInfoRec) return false;
    CompanyConnection company(AHostName, ADataPath);
    if (!company.ok()) return false;
    TDataInfomationRec& r = *ADataInfoRec;
    TIBTransaction& t = DM->IBTransactionDAT;
    TDM::TIBQuery& q = DM->IBQACC1;
    try {
        TransactionScope scope(t);
        if (fnTrimZenkaku(r.DataListName).isEmpty()) {
            q.SetSQL(QStringLiteral("SELECT ENTTEXT FROM ACCDEF1\nWHERE REC=1"));
            q.Open();
            for (; !q.Eof(); q.Next()) r.DataListName = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
            q.Close();
        }
        r.DataListName = listName(r.DataListName);

        q.SetSQL(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1"));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            r.VerMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            r.VerMinor = q.FieldByName(QStringLiteral("MINOR1")).AsInteger();
            r.VerRevision = q.FieldByName(QStringLiteral("MINOR2")).AsInteger();
        }
        q.Close();

        const bool readOnly = fnIsVersionOrLater(versionText(r.VerMajor, r.VerMinor, r.VerRevision),
                                                 QStringLiteral("12.0.0"));
        q.SetSQL(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK") +
                 (readOnly ? QStringLiteral(",READ_ONLY=:READ_ONLY") : QString()) +
                 QStringLiteral("\nWHERE REC=1"));
        q.ParamByName(QStringLiteral("ENTTEXT")).setString(r.DataListName);
        q.ParamByName(QStringLiteral("DATALOCK")).setInteger(r.UpdateLock);
        if (readOnly) q.ParamByName(QStringLiteral("READ_ONLY")).setInteger(r.ReadOnly);
        q.ExecSQL();
        q.Close();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        if (q.Active()) q.Close();
        reportError(e, QStringLiteral("TDM.UpdateDataInfomation"), kMsgDataInfo, true);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sharing over the LAN
// ---------------------------------------------------------------------------------------------

Integer TDataInfomation::SetKyouyuState(const QString& AKyoyuPath, TMqKyoyuStatus AKyoyuStatus) {
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    if (AKyoyuStatus == mqksError || FDataInfoRec.KyoyuStatus == AKyoyuStatus) return 0;
    WriteIniFileKyoyuDataStatus(AKyoyuPath, AKyoyuStatus);
    return 1;
}

TMqKyoyuStatus TDataInfomation::GetKyouyuState(const QString& AKyoyuPath) {
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    return FDataInfoRec.KyoyuStatus;
}

bool TDataInfomation::copyDataFiles(const QString& AFromFolder, const QString& AToFolder) {
    // The data set's files ("vmacc2.*"), each from the source folder's door into the target's; a
    // link among them stops the copy, and a file replaces its target only once it is complete.
    const QString prefix = QFileInfo(DataFile).completeBaseName() + QLatin1Char('.');
    const QString fromName = fnExcludeBackslash(AFromFolder);
    QString error;
    const platform::DataRoot from = copyFolderDoor(fromName, false, &error);
    const platform::DataRoot to = from.isValid() ? copyFolderDoor(AToFolder, true, &error) : platform::DataRoot();
    QList<platform::DataRoot::Entry> entries;
    if (to.isValid() && from.list(QString(), &entries, &error)) {
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        bool any = false;
        for (const platform::DataRoot::Entry& entry : entries) {
            if (!entry.name.startsWith(prefix)) continue;
            any = true;
            bool copied = false;
            if (entry.kind == platform::DataRoot::Kind::File) copied = from.copyFile(entry.name, to, entry.name, &error);
            else if (entry.kind == platform::DataRoot::Kind::Folder) copied = from.copyTree(entry.name, to, entry.name, &error);
            else error = platform::linkRefusal(joinPath(fromName, entry.name));
            if (!copied) break;
            error.clear();
        }
        if (!any) error = platform::doorErrorText(ENOENT, joinPath(fromName, prefix + QLatin1Char('*')), QStringLiteral("複写できません"));
    }
    if (error.isEmpty()) return true;
    ShowMessageText(1, error);
    return false;
}

Integer TDataInfomation::DataDownLoad(const QString& AKyoyuPath, const QString& ALocalPath,
                                      Integer ASilent) {
    const bool silent = ASilent == 1;
    if (AKyoyuPath.isEmpty() || ALocalPath.isEmpty()) return 0;
    QString made;
    if (!copyFolderDoor(ALocalPath, true, &made).isValid()) {
        if (!silent)
            ShowMessageText(0, QStringLiteral("\"%1\"の作成に失敗しました。").arg(ALocalPath), {mbYes});
        return 0;
    }
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    if (FDataInfoRec.Status == mqdsHason) {
        if (silent) return -1;
        throw std::runtime_error(kMsgHason.toStdString());
    }
    const platform::DataRoot share = copyFolderDoor(AKyoyuPath, false, nullptr);
    const bool shareExists = share.isValid();
    if (!shareExists && (share.error() == ELOOP || share.error() == EXDEV)) {
        if (silent) return 0;
        throw EFileError(platform::linkRefusal(AKyoyuPath));
    }
    // Data another working folder holds is refused before anything overwrites this one.
    if (FDataInfoRec.KyoyuStatus == mqksExec) {
        if (!shareExists && !silent) throw std::runtime_error(kMsgNoShare.toStdString());
        return -1;
    }
    if (!shareExists) {
        if (!silent) throw std::runtime_error(kMsgNoShare.toStdString());
        return 0;
    }

    // A failed copy puts both information files back as they were: the share is not taken out
    // and the working folder keeps its own status.
    const QString iniName = infoFileName();
    const FileSnapshot shareIni(AKyoyuPath, iniName);
    const FileSnapshot localIni(ALocalPath, iniName);
    WriteIniFileDataStatus(AKyoyuPath, mqdsPaste);
    const bool copied = copyDataFiles(AKyoyuPath, ALocalPath);
    fnWaitMilliSec(300);
    if (!copied) {
        shareIni.restore();
        localIni.restore();
        return 0;
    }
    WriteIniFileDataStatus(ALocalPath, mqdsNone);
    WriteIniFileDataStatus(AKyoyuPath, mqdsNone);
    WriteIniFileKyoyuDataStatus(ALocalPath, mqksExec);
    SetKyouyuState(AKyoyuPath, mqksExec);
    return 1;
}

Integer TDataInfomation::DataUpLoad(const QString& AKyoyuPath, const QString& ALocalPath,
                                    Integer ASilent) {
    if (AKyoyuPath.isEmpty() || ALocalPath.isEmpty()) return 0;
    SetKyouyuState(AKyoyuPath, mqksNone);
    WriteIniFileKyoyuDataStatus(ALocalPath, mqksNone);
    try {
        WriteIniFileDataStatus(AKyoyuPath, mqdsPaste);
    } catch (const std::exception&) {
        if (ASilent != 1) ShowMessageText(2, kMsgShareGone);
    }
    const bool copied = copyDataFiles(fnExcludeBackslash(ALocalPath), AKyoyuPath);
    WriteIniFileDataStatus(ALocalPath, mqdsNone);
    WriteIniFileDataStatus(AKyoyuPath, mqdsNone);
    if (copied) return 1;
    WriteIniFileKyoyuDataStatus(ALocalPath, mqksExec);
    SetKyouyuState(AKyoyuPath, mqksExec);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The data module's descriptor
// ---------------------------------------------------------------------------------------------

namespace {

// What the data module asks of the descriptor when it connects and closes a company database:
// the facts of the open database, then the information file written with the status it sets.
// The facts it passes on are a part of the record; the rest of the record read with them goes
// into the file unchanged.
class DataInfomationAccessImpl final : public IDataInfomationAccess {
public:
    void GetDataInfoRec(TDataInfoFacts& ARec) override {
        TDataInfomation info;
        info.SetAppType(AppType);
        info.GetDataInfoRec(last_);
        const TDataInfomationRec& r = last_;
        ARec.Status = r.Status;
        ARec.OpCode = r.OpCode;
        ARec.OpName = r.OpName;
        ARec.Code = r.Code;
        ARec.DataListName = r.DataListName;
        ARec.Shougou = r.Shougou;
        ARec.Nendo = r.Nendo;
        ARec.Kishu = r.Kishu;
        ARec.Kimatu = r.Kimatu;
        ARec.DataKbn = r.DataKbn;
        ARec.CodeKbn = r.CodeKbn;
        ARec.Tanto = r.Tanto;
        ARec.VerMajor = r.VerMajor;
        ARec.VerMinor = r.VerMinor;
        ARec.VerRevision = r.VerRevision;
        ARec.VerText = r.VerText;
        ARec.GassanDataKbn = r.GassanDataKbn;
        ARec.CloudShare = r.CloudShare;
    }

    void WriteIniFile(const QString& AFolder, const TDataInfoFacts& ARec) override {
        TDataInfomationRec r = last_;
        r.Status = TMqDataStatus(ARec.Status);
        r.OpCode = ARec.OpCode;
        r.OpName = ARec.OpName;
        r.Code = ARec.Code;
        r.DataListName = ARec.DataListName;
        r.Shougou = ARec.Shougou;
        r.Nendo = ARec.Nendo;
        r.Kishu = ARec.Kishu;
        r.Kimatu = ARec.Kimatu;
        r.DataKbn = ARec.DataKbn;
        r.CodeKbn = ARec.CodeKbn;
        r.Tanto = ARec.Tanto;
        r.VerMajor = ARec.VerMajor;
        r.VerMinor = ARec.VerMinor;
        r.VerRevision = ARec.VerRevision;
        r.VerText = ARec.VerText;
        r.GassanDataKbn = ARec.GassanDataKbn;
        r.CloudShare = TMqCloudShare(ARec.CloudShare);
        TDataInfomation info;
        info.SetAppType(AppType);
        info.WriteIniFile(AFolder, QString(), r);
    }

private:
    TDataInfomationRec last_;
};

DataInfomationAccessImpl g_dataInfomationAccess;

} // namespace

void InstallDataInfomationAccess() {
    if (!DataInfomationAccess()) SetDataInfomationAccess(&g_dataInfomationAccess);
}

// ---------------------------------------------------------------------------------------------
// Rights and password
// ---------------------------------------------------------------------------------------------

void TDataInfomation::showRefusal(const QString& ALine1, const QString& ALine2) {
    InitMessage2InfoRec(2, FMessageInfoRec);
    FMessageInfoRec.Caption[0].Text = ALine1;
    FMessageInfoRec.Caption[1].Text = ALine2;
    ShowMessageBox2(FMessageInfoRec);
}

namespace {

// A failed check is reported only by the check that began the transaction; a caller holding it
// deals with its own errors.
void reportCheckError(const std::exception& e, bool started, const QString& place,
                      const QString& message) {
    if (!started) return;
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        HandleDbError(*ib, place, message, true);
    else
        pcShowErrorDetail(message, QString(), mtError);
}

} // namespace

bool TDataInfomation::IsDataPasswordAuth(Integer AHandle, const QString& ADataPath) {
    if (ADataPath.isEmpty() || !DM) return false;
    if (!DM->AccFileExists(joinPath(ADataPath, DataFile), FAppType)) return true;
    CompanyConnection company(SysDef.SERVERNAME, ADataPath);
    if (!company.ok()) return false;

    TIBTransaction& t = DM->IBTransactionDAT;
    bool started = false;
    bool result = false;
    try {
        TransactionScope scope(t);
        started = scope.Started();
        if (DM->fnGetAccInfo()) {
            result = DM->IsDataPassword(AHandle);
            if (!result)
                showRefusal(QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。"),
                            QStringLiteral("他のデータを選択して下さい。"));
        }
        scope.Commit();
    } catch (const std::exception& e) {
        reportCheckError(e, started, QStringLiteral("TDataInfomation.IsDataPasswordAuth"),
                         QStringLiteral("データのパスワード認証に失敗しました。"));
    }
    return result;
}

bool TDataInfomation::IsDataSiyouKengen(const QString& ADataPath) {
    if (ADataPath.isEmpty() || !DM) return false;
    if (!DM->AccFileExists(joinPath(ADataPath, DataFile), FAppType)) return true;
    if (DM->IsDataAccessSeigenNasi()) return true;
    CompanyConnection company(SysDef.SERVERNAME, ADataPath);
    if (!company.ok()) return false;

    TIBTransaction& t = DM->IBTransactionDAT;
    std::optional<TransactionScope> scope;
    bool started = false;
    bool result = false;
    try {
        scope.emplace(t);
        started = scope->Started();
        result = DM->fnGetExistsOpeDefSisetu();
        if (result) {
            DM->fnGetAccInfo();
            // The branch counts need a transaction even where a reader above ended the one it
            // found; one begun here is this check's own.
            if (!t.Active()) {
                scope.emplace(t);
                started = true;
            }
            // The branch list loaded for everybody and for the operator: every branch must be
            // permitted.
            result = DM->IsAuthSitenZentai(SysDef.OPCODE);
        }
        if (!result)
            showRefusal(QStringLiteral("このデータを扱う権限がありません、他のデータを選択して下さい。"),
                        QStringLiteral("権限を付与するには管理者でログインし、「オペレータ登録」より"
                                       "[選択中のデータを処理します]にチェックを入れて下さい。"));
        scope->Commit();
    } catch (const std::exception& e) {
        scope.reset();
        reportCheckError(e, started, QStringLiteral("TDataInfomation.IsDataSiyouKengen"),
                         QStringLiteral("データ使用権限の問い合わせに失敗しました。"));
    }
    return result;
}

QStringList DataInfoDifferences(const QString& AWord, const TDataInfomationRec& AMoto, const TDataInfomationRec& ASaki,
                                const std::function<QString(const QString&)>& ADate, const QString& ACompanyNote) {
    QStringList lines;
    const auto pair = [&](const QString& heading, const QString& moto, const QString& saki) {
        lines << heading << QStringLiteral("　【%1元】：%2").arg(AWord, moto) << QStringLiteral("　【%1先】：%2").arg(AWord, saki)
              << QString();
    };
    if (AMoto.Shougou != ASaki.Shougou) {
        pair(QStringLiteral("会社名に違いがありました。"), AMoto.Shougou, ASaki.Shougou);
        if (!ACompanyNote.isEmpty()) lines << ACompanyNote << QString();
    }
    if (AMoto.Kishu != ASaki.Kishu) pair(QStringLiteral("期首に違いがありました。"), ADate(AMoto.Kishu), ADate(ASaki.Kishu));
    if (AMoto.Kimatu != ASaki.Kimatu) pair(QStringLiteral("期末に違いがありました。"), ADate(AMoto.Kimatu), ADate(ASaki.Kimatu));
    if (AMoto.TotalSiwake < ASaki.TotalSiwake)
        pair(QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"), fnIntToComma(AMoto.TotalSiwake) + QStringLiteral(" 件"),
             fnIntToComma(ASaki.TotalSiwake) + QStringLiteral(" 件"));
    return lines;
}

bool AgreeToDataInfoDifferences(TMessageInfoRec& ABox, const QString& ATitle, const QString& AWord,
                                const QStringList& ALines) {
    ABox.MessageType = 2; // the agreement form
    ABox.WindowTitle = ATitle;
    ABox.MainCaption = QStringLiteral("以下の項目に違いが検出されました。");
    ABox.MessageCaption = ALines;
    ABox.AgreeCaption = QStringLiteral("データ%1処理の続行に同意します。").arg(AWord);
    return ShowMessageBox(ABox) == mrOk;
}
