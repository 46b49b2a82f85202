// ovren-consolidate --operator CODE --data PARENT --child FOLDER [--child FOLDER ...]
//                   [--branch CODE [--clear-all]] [--current-period] [--root DIR] [--output PATH]
//
// Runs a consolidation on the parent company data PARENT as its control does: the parent's figures
// and journals of the branch (the whole data set without --branch or with --clear-all) are
// cleared, then each child data folder is checked and added into the branch in the order given; every entry of the processing log is
// printed. When every run succeeded, the parent's intermediate file is made as the wizard's Finish
// does (the export driver's road). The settings root is DIR, else OVREN_SETTINGS_ROOT.
//
// Exit status: 0 the file was written, 1 stopped with an information message, 2 failed (a
// consolidation run that failed or raised, a bad command line).
#include "ExportDriver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>

#include "consolidation/z5GassanSyori.h"
#include "platform/cli/command_line.h"
#include "platform/ibx/ibx.h"

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

int usage(const QString& message, const QCommandLineParser& parser) {
    QTextStream(stderr) << "ovren-consolidate: " << message << "\n\n" << parser.helpText() << Qt::flush;
    return exportdriver::Failed;
}

void printLog(const TGassanDataCtl& ctl) {
    for (const TTevalonSyoriInfo& e : ctl.GassanLog())
        out() << "  [" << e.StatusCode << "] " << e.Text << "\n";
    out() << Qt::flush;
}

// Clears the parent and adds every child; false (after saying why) when any step failed.
bool consolidate(const QStringList& children, const QString& branch, bool clearAll,
                 TGassanDataCtl::TMqGassanKbn kind) {
    TGassanDataCtl ctl;
    try {
        const QString cleared = clearAll ? QString() : branch;
        out() << "clearing the parent" << (cleared.isEmpty() ? QString() : QStringLiteral(" (branch %1)").arg(cleared))
              << "\n";
        if (!ctl.DataGassanClear(cleared, kind)) return false;
        for (const QString& child : children) {
            out() << "adding " << child << "\n";
            const bool added = ctl.DataGassan(branch, QFileInfo(child).fileName(), child, kind);
            printLog(ctl);
            if (!added) return false;
        }
        return true;
    } catch (const platform::ibx::EIBError& e) {
        printLog(ctl);
        QTextStream(stderr) << "ovren-consolidate: the run failed and changed nothing of the parent: " << e.Message()
                            << Qt::endl;
    } catch (const std::exception& e) {
        printLog(ctl);
        QTextStream(stderr) << "ovren-consolidate: the run failed and changed nothing of the parent: "
                            << QString::fromLocal8Bit(e.what()) << Qt::endl;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovren-consolidate"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Clears a consolidated parent, adds its children's figures and journals, and writes the "
        "parent's intermediate file."));
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("Settings root (default: OVREN_SETTINGS_ROOT)."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"), QStringLiteral("Operator code."),
                                            QStringLiteral("CODE"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("The parent's company data folder."),
                                        QStringLiteral("FOLDER"));
    const QCommandLineOption childOption(QStringLiteral("child"),
                                         QStringLiteral("A child's data folder (repeat for each child)."),
                                         QStringLiteral("FOLDER"));
    const QCommandLineOption branchOption(QStringLiteral("branch"),
                                          QStringLiteral("The parent's branch the children go into (default: "
                                                         "the whole data set)."),
                                          QStringLiteral("CODE"));
    const QCommandLineOption clearAllOption(QStringLiteral("clear-all"),
                                            QStringLiteral("Clear the whole parent, not only the branch given."));
    const QCommandLineOption currentOption(QStringLiteral("current-period"),
                                           QStringLiteral("Transfer the current period only (earlier years stay)."));
    const QCommandLineOption outputOption(QStringLiteral("output"),
                                          QStringLiteral("Output file of the parent's intermediate file."),
                                          QStringLiteral("PATH"));
    parser.addOptions({rootOption, operatorOption, dataOption, childOption, branchOption, clearAllOption, currentOption,
                       outputOption});
    if (const auto answered = platform::cli::parse(parser, app.arguments())) return *answered;
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()), parser);

    exportdriver::Options options;
    options.root = parser.value(rootOption);
    bool ok = false;
    options.operatorCode = parser.value(operatorOption).toInt(&ok);
    if (!ok || options.operatorCode < 0) return usage(QStringLiteral("--operator CODE is required"), parser);
    options.dataFolder = parser.value(dataOption);
    if (options.dataFolder.isEmpty()) return usage(QStringLiteral("--data FOLDER is required"), parser);
    QStringList children;
    for (const QString& child : parser.values(childOption)) {
        if (!QFileInfo(child).isDir()) return usage(QStringLiteral("no child data folder %1").arg(child), parser);
        children << QDir::cleanPath(QFileInfo(child).absoluteFilePath());
    }
    if (children.isEmpty()) return usage(QStringLiteral("give at least one --child FOLDER"), parser);
    options.output = parser.value(outputOption);
    const QString branch = parser.value(branchOption);
    const auto kind = parser.isSet(currentOption) ? TGassanDataCtl::mqgkDataGassanTouki : TGassanDataCtl::mqgkDataGassan;
    const bool clearAll = parser.isSet(clearAllOption);
    options.afterOpen = [&] { return consolidate(children, branch, clearAll, kind); };

    const exportdriver::Result result = exportdriver::run(options);
    if (result.exitCode == exportdriver::Created) out() << "written: " << result.outputPath << "\n";
    out() << Qt::flush;
    return result.exitCode;
}
