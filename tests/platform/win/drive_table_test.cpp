// Share folders kept as the peers keep them ("S:/share/sv0001") and resolved through the drive
// table of the settings root.
#include <gtest/gtest.h>

#include <QFile>

#include "TestSupport.h"
#include "platform/win/drive_table.h"
#include "scoped_environment.h"

TEST(DriveTable, DrivePathsResolveThroughTheTableAndNeverClimbOutOfTheirFolder) {
    testsupport::TempDir root;
    ScopedEnvironment moved("OVREN_SETTINGS_ROOT", root.path());
    QFile table(root.file("drives.ini"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("[Drives]\r\nS=/mnt/share/\r\nt=/mnt/other\r\n");
    table.close();

    const struct {
        const char* path;
        const char* resolved;
    } cases[] = {
        {"S:/vemmerzaimu2/sv0001", "/mnt/share/vemmerzaimu2/sv0001"},
        {"s:\\vemmerzaimu2\\sv0001\\", "/mnt/share/vemmerzaimu2/sv0001"}, // the peers' separator
        {"S:", "/mnt/share"},
        {"T:/a/./b", "/mnt/other/a/b"},
        {"S:/a/../../etc", ""},          // climbing out is refused
        {"X:/share", ""},                // no folder for the letter
        {"/local/DATA/0001", "/local/DATA/0001"}, // not a drive path
        {"SS:/x", "SS:/x"},
        {"S:x", "S:x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::resolveDrivePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.resolved)) << c.path;
    EXPECT_TRUE(platform::isDrivePath("Z:/"));
    EXPECT_FALSE(platform::isDrivePath("1:/x"));
    EXPECT_EQ(platform::driveFolder(QLatin1Char('s')), "/mnt/share");
}
