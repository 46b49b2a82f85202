// The widget-free start-up: the command line, the local connection settings file and its
// readers, and the data-server settings dialog that writes it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "AppTestSupport.h"
#include "CoreTestServices.h"
#include "app/AppIniCreate.h"
#include "app/AppStartup.h"
#include "platform/ini/IniFile.h"

namespace {

using platform::IniFile;

// An empty argument list is a valid start with all numbers 0, yet an explicit handle of 0 is
// refused. The numbers must be plain decimal digits: a sign, a 0x prefix, an empty field or a
// value too large for Integer fails the whole line, while the path may be missing.
TEST(MainFormStartup, CommandLine) {
    // For a refused line the zeros are mere fillers; the loop compares the fields of accepted
    // lines.
    struct Case {
        QStringList args;
        bool ok;
        Integer handle, message, function;
        QString path;
    };
    const Case cases[] = {
        {{}, true, 0, 0, 0, {}},
        {{"1234,32769,0,/out/a.xml"}, true, 1234, 32769, 0, "/out/a.xml"},
        {{"1234,32769,2,/out/a,b.xml"}, true, 1234, 32769, 2, "/out/a"}, // a comma cuts the path
        {{"1,2,3,/p.xml,extra"}, true, 1, 2, 3, "/p.xml"},               // a fifth field is ignored
        {{"1,2,3"}, true, 1, 2, 3, {}},
        {{"1234,32769,0,/out/a", "b.xml"}, false, 0, 0, 0, {}}, // a blank in an unquoted path
        {{"abc,32769,0,/a.xml"}, false, 0, 0, 0, {}},
        {{"0x10,32769,0,/a.xml"}, false, 0, 0, 0, {}},
        {{"+1,32769,0,/a.xml"}, false, 0, 0, 0, {}},
        {{"0,32769,0,/a.xml"}, false, 0, 0, 0, {}},
        {{"-5,32769,0,/a.xml"}, false, 0, 0, 0, {}},
        {{"1,0,0,/a.xml"}, false, 0, 0, 0, {}},
        {{"1,2,-1,/a.xml"}, false, 0, 0, 0, {}},
        {{"1,2,,/a.xml"}, false, 0, 0, 0, {}},
        {{"99999999999,2,0,/a.xml"}, false, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        TCommandLine line;
        SCOPED_TRACE(c.args.join(QLatin1Char('|')).toStdString());
        ASSERT_EQ(fnReadCommandLine(c.args, line), c.ok);
        // After a refusal the contents of the structure aren't part of what is tested.
        if (!c.ok) continue;
        EXPECT_EQ(line.PHandle, c.handle);
        EXPECT_EQ(line.MessageID, c.message);
        EXPECT_EQ(line.FunctionID, c.function);
        EXPECT_EQ(line.ExpFilePath, c.path);
    }
}

// The settings functions work on the global SysDef, so SetUp gives it a full set of values: the
// creation tests find them in the file, and the reader tests see them replaced.
class AppIniCreate : public ::testing::Test {
protected:
    void SetUp() override {
        // Just the path is set. The file doesn't exist until a test writes it, which lets a test
        // cover the case without a file.
        SysDef.APPINI = dir.file(QStringLiteral("vmzaimu.ini"));
        AppType = mqatSA;
        ProductKind = 0;
        SysDef.SERVERNAME = QStringLiteral("pc01");
        SysDef.IBPATHDEF = QStringLiteral("/srv/Ovren/Data");
        SysDef.IBUSER = QStringLiteral("VEMMER");
        SysDef.PASWORD = QStringLiteral("pindol");
        SysDef.GOGLOBAL = SysDef.GROUP = false;
    }
    // AppType is global and the dialog test changes it to client/server, so it is put back for the
    // tests that follow.
    void TearDown() override { AppType = mqatSA; }
    // Writes the mark FF FE and then the text's 16-bit units as they lie in memory, two bytes
    // each, which matches the mark on a little-endian machine. A failed ASSERT leaves this helper,
    // not the calling test.
    static void writeUtf16(const QString& path, const QString& text) {
        IniFile ini(path, platform::codec::TextEncoding::Utf16LeBom);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("\xFF\xFE");
        f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    coretest::ScopedSettingsRoot root; // secrets.ini and the drive table come from here
    testsupport::TempDir dir;
    coretest::MessageRecorder messages;
};

// DATABASE and MAINFORM belong to the program and are dropped on creation; SBC and OTHER must
// survive with their values, so creation has to read the existing file first.
TEST_F(AppIniCreate, CreationKeepsForeignSectionsDropsOwnAndIsPrivate) {
    writeUtf16(SysDef.APPINI, QStringLiteral("[DATABASE]\r\nX=1\r\n[SBC]\r\nHOSTNAME=rds01\r\n[OTHER]\r\nK=v\r\n"
                                             "[MAINFORM]\r\nTOP=5\r\n"));
    ASSERT_TRUE(MakeLocalIniFile(1));
    const IniFile ini(SysDef.APPINI);
    EXPECT_EQ(ini.encoding(), platform::codec::TextEncoding::Utf16LeBom);
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("DATABASE")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("MAINFORM")));
    EXPECT_EQ(ini.readString("SBC", "HOSTNAME"), QStringLiteral("rds01"));
    EXPECT_EQ(ini.readString("OTHER", "K"), QStringLiteral("v"));
    // The whole section is compared, which also fixes the order of the keys and rules out extra
    // ones.
    EXPECT_EQ(ini.readSectionValues("APPLICATION"),
              QStringList({"TOP=0", "LEFT=0", "WIDTH=1024", "HEIGHT=738", "CONNECT=0"}));
    // Stand-alone creation empties the host; the folder keeps its letter case.
    EXPECT_EQ(ini.readSectionValues("LOCAL"),
              QStringList({"HOSTNAME=", "GOGLOBAL=NO", "GROUP=NO", "SYSDIR=/srv/Ovren/Data", "USER=VEMMER",
                           "PASSWORD=pindol"}));
    // The current folder goes to LOCAL alone. SERVER receives the account but an empty host and
    // folder.
    EXPECT_EQ(ini.readSectionValues("SERVER"),
              QStringList({"HOSTNAME=", "GOGLOBAL=NO", "GROUP=NO", "SYSDIR=", "USER=VEMMER", "PASSWORD=pindol"}));
    struct stat st {};
    // The file holds the database password in readable form, so its owner alone may read and write
    // it. The mask 0777 removes the file type bits before the comparison.
    ASSERT_EQ(::stat(QFile::encodeName(SysDef.APPINI).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Type 1 reads SERVER and type 2 reads SBC. The host and folder keep their letter case, the user
// is raised to capitals and the password lowered, whatever case the file has.
TEST_F(AppIniCreate, ReadersTakeTheSectionOfTheConnectionType) {
    writeUtf16(SysDef.APPINI, QStringLiteral("[APPLICATION]\r\nTOP=0\r\n"
                                             "[SERVER]\r\nHOSTNAME=Srv01\r\nGOGLOBAL=yes\r\nSYSDIR=/Mnt/Data\r\n"
                                             "USER=vemmer\r\nPASSWORD=PinDol\r\n"));
    EXPECT_EQ(GetConStateIniFile(), 0); // no CONNECT
    ASSERT_EQ(GetDataBaseInfoIniFile(1), 1);
    EXPECT_EQ(SysDef.SERVERNAME, QStringLiteral("Srv01"));
    EXPECT_FALSE(SysDef.GOGLOBAL); // only "YES" in capitals
    EXPECT_EQ(SysDef.IBPATHDEF, QStringLiteral("/Mnt/Data"));
    EXPECT_EQ(SysDef.IBUSER, QStringLiteral("VEMMER"));
    EXPECT_EQ(SysDef.PASWORD, QStringLiteral("pindol"));
    // No [SBC]: an empty host and folder, the built-in account.
    ASSERT_EQ(GetDataBaseInfoIniFile(2), 1);
    // The previous read left a host and a folder in SysDef, so the empty values show that a
    // missing section overwrites them instead of keeping the old ones.
    EXPECT_TRUE(SysDef.SERVERNAME.isEmpty());
    EXPECT_TRUE(SysDef.IBPATHDEF.isEmpty());
    EXPECT_EQ(SysDef.IBUSER, QStringLiteral("VEMMER"));
    EXPECT_EQ(SysDef.PASWORD, QStringLiteral("pindol"));

    // The first pair names its type, and the braced ones after it take theirs from it. Text that
    // isn't a number and an empty value both read as 0.
    for (const auto& [text, expected] : {std::pair{"x1", 0}, {"2", 2}, {"", 0}}) {
        // Opened anew in each round and saved before the check, because GetConStateIniFile reads
        // the file on disk and not this object.
        IniFile ini(SysDef.APPINI);
        ini.writeString("APPLICATION", "CONNECT", QString::fromLatin1(text));
        ASSERT_TRUE(ini.updateFile());
        EXPECT_EQ(GetConStateIniFile(), expected) << text;
    }
    ASSERT_TRUE(SetConStateIniFile(1));
    EXPECT_EQ(GetConStateIniFile(), 1);
    // The return value is still true here, so success doesn't prove that the number was stored.
    ASSERT_TRUE(SetConStateIniFile(7)); // outside 0..2: nothing written
    EXPECT_EQ(GetConStateIniFile(), 1);
}

// The account in secrets.ini replaces the built-in one. DefaultDbUser returns it as written, while
// the reader applies its usual capitals: acct becomes ACCT.
TEST_F(AppIniCreate, TheBuiltInAccountIsASetting) {
    root.write(QStringLiteral("secrets.ini"), "[Secrets]\nDbUser=acct\nDbPassword=s3cret\n");
    EXPECT_EQ(DefaultDbUser(), QStringLiteral("acct"));
    ASSERT_EQ(GetDataBaseInfoIniFile(0), 1); // no file: the defaults
    EXPECT_EQ(SysDef.IBUSER, QStringLiteral("ACCT"));
    EXPECT_EQ(SysDef.PASWORD, QStringLiteral("s3cret"));
}

// A folder in the file's place can't be opened as a file under any account, whereas missing
// permissions wouldn't stop an administrator. An unreadable file makes the reader return 0, unlike
// a missing one, which gives 1 and the defaults.
TEST_F(AppIniCreate, AnUnreadableFileIsReportedAndNeverReplaced) {
    ASSERT_TRUE(QDir().mkpath(SysDef.APPINI)); // a folder where the file should be
    QString error;
    EXPECT_FALSE(MakeLocalIniFile(1, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("vmzaimu.ini")));
    EXPECT_FALSE(SetConStateIniFile(1, &error));
    EXPECT_EQ(GetDataBaseInfoIniFile(0), 0);
    // The failed calls must not delete or replace what stands at the path.
    EXPECT_TRUE(QFileInfo(SysDef.APPINI).isDir());
}

TEST_F(AppIniCreate, DialogWritesTheSectionOfTheApplicationType) {
    // Maps the drive letter S to a folder inside the temporary one. It is written before the
    // dialog is built, so the drive list can contain it.
    root.write(QStringLiteral("drives.ini"), QByteArray("[Drives]\nS=") + QFile::encodeName(dir.path()) + "/share\n");
    ASSERT_TRUE(MakeLocalIniFile(1));
    // Switched after the file was created, so the dialog works on SERVER while LOCAL keeps its
    // contents.
    AppType = mqatCS;
    TAppIniCreateBox box;
    ASSERT_TRUE(box.InitFlg());
    EXPECT_EQ(box.cmbDrive->count(), 2);
    box.show();
    (void)QTest::qWaitForWindowExposed(&box); // offscreen windows may report no exposure
    EXPECT_EQ(box.cmbDrive->currentIndex(), 0); // [SERVER] has no folder: the first drive
    // Client/server needs a host.
    box.txtHostName->setText(QStringLiteral("  "));
    // A host made of blanks counts as missing. The dialog stays open, so the same box can be
    // corrected and confirmed below.
    box.OKBtnClick();
    EXPECT_EQ(messages.lastText(), QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
    EXPECT_NE(box.result(), QDialog::Accepted);

    box.txtHostName->setText(QStringLiteral("DataSrv"));
    box.cmbDrive->setCurrentIndex(1);
    box.OKBtnClick();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    const IniFile ini(SysDef.APPINI);
    EXPECT_EQ(ini.readString("SERVER", "HOSTNAME"), QStringLiteral("datasrv"));
    // The stored folder is the real path of drive S followed by the fixed program and data
    // folders, not the drive letter itself. The host is stored in small letters, DataSrv as
    // datasrv.
    EXPECT_EQ(ini.readString("SERVER", "SYSDIR"), dir.path() + QStringLiteral("/share/vemmerzaimu2/data"));
    EXPECT_EQ(ini.readString("LOCAL", "HOSTNAME"), QString()); // the stand-alone section untouched

    // Shown again, the stored folder selects its drive.
    TAppIniCreateBox again;
    again.show();
    (void)QTest::qWaitForWindowExposed(&again);
    EXPECT_EQ(again.cmbDrive->currentIndex(), 1);
    EXPECT_EQ(again.txtHostName->text(), QStringLiteral("datasrv"));
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_EQ(again.result(), QDialog::Rejected);
}

TEST_F(AppIniCreate, DialogRefusesAnEmptyUser) {
    writeUtf16(SysDef.APPINI, QStringLiteral("[SERVER]\r\nHOSTNAME=h\r\nSYSDIR=/d\r\nUSER=\r\nPASSWORD=x\r\n"));
    // Taken before the dialog exists, so a write on opening would be noticed as well as one on OK.
    // Comparing bytes also covers the encoding mark and the layout.
    const QByteArray before = coretest::fileBytes(SysDef.APPINI);
    TAppIniCreateBox box;
    box.show();
    (void)QTest::qWaitForWindowExposed(&box); // offscreen windows may report no exposure
    box.OKBtnClick();
    EXPECT_EQ(messages.lastText(), QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"));
    EXPECT_NE(box.result(), QDialog::Accepted);
    EXPECT_EQ(coretest::fileBytes(SysDef.APPINI), before);
}

} // namespace
