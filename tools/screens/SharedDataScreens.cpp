// Screens of shared data: the shared-data selection dialog on a demo share and without one, and
// the data-selection dialog's shared-data buttons on a list with local and shared data sets.
#include "Screens.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "core/DataModule.h"
#include "core/uAccRecord.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/ini/IniFile.h"
#include "schema/SchemaApplier.h"

namespace {

using namespace screens;

// A fresh definition database and a settings root of its own whose drive table names the demo
// share; the previous settings root comes back afterwards.
class SharedDemo {
public:
    // Builds everything a shared-data dialog reads: the definition database, the SysDef globals,
    // the open data module and, if asked for, the share. The old root is saved in the initializer
    // list, before the body overwrites the variable.
    explicit SharedDemo(bool withShare) : previousRoot_(qgetenv("OVREN_SETTINGS_ROOT")) {
        if (!temp_.isValid()) throw std::runtime_error("no temporary folder");
        const QString data = temp_.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        const QStringList params{QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"),
                                 QStringLiteral("lc_ctype=UTF8")};
        schema::createDatabase(data + QStringLiteral("/vmaccdef2.fdb"), params, schema::DatabaseKind::Definition);
        // Set before the data module and the dialogs exist, so that settings they look up under
        // the root come from this folder.
        qputenv("OVREN_SETTINGS_ROOT", QFile::encodeName(temp_.path()));
        AppType = mqatSA;
        SysDef.IBPATHDEF = data;
        SysDef.IBPATHDAT.clear();
        SysDef.IBUSER = QStringLiteral("VEMMER");
        SysDef.PASWORD = QStringLiteral("pindol");
        SysDef.GROUPID = 10000;
        // Works out to 100000010: the group number times 10000, plus 10. The product still fits a
        // 32-bit int.
        SysDef.OPCODE = 10000 * 10000 + 10;
        SysDef.KyoyuDataAutoCopy = 0;
        operatorColors();
        dm_ = std::make_unique<TDM>();
        dm_->IBDatabaseDEF.DatabaseName = data + QStringLiteral("/vmaccdef2.fdb");
        dm_->IBDatabaseDEF.Params = params;
        dm_->IBDatabaseDEF.Open();
        dm_->SetSystemDBVersion();
        // Without a share the database is open but no drives.ini is written, so the letter S that
        // serverSentaku asks for has no entry.
        if (!withShare) return;
        const QString share = temp_.filePath(QStringLiteral("share"));
        // Maps S to the share folder, so a path such as S:/vemmerzaimu2/sv0002 in a list row
        // stands for share/vemmerzaimu2/sv0002 below.
        platform::IniFile drives(temp_.filePath(QStringLiteral("drives.ini")));
        drives.writeString(QStringLiteral("Drives"), QStringLiteral("S"), share);
        drives.updateFile();
        // One data set of kind 1 with two of kind 10 in its subfolders 001 and 002; the subfolders
        // carry an empty code.
        dataSet(share + QStringLiteral("/vemmerzaimu2/sv0001"), QStringLiteral("モブレル商事グループ"), QStringLiteral("A100"), 1, 12);
        dataSet(share + QStringLiteral("/vemmerzaimu2/sv0001/001"), QStringLiteral("東京支店"), QString(), 10, 12);
        dataSet(share + QStringLiteral("/vemmerzaimu2/sv0001/002"), QStringLiteral("大阪支店"), QString(), 10, 12);
        // The last argument gives this set SHARE_STATUS 2, where the others take the default 1.
        dataSet(share + QStringLiteral("/vemmerzaimu2/sv0002"), QStringLiteral("株式会社サンプル工業"), QStringLiteral("B200"), 0, 7, 2);
        // A bare folder with neither vmacc2.fdb nor vmacc2.ini in it.
        QDir().mkpath(share + QStringLiteral("/vemmerzaimu2/sv0003"));
    }
    // The database is closed and the module freed in the body, because temp_ deletes the folder
    // holding the database file right after it. The variable must be put back:
    // ScreenContext::root() sets it just once, so later wizard screens would otherwise look in the
    // deleted folder.
    ~SharedDemo() {
        dm_->IBDatabaseDEF.Close();
        dm_.reset();
        qputenv("OVREN_SETTINGS_ROOT", previousRoot_);
    }
    QString dataFolder() const { return SysDef.IBPATHDEF; }

    // Lays out a data set as files alone: a zero-byte vmacc2.fdb, and an ini that carries the
    // name, code, kind and year. The database file has no content, so nothing may try to open it
    // as a database.
    static void dataSet(const QString& dir, const QString& name, const QString& code, int kind, int nendo, int share = 1) {
        QDir().mkpath(dir);
        QFile db(dir + QStringLiteral("/vmacc2.fdb"));
        if (db.open(QIODevice::WriteOnly)) db.close();
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        ini.writeString(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QStringLiteral("1"));
        ini.writeString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_STATUS"), QString::number(share));
        ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), name);
        ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), name);
        ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("CODE"), code);
        ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("GASSANKBN"), QString::number(kind));
        ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("NENDO"), QString::number(nendo));
        ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("KISHU"), QStringLiteral("2024/04/01"));
        ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("KIMATU"), QStringLiteral("2025/03/31"));
        ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("VER_TEXT"), QStringLiteral("12.0.1"));
        ini.updateFile();
    }
    // Adds one DATALIST row in a transaction of its own, committed before the dialog is created so
    // that its queries can see it. An empty name makes an unused slot: year 0, null dates, and no
    // version text or code.
    void listRow(int rec, const QString& path, const QString& name, int netDrive, int kyoyuLock) {
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDEF);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDEF, &t);
        // GROUPID is fixed at 10000 and has to match SysDef.GROUPID from the constructor. The name
        // is bound twice, as ENTTEXT and as ENTTEXT2 for SHOUGOU.
        q.SetSQL(QStringLiteral("INSERT INTO DATALIST (REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,KYOYULOCK,NENDO,KISHU,KIMATU,"
                                "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,DATACODE) VALUES (:REC,10000,:PASNAME,:ENTTEXT,:ENTTEXT2,"
                                ":NETDRIVE,:KYOYULOCK,:NENDO,:KISHU,:KIMATU,12,0,1,:VER_TEXT,:DATACODE)"));
        q.ParamByName(QStringLiteral("REC")).setInteger(rec);
        q.ParamByName(QStringLiteral("PASNAME")).setString(path);
        q.ParamByName(QStringLiteral("ENTTEXT")).setString(name);
        q.ParamByName(QStringLiteral("ENTTEXT2")).setString(name);
        q.ParamByName(QStringLiteral("NETDRIVE")).setInteger(netDrive);
        q.ParamByName(QStringLiteral("KYOYULOCK")).setInteger(kyoyuLock);
        q.ParamByName(QStringLiteral("NENDO")).setInteger(name.isEmpty() ? 0 : 8);
        // A default QVariant is invalid and stands for a null date.
        q.ParamByName(QStringLiteral("KISHU")).setValue(name.isEmpty() ? QVariant() : QVariant(QDate(2024, 4, 1)));
        q.ParamByName(QStringLiteral("KIMATU")).setValue(name.isEmpty() ? QVariant() : QVariant(QDate(2025, 3, 31)));
        q.ParamByName(QStringLiteral("VER_TEXT")).setString(name.isEmpty() ? QString() : QStringLiteral("12.0.1"));
        // Zero-padded to three digits: rec 2 gives C002.
        q.ParamByName(QStringLiteral("DATACODE")).setString(name.isEmpty() ? QString() : QStringLiteral("C%1").arg(rec, 3, 10, QLatin1Char('0')));
        q.ExecQuery();
        q.Close();
        t.Commit();
    }

private:
    QByteArray previousRoot_;
    QTemporaryDir temp_;
    std::unique_ptr<TDM> dm_;
};

// The demo is declared before the box, so the box is destroyed first, while the database is still
// open.
QImage serverSentaku(bool withShare) {
    SharedDemo demo(withShare);
    TServerSentakuBox box;
    box.SetDrive(QStringLiteral("S"));
    box.SetPrepare(true);
    box.show();
    box.activateWindow();
    // Showing and activation have to be processed before the grid can take the focus.
    settle();
    box.cxGrid1->setFocus();
    // The grid may have no rows when there is no share, so the first cell is chosen only if one
    // exists.
    if (box.Grid().rowCount() > 0) box.Grid().setCurrentCell(0, dscol::No);
    box.SetFuncKeyCaption();
    return grabWindow(&box);
}

// Four rows: a local set, a shared one, a shared one with the lock flag, and an unused slot.
// sv0004 is not among the folders SharedDemo makes on the share.
QImage dataSentakuShared() {
    SharedDemo demo(true);
    demo.listRow(1, demo.dataFolder() + QStringLiteral("/0001"), QStringLiteral("株式会社モブレル"), 0, 0);
    demo.listRow(2, QStringLiteral("S:/vemmerzaimu2/sv0002"), QStringLiteral("株式会社サンプル工業"), 1, 0);
    demo.listRow(3, QStringLiteral("S:/vemmerzaimu2/sv0004"), QStringLiteral("有限会社テスト物産"), 1, 1);
    demo.listRow(4, demo.dataFolder() + QStringLiteral("/0004"), QString(), 0, 0);
    TDataSentakuBox box;
    box.SetOptions({QStringLiteral("SyoriType=0")});
    box.SetPrepare(true);
    box.show();
    box.activateWindow();
    settle();
    box.cxGrid1->setFocus();
    // Rows count from 0, so this is the second one in the grid.
    box.Grid().setCurrentCell(1, dscol::No);
    box.SetFuncKeyCaption();
    return grabWindow(&box);
}

} // namespace

void registerSharedDataScreens(ScreenRegistry& registry) {
    // The lambdas ignore the context: SharedDemo brings its own data, so these screens never
    // trigger the slow build in ScreenContext::root().
    registry.add(QStringLiteral("datamgmt-serversentaku"), [](ScreenContext&) { return serverSentaku(true); });
    registry.add(QStringLiteral("datamgmt-serversentaku-notfound"), [](ScreenContext&) { return serverSentaku(false); });
    registry.add(QStringLiteral("datamgmt-datasentaku-shared"), [](ScreenContext&) { return dataSentakuShared(); });
}
