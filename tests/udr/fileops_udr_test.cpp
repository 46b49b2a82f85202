// FILEOPERATION, DIRECTORYTEST and LONGTOSHORTFILENAME of a definition database made from the
// schema scripts, run by the engine itself: embedded in udr_tests (data root from the test's own
// environment), on the private server in udr_server_tests (data root FB_TEST_FILEOPS_ROOT, which
// scripts/fbserver gives the server process).
#include "fileops.h"

#include "TestSupport.h"
#include "platform/ibx/ibx.h"
#include "schema/SchemaApplier.h"

#include <firebird/Interface.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using platform::ibx::EIBError;
using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// A file that cannot be opened, a missing one included, reads as "(unreadable)" and not as empty
// bytes, so a comparison with expected contents fails instead of mistaking it for an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Opening with WriteOnly creates the file or empties an existing one, but makes no folders: the
// parent must be there. False when the open fails or fewer bytes are taken than given; the file is
// closed on return.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

#ifndef OVREN_TEST_ON_SERVER
// The embedded engine runs the plugin of its root's plugins folder: the test programs' private
// root (tests/support) holds the one just built; any other copy would test other code.
void expectInstalledPluginIsTheBuiltOne() {
    // The engine itself is asked for its plugins folder, so the comparison follows whatever root
    // this process really runs with instead of a path assumed here.
    const char* plugins = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
        Firebird::IConfigManager::DIR_PLUGINS);
    const QString installed = QString::fromLocal8Bit(plugins) + "/udr/libovren_fileops.so";
    ASSERT_EQ(readAll(installed), readAll(QStringLiteral(OVREN_FILEOPS_LIBRARY)))
        << installed.toStdString() << " is not the plugin just built";
}
#endif

// Gives each test a new database, a work folder under the data root and a folder outside it with a
// file to protect. The helpers below call the stored procedures through SQL, while the tests look
// at the disk directly to check what those calls did.
class FileProceduresTest : public ::testing::Test {
protected:
    // Read by SetUp, which runs after the object is fully constructed, so a derived fixture's
    // override decides which schema is created.
    virtual schema::DatabaseKind kind() const { return schema::DatabaseKind::Definition; }

    void SetUp() override {
#ifdef OVREN_TEST_ON_SERVER
        // The server is another process with its own environment: the test can only learn the root
        // the server was started with, not choose one.
        const QString serverRoot = qEnvironmentVariable("FB_TEST_FILEOPS_ROOT");
        ASSERT_FALSE(serverRoot.isEmpty()) << "FB_TEST_FILEOPS_ROOT is not set: run the tests through scripts/test";
        // The server's data root is shared by every test: each works in a folder of its own.
        root = serverRoot + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        ASSERT_TRUE(QDir().mkpath(root));
        // On the server this is the parent of the test's folder; in the embedded build the two are
        // the same. The refusal test needs the real data root, since a folder below it may be
        // removed.
        rootForRefusal = serverRoot;
#else
        expectInstalledPluginIsTheBuiltOne();
        root = tmp.file("root");
        ASSERT_TRUE(QDir().mkpath(root));
        rootForRefusal = root;
        // The embedded engine runs in this process, so setting the variable here is enough for the
        // plugin to see it. It is set again for every test, because the temporary folder differs
        // and one test unsets it.
        qputenv(ovren::fileops::RootVariable, QFile::encodeName(root));
#endif
        // In the embedded build this folder lies beside the root, so root +
        // "/../outside/secret.txt" names a file that exists and a refusal there is not just a
        // missing file.
        outside = tmp.file("outside");
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(writeFile(outside + "/secret.txt", "secret"));

        // The tests pass paths with Japanese characters as parameters, so the connection needs a
        // character set that can carry them.
        const QStringList params = {"user_name=" + testsupport::userName(),
                                    "password=" + testsupport::password(), "lc_ctype=UTF8"};
        // The same string must serve for creating and for opening: on the server it carries host
        // and port in front of the path.
        const QString name = testsupport::databaseName(tmp.file("ovren-udr-test.fdb"));
        schema::createDatabase(name, params, kind());
        db.DatabaseName = name;
        db.Params = params;
        db.Open();
        // One transaction for all calls: the procedures' work is on the disk, not in the database.
        tr.StartTransaction();
    }

    void TearDown() override {
#ifdef OVREN_TEST_ON_SERVER
        // The root is still empty when SetUp stopped before choosing it. An empty QDir means the
        // current working folder, which would then be removed with its contents.
        if (!root.isEmpty())
            QDir(root).removeRecursively();
#endif
    }

    // Binds every argument as a string, runs the query in the shared transaction and answers the
    // first column of its single row. Without a row the result is an invalid QVariant, which
    // toInt() turns into 0 just like a refusal; the expectation on Eof tells the two apart.
    QVariant first(const QString& sql, const QList<QPair<QString, QString>>& args) {
        TIBSQL q(&db, &tr);
        q.SetSQL(sql);
        for (const auto& [name, value] : args)
            q.ParamByName(name).setString(value);
        q.ExecQuery();
        EXPECT_FALSE(q.Eof()) << "the procedure answered no row";
        const QVariant value = q.Eof() ? QVariant() : q.Fields(0).Value();
        // The value has been taken before this step, since moving on leaves the row. A second row
        // fails the test but the first value is still returned.
        q.Next();
        EXPECT_TRUE(q.Eof()) << "the procedure answered more than one row";
        return value;
    }

    // The statement has three parameters whatever the mode, so the modes that work on one path
    // send an empty second one. Answers 1 for done or true, 0 for refused or false.
    int fileOp(const QString& mode, const QString& path1, const QString& path2 = QString()) {
        return first("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)",
                     {{"MODE", mode}, {"FILEPATH1", path1}, {"FILEPATH2", path2}})
            .toInt();
    }
    int dirTest(const QString& mode, const QString& path) {
        return first("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)", {{"MODE", mode}, {"FILEPATH1", path}})
            .toInt();
    }
    QString shortName(const QString& path) {
        return first("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)", {{"LONGNAME", path}}).toString();
    }

    // Declared before the database so that it is destroyed after it: the folder holding the
    // database file goes only once the database object is gone.
    testsupport::TempDir tmp;
    QString root;           // where this test works, inside the data root
    QString rootForRefusal; // the data root itself
    QString outside;        // a folder outside the data root
    TIBDatabase db;
    // Declared after db because it is built from its address; being destroyed first, it does not
    // outlive the database it refers to.
    TIBTransaction tr{&db};
};

TEST_F(FileProceduresTest, CreateTestCopyAndDeleteUnderTheRoot) {
    // Three levels are missing below the root at first, so the MKDIR below also shows that
    // intermediate folders are made.
    const QString folder = root + QStringLiteral("/会社データ/2024/期首");
    EXPECT_EQ(dirTest("DEXIST", folder), 0);
    EXPECT_EQ(dirTest("MKDIR", folder), 1);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(dirTest("DEXIST", folder), 1);
    EXPECT_EQ(dirTest("MKDIR", folder), 1) << "an existing folder is there already";

    const QString file = folder + QStringLiteral("/vmacc2.fdb");
    const QString copy = root + QStringLiteral("/会社データ/backup.fbk");
    ASSERT_TRUE(writeFile(file, "first"));
    EXPECT_EQ(fileOp("FEXIST", file), 1);
    EXPECT_EQ(fileOp("FEXIST", folder), 0) << "a folder is no file";
    EXPECT_EQ(dirTest("DEXIST", file), 0) << "a file is no folder";

    EXPECT_EQ(fileOp("FCOPY", file, copy), 1);
    EXPECT_EQ(readAll(copy), "first");
    ASSERT_TRUE(writeFile(file, "second, longer"));
    EXPECT_EQ(fileOp("FCOPY", file, copy), 1) << "an existing target is replaced";
    EXPECT_EQ(readAll(copy), "second, longer");
    // A copy that emptied its target before reading would lose the data here, so the contents are
    // checked again after the refusal.
    EXPECT_EQ(fileOp("FCOPY", file, file), 0) << "a file is not copied onto itself";
    EXPECT_EQ(readAll(file), "second, longer");
    EXPECT_EQ(fileOp("FCOPY", file, folder), 0) << "a folder is not replaced by a file";
    EXPECT_EQ(fileOp("FCOPY", file, root + "/missing/x.fbk"), 0) << "the target's folder must exist";
    // Hidden entries are listed too, so a leftover work file whose name begins with a dot would
    // show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"vmacc2.fdb"})
        << "no work file is left behind";

    EXPECT_EQ(fileOp("FDEL", copy), 1);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(fileOp("FEXIST", copy), 0);
    EXPECT_EQ(fileOp("FDEL", copy), 0) << "nothing left to delete";
    EXPECT_EQ(fileOp("FDEL", folder), 0) << "folders go with RMDIR";

    EXPECT_EQ(dirTest("RMDIR", root + QStringLiteral("/会社データ")), 1) << "a folder goes with its contents";
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/会社データ")));
    EXPECT_EQ(dirTest("RMDIR", root + QStringLiteral("/会社データ")), 0);

    // The dot part, the doubled slash and the final slash drop out. Nothing named a exists under
    // the root, so a path need not exist to be answered.
    EXPECT_EQ(shortName(root + "/./a//b/"), root + "/a/b") << "no short names here: the resolved path";
}

// Most refusals answer 0, as a missing file would, so the paths are built to lead to things that
// exist wherever possible, and the disk is examined afterwards for effects that an answer would
// not reveal.
TEST_F(FileProceduresTest, NothingOutsideTheRootIsReachable) {
    const QString secret = outside + "/secret.txt";
    ASSERT_TRUE(QFile::link(outside, root + "/link"));          // a folder link leading out
    ASSERT_TRUE(QFile::link(secret, root + "/secretlink"));     // a file link leading out
    ASSERT_TRUE(QFile::link(outside + "/new", root + "/dangle")); // a link to a missing name outside
    ASSERT_TRUE(writeFile(root + "/inside.txt", "inside"));
    // With a root of /t/root this is /t/root/../root/inside.txt, the file just written. It
    // resolves to a place inside the root, so only the .. part can be the ground for refusing it.
    const QString escape = root + "/../" + QFileInfo(root).fileName() + "/inside.txt";

    // The procedure "F" sends the case to fileOp; anything else goes to dirTest, which ignores
    // path2.
    struct Case {
        const char* what;
        QString procedure, mode, path1, path2;
    };
    // The removal of the data root stands last: if it ever went through, the files and links the
    // other cases rely on would be gone.
    const QList<Case> cases = {
        {"a .. part, even one that comes back in", "F", "FEXIST", escape, ""},
        {"an absolute path elsewhere", "F", "FEXIST", secret, ""},
        {"a file through a folder link", "F", "FEXIST", root + "/link/secret.txt", ""},
        {"a file link leading out", "F", "FEXIST", root + "/secretlink", ""},
        {"a relative path", "F", "FEXIST", "inside.txt", ""},
        {"no path", "F", "FEXIST", "", ""},
        {"a copy out of the root", "F", "FCOPY", root + "/inside.txt", outside + "/copied.txt"},
        {"a copy through a link out", "F", "FCOPY", root + "/inside.txt", root + "/link/copied.txt"},
        {"a copy onto a link to a missing name", "F", "FCOPY", root + "/inside.txt", root + "/dangle"},
        {"a copy into the root from outside", "F", "FCOPY", secret, root + "/stolen.txt"},
        {"a copy from a link leading out", "F", "FCOPY", root + "/secretlink", root + "/stolen.txt"},
        {"a delete outside", "F", "FDEL", secret, ""},
        {"a delete through a folder link", "F", "FDEL", root + "/link/secret.txt", ""},
        {"a delete with a .. part", "F", "FDEL", root + "/../outside/secret.txt", ""},
        {"a folder outside", "D", "DEXIST", outside, ""},
        {"a folder link leading out", "D", "DEXIST", root + "/link", ""},
        {"a new folder outside", "D", "MKDIR", outside + "/made", ""},
        {"a new folder through a link", "D", "MKDIR", root + "/link/made", ""},
        {"a new folder at a link to a missing name", "D", "MKDIR", root + "/dangle", ""},
        {"a removal outside", "D", "RMDIR", outside, ""},
        {"a removal through a link", "D", "RMDIR", root + "/link", ""},
        {"the data root itself", "D", "RMDIR", rootForRefusal, ""},
    };
    for (const Case& c : cases) {
        const int answer = c.procedure == "F" ? fileOp(c.mode, c.path1, c.path2) : dirTest(c.mode, c.path1);
        EXPECT_EQ(answer, 0) << c.what;
    }

    // An answer of 0 does not prove that nothing happened. A copy that followed the dangling link,
    // for example, would have left a file named new in the outside folder.
    EXPECT_EQ(readAll(secret), "secret");
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"secret.txt"});
    EXPECT_FALSE(QFileInfo::exists(root + "/stolen.txt"));
    EXPECT_TRUE(QFileInfo(rootForRefusal).isDir());

    // A refused path gives an empty name; a null and an empty QString compare equal, so either
    // passes.
    EXPECT_EQ(shortName(secret), QString());
    EXPECT_EQ(shortName(escape), QString());
    EXPECT_EQ(shortName(root + "/link/secret.txt"), QString());

    // A link inside the root is removed itself; what it points to stays.
    EXPECT_EQ(fileOp("FDEL", root + "/secretlink"), 1);
    // isSymLink() looks at the link itself, not at its target. Here the last part of the path is
    // the link, which FDEL may remove; a link in the middle of a path was refused above.
    EXPECT_FALSE(QFileInfo(root + "/secretlink").isSymLink());
    EXPECT_EQ(readAll(secret), "secret");
}

// Each call names an object that the mode would act on in the other procedure or in another
// spelling, so the 0 comes from the mode and not from a missing file. The checks at the end
// confirm that the disk is unchanged.
TEST_F(FileProceduresTest, AnUnknownModeDoesNothing) {
    const QString file = root + "/keep.txt";
    const QString folder = root + "/keep";
    ASSERT_TRUE(writeFile(file, "keep"));
    ASSERT_TRUE(QDir().mkpath(folder));

    EXPECT_EQ(fileOp("RMDIR", folder), 0) << "a folder mode is no file mode";
    EXPECT_EQ(fileOp("MKDIR", root + "/new"), 0);
    EXPECT_EQ(dirTest("FDEL", file), 0) << "a file mode is no folder mode";
    EXPECT_EQ(fileOp("fdel", file), 0) << "the client sends the modes upper-cased";
    EXPECT_EQ(fileOp("DELETE", file), 0);
    EXPECT_EQ(dirTest("", folder), 0);

    EXPECT_EQ(readAll(file), "keep");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + "/new"));
}

// SP_FILETOBLOB and SP_BLOBTOFILE of the file-management database, used as the backup worker
// carries a server-side file through FILETRANS.
class BlobFunctionsTest : public FileProceduresTest {
protected:
    // FILETRANS and the two blob functions belong to this schema; the inherited SetUp creates it
    // through this override.
    schema::DatabaseKind kind() const override { return schema::DatabaseKind::FileManagement; }

    // Stores the file at `path` under `key` as the download does; answers whether CONTENT is NULL.
    bool fileToTable(const QString& key, const QString& path) {
        // The old row is deleted first so that a key can be used repeatedly, as the refusal test
        // does with "read": otherwise an earlier result could be taken for the new one. Both
        // statements run in the fixture's transaction, so the later query sees the uncommitted
        // row.
        TIBSQL q(&db, &tr);
        q.SetSQL("DELETE FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID");
        q.ParamByName("CONTENT_ID").setString(key);
        q.ExecQuery();
        q.Close();
        q.SetSQL("INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,SP_FILETOBLOB(:FILEPATH))");
        q.ParamByName("CONTENT_ID").setString(key);
        q.ParamByName("FILEPATH").setString(path);
        q.ExecQuery();
        q.Close();
        // Asking the server for IS NULL keeps a refused file apart from an empty one, which is
        // stored as an empty blob and not as NULL.
        return first("SELECT CONTENT IS NULL FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID", {{"CONTENT_ID", key}})
            .toBool();
    }
    // A missing row gives the marker "(no row)", so it cannot pass for an empty blob.
    QByteArray content(const QString& key) {
        TIBSQL q(&db, &tr);
        q.SetSQL("SELECT CONTENT FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID");
        q.ParamByName("CONTENT_ID").setString(key);
        q.ExecQuery();
        return q.Eof() ? QByteArray("(no row)") : q.Fields(0).AsBytes();
    }
    // Replaces the row of that key or adds it. NULL has a flag of its own because an empty array
    // stands for an empty blob, which is a different value.
    void putContent(const QString& key, const QByteArray& bytes, bool null = false) {
        TIBSQL q(&db, &tr);
        q.SetSQL("UPDATE OR INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,:CONTENT) MATCHING(CONTENT_ID)");
        q.ParamByName("CONTENT_ID").setString(key);
        if (null)
            q.ParamByName("CONTENT").setNull();
        else
            q.ParamByName("CONTENT").setBytes(bytes);
        q.ExecQuery();
    }
    // Writes the row's CONTENT to `path` as the upload does; the bytes the server answers.
    qint64 tableToFile(const QString& key, const QString& path) {
        // The function sits in the select list, so it runs for the one row with this key. The
        // tests expect the byte count, 0 when there is nothing to write and -1 when the path is
        // refused.
        return first("SELECT SP_BLOBTOFILE(:FILEPATH, CONTENT) AS CONTENT FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID",
                     {{"FILEPATH", path}, {"CONTENT_ID", key}})
            .toLongLong();
    }
    QStringList entries(const QString& folder) {
        // Without the System filter Qt leaves out links whose target is missing, and the dangling
        // link expected in one test would not be listed. Sorting by name lets whole lists be
        // compared.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
};

TEST_F(BlobFunctionsTest, AFileGoesIntoTheTableAndBackByteForByte) {
    // Larger than several blob segments, with every byte value.
    QByteArray data;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. The odd
    // length leaves a partial last piece for any even buffer or segment size.
    std::minstd_rand random(7);
    for (int i = 0; i < 300001; ++i)
        data.append(char(random() & 0xFF));
    const QString folder = root + QStringLiteral("/サーバ作業");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(folder + "/vmacc2.30012", data));

    EXPECT_FALSE(fileToTable("DJB_753c", folder + "/vmacc2.30012"));
    EXPECT_EQ(content("DJB_753c"), data);

    const QString restored = folder + "/restored.fbk";
    ASSERT_TRUE(writeFile(restored, "an older file, to be replaced"));
    // The older file held a short text; the answer must be the full 300001 bytes and nothing of
    // the old contents may remain.
    EXPECT_EQ(tableToFile("DJB_753c", restored), data.size());
    EXPECT_EQ(readAll(restored), data);

    // A new file is created; an empty file gives an empty blob.
    putContent("small", "abc");
    EXPECT_EQ(tableToFile("small", folder + "/new.fbk"), 3);
    EXPECT_EQ(readAll(folder + "/new.fbk"), "abc");
    ASSERT_TRUE(writeFile(folder + "/empty", ""));
    EXPECT_FALSE(fileToTable("empty", folder + "/empty"));
    EXPECT_EQ(content("empty"), QByteArray());

    // No content is no upload: it answers 0 and leaves the file there as it was.
    EXPECT_EQ(tableToFile("empty", restored), 0);
    putContent("null", {}, true);
    EXPECT_EQ(tableToFile("null", restored), 0);
    // Still the 300001 bytes from the first transfer: neither the empty blob nor the NULL has
    // emptied the file.
    EXPECT_EQ(readAll(restored), data);
    EXPECT_EQ(entries(folder), (QStringList{"empty", "new.fbk", "restored.fbk", "vmacc2.30012"}))
        << "no work file is left behind";
}

TEST_F(BlobFunctionsTest, NothingOutsideTheRootIsReadOrWritten) {
    const QString secret = outside + "/secret.txt";
    ASSERT_TRUE(QFile::link(outside, root + "/link"));
    ASSERT_TRUE(QFile::link(secret, root + "/secretlink"));
    ASSERT_TRUE(QFile::link(outside + "/new", root + "/dangle"));
    ASSERT_TRUE(QDir().mkpath(root + "/folder"));
    ASSERT_TRUE(writeFile(root + "/keep.fbk", "keep"));

    struct Case {
        const char* what;
        QString path;
    };
    const QList<Case> reads = {
        {"a file outside", secret},
        {"a file through a folder link", root + "/link/secret.txt"},
        {"a file link leading out", root + "/secretlink"},
        {"a .. part", root + "/../outside/secret.txt"},
        {"a relative path", "keep.fbk"},
        {"a missing file", root + "/missing.fbk"},
        {"a folder", root + "/folder"},
        {"no path", ""},
    };
    for (const Case& c : reads)
        EXPECT_TRUE(fileToTable("read", c.path)) << c.what << ": CONTENT must be NULL";

    // One row serves all the writes below, since writing a blob out leaves the row as it is.
    putContent("write", "stolen");
    const QList<Case> writes = {
        {"a file outside", outside + "/written.txt"},
        {"over a file outside", secret},
        {"through a folder link", root + "/link/written.txt"},
        {"over a link leading out", root + "/secretlink"},
        {"at a link to a missing name outside", root + "/dangle"},
        {"a .. part", root + "/../outside/written.txt"},
        {"a relative path", "written.txt"},
        {"over a folder", root + "/folder"},
        {"into a missing folder", root + "/missing/written.txt"},
        {"no path", ""},
    };
    // A refusal is -1, distinct from the 0 that means there was no content, so a caller can tell a
    // failed write from an empty one.
    for (const Case& c : writes)
        EXPECT_EQ(tableToFile("write", c.path), -1) << c.what;

    EXPECT_EQ(readAll(secret), "secret");
    EXPECT_EQ(entries(outside), QStringList{"secret.txt"});
    // The links are still links, keep.fbk stands and no folder named missing has been made on the
    // way to a refused target.
    EXPECT_EQ(entries(root), (QStringList{"dangle", "folder", "keep.fbk", "link", "secretlink"}));
    EXPECT_EQ(entries(root + "/folder"), QStringList());
}

#ifndef OVREN_TEST_ON_SERVER
TEST_F(FileProceduresTest, WithoutADataRootTheProceduresRefuseToWork) {
    // Affects the whole process, not just this test; the fixture's SetUp puts the variable back
    // for the next one.
    qunsetenv(ovren::fileops::RootVariable);
    // Unless an administrator has put a configuration beside the installed plugin.
    const char* plugins = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
        Firebird::IConfigManager::DIR_PLUGINS);
    ASSERT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(plugins) + "/udr/" + ovren::fileops::ConfigFileName));

    try {
        dirTest("DEXIST", root);
        FAIL() << "a missing data root must be an error, not a quiet no";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().contains("OVREN_FILEOPS_ROOT")) << e.Message().toStdString();
    }
    // With the root still unset, a known mode raised an error above. That this call answers 0
    // shows that the mode is checked before the root is looked up.
    EXPECT_EQ(fileOp("BOGUS", root + "/x"), 0) << "an unknown mode answers without looking";
}

// The configuration as the plugin reads it: the engine's environment first, then the file beside
// the plugin.
TEST(FileOperationsConfig, EnvironmentThenFileBesideThePlugin) {
    testsupport::TempDir tmp;
    const QString pluginFolder = tmp.file("udr");
    const QString dataRoot = tmp.file("data");
    ASSERT_TRUE(QDir().mkpath(pluginFolder));
    ASSERT_TRUE(QDir().mkpath(dataRoot));
    ASSERT_TRUE(QFile::link(dataRoot, tmp.file("datalink")));
    const std::filesystem::path folder(QFile::encodeName(pluginFolder).toStdString());
    // The expected value is resolved as well, because the temporary folder may itself be reached
    // through a link.
    const std::filesystem::path canonical(QFile::encodeName(QFileInfo(dataRoot).canonicalFilePath()).toStdString());
    const QString conf = pluginFolder + "/" + ovren::fileops::ConfigFileName;
    // The fixture sets this variable and does not clear it, so an earlier test in the same process
    // may have left a value that would hide the file.
    qunsetenv(ovren::fileops::RootVariable);
    std::string error;

    EXPECT_FALSE(ovren::fileops::configuredRoot(folder, error));
    EXPECT_NE(error.find(ovren::fileops::ConfigFileName), std::string::npos) << error;

    // Covers what the reader of the file must accept: a comment, an empty line, a key in another
    // letter case, and spaces around key and value. The value is a link, and the result must be
    // its target.
    ASSERT_TRUE(writeFile(conf, "# data of the company sets\n\n  dataroot =  " +
                                    QFile::encodeName(tmp.file("datalink")) + "  \n"));
    EXPECT_EQ(ovren::fileops::configuredRoot(folder, error), canonical) << "links of the root are followed";

    ASSERT_TRUE(writeFile(conf, "DataRoot = relative/data\n"));
    EXPECT_FALSE(ovren::fileops::configuredRoot(folder, error));
    EXPECT_NE(error.find("not an absolute path"), std::string::npos) << error;

    ASSERT_TRUE(writeFile(conf, "DataRoot = " + QFile::encodeName(tmp.file("missing")) + "\n"));
    EXPECT_FALSE(ovren::fileops::configuredRoot(folder, error));

    // A root that opens the whole system to every client of the database is refused.
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), tmp.file("slash")));
    // The final slash of "/usr/" and the link to "/" are there because a plain comparison of the
    // text would miss both: the check has to work on the resolved path.
    for (const QString& bad : {QStringLiteral("/"), QStringLiteral("/etc"), QStringLiteral("/usr/"),
                               QStringLiteral("/home"), tmp.file("slash")}) {
        ASSERT_TRUE(writeFile(conf, "DataRoot = " + QFile::encodeName(bad) + "\n"));
        EXPECT_FALSE(ovren::fileops::configuredRoot(folder, error)) << bad.toStdString();
        EXPECT_NE(error.find("system folder"), std::string::npos) << error;
    }

    // The file still holds the last refused value, the link to "/", so a good answer here also
    // shows that a bad file does no harm when the variable is set.
    qputenv(ovren::fileops::RootVariable, QFile::encodeName(dataRoot));
    EXPECT_EQ(ovren::fileops::configuredRoot(folder, error), canonical) << "the environment comes first";
    qunsetenv(ovren::fileops::RootVariable);
}

// A file written for another program (the server restores what this computer's engine wrote): a
// new one gets what its folder grants the folder's group, a replaced one keeps its mode, and
// others get nothing either way.
TEST(FileOperationsWrite, TheWrittenFileIsForTheFoldersGroupToRead) {
    testsupport::TempDir tmp;
    const QString root = QFileInfo(tmp.file("")).canonicalFilePath();
    const std::filesystem::path rootPath(QFile::encodeName(root).toStdString());
    // Writes a file of one byte: the source callback hands out 'x' on its first call and 0, the
    // end of the data, on the next. The flag is local to each call, so the lambda can be used
    // again; the result is the number of bytes written.
    const auto write = [&](const QString& file) {
        bool given = false;
        return ovren::fileops::writeFile(QFile::encodeName(file).toStdString(), rootPath,
                                         [&](char* buffer, std::size_t) -> long {
                                             if (given) return 0;
                                             given = true;
                                             buffer[0] = 'x';
                                             return 1;
                                         });
    };
    // The mask drops the file type but keeps the set-id and sticky bits. A missing file gives
    // mode_t(-1), which matches no expected mode.
    const auto modeOf = [](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    };
    // A folder with 0770 lets its group write, so the file gets 0660; 0750 lets the group only
    // read, so 0640; 0700 gives it nothing, so 0600. With 02775 others may enter the folder, yet
    // the file still gets 0660.
    const struct {
        mode_t folder;
        mode_t file;
    } rows[] = {{0770, 0660}, {02775, 0660}, {0750, 0640}, {0700, 0600}};
    for (const auto& row : rows) {
        // The trace prints the mode in decimal: 504 stands for 0770.
        SCOPED_TRACE(row.folder);
        // The mode is written in octal, so the first row makes the folder f770, which the last
        // part of the test names again.
        const QString folder = root + QStringLiteral("/f%1").arg(row.folder, 0, 8);
        ASSERT_TRUE(QDir().mkpath(folder));
        // Set explicitly, as the mode of a folder made by mkpath depends on the process's umask.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), row.folder), 0);
        EXPECT_EQ(write(folder + "/vmacc2.30012"), 1);
        EXPECT_EQ(modeOf(folder + "/vmacc2.30012"), row.file);
    }
    // The file was created as 0660. Changed to 0640, it would come back as 0660 if the write gave
    // it the mode of a new file.
    const QString kept = root + "/f770/vmacc2.30012";
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    EXPECT_EQ(write(kept), 1);
    EXPECT_EQ(modeOf(kept), mode_t(0640)) << "a replaced file keeps its mode";
}

// Another writer inside the root swaps a folder for a link leading out, again and again, while the
// operations run on paths through that folder: whatever the timing, nothing outside the root is
// read, replaced, created or removed.
TEST(FileOperationsRace, AFolderSwappedForALinkNeverLeadsOut) {
    testsupport::TempDir tmp;
    const QString root = QFileInfo(tmp.file("")).canonicalFilePath() + "/root";
    const QString outside = QFileInfo(tmp.file("")).canonicalFilePath() + "/outside";
    // Both trees have the same names, so an operation that followed the swapped link would find a
    // fitting target outside. Only the contents of f differ, to show which side a copy was read
    // from.
    for (const QString& base : {root + "/d", outside}) {
        ASSERT_TRUE(QDir().mkpath(base + "/sub"));
        ASSERT_TRUE(writeFile(base + "/f", base == outside ? "outside" : "inside"));
        ASSERT_TRUE(writeFile(base + "/victim", "victim"));
        ASSERT_TRUE(writeFile(base + "/sub/x", "x"));
    }
    const std::filesystem::path rootPath(QFile::encodeName(root).toStdString());
    const QByteArray folder = QFile::encodeName(root + "/d");
    const QByteArray parked = QFile::encodeName(root + "/d.real");
    const QByteArray target = QFile::encodeName(outside);

    std::atomic<bool> stop{false};
    // Each state is held for a varying while, so the swaps fall between every step of an operation.
    std::thread swapper([&] {
        std::minstd_rand random(1);
        // Spins for 0 to 19999 steps; volatile keeps the compiler from removing the loop.
        const auto hold = [&] {
            volatile unsigned spins = 0;
            for (unsigned i = 0, n = random() % 20000; i < n; ++i)
                spins = spins + 1;
        };
        while (!stop.load()) {
            // If the folder cannot be moved aside, nothing has been swapped and the round starts
            // again, still watching the stop flag.
            if (::rename(folder.constData(), parked.constData()) != 0)
                continue;
            // The result is ignored on purpose: an operation may have taken the name in the gap
            // after the rename, and the round then goes on without a link.
            [[maybe_unused]] int ignored = ::symlink(target.constData(), folder.constData());
            hold();
            ::unlink(folder.constData());
            ::rename(parked.constData(), folder.constData());
            hold();
        }
    });
    const auto through = [&](const char* name) { return (root + "/d/" + name).toStdString(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ++rounds;
        // The answers are not checked, since either one can be right depending on the moment.
        // Later rounds keep finding work because copy, new and sub are made and removed in turn,
        // while victim, once deleted inside, remains only outside.
        ovren::fileops::fileOperation("FCOPY", through("f"), (root + "/stolen").toStdString(), rootPath);
        ovren::fileops::fileOperation("FCOPY", through("f"), through("copy"), rootPath);
        ovren::fileops::fileOperation("FDEL", through("copy"), "", rootPath);
        ovren::fileops::fileOperation("FDEL", through("victim"), "", rootPath);
        ovren::fileops::directoryTest("MKDIR", through("new/deeper"), rootPath);
        ovren::fileops::directoryTest("RMDIR", through("new"), rootPath);
        ovren::fileops::directoryTest("RMDIR", through("sub"), rootPath);
        ovren::fileops::directoryTest("MKDIR", through("sub"), rootPath);
    }
    // The swapper must have ended before the disk is examined or repaired, or the checks would
    // race with its renames.
    stop = true;
    swapper.join();
    // The last round may have ended with the folder still parked. isDir() follows links and would
    // accept one leading outside, hence the separate link test.
    if (!QFileInfo(root + "/d").isDir() || QFileInfo(root + "/d").isSymLink()) {
        ::unlink(folder.constData());
        ::rename(parked.constData(), folder.constData());
    }

    EXPECT_GT(rounds, 0);
    // Paths are cut to what follows the outside folder, so outside/sub/x becomes sub/x, and sorted
    // because the iterator promises no order. The list shows both anything removed and anything
    // added.
    QStringList found;
    QDirIterator it(outside, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(outside.size() + 1);
    found.sort();
    EXPECT_EQ(found.join(", ").toStdString(), "f, sub, sub/x, victim");
    EXPECT_EQ(readAll(outside + "/f"), "outside");
    EXPECT_EQ(readAll(outside + "/victim"), "victim");
    // The file may be missing if no copy succeeded; when it is there, its contents tell which f
    // was read.
    if (QFileInfo::exists(root + "/stolen")) {
        EXPECT_EQ(readAll(root + "/stolen"), "inside") << "a file outside the root was read";
    }
}
#endif

} // namespace
