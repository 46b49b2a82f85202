// The two data choices at the desk, on the display with a window manager, keys given through the
// display as the keyboard gives them. The menu program stays up across the shared get: its data
// selection stands aside for the shared selection and comes back with the row of the empty area
// focused, holding the fetched data set after a choice and as it was after Esc. The wizard's
// choice, met at a random moment by its cancel (Esc, answered Yes), the window manager's close,
// SIGTERM or Alt+N for the next page, leaves its data set held or free: once the program has
// ended the data set is free, no logon record or lock is left, and no box told the operator that
// nothing was chosen while the data set was being opened.
//
// OVREN_DATA_CHOICE_RUNS sets the number of the wizard's runs (4, one of each), OVREN_DATA_CHOICE_SEED
// their moments' seed, OVREN_DATA_CHOICE_LINES the journal lines of the company (0).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include <sys/stat.h>

#include "DesktopDisplay.h"
#include "ProgramEnd.h"
#include "TestSupport.h"

namespace {

using namespace programend;

// ovren-rendo-operated on the display, holding at AHold.
void startOperated(QProcess& AProgram, const testsupport::TempDir& AFolder, const testsupport::TempDir& AScratch,
                   const DemoRoot& ADemo, const char* AHold, const QString& ADisplay, const QString& ATarget = {}) {
    QProcessEnvironment env = operatedEnvironment(AFolder, AScratch, ADemo, AHold);
    onDisplay(env, ADisplay);
    if (!ATarget.isEmpty()) env.insert(QStringLiteral("OVREN_OPERATED_TARGET"), ATarget);
    AProgram.setProcessEnvironment(env);
    AProgram.start(QStringLiteral(OVREN_OPERATED_PROGRAM), {});
}

QString said(const QByteArray& AOutput, const QString& AName) {
    const auto m = QRegularExpression(QStringLiteral("%1=(\\S*)").arg(AName)).match(QString::fromUtf8(AOutput));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Until the window manager has given AWindow the input focus (keys go to the focused window).
bool focusedWithin(testsupport::DesktopClient& ADesktop, unsigned long AWindow) {
    QElapsedTimer waited;
    waited.start();
    while (ADesktop.inputFocus() != AWindow && waited.elapsed() < 10000) QThread::msleep(20);
    return ADesktop.inputFocus() == AWindow;
}

// The processes that have AFile open, by any of its names (the engine opens a private link).
QStringList holders(const QString& AFile) {
    struct stat file {};
    if (::stat(QFile::encodeName(AFile).constData(), &file) != 0) return {};
    QStringList pids;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            struct stat open {};
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &open) == 0 && open.st_dev == file.st_dev &&
                open.st_ino == file.st_ino)
                pids << pid;
        }
    }
    return pids;
}

int envNumber(const char* AName, int ADefault) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(AName, &ok);
    return ok ? value : ADefault;
}

TEST(DataChoice, TheMenuStaysUpAcrossTheSharedGetWithTheAreasRowFocused) {
    const QString display = testsupport::desktopDisplay();
    ASSERT_FALSE(display.isEmpty());
    testsupport::DesktopClient desktop(display);
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder);
    ASSERT_FALSE(demo.root.isEmpty());
    // The empty area the shared data set comes into, and the share's second data set (the
    // selection focuses the first, which the list holds already).
    const QString area = demo.dataFolder + QStringLiteral("/0007");
    const QString shareName = firstValue(demo.dataFolder + QStringLiteral("/vmaccdef2.fdb"),
                                         QStringLiteral("SELECT TRIM(ENTTEXT) FROM SERVERDATALIST WHERE PASNAME LIKE '%/sv0002'"));
    ASSERT_FALSE(shareName.isEmpty());
    const struct {
        QList<const char*> keys;
        bool fetched;
    } cases[] = {{{"Escape"}, false}, {{"Down", "Return"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.size() == 1 ? "Esc" : "a choice");
        testsupport::TempDir scratch;
        QProcess program;
        startOperated(program, folder, scratch, demo, "shared", display, area);
        const auto stop = killedOnExit(program);
        ASSERT_TRUE(program.waitForStarted(testsupport::ChildDeadlineMs));
        QByteArray out = readUntil(program, "operated: holding");
        ASSERT_TRUE(out.contains("operated: holding")) << out.toStdString();
        ASSERT_TRUE(focusedWithin(desktop, said(out, QStringLiteral("window")).toULong()));
        for (const char* key : c.keys) desktop.pressKey(key);
        out = readUntil(program, "operated: back:");
        ASSERT_TRUE(out.contains("operated: back:")) << out.toStdString() << program.readAllStandardError().toStdString();
        EXPECT_EQ(QDir::cleanPath(said(out, QStringLiteral("row"))), area);
        EXPECT_EQ(said(out, QStringLiteral("name")), c.fetched ? shareName : QString());
        EXPECT_EQ(QFileInfo::exists(area + QStringLiteral("/vmacc2.fdb")), c.fetched);
        // On the screen, where the window manager keeps it, and the menu goes on.
        const unsigned long window = said(out, QStringLiteral("window")).toULong();
        QElapsedTimer shown;
        shown.start();
        while (!desktop.stacking().contains(window) && program.state() == QProcess::Running && shown.elapsed() < 10000)
            QThread::msleep(50);
        EXPECT_TRUE(desktop.stacking().contains(window));
        EXPECT_FALSE(program.waitForFinished(500));
        // The operator leaves the menu with Esc.
        ASSERT_TRUE(focusedWithin(desktop, window));
        desktop.pressKey("Escape");
        ASSERT_TRUE(program.waitForFinished(testsupport::ChildDeadlineMs));
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(logonRows(demo.dataFolder), 0);
    }
}

TEST(DataChoice, AnEndAtAnyMomentOfTheWizardsChoiceLeavesTheDataSetHeldOrFree) {
    const QString display = testsupport::desktopDisplay();
    ASSERT_FALSE(display.isEmpty());
    testsupport::DesktopClient desktop(display);
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder, envNumber("OVREN_DATA_CHOICE_LINES", 0));
    ASSERT_FALSE(demo.root.isEmpty());
    const int runs = envNumber("OVREN_DATA_CHOICE_RUNS", 4);
    const unsigned seed = unsigned(envNumber("OVREN_DATA_CHOICE_SEED", int(std::random_device()() & 0x7fffffff)));
    std::cout << "seed " << seed << ", " << runs << " runs" << std::endl;
    std::mt19937 random(seed);

    // One run decides nothing: it shows how long the choice takes here, from the pick to the data
    // set shown, and the moments are drawn over that span and a little after it.
    enum Action { kCancel, kClose, kSignal, kNext, kNone };
    const char* const names[] = {"cancel", "close", "SIGTERM", "Alt+N", "none"};
    qint64 span = 0;
    std::map<std::string, int> outcomes;
    for (int run = -1; run < runs; ++run) {
        const Action action = run < 0 ? kNone : Action(run % 4);
        const qint64 moment = run < 0 ? 0 : std::uniform_int_distribution<qint64>(0, span * 6 / 5)(random);
        SCOPED_TRACE(std::string(names[action]) + " at " + std::to_string(moment) + " ms, run " + std::to_string(run));
        testsupport::TempDir scratch;
        QProcess program;
        startOperated(program, folder, scratch, demo, "choice", display);
        const auto stop = killedOnExit(program);
        ASSERT_TRUE(program.waitForStarted(testsupport::ChildDeadlineMs));
        QByteArray out = readUntil(program, "operated: holding");
        ASSERT_TRUE(out.contains("operated: holding")) << out.toStdString();
        QElapsedTimer since;
        since.start();
        const unsigned long window = said(out, QStringLiteral("window")).toULong();
        ASSERT_NE(window, 0UL);
        QThread::msleep(quint64(moment));
        switch (action) {
        case kCancel: desktop.pressKey("Escape"); break; // the operator answers its question with Yes
        case kClose: desktop.closeThroughWindowManager(window); break;
        case kSignal: ::kill(pid_t(program.processId()), SIGTERM); break;
        case kNext: desktop.pressKey("n", true); break;
        case kNone: break;
        }
        out += readUntil(program, "operated: chosen");
        if (action == kNone) {
            span = since.elapsed();
            std::cout << "the choice takes " << span << " ms" << std::endl;
            // Chosen, the data set is held: in use by this run, which has it open.
            EXPECT_EQ(dataStatus(demo.company), 2);
            EXPECT_EQ(holders(demo.company + QStringLiteral("/vmacc2.fdb")), QStringList{QString::number(program.processId())});
        }
        // What the action did not end (it came after the choice, or the choice held it off) the
        // host's close request ends.
        std::string how = "by itself";
        if (!program.waitForFinished(1500)) {
            how = "then SIGTERM";
            ::kill(pid_t(program.processId()), SIGTERM);
            ASSERT_TRUE(program.waitForFinished(testsupport::ChildDeadlineMs));
        }
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        const bool chosen = said(out, QStringLiteral("rows")).toInt() > 0;
        const bool asked = errors.contains(QStringLiteral("[キャンセル]ボタンが押されました"));
        ++outcomes[std::string(names[action]) + (asked ? " (asked)" : "") + ", " + (chosen ? "chosen" : "not chosen") +
                   ", ended " + how];
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("会計データの選択が行われていません"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("予期しないエラー"))) << errors.toStdString();
        // Free, with nothing of the ended run holding it.
        expectReleased(demo, false, 1, scratch);
        EXPECT_TRUE(holders(demo.company + QStringLiteral("/vmacc2.fdb")).isEmpty());
        if (HasFailure()) break;
    }
    for (const auto& [outcome, count] : outcomes) std::cout << count << " x " << outcome << "\n";
}

} // namespace
