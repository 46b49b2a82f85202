// A database held by its descriptor while an engine opens it by name (embedded engine, and the
// private server on this computer in the server suite): the attachment is asked which file it
// holds, and a name that leads elsewhere through a link is refused before the engine sees it.
#include "platform/ibx/pinned_database.h"
#include "platform/ibx/ibx.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>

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

// The engine's private name of a run killed while it held it (a whole database under a hidden
// name, copied along with the data set) goes when the next one is made there; a live run's stays.
TEST(PinnedDatabaseTest, APrivateNameOfAKilledRunGoesWithTheNextAndALiveOneStays) {
    if (testsupport::onServer()) GTEST_SKIP() << "only the engine of this process is given a private name";
    testsupport::TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.file("DATA/0001")));
    const QString own = tmp.file("DATA/0001/vmacc2.fdb");
    createAt(own);
    const PinnedDatabase pin(own);
    ASSERT_TRUE(pin.isValid()) << pin.error();
    auto privateEntries = [&] {
        return QDir(tmp.file("DATA/0001")).entryList({QStringLiteral(".ovren-engine-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    const pid_t killed = ::fork();
    if (killed == 0) {
        PrivateEngineName name(pin);
        if (name.name().isEmpty()) ::_exit(1);
        ::raise(SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList left = privateEntries();
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString(); // the folder with the link, and its lock
    {
        PrivateEngineName live(pin);
        ASSERT_FALSE(live.name().isEmpty());
        EXPECT_TRUE(QFileInfo(live.name()).isFile());
        for (const QString& name : left) EXPECT_FALSE(privateEntries().contains(name)) << name.toStdString();
        sweepDeadPrivateNames(tmp.file("DATA/0001"));
        EXPECT_TRUE(QFileInfo(live.name()).isFile()) << "a live run's private name was swept";
        EXPECT_EQ(withoutPrivateFolder(live.name()), QFileInfo(own).canonicalFilePath());
    }
    EXPECT_TRUE(privateEntries().isEmpty());
    EXPECT_EQ(QDir(tmp.file("DATA/0001")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"vmacc2.fdb"});
}

} // namespace
