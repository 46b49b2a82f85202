/*
 * Builds further demo data sets from an existing demo company, first as files and then as
 * data-list rows. The company's basic facts are read once, its database is copied for the
 * consolidated parent, the children and the shared folders, and a damaged area and the drive table
 * are written. Only then is the definition database opened and all rows added in one transaction,
 * so a failure while the files are made leaves the list untouched. Files are created at staging
 * paths, while the local paths stored in rows and in the drive table go through finalPath.
 */
#include "DemoDataAreas.h"

#include "DemoEnvironment.h"
#include "demodata/DataList.h"
#include "demodata/SummaryWriter.h"

#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/ibx.h"
#include "platform/ini/IniFile.h"

#include <cerrno>

#include <QDate>
#include <QDir>
#include <QFile>

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

namespace {

// Data-list rows name the folder, not this file.
const QString kDataFile = QStringLiteral("vmacc2.fdb");

// What the list rows repeat from the demo company. One reading serves all of them, because
// copyCompany changes only the name and the consolidation kind.
struct CompanyFacts {
    QString shougou;
    QString dataCode;
    int dataType = 1;
    int nendo = 0;
    QDate kishu, kimatu;
    DataVersion version;
};

// mkpath also creates missing parent folders and succeeds when the folder already exists.
void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw DemoError(QStringLiteral("フォルダ %1 を作れません").arg(path));
}

// Uses a connection of its own and closes it before returning, so it is no longer open when
// copyCompany copies the same file.
CompanyFacts readFacts(const QString& path, const QStringList& params) {
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = params;
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    CompanyFacts f;
    TIBSQL q(&db, &tr);
    q.SetSQL("SELECT SHOUGOU,SCODE1,DATATYPE,NENDO,KISHU,KIMATU FROM ACCDEF1 WHERE REC=1");
    q.ExecQuery();
    if (q.Eof()) throw DemoError(QStringLiteral("デモ会社の定義の行がありません"));
    f.shougou = q.FieldByName("SHOUGOU").AsString();
    f.dataCode = q.FieldByName("SCODE1").AsString();
    f.dataType = q.FieldByName("DATATYPE").AsInteger();
    f.nendo = q.FieldByName("NENDO").AsInteger();
    f.kishu = q.FieldByName("KISHU").AsDate();
    f.kimatu = q.FieldByName("KIMATU").AsDate();
    q.Close();
    // A company without a version row counts as 0.0.0, which leaves VER_TEXT empty in its list
    // rows.
    f.version = readDataVersion(db, tr).value_or(DataVersion{});
    tr.Commit();
    db.Close();
    return f;
}

// A copy of the demo company under another list name and consolidation kind.
void copyCompany(const DemoAreas& a, const QString& folder, const QString& listName, int gassan) {
    // The folder has to come first, since QFile::copy creates none. It does not overwrite either,
    // so the target file must not exist yet.
    makeFolder(folder);
    const QString target = QDir(folder).filePath(kDataFile);
    QFile company(a.companyDb);
    // Cleared so that a value left by an earlier call is not taken for the cause of a failed copy.
    errno = 0;
    if (!company.copy(target))
        throw DemoError(QStringLiteral("デモ会社を %1 にコピーできません（%2）").arg(target, platform::fileDeviceErrorCause(company)));
    TIBDatabase db;
    db.DatabaseName = target;
    db.Params = a.dbParams;
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    // The copy still carries the name of its source. The caller puts the same listName into the
    // list row, so that database and list agree.
    exec(db, tr, "UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT WHERE REC=1",
         [&](TIBSQL& q) { q.ParamByName("ENTTEXT").setString(listName); });
    // Matching on group and code changes an entry that came along with the copy, or inserts one if
    // there was none. The number is stored as text.
    exec(db, tr,
         "UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES (:AGROUP,:ACODE,:ATYPE,:ATEXT) "
         "MATCHING (AGROUP,ACODE)",
         [&](TIBSQL& q) {
             q.ParamByName("AGROUP").setString(QStringLiteral("基本設定"));
             q.ParamByName("ACODE").setString(QStringLiteral("合算データ区分"));
             q.ParamByName("ATYPE").setString(QStringLiteral("整数"));
             q.ParamByName("ATEXT").setString(QString::number(gassan));
         });
    tr.Commit();
    db.Close();
}

// Fills what the rows have in common. Consolidation kind, child number, share flag, damage status
// and drive letter keep their defaults until the caller sets those that apply.
DataListEntry entryOf(const DemoAreas& a, const CompanyFacts& f, int rec, const QString& path,
                      const QString& listName) {
    DataListEntry e;
    e.rec = rec;
    e.groupId = a.groupId;
    e.pasname = path;
    e.enttext = listName;
    e.shougou = f.shougou;
    e.dataType = f.dataType;
    e.nendo = f.nendo;
    e.kishu = f.kishu;
    e.kimatu = f.kimatu;
    e.version = f.version;
    e.dataCode = f.dataCode;
    return e;
}

// Pads to four digits: 3 gives 0003, 120 gives 0120.
QString areaName(int rec) { return QStringLiteral("%1").arg(rec, 4, 10, QLatin1Char('0')); }

} // namespace

void addDemoDataAreas(const DemoAreas& a) {
    // Read before anything is created, so a missing definition row stops the work with no folder
    // made.
    const CompanyFacts facts = readFacts(a.companyDb, a.dbParams);
    const QDir data(a.dataFolder);

    // Area 3: a consolidated data set with two children for distributed input in sub-folders.
    const QString parent = data.filePath(areaName(3));
    const QString parentName = QStringLiteral("デモ商事（合算）");
    copyCompany(a, parent, parentName, 1);
    const QStringList childNames = {QStringLiteral("デモ商事 本店入力"), QStringLiteral("デモ商事 支店入力")};
    // Makes the sub-folders 001 and 002. The loop that adds the child rows builds the same names
    // again, so both must change together.
    for (int i = 0; i < childNames.size(); ++i)
        copyCompany(a, QDir(parent).filePath(QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'))),
                    childNames.at(i), 10);

    // Area 4: a damaged data set: its file is no database, its information file says so.
    const QString damaged = data.filePath(areaName(4));
    makeFolder(damaged);
    {
        // Lives only in this block, whose end closes the file.
        QFile f(QDir(damaged).filePath(kDataFile));
        if (!f.open(QIODevice::WriteOnly) || f.write("this file was damaged\n") < 0)
            throw DemoError(QStringLiteral("%1 を書けません").arg(f.fileName()));
    }
    platform::IniFile info(QDir(damaged).filePath(QStringLiteral("vmacc2.ini")), platform::codec::TextEncoding::Utf16LeBom);
    info.writeString("DATASTS", "STATUS", "10");
    info.writeString("DATAINFO", "NAME", QStringLiteral("デモ破損（2024年度）"));
    if (!info.updateFile()) throw DemoError(info.errorText());

    // The share: drive S of the drive table, two data folders and the backup folder.
    const QString driveFolder = QDir(a.settingsRoot).filePath(QStringLiteral("Shares/S"));
    const QString share = QDir(driveFolder).filePath(QStringLiteral("vemmerzaimu2"));
    // The rows use this drive path, while share is the staging folder behind it:
    // S:/vemmerzaimu2/sv0001 is Shares/S/vemmerzaimu2/sv0001 below the settings root.
    const QString shareName = QString::fromLatin1(kDemoShareFolder);
    copyCompany(a, QDir(share).filePath(QStringLiteral("sv0001")), QStringLiteral("デモ商事（共有）"), 0);
    copyCompany(a, QDir(share).filePath(QStringLiteral("sv0002")), QStringLiteral("デモ商事（共有2）"), 0);
    makeFolder(QDir(share).filePath(QStringLiteral("VEMMERZAIMU_BACKUP")));
    platform::IniFile drives(QDir(a.settingsRoot).filePath(QStringLiteral("drives.ini")));
    // Maps the letter to the drive's root folder, not to vemmerzaimu2, because that folder is
    // already part of the share path in the rows.
    drives.writeString("Drives", QString(QChar::fromLatin1(kDemoShareDrive)), a.finalPath(driveFolder));
    if (!drives.updateFile()) throw DemoError(drives.errorText());

    TIBDatabase def;
    def.DatabaseName = a.definitionDb;
    def.Params = a.dbParams;
    def.Open();
    TIBTransaction tr(&def);
    tr.StartTransaction();
    DataListEntry row = entryOf(a, facts, 3, a.finalPath(parent), parentName);
    // Must equal the kind copyCompany stored in the parent's database.
    row.gassan = 1;
    addDataListEntry(def, tr, row);
    for (int i = 0; i < childNames.size(); ++i) {
        // Both children carry the parent's number 3 as REC; rowNo 1 and 2 tells them apart and
        // follows the folder names.
        DataListEntry child = entryOf(a, facts, 3,
                                      a.finalPath(QDir(parent).filePath(QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')))),
                                      childNames.at(i));
        child.rowNo = i + 1;
        child.gassan = 10;
        addChildDataListEntry(def, tr, child);
    }
    // The damaged file holds no database to read, so its row also repeats the demo company's
    // facts.
    row = entryOf(a, facts, 4, a.finalPath(damaged), QStringLiteral("デモ破損（2024年度）"));
    row.dataStatus = 1;
    addDataListEntry(def, tr, row);
    // Number, folder and name follow the two share copies above: n = 2 gives
    // S:/vemmerzaimu2/sv0002. These paths skip finalPath because they begin with the mapped drive
    // letter.
    for (int n = 1; n <= 2; ++n) {
        DataListEntry server =
            entryOf(a, facts, n, shareName + QStringLiteral("/sv%1").arg(n, 4, 10, QLatin1Char('0')),
                    n == 1 ? QStringLiteral("デモ商事（共有）") : QStringLiteral("デモ商事（共有2）"));
        server.driveLetter = QString(QChar::fromLatin1(kDemoShareDrive));
        addServerDataListEntry(def, tr, server);
    }
    // Names the same folder as the first server row, this time as an area of the local list.
    row = entryOf(a, facts, 5, shareName + QStringLiteral("/sv0001"), QStringLiteral("デモ商事（共有）"));
    row.netDrive = 1;
    addDataListEntry(def, tr, row);
    // Fills the list up to its capacity: 120 gives 115 empty rows, less than 6 gives none.
    // DATATYPE is set to 0 because the entry's default is 1. The folders named here are not
    // created.
    for (int rec = 6; rec <= a.capacity; ++rec) {
        DataListEntry empty;
        empty.rec = rec;
        empty.groupId = a.groupId;
        empty.pasname = a.finalPath(data.filePath(areaName(rec)));
        empty.dataType = 0;
        addDataListEntry(def, tr, empty);
    }
    tr.Commit();
    def.Close();
}

} // namespace demodata
