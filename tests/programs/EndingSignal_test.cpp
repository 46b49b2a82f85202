// A signal ends the program wherever the operator stands (the wizard at rest, its cancel
// question open over a chosen data set, the data-state box over a data set another user holds,
// the menu's data selection with a copy waiting for its paste, in the middle of a paste or a
// restore): the boxes are dismissed, a step that writes stops and leaves its target as it was,
// the program ends with its status, and what it held is released: the data sets' statuses, the
// operator's logon record, the program's lock, its scratch folders and the programs it started.
// A close of the window while a paste runs waits for the paste, then closes; so does the window
// manager's close while a restore runs, and a window destroyed by another program (the wizard's,
// the menu's data selection) ends the program as a close request does. A dialog open when the end
// comes (the data selection, the shared selection, the print and colour dialogs, the communication
// form) writes nothing as it goes; an end asked for ends within its bound when a write never
// returns, and at once while the service is silent. The rows run on the display with a window
// manager.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DesktopDisplay.h"
#include "ProgramEnd.h"
#include "TestSupport.h"
#include "platform/signals/ending_signals.h"

namespace {

using namespace programend;

// The processes whose parent is APid.
QList<qint64> childrenOf(qint64 APid) {
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold blanks, so the fields count from its end.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == APid) children << entry.toLongLong();
    }
    return children;
}

// A tool whose temporary files go to `scratch`, its progress lines and errors read as one.
void inScratch(QProcess& ATool, const testsupport::TempDir& AScratch) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), AScratch.path());
    env.insert(QStringLiteral("TEMP"), AScratch.path());
    ATool.setProcessEnvironment(env);
    ATool.setProcessChannelMode(QProcess::MergedChannels);
}

// What a row of the ways out adds: the dialogs' settings rows are compared before and after; the
// settings file's folder never finishes a write (fsync); the communication service accepts and
// never answers, and the company has a cloud slot.
enum Also : unsigned { kSettings = 1, kFsyncBlocked = 2, kSilentService = 4 };

TEST(EndingSignal, EndsWhereverTheOperatorStandsAndReleasesWhatItHeld) {
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder);
    ASSERT_FALSE(demo.root.isEmpty());
    const QString& root = demo.root;
    const QString& dataFolder = demo.dataFolder;
    const QString& company = demo.company;
    const StepData step = makeStepData(folder, demo);
    ASSERT_FALSE(step.target.isEmpty());
    const QString& target = step.target;
    const QString& backupFolder = step.backupFolder;
    // Another user's data set beside them, whose status no way out may touch.
    const QString others = dataFolder + QStringLiteral("/0002");
    setStatus(others, 2);

    // SIGTERM is a close request from another program: the wizard ends cancelled (1), as its
    // host hears; everything else ends with 128 + the signal. Signal 0: the operator closes the
    // data selection's window (its close box) instead, and the menu ends as it asks (1); kClose:
    // the window manager closes it; kDestroy: another program destroys the wizard's main window.
    constexpr int kClose = -1, kDestroy = -2;
    const struct {
        const char* hold;
        bool busy; // another user holds the data set (status 2), which must stay so
        int signal;
        int status;
        const char* row = "0006"; // the paste's or restore's target row; "0007" is empty, no folder
        unsigned also = 0;
        int then = 0; // a second signal right after the first, during the end it began
    } cases[] = {
        {"rest", false, SIGTERM, 1},           {"rest", false, SIGINT, 128 + SIGINT},
        {"rest", false, SIGHUP, 128 + SIGHUP}, {"cancel", false, SIGTERM, 1},
        {"cancel", false, SIGINT, 128 + SIGINT}, {"cancel", false, SIGHUP, 128 + SIGHUP},
        {"busy", true, SIGINT, 128 + SIGINT},  {"busy", true, SIGTERM, 1},
        {"busy", true, SIGHUP, 128 + SIGHUP},
        // The busy-data box as it shows, with the operator's walk going on and ending its run with
        // Qt's quit, which closes every window: the dismissed data selection must not write then.
        {"busy-walk", true, SIGINT, 128 + SIGINT}, {"busy-walk", true, SIGTERM, 1},
        {"export", false, SIGINT, 128 + SIGINT}, {"export", false, SIGTERM, 1},
        {"export", false, SIGHUP, 128 + SIGHUP}, {"copy", false, SIGTERM, 128 + SIGTERM},
        {"copy", false, SIGINT, 128 + SIGINT}, {"copy", false, SIGHUP, 128 + SIGHUP},
        {"paste", false, SIGTERM, 128 + SIGTERM}, {"paste", false, SIGINT, 128 + SIGINT},
        {"paste", false, SIGHUP, 128 + SIGHUP}, {"restore", false, SIGTERM, 128 + SIGTERM},
        {"restore", false, SIGINT, 128 + SIGINT}, {"restore", false, SIGHUP, 128 + SIGHUP},
        {"paste-close", false, 0, 1},
        {"paste", false, SIGTERM, 128 + SIGTERM, "0007"}, {"restore-wmclose", false, kClose, 1},
        {"rest", false, kDestroy, 1},
        // The menu's data selection destroyed with a copy waiting: the menu ends as it asks.
        {"copy", false, kDestroy, 1},
        {"select", false, SIGTERM, 1, "0006", kSettings}, {"color", false, SIGTERM, 1, "0006", kSettings},
        {"comm", false, SIGTERM, 1, "0006", kSettings}, {"print", false, SIGTERM, 128 + SIGTERM, "0006", kSettings},
        {"shared", false, SIGTERM, 128 + SIGTERM, "0007", kSettings},
        {"rest", false, SIGTERM, 1, "0006", kFsyncBlocked}, {"service", false, SIGTERM, 1, "0006", kSilentService},
        // A SIGTERM once a signal has begun the end is no close request: the second signal's status.
        {"rest", false, SIGINT, 128 + SIGTERM, "0006", 0, SIGTERM}, {"export", false, SIGHUP, 128 + SIGTERM, "0006", 0, SIGTERM},
    };
    const QString display = testsupport::desktopDisplay();
    ASSERT_FALSE(display.isEmpty());
    testsupport::DesktopClient desktop(display);
    const testsupport::SilentPort silent(true);
    const QString communication = root + QStringLiteral("/communication.ini");
    const auto cloudSlot = [&](int ALine) {
        return firstValue(company + QStringLiteral("/vmacc2.fdb"),
                          QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=%1 WHERE REC=1 RETURNING CLOUD_LINE").arg(ALine));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hold) + " " + std::to_string(c.signal) + " " + c.row + " " + std::to_string(c.also) +
                     " " + std::to_string(c.then));
        const bool emptyRow = QString::fromLatin1(c.row) != QFileInfo(target).fileName();
        const QString rowTarget = dataFolder + QLatin1Char('/') + QString::fromLatin1(c.row);
        setStatus(company, c.busy ? 2 : 1);
        ASSERT_EQ(dataStatus(company), c.busy ? 2 : (dataStatus(company) == -1 ? -1 : 1));
        const int before = dataStatus(company);
        const int targetBefore = dataStatus(target);
        const ino_t targetFolder = inode(target), targetDatabase = inode(target + QStringLiteral("/vmacc2.fdb"));
        testsupport::TempDir scratch;
        const QStringList settingsBefore = c.also & kSettings ? settingRows(demo) : QStringList();
        if (c.also & kSilentService) {
            QFile settings(communication);
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
            settings.write(QStringLiteral("[WebService]\r\nHost=127.0.0.1\r\nPort=%1\r\n").arg(silent.port()).toUtf8());
            ASSERT_EQ(cloudSlot(1), QStringLiteral("1"));
        }
        // The file of an earlier run, which an export stopped by the end must keep.
        const QString output = folder.file(QStringLiteral("linkage.xml"));
        {
            QFile earlier(output);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            earlier.write("earlier");
        }
        QProcess program;
        QProcessEnvironment env = operatedEnvironment(folder, scratch, demo, c.hold);
        onDisplay(env, display);
        env.insert(QStringLiteral("OVREN_OPERATED_TARGET"), rowTarget);
        env.insert(QStringLiteral("OVREN_OPERATED_BACKUP"), backupFolder);
        if (c.also & kFsyncBlocked) {
            // The settings file of the linkage lies on a file system that never finishes a write.
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(OVREN_BLOCKED_FSYNC_SHIM));
            env.insert(QStringLiteral("OVREN_TEST_FSYNC_BLOCKED"), QStringLiteral("/ini"));
        }
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(OVREN_OPERATED_PROGRAM), {});
        const auto stop = killedOnExit(program);
        ASSERT_TRUE(program.waitForStarted(testsupport::ChildDeadlineMs));
        const QByteArray said = readUntil(program, "operated: holding");
        ASSERT_TRUE(said.contains("operated: holding")) << said.toStdString();
        const std::string hold = c.hold;
        const bool wizard = hold != "copy" && hold != "paste" && hold != "restore" && hold != "paste-close" &&
                            hold != "restore-wmclose" && hold != "print" && hold != "shared";
        if (wizard) {
            EXPECT_TRUE(ownLockHeld(root));
        }
        if (hold == "copy" || hold == "paste") {
            EXPECT_EQ(dataStatus(company), 6); // the copy waits for its paste
        }
        // The step writes: the paste's target marked 7, the restore's 5.
        if (hold == "paste" && !emptyRow) {
            EXPECT_EQ(dataStatus(target), 7);
        }
        if (hold == "restore" || hold == "restore-wmclose") {
            EXPECT_EQ(dataStatus(target), 5);
        }
        const QList<qint64> started = childrenOf(program.processId());

        const unsigned long window = said.mid(said.lastIndexOf("window=") + 7).trimmed().toULong();
        if (c.signal == kClose || c.signal == kDestroy) {
            ASSERT_NE(window, 0UL) << said.toStdString();
        }
        if (c.signal == kClose) desktop.closeThroughWindowManager(window);
        else if (c.signal == kDestroy) desktop.destroy(window);
        else if (c.signal != 0) ::kill(pid_t(program.processId()), c.signal);
        if (c.then != 0) ::kill(pid_t(program.processId()), c.then);
        QElapsedTimer ending;
        ending.start();
        ASSERT_TRUE(program.waitForFinished(testsupport::ChildDeadlineMs));
        // Within the end's bound when a write never returns; at once when only a silent service
        // keeps a request waiting (its own time-outs are minutes).
        if (c.also & kFsyncBlocked) {
            EXPECT_LT(ending.elapsed(), platform::EndDeadlineMs);
        }
        if (c.also & kSilentService) {
            EXPECT_LT(ending.elapsed(), 10000);
            QFile::remove(communication);
            cloudSlot(0);
        }
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status) << errors.toStdString();
        // Stopped, not failed: no failure is told, nothing escaped a handler.
        if (c.signal != 0) {
            EXPECT_FALSE(errors.contains(QStringLiteral("失敗しました"))) << errors.toStdString();
        }
        EXPECT_FALSE(errors.contains(QStringLiteral("予期しないエラー"))) << errors.toStdString();
        QFile kept(output);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("earlier"));

        expectReleased(demo, c.busy, before, scratch);
        EXPECT_EQ(dataStatus(others), 2);
        // A dialog dismissed by the end writes nothing as it goes; the communication form's
        // operation history stays as its opening wrote it (its close would end it).
        if (c.also & kSettings) {
            QStringList changed = changedRows(settingsBefore, settingRows(demo));
            // (The shared selection's opening keeps a default search record when it has none.)
            static const QRegularExpression opening(QStringLiteral("^\\+KENSAKUJYOKEN\\|\\d+\\|1\\|0\\|0\\|0\\|0\\|0\\|0\\|\\|\\|\\|$"));
            if (hold == "shared") changed.removeIf([](const QString& row) { return opening.match(row).hasMatch(); });
            EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char('\n')).toStdString();
        }
        if (hold == "comm") {
            EXPECT_EQ(firstValue(company + QStringLiteral("/vmacc2.fdb"), QStringLiteral("SELECT COUNT(*) FROM OPINF")),
                      QStringLiteral("1"));
        }
        // A stopped step leaves its target as it was (an empty row without a folder); the step a
        // close waited for is done.
        if (emptyRow) {
            EXPECT_FALSE(QFileInfo::exists(rowTarget)) << QDir(rowTarget).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
        }
        const int targetAfter = dataStatus(target);
        EXPECT_TRUE(targetAfter == targetBefore || targetAfter == 1) << targetAfter;
        // (The paste puts a new folder in place, the restore a new database in the folder.)
        const bool replaced = inode(target) != targetFolder;
        EXPECT_EQ(replaced, hold == "paste-close");
        if (!replaced) {
            EXPECT_EQ(inode(target + QStringLiteral("/vmacc2.fdb")) != targetDatabase, hold == "restore-wmclose");
        }
        EXPECT_TRUE(workLeft(target).isEmpty()) << workLeft(target).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(firstValue(target + QStringLiteral("/vmacc2.fdb"), QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).isEmpty());
        // No program it started (the backup tool, the conversion tool) outlives it.
        for (const qint64 child : started) EXPECT_NE(::kill(pid_t(child), 0), 0) << child;
    }
}

// The exit table at the wizard's start: SIGTERM before its main window exists (it waits, blocked,
// as under a host, until the program takes it) is its close request and ends it as cancelled; so
// does the operator's cancel of the logon. Neither says anything on the error output.
TEST(EndingSignal, TheWizardEndsAsCancelledBeforeItsWindowAndAtItsLogon) {
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder);
    ASSERT_FALSE(demo.root.isEmpty());
    const struct {
        const char* program;
        const char* hold;
        bool earlySignal;
    } cases[] = {{OVREN_RENDO_PROGRAM, "", true}, {OVREN_OPERATED_PROGRAM, "logon-cancel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        testsupport::TempDir scratch;
        QProcess program;
        program.setProcessEnvironment(operatedEnvironment(folder, scratch, demo, c.hold));
        if (c.earlySignal) {
            program.setChildProcessModifier([] {
                sigset_t held;
                sigemptyset(&held);
                sigaddset(&held, SIGTERM);
                ::sigprocmask(SIG_BLOCK, &held, nullptr);
            });
        }
        program.start(QString::fromUtf8(c.program), {});
        const auto stop = killedOnExit(program);
        ASSERT_TRUE(program.waitForStarted(testsupport::ChildDeadlineMs));
        if (c.earlySignal) ::kill(pid_t(program.processId()), SIGTERM);
        QElapsedTimer ending;
        ending.start();
        ASSERT_TRUE(program.waitForFinished(testsupport::ChildDeadlineMs));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
        // By its own end, not by the end's deadline (which leaves with the same status).
        EXPECT_LT(ending.elapsed(), platform::EndDeadlineMs) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("失敗")) || errors.contains(QStringLiteral("エラー"))) << errors.toStdString();
        expectReleased(demo, false, 1, scratch);
    }
}

// A program whose thread that takes the signals cannot start ends at once, before it holds or
// makes anything: a line in Japanese, status 2, no abort. The host starts no program then (echo
// would say its argument, which begins with the host's window handle).
TEST(EndingSignal, AProgramWithoutItsSignalThreadEndsCleanly) {
    testsupport::TempDir folder;
    const QString root = folder.file(QStringLiteral("root"));
    const QString handle = QString::number(::getpid() + 800000);
    const struct {
        const char* program;
        QStringList arguments;
    } cases[] = {{OVREN_RENDO_PROGRAM, {}},
                 {OVREN_EXPORT_PROGRAM, {}},
                 {OVREN_DEMODATA_PROGRAM, {QStringLiteral("--root"), root}},
                 {OVREN_HOST_PROGRAM,
                  {QStringLiteral("--program"), QStringLiteral("/bin/echo"), QStringLiteral("--handle"), handle,
                   folder.file(QStringLiteral("linkage.xml"))}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        testsupport::TempDir scratch;
        QProcess program;
        inScratch(program, scratch);
        QProcessEnvironment env = program.processEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(OVREN_NO_FIRST_THREAD_SHIM));
        env.insert(QStringLiteral("HOME"), folder.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QString::fromUtf8(c.program), c.arguments);
        const auto stop = killedOnExit(program);
        ASSERT_TRUE(program.waitForFinished(testsupport::ChildDeadlineMs));
        const QString said = QString::fromLocal8Bit(program.readAll());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("シグナルを受け取るスレッドを開始できないため終了します"))) << said.toStdString();
        // Its cause too is told in Japanese, never in the C library's English.
        const QString line = said.mid(said.indexOf(QStringLiteral("シグナルを受け取る"))).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(line.contains(QStringLiteral("スレッドの数がシステムの上限"))) << said.toStdString();
        EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << said.toStdString();
        EXPECT_FALSE(said.contains(handle + QLatin1Char(','))) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root));
    }
}

// A headless tool ends on a signal at its next progress point, in its longest step as at its
// start: 128 + the signal, its own message, and nothing half-made left behind. The screens end
// in theirs, the building of their demo data: no picture but whole ones, no scratch folder.
TEST(EndingSignal, AHeadlessToolEndsWithItsMessageAndLeavesNothingHalfMade) {
    const struct {
        const char* program;
        int signal;
        const char* after; // the progress line after which the signal comes
        int lines = 0;              // the demo companies' journal lines
        int wait = 0;               // ms after that line
        const char* next = nullptr; // the next step's line, never reached: the step itself stops
        int bound = 0;              // ms from the signal to the end, far short of the rest of the step
    } cases[] = {{OVREN_DEMODATA_PROGRAM, SIGTERM, "デモ会社"},
                 {OVREN_DEMODATA_PROGRAM, SIGINT, "デモ会社"},
                 {OVREN_DEMODATA_PROGRAM, SIGHUP, "定義データベース"},
                 // Making and writing the journals of a large company, row after row: some 15 s on a
                 // fast computer, so the signal 8 s in always comes inside the step.
                 {OVREN_DEMODATA_PROGRAM, SIGTERM, "デモ会社", 40000, 8000, "定義データベース", 10000},
                 {OVREN_DEMODATA_PROGRAM, SIGTERM, "医療法人", 40000, 8000, "データ領域", 10000},
                 {OVREN_SCREENS_PROGRAM, SIGTERM, "controls-progress-nocancel.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.signal));
        const bool screens = std::strcmp(c.program, OVREN_SCREENS_PROGRAM) == 0;
        testsupport::TempDir folder;
        testsupport::TempDir scratch;
        const QString root = folder.file(QStringLiteral("root"));
        QProcess tool;
        inScratch(tool, scratch);
        QStringList arguments{screens ? QStringLiteral("--out") : QStringLiteral("--root"), root};
        if (c.lines > 0) arguments << QStringLiteral("--journal-lines") << QString::number(c.lines);
        tool.start(QString::fromUtf8(c.program), arguments);
        const auto stop = killedOnExit(tool);
        ASSERT_TRUE(tool.waitForStarted(testsupport::ChildDeadlineMs));
        const QByteArray step = QByteArray(c.after);
        QByteArray said = readUntil(tool, step);
        ASSERT_TRUE(said.contains(step)) << said.toStdString();
        if (c.wait > 0) tool.waitForFinished(c.wait);
        ::kill(pid_t(tool.processId()), c.signal);
        const bool inBound = tool.waitForFinished(c.bound > 0 ? c.bound : testsupport::ChildDeadlineMs);
        EXPECT_TRUE(inBound);
        ASSERT_TRUE(inBound || tool.waitForFinished(testsupport::ChildDeadlineMs));
        said += tool.readAll();
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 128 + c.signal) << said.toStdString();
        EXPECT_TRUE(QString::fromUtf8(said).contains(QStringLiteral("シグナル %1 を受けて中断しました").arg(c.signal)))
            << said.toStdString();
        if (c.next) {
            EXPECT_FALSE(said.contains(QByteArray(c.next))) << said.toStdString();
        }
        const auto entries = [](const QString& ADir) {
            return QDir(ADir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
        };
        if (screens) {
            // A whole PNG file ends with its end chunk.
            for (const QString& name : entries(root)) {
                QFile picture(root + QLatin1Char('/') + name);
                ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << name.toStdString();
                EXPECT_TRUE(name.endsWith(QLatin1String(".png")) &&
                            picture.readAll().endsWith(QByteArray::fromHex("49454e44ae426082")))
                    << name.toStdString();
            }
            EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("root")});
        } else {
            EXPECT_TRUE(entries(folder.path()).isEmpty());
        }
        // Qt's own runtime folder (no XDG_RUNTIME_DIR) is not the tool's scratch.
        const QStringList left = entries(scratch.path()).filter(QRegularExpression(QStringLiteral("^(?!runtime-)")));
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

// A tool started with SIGHUP ignored (nohup) keeps it ignored, and a second signal during its end
// is the one it ends with: the export in its longest step, the demo data in its own. (Two signals
// pending at once are taken lowest first: SIGHUP before SIGINT.)
TEST(EndingSignal, AToolKeepsAnIgnoredSignalAndEndsWithTheSecondSignal) {
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder);
    ASSERT_FALSE(demo.root.isEmpty());
    const QString output = folder.file(QStringLiteral("linkage.xml"));
    const struct {
        const char* tool;
        const char* step;
        QStringList arguments;
    } cases[] = {
        {OVREN_EXPORT_PROGRAM, "連動データの作成中です",
         {QStringLiteral("--root"), demo.root, QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("--data"),
          demo.company, QStringLiteral("--output"), output}},
        {OVREN_DEMODATA_PROGRAM, "デモ会社", {QStringLiteral("--root"), folder.file(QStringLiteral("second"))}},
    };
    for (const auto& c : cases) {
        for (const bool nohup : {true, false}) {
            SCOPED_TRACE(std::string(c.tool) + (nohup ? " nohup" : " second signal"));
            testsupport::TempDir scratch;
            QProcess tool;
            inScratch(tool, scratch);
            tool.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
            tool.start(QString::fromUtf8(c.tool), c.arguments);
            const auto stop = killedOnExit(tool);
            ASSERT_TRUE(tool.waitForStarted(testsupport::ChildDeadlineMs));
            QByteArray said = readUntil(tool, QByteArray(c.step));
            ASSERT_TRUE(said.contains(QByteArray(c.step))) << said.toStdString();
            // Taken, SIGHUP would be the first signal and say so.
            ::kill(pid_t(tool.processId()), nohup ? SIGHUP : SIGINT);
            ::kill(pid_t(tool.processId()), nohup ? SIGINT : SIGTERM);
            ASSERT_TRUE(tool.waitForFinished(testsupport::ChildDeadlineMs));
            const QString text = QString::fromUtf8(said + tool.readAll());
            EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tool.exitCode(), 128 + (nohup ? SIGINT : SIGTERM)) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("を受けて中断しました"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("シグナル %1 を").arg(SIGHUP))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("失敗しました"))) << text.toStdString();
            EXPECT_FALSE(QFileInfo::exists(output));
        }
    }
}

// The consolidation and the export end on a signal in their longest step (adding a child, making
// the file's data): 128 + the signal, their own message and none of a failed read, the parent as it
// was (the consolidation is one unit of work), the data set free, and no file or scratch folder.
TEST(EndingSignal, TheConsolidationAndTheExportEndInTheirLongestStepAndLeaveTheDataAsItWas) {
    testsupport::TempDir folder;
    const QString root = folder.file(QStringLiteral("root"));
    QProcess demo;
    demo.start(QStringLiteral(OVREN_DEMODATA_PROGRAM),
               {QStringLiteral("--root"), root, QStringLiteral("--journal-lines"), QStringLiteral("300")});
    ASSERT_TRUE(demo.waitForFinished(testsupport::ChildDeadlineMs));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    const QString company = root + QStringLiteral("/ProgramData/mobrel/vemmerzaimu2/data/0001");
    const QStringList folders{QStringLiteral("parent"), QStringLiteral("001"), QStringLiteral("002")};
    for (const QString& name : folders) {
        ASSERT_TRUE(QDir().mkpath(folder.file(name)));
        for (const QString& file : QDir(company).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(company + QLatin1Char('/') + file, folder.file(name) + QLatin1Char('/') + file));
    }
    const QString parent = folder.file(QStringLiteral("parent"));
    const QString output = folder.file(QStringLiteral("linkage.xml"));
    const auto journalsAndStatus = [&] {
        const QString journals = firstValue(parent + QStringLiteral("/vmacc2.fdb"),
                                            QStringLiteral("SELECT COUNT(*) || '/' || SUM(KINGAKU) FROM SIWAKE"));
        const int status = dataStatus(parent);
        return journals + QStringLiteral(" status ") + QString::number(status == -1 ? 1 : status);
    };
    const QString before = journalsAndStatus();

    const QStringList common{QStringLiteral("--root"), root, QStringLiteral("--operator"), QStringLiteral("10"),
                             QStringLiteral("--data"), parent, QStringLiteral("--output"), output};
    const QStringList children{QStringLiteral("--child"), folder.file(QStringLiteral("001")), QStringLiteral("--child"),
                               folder.file(QStringLiteral("002")), QStringLiteral("--branch"),
                               QStringLiteral("01"), QStringLiteral("--clear-all")};
    const struct {
        const char* tool;
        const char* step; // the line on its output at which the longest step begins
        int signal;
    } cases[] = {
        {OVREN_CONSOLIDATE_PROGRAM, "加算:", SIGTERM},         {OVREN_CONSOLIDATE_PROGRAM, "加算:", SIGINT},
        {OVREN_CONSOLIDATE_PROGRAM, "加算:", SIGHUP},          {OVREN_EXPORT_PROGRAM, "連動データの作成中です", SIGTERM},
        {OVREN_EXPORT_PROGRAM, "連動データの作成中です", SIGINT}, {OVREN_EXPORT_PROGRAM, "連動データの作成中です", SIGHUP},
    };
    for (const auto& c : cases) {
        const bool consolidation = std::strcmp(c.tool, OVREN_CONSOLIDATE_PROGRAM) == 0;
        SCOPED_TRACE(std::string(consolidation ? "consolidate " : "export ") + std::to_string(c.signal));
        testsupport::TempDir scratch;
        QProcess tool;
        inScratch(tool, scratch);
        tool.start(QString::fromUtf8(c.tool), consolidation ? common + children : common);
        const auto stop = killedOnExit(tool);
        ASSERT_TRUE(tool.waitForStarted(testsupport::ChildDeadlineMs));
        const QByteArray step = QByteArray(c.step);
        QByteArray said = readUntil(tool, step);
        ASSERT_TRUE(said.contains(step)) << said.toStdString();
        ::kill(pid_t(tool.processId()), c.signal);
        ASSERT_TRUE(tool.waitForFinished(testsupport::ChildDeadlineMs));
        const QString text = QString::fromUtf8(said + tool.readAll());
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 128 + c.signal) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("シグナル %1 を受けて中断しました").arg(c.signal))) << text.toStdString();
        if (consolidation) {
            EXPECT_TRUE(text.contains(QStringLiteral("親は合算の前のままです"))) << text.toStdString();
        }
        // The end's own closing of the data set ran whole: no failed read of its information.
        EXPECT_FALSE(text.contains(QStringLiteral("失敗しました"))) << text.toStdString();
        EXPECT_EQ(journalsAndStatus(), before);
        EXPECT_FALSE(QFileInfo::exists(output));
        // No scratch folder stays behind (the working file of the export's settings may).
        const QStringList left = QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::Dirs | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

// A program the menu host starts gets the signals as the host's own caller left them, not held as
// the host holds them: read from /proc, it blocks none, and a signal sent to it is taken (here by
// its default action: it ends, and the host says so). The program is cat, which leaves its mask
// alone, reading the FIFO its argument names (relative to its folder), where it waits.
TEST(EndingSignal, AProgramTheHostStartsTakesTheSignals) {
    testsupport::TempDir folder;
    const QString handle = QString::number(::getpid() + 700000); // a window link of its own
    const QString output = folder.file(QStringLiteral("linkage.xml"));
    const QString work = folder.file(QStringLiteral("work"));
    const QString fifo = work + QLatin1Char('/') + handle + QStringLiteral(",32769,0,") + output;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess host;
    host.setWorkingDirectory(work);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(OVREN_HOST_PROGRAM),
               {QStringLiteral("--program"), QStringLiteral("/bin/cat"), QStringLiteral("--handle"), handle, output});
    const auto stop = killedOnExit(host);
    ASSERT_TRUE(host.waitForStarted(testsupport::ChildDeadlineMs));
    QByteArray said = readUntil(host, QStringLiteral("起動しました").toUtf8());
    ASSERT_TRUE(said.contains(QStringLiteral("起動しました").toUtf8())) << said.toStdString();
    // The program once it runs cat (after its exec), waiting for a writer of the FIFO.
    qint64 program = 0;
    for (int waited = 0; program == 0 && waited < testsupport::ChildDeadlineMs; waited += 20) {
        for (const qint64 child : childrenOf(host.processId())) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(child));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "cat") program = child;
        }
        if (program == 0) ::usleep(20000);
    }
    ASSERT_NE(program, 0);
    // Not ended by its signal, cat would keep the host waiting (it is still the host's child then).
    const auto gone = qScopeGuard([&host, program] {
        if (host.state() != QProcess::NotRunning) ::kill(pid_t(program), SIGKILL);
    });
    const std::optional<quint64> blocked = blockedSignals(program);
    ASSERT_TRUE(blocked.has_value());
    EXPECT_EQ(*blocked, 0ULL) << std::hex << *blocked;

    ASSERT_EQ(::kill(pid_t(program), SIGTERM), 0);
    // Held, the signal would leave cat waiting: a short wait tells.
    EXPECT_TRUE(host.waitForFinished(20000));
    said += host.readAll();
    EXPECT_TRUE(QString::fromUtf8(said).contains(QStringLiteral("ウィザードは処理しないシグナルで終了しました"))) << said.toStdString();
    EXPECT_EQ(host.exitCode(), 2) << said.toStdString();
}

// The export signalled the moment its file is in place (renamed over the earlier one) has made
// it: the file stays, it is said to be made, then the stop line follows, and the run ends as a
// signal ends it, with nothing failed and the data set let go of.
TEST(EndingSignal, TheExportSignalledRightAfterItsFileIsInPlaceKeepsItAndSaysSo) {
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder);
    ASSERT_FALSE(demo.root.isEmpty());
    const QString outFolder = folder.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(outFolder));
    const QString output = outFolder + QStringLiteral("/linkage.xml");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        {
            QFile earlier(output);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            earlier.write("earlier");
        }
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(outFolder).constData(), IN_MOVED_TO), 0);
        testsupport::TempDir scratch;
        QProcess tool;
        inScratch(tool, scratch);
        tool.start(QStringLiteral(OVREN_EXPORT_PROGRAM),
                   {QStringLiteral("--root"), demo.root, QStringLiteral("--operator"), QStringLiteral("10"),
                    QStringLiteral("--data"), demo.company, QStringLiteral("--output"), output});
        const auto stop = killedOnExit(tool);
        ASSERT_TRUE(tool.waitForStarted(testsupport::ChildDeadlineMs));
        // The rename that puts the file in place; the signal follows at once.
        bool placed = false;
        for (int waited = 0; !placed && waited < testsupport::ChildDeadlineMs; waited += 100) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            alignas(inotify_event) char events[4096];
            const ssize_t n = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                placed = placed || (e->len > 0 && std::strcmp(e->name, "linkage.xml") == 0);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        ASSERT_TRUE(placed);
        ::kill(pid_t(tool.processId()), signal);
        ASSERT_TRUE(tool.waitForFinished(testsupport::ChildDeadlineMs));
        const QString text = QString::fromUtf8(tool.readAll());
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 128 + signal) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("作成したファイル: ") + output)) << text.toStdString();
        const qsizetype stopLine = text.indexOf(QStringLiteral("シグナル %1 を受けて中断しました").arg(signal));
        EXPECT_GE(stopLine, 0) << text.toStdString();
        EXPECT_EQ(text.indexOf(QStringLiteral("シグナル %1 を受けて中断しました").arg(signal), stopLine + 1), -1)
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("失敗しました"))) << text.toStdString();
        QFile made(output);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        EXPECT_TRUE(made.readAll().startsWith("<?xml"));
        EXPECT_LE(dataStatus(demo.company), 1);
        EXPECT_EQ(logonRows(demo.dataFolder), 0);
    }
}

// The host's signal reaches the wizard as its close request only once the wizard can take it.
// Signalled as soon as the host holds its signals, before it starts the wizard: the wizard ends as
// cancelled, not by the signal's default action in its first moments, and lets go of everything;
// the host ends with the signal's status, and its last line says that status and no other.
TEST(EndingSignal, TheHostPassesAnEarlySignalOnceTheWizardCanTakeIt) {
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder);
    ASSERT_FALSE(demo.root.isEmpty());
    testsupport::TempDir scratch;
    QProcess host;
    host.setProcessEnvironment(operatedEnvironment(folder, scratch, demo, ""));
    host.setProcessChannelMode(QProcess::MergedChannels);
    const QString handle = QString::number(::getpid() + 800000); // a window link of its own
    host.start(QStringLiteral(OVREN_HOST_PROGRAM), {QStringLiteral("--program"), QStringLiteral(OVREN_RENDO_PROGRAM),
                                                   QStringLiteral("--handle"), handle,
                                                   folder.file(QStringLiteral("linkage.xml"))});
    const auto stop = killedOnExit(host);
    ASSERT_TRUE(host.waitForStarted(testsupport::ChildDeadlineMs));
    bool holds = false;
    for (int waited = 0; !holds && waited < testsupport::ChildDeadlineMs && host.state() == QProcess::Running; ++waited) {
        const std::optional<quint64> blocked = blockedSignals(host.processId());
        holds = blocked && (*blocked >> (SIGTERM - 1) & 1) != 0;
        if (!holds) ::usleep(1000);
    }
    ASSERT_TRUE(holds);
    ::kill(pid_t(host.processId()), SIGTERM);
    ASSERT_TRUE(host.waitForFinished(testsupport::ChildDeadlineMs));
    const QString said = QString::fromUtf8(host.readAll());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 128 + SIGTERM) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ウィザードの終了コード: 1\n"))) << said.toStdString();
    EXPECT_TRUE(said.trimmed().endsWith(QStringLiteral("\nシグナル 15 を受けたため終了状態 143"))) << said.toStdString();
    EXPECT_EQ(said.count(QRegularExpression(QStringLiteral("終了状態 \\d"))), 1) << said.toStdString();
    expectReleased(demo, false, 1, scratch);
}

// The export signalled once its work is done, while its report waits to be written (its output
// is full until the test reads it): the file stays and is said to be made, then the stop line
// follows, and the run ends as a signal ends it.
TEST(EndingSignal, TheExportSignalledOnceItsWorkIsDoneSaysItWasMadeThenTheStopLine) {
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder);
    ASSERT_FALSE(demo.root.isEmpty());
    const QString output = folder.file(QStringLiteral("linkage.xml"));
    testsupport::TempDir scratch;
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) ::close(fd);
    });
    // Filled before the tool starts, its output takes nothing more until the test reads it.
    ASSERT_GT(::fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    ASSERT_EQ(::fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
    const QByteArray filler(4096, 'x');
    while (::write(out[1], filler.constData(), std::size_t(filler.size())) > 0) {
    }
    ASSERT_EQ(::fcntl(out[1], F_SETFL, 0), 0);

    const QStringList arguments{QStringLiteral(OVREN_EXPORT_PROGRAM), QStringLiteral("--root"), demo.root,
                                QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("--data"), demo.company,
                                QStringLiteral("--output"), output};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), scratch.path());
    env.insert(QStringLiteral("TEMP"), scratch.path());
    std::vector<QByteArray> strings;
    for (const QString& a : arguments) strings.push_back(QFile::encodeName(a));
    const std::size_t argc = strings.size();
    for (const QString& e : env.toStringList()) strings.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (std::size_t i = 0; i < strings.size(); ++i) (i < argc ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t tool = 0;
    const int spawned = ::posix_spawn(&tool, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    ::close(out[1]);
    ::close(err[1]);
    out[1] = err[1] = -1;
    const auto reaped = qScopeGuard([tool] {
        if (::waitpid(tool, nullptr, WNOHANG) == 0) {
            ::kill(tool, SIGKILL);
            ::waitpid(tool, nullptr, 0);
        }
    });

    // What it says meanwhile is read as it comes; its report waits in a write to its output.
    QByteArray said;
    const auto readErrors = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) said.append(buffer, n);
    };
    ASSERT_EQ(::fcntl(err[0], F_SETFL, O_NONBLOCK), 0);
    bool waiting = false;
    for (int waited = 0; !waiting && waited < testsupport::ChildDeadlineMs; waited += 10) {
        readErrors();
        QFile syscall(QStringLiteral("/proc/%1/syscall").arg(tool));
        waiting = syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith("1 0x1 ");
        if (!waiting) ::usleep(10000);
    }
    ASSERT_TRUE(waiting) << said.toStdString();
    ::kill(tool, SIGHUP);

    QByteArray report;
    for (bool outOpen = true, errOpen = true; outOpen || errOpen;) {
        pollfd ready[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        ASSERT_GT(::poll(ready, 2, testsupport::ChildDeadlineMs), 0);
        char buffer[4096];
        if (ready[0].revents) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0) report.append(buffer, n);
            else outOpen = false;
        }
        if (ready[1].revents) {
            const ssize_t n = ::read(err[0], buffer, sizeof buffer);
            if (n > 0) said.append(buffer, n);
            else if (n == 0 || errno != EAGAIN) errOpen = false;
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    const QString errors = QString::fromUtf8(said);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP) << errors.toStdString();
    EXPECT_TRUE(QString::fromUtf8(report).contains(QStringLiteral("作成したファイル: ") + output)) << report.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("シグナル %1 を受けて中断しました").arg(SIGHUP)), 1) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("失敗しました"))) << errors.toStdString();
    QFile made(output);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_TRUE(made.readAll().startsWith("<?xml"));
    EXPECT_LE(dataStatus(demo.company), 1);
}

} // namespace
