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
#include "platform/signals/ending_signals.h"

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
            err() << "ovren-consolidate: " << QStringLiteral("仕訳の採番を元に戻せませんでした: ") << messageOf(e) << Qt::endl;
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
        err() << "ovren-consolidate: " << QStringLiteral("親のトランザクションが使用中です。何も変更していません") << Qt::endl;
        return false;
    }
    std::optional<JournalNumbering> numbering;
    QString step, failure;
    QStringList causes;
    try {
        numbering.emplace(tr);
        const QString cleared = clearAll ? QString() : branch;
        step = QStringLiteral("親のクリア") +
               (cleared.isEmpty() ? QString() : QStringLiteral("（部門 %1）").arg(cleared));
        out() << step << "\n" << Qt::flush;
        ctl.DataGassanClear(cleared, kind); // answers true or raises
        for (const QString& child : children) {
            step = QStringLiteral("子 %1（%2）").arg(QFileInfo(child).fileName(), child);
            out() << QStringLiteral("加算: ") << child << "\n";
            const bool added = ctl.DataGassan(branch, QFileInfo(child).fileName(), child, kind);
            printLog(ctl);
            if (!added) {
                failure = step + QStringLiteral(" を加えられませんでした");
                causes = causesOf(ctl, true);
                break;
            }
        }
        if (failure.isEmpty()) {
            run.Commit();
            return true;
        }
    } catch (const platform::EndedBySignal&) {
        // Stopped, not failed: only the stop line, which the tool says at its end.
    } catch (const std::exception& e) {
        printLog(ctl);
        failure = step.isEmpty() ? QStringLiteral("合算を始められませんでした") : step + QStringLiteral(" で失敗しました");
        // The log's errors, then the engine's or the system's own words.
        causes = causesOf(ctl, false) << messageOf(e);
    }
    // A signal stopped the run or not: the rollback and the numbering are put back whole.
    const platform::EndingCleanup cleanup;
    run.Rollback();
    if (!failure.isEmpty()) err() << "ovren-consolidate: " << failure << (causes.isEmpty() ? "\n" : ":\n");
    for (const QString& cause : causes) err() << "  " << cause << "\n";
    const bool restored = !numbering || numbering->Restore();
    err() << "ovren-consolidate: " << QStringLiteral("合算を元に戻しました")
          << (restored ? QStringLiteral("。親は合算の前のままです") : QString()) << Qt::endl;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // A signal waits until the tool's handlers are in place (and in every thread started before).
    platform::holdEndingSignals();
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovren-consolidate"));

    QCommandLineParser parser;
    const QCommandLineOption rootOption(QStringLiteral("root"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QString(), QStringLiteral("FOLDER"));
    const QCommandLineOption childOption(QStringLiteral("child"), QString(), QStringLiteral("FOLDER"));
    const QCommandLineOption branchOption(QStringLiteral("branch"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption clearAllOption(QStringLiteral("clear-all"));
    const QCommandLineOption currentOption(QStringLiteral("current-period"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QString(), QStringLiteral("PATH"));
    parser.addOptions({rootOption, operatorOption, dataOption, childOption, branchOption, clearAllOption, currentOption,
                       outputOption});
    const QString usage =
        QStringLiteral("使い方: ovren-consolidate --operator コード --data 親フォルダ --child フォルダ [--child フォルダ ...]\n"
                       "                         [--branch コード [--clear-all]] [--current-period] [--root フォルダ]\n"
                       "                         [--output パス]\n"
                       "\n"
                       "合算の親データをクリアして子の金額と仕訳を加え、親の中間ファイルを作ります。\n"
                       "終了状態: 0 作成した、1 案内のメッセージで止まった、2 失敗（元に戻した合算、コマンドラインの誤り）。\n"
                       "\n"
                       "  --root フォルダ     設定のルート（既定: OVREN_SETTINGS_ROOT）\n"
                       "  --operator コード   オペレータコード\n"
                       "  --data フォルダ     親の会社データのフォルダ\n"
                       "  --child フォルダ    子のデータのフォルダ（子ごとに繰り返します）\n"
                       "  --branch コード     子を加える親の部門（既定: データ全体）\n"
                       "  --clear-all         指定した部門だけでなく親全体をクリアします。\n"
                       "  --current-period    当期だけを移します（前年以前はそのまま）。\n"
                       "  --output パス       親の中間ファイルの出力ファイル\n") +
        platform::cli::helpAndVersionLines();
    if (const auto answered = platform::cli::parse(parser, app.arguments(), usage)) return *answered;
    const auto usageRefused = [&usage](const QString& message) {
        static_assert(exportdriver::Failed == platform::cli::UsageRefused);
        return platform::cli::refuse(message, usage);
    };
    if (!parser.positionalArguments().isEmpty())
        return usageRefused(QStringLiteral("余分な引数です: %1").arg(parser.positionalArguments().first()));
    platform::installEndingSignals(platform::EndingMode::Headless);

    exportdriver::Options options;
    options.root = parser.value(rootOption);
    bool ok = false;
    options.operatorCode = parser.value(operatorOption).toInt(&ok);
    if (!ok || options.operatorCode < 0) return usageRefused(QStringLiteral("--operator コードを指定してください"));
    options.dataFolder = parser.value(dataOption);
    if (options.dataFolder.isEmpty()) return usageRefused(QStringLiteral("--data フォルダを指定してください"));
    QStringList children;
    for (const QString& child : parser.values(childOption)) {
        if (!QFileInfo(child).isDir()) return usageRefused(QStringLiteral("子のデータのフォルダ %1 がありません").arg(child));
        children << QDir::cleanPath(QFileInfo(child).absoluteFilePath());
    }
    if (children.isEmpty()) return usageRefused(QStringLiteral("--child フォルダを一つ以上指定してください"));
    options.output = parser.value(outputOption);
    const QString branch = parser.value(branchOption);
    const auto kind = parser.isSet(currentOption) ? TGassanDataCtl::mqgkDataGassanTouki : TGassanDataCtl::mqgkDataGassan;
    const bool clearAll = parser.isSet(clearAllOption);
    options.afterOpen = [&] { return consolidate(children, branch, clearAll, kind); };

    const exportdriver::Result result = exportdriver::run(options);
    out() << exportdriver::writtenLine(result);
    out() << Qt::flush;
    return platform::finishHeadlessRun(result.exitCode);
}
