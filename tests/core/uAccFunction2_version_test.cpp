/*
 * Checks how version texts are split into numbers and compared. StrToVersionRec fills a record
 * part by part, and the two comparison functions weigh the first three parts as one combined key,
 * so the range of that key limits what can be compared.
 */
#include "core/uAccFunction2.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionText, ComparesTheFirstThreeParts)
{
    struct Case { const char* a; const char* b; bool newer; bool orLater; };
    const Case cases[] = {
        {"11.1.0", "11.1.0", false, true},
        {"11.1.0.5", "11.1.0.9", false, true}, // the build number is ignored
        {"12", "11.9.9", true, true},          // 12 reads as 12.0.0
        {"11.9.9", "12", false, false},
        {"1.256.0", "2.0.0", false, true},     // a part above 255 carries into the one before
        {"6.2", "6.2.0", false, true},
        {"abc", "0.0.0", false, true},
        {"", "0.0.1", false, false},
        {"11.10.0", "11.9.99", true, true},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromLatin1(c.a), b = QString::fromLatin1(c.b);
        EXPECT_EQ(fnIsNewVersion(a, b), c.newer) << c.a << " vs " << c.b;
        EXPECT_EQ(fnIsVersionOrLater(a, b), c.orLater) << c.a << " vs " << c.b;
    }
}

TEST(VersionText, ParsesPartsAndKeepsTheText)
{
    TVersionRec rec;
    StrToVersionRec(QStringLiteral("12.0.3.7.9"), rec);
    EXPECT_EQ(rec.Major, 12u);
    EXPECT_EQ(rec.Minor, 0u);
    EXPECT_EQ(rec.Revision, 3u);
    EXPECT_EQ(rec.Build, 7u);
    EXPECT_EQ(rec.StringVersion, QStringLiteral("12.0.3.7.9"));

    // The record is reused, so the 12 left in Major shows whether an unreadable part is really
    // reset to 0.
    StrToVersionRec(QStringLiteral("x.5"), rec);
    EXPECT_EQ(rec.Major, 0u);
    EXPECT_EQ(rec.Minor, 5u);

    StrToVersionRec(QString(), rec);
    EXPECT_EQ(rec.Major + rec.Minor + rec.Revision, 0u);
    EXPECT_TRUE(rec.StringVersion.isEmpty());
}

TEST(VersionText, NegativePartsAndOversizedKeysRaise)
{
    TVersionRec rec;
    EXPECT_THROW(StrToVersionRec(QStringLiteral("11.-1.0"), rec), std::range_error);
    EXPECT_THROW(fnIsNewVersion(QStringLiteral("65536.0.0"), QStringLiteral("1")), std::overflow_error);
    // 16777216 is 2 to the 24th; shifted up by the two lower parts it would wrap to 0 in 32 bits,
    // so the overflow must be noticed before the result is cut.
    EXPECT_THROW(fnIsNewVersion(QStringLiteral("16777216"), QStringLiteral("1")), std::overflow_error);
    // The largest key that fits: 65535*65536 + 255*256 + 255 = 4294967295, the top of an unsigned
    // 32-bit number.
    EXPECT_NO_THROW(fnIsNewVersion(QStringLiteral("65535.255.255"), QStringLiteral("1")));
}

} // namespace
