// Screens of the data details dialog: a local demo data set, a shared data set stored on the share,
// and a data set whose status a crashed run left behind. Each works on copies of the demo folders,
// so the demo environment stays as it is.
#include "Screens.h"

#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccRecord.h"
#include "core/z5AppInfo.h"
#include "datamgmt/z5DataSyosaiInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

using namespace screens;

enum class Kind { Local, StoredShare, LeftOverStatus };

void copyFile(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    if (!QFile::copy(from, to)) throw std::runtime_error("cannot copy " + from.toStdString());
}

QImage details(ScreenContext& ctx, Kind kind) {
    const QString root = ctx.root();
    QTemporaryDir temp;
    if (!temp.isValid()) throw std::runtime_error("no temporary folder");
    const QString programData = temp.filePath(QStringLiteral("ProgramData"));
    const QString local = programData + QStringLiteral("/mobrel/vemmerzaimu2/data/0001");
    const QString share = temp.filePath(QStringLiteral("Shares/S/vemmerzaimu2/sv0001"));
    const QString folder = kind == Kind::StoredShare ? share : local;
    const QString source = kind == Kind::StoredShare
                               ? QDir(root).filePath(QStringLiteral("Shares/S/vemmerzaimu2/sv0001"))
                               : QDir(root).filePath(QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data/0001"));
    copyFile(source + QStringLiteral("/vmacc2.fdb"), folder + QStringLiteral("/vmacc2.fdb"));

    AppType = mqatSA;
    AppInfo.AppTitle = QStringLiteral("ヴェマー財務");
    SysDef.APPDATA = programData;
    SysDef.IBUSER = QStringLiteral("VEMMER");
    SysDef.PASWORD = QStringLiteral("pindol");
    SysDef.SERVERNAME.clear();
    SysDef.GROUPID = 10000;
    SysDef.OPCODE = 10000 * 10000 + 10;
    SysDef.OPNAME = QStringLiteral("デモ担当者");
    SysDef.DataSeigenNasi = 0;
    SysDef.OPLevel = 5;
    SysDef.OPAccount = false;
    TDM dm;
    InstallDataInfomationAccess();

    // The information file as the data set's first reading writes it.
    TDataInfomation reader;
    TDataInfomationRec info;
    reader.ReadIniFile(folder, info);
    if (info.Shougou.isEmpty()) throw std::runtime_error("the demo data set cannot be read");
    if (kind == Kind::LeftOverStatus) {
        info.Status = mqdsExec;
        info.OpCode = SysDef.OPCODE;
        info.OpName = SysDef.OPNAME;
        reader.WriteIniFile(folder, QStringLiteral("DATASTS"), info);
        // Operators whose data choice is not limited see the note on it.
        SysDef.DataSeigenNasi = 1;
    }

    TDataListRec row;
    row.Rec = kind == Kind::StoredShare ? 5 : 1;
    row.Shougou = info.Shougou;
    row.DataListName = info.DataListName.isEmpty() ? info.Shougou : info.DataListName;
    row.NetDrive = kind == Kind::StoredShare ? 1 : 0;
    row.DataPath = kind == Kind::StoredShare ? QStringLiteral("S:/vemmerzaimu2/sv0001") : local;

    TDataSyosaiInfoBox box;
    box.SetProcType(0);
    box.SetDataListRec(&row);
    box.SetDataPath(folder);
    box.SetData_UpdateLock(0);
    box.SetData_ReadOnly(0);
    box.SetListName(row.DataListName);
    box.SetFormEnabled(kind != Kind::StoredShare);
    box.SetPrepar(true);
    return grabWindow(&box);
}

} // namespace

void registerDataSyosaiScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("datamgmt-datasyosai-local"), [](ScreenContext& ctx) { return details(ctx, Kind::Local); });
    registry.add(QStringLiteral("datamgmt-datasyosai-shared-stored"),
                 [](ScreenContext& ctx) { return details(ctx, Kind::StoredShare); });
    registry.add(QStringLiteral("datamgmt-datasyosai-leftover-status"),
                 [](ScreenContext& ctx) { return details(ctx, Kind::LeftOverStatus); });
}
