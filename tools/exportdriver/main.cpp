// ovren-export --operator CODE (--data FOLDER | --data-rec N) [--root DIR] [--to N]
//              [--tax included|excluded] [--equity yes|no] [--ledger yes|no] [--output PATH]
//              [--function N]
//
// Writes the intermediate file of a company data set as the wizard's Finish does, and prints
// where the time went. The settings root is DIR, else OVREN_SETTINGS_ROOT.
//
// Exit status: 0 the file was written, 1 stopped with an information message, 2 failed (also
// for a bad command line), as the shell reports to its host.
#include "ExportDriver.h"
#include "platform/cli/command_line.h"
#include "platform/signals/ending_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

#include <sys/resource.h>

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

bool readInt(const QString& text, int low, int high, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

int main(int argc, char* argv[]) {
    // A signal waits until the tool's handlers are in place (and in every thread started before).
    platform::holdEndingSignals();
    // Past a file-size limit a write is to fail with EFBIG and end the run with its message and
    // exit status, not kill the process (as SIGXFSZ does) wherever it happens to be writing.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The embedded engine maps its lock file and dies of SIGBUS when that file cannot grow, so a
    // limit too small for the engine's own files ends the run here, with a message.
    constexpr rlim_t leastFileSize = rlim_t(64) << 20;
    if (rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                        limit.rlim_cur < leastFileSize) {
        QTextStream(stderr) << QStringLiteral("ファイルサイズの上限(%1バイト)が小さすぎるため処理を開始できません。\n"
                                              "上限を%2バイト以上にしてから実行してください。\n"
                                              "中間ファイルの作成に失敗しました。\n")
                                   .arg(quint64(limit.rlim_cur))
                                   .arg(quint64(leastFileSize))
                            << Qt::flush;
        return exportdriver::Failed;
    }
    QCoreApplication::setApplicationName(QStringLiteral("ovren-export"));

    QCommandLineParser parser;
    const QCommandLineOption rootOption(QStringLiteral("root"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QString(), QStringLiteral("FOLDER"));
    const QCommandLineOption dataRecOption(QStringLiteral("data-rec"), QString(), QStringLiteral("N"));
    const QCommandLineOption toOption(QStringLiteral("to"), QString(), QStringLiteral("N"));
    const QCommandLineOption taxOption(QStringLiteral("tax"), QString(), QStringLiteral("MODE"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption functionOption(QStringLiteral("function"), QString(), QStringLiteral("N"),
                                            QStringLiteral("0"));
    const QCommandLineOption equityOption(QStringLiteral("equity"), QString(), QStringLiteral("yes|no"));
    const QCommandLineOption ledgerOption(QStringLiteral("ledger"), QString(), QStringLiteral("yes|no"));
    parser.addOptions({rootOption, operatorOption, dataOption, dataRecOption, toOption, taxOption,
                       equityOption, ledgerOption, outputOption, functionOption});
    const QString usage =
        QStringLiteral("使い方: ovren-export --operator コード (--data フォルダ | --data-rec N) [--root フォルダ] [--to N]\n"
                       "                    [--tax included|excluded] [--equity yes|no] [--ledger yes|no]\n"
                       "                    [--output パス] [--function N]\n"
                       "\n"
                       "会社データの中間ファイルをウィザードの[完了]と同じように作り、段階ごとの時間を表示します。\n"
                       "終了状態: 0 作成した、1 案内のメッセージで止まった、2 失敗（コマンドラインの誤りも）。\n"
                       "\n"
                       "  --root フォルダ         設定のルート（既定: OVREN_SETTINGS_ROOT）\n"
                       "  --operator コード       オペレータコード\n"
                       "  --data フォルダ         会社データのフォルダ\n"
                       "  --data-rec N            会社データのデータ一覧のレコード番号\n"
                       "  --to N                  最後の期間ボタン、0 から（0..15。7 までは上期、8 からは通期）。\n"
                       "                          既定: 事業年度の終わり\n"
                       "  --tax included|excluded 消費税の計算区分: 税込み・税抜き（既定: 会社の設定）\n"
                       "  --equity yes|no         株主資本等変動計算書（既定: 保存された選択）\n"
                       "  --ledger yes|no         総勘定元帳（既定: 保存された選択）\n"
                       "  --output パス           出力ファイル（単独起動の既定: 前回のパス）\n"
                       "  --function N            ホストの機能番号（既定 0: 単独起動）\n") +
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
    if (!readInt(parser.value(operatorOption), 0, 99999999, options.operatorCode))
        return usageRefused(QStringLiteral("--operator コードを指定してください"));
    options.dataFolder = parser.value(dataOption);
    if (parser.isSet(dataRecOption) && !readInt(parser.value(dataRecOption), 1, 2147483647, options.dataRec))
        return usageRefused(QStringLiteral("--data-rec にはレコード番号を指定してください"));
    if (options.dataFolder.isEmpty() == !parser.isSet(dataRecOption))
        return usageRefused(QStringLiteral("--data フォルダか --data-rec N のどちらか一方を指定してください"));
    if (parser.isSet(toOption) && !readInt(parser.value(toOption), 0, 15, options.lastPeriod))
        return usageRefused(QStringLiteral("--to には 0 から 15 の期間ボタンを指定してください"));
    if (parser.isSet(taxOption)) {
        const QString tax = parser.value(taxOption);
        if (tax == QLatin1String("included"))
            options.taxMode = 0;
        else if (tax == QLatin1String("excluded"))
            options.taxMode = 1;
        else
            return usageRefused(QStringLiteral("--tax は included か excluded です"));
    }
    const auto yesNo = [&](const QCommandLineOption& option, int& value) {
        if (!parser.isSet(option))
            return true;
        const QString v = parser.value(option);
        value = v == QLatin1String("yes") ? 1 : v == QLatin1String("no") ? 0 : -2;
        return value >= 0;
    };
    if (!yesNo(equityOption, options.equityStatement))
        return usageRefused(QStringLiteral("--equity は yes か no です"));
    if (!yesNo(ledgerOption, options.generalLedger))
        return usageRefused(QStringLiteral("--ledger は yes か no です"));
    options.output = parser.value(outputOption);
    if (!readInt(parser.value(functionOption), 0, 2147483647, options.functionId))
        return usageRefused(QStringLiteral("--function には 0 以上の機能番号を指定してください"));

    const exportdriver::Result result = exportdriver::run(options);
    out() << exportdriver::phaseReport(result) << exportdriver::writtenLine(result);
    out() << Qt::flush;
    // Whenever a signal comes, also once the file is made and the report out: the file stays,
    // the run ends as a signal ends it, and the stop line is said last.
    return platform::finishHeadlessRun(result.exitCode);
}
