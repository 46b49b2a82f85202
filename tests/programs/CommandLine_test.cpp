// Every program of the build answers --help and --version and refuses an option it does not
// know, with a usage line and a failure status, before it does any work.
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

ProgramRun run(const QString& AProgram, const QStringList& AArgs, const QString& AFolder) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Whatever a program would touch by mistake lies in the test's folder.
    env.insert(QStringLiteral("HOME"), AFolder);
    env.insert(QStringLiteral("OVREN_SETTINGS_ROOT"), AFolder + QStringLiteral("/root"));
    env.insert(QStringLiteral("OVREN_BENCH_DATA"), AFolder + QStringLiteral("/bench"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(AFolder);
    p.start(AProgram, AArgs);
    // Each answer comes before any work: a program still busy after this long has started it.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << AProgram.toStdString() << " " << AArgs.join(' ').toStdString() << " went on working";
        return {};
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << AProgram.toStdString();
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(CommandLine, EveryProgramAnswersHelpAndVersionAndRefusesAnUnknownOption) {
    const QStringList programs = QString::fromUtf8(OVREN_PROGRAM_FILES).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    ASSERT_GE(programs.size(), 8);
    for (const QString& program : programs) {
        const QString name = QFileInfo(program).fileName();
        // The menu tool's mode is a program of its own.
        QList<QStringList> modes{{}};
        if (name == QLatin1String("ovren-host")) modes << QStringList{QStringLiteral("--menu")};
        for (const QStringList& mode : modes) {
            SCOPED_TRACE((name + QLatin1Char(' ') + mode.join(QLatin1Char(' '))).toStdString());
            testsupport::TempDir folder;
            const ProgramRun help = run(program, mode + QStringList{QStringLiteral("--help")}, folder.path());
            EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
            EXPECT_TRUE(help.out.contains(QStringLiteral("--"))) << "no options described: " << help.out.toStdString();

            const ProgramRun version = run(program, mode + QStringList{QStringLiteral("--version")}, folder.path());
            EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
            EXPECT_EQ(version.out, name + QStringLiteral(" " OVREN_VERSION "\n"));

            const ProgramRun unknown = run(program, mode + QStringList{QStringLiteral("--no-such-option")}, folder.path());
            EXPECT_NE(unknown.exitCode, 0);
            EXPECT_TRUE(unknown.err.contains(QStringLiteral("no-such-option"))) << unknown.err.toStdString();
            EXPECT_TRUE(unknown.err.contains(QStringLiteral("Usage: ")) || unknown.err.contains(QStringLiteral("使い方: ")))
                << "no usage line: " << unknown.err.toStdString();
            EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();

            // Nothing was made of an option taken for a file or a folder.
            const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }
    }
}

} // namespace
