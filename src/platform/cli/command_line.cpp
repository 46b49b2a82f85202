/*
 * Turns a program's arguments into an exit status, or into an empty optional when the program
 * should go on. parse() takes the route through QCommandLineParser and rewords its errors, while
 * answer() and answerHelpAndVersion() scan the strings directly. Both routes finish in the same
 * printVersion() and refuse(), so output and status agree. Apart from this,
 * dropRuntimeFolderWarning() puts a filter in front of the current Qt message handler and keeps
 * that handler in a global for the filter to call.
 */
#include "platform/cli/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace platform::cli {

namespace {

QString firstLine(const QString& AText) { return AText.section(QLatin1Char('\n'), 0, 0); }

QString nameOf(const QStringList& AArguments) {
    return AArguments.isEmpty() ? QCoreApplication::applicationName() : programName(AArguments.first());
}

// "-5" is a value, not an option.
bool isOption(const QString& AArgument) {
    // A lone "-" counts as a value too.
    if (!AArgument.startsWith(QLatin1Char('-')) || AArgument.size() < 2) return false;
    bool number = false;
    AArgument.toDouble(&number);
    return !number;
}

// The option a parser's complaint names between quotes, with its dashes as it was given.
QString quotedIn(const QString& AText) {
    // Takes the outermost quotes, so an option that itself contains a quote stays whole; without a
    // pair the full text comes back.
    const qsizetype first = AText.indexOf(QLatin1Char('\''));
    const qsizetype last = AText.lastIndexOf(QLatin1Char('\''));
    return first >= 0 && last > first ? AText.mid(first + 1, last - first - 1) : AText;
}

// The parser lists unknown names without dashes: "x" becomes "-x" and "foo" becomes "--foo".
QString dashed(const QString& AName) {
    return AName.size() == 1 ? QStringLiteral("-") + AName : QStringLiteral("--") + AName;
}

// The parser's complaint in the programs' own words.
QString complaintOf(const QCommandLineParser& AParser) {
    if (!AParser.unknownOptionNames().isEmpty()) return unknownOption(dashed(AParser.unknownOptionNames().first()));
    const QString text = AParser.errorText();
    const QString option = quotedIn(text);
    // The parser's text is translated where a program loads Qt's translations: compared with its
    // source in the same translation, so every program words it the same.
    const auto said = [&](const char* ASource) {
        return text == QCoreApplication::translate("QCommandLineParser", ASource).arg(option) ||
               text == QLatin1String(ASource).arg(option);
    };
    if (said("Missing value after '%1'.")) return QStringLiteral("%1 には値が必要です").arg(option);
    if (said("Unexpected value after '%1'.")) return QStringLiteral("%1 は値をとりません").arg(option);
    return QStringLiteral("コマンドラインを読めません: %1").arg(text);
}

} // namespace

QString programName(const QString& AArgument0) { return QFileInfo(AArgument0).fileName(); }

int printVersion(const QString& AName) {
    QTextStream(stdout) << AName << ' ' << OVREN_VERSION << Qt::endl;
    return 0;
}

QString unknownOption(const QString& AOption) { return QStringLiteral("不明なオプションです: %1").arg(AOption); }

QString helpAndVersionLines() {
    return QStringLiteral("  --help     この説明を表示します。\n"
                          "  --version  バージョンを表示します。\n");
}

int refuse(const QString& AName, const QString& AMessage, const QString& AUsage) {
    QTextStream(stderr) << AName << ": " << AMessage << '\n' << firstLine(AUsage) << Qt::endl;
    return UsageRefused;
}

int refuse(const QString& AMessage, const QString& AUsage) {
    // Needs a live QCoreApplication, which holds the argument list.
    return refuse(nameOf(QCoreApplication::arguments()), AMessage, AUsage);
}

std::optional<int> parse(QCommandLineParser& AParser, const QStringList& AArguments, const QString& AUsage) {
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    AParser.addOption(help);
    AParser.addOption(version);
    // QCommandLineParser::parse() only reports errors, where process() would print and exit by
    // itself. Errors come before help here, so "--help --bogus" is refused, while answer() prints
    // the help for it.
    if (!AParser.parse(AArguments)) return refuse(nameOf(AArguments), complaintOf(AParser), AUsage);
    if (AParser.isSet(help)) {
        // No newline is added, so AUsage must bring its own last one.
        QTextStream(stdout) << AUsage << Qt::flush;
        return 0;
    }
    if (AParser.isSet(version)) return printVersion(nameOf(AArguments));
    return std::nullopt;
}

std::optional<int> answerHelpAndVersion(const QStringList& AArguments, const QString& AUsage) {
    // Skips argument 0. The earlier of the two options wins, whereas parse() prefers help in
    // either order.
    for (const QString& a : AArguments.mid(1)) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << AUsage << Qt::flush;
            return 0;
        }
        if (a == QLatin1String("--version")) return printVersion(nameOf(AArguments));
    }
    return std::nullopt;
}

std::optional<int> answer(const QStringList& AArguments, const QString& AUsage, const QStringList& AKnown) {
    if (const auto answered = answerHelpAndVersion(AArguments, AUsage)) return answered;
    // Whole arguments are compared: with only "--out" in AKnown, "--out=x" is refused.
    for (const QString& a : AArguments.mid(1))
        if (isOption(a) && !AKnown.contains(a)) return refuse(nameOf(AArguments), unknownOption(a), AUsage);
    return std::nullopt;
}

namespace {

// Null until the installing call has returned and its result is stored; a message arriving before
// that is written by the filter itself.
QtMessageHandler g_beforeRuntimeFilter = nullptr;

void runtimeFolderFilter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    if (g_beforeRuntimeFilter) {
        g_beforeRuntimeFilter(type, context, message);
        return;
    }
    const QString line = qFormatLogMessage(type, context, message);
    if (!line.isEmpty()) QTextStream(stderr) << line << Qt::endl;
}

} // namespace

void dropRuntimeFolderWarning() {
    // A second installation would get the filter back as the previous handler, and it would then
    // call itself without end.
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_beforeRuntimeFilter = qInstallMessageHandler(runtimeFolderFilter);
}

} // namespace platform::cli
