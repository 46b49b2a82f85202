// Encrypted archives: round trip, wrong password, nothing to pack, nothing to unpack.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <zip.h>

#include "CoreTestServices.h"
#include "comm/CkTusinWrap.h"
#include "comm/z5DataTusin.h"
#include "platform/zip/aes_zip.h"

namespace {

// Packs and unpacks real files in a temporary folder and judges the calls by their bool, by the
// files left on disk and by the message text that the recorder caught. Each test starts from the
// tree SetUp writes: a 200000 byte backup in ComS, a small second file in ComS/sub, and an archive
// path where nothing has been written. New archives are inspected through libzip or AesZipReader
// as well, so a fault shared by packing and unpacking would still show. The last test leaves
// archives alone and follows the password from the settings file into the form.
const QStringList kExpected{QStringLiteral("vmacc2.fbk")};
// 1 GiB, far above the 200000 byte backup, so the limit cannot be the reason for a refusal here.
// The cast comes before the shift to keep the arithmetic in 64 bits.
constexpr qint64 kLimit = qint64(1) << 30;

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(dir.file(QStringLiteral("ComS/sub")));
        // 7 and 256 share no factor, so the bytes run through all 256 values: 0, 7, 14 ... 252,
        // then 3 (259 % 256). Zero bytes and bytes above 127 are included, so a stop at NUL or a
        // text conversion would break the comparison.
        for (int i = 0; i < 200000; ++i) backup.append(char((i * 7) % 256));
        coretest::writeBytes(dir.file(QStringLiteral("ComS/vmacc2.fbk")), backup);
        coretest::writeBytes(dir.file(QStringLiteral("ComS/sub/extra.fbk")), "second file");
        archive = dir.file(QStringLiteral("ComS/vmacc.lzh"));
    }
    coretest::MessageRecorder messages;
    coretest::ScopedSettingsRoot root;
    testsupport::TempDir dir;
    QByteArray backup;
    QString archive;
};

TEST_F(ArchiveTest, RoundTripWithThePasswordAndNotWithAnother) {
    const QString password = TusinArchivePasswordPrefix() + QStringLiteral("abc123");
    ASSERT_TRUE(TusinZipCreate(dir.file(QStringLiteral("ComS/vmacc2.fbk")), archive, password));

    // WinZip-compatible AES with 128-bit keys, so other tools can read it with the password.
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(nullptr, za);
    ASSERT_EQ(1, zip_get_num_entries(za, 0));
    zip_stat_t st;
    ASSERT_EQ(0, zip_stat_index(za, 0, 0, &st));
    EXPECT_EQ(ZIP_EM_AES_128, st.encryption_method);
    // Stored without ComS or the temporary path, which is the form kExpected names on unpacking.
    EXPECT_STREQ("vmacc2.fbk", st.name);
    zip_discard(za);

    // ComR does not exist yet and its path ends in a slash, while Wrong below exists and has none.
    // Both forms of target have to work.
    ASSERT_TRUE(TusinZipExtract(archive, dir.file(QStringLiteral("ComR")) + QLatin1Char('/'), password, kExpected, kLimit));
    EXPECT_EQ(backup, coretest::fileBytes(dir.file(QStringLiteral("ComR/vmacc2.fbk"))));
    EXPECT_TRUE(messages.boxes.isEmpty());

    QDir().mkpath(dir.file(QStringLiteral("Wrong")));
    EXPECT_FALSE(TusinZipExtract(archive, dir.file(QStringLiteral("Wrong")), password + QStringLiteral("x"), kExpected, kLimit));
    EXPECT_EQ(QStringLiteral("解凍エラー(UZ:-1)"), messages.lastText());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("Wrong/vmacc2.fbk"))));
}

TEST_F(ArchiveTest, APatternTakesMatchingFilesFromSubFoldersToo) {
    ASSERT_TRUE(TusinZipCreate(dir.file(QStringLiteral("ComS/*.fbk")), archive, QStringLiteral("pw")));
    platform::zip::AesZipReader reader;
    ASSERT_TRUE(reader.open(archive));
    // Names are relative to the folder of the pattern and use forward slashes.
    EXPECT_EQ((QStringList{QStringLiteral("sub/extra.fbk"), QStringLiteral("vmacc2.fbk")}), reader.entryNames());
}

TEST_F(ArchiveTest, FailuresNameTheirStep) {
    EXPECT_FALSE(TusinZipCreate(dir.file(QStringLiteral("ComS/*.none")), archive, QStringLiteral("pw")));
    EXPECT_EQ(QStringLiteral("圧縮エラー(AF)"), messages.lastText());
    EXPECT_EQ(mtError, messages.boxes.last().DlgType);

    // The archive's own folder is missing. Only the start of the text is checked, so the code in
    // the brackets is left open.
    EXPECT_FALSE(TusinZipCreate(dir.file(QStringLiteral("ComS/vmacc2.fbk")), dir.file(QStringLiteral("no/such/a.zip")),
                                QStringLiteral("pw")));
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("圧縮エラー(")));

    // The raw backup is not an archive, so this fails on opening (OZ), before any entry is
    // unpacked.
    EXPECT_FALSE(TusinZipExtract(dir.file(QStringLiteral("ComS/vmacc2.fbk")), dir.file(QStringLiteral("out")),
                                 QStringLiteral("pw"), kExpected, kLimit));
    EXPECT_EQ(QStringLiteral("解凍エラー(OZ)"), messages.lastText());

    // An archive that holds no file unpacks to a count of 0: only the end record.
    const QString empty = dir.file(QStringLiteral("empty.zip"));
    // 4 signature bytes and 18 zero bytes make the 22 byte end record, with zero entries and no
    // comment.
    coretest::writeBytes(empty, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    EXPECT_FALSE(TusinZipExtract(empty, dir.path(), QStringLiteral("pw"), kExpected, kLimit));
    EXPECT_EQ(QStringLiteral("解凍エラー(UZ:0)"), messages.lastText());
}

TEST_F(ArchiveTest, ThePasswordPrefixIsASettingWithABuiltInDefault) {
    const QString builtIn = TusinArchivePasswordPrefix();
    EXPECT_EQ(6, builtIn.size());
    root.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nArchivePasswordPrefix=ZZ0001\r\n");
    // The second call in the same process must see the new file, so the prefix may not be kept
    // from the first call.
    EXPECT_EQ(QStringLiteral("ZZ0001"), TusinArchivePasswordPrefix());
    AccInf.PASWORD = QStringLiteral("ab12");
    TfmDataTusin form;
    EXPECT_EQ(QStringLiteral("ZZ0001ab12"), form.TusinArchivePassword());
    // AccInf is global and outlives the test.
    AccInf.PASWORD.clear();
}

} // namespace
