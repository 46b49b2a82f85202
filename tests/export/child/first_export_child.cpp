// A first exporter of a company in a process of its own, for the test of several at once:
//
//   first_export_child DATABASE FOLDER
//
// Opens DATABASE (a connection string of the private server) as the program opens a company,
// prints "ready", waits for a line on its standard input, then builds the export's data node of
// the whole year as the wizard's Finish does; FOLDER takes its temporary files and logs. Exit
// status: 0 built, 1 failed (the export's text and every box shown on stderr), 2 wrong use.
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>

#include "DemoCompanyTestSupport.h"

namespace {

// Every box goes to stderr, for the test to show.
class BoxesToStderr final : public IMessageService {
public:
    BoxesToStderr() : previous_(SetMessageService(this)) {}
    ~BoxesToStderr() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        QTextStream(stderr) << MessageText(rec) << Qt::endl;
        ++shown;
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        QTextStream(stderr) << rec.MainCaption << Qt::endl;
        ++shown;
        return mrOk;
    }
    int shown = 0;

private:
    IMessageService* previous_;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: first_export_child DATABASE FOLDER" << Qt::endl;
        return 2;
    }
    try {
        SysDef.TEMP = args.at(2);
        SysDef.LOG = args.at(2);
        SysDef.ROOT = args.at(2);
        SysDef.NengoSwitch = 0;
        SetDefaultGengo();
        TDM dm;
        dm.IBDatabaseDAT.DatabaseName = args.at(1);
        dm.IBDatabaseDAT.Params = subtreetest::connectionParams();
        dm.IBDatabaseDAT.Open();
        if (!dm.fnGetAccInfo())
            return 1;
        InitStatementLines(AccInf.DATATYPE == 3 ? 1 : 0);
        BoxesToStderr boxes;
        pcOvRendoIniFromStore();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 2;
        const auto exp = demotest::yearExport();
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        try {
            exp->SetDataNode(doc);
        } catch (const EDataExportError& e) {
            QTextStream(stderr) << e.ShowText() << Qt::endl;
            return 1;
        }
        return boxes.shown == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << Qt::endl;
        return 1;
    }
}
