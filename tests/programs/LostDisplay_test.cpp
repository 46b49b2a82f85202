// The display goes away under the running program (a logout, a dropped remote display; here its X
// server, with its window manager, is ended): the program does its end where it stands, at rest, with a box open, over a
// data set another user holds, during the export, with a copy waiting for its paste and in the
// middle of a paste or a restore, and then leaves with 2. Afterwards every status is free or as it
// was, the logon record and the program's lock are gone, a step that wrote left its target whole
// and no working folder, and another program opens the data sets at once.
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>

#include "DesktopDisplay.h"
#include "ProgramEnd.h"
#include "TestSupport.h"

namespace {

using namespace programend;

// A private X server with a window manager (the display the program loses is its own, never the
// tests' shared one); its display number is the first free one, which the server names itself.
class PrivateDisplay {
public:
    PrivateDisplay() {
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(testsupport::ChildDeadlineMs)) return;
        const QByteArray said = readUntil(server_, "\n");
        bool ok = false;
        const int number = said.trimmed().toInt(&ok);
        if (!ok) return;
        const QString name = QStringLiteral(":%1").arg(number);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name);
        manager_.setProcessEnvironment(env);
        manager_.setProcessChannelMode(QProcess::MergedChannels);
        manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!manager_.waitForStarted(testsupport::ChildDeadlineMs)) return;
        // The window manager is up once it has put its check window on the root window.
        testsupport::DesktopClient client(name);
        for (int i = 0; i < 600 && client.connected() && manager_.state() == QProcess::Running; ++i) {
            if (client.managerRunning()) {
                name_ = name;
                return;
            }
            manager_.waitForFinished(100);
        }
    }
    ~PrivateDisplay() { end(); }
    QString name() const { return name_; }
    void end() {
        for (QProcess* p : {&manager_, &server_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(testsupport::ChildDeadlineMs)) p->kill();
        }
    }

private:
    QProcess server_;
    QProcess manager_;
    QString name_;
};

TEST(LostDisplay, TheProgramEndsWhereItStandsAndReleasesWhatItHeld) {
    for (const char* tool : {"Xvfb", "openbox"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is not installed (scripts/setup installs it)";
    testsupport::TempDir folder;
    const DemoRoot demo = makeDemoRoot(folder);
    ASSERT_FALSE(demo.root.isEmpty());
    const StepData step = makeStepData(folder, demo);
    ASSERT_FALSE(step.target.isEmpty());
    const QString& target = step.target;
    // Another user's data set beside them, whose status no way out may touch.
    const QString others = demo.dataFolder + QStringLiteral("/0002");
    setStatus(others, 2);

    const struct {
        const char* hold;
        bool busy; // another user holds the data set (status 2), which must stay so
    } cases[] = {{"rest", false}, {"cancel", false}, {"busy", true}, {"export", false}, {"copy", false},
                 {"paste", false}, {"restore", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        setStatus(demo.company, c.busy ? 2 : 1);
        const int before = dataStatus(demo.company);
        const std::string hold = c.hold;
        const bool menuStep = hold == "paste" || hold == "restore";
        const int targetBefore = dataStatus(target);
        const ino_t targetFolder = inode(target), targetDatabase = inode(target + QStringLiteral("/vmacc2.fdb"));
        PrivateDisplay display;
        ASSERT_FALSE(display.name().isEmpty());
        testsupport::TempDir scratch;
        QProcess program;
        QProcessEnvironment env = operatedEnvironment(folder, scratch, demo, c.hold);
        onDisplay(env, display.name());
        env.insert(QStringLiteral("OVREN_OPERATED_TARGET"), target);
        env.insert(QStringLiteral("OVREN_OPERATED_BACKUP"), step.backupFolder);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(OVREN_OPERATED_PROGRAM), {});
        const auto stop = killedOnExit(program);
        ASSERT_TRUE(program.waitForStarted(testsupport::ChildDeadlineMs));
        const QByteArray said = readUntil(program, "operated: holding");
        ASSERT_TRUE(said.contains("operated: holding")) << said.toStdString() << program.readAllStandardError().toStdString();
        if (hold == "copy" || hold == "paste") {
            EXPECT_EQ(dataStatus(demo.company), 6); // the copy waits for its paste
        } else if (!menuStep) {
            EXPECT_TRUE(ownLockHeld(demo.root));
        }
        if (hold == "cancel") {
            EXPECT_EQ(dataStatus(demo.company), 2); // chosen: in use
        }
        // The step writes: the paste's target marked 7, the restore's 5.
        if (hold == "paste") {
            EXPECT_EQ(dataStatus(target), 7);
        }
        if (hold == "restore") {
            EXPECT_EQ(dataStatus(target), 5);
        }

        display.end();
        ASSERT_TRUE(program.waitForFinished(testsupport::ChildDeadlineMs));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("画面（ディスプレイ）との接続が切れたため終了します。"))) << errors.toStdString();
        expectReleased(demo, c.busy, before, scratch);
        EXPECT_EQ(dataStatus(others), 2);
        // A step cut short leaves its target as it was, whole, and no working folder.
        const int targetAfter = dataStatus(target);
        EXPECT_TRUE(targetAfter == targetBefore || targetAfter == 1) << targetAfter;
        // The restore goes on on its own thread until the display's loss is seen: a restore that
        // was put in place just before is whole and free; otherwise the target is the one it was.
        if (hold != "restore" || inode(target) == targetFolder) {
            EXPECT_EQ(inode(target), targetFolder);
            EXPECT_EQ(inode(target + QStringLiteral("/vmacc2.fdb")), targetDatabase);
        }
        EXPECT_TRUE(workLeft(target).isEmpty()) << workLeft(target).join(QLatin1Char(' ')).toStdString();
        // Nor the restore's working copy of the backup in the program's work folder.
        QStringList copies;
        for (QDirIterator it(demo.root, {QStringLiteral("vmacc2.fbk")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            if (const QString file = it.next(); file.contains(QLatin1String("/temp/"))) copies << file;
        EXPECT_TRUE(copies.isEmpty()) << copies.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(firstValue(target + QStringLiteral("/vmacc2.fdb"), QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).isEmpty());
        // Not detached by the ended program, the data set opens at once; no file was half written.
        EXPECT_FALSE(firstValue(demo.company + QStringLiteral("/vmacc2.fdb"), QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("linkage.xml"))));
    }
}

} // namespace
