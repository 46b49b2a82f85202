// The entry in-process: the named mutexes, the main form's creation and initialisation, the
// report to a host that plays the host window, and the logon at the first showing.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "CoreTestServices.h"
#include "app/AppStartup.h"
#include "app/Logon.h"
#include "app/Program.h"
#include "app/main.h"
#include "controls/xKikanPanel16.h"
#include "core/DataModule.h"
#include "export/hj21.h"
#include "platform/win/host_window.h"
#include "platform/win/named_mutex.h"
#include "platform/win/shell_folders.h"

namespace {

using platform::HostWindowMessage;
using Kind = HostWindowMessage::Kind;

// The same two numbers go into the command line as decimal text and must come back from the
// program: the handle is the one the test's host listens on, the message number is the one checked
// in the final Post.
constexpr platform::WindowHandle HostHandle = 4711;
constexpr int HostMessage = 32769;

// Takes the messages in the order they arrived and stops at the first receive() that yields
// nothing. The queue is empty afterwards, so a later drain() on the same host sees only what came
// since.
std::vector<HostWindowMessage> drain(platform::HostWindowServer& host) {
    std::vector<HostWindowMessage> all;
    while (auto m = host.receive(50)) all.push_back(*m);
    return all;
}

// Gives one argument of four comma-separated fields, such as "4711,32769,0,/tmp/x/a.xml"; the
// third is the function number, which comes back as wParam. The path is filled in last, so a "%1"
// inside it would stay as it is.
QString hostArgument(const QString& path) { return QStringLiteral("%1,%2,0,%3").arg(HostHandle).arg(HostMessage).arg(path); }

class ProgramEntry : public ::testing::Test {
protected:
    void SetUp() override {
        // The event loop is replaced by a counter that returns at once, so RunProgram() comes back
        // without an operator. A loops value of 0 then proves that the start ended before its
        // message loop.
        ProgramSeams().RunMessageLoop = [this] {
            ++loops;
            return 0;
        };
    }
    void TearDown() override {
        // The seam outlives the fixture and its lambda holds this fixture's address, so the real
        // loop has to be put back before the object goes.
        ProgramSeams().RunMessageLoop = [] { return QApplication::exec(); };
        apptest::tearDown();
    }
    int loops = 0;
    coretest::MessageRecorder messages;
    testsupport::TempDir out;
};

// The first row holds two mutexes and expects the accounting program's message, which shows that
// this mutex takes precedence over the program's own when both are taken.
TEST_F(ProgramEntry, AHeldMutexEndsTheStartWithItsMessageOnly) {
    apptest::SettingsCopy root;
    const struct {
        QStringList held;
        QString message;
    } cases[] = {
        {{MutexAccounting, MutexOwn}, QStringLiteral("Quorvix財務が起動しています。同時に起動することは出来ません。")},
        {{MutexTools}, QStringLiteral("Quorvix財務ツールが起動しています。同時に起動することは出来ません。")},
        {{MutexOwn}, QStringLiteral("アプリケーションは既に起動しています。")},
    };
    for (const auto& c : cases) {
        // Sized at once, so each mutex is built in its place. The vector ends with the round and
        // frees the names; the third row relies on this, since it acquires MutexOwn again after
        // the first row held it.
        std::vector<platform::NamedMutex> held(c.held.size());
        for (int i = 0; i < c.held.size(); ++i)
            ASSERT_EQ(held[i].tryAcquire(c.held[i]), platform::NamedMutex::Result::Acquired);
        platform::HostWindowServer host(HostHandle);
        ASSERT_TRUE(host.isListening());
        // Emptied each round because the check below wants exactly one box from this start, not
        // one added to those of earlier rows.
        messages.boxes.clear();
        EXPECT_EQ(RunProgram({hostArgument(out.file("a.xml"))}), 2);
        ASSERT_EQ(messages.boxes.size(), 1);
        EXPECT_EQ(messages.lastText(), c.message);
        EXPECT_EQ(messages.boxes.last().DlgType, mtInformation);
        // The argument names a listening host, yet nothing may reach it: the refusal over a mutex
        // comes before any contact with the host.
        EXPECT_TRUE(drain(host).empty());
        EXPECT_EQ(loops, 0);
    }
}

TEST_F(ProgramEntry, AFailedInitialisationReportsEndState2AndReleasesTheMutex) {
    apptest::SettingsCopy root;
    // The local connection settings cannot be read: a folder stands in the file's place.
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/ProgramData/mobrel/vemmerzaimu2/vmzaimu.ini")));
    platform::HostWindowServer host(HostHandle);
    EXPECT_EQ(RunProgram({hostArgument(out.file("a.xml"))}), 2);
    EXPECT_EQ(loops, 0);
    // The mutex must be gone although the start failed, otherwise the next start in this process
    // would be refused as already running.
    EXPECT_FALSE(platform::NamedMutex::exists(MutexOwn));
    EXPECT_EQ(messages.lastText(), MsgNotSetUp.arg(QString()));
    EXPECT_EQ(messages.boxes.last().DlgButtons, TMsgDlgButtons({mbYes}));
    // A failed start still goes through the whole exchange: the host is disabled, activated and
    // enabled again, and only then gets the result. The Post carries the function number 0 from
    // the command line as wParam and the end state 2 as lParam.
    const auto got = drain(host);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, Kind::Disable);
    EXPECT_EQ(got[1].kind, Kind::Activate);
    EXPECT_EQ(got[2].kind, Kind::Enable);
    EXPECT_EQ(got[3].kind, Kind::Post);
    EXPECT_EQ(got[3].message, quint32(HostMessage));
    EXPECT_EQ(got[3].wParam, 0);
    EXPECT_EQ(got[3].lParam, 2);
}

TEST_F(ProgramEntry, CommandLineAndSettingsRefusals) {
    apptest::SettingsCopy root;
    platform::HostWindowServer host(HostHandle);
    // Malformed: the host is never touched.
    for (const QStringList& args : {QStringList{"1,2,0,/a", "b.xml"}, QStringList{"x,32769,0,/a.xml"}}) {
        EXPECT_EQ(RunProgram(args), 2);
        // The constant has doubled carriage returns where the recorded box text has single ones,
        // so they are folded before comparing.
        EXPECT_EQ(messages.lastText(), QString(MsgBadArguments).replace(QStringLiteral("\r\r"), QStringLiteral("\r")));
    }
    EXPECT_TRUE(drain(host).empty());
    // A host path directly in the system drive's root: refused with end state 2 reported.
    EXPECT_EQ(RunProgram({hostArgument(QStringLiteral("/a.xml"))}), 2);
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下")));
    // Unlike the malformed arguments, this one parses, so the host is known by the time the path
    // is refused and gets the full four messages.
    auto got = drain(host);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, Kind::Disable);
    EXPECT_EQ(got[3].lParam, 2);
    EXPECT_EQ(loops, 0);
}

TEST_F(ProgramEntry, ApplicationSettingsResults) {
    apptest::SettingsCopy root;
    const QString appInfo = root.file(QStringLiteral("AppInfo.ini"));
    // Read before the first case, because every case removes or overwrites the file and the end of
    // each round restores it from these bytes.
    const QByteArray original = coretest::fileBytes(appInfo);
    struct Case {
        std::function<void()> prepare;
        QString message;
    };
    const Case cases[] = {
        {[&] { QFile::remove(appInfo); },
         QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。")},
        {[&] { coretest::writeBytes(appInfo, "[Application]\r\nAppName=x\r\n"); },
         QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\rアプリケーションを強制終了します。")},
        {[&] {
             // A folder under the file's name exists but cannot be read as a file, which separates
             // this message from the one for a missing file.
             QFile::remove(appInfo);
             QDir().mkpath(appInfo);
         },
         QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\rアプリケーションを強制終了します。")},
    };
    for (const Case& c : cases) {
        c.prepare();
        // A new form for each case, with FormCreate() called directly: the stop shows here as
        // EProgramStop instead of as an exit code from RunProgram().
        TForm1 form;
        EXPECT_THROW(form.FormCreate({}), EProgramStop);
        EXPECT_EQ(messages.lastText(), c.message);
        // The case may have left a folder or a file, and each of these two calls deals with one
        // kind. The folder has to go first, or the original could not be written back under that
        // name.
        QDir(appInfo).removeRecursively();
        QFile::remove(appInfo);
        coretest::writeBytes(appInfo, original);
    }
}

// The first start on an account that has no settings yet (no settings root moved, the user's own
// folders empty): the box as it stands, the file looked for on standard error, and nothing made
// in the user's data, cache or configuration folders.
TEST_F(ProgramEntry, AFirstStartWithoutSettingsCreatesNothing) {
    const char* const variables[] = {platform::kSettingsRootVariable, "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TEMP"};
    // An optional keeps an unset variable apart from one set to empty text, so that each can be
    // put back exactly as it was.
    std::vector<std::optional<QByteArray>> saved;
    for (const char* v : variables)
        saved.push_back(qEnvironmentVariableIsSet(v) ? std::optional(qgetenv(v)) : std::nullopt);
    qunsetenv(platform::kSettingsRootVariable);
    qunsetenv("TEMP");
    const QString home = out.path();
    // Each folder is named after its variable in lower case and is not created. XDG_DATA_HOME
    // becomes home/xdg_data_home, the path expected on standard error further down.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(v, QFile::encodeName(home + QLatin1Char('/') + QString::fromLatin1(v).toLower()));
    const QString runtime = home + QStringLiteral("/run");
    // The runtime folder is made beforehand by the test, so it is the one entry that may be found
    // in home afterwards.
    ASSERT_TRUE(platform::ensurePrivateFolder(runtime));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    testing::internal::CaptureStderr();
    const int status = RunProgram({});
    const QString err = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());

    // A moved root that does not exist: the same box, and the root is not made (nor its lock).
    const QString moved = home + QStringLiteral("/moved/root");
    qputenv(platform::kSettingsRootVariable, QFile::encodeName(moved));
    testing::internal::CaptureStderr();
    const int movedStatus = RunProgram({});
    const QString movedErr = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
    const QString movedBox = messages.lastText();
    qunsetenv(platform::kSettingsRootVariable);
    for (size_t i = 0; i < std::size(variables); ++i) {
        if (saved[i]) qputenv(variables[i], *saved[i]);
        else qunsetenv(variables[i]);
    }

    EXPECT_EQ(status, 2);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(messages.lastText(),
              QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。"));
    EXPECT_TRUE(err.contains(QStringLiteral("が見つかりませんでした: ") + home +
                             QStringLiteral("/xdg_data_home/ovren/AppInfo.ini\n")))
        << err.toStdString();
    // Hidden entries are listed too, so a dot folder or a lock file left by either start would
    // fail this check.
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"run"});

    EXPECT_EQ(movedStatus, 2);
    EXPECT_EQ(movedBox,
              QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。"));
    EXPECT_TRUE(movedErr.contains(moved + QStringLiteral("/AppInfo.ini\n"))) << movedErr.toStdString();
    // Looks at the parent of the moved root, so a path created only halfway is noticed as well.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/moved")));
}

TEST_F(ProgramEntry, InstalledProductVersion) {
    apptest::SettingsCopy root;
    for (const auto& [version, accepted] :
         {std::pair{"16.9.9", false}, {"17.0.0", true}, {"0.0.0", false}, {"17.0.0.1", true}, {"16.100.0", false}}) {
        root.setProductVersion(QString::fromLatin1(version));
        messages.boxes.clear();
        TForm1 form;
        form.LogonOnFirstShow = false;
        if (accepted) {
            EXPECT_NO_THROW(form.FormCreate({})) << version;
            EXPECT_TRUE(messages.boxes.isEmpty()) << version;
        } else {
            EXPECT_THROW(form.FormCreate({}), EProgramStop) << version;
            EXPECT_TRUE(messages.lastText().contains(QStringLiteral("バージョン:17.0.0以降をインストールしてください。"))) << version;
        }
    }
}

TEST_F(ProgramEntry, PagesAndTextsByHost) {
    apptest::SettingsCopy root;
    {
        TForm1 form;
        form.FormCreate({});
        EXPECT_EQ(form.PageNames(), QStringList({"page1", "page2", "page3", "page9", "page4", "page5"}));
        EXPECT_EQ(form.CurrentPageName(), QStringLiteral("page1"));
        EXPECT_EQ(form.windowTitle(), form.DataExpInfo->RENDOCAPTION);
        EXPECT_TRUE(form.Memo1a->toPlainText().endsWith(QStringLiteral("へ\nデータを連動させるための中間ファイルを作成します。")));
        // Six line breaks mean seven lines of text.
        EXPECT_EQ(form.Memo1b->toPlainText().count(QLatin1Char('\n')), 6);
        EXPECT_FALSE(form.Label4a->text().isEmpty());
        EXPECT_TRUE(form.SakuseiCheck9->isChecked());
        EXPECT_TRUE(form.cboxMotochoSakusei->isChecked());
        EXPECT_FALSE(form.xKikanPanel3a->KikanMove());
        EXPECT_EQ(form.DataExpInfo->FUNCTIONID, 3);
    }
    platform::HostWindowServer host(HostHandle);
    {
        TForm1 form;
        // Function number 2 instead of the 0 that hostArgument() writes. With a host the wizard
        // has no page4 and takes the output path from the command line.
        form.FormCreate({QStringLiteral("%1,%2,2,%3").arg(HostHandle).arg(HostMessage).arg(out.file("h.xml"))});
        EXPECT_EQ(form.PageNames(), QStringList({"page1", "page2", "page3", "page9", "page5"}));
        EXPECT_TRUE(form.Memo1a->toPlainText().endsWith(QStringLiteral("へ\nデータの連動を行います。")));
        EXPECT_TRUE(form.Edit4a.isNull());
        EXPECT_EQ(form.DataExpInfo->ExpFilePath, out.file("h.xml"));
        // Set before the form's scope closes; the host outlives the form, so what the form sends
        // at its end is still caught by the drain below, where esCancel arrives as lParam 1.
        form.EndState = esCancel;
    }
    const auto got = drain(host);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].wParam, 2); // the function number as the command line gave it
    EXPECT_EQ(got[3].lParam, 1);
}

// A whole run on the demo environment: the logon dialog at the first showing, answered with the
// demo operator; closing the wizard removes this computer's logon row.
TEST_F(ProgramEntry, RunLogsOnAndShowsTheWizard) {
    apptest::RootScope scope(apptest::demoRoot());
    bool wizardShown = false;
    QString operatorName;
    // Replaces the counting loop from SetUp(), so it counts for itself and then runs a real event
    // loop, which the logon dialog needs.
    ProgramSeams().RunMessageLoop = [&] {
        ++loops;
        // Arranged before exec(), because the dialog blocks in its own loop once it opens. Another
        // modal widget is answered with false and left alone.
        apptest::whenModal([&](QWidget* w) {
            auto* logon = dynamic_cast<TLogonBox*>(w);
            if (!logon) return false;
            logon->txtOpCode->setText(QStringLiteral("10"));
            logon->OKBtn->click();
            // Once the logon has come back, look at the wizard and close it.
            auto check = std::make_shared<std::function<void()>>();
            *check = [&, check] {
                TForm1* form = nullptr;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* f = dynamic_cast<TForm1*>(top); f && f->isVisible()) form = f;
                // The click only starts the logon's return. The check puts itself back in the
                // event queue until the wizard is visible, no modal widget is left and FLogOn is
                // set.
                if (!form || QApplication::activeModalWidget() || !form->FLogOn) {
                    QTimer::singleShot(0, *check);
                    return;
                }
                wizardShown = true;
                operatorName = SysDef.OPNAME;
                // Queried while the wizard is still open, since closing it removes the row. The
                // operator typed as 10 is stored as 100000010.
                EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=100000010")), 1);
                form->close();
                QCoreApplication::quit();
            };
            QTimer::singleShot(0, *check);
            return true;
        });
        return QApplication::exec();
    };
    EXPECT_EQ(RunProgram({}), int(esCancel));
    EXPECT_EQ(loops, 1);
    EXPECT_TRUE(wizardShown);
    EXPECT_EQ(operatorName, QStringLiteral("デモ担当者"));
    // RunProgram() has ended by now, so the services are started again before the table can be
    // queried for leftover rows.
    apptest::startUp();
    EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), 0);
    EXPECT_FALSE(platform::NamedMutex::exists(MutexOwn));
}

// The program on the command line without a display: --help and --version answer, and a start
// says plainly that no display could be opened and ends with a failure status (no abort).
TEST(ProgramEntryCommandLine, WithoutADisplay) {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Found relative to the test's own binary: from build/tests/app two levels up and into
    // build/src/app. The working directory therefore does not matter.
    const QString program = QDir::cleanPath(QFileInfo(self).absolutePath() + QStringLiteral("/../../src/app/ovren-rendo"));
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    testsupport::TempDir home;
    const struct {
        QStringList args;
        int exitCode;
        const char* stdoutHas;
        const char* stderrHas;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "使い方: ovren-rendo", ""},
        {{QStringLiteral("--version")}, 0, "ovren-rendo 1.", ""},
        {{}, 2, "", "画面（ディスプレイ :97）を開けませんでした。"},
    };
    for (const auto& c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With either of these two variables inherited, Qt could pick a platform that does not
        // need DISPLAY, and the failure wanted here would not occur.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97")); // nothing answers there
        env.insert(QStringLiteral("OVREN_SETTINGS_ROOT"), home.path());
        p.setProcessEnvironment(env);
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(testsupport::ChildDeadlineMs));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Checked apart from the exit code: Qt's own reaction to a display it cannot open is to
        // abort, which would show here as a crash exit.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.stdoutHas))) << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.stderrHas))) << err.toStdString();
        // This word belongs to Qt's own text about a platform plugin that fails to start; its
        // absence shows that the program answered before Qt did.
        EXPECT_FALSE(err.contains(QStringLiteral("Reinstalling"))) << err.toStdString();
    }
}

} // namespace
