/*
 * Compares the computer name with what gethostname reports and checks that the user name is not
 * empty.
 */
#include "platform/win/system_info.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(SystemInfo, NamesComeFromTheSystem) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(platform::computerName(), QString::fromLocal8Bit(host));
    EXPECT_FALSE(platform::userName().isEmpty());
}
