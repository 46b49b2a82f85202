// Company profile tests, the computer name, the key sort and the guarded file operations.
#include "core/uAccFunction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "CoreTestServices.h"
#include "DataModuleFixture.h"
#include "TestSupport.h"
#include "platform/files/replacing_file.h"

namespace {

// Tests helper functions that touch the machine or the operator's data: the path guard, file copy,
// move and delete, the key sort, the user or computer name, and two questions about a company's
// legal form. The file tests build small trees in a temporary folder, run an operation, and then
// compare both the resulting files and the recorded message boxes, since whether a failure is told
// matters as much as its result. The profile tests run on a company database supplied by their
// fixture and change its rows between calls.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A fatal assertion leaves only this helper, not the calling test, so the test goes on with
    // the file missing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(SafePath, RefusesBlankRootHomeAndSystemFolders) {
    testsupport::TempDir tmp;
    struct Case {
        QString path;
        bool safe;
    };
    // Refusal covers a folder however it is written: with a trailing slash, with a wildcard for
    // its contents, or reached through "..", as /usr/../etc is /etc. A single file inside a system
    // folder, such as /etc/hosts, is accepted.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("//"), false},
        {QDir::homePath(), false},
        {QDir::homePath() + QStringLiteral("/"), false},
        {QStringLiteral("/usr"), false},
        {fnGetSystemDirectory(), false},
        {QStringLiteral("/etc/"), false},
        {QStringLiteral("/etc/*"), false},
        {QStringLiteral("/*"), false},
        {QStringLiteral("/usr/../etc"), false},
        {tmp.path(), true},
        {tmp.file(QStringLiteral("data/*.fdb")), true},
        {QStringLiteral("/etc/hosts"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(fnIsSafePath(c.path), c.safe) << c.path.toStdString();
}

TEST(QuickSortKey, SortsByCodeUnitsAndCarriesTheRowIndex) {
    std::vector<TQSORT> keys = {{QStringLiteral("B"), 0}, {QStringLiteral("a"), 1}, {QStringLiteral("A"), 2}};
    // The bounds are inclusive. Code units order the keys as A (0x41), B (0x42), a (0x61), so
    // capitals come before small letters.
    pcQuickSortKey(keys, 0, 2);
    EXPECT_EQ(keys[0].Key, QStringLiteral("A"));
    EXPECT_EQ(keys[0].Rec, 2);
    EXPECT_EQ(keys[1].Key, QStringLiteral("B"));
    EXPECT_EQ(keys[2].Key, QStringLiteral("a"));
    EXPECT_EQ(keys[2].Rec, 1);

    // Only the range moves; the hidden-row mark "ﾟ" sorts after every code of digits.
    std::vector<TQSORT> rows;
    const QStringList texts = {QStringLiteral("z"), QStringLiteral("ﾟ"), QStringLiteral("0300"),
                               QStringLiteral("0100"), QStringLiteral("ﾟ"), QStringLiteral("0200"),
                               QStringLiteral("0100"), QStringLiteral("a")};
    // Rec holds the original row, which the check after the sort uses to find the key's text
    // again.
    for (int i = 0; i < texts.size(); ++i) rows.push_back({texts[i], i});
    // Sorts positions 1 to 6 only; z at 0 and a at 7 stay where they are although both are out of
    // order.
    pcQuickSortKey(rows, 1, 6);
    QStringList sorted;
    for (const TQSORT& k : rows) sorted << k.Key;
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("z"), QStringLiteral("0100"), QStringLiteral("0100"),
                                   QStringLiteral("0200"), QStringLiteral("0300"), QStringLiteral("ﾟ"),
                                   QStringLiteral("ﾟ"), QStringLiteral("a")}));
    for (const TQSORT& k : rows) EXPECT_EQ(texts[k.Rec], k.Key);

    // Eight rows have the positions 0 to 7, so an upper bound of 8 is refused rather than read
    // past the end.
    EXPECT_THROW(pcQuickSortKey(rows, 0, 8), std::out_of_range);
}

TEST(ComputerName, ServerBasedUseNamesTheUser) {
    const TMqAppType appType = AppType;
    const QString user = SysDef.SYSUSER;
    QString name;
    AppType = mqatSBC;
    SysDef.SYSUSER.clear();
    pcGetComputerName(name);
    EXPECT_EQ(name, QStringLiteral("ANONYMOUS"));
    SysDef.SYSUSER = QStringLiteral("tanaka");
    pcGetComputerName(name);
    EXPECT_EQ(name, QStringLiteral("tanaka"));
    // SYSUSER still holds tanaka here, which proves that stand-alone use takes the name from
    // elsewhere.
    AppType = mqatSA;
    pcGetComputerName(name);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NE(name, QStringLiteral("tanaka"));
    // Both globals are shared with the other tests. The checks above use EXPECT, so a failed one
    // still reaches this restoring.
    AppType = appType;
    SysDef.SYSUSER = user;
}

class ShellFileTest : public ::testing::Test {
protected:
    testsupport::TempDir tmp;
    coretest::MessageRecorder messages;
};

TEST_F(ShellFileTest, WildcardCopyFillsAnExistingFolderAndMakesMissingOnes) {
    const QString src = tmp.file(QStringLiteral("share"));
    writeFile(src + QStringLiteral("/vmacc2.fdb"), "db");
    writeFile(src + QStringLiteral("/vmacc2.ini"), "ini");
    writeFile(src + QStringLiteral("/other.txt"), "other");
    const QString dst = tmp.file(QStringLiteral("local"));
    writeFile(dst + QStringLiteral("/vmacc2.fdb"), "old");

    // Operation 2 copies and leaves the source. The existing vmacc2.fdb is overwritten, and
    // other.txt stays behind because the pattern does not match it.
    EXPECT_TRUE(fnSafeCopyFile(src + QStringLiteral("/vmacc2.*"), dst, 2));
    EXPECT_EQ(readFile(dst + QStringLiteral("/vmacc2.fdb")), "db");
    EXPECT_EQ(readFile(dst + QStringLiteral("/vmacc2.ini")), "ini");
    EXPECT_FALSE(QFile::exists(dst + QStringLiteral("/other.txt")));

    const QString deep = tmp.file(QStringLiteral("new/a/b"));
    // None of the three target levels exists yet; they are made on the way.
    EXPECT_TRUE(fnSafeCopyFile(src + QStringLiteral("/*"), deep, 2));
    EXPECT_EQ(QDir(deep).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QFile::exists(src + QStringLiteral("/other.txt")));

    // A folder copied into an existing folder lands under its own name; a move leaves nothing.
    EXPECT_TRUE(fnSafeCopyFile(src, dst, 2));
    EXPECT_EQ(readFile(dst + QStringLiteral("/share/other.txt")), "other");
    // Operation 1 moves. The target names a file, not a folder, so the missing folder is made and
    // the file arrives as o.txt.
    EXPECT_TRUE(fnSafeCopyFile(src + QStringLiteral("/other.txt"), tmp.file(QStringLiteral("moved/o.txt")), 1));
    EXPECT_FALSE(QFile::exists(src + QStringLiteral("/other.txt")));
    EXPECT_EQ(readFile(tmp.file(QStringLiteral("moved/o.txt"))), "other");
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();

    EXPECT_FALSE(fnSafeCopyFile(src + QStringLiteral("/nothing.*"), dst, 2));
    EXPECT_EQ(messages.boxes.size(), 1);
    // Operation 3 is not accepted by this function: it returns false without a box, so the count
    // stays at 1.
    EXPECT_FALSE(fnSafeCopyFile(src, dst, 3));
    EXPECT_EQ(messages.boxes.size(), 1);
}

// Every file failure the operator reads is Japanese and names its cause: those the copy meets for
// real here, and the system's codes the copy and the writers pass on.
TEST_F(ShellFileTest, FailuresReachTheOperatorInJapaneseWithTheirCause) {
    const QString src = tmp.file(QStringLiteral("share"));
    writeFile(src + QStringLiteral("/data.fdb"), "db");
    writeFile(tmp.file(QStringLiteral("plain")), "a file, not a folder");
    struct Case {
        const char* what;
        // A function rather than a string, so each failure is produced in the loop under its own
        // SCOPED_TRACE.
        std::function<QString()> text; // what the operator reads
        QString cause;
    };
    // Clearing first makes sure the text returned belongs to this failure; if no box came, the
    // empty text fails the check on the cause.
    const auto shown = [this](const QString& from, const QString& to) {
        messages.boxes.clear();
        EXPECT_FALSE(fnSafeCopyFile(from, to, 2));
        return messages.boxes.isEmpty() ? QString() : messages.lastText();
    };
    const QString missing = src + QStringLiteral("/missing.fdb");
    EXPECT_FALSE(QFile::exists(missing));
    // The entry named plain is a file, so the folder plain/sub cannot be made under it.
    const QString underFile = tmp.file(QStringLiteral("plain/sub/data.fdb"));
    const std::vector<Case> cases{
        {"missing file", [&] { return shown(missing, tmp.file(QStringLiteral("x"))); },
         QStringLiteral("見つかりません")},
        {"a file in the folder's place", [&] { return shown(src + QStringLiteral("/data.fdb"), underFile); },
         QStringLiteral("フォルダでないもの")},
        {"full disk", [] { return platform::fileErrorCause(ENOSPC); }, QStringLiteral("空き容量")},
        {"cross-device", [] { return platform::fileErrorCause(EXDEV); }, QStringLiteral("ファイルシステム")},
        {"busy", [] { return platform::fileErrorCause(EBUSY); }, QStringLiteral("使用中")},
        {"stale", [] { return platform::fileErrorCause(ESTALE); }, QStringLiteral("無効")},
        {"exists", [] { return platform::fileErrorCause(EEXIST); }, QStringLiteral("すでにあります")},
        {"a code without a text", [] { return platform::fileErrorCause(EHWPOISON); }, QStringLiteral("システムエラー番号")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = c.text();
        EXPECT_TRUE(text.contains(c.cause)) << text.toStdString();
        // The path it names (in 「」) is the operator's own.
        const QString words = QString(text).remove(QRegularExpression(QStringLiteral("「[^」]*」")));
        // Paths may contain Latin letters, which is why the quoted parts were cut out first. What
        // remains must have no run of two or more, which catches an English system text.
        EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")))) << text.toStdString();
    }
}

TEST_F(ShellFileTest, GuardRefusesWithTheSystemsMessages) {
    const QString dst = tmp.file(QStringLiteral("x"));
    EXPECT_FALSE(fnSafeCopyFile(QStringLiteral("/etc/*"), dst, 2));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(messages.lastText(), QStringLiteral("指定ディレクトリ[/etc/*->%1]の複写・移動はできません。 ").arg(dst));
    EXPECT_FALSE(QFile::exists(dst));

    // The refusal is shown although the last argument, AShowError, is false; in the delete test
    // the same value keeps a missing folder silent.
    EXPECT_FALSE(fnSafeDeleteFile(QStringLiteral("/"), 3, false, false));
    EXPECT_EQ(messages.lastText(), QStringLiteral("ルート・システムディレクトリは、削除できません。</> "));
    EXPECT_FALSE(fnSafeDeleteFile(QDir::homePath(), 4, false, false));
    EXPECT_EQ(messages.lastText(),
              QStringLiteral("ルート・システムディレクトリは、変更できません。<%1> ").arg(QDir::homePath()));
    EXPECT_EQ(messages.boxes.size(), 3);
}

TEST_F(ShellFileTest, DeleteRemovesFoldersLinksAndWildcardMatches) {
    const QString dir = tmp.file(QStringLiteral("data"));
    writeFile(dir + QStringLiteral("/sub/a.txt"), "a");
    writeFile(dir + QStringLiteral("/b.fb_"), "b");
    writeFile(dir + QStringLiteral("/c.fb_"), "c");
    const QString kept = tmp.file(QStringLiteral("kept"));
    writeFile(kept + QStringLiteral("/k.txt"), "k");
    ASSERT_TRUE(QFile::link(kept, dir + QStringLiteral("/link")));

    EXPECT_TRUE(fnSafeDeleteFile(dir + QStringLiteral("/*.fb_"), 3, false, true));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/b.fb_")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/c.fb_")));
    // The link is deleted before its folder, so that k.txt can show that deleting does not follow
    // it.
    EXPECT_TRUE(fnSafeDeleteFile(dir + QStringLiteral("/link"), 3, false, true));
    EXPECT_EQ(readFile(kept + QStringLiteral("/k.txt")), "k"); // the link went, not its target
    EXPECT_TRUE(fnSafeDeleteFile(dir, 3, false, true));
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(messages.boxes.isEmpty());

    EXPECT_FALSE(fnSafeDeleteFile(dir, 3, false, false)); // gone: silent without AShowError
    EXPECT_TRUE(messages.boxes.isEmpty());
    EXPECT_FALSE(fnSafeDeleteFile(dir, 3, false, true));
    EXPECT_EQ(messages.boxes.size(), 1);
    EXPECT_FALSE(fnSafeDeleteFile(kept, 4, false, true)); // rename has no new name
    EXPECT_FALSE(fnSafeDeleteFile(kept, 2, false, true));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(ShellFileTest, CopyFileReplacesTheTargetOnlyWhenTheCopyWorked) {
    const QString target = tmp.file(QStringLiteral("t/target.fdb"));
    writeFile(target, "previous");
    // fnCopyFile reports failure through its result alone: the box count at the end is still zero.
    EXPECT_FALSE(fnCopyFile(tmp.file(QStringLiteral("missing")), target));
    EXPECT_FALSE(fnCopyFile(tmp.path(), target)); // a folder is no file
    EXPECT_EQ(readFile(target), "previous");
    writeFile(tmp.file(QStringLiteral("source")), "new");
    EXPECT_TRUE(fnCopyFile(tmp.file(QStringLiteral("source")), target));
    EXPECT_EQ(readFile(target), "new");
    // Listing the folder shows that no working file stays beside the target.
    EXPECT_EQ(QDir(tmp.file(QStringLiteral("t"))).entryList(QDir::Files), QStringList{QStringLiteral("target.fdb")});
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(ShellFileTest, ACopyThatCannotBeWrittenLeavesEveryTargetAsItWas) {
    // Larger than the 4096 bytes allowed below, so the source can be read but its copy cannot be
    // completed.
    const QByteArray big(10000, 'n');
    writeFile(tmp.file(QStringLiteral("share/vmacc2.fdb")), big);
    writeFile(tmp.file(QStringLiteral("work/vmacc2.fdb")), "previous");
    writeFile(tmp.file(QStringLiteral("elsewhere/secret")), "secret");
    const QString target = tmp.file(QStringLiteral("work/vmacc2.fdb"));
    // A link planted where a fixed work name would be is never written through.
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("elsewhere/secret")), target + QStringLiteral(".copying")));
    {
        // The limit holds until the end of the block; the copy after it repeats the same request
        // without the limit and succeeds.
        const testsupport::FileSizeLimit full(4096);
        EXPECT_FALSE(fnCopyFile(tmp.file(QStringLiteral("share/vmacc2.fdb")), target));
        EXPECT_FALSE(fnSafeCopyFile(tmp.file(QStringLiteral("share/*")), tmp.file(QStringLiteral("work")), 2));
    }
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(readFile(tmp.file(QStringLiteral("elsewhere/secret"))), "secret");
    // Hidden and system entries are listed too, so a leftover under a dotted name would show up.
    // The .copying entry is the planted link.
    EXPECT_EQ(QDir(tmp.file(QStringLiteral("work"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("vmacc2.fdb"), QStringLiteral("vmacc2.fdb.copying")}));

    EXPECT_TRUE(fnSafeCopyFile(tmp.file(QStringLiteral("share/*")), tmp.file(QStringLiteral("work")), 2));
    EXPECT_EQ(readFile(target), big);
}

class ProfileTest : public dmtest::DataModuleFixture {};

TEST_F(ProfileTest, CorporateFormTestsReadTheProfile) {
    const QString dir = makeCompany(QStringLiteral("DATA/0001"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));

    EXPECT_FALSE(fnIsKikinAri());
    EXPECT_EQ(datValue(QStringLiteral("SELECT MDTEXT1 FROM MSD_HOUKOKU WHERE MDGROUP='法人概要' AND MDCODE='基金'")).toString(),
              QStringLiteral("無"));
    // The question must not leave a transaction running on the shared company connection.
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_FALSE(fnCheckZaidanSyakaiTokutei());

    execDat(QStringLiteral("UPDATE MSD_HOUKOKU SET MDTEXT1='有' WHERE MDCODE='基金'"));
    EXPECT_TRUE(fnIsKikinAri());
    struct Case {
        const char* zaidan;
        const char* iryo;
        bool expected;
    };
    // 財団 is enough by itself; otherwise the second value must be 社会 or 特定. The comparison is
    // exact: 財団 with a trailing space does not count.
    const Case cases[] = {{"財団", "", true}, {"社団", "社会", true}, {"社団", "特定", true},
                          {"社団", "一般", false}, {"財団 ", "", false}};
    for (const Case& c : cases) {
        execDat(QStringLiteral("UPDATE MSD_HOUKOKU SET MDTEXT1='%1' WHERE MDCODE='財団社団'").arg(QString::fromUtf8(c.zaidan)));
        execDat(QStringLiteral("UPDATE MSD_HOUKOKU SET MDTEXT1='%1' WHERE MDCODE='医療法人'").arg(QString::fromUtf8(c.iryo)));
        // Each pass expects the values just written, so an answer kept from an earlier call would
        // fail.
        EXPECT_EQ(fnCheckZaidanSyakaiTokutei(), c.expected) << c.zaidan << " " << c.iryo;
    }
}

} // namespace
