// Backup, restore and validation on the embedded engine: the local services, gbak on local
// paths, a deliberately corrupted page, the file copies of the company database.
#include "DataModule_backup_fixture.h"

#include <QStorageInfo>

#include <cerrno>
#include <functional>
#include <cstring>
#include <stdexcept>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/replacing_file.h"

using namespace dmtest;

namespace {

class BackupTest : public BackupFixture {};

// No file written by this process or the programs it starts may grow beyond `bytes` while the
// object lives. A write beyond fails (EFBIG) in this process, whose SIGXFSZ is caught and does
// nothing; a program started meanwhile gets the signal's default action, as under a shell's
// limit, and is ended by it.
void ignoreFileSizeSignal(int) {}
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldSignal_ = std::signal(SIGXFSZ, ignoreFileSizeSignal);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
};

QStringList scratchIn(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("gbak-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The check before a restore cannot write its scratch database in a work folder without room for
// it: it says so, naming the folder and the system's reason, and does not call the file damaged.
// The scratch of a check killed half way (with its lock held by a process that is gone) is gone
// after the next check.
TEST_F(BackupTest, ABackupCheckThatCannotRunSaysWhyAndSweepsTheScratchOfAKilledOne) {
    const QString src = companyWithRows(QStringLiteral("DATA/0001"), 200);
    const QString backup = folder(QStringLiteral("backup")) + QStringLiteral("/vmacc2.fbk");
    ASSERT_TRUE(dm->BackupFDB(3, QString(), src + kDb, backup, true));
    QString why;
    ASSERT_TRUE(dm->BackupReadsToEnd(backup, &why)) << why.toStdString();

    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        const platform::LiveTempFolder scratch(SysDef.TEMP, QStringLiteral("gbak-"));
        QFile half(scratch.path() + QStringLiteral("/check.fdb"));
        if (half.open(QIODevice::WriteOnly)) half.write(QByteArray(65536, 'x'));
        half.close();
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(scratchIn(SysDef.TEMP).size(), 2) << "the killed check's folder and its lock";

    const QString cannotRun = QStringLiteral("バックアップファイルの確認を実行できませんでした。\r"
                                             "作業フォルダに確認用のデータベースを作成できませんでした。\r作業フォルダ: %1\r原因: %2");
    {
        FileSizeLimit limit(1024 * 1024);
        EXPECT_FALSE(dm->BackupReadsToEnd(backup, &why));
    }
    EXPECT_EQ(why, cannotRun.arg(SysDef.TEMP, platform::fileErrorCause(EFBIG) + QStringLiteral("(上限: 1,048,576 バイト)")));
    EXPECT_TRUE(scratchIn(SysDef.TEMP).isEmpty()) << scratchIn(SysDef.TEMP).join(' ').toStdString();

    // A work folder on a disk that is really full, where the test may mount one.
    const QString small = folder(QStringLiteral("small"));
    testsupport::SmallDisk disk(small, 256);
    if (disk.mounted()) {
        const QString temp = SysDef.TEMP;
        SysDef.TEMP = small;
        EXPECT_FALSE(dm->BackupReadsToEnd(backup, &why));
        SysDef.TEMP = temp;
        EXPECT_EQ(why, cannotRun.arg(small, platform::fileErrorCause(ENOSPC)));
        EXPECT_TRUE(scratchIn(small).isEmpty());
    }

    // A file cut short is still told as such.
    writeFile(backup, readFile(backup).left(int(QFileInfo(backup).size() / 2)));
    EXPECT_FALSE(dm->BackupReadsToEnd(backup, &why));
    EXPECT_EQ(why, TDM::TruncatedBackupText());
}

TEST_F(BackupTest, ServiceBackupRestoresToANewPathWithoutOperatorRecords) {
    const QString src = companyWithRows(QStringLiteral("DATA/0001"));
    const QString expected = rowsOf(src + kDb);
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "through the working file");
        const QString backup = folder(QStringLiteral("backup")) + QStringLiteral("/vmacc2.fbk");
        writeFile(backup, "previous backup");
        ASSERT_TRUE(dm->BackupFDB(3, QString(), src + kDb, backup, direct)) << messages.lastText().toStdString();
        EXPECT_EQ(filesIn(src), QStringList{QStringLiteral("vmacc2.fdb")});
        EXPECT_EQ(filesIn(QFileInfo(backup).path()), QStringList{QStringLiteral("vmacc2.fbk")});

        const QString dst = folder(direct ? QStringLiteral("DATA/0003") : QStringLiteral("DATA/0002"));
        ASSERT_TRUE(dm->RestoreFDB(3, QString(), dst + kDb, backup, direct)) << messages.lastText().toStdString();
        EXPECT_EQ(rowsOf(dst + kDb), expected);
        EXPECT_EQ(count(dst + kDb, QStringLiteral("SELECT COUNT(*) FROM OPINF")), 0);
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    }
    EXPECT_EQ(count(src + kDb, QStringLiteral("SELECT COUNT(*) FROM OPINF")), 2);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

// The backup is made beside the database and then moved onto the save folder's disk; when that
// disk is full the operator is told so, and the previous backup there stays whole.
// The data set's folder exchanged for a link to another company's data set (a real database and
// its ini) right before the command: the attach, the backups and the restore are refused, nothing
// stays attached, and the other company's files stay byte for byte as they were.
TEST_F(BackupTest, ALinkInPlaceOfTheDataFolderIsRefusedAndTheOtherCompanyStaysUntouched) {
    const QString outside = companyWithRows(QStringLiteral("outside/0009"), 7);
    writeFile(outside + QStringLiteral("/vmacc2.ini"), "[DATA]\r\nSHOUGOU=other\r\n");
    const QString own = companyWithRows(QStringLiteral("DATA/0001"), 2);
    const QString backup = folder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");
    ASSERT_TRUE(dm->BackupFDB(3, QString(), own + kDb, backup, true)) << messages.lastText().toStdString();
    const QByteArray database = readFile(outside + kDb);
    const QByteArray ini = readFile(outside + QStringLiteral("/vmacc2.ini"));
    ASSERT_TRUE(QFile::rename(own, own + QStringLiteral(".kept")));
    ASSERT_TRUE(QFile::link(outside, own));

    const QString saved = tmp.file(QStringLiteral("through-link.fbk"));
    const struct {
        const char* what;
        std::function<bool()> run;
    } commands[] = {
        {"attach", [&] { return dm->fnAccDatConnected(QString(), own, false); }},
        {"service backup", [&] { return dm->BackupFDB(3, QString(), own + kDb, saved, true); }},
        {"tool backup", [&] {
             try {
                 return dm->BackupFDB_GBak(0, QString(), own + kDb, saved, true);
             } catch (const std::runtime_error&) {
                 return false;
             }
         }},
        {"service restore", [&] { return dm->RestoreFDB(3, QString(), own + kDb, backup, true); }},
        {"tool restore", [&] { return dm->RestoreFDB_GBak(0, QString(), own + kDb, backup, true); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.run());
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
        EXPECT_FALSE(QFileInfo::exists(saved));
        EXPECT_EQ(readFile(outside + kDb), database);
        EXPECT_EQ(readFile(outside + QStringLiteral("/vmacc2.ini")), ini);
    }
}

TEST_F(BackupTest, ABackupOntoAFullDiskSaysSoAndKeepsThePreviousOne) {
    const QString src = companyWithRows(QStringLiteral("DATA/0001"));
    const QString save = folder(QStringLiteral("stick"));
    testsupport::SmallDisk disk(save, 64);
    // Mounting needs root (or the capability); elsewhere the case cannot be set up here.
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk for the test needs a tmpfs mount: " << disk.error().toStdString();
    ASSERT_NE(QStorageInfo(save).device(), QStorageInfo(src).device()); // the move crosses disks
    const QString backup = save + QStringLiteral("/vmacc2.fbk");
    writeFile(backup, "previous backup");

    EXPECT_FALSE(dm->BackupFDB(3, QString(), src + kDb, backup, false));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_TRUE(messages.lastText().contains(
        QStringLiteral("保存先のディスクに空きがないため、バックアップファイルを作成できませんでした。\r保存先: ") + save))
        << messages.lastText().toStdString();
    EXPECT_FALSE(messages.lastText().contains(QStringLiteral("Move"))) << messages.lastText().toStdString();
    EXPECT_EQ(readFile(backup), "previous backup");
    EXPECT_EQ(filesIn(save), QStringList{QStringLiteral("vmacc2.fbk")});
    EXPECT_EQ(filesIn(src), QStringList{QStringLiteral("vmacc2.fdb")}); // no working file left behind
}

// A save into a folder nobody may write names the folder and the reason, as a full disk does,
// and the previous backup there stays.
TEST_F(BackupTest, ABackupIntoAReadOnlyFolderNamesTheFolderAndTheCause) {
    const QString src = companyWithRows(QStringLiteral("DATA/0001"));
    const QString save = folder(QStringLiteral("readonly"));
    testsupport::SmallDisk disk(save, 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "a read-only folder for the test needs a tmpfs mount: " << disk.error().toStdString();
    const QString backup = save + QStringLiteral("/vmacc2.fbk");
    writeFile(backup, "previous backup");
    ASSERT_TRUE(disk.makeReadOnly());

    EXPECT_FALSE(dm->BackupFDB(3, QString(), src + kDb, backup, false));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("データベースバックアップファイルのMoveに失敗しました。\r保存先: ") +
                                             save + QStringLiteral("\r原因: ") + platform::fileErrorCause(EROFS)))
        << messages.lastText().toStdString();
    EXPECT_EQ(readFile(backup), "previous backup");
    EXPECT_EQ(filesIn(save), QStringList{QStringLiteral("vmacc2.fbk")});
    EXPECT_EQ(filesIn(src), QStringList{QStringLiteral("vmacc2.fdb")}); // no working file left behind
}

TEST_F(BackupTest, AFailedBackupKeepsThePreviousOne) {
    const QString backup = folder(QStringLiteral("backup")) + QStringLiteral("/vmacc2.fbk");
    writeFile(backup, "previous backup");
    const QString missing = folder(QStringLiteral("DATA/0009")) + kDb;

    for (const bool direct : {false, true}) {
        messages.boxes.clear();
        EXPECT_FALSE(dm->BackupFDB(3, QString(), missing, backup, direct));
        ASSERT_EQ(messages.boxes.size(), 1);
        EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("データベースのバックアップに失敗しました。")));
        EXPECT_EQ(readFile(backup), "previous backup");
        EXPECT_EQ(filesIn(QFileInfo(backup).path()), QStringList{QStringLiteral("vmacc2.fbk")});
        EXPECT_TRUE(filesIn(QFileInfo(missing).path()).isEmpty());
    }

    try {
        dm->BackupFDB_GBak(0, QString(), missing, backup, true);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // Said before the tool runs: given the name, it could have been led to another file.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("データベースファイルまたはフォルダが見つかりません。\r") + missing);
    }
    EXPECT_EQ(readFile(backup), "previous backup");
    EXPECT_EQ(filesIn(QFileInfo(backup).path()), QStringList{QStringLiteral("vmacc2.fbk")});
}

TEST_F(BackupTest, GbakBackupRestoresToANewPathWithoutOperatorRecords) {
    const QString src = companyWithRows(QStringLiteral("DATA/0001"));
    const QString backup = folder(QStringLiteral("backup")) + QStringLiteral("/vmacc2.fbk");
    writeFile(backup, "previous backup");
    ASSERT_NO_THROW(EXPECT_TRUE(dm->BackupFDB_GBak(0, QString(), src + kDb, backup, false)));
    EXPECT_EQ(filesIn(QFileInfo(backup).path()), QStringList{QStringLiteral("vmacc2.fbk")});
    EXPECT_TRUE(QDir(SysDef.TEMP).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral("gbak"))
                    .isEmpty())
        << "the tool's log goes with its run";

    const QString dst = folder(QStringLiteral("DATA/0002"));
    ASSERT_TRUE(dm->RestoreFDB_GBak(0, QString(), dst + kDb, backup, true)) << messages.lastText().toStdString();
    EXPECT_EQ(rowsOf(dst + kDb), rowsOf(src + kDb));
    EXPECT_EQ(count(dst + kDb, QStringLiteral("SELECT COUNT(*) FROM OPINF")), 0);
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();

    // The loopback host goes through the local services instead.
    const QString viaServices = folder(QStringLiteral("DATA/0003"));
    ASSERT_TRUE(dm->RestoreFDB_GBak(0, QStringLiteral("127.0.0.1"), viaServices + kDb, backup, true));
    EXPECT_EQ(rowsOf(viaServices + kDb), rowsOf(src + kDb));
}

TEST_F(BackupTest, GbakRestoreFailuresAreReportedAndAMissingFileIsQuiet) {
    const QString dir = companyWithRows(QStringLiteral("DATA/0001"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    const QString target = folder(QStringLiteral("DATA/0002")) + kDb;

    EXPECT_FALSE(dm->RestoreFDB_GBak(0, QString(), target, tmp.file(QStringLiteral("none.fbk")), true));
    EXPECT_TRUE(messages.boxes.isEmpty());
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());

    const QString junk = tmp.file(QStringLiteral("junk.fbk"));
    writeFile(junk, QByteArray(4096, 'j'));
    EXPECT_FALSE(dm->RestoreFDB_GBak(0, QString(), target, junk, true));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("データベースのリストアに失敗しました。")));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("リストア中にエラーが発生しました。")));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("ERROR")));
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected()); // a restore that ran ends disconnected
}

TEST_F(BackupTest, TheToolGetsTheAccountThroughItsEnvironmentAndItsLogDecides) {
    const QString bin = folder(QStringLiteral("bin"));
    const QString record = tmp.file(QStringLiteral("tool-call.txt"));
    // A stand-in tool: records its arguments and account, writes the log it is given and the
    // backup file, and ends as told.
    writeFile(bin + QStringLiteral("/gbak"),
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"$TOOL_RECORD\"\n"
              "echo \"user=$ISC_USER password=$ISC_PASSWORD\" >> \"$TOOL_RECORD\"\n"
              "while [ \"$1\" != -y ]; do shift; done\n"
              "printf '%s' \"$TOOL_LOG\" > \"$2\"\n"
              "echo new > \"$4\"\n"
              "exit ${TOOL_EXIT:-0}\n");
    QFile::setPermissions(bin + QStringLiteral("/gbak"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ScopedEnv path("PATH", bin.toLocal8Bit());
    ScopedEnv recordVar("TOOL_RECORD", record.toLocal8Bit());
    SysDef.IBUSER = QStringLiteral("SYSDBA");
    SysDef.PASWORD = QStringLiteral("s3cret pass");

    const QString backup = folder(QStringLiteral("backup")) + QStringLiteral("/vmacc2.fbk");
    struct Case {
        const char* log;
        const char* exitCode;
        bool fails;
    };
    const Case cases[] = {{"", "0", false},
                          {"gbak: closing file, committing, and finishing. error count 0", "0", false},
                          {"gbak:NOERRORS?", "0", true},
                          {"gbak: ERROR:cannot open", "0", true},
                          {"", "1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        writeFile(backup, "previous backup");
        ScopedEnv log("TOOL_LOG", c.log);
        ScopedEnv exitCode("TOOL_EXIT", c.exitCode);
        bool threw = false;
        try {
            dm->BackupFDB_GBak(0, QStringLiteral("dbhost"), QStringLiteral("/srv/data/vmacc2.fdb"), backup, true);
        } catch (const std::runtime_error& e) {
            threw = true;
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("バックアップ中にエラーが発生しました。\r") + QString::fromUtf8(c.log));
        }
        EXPECT_EQ(threw, c.fails);
        EXPECT_EQ(readFile(backup), c.fails ? QByteArray("previous backup") : QByteArray("new\n"));
        EXPECT_EQ(filesIn(QFileInfo(backup).path()), QStringList{QStringLiteral("vmacc2.fbk")});
    }

    const QStringList call = QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The log lies in a private folder of its own inside the temporary folder.
    EXPECT_EQ(call.mid(0, 3), (QStringList{QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-y")}));
    EXPECT_EQ(QFileInfo(call.value(3)).fileName(), QStringLiteral("gbak.log"));
    EXPECT_EQ(QFileInfo(QFileInfo(call.value(3)).path()).path(), SysDef.TEMP);
    EXPECT_TRUE(QFileInfo(QFileInfo(call.value(3)).path()).fileName().startsWith(QStringLiteral("gbak-")));
    EXPECT_EQ(call.value(4), QStringLiteral("dbhost/%1:/srv/data/vmacc2.fdb").arg(DbPort));
    EXPECT_EQ(call.value(6), QStringLiteral("user=SYSDBA password=s3cret pass"));
    EXPECT_FALSE(call.mid(0, 6).join(QLatin1Char(' ')).contains(QStringLiteral("s3cret")));
}

TEST_F(BackupTest, AToolThatCannotStartIsAFailureOfItsOwn) {
    const QString src = companyWithRows(QStringLiteral("DATA/0001"));
    const QString backup = folder(QStringLiteral("backup")) + QStringLiteral("/vmacc2.fbk");
    ASSERT_TRUE(dm->BackupFDB(3, QString(), src + kDb, backup, true));
    ScopedEnv path("PATH", folder(QStringLiteral("empty")).toLocal8Bit());

    try {
        dm->BackupFDB_GBak(0, QString(), src + kDb, backup, true);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
    }
    EXPECT_FALSE(dm->RestoreFDB_GBak(0, QString(), folder(QStringLiteral("DATA/0002")) + kDb, backup, true));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("リストアツール(gbak.exe)が起動出来ませんでした。")));
}

TEST_F(BackupTest, ValidationTellsSoundFromDamagedAndKeepsTheCompanyConnection) {
    const QString open = companyWithRows(QStringLiteral("DATA/0001"));
    const QString sound = companyWithRows(QStringLiteral("DATA/0002"), 400);
    const QString damaged = folder(QStringLiteral("DATA/0003"));
    ASSERT_TRUE(QFile::copy(sound + kDb, damaged + kDb));
    corruptDataPageOf(damaged + kDb, QStringLiteral("TAXMST"));

    ASSERT_TRUE(dm->fnAccDatConnected(QString(), open, false));
    EXPECT_EQ(dm->ValidateFDB(3, QString(), sound + kDb), 1);
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_EQ(dm->ValidateFDB(3, QString(), damaged + kDb), 0);
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    // A check that cannot open its database has not found it sound.
    EXPECT_EQ(dm->ValidateFDB(3, QString(), folder(QStringLiteral("DATA/0004")) + kDb), 0);
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_EQ(dm->ValidateFDB(3, QString(), open + kDb), 1); // the open database itself
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_EQ(datValue(QStringLiteral("SELECT COUNT(*) FROM TAXMST")).toInt(), 3);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(BackupTest, ValidationHookRunsOnlyWhenForcedOrSwitchedOn) {
    QStringList calls;
    pub_fnDataKensyou = [&](const QString& host, const QString& path, Integer silent) {
        calls << QStringLiteral("%1|%2|%3").arg(host, path).arg(silent);
        return QVariant(0);
    };
    SysDef.DataHasonCheck = 0;
    EXPECT_EQ(dm->ValidateFbDataBase(QStringLiteral("h"), QStringLiteral("/d"), 1, 0), 1);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(dm->ValidateFbDataBase(QStringLiteral("h"), QStringLiteral("/d"), 1, 1), 0);
    SysDef.DataHasonCheck = 1;
    EXPECT_EQ(dm->ValidateFbDataBase(QString(), QStringLiteral("/e"), 0, 0), 0);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("h|/d|1"), QStringLiteral("|/e|0")}));
    pub_fnDataKensyou = nullptr;
    EXPECT_EQ(dm->ValidateFbDataBase(QString(), QStringLiteral("/e"), 0, 1), 1);
}

TEST_F(BackupTest, CompanyFileCopiesOutAndBack) {
    const QString dir = companyWithRows(QStringLiteral("DATA/0001"));
    SysDef.IBPATHDAT = dir;
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    const QString dest = folder(QStringLiteral("carry"));
    writeFile(dest + kDb, "older copy");

    ASSERT_TRUE(dm->BackupAccFDB(dest + QStringLiteral("/")));
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_EQ(readFile(dest + kDb), readFile(dir + kDb));
    EXPECT_EQ(filesIn(dest), QStringList{QStringLiteral("vmacc2.fdb")});

    const QByteArray original = readFile(dir + kDb);
    execOn(dir + kDb, QStringLiteral("DELETE FROM TAXMST"));
    ASSERT_TRUE(dm->RestoreAccFDB(dest));
    EXPECT_EQ(readFile(dir + kDb), original);
    EXPECT_EQ(count(dir + kDb, QStringLiteral("SELECT COUNT(*) FROM TAXMST")), 3);

    const QByteArray restored = readFile(dir + kDb);
    EXPECT_FALSE(dm->RestoreAccFDB(folder(QStringLiteral("nothing"))));
    EXPECT_EQ(readFile(dir + kDb), restored);
}

} // namespace
