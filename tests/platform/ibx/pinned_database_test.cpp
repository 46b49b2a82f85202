// A database held by its descriptor while an engine opens it by name (embedded engine, and the
// private server on this computer in the server suite): the attachment is asked which file it
// holds, and a name that leads elsewhere through a link is refused before the engine sees it.
#include "platform/ibx/pinned_database.h"
#include "platform/ibx/ibx.h"
#include "platform/files/data_root.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::ibx;

namespace {

void createAt(const QString& path) {
    TIBDatabase db;
    db.DatabaseName = testsupport::databaseName(path);
    db.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password()};
    db.CreateDatabase(4096);
    db.Close();
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PinnedDatabaseTest, TheAttachmentMustHoldThePinnedFileAndALinkOnTheWayIsRefused) {
    testsupport::TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.file("DATA/0001")));
    ASSERT_TRUE(QDir().mkpath(tmp.file("outside/0009")));
    const QString own = tmp.file("DATA/0001/vmacc2.fdb");
    const QString other = tmp.file("outside/0009/vmacc2.fdb");
    createAt(own);
    createAt(other);

    const PinnedDatabase pin(own);
    ASSERT_TRUE(pin.isValid()) << pin.error();
    EXPECT_EQ(pin.canonicalPath(), QFileInfo(own).canonicalFilePath());
    EXPECT_TRUE(pin.reachedPlainlyBy(pin.canonicalPath()));
    TIBDatabase db;
    db.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password()};
    for (const auto& [path, held] : {std::pair{own, true}, std::pair{other, false}}) {
        db.DatabaseName = testsupport::databaseName(path);
        db.Open();
        EXPECT_EQ(pin.heldBy(db), held) << path.toStdString();
        db.Close();
    }

    // The data set's folder exchanged for a link to another company's data set: nothing of the
    // other database is opened, and it stays byte for byte as it was.
    const QByteArray before = bytesOf(other);
    ASSERT_TRUE(QFile::rename(tmp.file("DATA/0001"), tmp.file("DATA/0001.kept")));
    ASSERT_TRUE(QFile::link(tmp.file("outside/0009"), tmp.file("DATA/0001")));
    EXPECT_FALSE(pin.reachedPlainlyBy(tmp.file("DATA/0001/vmacc2.fdb")));
    EXPECT_FALSE(pin.reachedBy(tmp.file("DATA/0001/vmacc2.fdb")));
    EXPECT_EQ(PinnedDatabase(own).error(), ELOOP);
    db.DatabaseName = testsupport::databaseName(own);
    try {
        OpenPinned(db);
        ADD_FAILURE() << "the attach through the link was not refused";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.IBErrorCode(), EIBError::isc_io_error);
    }
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(bytesOf(other), before);
}

// The engine's private name lies in a folder of this user's own, never in the data set's folder;
// the one of a run killed while it held it (a whole database under a hidden name) goes when the
// next one is made there, a live run's stays.
TEST(PinnedDatabaseTest, APrivateNameLiesInAFolderOfTheUsersOwnAndAKilledRunsGoesWithTheNext) {
    if (testsupport::onServer()) GTEST_SKIP() << "only the engine of this process is given a private name";
    testsupport::TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.file("DATA/0001")));
    const QString own = tmp.file("DATA/0001/vmacc2.fdb");
    createAt(own);
    const PinnedDatabase pin(own);
    ASSERT_TRUE(pin.isValid()) << pin.error();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t killed = ::fork();
    if (killed == 0) {
        PrivateEngineName name(pin);
        const QByteArray said = QFile::encodeName(name.name()) + '\n';
        if (name.name().isEmpty() || ::write(pipeEnds[1], said.constData(), size_t(said.size())) != said.size()) ::_exit(1);
        ::raise(SIGKILL);
        ::_exit(2);
    }
    ::close(pipeEnds[1]);
    QFile said;
    ASSERT_TRUE(said.open(pipeEnds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QString left = QFile::decodeName(said.readLine().trimmed());
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(QFileInfo(left).isFile()) << left.toStdString();
    EXPECT_FALSE(left.startsWith(tmp.path())) << left.toStdString();
    {
        PrivateEngineName live(pin);
        ASSERT_FALSE(live.name().isEmpty());
        EXPECT_TRUE(QFileInfo(live.name()).isFile());
        EXPECT_EQ(QFileInfo(live.name()).path().section('/', 0, -2), QFileInfo(left).path().section('/', 0, -2));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(left).path())) << "the killed run's private folder stayed";
        EXPECT_TRUE(live.stillLeadsToPin());
        EXPECT_EQ(withoutPrivateFolder(live.name()), own);
    }
    EXPECT_EQ(QDir(tmp.file("DATA/0001")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"vmacc2.fdb"});
}

// A damaged database opened through its folder's descriptor (as the commands give a held data set):
// the engine's message names the folder as the system knows it, neither the private name nor the
// descriptor's path.
TEST(PinnedDatabaseTest, AnEngineMessageOnAFileHeldThroughItsFolderNamesTheFolder) {
    if (testsupport::onServer()) GTEST_SKIP() << "only the engine of this process is given a private name";
    testsupport::TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.file("DATA/0001")));
    {
        QFile f(tmp.file("DATA/0001/vmacc2.fdb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write("this file was damaged\n"), 0);
    }
    const platform::DataRoot folder(tmp.file("DATA/0001"));
    ASSERT_TRUE(folder.isValid()) << folder.error();
    TIBDatabase db;
    db.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password()};
    db.DatabaseName = QStringLiteral("/proc/self/fd/%1/vmacc2.fdb").arg(folder.fd());
    try {
        OpenPinned(db);
        ADD_FAILURE() << "the damaged database opened";
    } catch (const EIBError& e) {
        const QString said = e.Message();
        EXPECT_TRUE(said.contains(QFileInfo(tmp.file("DATA/0001")).canonicalFilePath() + "/vmacc2.fdb")) << said.toStdString();
        EXPECT_FALSE(said.contains("/proc/")) << said.toStdString();
        EXPECT_FALSE(said.contains(".ovren-engine-")) << said.toStdString();
    }
}

// Makes the hard link of the private name fail while it lives, as on a file system without them.
struct NoHardLinks {
    NoHardLinks() { PrivateEngineName::setHardLinksRefusedForTests(true); }
    ~NoHardLinks() { PrivateEngineName::setHardLinksRefusedForTests(false); }
};

// Where no private name can be made, the engine is given the file's own name only when nobody but
// root, this user (and a server's account) can change a folder on its way; otherwise nothing is
// opened and the refusal says why.
TEST(PinnedDatabaseTest, WithoutHardLinksTheOwnNameIsGivenOnlyWhereNobodyElseCanChangeItsWay) {
    if (testsupport::onServer()) GTEST_SKIP() << "the server is given no private name";
    testsupport::TempDir tmp;
    const QString above = tmp.file("DATA"), folder = tmp.file("DATA/0001"), own = tmp.file("DATA/0001/vmacc2.fdb");
    ASSERT_TRUE(QDir().mkpath(folder));
    createAt(own);
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t otherUser = nobody->pw_uid; // the entry is the C library's, rewritten by the next look-up
    const gid_t otherGroup = nobody->pw_gid;
    const bool root = ::geteuid() == 0;
    const EngineAccount none, server{otherUser, otherGroup};
    const struct Row {
        const char* what;
        mode_t aboveMode;
        bool foreignAbove, foreignFolder;
        EngineAccount account;
        bool safe;
    } rows[] = {
        {"plain", 0755, false, false, none, true},
        {"above writable by its group", 0775, false, false, none, false},
        {"above writable by all", 0777, false, false, none, false},
        {"above sticky, the folder ours", 01777, false, false, none, true},
        {"above sticky, the folder another's", 01777, false, true, none, false},
        {"the folder another's", 0755, false, true, none, false},
        {"the folder the server's", 0755, false, true, server, true},
        {"above the server's, writable by its group", 0775, true, false, server, true},
    };
    TIBDatabase db;
    db.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password()};
    db.DatabaseName = own;
    {
        const NoHardLinks noLinks;
        for (const Row& row : rows) {
            if (!root && (row.foreignAbove || row.foreignFolder)) continue; // only root gives a folder away
            SCOPED_TRACE(row.what);
            ASSERT_EQ(::chown(QFile::encodeName(above).constData(), row.foreignAbove ? otherUser : ::geteuid(),
                              row.foreignAbove ? otherGroup : ::getegid()), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), row.aboveMode), 0);
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), row.foreignFolder ? otherUser : ::geteuid(), -1), 0);
            const PinnedDatabase pin(own);
            ASSERT_TRUE(pin.isValid()) << pin.error();
            EXPECT_EQ(pin.safeName(row.account), row.safe ? QFileInfo(own).canonicalFilePath() : QString());
            if (row.account.user != uid_t(-1)) continue; // the server's account is no engine of this process
            EXPECT_EQ(PrivateEngineName(pin).name(), row.safe ? QFileInfo(own).canonicalFilePath() : QString());
            try {
                OpenPinned(db);
                EXPECT_TRUE(row.safe) << "attached through a way others may change";
                EXPECT_TRUE(pin.heldBy(db));
            } catch (const EIBError& e) {
                EXPECT_FALSE(row.safe) << e.Message().toStdString();
                EXPECT_EQ(e.Message(), unsafeWayText(own));
            }
            db.ForceClose();
        }
        // Given through a descriptor of its folder, the refusal is one (not a broken file) and names
        // the folder as it lies, never the descriptor's path.
        ASSERT_EQ(::chown(QFile::encodeName(above).constData(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), ::geteuid(), -1), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0777), 0);
        const int held = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        db.DatabaseName = QStringLiteral("/proc/self/fd/%1/vmacc2.fdb").arg(held);
        try {
            OpenPinned(db);
            ADD_FAILURE() << "attached through a way others may change";
        } catch (const EIBUnsafeWay& e) {
            EXPECT_EQ(e.Message(), unsafeWayText(QFileInfo(own).canonicalFilePath()));
        }
        ::close(held);
        db.DatabaseName = own;
        db.ForceClose();
    }
    // With hard links the private name serves whatever the way.
    ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0777), 0);
    const PinnedDatabase pin(own);
    const PrivateEngineName name(pin);
    EXPECT_FALSE(name.name().isEmpty());
    EXPECT_NE(name.name(), QFileInfo(own).canonicalFilePath());
    ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0755), 0);
}

} // namespace

namespace {

// Exchanges `a` and `b` in one step, as another user does to put a link in a folder's place.
bool exchange(const QString& a, const QString& b) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE) == 0;
}

} // namespace

// Without hard links, a folder on the way exchanged for a link to another company's twin while the
// file is held: the held file's folder now lies where the link was, a place the check would pass,
// and the link put back there after it would lead the engine to the twin. The engine is given the
// operator's name or nothing, and that name goes through the link now.
TEST(PinnedDatabaseTest, WithoutHardLinksAFolderMovedAsideIsNeverTheNameGiven) {
    if (testsupport::onServer()) GTEST_SKIP() << "the server is given no private name";
    testsupport::TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.file("DATA/0001")));
    ASSERT_TRUE(QDir().mkpath(tmp.file("outside/0009")));
    ASSERT_TRUE(QDir().mkpath(tmp.file("links")));
    const QString own = tmp.file("DATA/0001/vmacc2.fdb");
    createAt(own);
    ASSERT_TRUE(QFile::link(tmp.file("outside/0009"), tmp.file("links/flip")));
    const platform::DataRoots::Token enrolled = platform::DataRoots::enroll(tmp.file("DATA"));
    ASSERT_TRUE(enrolled.isValid());
    const int folder = ::open(QFile::encodeName(tmp.file("DATA/0001")).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1/vmacc2.fdb").arg(folder);
    const QString canonical = QFileInfo(own).canonicalFilePath();
    const NoHardLinks noLinks;
    for (const QString& given : {own, throughDescriptor}) {
        SCOPED_TRACE(given.toStdString());
        const PinnedDatabase pin(given);
        ASSERT_TRUE(pin.isValid()) << pin.error();
        EXPECT_EQ(PrivateEngineName(pin).name(), canonical);
        ASSERT_TRUE(exchange(tmp.file("DATA/0001"), tmp.file("links/flip")));
        EXPECT_EQ(pin.safeName(EngineAccount{}), QString());
        EXPECT_EQ(PrivateEngineName(pin).name(), QString());
        ASSERT_TRUE(exchange(tmp.file("DATA/0001"), tmp.file("links/flip")));
    }
    ::close(folder);
}

// Without hard links, the operator's own link on the way (the data folder itself, or one above it)
// is followed as the engine will follow it, by the name given or, through a descriptor of an
// enrolled data folder, by the kernel's name of the file; the same link where another user could
// change it holds nothing, and the attach is refused before the engine sees a name.
TEST(PinnedDatabaseTest, WithoutHardLinksTheOperatorsOwnLinkOnTheWayServesAndOneOthersMayChangeDoesNot) {
    if (testsupport::onServer()) GTEST_SKIP() << "the server is given no private name";
    testsupport::TempDir tmp;
    const QString disk = tmp.file("disk");
    ASSERT_TRUE(QDir().mkpath(disk + "/DATA/0001"));
    createAt(disk + "/DATA/0001/vmacc2.fdb");
    const QString canonical = QFileInfo(disk + "/DATA/0001/vmacc2.fdb").canonicalFilePath();
    const struct Row {
        const char* what;
        mode_t folderMode; // of the folder holding the link
        QString target;
        QString below;
        bool safe;
    } rows[] = {
        {"the data folder the operator's link", 0755, disk + "/DATA", "", true},
        {"the operator's link above the data folder", 0755, disk, "/DATA", true},
        {"the data folder a link others may change", 0777, disk + "/DATA", "", false},
        {"a link above it others may change", 0777, disk, "/DATA", false},
    };
    const NoHardLinks noLinks;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = tmp.file(QStringLiteral("row%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link(row.target, folder + "/at"));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), row.folderMode), 0);
        const QString data = folder + "/at" + row.below;
        const QString own = data + "/0001/vmacc2.fdb";
        const PinnedDatabase pin(own);
        EXPECT_EQ(pin.isValid() ? 0 : pin.error(), row.safe ? 0 : ELOOP);
        EXPECT_EQ(pin.safeName(EngineAccount{}), row.safe ? own : QString());
        TIBDatabase db;
        db.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password()};
        db.DatabaseName = own;
        try {
            OpenPinned(db);
            EXPECT_TRUE(row.safe) << "attached through a link others may change";
            EXPECT_TRUE(pin.heldBy(db));
        } catch (const EIBPathRefused& e) {
            EXPECT_FALSE(row.safe) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(own)) << e.Message().toStdString();
        }
        db.ForceClose();
        // Through a descriptor of the enrolled data folder's door: the kernel's name of the file.
        const platform::DataRoots::Token enrolled = platform::DataRoots::enroll(data);
        EXPECT_EQ(enrolled.isValid(), row.safe);
        if (!row.safe) continue;
        bool below = false;
        const platform::DataRoot set = platform::DataRoots::reach(data + "/0001", &below);
        ASSERT_TRUE(set.isValid());
        const PinnedDatabase held(set.procPath() + "/vmacc2.fdb");
        EXPECT_EQ(held.safeName(EngineAccount{}), canonical);
        EXPECT_EQ(PrivateEngineName(held).name(), canonical);
    }
}
