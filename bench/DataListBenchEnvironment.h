#pragma once
// The data list of the data-list benchmarks: a definition database in a temporary folder (embedded
// engine) with 2,000 areas of the stand-alone group, every tenth one empty, the others named so
// that a sort by name has work to do, half corporations and half sole traders with the codes
// "C0001".., and 100 consolidated parents among the first areas with 200 child data sets. A second
// group (kLargeGroup) holds ten times as many of each; useGroup switches the listing to it.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "QuietMessages.h"
#include "core/DataModule.h"
#include "platform/win/shell_folders.h"
#include "schema/SchemaApplier.h"

namespace benchdata {

constexpr int kAreas = 2000;
constexpr int kChildren = 200;
constexpr int kGroup = 10000;
constexpr int kLargeGroup = 10001;
constexpr int kLargeScale = 10;

inline QString areaCode(int rec) { return QStringLiteral("C%1").arg(rec, 4, 10, QLatin1Char('0')); }

struct DataListEnvironment {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    QuietMessages messages;

    DataListEnvironment() {
        qputenv(platform::kSettingsRootVariable, QFile::encodeName(dir.filePath("root")));
        AppType = mqatSA;
        SysDef.IBPATHDEF = dir.filePath("DATA");
        SysDef.OPCODE = kGroup * 10000 + 10;
        useGroup(kGroup);
        const QString path = SysDef.IBPATHDEF + "/vmaccdef2.fdb";
        QDir().mkpath(SysDef.IBPATHDEF);
        const QStringList params = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
        schema::createDatabase(path, params, schema::DatabaseKind::Definition);
        dm = std::make_unique<TDM>();
        dm->IBDatabaseDEF.DatabaseName = path;
        dm->IBDatabaseDEF.Params = params;
        dm->IBDatabaseDEF.Open();
        dm->SetSystemDBVersion();
        fill(kGroup, kAreas, kChildren);
        fill(kLargeGroup, kAreas * kLargeScale, kChildren * kLargeScale);
    }

    // The listing reads the group of the operator's logon.
    static void useGroup(int group) { SysDef.GROUPID = group; }

private:
    void fill(int group, int areas, int children) {
        using platform::ibx::TIBSQL;
        using platform::ibx::TIBTransaction;
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL("INSERT INTO DATALIST (REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATACODE,DATATYPE,CODETYPE,NENDO,KISHU,"
                 "KIMATU,GASSAN,VER_MAJOR,VER_MINOR1,VER_MINOR2) "
                 "VALUES (:REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:DATACODE,:DATATYPE,1,:NENDO,:KISHU,:KIMATU,:GASSAN,"
                 ":VER_MAJOR,0,0)");
        for (int rec = 1; rec <= areas; ++rec) {
            const bool empty = rec % 10 == 0;
            const QString name = empty ? QString() : QStringLiteral("会社%1").arg((rec * 7919) % areas, 5, 10, QLatin1Char('0'));
            q.ParamByName("REC").setInteger(rec);
            q.ParamByName("GROUPID").setInteger(group);
            q.ParamByName("PASNAME").setString(SysDef.IBPATHDEF + QStringLiteral("/%1").arg(rec, 4, 10, QLatin1Char('0')));
            q.ParamByName("ENTTEXT").setString(name);
            q.ParamByName("SHOUGOU").setString(empty ? QString() : name + "株式会社");
            q.ParamByName("DATACODE").setString(empty ? QString() : areaCode(rec));
            q.ParamByName("DATATYPE").setInteger(empty ? 0 : 1 + rec % 2);
            q.ParamByName("NENDO").setInteger(empty ? 0 : rec % 30);
            q.ParamByName("KISHU").setDate(empty ? QDate() : QDate(2024, 4, 1));
            q.ParamByName("KIMATU").setDate(empty ? QDate() : QDate(2025, 3, 31));
            q.ParamByName("GASSAN").setInteger(rec <= children / 2 && !empty ? 1 : 0);
            q.ParamByName("VER_MAJOR").setInteger(empty ? 0 : 11);
            q.ExecQuery();
        }
        q.SetSQL("INSERT INTO CHILD_DATALIST (REC,ROWNO,GROUPID,PASNAME,ENTTEXT,GASSAN) "
                 "VALUES (:REC,:ROWNO,:GROUPID,:PASNAME,:ENTTEXT,10)");
        for (int i = 0; i < children; ++i) {
            const int rec = i / 2 + 1;
            q.ParamByName("REC").setInteger(rec);
            q.ParamByName("ROWNO").setInteger(i % 2 + 1);
            q.ParamByName("GROUPID").setInteger(group);
            q.ParamByName("PASNAME").setString(SysDef.IBPATHDEF + QStringLiteral("/%1/%2").arg(rec, 4, 10, QLatin1Char('0')).arg(i % 2 + 1, 3, 10, QLatin1Char('0')));
            q.ParamByName("ENTTEXT").setString(QStringLiteral("子%1").arg(i));
            q.ExecQuery();
        }
        t.Commit();
    }
};

} // namespace benchdata
