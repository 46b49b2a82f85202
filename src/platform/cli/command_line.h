#pragma once
// What every program of ours answers on its command line, the same way and in Japanese: --help
// prints the program's usage on standard output and --version the program's name and version
// (both exit 0); an unknown option or a bad value prints "NAME: COMPLAINT" and the usage line on
// standard error and exits with UsageRefused. NAME is the file name the program was called by.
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

// The complaint about an option the program does not know, in the one wording of every program.
QString unknownOption(const QString& AOption);

// The usage's lines for --help and --version, which every program ends its option list with.
QString helpAndVersionLines();

// "NAME: MESSAGE" and the usage line (the first line of AUsage) on standard error; UsageRefused.
int refuse(const QString& AName, const QString& AMessage, const QString& AUsage);
// The same with the name of the running application.
int refuse(const QString& AMessage, const QString& AUsage);

// Adds --help and --version to AParser and parses AArguments (argument 0 first); AUsage (whose
// first line is the usage line) is the help. The exit status when the program ends here (help,
// version, a refused option), nothing when it goes on.
std::optional<int> parse(QCommandLineParser& AParser, const QStringList& AArguments, const QString& AUsage);

// Answers --help and --version for a program that reads its own arguments: AUsage (whose first
// line is the usage line) is the help. Nothing when the program goes on.
std::optional<int> answerHelpAndVersion(const QStringList& AArguments, const QString& AUsage);

// The same, and any other argument starting with "-" that AKnown does not name is refused.
std::optional<int> answer(const QStringList& AArguments, const QString& AUsage, const QStringList& AKnown = {});

// Drops Qt's warning that XDG_RUNTIME_DIR is not set (a tool run from a plain shell, cron or a
// build): Qt then uses a private folder of its own, and the English line tells the tool's user
// nothing. Every other message goes on to the handler installed before. Call early in main().
void dropRuntimeFolderWarning();

} // namespace platform::cli
