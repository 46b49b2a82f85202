// Unpacking never writes outside the target folder, whatever names the archive carries.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <zip.h>

#include "TestSupport.h"
#include "platform/zip/aes_zip.h"

namespace {

TEST(AesZip, EntriesThatWouldLeaveTheFolderAreRefused) {
    testsupport::TempDir dir;
    for (const char* name : {"../escaped.txt", "/tmp/absolute.txt", "a/../../up.txt"}) {
        const QString archive = dir.file(QStringLiteral("evil.zip"));
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(nullptr, za);
        static const char text[] = "x";
        zip_source_t* src = zip_source_buffer(za, text, 1, 0);
        ASSERT_GE(zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(0, zip_close(za));

        platform::zip::AesZipReader reader;
        ASSERT_TRUE(reader.open(archive));
        EXPECT_EQ(-1, reader.unzip(dir.file(QStringLiteral("inside/target")))) << name;
        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("inside/escaped.txt"))));
        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("up.txt"))));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/absolute.txt")));
    }
}

} // namespace
