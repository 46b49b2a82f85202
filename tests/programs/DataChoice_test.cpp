// The data choices at the desk, on the display with a window manager, keys given through the
// display as the keyboard gives them. The menu program stays up across the shared get: its data
// selection stands aside for the shared selection and comes back with the row of the empty area
// focused, holding the fetched data set after a choice and as it was after Esc.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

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

} // namespace
