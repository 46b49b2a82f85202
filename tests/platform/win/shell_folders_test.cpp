/*
 * Checks where the program's folders lie and which folders are accepted as private. Each test
 * points the settings root at a temporary folder, prepares real modes, links or owners there and
 * asks for a folder. The answer is the folder itself, sometimes with its mode tightened, the
 * private "Temp" in place of an unsuitable TEMP, or a refusal with a Japanese reason.
 */
#include "platform/win/shell_folders.h"

#include "TestSupport.h"
#include "scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Looks at the path itself, not at a link's target. A failure gives 0, which matches none of the
// expected modes.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type but keeps the setuid, setgid and sticky bits, so comparing with 0700 is
    // exact.
    return info.st_mode & 07777;
}

} // namespace

TEST(ShellFolders, EveryFolderMovesUnderTheSettingsRoot) {
    testsupport::TempDir root;
    ScopedEnvironment moved("OVREN_SETTINGS_ROOT", root.path());
    // A TEMP set on the machine could be used in place of the "Temp" under the root.
    ScopedEnvironment noTemp("TEMP", std::nullopt);

    EXPECT_EQ(platform::settingsRoot(), root.path());
    const struct {
        QString (*folder)();
        const char* name;
    } folders[] = {
        {platform::commonAppDataFolder, "ProgramData"}, {platform::userAppDataFolder, "AppData"},
        {platform::documentsFolder, "Documents"},       {platform::desktopFolder, "Desktop"},
        {platform::programFilesFolder, "Programs"},     {platform::tempFolder, "Temp"},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.name);
        const QString path = f.folder();
        EXPECT_EQ(path, root.file(f.name));
        EXPECT_TRUE(QFileInfo(path).isDir()); // created on request, as the shell's always exist
    }
    EXPECT_EQ(platform::runtimeFolder(), root.file("run"));
    EXPECT_EQ(modeOf(root.file("run")), 0700u);
    EXPECT_EQ(modeOf(root.file("Temp")), 0700u);
    EXPECT_EQ(platform::systemDrive(), QString("/"));
}

TEST(ShellFolders, TempFollowsTheTempVariableOnlyWhenItNamesAPrivateFolder) {
    testsupport::TempDir root;
    ScopedEnvironment moved("OVREN_SETTINGS_ROOT", root.path());
    const QString own = root.file("mytemp");
    ASSERT_TRUE(QDir().mkpath(own));
    // Set outright, since the mode mkpath gives depends on the umask. With 0755 others may read
    // but not write, and the folder is accepted.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    {
        ScopedEnvironment temp("TEMP", own);
        EXPECT_EQ(platform::tempFolder(), own);
    }
    // Missing, or open to others (a shared /tmp, say): the private folder instead.
    const QString shared = root.file("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    // Unlike 0755, both let somebody besides the owner write: 01777 the group and everyone, sticky
    // bit or not, 0775 the group.
    for (const int mode : {01777, 0775}) {
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), mode_t(mode)), 0);
        ScopedEnvironment temp("TEMP", shared);
        EXPECT_EQ(platform::tempFolder(), root.file("Temp")) << mode;
    }
    {
        ScopedEnvironment temp("TEMP", root.file("gone"));
        EXPECT_EQ(platform::tempFolder(), root.file("Temp"));
    }
}

TEST(ShellFolders, PrivateFolderIsTightenedOrRefused) {
    testsupport::TempDir root;
    ScopedEnvironment moved("OVREN_SETTINGS_ROOT", root.path());

    // An own folder left open to others is made private.
    ASSERT_TRUE(QDir().mkpath(root.file("run")));
    ASSERT_EQ(::chmod(QFile::encodeName(root.file("run")).constData(), 0777), 0);
    EXPECT_EQ(platform::runtimeFolder(), root.file("run"));
    EXPECT_EQ(modeOf(root.file("run")), 0700u);

    // A symbolic link (someone else's trap in a shared folder) is never followed.
    testsupport::TempDir elsewhere;
    testsupport::TempDir trapped;
    // The same variable is set a second time. Destruction in reverse order brings back the first
    // root, then the value from before the test.
    ScopedEnvironment movedAgain("OVREN_SETTINGS_ROOT", trapped.path());
    // The target is a proper folder, so the refusal can only come from the link.
    ASSERT_TRUE(QFile::link(elsewhere.path(), trapped.file("run")));
    QString error;
    EXPECT_TRUE(platform::runtimeFolder(&error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("フォルダ %1：フォルダではありません（シンボリックリンクを含む）。").arg(trapped.file("run")));
}

// Why a private folder (the engine's lock folder among them) cannot be used, as the operator reads
// it inside the program's message.
TEST(ShellFolders, APrivateFolderIsRefusedWithAJapaneseReason) {
    testsupport::TempDir dir;
    QFile file(dir.file("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir().mkpath(dir.file("others")));
    // Giving a folder to another user takes root. Without it the last case gets an empty path and
    // is skipped, while the others still run.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(dir.file("others")).constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(QFile::link(dir.file("others"), dir.file("link")));
    // The third path lies below a regular file, so its parent folders cannot be made; this has a
    // reason of its own.
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {dir.file("file"), QStringLiteral("フォルダではありません（シンボリックリンクを含む）。")},
        {dir.file("link"), QStringLiteral("フォルダではありません（シンボリックリンクを含む）。")},
        {dir.file("file/sub/lock"), QStringLiteral("上位のフォルダを作成できません。")},
        {root ? dir.file("others") : QString(), QStringLiteral("他のユーザーが所有しています。")},
    };
    for (const auto& c : cases) {
        if (c.path.isEmpty())
            continue; // another user's folder needs root to be made
        SCOPED_TRACE(c.path.toStdString());
        QString error;
        EXPECT_FALSE(platform::ensurePrivateFolder(c.path, &error));
        // Both values go into one arg() call, so a percent sign in the path is not taken for a
        // placeholder.
        EXPECT_EQ(error, QStringLiteral("フォルダ %1：%2").arg(c.path, c.reason));
    }
    QString error;
    // With no path to name, the message comes without the folder prefix.
    EXPECT_FALSE(platform::ensurePrivateFolder(QString(), &error));
    EXPECT_EQ(error, QStringLiteral("フォルダが指定されていません。"));
}
