/*
 * Sets the global AppType and SysDef for a stand-alone operator, copies the definition database
 * into a temporary folder and opens that copy through a TDM, which a screen keeps for as long as
 * its dialog runs. The settings are in place before the TDM is created, and the database is opened
 * before SetSystemDBVersion runs on it. Destruction ends any open transaction and closes the
 * database before the folder goes. The globals keep their values afterwards.
 */
#pragma once
// A data module on a copy of the demo definition database, as the demo's stand-alone operator,
// for the screens that show the data list behind them.
#include "Screens.h"

#include "core/DataModule.h"
#include "core/uAccRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace screens {

struct DemoDefinition {
    explicit DemoDefinition(ScreenContext& ctx) {
        const QString data = QDir(ctx.root()).filePath(QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data"));
        if (!temp.isValid() || !QFile::copy(data + QStringLiteral("/vmaccdef2.fdb"), temp.filePath(QStringLiteral("vmaccdef2.fdb"))))
            throw std::runtime_error("the demo definition database cannot be copied");
        AppType = mqatSA;
        SysDef.IBPATHDEF = data;
        SysDef.IBPATHDAT = data + QStringLiteral("/0001");
        SysDef.IBUSER = QStringLiteral("VEMMER");
        SysDef.PASWORD = QStringLiteral("pindol");
        SysDef.GROUPID = 10000;
        // Gives 100000010, that is GROUPID 10000 times 10000 plus 10.
        SysDef.OPCODE = 10000 * 10000 + 10;
        SysDef.APPDATA = QDir(ctx.root()).filePath(QStringLiteral("ProgramData"));
        operatorColors();
        dm = std::make_unique<TDM>();
        // The connection goes to the copy, while SysDef.IBPATHDEF keeps naming the demo's own data
        // folder.
        dm->IBDatabaseDEF.DatabaseName = temp.filePath(QStringLiteral("vmaccdef2.fdb"));
        dm->IBDatabaseDEF.Params = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"),
                                    QStringLiteral("lc_ctype=UTF8")};
        dm->IBDatabaseDEF.Open();
        dm->SetSystemDBVersion();
    }
    ~DemoDefinition() {
        if (dm->IBTransactionDEF.InTransaction()) dm->IBTransactionDEF.Commit();
        dm->IBDatabaseDEF.Close();
    }
    DemoDefinition(const DemoDefinition&) = delete;
    DemoDefinition& operator=(const DemoDefinition&) = delete;

    // Declared before dm, so it is destroyed after it: the database file in this folder outlives
    // the module that has it open.
    QTemporaryDir temp;
    std::unique_ptr<TDM> dm;
};

} // namespace screens
