/*
 * Checks how the application settings are read from AppInfo.ini beside the program and how
 * failures are reported. SetAppInfoDefaults fills a record with built-in values, ReadAppInfo then
 * overwrites it from the file and returns 1 on success, and ShowAppInfoFailure turns the other
 * results into error boxes. ReadAppInfoKey takes no path, so it relies on an earlier ReadAppInfo
 * call. The tests write their own settings file into a temporary folder, apart from the last one,
 * which looks at the built-in values alone.
 */
#include "core/z5AppInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "CoreTestServices.h"
#include "platform/codec/codec.h"

namespace {

class AppInfoTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // No such program file is created; the path just tells ReadAppInfo in which folder to look for
    // the settings.
    QString program = dir.file(QStringLiteral("OvRendo"));
    QString iniPath = dir.file(QStringLiteral("AppInfo.ini"));

    // Text is written as CP932, the encoding in which the Japanese values are expected. A failed
    // assertion here ends this helper but not the calling test.
    void writeIni(const QString& text) {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(platform::codec::toCp932(text));
    }
};

TEST_F(AppInfoTest, AFileWithOnlyTheEditionEntryGivesEmptyFieldsAndTheListedDefaults)
{
    writeIni(QStringLiteral("[Application]\r\nOEM=x\r\n"));
    TAppInfoRec rec;
    // The defaults go in first, so the empty strings below show that a key absent from the file
    // clears its field and does not leave the built-in text. DataListCnt and YojitsuMenuLimit come
    // back as 120 and true.
    SetAppInfoDefaults(rec);
    EXPECT_EQ(ReadAppInfo(program, rec), 1);
    EXPECT_EQ(rec.OEM, QStringLiteral("x"));
    EXPECT_TRUE(rec.AppTitle.isEmpty());
    EXPECT_TRUE(rec.ComRegKey.isEmpty());
    EXPECT_TRUE(rec.DataFile.isEmpty());
    EXPECT_TRUE(rec.MenuDataCon.isEmpty());
    EXPECT_TRUE(rec.UboAlias.isEmpty());
    EXPECT_EQ(rec.VerMajorDiff, 0);
    EXPECT_EQ(rec.OptionBlind, 0);
    EXPECT_EQ(rec.DataListCnt, 120);
    EXPECT_TRUE(rec.YojitsuMenuLimit);
}

TEST_F(AppInfoTest, ReadsEveryKeyOverTheBuiltInValues)
{
    // Two numbers are deliberately unreadable: VerMajorDiff=abc must fall back to 0 and
    // DataListCnt=abc to 120. The file's RegKey entry ends up in ComRegKey, and backslashes are
    // taken literally.
    writeIni(QStringLiteral(
        "[Application]\r\nOEM=HarvoltData\r\nRegKey=\\SOFTWARE\\TEST\r\nVerMajorDiff=abc\r\n"
        "VerMinorDiff=2\r\nOptionBlind=1\r\nWebKelvashServer=k.example.org\r\n"
        "[Company]\r\nName=テスト商事\r\n"
        "[Zaimu]\r\nappname=vmtest\r\nDataFile=test.fdb\r\nDataListCnt=abc\r\nDataInitFile=i%d.fbk\r\n"
        "[Kelvash]\r\nHomeDir=k\\dir\r\n"
        "[Menu]\r\nDataCon=通信\r\nYojitsuMenuLimit=FALSE\r\n"));
    TAppInfoRec rec;
    SetAppInfoDefaults(rec);
    ASSERT_EQ(ReadAppInfo(program, rec), 1);
    EXPECT_EQ(rec.OEM, QStringLiteral("HarvoltData"));
    EXPECT_EQ(rec.ComRegKey, QStringLiteral("\\SOFTWARE\\TEST"));
    EXPECT_EQ(rec.VerMajorDiff, 0);
    EXPECT_EQ(rec.VerMinorDiff, 2);
    EXPECT_EQ(rec.OptionBlind, 1);
    EXPECT_EQ(rec.WebKelvashSerever, QStringLiteral("k.example.org"));
    EXPECT_EQ(rec.CompanyName, QStringLiteral("テスト商事"));
    EXPECT_EQ(rec.AppName, QStringLiteral("vmtest"));
    EXPECT_EQ(rec.DataFile, QStringLiteral("test.fdb"));
    EXPECT_EQ(rec.DataInitFile, QStringLiteral("i%d.fbk"));
    EXPECT_EQ(rec.DataListCnt, 120);
    EXPECT_EQ(rec.KelvashDir, QStringLiteral("k\\dir"));
    EXPECT_EQ(rec.MenuDataCon, QStringLiteral("通信"));
    EXPECT_FALSE(rec.YojitsuMenuLimit);

    bool found = false;
    QString value;
    // Section and key are found regardless of letter case.
    ReadAppInfoKey(QStringLiteral("zaimu"), QStringLiteral("DATAFILE"), found, value);
    EXPECT_TRUE(found);
    EXPECT_EQ(value, QStringLiteral("test.fdb"));
    ReadAppInfoKey(QStringLiteral("Zaimu"), QStringLiteral("Nothing"), found, value);
    EXPECT_FALSE(found);
}

TEST_F(AppInfoTest, YojitsuMenuLimitIsFalseOnlyForFalse)
{
    // Any spelling of false switches the limit off. Other values, even 0, no and an empty entry,
    // leave it on.
    const struct { const char* value; bool limit; } cases[] = {
        {"false", false}, {"False", false}, {"0", true}, {"no", true}, {"", true},
    };
    for (const auto& c : cases) {
        writeIni(QStringLiteral("[Application]\r\nOEM=x\r\n[Menu]\r\nYojitsuMenuLimit=%1\r\n")
                     .arg(QString::fromLatin1(c.value)));
        TAppInfoRec rec;
        ASSERT_EQ(ReadAppInfo(program, rec), 1);
        EXPECT_EQ(rec.YojitsuMenuLimit, c.limit) << c.value;
    }
}

TEST_F(AppInfoTest, TheThreeFailuresAreToldApart)
{
    TAppInfoRec rec;
    // Marker values: when the file does not exist, the result is 0 and the record must keep them.
    rec.AppTitle = QStringLiteral("untouched");
    rec.DataListCnt = 7;
    EXPECT_EQ(ReadAppInfo(program, rec), 0);
    EXPECT_EQ(rec.AppTitle, QStringLiteral("untouched"));
    EXPECT_EQ(rec.DataListCnt, 7);

    // An empty OEM entry makes the file unusable: the result is -1 and the record is reset to the
    // built-in values, so the AppTitle given in the same file is not taken over.
    writeIni(QStringLiteral("[Application]\r\nOEM=\r\n[Zaimu]\r\nAppTitle=ignored\r\n"));
    EXPECT_EQ(ReadAppInfo(program, rec), -1);
    EXPECT_EQ(rec.OEM, QStringLiteral("-"));
    EXPECT_EQ(rec.AppTitle, QStringLiteral("ヴェマー財務"));
    EXPECT_EQ(rec.DataFile, QStringLiteral("vmacc2.fdb"));
    EXPECT_EQ(rec.DataListCnt, 120);
    EXPECT_EQ(rec.ComRegKey, QStringLiteral("\\SOFTWARE\\MOBREL"));

    // The file has to go first, since a folder cannot be created under a name that is in use.
    QFile::remove(iniPath);
    ASSERT_TRUE(QDir().mkpath(iniPath)); // a folder in the file's place cannot be read
    EXPECT_EQ(ReadAppInfo(program, rec), -10);

    coretest::MessageRecorder messages;
    for (Integer result : {0, -1, -10}) ShowAppInfoFailure(result);
    // Success shows nothing, so four calls leave three boxes, in the order of the calls.
    ShowAppInfoFailure(1);
    ASSERT_EQ(messages.boxes.size(), 3);
    EXPECT_EQ(messages.boxes[0].Caption[0].Text,
              QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。"));
    EXPECT_EQ(messages.boxes[1].Caption[0].Text,
              QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。"));
    EXPECT_EQ(messages.boxes[2].Caption[0].Text,
              QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。"));
    for (const TMessage2InfoRec& box : messages.boxes) {
        EXPECT_EQ(box.DlgType, mtError);
        EXPECT_EQ(box.Caption[1].Text, QStringLiteral("アプリケーションを強制終了します。"));
    }
}

TEST(AppInfo, BuiltInValues)
{
    TAppInfoRec rec;
    SetAppInfoDefaults(rec);
    EXPECT_EQ(rec.OEM, QStringLiteral("-"));
    EXPECT_EQ(rec.RegKey, QStringLiteral("VEMMERZAIMU"));
    EXPECT_EQ(rec.DataInitFile, QStringLiteral("init_acc%d.fbk"));
    EXPECT_EQ(rec.SuitochoDataBackupFile, QStringLiteral("vmcashbook.fbk"));
    EXPECT_EQ(rec.MenuDataConUbo02, QStringLiteral("ＵｂＯ復元"));
    EXPECT_TRUE(rec.YojitsuMenuLimit);
    // The global record already carries the built-in values, without any call to
    // SetAppInfoDefaults on it.
    EXPECT_EQ(AppInfo.AppName, QStringLiteral("vmzaimu"));
}

} // namespace
