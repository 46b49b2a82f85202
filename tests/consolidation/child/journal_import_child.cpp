// A stand-alone journal import in a process of its own, for the tests that kill an import part-way:
//
//   journal_import_child DATABASE FILE
//
// Imports FILE into the company database DATABASE (embedded) as the tests' stand-alone import is
// set up: the trade name, fiscal year and operator of the test fixtures, rows of every branch,
// a locked file refused. Exit status: 0 imported, 3 refused, 2 failed (the reason on stderr).
// Once the import has returned it prints "done" and waits for its standard input to close before
// it lets go of the database, so a test's kill falls in the import or after it, never in the
// engine's own shutdown.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <exception>

#include "../JournalGlobals.h"
#include "consolidation/z5SiwakeIO.h"
#include "core/DataModule.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "core/uAccTaxCmp.h"

namespace {

// No operator to ask: every message goes to stderr and is answered with its default button.
class StderrMessages final : public IMessageService {
public:
    StderrMessages() { SetMessageService(this); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        QTextStream(stderr) << MessageText(rec) << Qt::endl;
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        QTextStream(stderr) << rec.MainCaption << Qt::endl;
        return mrOk;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: journal_import_child DATABASE FILE" << Qt::endl;
        return 2;
    }
    StderrMessages messages;
    const QString folder = QFileInfo(args[2]).absolutePath();
    SysDef.TEMP = folder;
    SysDef.LOG = folder;
    SysDef.GROUPID = 1;
    AccInf = TACCINF{};
    AccInf.SHOUGOU = QStringLiteral("株式会社テスト商事");
    AccInf.DATATYPE = 1;
    AccInf.DataVerMajor = 12;
    journaltest::setFiscalYearAndOperator();
    ClearTaxTables();
    try {
        TDM dm;
        dm.IBDatabaseDAT.DatabaseName = args[1];
        dm.IBDatabaseDAT.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey"),
                                   QStringLiteral("lc_ctype=UTF8")};
        dm.IBDatabaseDAT.Open();
        TSiwakeTextIO io;
        io.Separator = QStringLiteral("\t");
        io.SetIBTransaction(&dm.IBTransactionDAT);
        io.SCODE = QStringLiteral("01");
        io.HokaSitenGet = true;
        const int result = io.fnSiwakeInput(args[2], QStringLiteral("\t")) ? 0 : 3;
        QTextStream(stdout) << "done" << Qt::endl;
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly)) input.readAll();
        return result;
    } catch (const std::exception& e) {
        QTextStream(stderr) << QString::fromUtf8(e.what()) << Qt::endl;
        return 2;
    }
}
