// The data module's file and folder operations: locally in stand-alone use, and through the
// definition database's file procedures (the UDR plugin) for the other application types, here on
// the embedded engine with a data root of the test's own.
#include "core/DataModule.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <memory>

#include "CoreTestServices.h"
#include "TestSupport.h"
#include "core/uAccFunction.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// Environment variable that carries the file procedures' data root on the embedded engine. The
// server fixture sets it in SetUp and unsets it in TearDown; once it is unset, a folder creation
// through the procedures fails with a database error.
constexpr char kRootVariable[] = "OVREN_FILEOPS_ROOT";

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file
// fails a content comparison and cannot be mistaken for an existing empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// An existing file is truncated first. True needs both the open and a write of the full length, so
// a short write counts as failure. The file is closed when the function returns, before the
// operation under test reads it.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A definition database with the file procedures only, so these tests depend on nothing else of
// the definition schema.
void createDefinitionDatabase(const QString& name) {
    QFile script(testsupport::sourceDir() + QStringLiteral("/schema/definition/300_fileops.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(script.readAll());
    // Comments go before the split, because a semicolon inside one would cut a statement in two.
    // The split is purely textual: the script must not hold a semicolon inside a statement, nor
    // two hyphens inside a string literal.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    TIBDatabase db;
    db.DatabaseName = name;
    db.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password(),
                 "lc_ctype=UTF8"};
    db.CreateDatabase();
    for (const QString& statement : text.split(QLatin1Char(';'))) {
        // The text after the last semicolon is usually just a line break; executing such a blank
        // piece would be an error.
        if (statement.trimmed().isEmpty()) continue;
        // Each statement gets its own transaction, committed before the next one starts, because
        // Firebird makes schema changes effective at commit and a later statement may build on an
        // earlier one.
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL q(&db, &t);
        q.SetSQL(statement);
        q.ExecQuery();
        t.Commit();
    }
    // The creating connection ends here; the data module later opens the database through its own
    // connection, whose state the tests check.
    db.Close();
}

// Sets an environment variable for the lifetime of the object and puts the earlier state back on
// destruction. It remembers separately whether the variable existed, since a variable set to an
// empty value and one not set at all both read back as an empty array.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        // The member initialisers have already read the old state by now; overwriting the variable
        // any earlier would lose it.
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// SysDef, AppType and the data module as the operations need them; restored afterwards.
class FileOpsTest : public ::testing::Test {
protected:
    // The process-wide settings are saved before anything changes them. AppType is only saved
    // here: the local tests pass the type to each call, and the server fixture sets AppType
    // itself.
    void SetUp() override {
        savedSysDef_ = SysDef;
        savedAppType_ = AppType;
        // An empty hook replaces the installed one for the length of the test; the returned hook
        // is kept so that TearDown can install it again.
        previousHook_ = SetDbErrorTerminateHook([] {});
        SysDef.LOG = tmp.file("log");
        SysDef.TEMP = tmp.file("temp");
        QDir().mkpath(SysDef.LOG);
        QDir().mkpath(SysDef.TEMP);
        root = tmp.file("root");
        ASSERT_TRUE(QDir().mkpath(root));
        dm = std::make_unique<TDM>();
    }
    void TearDown() override {
        // The data module goes first, while the test's hook and settings are still in force, so
        // its destructor does not run against the restored globals.
        dm.reset();
        SetDbErrorTerminateHook(previousHook_);
        SysDef = savedSysDef_;
        AppType = savedAppType_;
    }

    // The texts of the message boxes shown so far.
    QStringList shown() const {
        // Boxes are collected over the whole test and never cleared here, so an index counts from
        // the start of the test: after two boxes from one failing call, the next call's first box
        // is at index 2.
        QStringList out;
        for (const TMessage2InfoRec& r : recorder.boxes) out << MessageText(r);
        return out;
    }

    testsupport::TempDir tmp;
    coretest::MessageRecorder recorder;
    QString root;
    std::unique_ptr<TDM> dm;

private:
    TSystemDef savedSysDef_;
    TMqAppType savedAppType_ = mqatSA;
    TDbErrorTerminateFunc previousHook_;
};

// The server form: the definition database in its own folder, the file procedures' data root of
// this test.
class ServerFileOpsTest : public FileOpsTest {
protected:
    // Runs the base set-up first, then prepares one of two environments. On a server, the root is
    // a fresh folder below the server's own data root; on the embedded engine, it stays the base
    // fixture's folder and is announced through the environment variable. The definition database
    // is created last, when user, port and root are settled.
    void SetUp() override {
        FileOpsTest::SetUp();
        const QString defFolder = tmp.file("def");
        ASSERT_TRUE(QDir().mkpath(defFolder));
        SysDef.IBPATHDEF = defFolder;
        SysDef.IBUSER = testsupport::userName();
        SysDef.PASWORD = testsupport::password();
        if (testsupport::onServer()) {
            // "127.0.0.1" would name the file locally; any other name reaches the server.
            AppType = mqatCS;
            SysDef.SERVERNAME = QStringLiteral("localhost");
            // The private server's own port: the default one may be another run's server.
            savedPort_ = DbPort;
            // The port is the part after the first slash: a value such as "name/3060" gives 3060.
            // A variable that is missing or has no number there leaves ok false, and the set-up
            // stops.
            bool ok = false;
            DbPort = qEnvironmentVariable("FB_TEST_SERVER").section(QLatin1Char('/'), 1).toInt(&ok);
            ASSERT_TRUE(ok) << "FB_TEST_SERVER is not set: run through scripts/test";
            const QString serverRoot = qEnvironmentVariable("FB_TEST_FILEOPS_ROOT");
            ASSERT_FALSE(serverRoot.isEmpty()) << "FB_TEST_FILEOPS_ROOT is not set: run through scripts/test";
            // A random folder name keeps tests that share the server's data root from seeing each
            // other's files.
            root = serverRoot + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
            ASSERT_TRUE(QDir().mkpath(root));
        } else {
            AppType = mqatSA;
            SysDef.SERVERNAME.clear();
            // The embedded engine runs inside this process, so a variable set here reaches the
            // file procedures without any server configuration.
            qputenv(kRootVariable, QFile::encodeName(root));
        }
        // The file lies in the folder SysDef.IBPATHDEF names and bears the name DataDefFile, which
        // is where the data module looks for it.
        createDefinitionDatabase(testsupport::databaseName(defFolder + "/" + DataDefFile));
    }
    void TearDown() override {
        // A SetUp stopped before naming its root leaves it empty: QDir("") is the working folder.
        if (testsupport::onServer() && !root.isEmpty()) QDir(root).removeRecursively();
        else qunsetenv(kRootVariable);
        // Restored on both paths; on the embedded engine this writes back the unchanged value.
        DbPort = savedPort_;
        FileOpsTest::TearDown();
    }

private:
    // Initialised at construction, so TearDown restores the right port even when SetUp stops
    // before reaching its own assignment.
    Integer savedPort_ = DbPort;
};

} // namespace

// One long sequence in which later steps rely on files left by earlier ones, so the order matters.
// The file is copied twice to the same target, moved away, and then the leftovers are deleted.
TEST_F(FileOpsTest, LocalFormWorksOnTheLocalFileSystem) {
    const QString folder = root + QStringLiteral("/会社/2024");
    const QString file = folder + "/vmacc2.fdb";
    EXPECT_FALSE(dm->AccDirectoryExists(folder, mqatSA));
    EXPECT_TRUE(dm->AccMakeDirectory(folder, mqatSA)) << "the whole path is made";
    EXPECT_TRUE(dm->AccDirectoryExists(folder, mqatSA));
    ASSERT_TRUE(writeFile(file, "data"));
    ASSERT_TRUE(QFile::link(folder, root + "/link"));
    EXPECT_TRUE(dm->AccFileExists(file, mqatSA));
    EXPECT_TRUE(dm->AccFileExists(root + "/link/vmacc2.fdb", mqatSA)) << "links are followed";
    EXPECT_TRUE(dm->AccDirectoryExists(root + "/link", mqatSA));
    // The path exists but is a folder, so the file check must say no.
    EXPECT_FALSE(dm->AccFileExists(folder, mqatSA));

    const QString copy = root + "/backup/new/vmacc2.fdb";
    EXPECT_TRUE(dm->AccCopyFile(file, copy, mqatSA)) << "missing folders of the target are made";
    EXPECT_EQ(readAll(copy), "data");
    ASSERT_TRUE(writeFile(file, "changed"));
    EXPECT_TRUE(dm->AccCopyFile(file, copy, mqatSA));
    EXPECT_EQ(readAll(copy), "changed") << "an existing target is replaced";
    // The folder exists because the first copy made it on the way to its "new" subfolder. The copy
    // keeps the source's file name inside it.
    EXPECT_TRUE(dm->AccCopyFile(file, root + "/backup", mqatSA)) << "into an existing folder";
    EXPECT_EQ(readAll(root + "/backup/vmacc2.fdb"), "changed");

    const QString moved = root + "/moved.fdb";
    // The target still exists from the copies above, so the move must fail and leave the source in
    // place, which the next line checks.
    EXPECT_FALSE(dm->AccMoveFile(file, copy, mqatSA)) << "the move replaces nothing";
    EXPECT_EQ(readAll(file), "changed");
    EXPECT_TRUE(dm->AccMoveFile(file, moved, mqatSA));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(readAll(moved), "changed");
    EXPECT_FALSE(dm->AccMoveFile(file, moved, mqatSA)) << "a missing source fails quietly";
    // Two moves have failed by now without a box. This also fixes the starting count at zero for
    // the failing delete at the end.
    EXPECT_TRUE(recorder.boxes.isEmpty()) << shown().join('|').toStdString();

    EXPECT_TRUE(dm->AccDeleteFile(moved, mqatSA, false));
    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_TRUE(dm->AccDeleteFile(root + "/link", mqatSA, false)) << "a link goes, not its target";
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(dm->AccDeleteDirectory(root + "/backup", mqatSA, false)) << "with its contents";
    EXPECT_FALSE(QFileInfo::exists(root + "/backup"));

    // The file was already deleted above, so this second delete has nothing to remove and must
    // fail.
    EXPECT_FALSE(dm->AccDeleteFile(moved, mqatSA, false));
    EXPECT_EQ(recorder.boxes.size(), 1) << "the local delete shows its failure";

    // The path comes back unchanged for both application types, although no such file exists.
    EXPECT_EQ(dm->AccLongToShortFileName(root + "/a long name.fdb", mqatSA), root + "/a long name.fdb");
    EXPECT_EQ(dm->AccLongToShortFileName(root + "/a long name.fdb", mqatCS), root + "/a long name.fdb");
}

// Each of the four refused calls shows exactly one box, in call order: the root, the system
// folder, the blank path and the copy. The checks on the texts below use these positions.
TEST_F(FileOpsTest, LocalFormRefusesTheRootAndSystemFolders) {
    EXPECT_FALSE(dm->AccDeleteDirectory(QStringLiteral("/"), mqatSA, false));
    EXPECT_FALSE(dm->AccDeleteDirectory(QStringLiteral("/usr"), mqatSA, false));
    EXPECT_FALSE(dm->AccDeleteFile(QStringLiteral("  "), mqatSA, false));
    EXPECT_FALSE(dm->AccCopyFile(QStringLiteral("/etc"), root + "/etc", mqatSA));
    EXPECT_FALSE(QFileInfo::exists(root + "/etc"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/usr")).isDir());
    const QStringList texts = shown();
    ASSERT_EQ(texts.size(), 4);
    // The path stands in angle brackets at the end of the message, so the root appears as a lone
    // slash between them.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("ルート・システムディレクトリは、削除できません。</>")));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("</usr>")));
    EXPECT_TRUE(texts[3].startsWith(QStringLiteral("指定ディレクトリ[/etc->"))) << texts[3].toStdString();
    EXPECT_EQ(recorder.boxes[0].DlgType, mtError);
}

// A new account's home has no data folder yet: the trash is made there, never in the working
// folder.
TEST_F(FileOpsTest, LocalDeleteGoesToTheTrashWhenAsked) {
    ASSERT_TRUE(QDir().mkpath(tmp.file("home")));
    ASSERT_TRUE(QDir().mkpath(tmp.file("work")));
    const ScopedEnv home("HOME", QFile::encodeName(tmp.file("home")));
    // The trash belongs below the data home, so both variables point into the test's folder;
    // otherwise the files could land in the real user's trash.
    const ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(tmp.file("home/.local/share")));
    const QString working = QDir::currentPath();
    // The working folder belongs to the whole process. It is set to an empty folder so that a
    // trash made through a relative path would show up there, and it is put back right after the
    // two deletes.
    ASSERT_TRUE(QDir::setCurrent(tmp.file("work")));
    ASSERT_TRUE(writeFile(root + "/old.fdb", "old"));
    ASSERT_TRUE(QDir().mkpath(root + "/oldfolder"));

    EXPECT_TRUE(dm->AccDeleteFile(root + "/old.fdb", mqatSA, true));
    EXPECT_TRUE(dm->AccDeleteDirectory(root + "/oldfolder", mqatSA, true));
    QDir::setCurrent(working);
    EXPECT_FALSE(QFileInfo::exists(root + "/old.fdb"));
    EXPECT_FALSE(QFileInfo::exists(root + "/oldfolder"));
    EXPECT_EQ(readAll(tmp.file("home/.local/share/Trash/files/old.fdb")), "old");
    EXPECT_TRUE(QFileInfo(tmp.file("home/.local/share/Trash/files/oldfolder")).isDir());
    // Hidden entries are counted too, so even a dot folder made here by mistake would fail the
    // test.
    EXPECT_TRUE(QDir(tmp.file("work")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(FileOpsTest, AnyOtherApplicationTypeDoesNothing) {
    // A value the file operations handle neither as local nor as server use.
    const auto other = static_cast<TMqAppType>(3);
    ASSERT_TRUE(writeFile(root + "/f.fdb", "f"));
    EXPECT_FALSE(dm->AccDirectoryExists(root, other));
    EXPECT_FALSE(dm->AccMakeDirectory(root + "/new", other));
    EXPECT_FALSE(dm->AccFileExists(root + "/f.fdb", other));
    EXPECT_FALSE(dm->AccCopyFile(root + "/f.fdb", root + "/g.fdb", other));
    EXPECT_FALSE(dm->AccMoveFile(root + "/f.fdb", root + "/g.fdb", other));
    EXPECT_FALSE(dm->AccDeleteFile(root + "/f.fdb", other, false));
    EXPECT_FALSE(dm->AccDeleteDirectory(root, other, false));
    // One listing covers all the calls above: no "new" folder, no "g.fdb", and "f.fdb" neither
    // moved nor deleted.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"f.fdb"});
    EXPECT_FALSE(dm->IBDatabaseDEF.Connected());
}

TEST_F(ServerFileOpsTest, ServerFormWorksThroughTheProcedures) {
    const QString folder = root + QStringLiteral("/会社/2024");
    const QString file = folder + "/vmacc2.fdb";
    // Both server types must behave the same. Each round removes everything it made, so the second
    // one again starts with the folder absent.
    for (const TMqAppType type : {mqatCS, mqatSBC}) {
        SCOPED_TRACE(int(type));
        EXPECT_FALSE(dm->AccDirectoryExists(folder, type));
        EXPECT_TRUE(dm->AccMakeDirectory(folder, type));
        // Looks at the disk directly, so the result does not rest on the procedures' own answer.
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_TRUE(dm->AccDirectoryExists(folder, type));
        ASSERT_TRUE(writeFile(file, "data"));
        EXPECT_TRUE(dm->AccFileExists(file, type));
        EXPECT_TRUE(dm->AccCopyFile(file, root + "/copy.fdb", type));
        EXPECT_EQ(readAll(root + "/copy.fdb"), "data");
        EXPECT_TRUE(dm->AccMoveFile(root + "/copy.fdb", folder + "/moved.fdb", type));
        EXPECT_FALSE(QFileInfo::exists(root + "/copy.fdb"));
        EXPECT_EQ(readAll(folder + "/moved.fdb"), "data");
        EXPECT_TRUE(dm->AccDeleteFile(folder + "/moved.fdb", type, true));
        EXPECT_FALSE(QFileInfo::exists(folder + "/moved.fdb"));
        EXPECT_TRUE(dm->AccDeleteDirectory(root + QStringLiteral("/会社"), type, true))
            << "the server removes the folder whatever the trash wish";
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/会社")));
    }
    EXPECT_TRUE(recorder.boxes.isEmpty()) << shown().join('|').toStdString();
}

// The target's folder does not exist, so the copying half of the move fails. The source must then
// survive, or the data would be lost.
TEST_F(ServerFileOpsTest, AServerMoveWhoseCopyFailsKeepsTheSource) {
    ASSERT_TRUE(writeFile(root + "/src.fdb", "src"));
    EXPECT_FALSE(dm->AccMoveFile(root + "/src.fdb", root + "/missing/dst.fdb", mqatCS));
    EXPECT_EQ(readAll(root + "/src.fdb"), "src");
    // This folder lies beside the test's data root, not below it, so the procedure must refuse to
    // create it.
    EXPECT_FALSE(dm->AccMakeDirectory(tmp.file("outside"), mqatCS)) << "outside the data root";
    EXPECT_FALSE(QFileInfo::exists(tmp.file("outside")));
}

TEST_F(ServerFileOpsTest, ModesAndBlankPathsAreCheckedBeforeAnyDatabaseWork) {
    ASSERT_TRUE(writeFile(root + "/f.fdb", "f"));
    EXPECT_TRUE(dm->ServerFileOperation(QStringLiteral("fExIsT"), root + "/f.fdb", QString()))
        << "the mode is upper-cased for the server";
    EXPECT_TRUE(dm->ServerFileOperation(QStringLiteral("FDel"), root + "/f.fdb", QString()))
        << "a one-path mode goes with an empty second path";
    EXPECT_FALSE(QFileInfo::exists(root + "/f.fdb"));

    // None of these touches the database: with the definition database unreachable they answer
    // False without a message.
    SysDef.IBPATHDEF = tmp.file("nowhere");
    // A real file is the target of these calls, so a delete that slipped through would be seen in
    // the last check of the test.
    ASSERT_TRUE(writeFile(root + "/g.fdb", "g"));
    // "Delete" is not a mode; the delete mode is "FDel". The next call has a valid two-path mode
    // but a blank target, and the one after it a blank first path.
    EXPECT_FALSE(dm->ServerFileOperation(QStringLiteral("Delete"), root + "/g.fdb", QString()));
    EXPECT_FALSE(dm->ServerFileOperation(QStringLiteral("FCopy"), root + "/g.fdb", QStringLiteral("  ")));
    EXPECT_FALSE(dm->ServerFileOperation(QStringLiteral("FExist"), QStringLiteral(" "), QString()));
    EXPECT_EQ(dm->ServerLongToShortFileName(QStringLiteral("  ")), QString());
    // An attempt to connect would have failed on the unreachable folder and shown boxes, so an
    // empty list shows that the checks came first.
    EXPECT_TRUE(recorder.boxes.isEmpty()) << shown().join('|').toStdString();
    EXPECT_FALSE(dm->IBDatabaseDEF.Connected());
    EXPECT_EQ(readAll(root + "/g.fdb"), "g");
}

// Covers three starting states: not connected, connected without a transaction, and connected with
// the caller's transaction active. After each call the connection and the transaction must be as
// they were before it.
TEST_F(ServerFileOpsTest, TheDefinitionConnectionIsLeftAsItWasFound) {
    ASSERT_FALSE(dm->IBDatabaseDEF.Connected());
    EXPECT_TRUE(dm->AccDirectoryExists(root, mqatCS));
    EXPECT_FALSE(dm->IBDatabaseDEF.Connected()) << "connected for the call only";

    ASSERT_TRUE(dm->fnAccDefConnected(QString(), true));
    EXPECT_TRUE(dm->AccDirectoryExists(root, mqatCS));
    EXPECT_TRUE(dm->IBDatabaseDEF.Connected());
    EXPECT_FALSE(dm->IBTransactionDEF.Active()) << "the transaction it started is ended";

    dm->IBTransactionDEF.StartTransaction();
    // The name is normalised even though no such file exists: the "." step and the doubled slash
    // disappear. A path outside the data root gives an empty string instead.
    EXPECT_EQ(dm->ServerLongToShortFileName(root + "/./a//b.fdb"), root + "/a/b.fdb");
    EXPECT_EQ(dm->ServerLongToShortFileName(tmp.file("outside.fdb")), QString());
    EXPECT_TRUE(dm->IBTransactionDEF.Active()) << "the caller's transaction stays the caller's";
    dm->IBTransactionDEF.Commit();
}

TEST_F(ServerFileOpsTest, FailuresGoToTheErrorHandlerAndAnswerFalse) {
    // The definition database cannot be reached: its connection reports, then the operation.
    SysDef.IBPATHDEF = tmp.file("nowhere");
    EXPECT_FALSE(dm->AccFileExists(root + "/f.fdb", mqatCS));
    QStringList texts = shown();
    // One failing call gives two boxes: first the connection's, then the operation's, which names
    // the mode in upper case.
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("システムデータベースの接続処理に失敗しました。")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("サーバーへのファイル操作(FEXIST)に失敗しました。")));
    EXPECT_TRUE(QFileInfo::exists(SysDef.LOG + "/ErrFbAccess.log"));
    EXPECT_EQ(dm->ServerLongToShortFileName(root + "/f.fdb"), QString());
    texts = shown();
    // The list still holds the two earlier boxes, so the conversion's own two make four, with its
    // message last at index 3.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[3].startsWith(QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。")));

    if (testsupport::onServer()) return; // the server's data root is the server's
    // The procedure itself fails (no data root configured): a database error like any other.
    SysDef.IBPATHDEF = tmp.file("def");
    qunsetenv(kRootVariable);
    EXPECT_FALSE(dm->AccMakeDirectory(root + "/x", mqatCS));
    texts = shown();
    // Just one box is added to the four, because the connection worked and only the operation
    // reports.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_TRUE(texts[4].startsWith(QStringLiteral("サーバーへのファイル操作(MKDIR)に失敗しました。")));
    EXPECT_FALSE(dm->IBTransactionDEF.Active()) << "the transaction it started is rolled back";
    // The connection was opened for this call, so it must be closed again even when the procedure
    // fails.
    EXPECT_FALSE(dm->IBDatabaseDEF.Connected());
}
