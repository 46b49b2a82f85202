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
    if (!AArgument.startsWith(QLatin1Char('-')) || AArgument.size() < 2) return false;
    bool number = false;
    AArgument.toDouble(&number);
    return !number;
}

} // namespace

QString programName(const QString& AArgument0) { return QFileInfo(AArgument0).fileName(); }

int printVersion(const QString& AName) {
    QTextStream(stdout) << AName << ' ' << OVREN_VERSION << Qt::endl;
    return 0;
}

int refuse(const QString& AName, const QString& AMessage, const QString& AUsageLine) {
    QTextStream(stderr) << AName << ": " << AMessage << '\n' << firstLine(AUsageLine) << Qt::endl;
    return UsageRefused;
}

int refuse(const QCommandLineParser& AParser, const QString& AMessage) {
    const QStringList args = QCoreApplication::arguments();
    return refuse(nameOf(args), AMessage, AParser.helpText());
}

std::optional<int> parse(QCommandLineParser& AParser, const QStringList& AArguments) {
    AParser.addHelpOption();
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Displays version information."));
    AParser.addOption(version);
    if (!AParser.parse(AArguments)) return refuse(nameOf(AArguments), AParser.errorText(), AParser.helpText());
    if (AParser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << AParser.helpText() << Qt::flush;
        return 0;
    }
    if (AParser.isSet(version)) return printVersion(nameOf(AArguments));
    return std::nullopt;
}

std::optional<int> answerHelpAndVersion(const QStringList& AArguments, const QString& AUsage) {
    for (const QString& a : AArguments.mid(1)) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << AUsage << Qt::flush;
            return 0;
        }
        if (a == QLatin1String("--version")) return printVersion(nameOf(AArguments));
    }
    return std::nullopt;
}

std::optional<int> answer(const QStringList& AArguments, const QString& AUsage, const QStringList& AKnown,
                          const QString& AUnknown) {
    if (const auto answered = answerHelpAndVersion(AArguments, AUsage)) return answered;
    for (const QString& a : AArguments.mid(1))
        if (isOption(a) && !AKnown.contains(a))
            return refuse(nameOf(AArguments), AUnknown.arg(a), AUsage);
    return std::nullopt;
}

} // namespace platform::cli
