// The export of a company through a database server, run headless as the export tool runs its
// Finish, for the test of a server that goes away inside the export:
//
//   lost_server_export_child DATABASE FOLDER
//
// DATABASE is the company's connection string ("host/port:path"); FOLDER takes the temporary
// files, the logs and the output file. No application object and no message service: the library
// is driven as a headless caller drives it, every message on the error output. Exit status as the
// tool's (0 made, 1 stopped, 2 failed); 3 when the company cannot be opened or the use is wrong.
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <exception>

#include "DemoCompanyTestSupport.h"
#include "ExportDriver.h"
#include "app/main_rules.h"
#include "platform/signals/ending_signals.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        QTextStream(stderr) << "usage: lost_server_export_child DATABASE FOLDER" << Qt::endl;
        return 3;
    }
    const QString database = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    try {
        SysDef.TEMP = folder;
        SysDef.LOG = folder;
        SysDef.ROOT = folder;
        SysDef.NengoSwitch = 0;
        SetDefaultGengo();
        // Client/server use of the server DATABASE names: what the error handler connects again.
        const QString server = database.section(QLatin1Char(':'), 0, 0);
        AppType = mqatCS;
        SysDef.SERVERNAME = server.section(QLatin1Char('/'), 0, 0);
        DbPort = server.section(QLatin1Char('/'), 1, 1).toInt();
        SysDef.IBPATHDAT = QFileInfo(database.section(QLatin1Char(':'), 1)).path();
        SysDef.IBPATHDEF = SysDef.IBPATHDAT;
        SysDef.IBUSER = testsupport::userName();
        SysDef.PASWORD = testsupport::password();
        TDM dm;
        dm.IBDatabaseDAT.DatabaseName = database;
        dm.IBDatabaseDAT.Params = subtreetest::connectionParams();
        dm.IBDatabaseDAT.Open();
        if (!dm.fnGetAccInfo())
            return 3;
        InitStatementLines(AccInf.DATATYPE == 3 ? 1 : 0);
        pcOvRendoIniFromStore();
        const auto exp = demotest::yearExport();
        exp->ExpFilePath = QDir(folder).filePath(QStringLiteral("linkage.xml"));
        return platform::finishHeadlessRun(exportdriver::exitCodeOfFinish(fnFinishExport(*exp, true, {})));
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << Qt::endl;
        return 3;
    }
}
