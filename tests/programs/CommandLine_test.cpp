// Every program of the build answers --help and --version and refuses an option it does not
// know, in Japanese whatever the locale, under its bare name, with a usage line and a failure
// status, before it does any work.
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
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LANGUAGE"));
    // As from a plain shell: Qt's warning about it must not reach the user.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(AFolder);
    p.start(AProgram, AArgs);
    // Each answer comes before any work; a program that goes on working instead is caught by the
    // deadline for a hang.
    if (!p.waitForFinished(testsupport::ChildDeadlineMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << AProgram.toStdString() << " " << AArgs.join(' ').toStdString() << " went on working";
        return {};
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << AProgram.toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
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
            // The usage names the program as it is called, never the folder it was built in.
            const auto usageOf = [&](const QString& text) {
                const QString usage = QStringLiteral("使い方: ") + name + QLatin1Char(' ');
                return text.contains(usage) && !text.contains(QLatin1Char('/') + name);
            };
            const ProgramRun help = run(program, mode + QStringList{QStringLiteral("--help")}, folder.path());
            EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
            EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
            EXPECT_TRUE(usageOf(help.out)) << help.out.toStdString();
            EXPECT_TRUE(help.out.contains(QStringLiteral("--version  バージョンを表示します。"))) << help.out.toStdString();

            const ProgramRun version = run(program, mode + QStringList{QStringLiteral("--version")}, folder.path());
            EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
            EXPECT_EQ(version.out, name + QStringLiteral(" " OVREN_VERSION "\n"));

            const ProgramRun unknown = run(program, mode + QStringList{QStringLiteral("--no-such-option")}, folder.path());
            EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();
            EXPECT_TRUE(usageOf(unknown.err)) << "no usage line: " << unknown.err.toStdString();
            // The conversion tool's refusal is its own, with the status its caller knows.
            if (name == QLatin1String("ovren-datapump")) {
                EXPECT_EQ(unknown.exitCode, 9);
                EXPECT_TRUE(unknown.err.startsWith(name + QStringLiteral(": 引数が正しくありません"))) << unknown.err.toStdString();
            } else {
                EXPECT_EQ(unknown.exitCode, 2);
                EXPECT_TRUE((QLatin1Char('\n') + unknown.err)
                                .contains(QLatin1Char('\n') + name + QStringLiteral(": 不明なオプションです: --no-such-option\n")))
                    << unknown.err.toStdString();
            }

            // A missing value is worded as in every program, also where Qt's own translations are loaded.
            if (name == QLatin1String("ovren-screens") || name == QLatin1String("ovren-export")) {
                const ProgramRun bare = run(program, {QStringLiteral("--root")}, folder.path());
                EXPECT_EQ(bare.exitCode, 2);
                EXPECT_TRUE(bare.err.startsWith(name + QStringLiteral(": --root には値が必要です\n"))) << bare.err.toStdString();
            }

            // Nothing was made of an option taken for a file or a folder.
            const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }
    }
}

} // namespace
