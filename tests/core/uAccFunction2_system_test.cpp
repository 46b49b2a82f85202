/*
 * Tests small helpers for numbers, dates, variants, registry values, ini files and system queries,
 * mostly at their limits and with unusable input. Many of them report bad input through a default
 * or zero, and only some raise, so the tests fix which is which. Registry and ini tests work on
 * files in temporary folders: they write content, read it back through the helpers and, for ini
 * files, also check the raw bytes.
 */
#include "core/uAccFunction2.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

#include "CoreTestServices.h"
#include "platform/codec/codec.h"

namespace {

TEST(Numbers, RoundDownScaleAndPower)
{
    // The first argument is one more than the decimals kept: 3 keeps two, 1 none, and 0 rounds to
    // tens. Rounding goes toward minus infinity, so -1.231 becomes -1.24.
    EXPECT_NEAR(fnRoundDown(3, 1.23456), 1.23, 1e-12);
    EXPECT_NEAR(fnRoundDown(3, -1.231), -1.24, 1e-12);
    // -1.23 has no exact binary form; without the tolerance a tiny error could push it down to
    // -1.24.
    EXPECT_NEAR(fnRoundDown(3, -1.23), -1.23, 1e-12);
    EXPECT_NEAR(fnRoundDown(1, 2.9999999), 3.0, 1e-12); // the 0.000001 tolerance
    EXPECT_NEAR(fnRoundDown(0, 1234.0), 1230.0, 1e-9);
    EXPECT_EQ(fnRoundDown(2, 0.0), 0.0);

    EXPECT_EQ(fnScaleDPI(642, 144, 96), 963);
    // 10 * 120 / 96 = 12.5 gives 12, and the negative case gives -12, so scaling is symmetric
    // around zero.
    EXPECT_EQ(fnScaleDPI(10, 120, 96), 12);
    EXPECT_EQ(fnScaleDPI(-10, 120, 96), -12);
    EXPECT_EQ(fnScaleDPI(10, 96, 96), 10);
    EXPECT_EQ(fnScaleDPI(10, 192, 0), 20); // 0: the screen's 96 without a display
    EXPECT_EQ(fnFrameAdjust(100, 0), 100);

    // The exponent comes first: this is 2 to the power of 3. A base of 0 gives 0.
    EXPECT_NEAR(fnPower(3, 2), 8.0, 1e-9);
    EXPECT_EQ(fnPower(3, 0), 0.0);
    EXPECT_EQ(fnIntToComma(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(fnIntToComma(-1000), QStringLiteral("-1,000"));
    EXPECT_EQ(fnIntToComma(999), QStringLiteral("999"));
    // Written as a subtraction because 2147483648 does not fit an int. The value has no positive
    // counterpart, so formatting must not simply negate it.
    EXPECT_EQ(fnIntToComma(-2147483647 - 1), QStringLiteral("-2,147,483,648"));
}

TEST(Numbers, GrayColorBitFlagsAndWordArithmetic)
{
    // The three colour parts are averaged and rounded: 255 / 3 = 85, which is 0x55 in each part.
    EXPECT_EQ(fnGrayColor(0x0000FF), 0x555555);
    EXPECT_EQ(fnGrayColor(0xFFFFFF), 0xFFFFFF);
    EXPECT_EQ(fnGrayColor(0), 0);
    EXPECT_EQ(fnGrayColor(0x000102), 0x010101); // 1.0
    EXPECT_EQ(fnGrayColor(0x010304), 0x030303); // 8 / 3 = 2.67

    Integer flags = 0;
    // Positions count from 1, so 3 sets the value 4. Positions 25 and 0 are ignored without an
    // error when setting, while reading works up to 32, the sign bit.
    pcSetBitFlag(flags, 3);
    pcSetBitFlag(flags, 25);
    pcSetBitFlag(flags, 0);
    EXPECT_EQ(flags, 4);
    EXPECT_EQ(fnGetBitFlag(5, 3), 1);
    EXPECT_EQ(fnGetBitFlag(5, 2), 0);
    EXPECT_EQ(fnGetBitFlag(Integer(0x80000000u), 32), 1);
    EXPECT_EQ(fnGetBitFlag(5, 33), 0);

    Word w = 0;
    // 255 * 256 + 7 = 65287 still fits; 256 * 256 = 65536 is one above the largest 16-bit value
    // and raises instead of wrapping to 0.
    pcMulAddWord(w, 255, 7, 256);
    EXPECT_EQ(w, 65287);
    EXPECT_THROW(pcMulAddWord(w, 256, 0, 256), std::range_error);
}

TEST(Numbers, TextToDate)
{
    TDateTime d = fnTextToDate(QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateTimeToQDate(d), QDate(2024, 3, 5));
    d = fnTextToDate(QStringLiteral("2024.12.31"));
    EXPECT_EQ(DateTimeToQDate(d), QDate(2024, 12, 31));
    // A day that does not exist gives 0.0, just like text that is no date; nothing is raised.
    EXPECT_EQ(fnTextToDate(QStringLiteral("2024-02-30")), 0.0);
    EXPECT_EQ(fnTextToDate(QStringLiteral("abc")), 0.0);
}

TEST(Variants, EmptinessAndDefaults)
{
    EXPECT_TRUE(fnVarIsEmpty(QVariant()));
    EXPECT_TRUE(fnVarIsEmpty(QVariant::fromValue(nullptr)));
    EXPECT_TRUE(fnVarIsEmpty(QVariant(QString())));
    EXPECT_TRUE(fnVarIsEmpty(QVariant(QString(""))));
    EXPECT_TRUE(fnVarIsEmpty(QVariant(QByteArray())));
    // A single space and the number 0 are real values, so they do not count as empty.
    EXPECT_FALSE(fnVarIsEmpty(QVariant(QStringLiteral(" "))));
    EXPECT_FALSE(fnVarIsEmpty(QVariant(0)));

    EXPECT_EQ(fnVarToStrDef(QVariant(), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(fnVarToStrDef(QVariant(12), QStringLiteral("d")), QStringLiteral("12"));
    EXPECT_EQ(fnVarToIntDef(QVariant(QStringLiteral("42")), -1), 42);
    // Text with a fraction is not truncated to 4; it falls back to the default. In the same way
    // the comma in "2,5" below is not taken as a decimal point.
    EXPECT_EQ(fnVarToIntDef(QVariant(QStringLiteral("4.2")), -1), -1);
    EXPECT_EQ(fnVarToIntDef(QVariant(QStringLiteral("")), -1), -1);
    EXPECT_EQ(fnVarToIntDef(QVariant(7), -1), 7);
    EXPECT_EQ(fnVarToCurrDef(QVariant(QStringLiteral("1234.5")), Currency(0)),
              Currency::fromString(QStringLiteral("1234.5")));
    EXPECT_EQ(fnVarToCurrDef(QVariant(QStringLiteral("x")), Currency(9)), Currency(9));
    EXPECT_EQ(fnVarToCurrDef(QVariant(), Currency(9)), Currency(9));
    EXPECT_DOUBLE_EQ(fnVarToFloatDef(QVariant(QStringLiteral("2.5")), 0), 2.5);
    EXPECT_DOUBLE_EQ(fnVarToFloatDef(QVariant(QStringLiteral("2,5")), -1), -1);
}

TEST(Registry, ValuesAndMissingKeys)
{
    coretest::ScopedSettingsRoot root;
    root.write(QStringLiteral("registry.ini"),
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\VEMMERZAIMU17]\n"
               "Version=17.0.0\n"
               "Count=dword:0000002a\n");
    const QString key = QStringLiteral("\\SOFTWARE\\MOBREL\\VEMMERZAIMU17");
    const auto hklm = platform::RegistryRoot::LocalMachine;
    QVariant v;
    pcGetRegistryValue(hklm, key, QStringLiteral("Version"), v);
    EXPECT_EQ(v.toString(), QStringLiteral("17.0.0"));
    // Value names are matched without regard to case, and the dword 2a is hexadecimal for 42.
    pcGetRegistryValue(hklm, key, QStringLiteral("count"), v);
    EXPECT_EQ(v.toInt(), 42);
    pcGetRegistryValue(hklm, key, QStringLiteral("None"), v);
    // A missing value and a missing key both give 0, so the caller cannot tell them from a stored
    // 0.
    EXPECT_EQ(v, QVariant(0));
    pcGetRegistryValue(hklm, QStringLiteral("\\SOFTWARE\\Nobody"), QStringLiteral("Version"), v);
    EXPECT_EQ(v, QVariant(0));

    root.write(QStringLiteral("registry.ini"), "no section\n");
    // Content that cannot be parsed raises, unlike a missing key.
    EXPECT_THROW(pcGetRegistryValue(hklm, key, QStringLiteral("Version"), v), platform::RegistryError);
}

TEST(IniSettings, ValuesAndSectionsAreSavedAsUtf16)
{
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("settings.ini"));
    QVariant v;
    // The file does not exist yet; that is no error and gives the default.
    pcReadIniValue(file, QStringLiteral("S"), QStringLiteral("K"), v, QStringLiteral("def"));
    EXPECT_EQ(v.toString(), QStringLiteral("def"));

    // The fourth argument selects the action: 0 stores the value, 1, used below, deletes the key.
    pcWriteIniValue(file, QStringLiteral("設定"), QStringLiteral("名前"), 0, QStringLiteral("値"));
    pcWriteIniValue(file, QStringLiteral("設定"), QStringLiteral("Num"), 0, 12);
    pcReadIniValue(file, QStringLiteral("設定"), QStringLiteral("名前"), v, QString());
    EXPECT_EQ(v.toString(), QStringLiteral("値"));
    {
        // The inner block closes this handle before the file is written again. The two bytes are
        // the UTF-16LE byte-order mark.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith("\xFF\xFE"));
    }

    QString text = QStringLiteral("unchanged");
    // An empty section name leaves the output untouched rather than clearing it.
    pcReadIniSection(file, QString(), text);
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    pcReadIniSection(file, QStringLiteral("設定"), text);
    EXPECT_EQ(text, QStringLiteral("名前=値\r\nNum=12\r\n"));

    pcWriteIniValue(file, QStringLiteral("設定"), QStringLiteral("名前"), 1, QVariant());
    pcReadIniSection(file, QStringLiteral("設定"), text);
    EXPECT_EQ(text, QStringLiteral("Num=12\r\n"));

    // Names are compared without case and the first one wins, so "A=3" is dropped. A line without
    // "=" is dropped too, while "c=" stays with an empty value.
    pcWriteIniSection(file, QStringLiteral("List"),
                      {QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("A=3"),
                       QStringLiteral("no name"), QStringLiteral("c=")});
    pcReadIniSection(file, QStringLiteral("List"), text);
    EXPECT_EQ(text, QStringLiteral("a=1\r\nb=2\r\nc=\r\n"));
    // Writing a section replaces it as a whole: a, b and c are gone afterwards.
    pcWriteIniSection(file, QStringLiteral("List"), {QStringLiteral("z=9")});
    pcReadIniSection(file, QStringLiteral("List"), text);
    EXPECT_EQ(text, QStringLiteral("z=9\r\n"));
}

TEST(IniSettings, AnUnreadableFileRaises)
{
    testsupport::TempDir dir;
    // A folder in place of the file cannot be read.
    const QString file = dir.file(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(file));
    QVariant v;
    EXPECT_THROW(pcReadIniValue(file, QStringLiteral("S"), QStringLiteral("K"), v, QString()), EFileError);
    // Writing raises as well, so a value that could not be saved does not go unnoticed.
    EXPECT_THROW(pcWriteIniValue(file, QStringLiteral("S"), QStringLiteral("K"), 0, 1), EFileError);
}

TEST(System, UserNameAndOsVersion)
{
    QString name;
    pcGetUserName(name);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_GT(fnGetOSMajorVersion(), 0);
    EXPECT_TRUE(fnWaitMilliSec(5));
    // With neither a class nor a title to search for, the result is 0, meaning no window.
    EXPECT_EQ(fnFindWindowHandle(QString(), QString()), 0u);
}

} // namespace
