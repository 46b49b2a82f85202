#pragma once
// What every program of ours answers on its command line, the same way: --help prints the usage
// on standard output and --version the program's name and version (both exit 0); an unknown
// option or a bad value prints the complaint and the usage line on standard error and exits with
// UsageRefused.
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

namespace platform::cli {

constexpr int UsageRefused = 2;

// The name the program is called by: the file name of argument 0.
QString programName(const QString& AArgument0);

// "NAME VERSION" on standard output; 0.
int printVersion(const QString& AName);

// "NAME: MESSAGE" and the usage line (the first line of AUsage) on standard error; UsageRefused.
int refuse(const QString& AName, const QString& AMessage, const QString& AUsage);
// The same with the parser's own usage line.
int refuse(const QCommandLineParser& AParser, const QString& AMessage);

// Adds --help and --version to AParser and parses AArguments (argument 0 first). The exit status
// when the program ends here (help, version, a refused option), nothing when it goes on.
std::optional<int> parse(QCommandLineParser& AParser, const QStringList& AArguments);

// Answers --help and --version for a program that reads its own arguments: AUsage (whose first
// line is the usage line) is the help. Nothing when the program goes on.
std::optional<int> answerHelpAndVersion(const QStringList& AArguments, const QString& AUsage);

// The same, and any other argument starting with "-" that AKnown does not name is refused with
// AUnknown (%1 the argument).
std::optional<int> answer(const QStringList& AArguments, const QString& AUsage, const QStringList& AKnown = {},
                          const QString& AUnknown = QStringLiteral("unknown option %1"));

} // namespace platform::cli
