/*
 * Checks reading a registry-style text file into a Registry and querying it by root, path and
 * value name. The fixture tests write one shared sample to a temporary folder, load it before each
 * test and then only query the result. The standalone tests write their own files, because they
 * cover where the file is found and how loading fails. A missing file loads as an empty registry,
 * while malformed or unreadable input throws RegistryError.
 */
#include "platform/registry/registry.h"

#include "../win/scoped_environment.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using platform::Registry;
using platform::RegistryError;
using platform::RegistryRoot;

namespace {

constexpr auto LM = RegistryRoot::LocalMachine;
constexpr auto CU = RegistryRoot::CurrentUser;

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test still runs
// on. Truncate matters where a test rewrites the same path: a shorter text would otherwise keep
// the tail of the longer one.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Product keys in mixed case, a nested key, a key known only through its descendants, and the
// user-account-control value.
const char kFixture[] = R"(; installed editions
[HKEY_LOCAL_MACHINE\SOFTWARE\MOBREL\vemmerzaimu17a]
Product=Sample財務
Version=17.0.3

[hkey_local_machine\software\mobrel\VEMMERZAIMU18]
Version = 18.1.0
Type=26版

# the same key as the first section, spelled otherwise
[HKEY_LOCAL_MACHINE\SOFTWARE\MOBREL\VemmerZaimu17A]
Type=25版
[HKEY_LOCAL_MACHINE\SOFTWARE\MOBREL\VemmerZaimu17A\Nested]
Deep=1

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System]
EnableLUA=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Other\Deep\Key]
Count=42
Big=dword:FFFFFFFF
Label="  007  "
Empty=

[HKEY_CURRENT_USER\SOFTWARE\MOBREL\userOnly]
)";

class RegistryTest : public ::testing::Test {
protected:
    // The file must be on disk before loadFile runs. Each test gets a new fixture object, so no
    // test sees another's folder or registry.
    void SetUp() override {
        writeFile(dir.file("registry.ini"), kFixture);
        registry = Registry::loadFile(dir.file("registry.ini"));
    }
    testsupport::TempDir dir;
    Registry registry;
};

} // namespace

TEST_F(RegistryTest, ListsDirectSubkeysWhateverTheCase) {
    // The spelling met first is the one listed: the later VemmerZaimu17A section adds to
    // vemmerzaimu17a and does not rename it.
    const QStringList editions{"vemmerzaimu17a", "VEMMERZAIMU18"};
    // A leading or trailing backslash and the case of the path make no difference to the lookup.
    for (const char* path : {"\\SOFTWARE\\MOBREL", "software\\mobrel\\", "SOFTWARE\\Mobrel"})
        EXPECT_EQ(registry.subkeyNames(LM, path), editions) << path;

    // Sorted as Windows lists them, and only one level deep.
    EXPECT_EQ(registry.subkeyNames(LM, "SOFTWARE"), QStringList({"Microsoft", "MOBREL", "Other"}));
    EXPECT_EQ(registry.subkeyNames(LM, "SOFTWARE\\MOBREL\\VEMMERZAIMU17A"), QStringList{"Nested"});
    EXPECT_EQ(registry.subkeyNames(CU, "SOFTWARE\\MOBREL"), QStringList{"userOnly"});
    // A key without subkeys and a missing key both give an empty list, so only keyExists can tell
    // them apart.
    EXPECT_TRUE(registry.subkeyNames(LM, "SOFTWARE\\MOBREL\\VEMMERZAIMU18").isEmpty());
    EXPECT_TRUE(registry.subkeyNames(LM, "SOFTWARE\\Missing").isEmpty());
}

TEST_F(RegistryTest, KeysExistThroughTheirDescendants) {
    EXPECT_TRUE(registry.keyExists(LM, "SOFTWARE\\Other\\Deep"));
    EXPECT_EQ(registry.subkeyNames(LM, "SOFTWARE\\Other"), QStringList{"Deep"});
    EXPECT_TRUE(registry.keyExists(LM, "\\SOFTWARE\\MOBREL"));
    EXPECT_TRUE(registry.keyExists(CU, "SOFTWARE\\MOBREL\\USERONLY"));
    EXPECT_FALSE(registry.keyExists(CU, "SOFTWARE\\MOBREL\\vemmerzaimu18"));
    // Paths match by whole key names: "Oth" is a textual prefix of "Other" but names no key.
    EXPECT_FALSE(registry.keyExists(LM, "SOFTWARE\\Oth"));
}

TEST_F(RegistryTest, ReadsStringsAndDwords) {
    const QString edition = "SOFTWARE\\MOBREL\\VEMMERZAIMU17A";
    EXPECT_EQ(registry.readString(LM, edition, "product"), QString("Sample財務"));
    EXPECT_EQ(registry.readString(LM, edition, "Version"), QString("17.0.3"));
    EXPECT_EQ(registry.readString(LM, edition, "Type"), QString("25版")); // merged section
    EXPECT_EQ(registry.readString(LM, "SOFTWARE\\MOBREL\\vemmerzaimu18", "Version"),
              QString("18.1.0"));

    const QString policies = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    EXPECT_EQ(registry.readInteger(LM, policies, "EnableLUA"), 1u);

    const QString other = "SOFTWARE\\Other\\Deep\\Key";
    // An unquoted run of digits is stored as an integer. Version=17.0.3 stays a string because of
    // its dots.
    EXPECT_EQ(registry.readInteger(LM, other, "Count"), 42u);
    // The digits after dword: are hexadecimal, and this is the largest 32-bit value, 4294967295.
    EXPECT_EQ(registry.readInteger(LM, other, "Big"), 0xFFFFFFFFu);
    // Quotes keep the outer spaces and the leading zeros, and make the value a string although it
    // holds digits.
    EXPECT_EQ(registry.readString(LM, other, "Label"), QString("  007  "));
    // Nothing after the equals sign means a value that is present and empty, not an absent one.
    EXPECT_EQ(registry.readString(LM, other, "Empty"), QString(""));

    // The other type reads as absent, as a typed read would fail on Windows.
    EXPECT_FALSE(registry.readInteger(LM, other, "Label"));
    EXPECT_FALSE(registry.readString(LM, other, "Count"));
    // valueExists ignores the type, and value names ignore case as key names do.
    EXPECT_TRUE(registry.valueExists(LM, other, "count"));
}

TEST_F(RegistryTest, MissingKeysAndValuesReadAsAbsent) {
    // Here the key exists and the value does not; in the next check the key itself is missing.
    // Neither throws.
    EXPECT_FALSE(registry.valueExists(LM, "SOFTWARE\\MOBREL\\vemmerzaimu17a", "Missing"));
    EXPECT_FALSE(registry.readString(LM, "SOFTWARE\\MOBREL\\vemmerzaimu19", "Version"));
    // A key that exists only through its descendants has no values.
    EXPECT_FALSE(registry.value(LM, "SOFTWARE\\MOBREL", "Version"));
    // The same path under the other root is another key.
    EXPECT_FALSE(registry.readString(CU, "SOFTWARE\\MOBREL\\vemmerzaimu17a", "Version"));
}

TEST(Registry, LoadsFromTheSettingsRootAndAMissingFileIsEmpty) {
    testsupport::TempDir root;
    // The variable has to be set before defaultFilePath and load are called, since both depend on
    // it.
    ScopedEnvironment moved("OVREN_SETTINGS_ROOT", root.path());
    EXPECT_EQ(Registry::defaultFilePath(), root.file("registry.ini"));

    // No file has been written yet, so this load must return normally instead of throwing.
    const Registry empty = Registry::load();
    EXPECT_TRUE(empty.subkeyNames(LM, "").isEmpty());
    EXPECT_FALSE(empty.keyExists(LM, "SOFTWARE"));

    // Written by a Windows editor: byte-order mark and CR LF line ends.
    writeFile(root.file("registry.ini"),
              "\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker]\r\nVersion=1.2.3\r\n");
    // A mark left in place would hide the opening bracket of the section, and a kept CR would make
    // the version "1.2.3\r".
    const Registry loaded = Registry::load();
    EXPECT_EQ(loaded.readString(LM, "SOFTWARE\\Maker", "Version"), QString("1.2.3"));
}

TEST(Registry, MalformedFileNamesTheLine) {
    // The line counts from 1 and includes comment lines; the reason is a fragment that the error's
    // text must contain.
    struct Case {
        const char* text;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"Version=1\n", 1, "outside any section"},
        {"; fine\n[HKEY_LOCAL_MACHINE\\SOFTWARE\n", 2, "unterminated section"},
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE]]\n", 1, "brackets"},
        {"[HKEY_LOCAL_MACHINE\\\\SOFTWARE]\n", 1, "empty key name"},
        {"[]\n", 1, "empty key name"},
        {"[HKLM\\SOFTWARE]\n", 1, "unknown root"},
        {"[HKEY_LOCAL_MACHINE\\A]\njust text\n", 2, "without '='"},
        {"[HKEY_LOCAL_MACHINE\\A]\n=1\n", 2, "without a name"},
        {"[HKEY_LOCAL_MACHINE\\A]\nX=\"open\n", 2, "unterminated quoted"},
        {"[HKEY_LOCAL_MACHINE\\A]\nX=dword:xyz\n", 2, "bad DWORD"},
        {"[HKEY_LOCAL_MACHINE\\A]\nX=dword:123456789\n", 2, "bad DWORD"},
        {"[HKEY_LOCAL_MACHINE\\A]\nX=4294967296\n", 2, "does not fit"},
        {"[HKEY_LOCAL_MACHINE\\A]\nX=1\n[hkey_local_machine\\a]\nx=2\n", 4, "given twice"},
        {"[HKEY_LOCAL_MACHINE\\A]\nX=\xff\xfe\n", 2, "invalid UTF-8"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        // All cases share one loop, so the trace shows which text a failure belongs to.
        SCOPED_TRACE(c.text);
        writeFile(dir.file("registry.ini"), c.text);
        try {
            Registry::loadFile(dir.file("registry.ini"));
            // This failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const RegistryError& error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_TRUE(error.reason().contains(c.reason)) << error.what();
            EXPECT_TRUE(error.message().contains("registry.ini")) << error.what();
        }
    }
}

TEST(Registry, UnreadableFileIsAnErrorNotAnEmptyRegistry) {
    testsupport::TempDir dir;
    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(dir.file("registry.ini")));
    // Only a file that does not exist may load as empty. Here the path exists but cannot be read,
    // and returning an empty registry would hide that from the caller.
    EXPECT_THROW(Registry::loadFile(dir.file("registry.ini")), RegistryError);
}
