/*
 * Checks the splitting of a string into items, by delimiter or by length, and the list of product
 * editions. A splitter is filled by Execute and read by index, and each further Execute replaces
 * its items. The edition list joins built-in entries, which depend on the program's major version,
 * with those found in the registry. Its tests change global program settings, so their fixture
 * saves these and puts them back.
 */
#include "core/uAccClasses.h"

#include <gtest/gtest.h>

#include "CoreTestServices.h"
#include "core/z5AppInfo.h"

namespace {

// Reads the items through ItemCount and Item, so a single comparison checks their number, order
// and text.
QStringList items(const TMojiBunkatu& s) {
    QStringList out;
    for (int i = 0; i < s.ItemCount(); ++i) out.append(s.Item(i));
    return out;
}

TEST(MojiBunkatu, SplitsByDelimiterKeepingBlanksAndQuotedItems)
{
    // Both ways of storing the items must give the same results.
    for (bool useList2 : {false, true}) {
        TMojiBunkatu s;
        s.UseStringList2 = useList2;
        // The comma inside quotes does not split and the quotes are removed, but the space before
        // d is kept.
        s.Execute(QStringLiteral("a,\"b,c\", d"));
        EXPECT_EQ(items(s), (QStringList{QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral(" d")}))
            << useList2;

        // An empty string gives one empty item, not none. Indexes on either side of it give an
        // empty string.
        s.Execute(QString());
        EXPECT_EQ(s.ItemCount(), 1);
        EXPECT_EQ(s.Item(0), QString());
        EXPECT_EQ(s.Item(-1), QString());
        EXPECT_EQ(s.Item(1), QString());

        s.Delimiter = QLatin1Char('.');
        s.Execute(QStringLiteral("12.0.3"));
        EXPECT_EQ(items(s), (QStringList{QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("3")}));
        // A delimiter at the end starts one more, empty item: 1, 2 and a blank.
        s.Execute(QStringLiteral("1.2."));
        EXPECT_EQ(s.ItemCount(), 3);
    }
}

TEST(MojiBunkatu, FixedLengthPiecesNeverSplitACharacter)
{
    TMojiBunkatu s;
    s.Execute(QStringLiteral("abcdefg"), 3);
    EXPECT_EQ(items(s), (QStringList{QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("g")}));

    // One character that takes two UTF-16 units. In the next string a cut after three units would
    // fall in its middle, so the first piece stops at ab.
    const QString pair = QString::fromUtf8("𠮷");
    s.Execute(QStringLiteral("ab") + pair + QStringLiteral("cd"), 3);
    EXPECT_EQ(items(s), (QStringList{QStringLiteral("ab"), pair + QStringLiteral("c"), QStringLiteral("d")}));

    // A piece of one character takes a two-unit character whole instead of looping forever.
    s.Execute(pair + QStringLiteral("a"), 1);
    EXPECT_EQ(items(s), (QStringList{pair, QStringLiteral("a")}));

    s.Execute(QString(), 3);
    EXPECT_EQ(s.ItemCount(), 1);
    // A length of 0 does not cut the text at all.
    s.Execute(QStringLiteral("abc"), 0);
    EXPECT_EQ(items(s), QStringList{QStringLiteral("abc")});

    // Clear leaves no item, unlike Execute with an empty string, which leaves one.
    s.Clear();
    EXPECT_EQ(s.ItemCount(), 0);
}

class SeihinVersionListTest : public ::testing::Test {
protected:
    coretest::ScopedSettingsRoot root;
    // These copies are made when the fixture is built, before SetUp changes AppInfo, so TearDown
    // gives later tests the original values.
    Integer savedMajor = SysDef.AppVerMajor;
    TAppInfoRec savedInfo = AppInfo;
    Byte savedKind = ProductKind;

    void SetUp() override { SetAppInfoDefaults(AppInfo); }
    void TearDown() override {
        SysDef.AppVerMajor = savedMajor;
        AppInfo = savedInfo;
        ProductKind = savedKind;
    }
    // Each key is either an edition to be listed or a reason to be left out. The spelling
    // VemmerZaimu21 also shows that upper and lower case in key names do not matter.
    void writeRegistry() {
        root.write(QStringLiteral("registry.ini"),
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\VemmerZaimu21]\n"
                   "Version=21.1.0\nType=29版\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\VEMMERZAIMU20]\n"
                   "Version=20.0.5\nType=28版\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\VEMMERZAIMU20b]\n"
                   "Version=20.0.0\nType=重複\n"          // same major and minor as 20.0.5
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\VEMMERZAIMU12]\n"
                   "Version=12.0.0\nType=20版\n"          // major 16 or lower
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\VEMMERZAIMU22]\n"
                   "Version=22.0\nType=30版\n"            // two parts only
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\KELVASH21]\n"
                   "Version=21.0.0\nType=他製品\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\VEMMERZAIMU18]\n"
                   "Version=18.0.0\nType=重複18\n");      // same as a built-in entry
    }
};

TEST_F(SeihinVersionListTest, ListsEditionsInBothOrders)
{
    SysDef.AppVerMajor = 19;
    writeRegistry();
    TSeihinVersionList list;
    list.setTopItem(QStringLiteral("指定なし"));
    list.Execute(mqstAsc);
    // The top item, three built-in editions for program version 19, and 28版 and 29版 from the
    // registry: six rows, each ended by a line break.
    EXPECT_EQ(list.ItemStrings(),
              QStringLiteral("指定なし\r\n25版\r\n26版\r\n27版\r\n28版\r\n29版\r\n"));
    EXPECT_EQ(list.ItemCount(), 6);
    EXPECT_EQ(list.ItemVersion(0), QString());
    EXPECT_EQ(list.ItemVersion(1), QStringLiteral("17.0"));
    // Version 20.0.5 is cut to major and minor, which is also why 20.0.0 counts as a repeat.
    EXPECT_EQ(list.ItemVersion(4), QStringLiteral("20.0"));
    EXPECT_EQ(list.ItemSeihin(5), QStringLiteral("29版"));

    list.Execute(mqstDesc);
    // The editions are reversed, but the top item stays first.
    EXPECT_EQ(list.ItemStrings(),
              QStringLiteral("指定なし\r\n29版\r\n28版\r\n27版\r\n26版\r\n25版\r\n"));
    EXPECT_EQ(list.ItemVersion(1), QStringLiteral("21.1"));
    EXPECT_EQ(list.GetListIndex(QStringLiteral("27版")), 3);
    // The name must match exactly; a space at the end is enough to miss.
    EXPECT_EQ(list.GetListIndex(QStringLiteral("27版 ")), -1);
    EXPECT_EQ(list.Item(6), QString());
    EXPECT_EQ(list.Item(-1), QString());
}

TEST_F(SeihinVersionListTest, OldProgramWithoutRegistryKeyHasOnlyTheTopItem)
{
    // Version 16 has no built-in edition and no registry is written, so the list is empty until a
    // top item is set.
    SysDef.AppVerMajor = 16;
    TSeihinVersionList list;
    list.Execute(mqstDesc);
    EXPECT_EQ(list.ItemCount(), 0);
    list.setTopItem(QStringLiteral("全て"));
    list.Execute(mqstDesc);
    EXPECT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.Item(0), QStringLiteral("全て"));
}

TEST_F(SeihinVersionListTest, TheProductKindChoosesTheKeyWord)
{
    // Version 0 keeps the built-in editions out, so the one row must come from the KELVASH21 key
    // chosen by kind 2.
    SysDef.AppVerMajor = 0;
    writeRegistry();
    ProductKind = 2;
    TSeihinVersionList list;
    list.Execute(mqstAsc);
    EXPECT_EQ(list.ItemStrings(), QStringLiteral("他製品\r\n"));
}

} // namespace
