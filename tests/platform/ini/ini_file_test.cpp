/*
 * Checks that settings files keep their bytes, encoding and layout through reading, changing and
 * saving. Most cases put raw bytes into a temporary folder, let IniFile read them on construction,
 * look up and change values in memory, call updateFile() and compare the raw bytes on disk with
 * the expected ones. Reading back with the helpers here rather than through IniFile keeps a fault
 * shared by its reader and writer from hiding itself. The failure cases check that a refused save
 * leaves the old content and no extra file behind, and that a later save by the same object can
 * still succeed. Permission cases hand their steps to a child process when the tests run as root.
 */
#include "platform/ini/IniFile.h"
#include "platform/files/data_root.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::IniFile;
using platform::codec::TextEncoding;
namespace codec = platform::codec;

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so a failed read
// never passes for an empty file in a comparison.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on with the failure
// recorded. The file is closed on return, so the bytes are on disk before an IniFile opens it.
void writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Writes the byte order mark FF FE, then each UTF-16 unit low byte first: キ (U+30AD) becomes AD
// 30. Units are not checked or paired, so 😀 goes out as two units and a lone surrogate passes
// unchanged, which the surrogate test needs.
QByteArray utf16le(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The effective id is asked for because permission checks go by it, not by the user who started
// the process.
bool runningAsRoot() { return ::geteuid() == 0; }

// Root reads and writes past any permission bits, so the permission cases run in a child process
// that has dropped to the unprivileged user "nobody". Returns the child's exit code.
int runAsNobody(const std::function<int()>& body) {
    // The child has a copy of the parent's memory, so a body may use what it captured by
    // reference, but a check recorded there would never reach the parent. Bodies therefore report
    // by return value.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: once setuid() has given up root, the process may no longer change its
        // groups. The exit is by _exit() so that the child does not flush output buffers or run
        // exit handlers copied from the test program.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // A failed fork is caught first, since waitpid(-1) would wait for some other child. The codes
    // 100 (privileges not dropped), 101 (no child or no wait) and 102 (ended by a signal) lie
    // above the step numbers the bodies return.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 101;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
}

// Hidden entries are included so that a working file with a leading dot is seen too. Links that
// lead nowhere are not listed without QDir::System, so the link tests build their own list.
QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}



TEST(IniFile, RewritesUtf16FileWithJapaneseSectionsByteForByte) {
    testsupport::TempDir dir;
    const QString path = dir.file("local.ini");
    const QByteArray original = utf16le(QStringLiteral(u"[セクション]\r\nキー=値\r\n"));
    writeBytes(path, original);

    IniFile ini(path);
    ASSERT_EQ(ini.loadStatus(), IniFile::LoadStatus::Loaded);
    EXPECT_EQ(ini.encoding(), TextEncoding::Utf16LeBom);
    EXPECT_EQ(ini.readString(QStringLiteral(u"セクション"), QStringLiteral(u"キー")), QStringLiteral(u"値"));
    // Nothing was changed before this save, so the file must come out identical, byte order mark
    // included.
    ASSERT_TRUE(ini.updateFile()) << ini.errorText().toStdString();
    EXPECT_EQ(readBytes(path), original);

    // The new key must land at the end of its own section, the unknown section at the end of the
    // file, and 😀 must survive as a surrogate pair.
    ini.writeString(QStringLiteral(u"セクション"), QStringLiteral(u"キー2"), QStringLiteral(u"値①"));
    ini.writeString(QStringLiteral(u"新しい節"), QStringLiteral("KEY"), QStringLiteral(u"😀"));
    ASSERT_TRUE(ini.updateFile());
    EXPECT_EQ(readBytes(path),
              utf16le(QStringLiteral(u"[セクション]\r\nキー=値\r\nキー2=値①\r\n[新しい節]\r\nKEY=😀\r\n")));

    // A new file written in the encoding the caller chose comes out exactly the same way.
    const QString fresh = dir.file("fresh.ini");
    // With no file to detect an encoding from, the one passed here decides. The result equals the
    // first file's bytes, so the mark and the CR LF line ends are added for a new file as well.
    IniFile created(fresh, TextEncoding::Utf16LeBom);
    EXPECT_EQ(created.loadStatus(), IniFile::LoadStatus::Missing);
    created.writeString(QStringLiteral(u"セクション"), QStringLiteral(u"キー"), QStringLiteral(u"値"));
    ASSERT_TRUE(created.updateFile());
    EXPECT_EQ(readBytes(fresh), original);
}

TEST(IniFile, KeepsTheEncodingTheFileWasReadIn) {
    // Each file is read, one value is changed, and the saved bytes must be the expected text in
    // the same encoding, line ends turned into CR LF.
    const QString before = QStringLiteral(u"[髙﨑]\n名前=①～－￥\nB=x\n");
    const QString after = QStringLiteral(u"[髙﨑]\r\n名前=①～－￥\r\nB=変更\r\n");
    // The sample text uses characters on which Shift_JIS tables differ: 髙, 﨑 and ① are vendor
    // additions, and ～ and － map to other code points in some tables. A codec using a table other
    // than CP932 would fail here.
    const TextEncoding encodings[] = {TextEncoding::Cp932, TextEncoding::Utf8, TextEncoding::Utf8Bom,
                                      TextEncoding::Utf16LeBom};
    for (TextEncoding encoding : encodings) {
        SCOPED_TRACE(int(encoding));
        testsupport::TempDir dir;
        const QString path = dir.file("a.ini");
        writeBytes(path, codec::encode(before, encoding));

        // The file's own encoding wins over the one meant for new files.
        IniFile ini(path, encoding == TextEncoding::Cp932 ? TextEncoding::Utf8 : TextEncoding::Cp932);
        // The encoding passed to the constructor differs from the file's in every round, so this
        // result can only come from the bytes themselves.
        EXPECT_EQ(ini.encoding(), encoding);
        EXPECT_EQ(ini.readString(QStringLiteral(u"髙﨑"), QStringLiteral(u"名前")), QStringLiteral(u"①～－￥"));
        // The lower-case "b" must find the entry "B" and keep its spelling; a second entry would
        // show up in the byte comparison.
        ini.writeString(QStringLiteral(u"髙﨑"), QStringLiteral("b"), QStringLiteral(u"変更"));
        ASSERT_TRUE(ini.updateFile());
        EXPECT_EQ(readBytes(path), codec::encode(after, encoding));
    }
}

TEST(IniFile, NamesIgnoreCaseAndTheFileKeepsItsShape) {
    testsupport::TempDir dir;
    const QString path = dir.file("AppInfo.ini");
    writeBytes(path, "; settings\r\n"
                     "[Application]\r\n"
                     "  OEM = x  \r\n"
                     "Quoted=\"  a b  \"\r\n"
                     "Single='q'\r\n"
                     "Dup=first\r\n"
                     "dup=second\r\n"
                     "; trailing comment\r\n"
                     "\r\n"
                     "[company]\r\n"
                     "Name=Foo\r\n"
                     "Wide=\xE3\x80\x80\xE5\x80\xA4\r\n"); // ideographic space + 値: not a blank to trim

    IniFile ini(path);
    // Blanks around the name and the value are cut: "  OEM = x  " is found as "oem" and gives "x".
    EXPECT_EQ(ini.readString("APPLICATION", "oem"), "x");
    // One pair of quotes, double or single, is taken off after trimming, which is how a value can
    // keep blanks at its ends.
    EXPECT_EQ(ini.readString("application", "QUOTED"), "  a b  ");
    EXPECT_EQ(ini.readString("Application", "Single"), "q");
    // Of two entries whose names differ only in case, the first is the one read; readSection()
    // below still lists both with their own spelling.
    EXPECT_EQ(ini.readString("Application", "DUP"), "first");
    EXPECT_EQ(ini.readString("Company", "Wide"), QStringLiteral(u"\u3000値"));
    EXPECT_EQ(ini.readString("Company", "Missing", "def"), "def");
    EXPECT_EQ(ini.readString("Nowhere", "Name", "def"), "def");
    EXPECT_EQ(ini.readSections(), QStringList({"Application", "company"}));
    EXPECT_EQ(ini.readSection("APPLICATION"), QStringList({"OEM", "Quoted", "Single", "Dup", "dup"}));
    EXPECT_EQ(ini.readSectionValues("COMPANY"), QStringList({"Name=Foo", QStringLiteral(u"Wide=\u3000値")}));
    EXPECT_TRUE(ini.sectionExists("COMPANY"));
    EXPECT_TRUE(ini.valueExists("company", "NAME"));
    // OEM exists, but in the other section: a key is looked up in the named section only.
    EXPECT_FALSE(ini.valueExists("company", "OEM"));

    ini.writeString("COMPANY", "NAME", "Bar");        // existing entry, original spelling kept
    ini.writeString("application", "DUP", "changed"); // the first of two entries
    // The last entry is "dup=second", so the new line goes ahead of the comment and the blank line
    // that close the section.
    ini.writeString("APPLICATION", "New", "1");       // goes after the last entry
    // CR and LF each become one blank, so "a\r\n[Evil]\r\nx=1" is stored as "a  [Evil]  x=1".
    // Written raw, it would be read back as a section of its own.
    ini.writeString("Menu", "Line", "a\r\n[Evil]\r\nx=1"); // a line break cannot start a section
    EXPECT_TRUE(ini.isModified());
    ASSERT_TRUE(ini.updateFile());
    EXPECT_FALSE(ini.isModified());
    // Lines not written to keep their blanks, quotes and comments exactly; only the two changed
    // values and the added lines differ from the input.
    EXPECT_EQ(readBytes(path), QByteArray("; settings\r\n"
                                          "[Application]\r\n"
                                          "  OEM = x  \r\n"
                                          "Quoted=\"  a b  \"\r\n"
                                          "Single='q'\r\n"
                                          "Dup=changed\r\n"
                                          "dup=second\r\n"
                                          "New=1\r\n"
                                          "; trailing comment\r\n"
                                          "\r\n"
                                          "[company]\r\n"
                                          "Name=Bar\r\n"
                                          "Wide=\xE3\x80\x80\xE5\x80\xA4\r\n"
                                          "[Menu]\r\n"
                                          "Line=a  [Evil]  x=1\r\n"));
    IniFile reread(path);
    EXPECT_EQ(reread.readSections(), QStringList({"Application", "company", "Menu"}));
}

TEST(IniFile, IntegersAndBooleans) {
    testsupport::TempDir dir;
    const QString path = dir.file("n.ini");
    writeBytes(path, "[N]\r\ndec= 12 \r\nneg=-3\r\ndollar=$1F\r\nhex=0x10\r\nquoted=\"5\"\r\n"
                     "word=abc\r\nempty=\r\nhuge=99999999999\r\nfrac=1.5\r\ntrail=12abc\r\n"
                     "zero=0\r\ntwo=2\r\n");
    IniFile ini(path);
    // "$" and "0x" both mark hexadecimal: $1F is 31 and 0x10 is 16. Text that is not a whole
    // number, or does not fit an int (99999999999 is above 2147483647), gives the default. 7 is
    // the value of none of the entries, so a fallback cannot be mistaken for a parsed number.
    const std::pair<const char*, int> integers[] = {
        {"dec", 12},   {"neg", -3},  {"dollar", 31}, {"hex", 16}, {"quoted", 5}, {"word", 7},
        {"empty", 7},  {"huge", 7},  {"frac", 7},    {"trail", 7}, {"absent", 7},
    };
    for (const auto& [key, expected] : integers)
        EXPECT_EQ(ini.readInteger("n", key, 7), expected) << key;

    // Zero is false and any other number true, -3 included; an entry that is no number, or absent,
    // gives the default. For the three numeric entries the default is the opposite of the expected
    // result, so merely returning it would fail.
    const std::tuple<const char*, bool, bool> booleans[] = {
        // key, default, expected
        {"zero", true, false}, {"two", false, true}, {"neg", false, true},
        {"word", true, true},  {"word", false, false}, {"absent", true, true},
    };
    for (const auto& [key, def, expected] : booleans)
        EXPECT_EQ(ini.readBool("N", key, def), expected) << key << " default " << def;

    // Booleans are stored as 1 and 0. The values are read back without a save, so writes must show
    // at once in memory.
    ini.writeBool("N", "zero", true);
    ini.writeBool("N", "two", false);
    ini.writeInteger("N", "neg", -42);
    EXPECT_EQ(ini.readString("N", "zero"), "1");
    EXPECT_EQ(ini.readString("N", "two"), "0");
    EXPECT_EQ(ini.readInteger("N", "neg", 0), -42);
}

TEST(IniFile, SectionsAsTextEraseAndDelete) {
    testsupport::TempDir dir;
    const QString path = dir.file("history.ini");
    // [Hist] and [hist] count as the same section, which is how the rewrite below comes to have
    // two copies to deal with.
    writeBytes(path, "[A]\r\nx=1\r\n\r\n[Hist]\r\nHIST1=old\r\n; note\r\n\r\n[hist]\r\nHIST9=copy\r\n[B]\r\ny=2\r\ny=3\r\n");
    IniFile ini(path);

    // Rewriting a section keeps its place and its closing blank line, drops its other copy,
    // takes the first value of a repeated name and skips lines without a name.
    ini.writeSectionValues("HIST", {"HIST1=C:/new", "HIST2= D:/b ", "HIST1=ignored", "no name", "=x"});
    // Reading trims the value of HIST2, while the line itself keeps the blanks it was given, as
    // the saved bytes below show.
    EXPECT_EQ(ini.readSectionText("Hist"), "HIST1=C:/new\r\nHIST2=D:/b\r\n");
    // The text mixes CR LF and LF line ends; both are accepted and saved as CR LF.
    ini.writeSectionText("New", "k1=v1\r\nk2=v2\n");
    // Both y=2 and y=3 go. The section is left without entries but still exists, and its bare
    // header is saved.
    ini.deleteKey("b", "Y"); // every entry of that name
    EXPECT_TRUE(ini.sectionExists("B"));
    EXPECT_FALSE(ini.valueExists("B", "y"));
    ini.eraseSection("a");
    EXPECT_FALSE(ini.sectionExists("A"));
    ASSERT_TRUE(ini.updateFile());
    // [A] went together with its blank line. In [Hist] the old value and the "; note" line are
    // gone, while the blank line before the next section stays.
    EXPECT_EQ(readBytes(path), QByteArray("[Hist]\r\nHIST1=C:/new\r\nHIST2= D:/b \r\n\r\n[B]\r\n[New]\r\nk1=v1\r\nk2=v2\r\n"));

    // Writing an empty list removes the section itself, unlike deleting its last key, which leaves
    // the header.
    ini.writeSectionValues("New", {});
    EXPECT_FALSE(ini.sectionExists("New"));
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedOnSave) {
    testsupport::TempDir dir;
    const QString path = dir.file("sub/none.ini"); // its folder does not exist either
    IniFile ini(path);
    // Missing is kept apart from Unreadable: reads give defaults in both states, but a missing
    // file may be created by a save.
    EXPECT_EQ(ini.loadStatus(), IniFile::LoadStatus::Missing);
    EXPECT_EQ(ini.errorText(), QStringLiteral("設定ファイル「%1」がありません。").arg(path));
    EXPECT_EQ(ini.readString("S", "K", "def"), "def");
    EXPECT_TRUE(ini.readSections().isEmpty());
    ini.writeString("S", "K", "v");
    EXPECT_FALSE(ini.updateFile()); // no folder: a clear failure, not a crash or a false success
    EXPECT_EQ(ini.errorText(),
              QStringLiteral("設定ファイル「%1」を保存できません。ファイルまたはフォルダが見つかりません。").arg(path));

    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // The failed save kept the pending value, so the same object succeeds as soon as the folder
    // exists, without writing the value again.
    ASSERT_TRUE(ini.updateFile()) << ini.errorText().toStdString();
    EXPECT_EQ(readBytes(path), "[S]\r\nK=v\r\n");
    EXPECT_TRUE(ini.reload());
    EXPECT_EQ(ini.loadStatus(), IniFile::LoadStatus::Loaded);
}

TEST(IniFile, UnreadableFileIsReportedAndNeverOverwritten) {
    testsupport::TempDir dir;

    // A folder where a file is expected.
    IniFile folder(dir.path());
    EXPECT_EQ(folder.loadStatus(), IniFile::LoadStatus::Unreadable);
    EXPECT_EQ(folder.errorText(),
              QStringLiteral("設定ファイル「%1」を読み込めません。フォルダが指定されています。").arg(dir.path()));

    // A file without read permission.
    const QString path = dir.file("secret.ini");
    const QByteArray content = "[S]\r\nK=keep\r\n";
    writeBytes(path, content);
    // Everyone may write the file but nobody may read it, so the system would allow an overwrite;
    // only IniFile's own refusal keeps the content.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                                QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // Returns the number of the first step that went wrong, or 0, because it may run in the child
    // process where a failed EXPECT would be lost.
    auto check = [&path]() -> int {
        IniFile ini(path);
        if (ini.loadStatus() != IniFile::LoadStatus::Unreadable)
            return 1;
        if (ini.errorText() != QStringLiteral("設定ファイル「%1」を読み込めません。アクセスが許可されていません。").arg(path))
            return 2;
        if (ini.readString("S", "K", "def") != "def")
            return 3;
        // The change is accepted in memory; it is the save that must refuse, with a sentence
        // saying that the old content would be lost.
        ini.writeString("S", "K", "lost");
        if (ini.updateFile() || ini.errorText() != QStringLiteral("設定ファイル「%1」は読み込めなかったため、保存しませんでした。"
                                                                  "保存すると元の内容が失われます。")
                                                       .arg(path))
            return 4;
        return 0;
    };
    if (runningAsRoot()) {
        // Others need to pass through the temporary folder. Otherwise the child would be stopped
        // at the folder and the test would not reach the file's own permissions.
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                          QFileDevice::ExeOther));
        EXPECT_EQ(runAsNobody(check), 0);
    } else {
        EXPECT_EQ(check(), 0);
    }
    // Read permission has to come back before the content can be compared when the tests do not
    // run as root.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readBytes(path), content);
}

TEST(IniFile, FailedSaveIntoReadOnlyFolderLeavesTheOldFile) {
    testsupport::TempDir dir;
    const QString folder = dir.file("ro");
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString path = folder + "/settings.ini";
    const QByteArray content = "[S]\r\nK=old\r\n";
    writeBytes(path, content);
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(folder, readOnly));
    // The file itself stays writable to all while its folder is not. An overwrite in place would
    // succeed, so the expected failure shows that a save needs to create a file in the folder.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther));
    auto attempt = [&path]() -> int {
        IniFile ini(path);
        if (ini.readString("S", "K") != "old")
            return 1;
        ini.writeString("S", "K", "new");
        if (ini.updateFile())
            return 2;
        if (ini.errorText() != QStringLiteral("設定ファイル「%1」を保存できません。アクセスが許可されていません。").arg(path))
            return 3;
        return 0;
    };
    if (runningAsRoot()) {
        ASSERT_TRUE(QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner));
        EXPECT_EQ(runAsNobody(attempt), 0);
    } else {
        EXPECT_EQ(attempt(), 0);
    }
    // The owner gets write permission on the folder back, without which the file in it could not
    // be removed at clean-up.
    ASSERT_TRUE(QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner));
    EXPECT_EQ(readBytes(path), content);
    // The settings file must be alone here: a failed save leaves no working file beside it.
    EXPECT_EQ(folderEntries(folder), QStringList({"settings.ini"}));
}

TEST(IniFile, FailedWriteOnAFullDeviceLeavesTheOldFile) {
    // A file-size limit makes writing fail part-way, as a full disk would, for root too.
    testsupport::TempDir dir;
    const QString path = dir.file("settings.ini");
    const QByteArray content = "[S]\r\nK=old\r\n";
    writeBytes(path, content);

    IniFile ini(path);
    // 4096 characters take the file well past the 1024 bytes allowed below, so the write cannot
    // complete.
    ini.writeString("S", "K", QString(4096, QLatin1Char('x')));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays, so a process without root rights can
    // raise the soft one again afterwards.
    rlimit small = saved;
    small.rlim_cur = 1024;
    // By default SIGXFSZ ends the process when the limit is passed. Ignored, it lets the write
    // fail with EFBIG, which the save can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are restored, so
    // the checks and their output do not run under the limit.
    const bool saved_ok = ini.updateFile();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ini.errorText(), QStringLiteral("設定ファイル「%1」を保存できません。ファイルサイズの上限を超えます。").arg(path));
    EXPECT_EQ(readBytes(path), content);
    EXPECT_EQ(folderEntries(dir.path()), QStringList({"settings.ini"}));
    EXPECT_TRUE(ini.updateFile()) << ini.errorText().toStdString(); // the limit gone, it saves
    EXPECT_EQ(IniFile(path).readString("S", "K").size(), 4096);
}

TEST(IniFile, ALoneSurrogateInAUtf16FileSpoilsOnlyItsOwnCharacter) {
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        QString text; // the file's lines with one invalid unit
    };
    // A valid pair is a high surrogate followed by a low one. Either alone is invalid UTF-16, and
    // utf16le() writes it to the file as it is.
    const QString lone = QString(QChar(0xD800));
    const QString trailing = QString(QChar(0xDC00));
    const Case cases[] = {
        {"a high surrogate inside a value", "[S]\r\nA=1\r\nB=x" + lone + "y\r\nC=3\r\n"},
        {"a low surrogate before the line break", "[S]\r\nA=1\r\nB=xy" + trailing + "\r\nC=3\r\n"},
        {"a high surrogate at the very end", "[S]\r\nA=1\r\nC=3\r\nB=" + lone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so each file is named after its case: blanks become
        // underscores.
        const QString path = dir.file(QString::fromLatin1(c.what).replace(' ', '_') + ".ini");
        writeBytes(path, utf16le(c.text));
        IniFile ini(path);
        EXPECT_EQ(ini.readString("S", "A"), "1");
        EXPECT_EQ(ini.readString("S", "C"), "3");
        // The invalid unit is read as U+FFFD, while the entries before and after it, checked
        // above, stay whole.
        EXPECT_TRUE(ini.readString("S", "B").contains(QChar(QChar::ReplacementCharacter)));
        // In the last case the file ends without a line break, so the new entry must still get a
        // line of its own.
        ini.writeString("S", "D", "四");
        ASSERT_TRUE(ini.updateFile()) << ini.errorText().toStdString();
        const qint64 size = QFileInfo(path).size();
        // Saved and read again, every value is there, and saving again adds nothing.
        IniFile again(path);
        EXPECT_EQ(again.readString("S", "D"), "四");
        EXPECT_EQ(again.readString("S", "C"), "3");
        // A, B, C and D: nothing was lost or joined to a neighbour by the save.
        EXPECT_EQ(again.readSection("S").size(), 4);
        again.writeString("S", "D", "四");
        ASSERT_TRUE(again.updateFile());
        // Writing the same value and saving again must not change the size, which would grow if
        // each save added a line end or a mark.
        EXPECT_EQ(QFileInfo(path).size(), size);
    }
}

TEST(IniFile, KeysThatWouldNotReadBackAreRefused) {
    testsupport::TempDir dir;
    const QString path = dir.file("keys.ini");
    struct Case {
        QString key;
        bool written;
    };
    // A leading "[" would be read back as a section header, a leading ";" as a comment, and "="
    // would end the name early: "a=b" would come back as the key "a". Further inside a name, "["
    // and ";" do no harm.
    const Case cases[] = {
        {"[Other]", false}, {"[Other", false}, {";note", false}, {"a=b", false}, {"=x", false},
        {"plain", true},    {"a[b]", true},    {"a;b", true},    {"ｷｰ 名", true},
    };
    {
        IniFile ini(path);
        for (const Case& c : cases)
            EXPECT_EQ(ini.writeString("S", c.key, "v=[x];y"), c.written) << c.key.toStdString();
        // A line is split at its first "=", so "a=b=c" is the key "a" with the value "b=c" and is
        // kept. The lines starting with "[" or ";" are dropped without stopping the others.
        ini.writeSectionValues("T", {"[Evil]=1", "a=b=c", ";x=2", "ok=1"});
        ASSERT_TRUE(ini.updateFile());
    }
    // A new object reads the saved file, so the checks below see what the text on disk means and
    // not what the writer held in memory.
    const IniFile ini(path);
    EXPECT_EQ(ini.readSections(), QStringList({"S", "T"}));
    QStringList written;
    for (const Case& c : cases)
        if (c.written)
            written << c.key;
    EXPECT_EQ(ini.readSection("S"), written);
    for (const QString& key : written)
        EXPECT_EQ(ini.readString("S", key), "v=[x];y") << key.toStdString();
    EXPECT_EQ(ini.readSectionValues("T"), QStringList({"a=b=c", "ok=1"}));
}

// A file made only where none is yet (a data set's fresh information file): a file or a link that
// another hand put at its name after the look stays as it is, and the save says EEXIST.
TEST(IniFile, ASaveThatCreatesOnlyNeverReplacesWhatAppearedAtItsName) {
    enum class There { Nothing, File, Link };
    for (const There there : {There::Nothing, There::File, There::Link}) {
        SCOPED_TRACE(int(there));
        testsupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("vmacc2.ini"));
        const platform::DataRoot folder(dir.path());
        IniFile fresh(folder, QStringLiteral("vmacc2.ini"), path, TextEncoding::Utf16LeBom);
        fresh.writeString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QStringLiteral("新しい会社"));
        fresh.setCreatesOnly(true);
        // Put there after the file was read as missing.
        if (there == There::File) {
            QFile other(path);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("theirs");
        } else if (there == There::Link) {
            // The link leads to a name that does not exist, so a save that followed it would
            // create that file; its absence is checked below.
            ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("elsewhere")), path));
        }
        EXPECT_EQ(fresh.updateFile(), there == There::Nothing);
        // A file found at the name says EEXIST; a link there is refused as a link (ELOOP).
        if (there != There::Link) EXPECT_EQ(fresh.errorNumber(), there == There::Nothing ? 0 : EEXIST);
        else EXPECT_EQ(fresh.errorNumber(), ELOOP);
        const QFileInfo now(path);
        if (there == There::Link) {
            EXPECT_TRUE(now.isSymLink());
            EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("elsewhere"))));
        } else {
            const IniFile read(path, TextEncoding::Utf16LeBom);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The other file is compared as raw bytes, since its text is no settings entry and
            // must be exactly what was put there.
            if (there == There::File) EXPECT_EQ(f.readAll(), "theirs");
            else EXPECT_EQ(read.readString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QString()), QStringLiteral("新しい会社"));
        }
        // QDir::System makes a link that leads nowhere count too. One entry in each round means
        // that neither a refused nor a completed save leaves a working file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1)
            << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).join(' ').toStdString();
    }
}

// A link at the file's name, by name and through a door, to a real settings file with a marker or
// to nothing: nothing is read from its end, the save writes nothing through it, and the link
// sentence says why.
TEST(IniFile, ALinkAtTheNameIsNeitherReadNorWrittenThrough) {
    const QByteArray theirs = "[S]\r\nK=their marker\r\n";
    for (const bool throughDoor : {false, true}) {
        for (const bool toNothing : {false, true}) {
            SCOPED_TRACE(std::string(throughDoor ? "door" : "name") + (toNothing ? ", to nothing" : ", to a file"));
            testsupport::TempDir dir;
            const QString elsewhere = dir.file(QStringLiteral("elsewhere.ini"));
            if (!toNothing) writeBytes(elsewhere, theirs);
            const QString path = dir.file(QStringLiteral("settings.ini"));
            ASSERT_TRUE(QFile::link(elsewhere, path));
            const platform::DataRoot folder(dir.path());
            IniFile ini = throughDoor ? IniFile(folder, QStringLiteral("settings.ini"), path) : IniFile(path);
            // Even a link to nothing counts as Unreadable and not Missing, since a missing file
            // could be created by the save below.
            EXPECT_EQ(ini.loadStatus(), IniFile::LoadStatus::Unreadable);
            EXPECT_EQ(ini.errorText(), platform::linkRefusal(path));
            EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("none")), QStringLiteral("none"));
            EXPECT_TRUE(ini.readSections().isEmpty());

            ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("ours"));
            EXPECT_FALSE(ini.updateFile());
            // The link must still be there with its old target: a save that renamed a new file
            // over the name would have replaced it.
            EXPECT_EQ(QFileInfo(path).symLinkTarget(), elsewhere);
            if (toNothing) EXPECT_FALSE(QFileInfo::exists(elsewhere));
            else EXPECT_EQ(readBytes(elsewhere), theirs);
            const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            // With a target there are two entries, the link and elsewhere.ini; without one, the
            // link alone.
            EXPECT_EQ(left.size(), toNothing ? 1 : 2) << left.join(' ').toStdString(); // no working file left either
        }
    }
}

} // namespace
