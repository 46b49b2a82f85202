// The embedded engine checks the shared files it opens (its lock, monitoring and trace files) in a
// loop that retries for as long as errno reads EINTR, whatever the check itself answered. An EINTR
// left by the caller's earlier work (the event loop's poll interrupted by a signal) made the
// closing of a database spin for good while holding the engine's lock for every other program.
#include "platform/ibx/ibx.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

using namespace platform::ibx;

namespace {

void closeAfterAnInterruptedCall(const QString& APath) {
    // A close that spins ends the child with SIGALRM instead of hanging the test.
    ::alarm(60);
    TIBDatabase db;
    db.DatabaseName = testsupport::databaseName(APath);
    db.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password()};
    db.CreateDatabase();
    db.Close();
    db.Open();
    errno = EINTR;
    db.Close();
    std::_Exit(0);
}

TEST(IbxEngineDeathTest, ClosingADatabaseReturnsWhateverErrnoHeldBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir tmp;
    EXPECT_EXIT(closeAfterAnInterruptedCall(tmp.file("errno.fdb")), ::testing::ExitedWithCode(0), "");
}

} // namespace
