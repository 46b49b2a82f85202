// A database held by its descriptor while an engine opens it by name (embedded engine, and the
// private server on this computer in the server suite): the attachment is asked which file it
// holds, and a name that leads elsewhere through a link is refused before the engine sees it.
#include "platform/ibx/pinned_database.h"
#include "platform/ibx/ibx.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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

} // namespace
