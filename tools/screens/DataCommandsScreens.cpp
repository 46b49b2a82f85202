// Screens of the commands on data sets: the carry-out dialog, and the data-selection dialog while
// a copied data set waits for its paste.
#include "Screens.h"

#include "core/DataModule.h"
#include "core/uAccRecord.h"
#include "datamgmt/z5DataMochidasi.h"
#include "datamgmt/z5DataSentaku.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

using namespace screens;

// A data module on a copy of the demo definition database, as the demo's stand-alone operator.
struct DemoList {
    explicit DemoList(ScreenContext& ctx) {
        const QString data = QDir(ctx.root()).filePath(QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data"));
        if (!temp.isValid() || !QFile::copy(data + QStringLiteral("/vmaccdef2.fdb"), temp.filePath(QStringLiteral("vmaccdef2.fdb"))))
            throw std::runtime_error("the demo definition database cannot be copied");
        AppType = mqatSA;
        SysDef.IBPATHDEF = data;
        SysDef.IBUSER = QStringLiteral("VEMMER");
        SysDef.PASWORD = QStringLiteral("pindol");
        SysDef.GROUPID = 10000;
        SysDef.OPCODE = 10000 * 10000 + 10;
        SysDef.DataSeigenNasi = 1;
        SysDef.APPDATA = QDir(ctx.root()).filePath(QStringLiteral("ProgramData"));
        dm = std::make_unique<TDM>();
        dm->IBDatabaseDEF.DatabaseName = temp.filePath(QStringLiteral("vmaccdef2.fdb"));
        dm->IBDatabaseDEF.Params = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"),
                                    QStringLiteral("lc_ctype=UTF8")};
        dm->IBDatabaseDEF.Open();
        dm->SetSystemDBVersion();
    }
    ~DemoList() { dm->IBDatabaseDEF.Close(); }
    QTemporaryDir temp;
    std::unique_ptr<TDM> dm;
};

QImage copyWaiting(ScreenContext& ctx) {
    DemoList demo(ctx);
    TDataSentakuBox box;
    box.SetOptions({QStringLiteral("SyoriType=1")});
    box.SetPrepare(true);
    box.show();
    box.activateWindow();
    settle();
    box.cxGrid1->setFocus();
    box.cxGrid1->setCurrentCell(0, dscol::Code);
    box.SetFuncKeyCaption();
    box.FKeyClick(2);
    // The paste target: the first row without data, else the row below.
    Integer target = box.cxGrid1->rowCount() > 1 ? 1 : 0;
    for (int r = 0; r < box.cxGrid1->rowCount(); ++r)
        if (box.cxGrid1->item(r, dscol::Name)->text().isEmpty()) { target = r; break; }
    box.cxGrid1->setCurrentCell(target, dscol::Code);
    box.SetFuncKeyCaption();
    settle();
    QImage image = grabWindow(&box);
    box.ESCClick(); // the demo's data set is free again
    return image;
}

QImage mochidashi(ScreenContext&) {
    TDataMochidashiBox box;
    box.SetDataSyoriKbn(0);
    box.SetDataLockKbn(0);
    box.SetPrepar(true);
    return grabWindow(&box);
}

} // namespace

void registerDataCommandsScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("datamgmt-datasentaku-copy-waiting"), copyWaiting);
    registry.add(QStringLiteral("datamgmt-mochidashi"), mochidashi);
}
