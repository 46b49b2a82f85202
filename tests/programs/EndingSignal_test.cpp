// A signal ends the program while a box waits for the operator (the wizard's cancel question, the
// data set chosen and connected): the box and the windows are dismissed, the program ends with a
// failure status, and what it held is released: the data set, the operator's logon record and the
// program's lock.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>

#include "TestSupport.h"
#include "platform/ibx/ibx.h"
#include "platform/win/named_mutex.h"
#include "platform/win/shell_folders.h"

namespace {

// The data set's status in its information file ("[DATASTS] STATUS"): 1 free, -1 none written.
int dataStatus(const QString& AFolder) {
    QFile f(AFolder + QStringLiteral("/vmacc2.ini"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QString text = QString::fromLatin1(f.readAll());
    const auto m = QRegularExpression(QStringLiteral("\\[DATASTS\\][^\\[]*\\nSTATUS=(\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int logonRows(const QString& ADataFolder) {
    platform::ibx::TIBDatabase d;
    d.DatabaseName = ADataFolder + QStringLiteral("/vmaccdef2.fdb");
    d.Params = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"), QStringLiteral("lc_ctype=UTF8")};
    d.Open();
    platform::ibx::TIBTransaction tr;
    tr.SetDefaultDatabase(&d);
    tr.StartTransaction();
    platform::ibx::TIBSQL q(&d, &tr);
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST"));
    q.ExecQuery();
    const int rows = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    d.Close();
    return rows;
}

TEST(EndingSignal, EndsTheProgramWithABoxOpenAndReleasesWhatItHeld) {
    testsupport::TempDir folder;
    const QString root = folder.file(QStringLiteral("root"));
    QProcess demo;
    demo.start(QStringLiteral(OVREN_DEMODATA_PROGRAM), {QStringLiteral("--root"), root});
    ASSERT_TRUE(demo.waitForFinished(testsupport::ChildDeadlineMs));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    const QString dataFolder = root + QStringLiteral("/ProgramData/mobrel/vemmerzaimu2/data");
    const QString company = dataFolder + QStringLiteral("/0001");

    // SIGTERM is a close request from another program: the wizard ends cancelled (1), as its
    // host hears; the others end it with 128 + the signal.
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 1}, {SIGINT, 128 + SIGINT}, {SIGHUP, 128 + SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folder.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("OVREN_SETTINGS_ROOT"), root);
        env.insert(QStringLiteral("OVREN_OPERATED_DATA"), company);
        env.insert(QStringLiteral("OVREN_OPERATED_HOLD"), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(OVREN_OPERATED_PROGRAM), {});
        // A failed step leaves no program running.
        const auto stop = qScopeGuard([&] {
            if (program.state() == QProcess::NotRunning) return;
            program.kill();
            program.waitForFinished(testsupport::ChildDeadlineMs);
        });
        ASSERT_TRUE(program.waitForStarted(testsupport::ChildDeadlineMs));
        QByteArray said;
        while (!said.contains("operated: holding") && program.state() == QProcess::Running &&
               program.waitForReadyRead(testsupport::ChildDeadlineMs))
            said += program.readAllStandardOutput();
        ASSERT_TRUE(said.contains("operated: holding")) << said.toStdString();
        qputenv(platform::kSettingsRootVariable, QFile::encodeName(root));
        EXPECT_TRUE(platform::NamedMutex::exists(QStringLiteral("OVREN_RENDO")));
        qunsetenv(platform::kSettingsRootVariable);

        ::kill(pid_t(program.processId()), c.signal);
        ASSERT_TRUE(program.waitForFinished(testsupport::ChildDeadlineMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);

        const int status = dataStatus(company);
        EXPECT_TRUE(status == 1 || status == -1) << status;
        EXPECT_EQ(logonRows(dataFolder), 0);
        qputenv(platform::kSettingsRootVariable, QFile::encodeName(root));
        EXPECT_FALSE(platform::NamedMutex::exists(QStringLiteral("OVREN_RENDO")));
        qunsetenv(platform::kSettingsRootVariable);
    }
}

} // namespace
