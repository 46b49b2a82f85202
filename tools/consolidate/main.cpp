// ovren-consolidate --operator CODE --data PARENT --child FOLDER [--child FOLDER ...]
//                   [--branch CODE [--clear-all]] [--current-period] [--root DIR] [--output PATH]
//
// Runs a consolidation on the parent company data PARENT as its control does: the parent's figures
// and journals of the branch (the whole data set without --branch or with --clear-all) are
// cleared, then each child data folder is checked and added into the branch in the order given;
// every entry of the processing log is printed. The clear and all children are one unit of work:
// it is committed only when every child was added; otherwise it is rolled back, leaving the
// parent as it was, and the failing child and its causes are named. Then the parent's
// intermediate file is made as the wizard's Finish does (the export driver's road). The settings
// root is DIR, else OVREN_SETTINGS_ROOT.
//
// Exit status: 0 the file was written, 1 stopped with an information message, 2 failed (a
// consolidation that failed and was rolled back, a bad command line).
#include "ExportDriver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <csignal>
#include <optional>

#include "consolidation/z5GassanSyori.h"
#include "core/DataModule.h"
#include "platform/cli/command_line.h"
#include "platform/ibx/ibx.h"

namespace {

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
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

// Why a child was not added: the log's errors; of a run that ended on its own (`closed`), without
// the closing entry, which only says that the run failed, when there is more to say.
QStringList causesOf(const TGassanDataCtl& ctl, bool closed) {
    QStringList causes;
    for (const TTevalonSyoriInfo& e : ctl.GassanLog())
        if (e.StatusType == mqstError) causes << e.Text;
    if (closed && causes.size() > 1) causes.removeLast();
    return causes;
}

QString messageOf(const std::exception& e) {
    if (const auto* db = dynamic_cast<const EIBError*>(&e)) return db->Message();
    return QString::fromLocal8Bit(e.what());
}

// The journal numbering generators are outside any transaction: the clear's resets would outlive
// the rollback of a failed run and number new journals anew. Their values are noted before the
// run and put back after a rollback.
class JournalNumbering {
public:
    explicit JournalNumbering(TIBTransaction& ATr) : tr_(ATr) {
        TIBSQL names(ATr.DefaultDatabase(), &ATr);
        names.SetSQL(QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                    "WHERE RDB$GENERATOR_NAME STARTING WITH 'SIWAKE' AND COALESCE(RDB$SYSTEM_FLAG, 0)=0"));
        QStringList found;
        for (names.ExecQuery(); !names.Eof(); names.Next()) found << names.Fields(0).AsString();
        names.Close();
        // A name cannot be bound: only plain journal generator names are used.
        static const QRegularExpression plain(QStringLiteral("^SIWAKE[A-Z0-9_]*_GEN$"));
        for (const QString& name : found) {
            if (!plain.match(name).hasMatch()) continue;
            TIBSQL q(ATr.DefaultDatabase(), &ATr);
            q.SetSQL(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(name));
            q.ExecQuery();
            values_.append({name, q.Fields(0).AsInt64()});
            q.Close();
        }
    }

    // False when some could not be put back.
    bool Restore() noexcept {
        try {
            TransactionScope scope(tr_);
            TIBSQL q(tr_.DefaultDatabase(), &tr_);
            for (const auto& [name, value] : values_) {
                q.SetSQL(QStringLiteral("SET GENERATOR %1 TO %2").arg(name).arg(value));
                q.ExecQuery();
                q.Close();
            }
            scope.Commit();
            return true;
        } catch (const std::exception& e) {
            err() << "ovren-consolidate: the journal numbering could not be put back: " << messageOf(e) << Qt::endl;
            return false;
        }
    }

private:
    TIBTransaction& tr_;
    QList<std::pair<QString, qint64>> values_;
};

// Clears the parent and adds every child in one unit of work on the parent: committed when every
// child was added, otherwise rolled back (after saying which step failed and why).
bool consolidate(const QStringList& children, const QString& branch, bool clearAll,
                 TGassanDataCtl::TMqGassanKbn kind) {
    TGassanDataCtl ctl;
    TIBTransaction& tr = DM->IBTransactionDAT;
    TransactionScope run(tr);
    if (!run.Started()) {
        // Only a transaction of its own can be rolled back whole.
        err() << "ovren-consolidate: the parent's transaction is already in use; nothing was changed" << Qt::endl;
        return false;
    }
    std::optional<JournalNumbering> numbering;
    QString step, failure;
    QStringList causes;
    try {
        numbering.emplace(tr);
        const QString cleared = clearAll ? QString() : branch;
        step = QStringLiteral("clearing the parent") +
               (cleared.isEmpty() ? QString() : QStringLiteral(" (branch %1)").arg(cleared));
        out() << step << "\n" << Qt::flush;
        ctl.DataGassanClear(cleared, kind); // answers true or raises
        for (const QString& child : children) {
            step = QStringLiteral("child %1 (%2)").arg(QFileInfo(child).fileName(), child);
            out() << "adding " << child << "\n";
            const bool added = ctl.DataGassan(branch, QFileInfo(child).fileName(), child, kind);
            printLog(ctl);
            if (!added) {
                failure = step + QStringLiteral(" could not be added");
                causes = causesOf(ctl, true);
                break;
            }
        }
        if (failure.isEmpty()) {
            run.Commit();
            return true;
        }
    } catch (const std::exception& e) {
        printLog(ctl);
        failure = step.isEmpty() ? QStringLiteral("the run could not start") : step + QStringLiteral(" failed");
        // The log's errors, then the engine's or the system's own words.
        causes = causesOf(ctl, false) << messageOf(e);
    }
    run.Rollback();
    err() << "ovren-consolidate: " << failure << ":\n";
    for (const QString& cause : causes) err() << "  " << cause << "\n";
    const bool restored = !numbering || numbering->Restore();
    err() << "ovren-consolidate: the run was rolled back"
          << (restored ? ": the parent is as it was before the run" : QString()) << Qt::endl;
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
