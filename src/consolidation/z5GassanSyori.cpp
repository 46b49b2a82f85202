// The consolidation control: the parent's consolidation information, its expected and existing
// child data sets, adding, deleting and re-creating children, and the parent's kind and count.
#include "consolidation/z5GassanSyori.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/WorkFolderSwap.h"
#include "platform/files/data_root.h"

using platform::ibx::EIBError;
using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

namespace {

const QString kKihonSettei = QStringLiteral("基本設定");

// A child folder's name comes from branch codes and list rows: it must stay one folder below the
// parent and must not widen a delete (the delete routine takes wildcards in its last part).
bool isPlainFolderName(const QString& AName) {
    if (AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String("..")) return false;
    for (const QChar c : AName)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('?'))
            return false;
    return true;
}

// The integer reading of a folder name: digits only (0 when it is none).
Integer folderNumber(const QString& AName, bool* AOk = nullptr) {
    bool ok = !AName.isEmpty();
    for (const QChar c : AName)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) ok = false;
    const Integer n = ok ? AName.toInt(&ok) : 0;
    if (AOk) *AOk = ok;
    return ok ? n : 0;
}

// The parent's folder held for one step, every child reached from it and never by name again. The
// caller that holds the parent's folder gives its door, and the folder is worked on through it
// whatever is done to the names on its way meanwhile. One that has only the name (a tool, the
// consolidation run, a test) has it held here: below an enrolled data root from that root's door (a
// link anywhere below the root refuses); below none, enrolled as a root of its own for the step, so
// that the engine's attach and a child's information file go through that same door.
struct HeldParent {
    platform::DataRoots::Token token;
    // The caller's door, or the one held here.
    std::shared_ptr<const platform::DataRoot> given;
    platform::DataRoot own;
    // How the engine and the information file's writers reach the parent: through the door's
    // descriptor when the caller gave one, else by the name below the door held.
    QString at;
    const platform::DataRoot& folder() const { return given ? *given : own; }
};

HeldParent holdParentByName(const QString& AName) {
    HeldParent held;
    held.at = AName;
    // A path of a descriptor is no name: the caller that holds the folder gives its door.
    if (platform::shownPath(AName) != AName) {
        held.own = platform::DataRoot(QString()); // no door, EXDEV
        return held;
    }
    bool below = false;
    held.own = platform::DataRoots::reach(AName, &below);
    if (below) return held;
    // Enrolled as a root of its own: walked to from "/", so a link on the way leads on only where
    // nobody but root and the operator can change it (the operator's own link to the data works),
    // and any other refuses with the link sentence.
    held.token = platform::DataRoots::enroll(AName);
    held.own = platform::DataRoots::reach(AName, &below);
    return held;
}

HeldParent holdParent(const std::shared_ptr<const platform::DataRoot>& AFolder, const QString& AName) {
    if (!AFolder) return holdParentByName(AName);
    HeldParent held;
    held.given = AFolder;
    held.at = AFolder->procPath();
    return held;
}

// Whether the parent could not be held (said, with the link sentence for a link on its way): what
// is read or written by its name could be another company's. A missing one is said by the step
// that needs it.
bool parentRefused(const QString& AParent, const HeldParent& AHeld) {
    if (AHeld.folder().isValid() || AHeld.folder().error() == ENOENT) return false;
    ShowMessageText(1, platform::doorErrorText(AHeld.folder().error(), platform::shownPath(AParent), QStringLiteral("開けません")));
    return true;
}

// The folders in the held parent, in the file system's order; a link or a file is no child.
QStringList subFolders(const platform::DataRoot& AFolder) {
    QStringList out;
    QList<platform::DataRoot::Entry> entries;
    if (!AFolder.isValid() || !AFolder.list(QString(), &entries)) return out;
    for (const platform::DataRoot::Entry& e : std::as_const(entries))
        if (e.kind == platform::DataRoot::Kind::Folder) out << e.name;
    return out;
}

QString childPath(const QString& AParent, const QString& AName) { return AParent + QLatin1Char('/') + AName; }

QString lastComponent(const QString& APath) {
    const QString p = fnExcludeBackslash(APath);
    const qsizetype slash = qMax(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    return p.mid(slash + 1);
}

} // namespace

TGassanDataCtl::TGassanDataCtl(QObject* AOwner)
    : FOwner(AOwner),
      FIBSQL_DEF1(std::make_unique<TIBSQL>(&DM->IBDatabaseDEF, &DM->IBTransactionDEF)),
      FIBSQL1(std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT)),
      FIBSQL2(std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT)),
      FIBSQL3(std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT)),
      FBunsanIBDatabase(std::make_unique<TIBDatabase>()),
      FDataList(std::make_unique<TDataSentakuListCtl>()),
      FDataInfomation(std::make_unique<TDataInfomation>()) {
    FBunsanIBDatabase->SQLDialect = 3;
    FBunsanIBTransaction = std::make_unique<TIBTransaction>(FBunsanIBDatabase.get());
    FBunsanIBDatabase->DefaultTransaction = FBunsanIBTransaction.get();
    FBunsanIBSQL1 = std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get());
    FBunsanIBSQL2 = std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get());
    FBunsanIBSQL3 = std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get());
    FDataList->SetAppType(AppType);
    FDataInfomation->SetAppType(AppType);
}

TGassanDataCtl::~TGassanDataCtl() {
    // Statements before their transaction, the transaction before its database.
    FBunsanIBSQL3.reset();
    FBunsanIBSQL2.reset();
    FBunsanIBSQL1.reset();
    if (FBunsanIBDatabase->Connected()) FBunsanIBDatabase->ForceClose();
    FBunsanIBTransaction.reset();
    FBunsanIBDatabase.reset();
}

void TGassanDataCtl::SetPrepare(bool AValue) {
    FPrepare = AValue;
    if (FPrepare) ReadGassanInfo(FGassanData);
}

void TGassanDataCtl::SetParentAccDataPath(const QString& AValue) {
    // A name alone comes without a door: one given before with it is let go (its folder may have
    // been replaced since).
    if (FParentFolder) {
        FParentFolder.reset();
        FPrepare = false;
    }
    if (AValue == FParentAccDataPath) return;
    FParentAccDataPath = fnExcludeBackslash(AValue);
    FPrepare = false;
}

void TGassanDataCtl::SetParentAccDataFolder(const QString& APath, std::shared_ptr<const platform::DataRoot> AFolder) {
    SetParentAccDataPath(APath);
    FParentFolder = std::move(AFolder);
    if (FParentFolder) FPrepare = false;
}

void TGassanDataCtl::SetParentDataRec(Integer AValue) {
    if (AValue == FParentDataRec) return;
    FParentDataRec = AValue;
    FPrepare = false;
}

void TGassanDataCtl::SetTransaction(TIBTransaction* AIBTransaction) {
    FIBSQL1->SetTransaction(AIBTransaction);
    FIBSQL2->SetTransaction(AIBTransaction);
    FIBSQL3->SetTransaction(AIBTransaction);
}

// ---- consolidation information ----

void TGassanDataCtl::ReadGassanInfo(TGassanDataRec& ARec) {
    FParentRefused = false;
    if (FParentAccDataPath.trimmed().isEmpty() || AppType != mqatSA) return;
    const QString parent = FParentAccDataPath;

    ARec.RecNo = 0;
    FDataList->LocalPathToDataListRecNo(parent, FParentDataRec);
    TDataSentakuRec work;
    FDataList->InitDataListRecord(work.Data, parent);
    work.Data.Rec = FParentDataRec;
    ARec.RecNo = FParentDataRec;
    FDataList->GetDataListRecord(mqrkRec, work.Data, true);
    FKyoyuKbn = work.Data.NetDrive;
    FKyoyuParentAccDataPath = FKyoyuKbn == 1 ? work.Data.DataPath : QString();

    ARec.RowNo = 0;
    ARec.DataPath = parent;
    ARec.SitenKanri = 0;
    ARec.SitenCount = 0;
    FGassanChildData.clear();
    FGassanChildMaster.clear();

    const HeldParent held = holdParent(FParentFolder, parent);
    // A parent that cannot be held is not read: by its name the engine could attach, and the
    // information file take in, another company's data set.
    if (parentRefused(parent, held)) {
        FParentRefused = true;
        return;
    }
    const bool wasConnected = DM->IBDatabaseDAT.Connected();
    // Without the parent's own database the account information would be another data set's.
    if (!DM->fnAccDatConnected(SysDef.SERVERNAME, held.at, false, &FParentRefused)) return;
    DM->fnGetAccInfo();

    if (AccInf.GassanDataKbn == 1 || AccInf.GassanDataKbn == 2) {
        ARec.SitenKanri = AccInf.SITEN_KANRI;
        ARec.SitenCount = AccInf.GassanChildCnt;
        if (ARec.SitenKanri == 0) {
            for (Integer k = 1; k <= ARec.SitenCount; ++k)
                FGassanChildMaster.append({ARec.RecNo, k, QString(), childPath(parent, QStringLiteral("%1").arg(k, 3, 10, QLatin1Char('0')))});
        } else {
            TransactionScope scope(*FIBSQL1->Transaction());
            {
                TIBSQL& q = *FIBSQL1;
                q.Close();
                q.SetSQL(QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST\nWHERE SCODE<>''"));
                q.ExecQuery();
                ARec.SitenCount = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
                q.Close();
                q.SetSQL(QStringLiteral("SELECT SCODE FROM SISETUMST\nWHERE SCODE<>''\nORDER BY SCODE"));
                for (q.ExecQuery(); !q.Eof(); q.Next()) {
                    const QString scode = q.FieldByName(QStringLiteral("SCODE")).AsString();
                    FGassanChildMaster.append({ARec.RecNo, Integer(FGassanChildMaster.size()) + 1, scode, childPath(parent, scode)});
                }
                q.Close();
                scope.Commit();
            }
        }

        if (held.folder().isValid()) {
            const bool medical = AccInf.ZaimuDataType == mqztTessivo;
            for (const QString& name : subFolders(held.folder())) {
                bool ok = false;
                const Integer n = folderNumber(name, &ok);
                if (!ok || (n <= 0 && !(medical && n == 0 && name == QLatin1String("00")))) continue;
                TGassanChildDataRec c;
                c.RecNo = ARec.RecNo;
                c.RowNo = Integer(FGassanChildData.size()) + 1;
                if (ARec.SitenKanri == 0) {
                    c.DataPath = childPath(parent, QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
                } else {
                    c.SCODE = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                    c.DataPath = childPath(parent, c.SCODE);
                }
                FGassanChildData.append(c);
            }
        }

        TDataSentakuRec rows = work;
        rows.Data.Rec = ARec.RecNo;
        rows.Data.GassanDataKbn = AccInf.GassanDataKbn;
        FDataList->GetDataListChildRecord(rows, true);
        for (TGassanChildDataRec& c : FGassanChildData) {
            for (const TDataListRec& r : std::as_const(rows.ChildData)) {
                if (r.DataPath != c.DataPath && r.LocalPath != c.DataPath) continue;
                c.RowNo = r.RowNo;
                break;
            }
        }
    } else {
        TDataSentakuRec rows = work;
        rows.Data.Rec = ARec.RecNo;
        rows.Data.GassanDataKbn = 1;
        FDataList->GetDataListChildRecord(rows, true);
        for (const TDataListRec& r : std::as_const(rows.ChildData))
            FGassanChildData.append({r.Rec, r.RowNo, QString(), r.LocalPath});
    }

    if (!wasConnected) DM->fnAccDatDisConnected(held.at, true, false, false);
}

Integer TGassanDataCtl::IndexOfChildData(const QString& APath) const {
    for (qsizetype i = 0; i < FGassanChildData.size(); ++i)
        if (FGassanChildData.at(i).DataPath == APath) return Integer(i);
    return -1;
}

Integer TGassanDataCtl::GetNextChildRowNo(Integer AStep) const {
    Integer highest = -1;
    for (const TGassanChildDataRec& c : FGassanChildData) highest = qMax(highest, c.RowNo);
    return highest + AStep;
}

void TGassanDataCtl::GetNextChildFolder(const platform::DataRoot& AFolder, Integer AStep, QString& AName) const {
    AName.clear();
    if (!AFolder.isValid()) return;
    Integer highest = 0;
    for (const QString& name : subFolders(AFolder)) highest = qMax(highest, folderNumber(name));
    if (highest + AStep > 999) throw std::runtime_error("作成できるフォルダ名は[999]までです。");
    AName = QStringLiteral("%1").arg(highest + AStep, 3, 10, QLatin1Char('0'));
}

// ---- the children's data-list rows ----

bool TGassanDataCtl::GetChildDataList(const QString& ALocalPath, QList<TDataListRec>& AChildData) {
    AChildData.clear();
    if (ALocalPath.trimmed().isEmpty()) return false;
    if (AppType != mqatSA) return true;

    try {
        TransactionScope scope(DM->IBTransactionDEF);
        TIBSQL& q = *FIBSQL_DEF1;
        const QString where = QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
        auto bindPath = [&] {
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
            q.ParamByName(QStringLiteral("PASNAME")).setString(ALocalPath.toUpper());
        };
        q.Close();
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST") + where);
        bindPath();
        q.ExecQuery();
        const Integer listed = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();

        Integer rec = 0;
        QString registered;
        if (listed != 0 || ALocalPath != fnGetUNCPath(ALocalPath)) {
            q.SetSQL(QStringLiteral("SELECT REC,PASNAME FROM DATALIST") + where);
            bindPath();
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                rec = q.FieldByName(QStringLiteral("REC")).AsInteger();
                registered = q.FieldByName(QStringLiteral("PASNAME")).AsString();
            }
            q.Close();
        } else {
            rec = folderNumber(lastComponent(ALocalPath));
            q.SetSQL(QStringLiteral("SELECT PASNAME FROM DATALIST\nWHERE (REC=:REC)"));
            q.ParamByName(QStringLiteral("REC")).setInteger(rec);
            for (q.ExecQuery(); !q.Eof(); q.Next()) registered = q.FieldByName(QStringLiteral("PASNAME")).AsString();
            q.Close();
        }

        const QString childWhere = QStringLiteral("\nWHERE (REC=:REC AND GROUPID=:GROUPID)");
        auto bindChild = [&] {
            q.ParamByName(QStringLiteral("REC")).setInteger(rec);
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        };
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST") + childWhere);
        bindChild();
        q.ExecQuery();
        AChildData.reserve(q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger());
        q.Close();
        q.SetSQL(QStringLiteral("SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                                "DATALOCK,KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN FROM CHILD_DATALIST") +
                 childWhere + QStringLiteral("\nORDER BY PASNAME"));
        bindChild();
        auto text = [&q](const char* name) { return q.FieldByName(QLatin1String(name)).AsString(); };
        auto number = [&q](const char* name) { return Integer(q.FieldByName(QLatin1String(name)).AsInteger()); };
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            TDataListRec r;
            r.Rec = number("REC");
            r.RowNo = number("ROWNO");
            r.Group = SysDef.GROUPID;
            r.DataListName = text("ENTTEXT");
            r.Shougou = text("SHOUGOU");
            r.Nendo = number("NENDO");
            r.Kishu = q.FieldByName(QStringLiteral("KISHU")).AsTDateTime();
            r.Kimatu = q.FieldByName(QStringLiteral("KIMATU")).AsTDateTime();
            r.Kikan = QStringLiteral("%1 ～ %2")
                          .arg(FormatDateTime(QStringLiteral("yyyy/mm/dd"), r.Kishu),
                               FormatDateTime(QStringLiteral("yyyy/mm/dd"), r.Kimatu));
            r.NetDrive = number("NETDRIVE");
            r.DataPath = text("PASNAME");
            r.Tanto = number("TANTOU");
            r.DataKbn = number("DATATYPE");
            r.CodeKbn = number("CODETYPE");
            r.DataLock = number("DATALOCK");
            r.KyoyuLock = number("KYOYULOCK");
            r.VerMajor = number("VER_MAJOR");
            r.VerMinor = number("VER_MINOR1");
            r.VerRevision = number("VER_MINOR2");
            r.VerText = text("VER_TEXT");
            r.GassanDataKbn = Byte(number("GASSAN"));
            r.Display_DataListName = r.DataListName;
            // An empty registered path would put the local path between every character.
            r.LocalPath = registered.isEmpty() ? r.DataPath : QString(r.DataPath).replace(registered, ALocalPath);
            r.TempKey = 0;
            r.TempWords.clear();
            AChildData.append(r);
        }
        q.Close();
        scope.Commit();
        return true;
    } catch (const EIBError& e) {
        // The scope has rolled back what it started; a caller's transaction stays the caller's.
        HandleDbError(e, QStringLiteral("TGassanDataCtl.GetChildDataList"), QString(), true);
        return false;
    }
}

// ---- the parent's consolidation kind ----

void TGassanDataCtl::SetGassanDataKbn(Integer AKind, Integer ACount) {
    if (FParentAccDataPath.isEmpty()) return;
    // Held for the attach: given by a name with a link on its way, the engine would write another
    // company's settings.
    const HeldParent held = holdParent(FParentFolder, FParentAccDataPath);
    if (parentRefused(FParentAccDataPath, held)) return;
    // The two settings belong to the parent alone: without its database nothing is written.
    if (!DM->fnAccDatConnected(SysDef.SERVERNAME, held.at, false)) return;
    if (AKind == 0 || AKind == 10) ACount = 0;
    // Its information file is written through the folder held, its list row found by its name.
    auto close = [&] {
        DM->fnAccDatRelease(held.at, true, false, false);
        DM->fnAccDatDisConnected(FParentAccDataPath, false, true, false);
    };
    try {
        WriteAccReg(kKihonSettei, QStringLiteral("合算データ区分"), QStringLiteral("整数"), AKind);
        WriteAccReg(kKihonSettei, QStringLiteral("合算データ数"), QStringLiteral("整数"), ACount);
    } catch (...) {
        close();
        throw;
    }
    close();
}

// ---- adding, deleting and re-creating children ----

QString TGassanDataCtl::ChildFolderName(const platform::DataRoot& AParent, const QString& AFolder, Integer AStep) {
    QString name = AFolder;
    if (FGassanData.SitenKanri != 0) {
        FChildSCODE = AFolder;
    } else {
        FChildSCODE.clear();
        if (name.isEmpty()) GetNextChildFolder(AParent, AStep, name);
    }
    return name;
}

bool TGassanDataCtl::IsChildFolderName(const QString& AName) const {
    // Only names the scan of the parent's folder reads back as this very child: any other name
    // would make a child that is never listed again.
    static const QRegularExpression numbered(QStringLiteral("^[0-9]{3}$"));
    static const QRegularExpression branch(QStringLiteral("^[0-9]{2}$"));
    if (FGassanData.SitenKanri == 0) return numbered.match(AName).hasMatch() && AName != QLatin1String("000");
    if (!branch.match(AName).hasMatch()) return false;
    return AName != QLatin1String("00") || AccInf.ZaimuDataType == mqztTessivo;
}

bool TGassanDataCtl::AddChildData(const QString& AFolder) {
    FAddChildDataFailure.clear();
    auto done = [this](bool AResult) {
        FChildAccDataPath.clear();
        FChildSCODE.clear();
        return AResult;
    };
    auto fail = [&](const QString& AWhy) {
        FAddChildDataFailure = AWhy;
        return done(false);
    };
    // Children are read in stand-alone use only; one made in client/server use would be lost.
    if (AppType != mqatSA)
        return fail(QStringLiteral("クライアント／サーバー形態では分散データを追加できません。"));
    // Made on a reading of the parent that did not take place, the child would take a row number
    // already given.
    if (FParentRefused) return done(false);
    // The parent is held before its folder is read for the next name: a link in its place refuses
    // here, and the child is made in the folder that was read.
    const HeldParent held = holdParent(FParentFolder, FParentAccDataPath);
    const platform::DataRoot& parent = held.folder();
    if (!parent.isValid())
        return fail(platform::doorErrorText(parent.error(), FParentAccDataPath, QStringLiteral("開けません")));
    const QString name = ChildFolderName(parent, AFolder, 1);
    if (!isPlainFolderName(name) || !IsChildFolderName(name)) {
        // With branch management a child belongs to a branch and is named by its code.
        if (FGassanData.SitenKanri != 0 && AFolder.isEmpty())
            return fail(QStringLiteral("本支店管理を行っている合算データのため、分散データを追加できません。\r"
                                       "分散データは本支店の登録に合わせて作成されます。"));
        return fail(QStringLiteral("分散データのフォルダ名が不正です。"));
    }

    // A database file is copied whole only while no connection of this program has it open: an
    // idle company connection to the parent is closed first, a busy one refuses the copy.
    const QString parentFile = childPath(FParentAccDataPath, DataFile);
    if (DM->IBDatabaseDAT.Connected() && DM->IBDatabaseDAT.DatabaseName.endsWith(parentFile)) {
        if (DM->IBTransactionDAT.Active() || DM->IBTransactionDATSS.Active())
            return fail(QStringLiteral("合算データが使用中のため、分散データを追加できません。"));
        DM->IBDatabaseDAT.Close();
    }
    if (FBunsanIBDatabase->Connected() && FBunsanIBDatabase->DatabaseName.endsWith(parentFile))
        FBunsanIBDatabase->Close();

    FChildAccDataPath = childPath(FParentAccDataPath, name);
    // A child folder there already (a child made again) keeps its folder and gets a new database
    // and information file; a link at its name, or at its database file, takes no copy through it.
    struct stat st {};
    const bool again = parent.stat(name, &st);
    // The child is made whole in a working folder of this run (which the next listing removes when
    // the run dies half way), and only then takes its name, carrying this run's creation lock until
    // its row is written: a child's folder is never there without its emptied database, and one
    // whose row a dead run did not write is given it by the next listing.
    std::optional<datamgmt::CreationLock> creating;
    if (again) {
        const platform::DataRoot child = parent.sub(name);
        if (!child.isValid())
            return fail(platform::doorErrorText(child.error(), FChildAccDataPath, QStringLiteral("開けません")));
        if (child.stat(DataFile, &st) && !S_ISREG(st.st_mode))
            return fail(platform::linkRefusal(FChildAccDataPath + QLatin1Char('/') + DataFile));
        creating.emplace(&child);
        if (!creating->isValid()) return fail(datamgmt::CreationLock::refusal(QStringLiteral("分散データの追加")));
    }
    QString copyError;
    bool initFailed = false;
    datamgmt::WorkFolderSwap swap;
    swap.target = FChildAccDataPath;
    swap.holder = &parent;
    if (again) swap.files = {DataFile, DataIniFile};
    swap.fill = [&](const QString& AWork, const platform::DataRoot& work) {
        if (!parent.copyFile(DataFile, work, DataFile, &copyError)) return false;
        try {
            AccDataSyokika(AWork);
        } catch (...) {
            // AccDataSyokika has reported the failure; the copy goes with the working folder.
            if (DM->IBDatabaseDAT.Connected()) DM->IBDatabaseDAT.ForceClose();
            initFailed = true;
            return false;
        }
        if (!again) creating.emplace(&work);
        return again || creating->isValid();
    };
    QString failedStep;
    bool link = false;
    if (!swap.run(&failedStep, &link)) {
        if (initFailed) return done(false);
        if (!copyError.isEmpty())
            return fail(QStringLiteral("財務データを分散データのフォルダへコピーできませんでした。\r") + copyError);
        return fail(link ? platform::linkRefusal(FChildAccDataPath)
                         : QStringLiteral("分散データのフォルダを作成できませんでした。\r") + failedStep);
    }

    Integer index = IndexOfChildData(FChildAccDataPath);
    const Integer earlierRowNo = index >= 0 ? FGassanChildData.at(index).RowNo : 0;
    if (index < 0) {
        FGassanChildData.append(TGassanChildDataRec{});
        index = Integer(FGassanChildData.size()) - 1;
    }
    TGassanChildDataRec& entry = FGassanChildData[index];
    entry.RecNo = FGassanData.RecNo;
    entry.RowNo = GetNextChildRowNo(1);
    entry.SCODE = FGassanData.SitenKanri != 0 ? name : QString();
    entry.DataPath = FChildAccDataPath;

    FDataList->InitDataListRecord(FSelData, FKyoyuKbn != 0 ? childPath(FKyoyuParentAccDataPath, name) : FChildAccDataPath);
    if (FKyoyuKbn != 0) {
        FSelData.NetDrive = FKyoyuKbn;
        FSelData.KyoyuLock = 1;
    }
    // A re-made child takes a new row number: its row under the earlier number would list the
    // same folder twice. Only a row that really names this folder is removed.
    if (earlierRowNo > 0) {
        TDataListRec earlier = FSelData;
        earlier.Rec = entry.RecNo;
        earlier.RowNo = earlierRowNo;
        earlier.GassanDataKbn = 10;
        TDataListRec stored = earlier;
        FDataList->GetDataListRecord(mqrkRec, stored, true);
        if (stored.Rec == entry.RecNo && stored.RowNo == earlierRowNo &&
            (stored.DataPath == FSelData.DataPath || stored.LocalPath == FChildAccDataPath))
            FDataList->DeleteDataListChildRecord(earlier, true);
    }
    FSelData.Rec = entry.RecNo;
    FSelData.RowNo = entry.RowNo;
    FSelData.GassanDataKbn = 10;
    FDataList->DataInfoRecToDataListRec(FSelDataInfo, FSelData);
    if (!FDataList->UpdateDataListChildRecord(FSelData, 0, true)) {
        // A new child that cannot be listed goes again: no folder stays without its row.
        if (!again) datamgmt::removeFolderWhole(parent, name, FChildAccDataPath);
        return fail(QStringLiteral("分散データをデータリストへ登録できませんでした。"));
    }
    return done(true);
}

bool TGassanDataCtl::DeleteChildData(const QString& AFolder) {
    if (AppType != mqatSA || FParentRefused) return false;
    // A parent that cannot be held (missing just now, a link in its place or on its way) is refused
    // before anything of it changes: its rows too, for the folder read would not be this parent's.
    const HeldParent held = holdParent(FParentFolder, FParentAccDataPath);
    const platform::DataRoot& parent = held.folder();
    if (!parent.isValid()) {
        ShowMessageText(1, platform::doorErrorText(parent.error(), platform::shownPath(FParentAccDataPath), QStringLiteral("開けません")));
        FChildSCODE.clear();
        return false;
    }
    const QString name = ChildFolderName(parent, AFolder, 0);
    if (!isPlainFolderName(name) || !IsChildFolderName(name)) {
        FChildSCODE.clear();
        return false;
    }
    FChildAccDataPath = childPath(FParentAccDataPath, name);
    // A child's row goes only with its folder: one that is not there (gone for a moment too) or
    // cannot be removed keeps its row and entry. A link at the child's name is refused.
    QString error;
    if (!parent.exists(name))
        error = platform::doorErrorText(ENOENT, FChildAccDataPath, QStringLiteral("削除できません"));
    else if (!datamgmt::removeFolderWhole(parent, name, FChildAccDataPath, &error) && error.isEmpty())
        error = QStringLiteral("\"%1\"を削除できません。").arg(FChildAccDataPath);
    if (!error.isEmpty()) {
        ShowMessageText(1, error);
        FChildAccDataPath.clear();
        FChildSCODE.clear();
        return false;
    }

    const Integer index = IndexOfChildData(FChildAccDataPath);
    if (index >= 0) {
        const TGassanChildDataRec entry = FGassanChildData.at(index);
        FDataList->InitDataListRecord(FSelData, FKyoyuKbn != 0 ? childPath(FKyoyuParentAccDataPath, name) : FChildAccDataPath);
        if (FKyoyuKbn != 0) FSelData.NetDrive = FKyoyuKbn;
        FSelData.Rec = entry.RecNo;
        FSelData.RowNo = entry.RowNo;
        FSelData.GassanDataKbn = 10;
        FDataList->DeleteDataListChildRecord(FSelData, false);
        FGassanChildData.removeAt(index);
    }
    FChildAccDataPath.clear();
    FChildSCODE.clear();
    return true;
}

bool TGassanDataCtl::ChildDataSaisakusei() {
    bool result = true;
    auto label = [this](const QString& AText) {
        if (FProgressBox) FProgressBox->SetInfoLabel(AText);
    };
    if (AccInf.SITEN_KANRI == 0) {
        label(QStringLiteral("分散データの整合処理中です…"));
        const qsizetype expected = FGassanChildMaster.size();
        const qsizetype existing = FGassanChildData.size();
        for (qsizetype i = existing; i < expected; ++i) result = AddChildData(QString()) && result;
        for (qsizetype i = expected; i < existing; ++i) result = DeleteChildData(QString()) && result;
        return result;
    }
    auto holds = [](const TGassanChildDataArray& AList, const QString& APath) {
        for (const TGassanChildDataRec& c : AList)
            if (c.DataPath == APath) return true;
        return false;
    };
    const TGassanChildDataArray master = FGassanChildMaster;
    for (const TGassanChildDataRec& m : master) {
        if (holds(FGassanChildData, m.DataPath)) continue;
        label(QStringLiteral("分散データ[%1]の作成中です…").arg(m.SCODE));
        result = AddChildData(m.SCODE) && result;
    }
    for (qsizetype i = 0; i < FGassanChildData.size();) {
        const TGassanChildDataRec c = FGassanChildData.at(i);
        if (holds(master, c.DataPath)) {
            ++i;
            continue;
        }
        label(QStringLiteral("分散データ[%1]の削除中です…").arg(c.SCODE));
        const qsizetype before = FGassanChildData.size();
        result = DeleteChildData(c.SCODE) && result;
        // A child whose entry stays (its path was not rebuilt from the code) is passed over.
        if (FGassanChildData.size() == before) ++i;
    }
    return result;
}

bool TGassanDataCtl::ChildDataZenSakujyo() {
    if (FParentAccDataPath.isEmpty()) return false;
    TDataListRec row;
    FDataList->InitDataListRecord(row, FParentAccDataPath);
    FDataList->GetDataListRecord(mqrkPath, row, true);
    FParentDataRec = row.Rec;
    FKyoyuKbn = row.NetDrive;
    FKyoyuParentAccDataPath = FKyoyuKbn == 1 ? row.DataPath : QString();
    FGassanChildData.clear();
    FGassanChildMaster.clear();

    TDataSentakuRec sel;
    FDataList->InitDataListRecord(sel.Data, FParentAccDataPath);
    FDataList->GetDataListRecord(mqrkPath, sel.Data, true);
    sel.Data.GassanDataKbn = 1;
    FDataList->GetDataListChildRecord(sel, true);
    for (const TDataListRec& r : std::as_const(sel.ChildData))
        FGassanChildData.append({r.Rec, r.RowNo, QString(), r.LocalPath});

    bool result = true;
    for (qsizetype i = FGassanChildData.size() - 1; i >= 0; --i) {
        if (i >= FGassanChildData.size()) continue;
        result = DeleteChildData(lastComponent(FGassanChildData.at(i).DataPath)) && result;
    }
    return result;
}
