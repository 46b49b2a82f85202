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

int usage(const QString& message, const QCommandLineParser& parser) {
    static_assert(exportdriver::Failed == platform::cli::UsageRefused);
    return platform::cli::refuse(parser, message);
}

bool readInt(const QString& text, int low, int high, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

int main(int argc, char* argv[]) {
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
    parser.setApplicationDescription(QStringLiteral(
        "Writes the intermediate file of a company data set the way the wizard's Finish does and "
        "prints the time of each phase."));
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("Settings root (default: OVREN_SETTINGS_ROOT)."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"), QStringLiteral("Operator code."),
                                            QStringLiteral("CODE"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Company data folder."),
                                        QStringLiteral("FOLDER"));
    const QCommandLineOption dataRecOption(QStringLiteral("data-rec"),
                                           QStringLiteral("Data-list record number of the company data."),
                                           QStringLiteral("N"));
    const QCommandLineOption toOption(
        QStringLiteral("to"),
        QStringLiteral("Last period button, 0-based (0..15; up to 7 the first half-year, from 8 the "
                       "year). Default: the end of the fiscal year."),
        QStringLiteral("N"));
    const QCommandLineOption taxOption(QStringLiteral("tax"),
                                       QStringLiteral("Tax mode: included or excluded (default: the "
                                                      "company's setting)."),
                                       QStringLiteral("MODE"));
    const QCommandLineOption outputOption(
        QStringLiteral("output"),
        QStringLiteral("Output file (stand-alone default: the path remembered from the last run)."),
        QStringLiteral("PATH"));
    const QCommandLineOption functionOption(
        QStringLiteral("function"),
        QStringLiteral("The host's function number (default 0: stand-alone)."), QStringLiteral("N"),
        QStringLiteral("0"));
    const QCommandLineOption equityOption(
        QStringLiteral("equity"),
        QStringLiteral("Statement of changes in net assets: yes or no (default: the stored choice)."),
        QStringLiteral("yes|no"));
    const QCommandLineOption ledgerOption(
        QStringLiteral("ledger"), QStringLiteral("General ledger: yes or no (default: the stored choice)."),
        QStringLiteral("yes|no"));
    parser.addOptions({rootOption, operatorOption, dataOption, dataRecOption, toOption, taxOption,
                       equityOption, ledgerOption, outputOption, functionOption});
    if (const auto answered = platform::cli::parse(parser, app.arguments())) return *answered;
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()), parser);

    exportdriver::Options options;
    options.root = parser.value(rootOption);
    if (!readInt(parser.value(operatorOption), 0, 99999999, options.operatorCode))
        return usage(QStringLiteral("--operator CODE is required"), parser);
    options.dataFolder = parser.value(dataOption);
    if (parser.isSet(dataRecOption) && !readInt(parser.value(dataRecOption), 1, 2147483647, options.dataRec))
        return usage(QStringLiteral("--data-rec needs a record number"), parser);
    if (options.dataFolder.isEmpty() == !parser.isSet(dataRecOption))
        return usage(QStringLiteral("give either --data FOLDER or --data-rec N"), parser);
    if (parser.isSet(toOption) && !readInt(parser.value(toOption), 0, 15, options.lastPeriod))
        return usage(QStringLiteral("--to needs a period button from 0 to 15"), parser);
    if (parser.isSet(taxOption)) {
        const QString tax = parser.value(taxOption);
        if (tax == QLatin1String("included"))
            options.taxMode = 0;
        else if (tax == QLatin1String("excluded"))
            options.taxMode = 1;
        else
            return usage(QStringLiteral("--tax is included or excluded"), parser);
    }
    const auto yesNo = [&](const QCommandLineOption& option, int& value) {
        if (!parser.isSet(option))
            return true;
        const QString v = parser.value(option);
        value = v == QLatin1String("yes") ? 1 : v == QLatin1String("no") ? 0 : -2;
        return value >= 0;
    };
    if (!yesNo(equityOption, options.equityStatement))
        return usage(QStringLiteral("--equity is yes or no"), parser);
    if (!yesNo(ledgerOption, options.generalLedger))
        return usage(QStringLiteral("--ledger is yes or no"), parser);
    options.output = parser.value(outputOption);
    if (!readInt(parser.value(functionOption), 0, 2147483647, options.functionId))
        return usage(QStringLiteral("--function needs a function number of 0 or more"), parser);

    const exportdriver::Result result = exportdriver::run(options);
    std::chrono::nanoseconds total{};
    for (const auto& phase : result.phases) {
        // Sub-phases of the data node are indented and not added twice.
        const bool part = phase.name.startsWith(QLatin1String("data node:"));
        if (!part)
            total += phase.time;
        out() << (part ? "    " : "  ") << qSetFieldWidth(part ? 38 : 40) << Qt::left << phase.name
              << qSetFieldWidth(10) << Qt::right
              << QString::number(std::chrono::duration<double, std::milli>(phase.time).count(), 'f', 1)
              << qSetFieldWidth(0) << " ms\n";
    }
    out() << "  " << qSetFieldWidth(40) << Qt::left << "total" << qSetFieldWidth(10) << Qt::right
          << QString::number(std::chrono::duration<double, std::milli>(total).count(), 'f', 1)
          << qSetFieldWidth(0) << " ms\n";
    if (result.exitCode == exportdriver::Created)
        out() << "written: " << result.outputPath << "\n";
    out() << Qt::flush;
    return result.exitCode;
}
