/*
 * Runs DataRoot and DataRoots against throwaway folders where symbolic links lead from a data
 * folder into a second data set. Tests plant a link, perform an operation by relative name or by
 * path, then check both the reported error and, by comparing snapshots taken before and after,
 * that the second data set is unchanged. The parameterised tests run twice, once for each value of
 * a static switch that chooses how paths are resolved. Later tests change ownership, modes and
 * names on disk, so their steps build on one another and the order matters.
 */
#include "platform/files/data_root.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <functional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/files/replacing_file.h"

namespace {

using platform::DataRoot;

// The marker for a failed open keeps an unreadable file apart from an empty one when contents or
// whole trees are compared.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Makes the missing parent folders first, so a fixture can name a deep file straight away. The
// ASSERT returns only from this helper; the calling test records the failure but runs on.
void writeBytes(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Looks at one level only. Hidden and System keep dot files and dangling links in the list, so a
// stray entry cannot escape a comparison.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Every entry below `folder` with its kind and content, links as their targets.
QMap<QString, QByteArray> tree(const QString& folder) {
    // A map sorted by relative path makes two snapshots comparable whatever order the iterator
    // visits entries in.
    QMap<QString, QByteArray> all;
    // FollowSymlinks is left out, so a linked folder is recorded as an entry but its contents are
    // not walked.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Keys are relative to the folder so that trees in different places can be equal, as the
        // copy in "0002/copy" and its source "0001" must be.
        const QString key = QDir(folder).relativeFilePath(path);
        // The link test has to come first: isDir() follows links, so a link to a folder would
        // otherwise be recorded as "dir" and an exchange of the two would go unnoticed.
        all[key] = info.isSymLink() ? "link:" + QFile::encodeName(info.symLinkTarget())
                   : info.isDir()   ? QByteArray("dir")
                                    : readBytes(path);
    }
    return all;
}

// A data folder with one data set "0001", and beside it another company's data set that a
// planted link leads to.
struct World {
    // Must stay the first member: members are initialised in declaration order, and the
    // initialisers of the two paths below call it.
    testsupport::TempDir dir;
    QString data = dir.file("data");
    QString outside = dir.file("outside");
    // The outside set repeats the file names of "0001" with other contents. An operation that
    // slipped through a link would therefore find what it looks for and succeed, and only the
    // contents or the snapshot would show it.
    World() {
        writeBytes(data + "/0001/vmacc2.fdb", "own database");
        writeBytes(data + "/0001/vmacc2.ini", "[DATASTS]\nSTATUS=1\n");
        writeBytes(data + "/0001/sub/child.txt", "own child");
        writeBytes(outside + "/vmacc2.fdb", "other company's database");
        writeBytes(outside + "/vmacc2.ini", "[DATAINFO]\nMARKER=outside\n");
        writeBytes(outside + "/sub/child.txt", "other child");
        // Gives the operations on "0001/sub/deeper" an existing folder behind the link, so their
        // failure cannot be put down to a missing parent.
        QDir().mkpath(outside + "/sub/deeper");
    }
    // Puts a link to the outside data set in the place of `relative` below the data folder.
    void plant(const QString& relative) {
        const QString at = data + "/" + relative;
        // The name must be free before the link is made, since creating a link fails on an
        // existing entry. The place may hold a folder or a file, hence the two removals.
        platform::removeTreeNoFollow(at);
        QFile::remove(at);
        // Matches the kind of entry replaced: "0001/vmacc2.ini" leads to the outside ini file,
        // "0001/sub" to the outside sub folder, and "0001" to the outside set as a whole.
        const QString target = relative.endsWith(".ini") ? outside + "/vmacc2.ini"
                               : relative.endsWith("sub") ? outside + "/sub"
                                                          : outside;
        ASSERT_TRUE(QFile::link(target, at));
    }
};

class DataRootTest : public ::testing::TestWithParam<bool> {
protected:
    // The switch is static and outlives a single test, so it is set before the body opens its
    // first root and put back to false afterwards; tests without this fixture then run with the
    // default.
    void SetUp() override { DataRoot::setWalkOnlyForTests(GetParam()); }
    void TearDown() override { DataRoot::setWalkOnlyForTests(false); }
};

// The steps form a chain: "0001" is copied to "0002/copy", which is renamed to "0003", and that
// folder then serves list, pin, sub, relativeOf and the final removal. Moving one step breaks
// those after it.
TEST_P(DataRootTest, EveryOperationWorksBelowTheRoot) {
    World w;
    const DataRoot root(w.data);
    ASSERT_TRUE(root.isValid());
    QByteArray bytes;
    EXPECT_TRUE(root.readAll("0001/vmacc2.ini", &bytes));
    EXPECT_EQ(bytes, "[DATASTS]\nSTATUS=1\n");
    EXPECT_TRUE(root.writeFile("0001/vmacc2.ini", "new"));
    EXPECT_EQ(readBytes(w.data + "/0001/vmacc2.ini"), "new");
    // "0002" does not exist yet, so this also covers making the missing parents. The copy below
    // needs "0002" as well.
    EXPECT_TRUE(root.makeFolder("0002/a/b", true));
    EXPECT_TRUE(root.isFolder("0002/a/b"));
    EXPECT_TRUE(root.copyTree("0001", root, "0002/copy"));
    EXPECT_EQ(tree(w.data + "/0002/copy"), tree(w.data + "/0001"));
    EXPECT_TRUE(root.rename("0002/copy", "0003"));
    EXPECT_FALSE(root.rename("0001", "0003")); // an existing target stays
    // errno has to be read directly after the failed rename, as another library call in between
    // could overwrite it.
    EXPECT_EQ(errno, EEXIST);
    QList<DataRoot::Entry> entries;
    ASSERT_TRUE(root.list("0003", &entries));
    // Three entries at the top level: vmacc2.fdb, vmacc2.ini and sub. The child.txt inside sub is
    // not counted, so the listing does not descend.
    EXPECT_EQ(entries.size(), 3);
    const platform::PinnedFile pinned = root.pinFile("0003/vmacc2.fdb", O_RDWR);
    ASSERT_TRUE(pinned.isValid());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(w.data + "/0003/vmacc2.fdb").constData(), &st), 0);
    // Equal inode numbers show that the descriptor holds the very file the name leads to, not a
    // copy of it.
    EXPECT_EQ(pinned.ino, st.st_ino);
    EXPECT_EQ(readBytes(pinned.procPath()), "own database");
    const DataRoot sub = root.sub("0003");
    ASSERT_TRUE(sub.isValid());
    QString relative;
    EXPECT_TRUE(root.relativeOf(w.data + "/0003/sub", &relative));
    EXPECT_EQ(relative, "0003/sub");
    // Starts with the root's text yet leaves it: "0003/.." is the data folder, the next ".." its
    // parent, and from there "outside". A plain prefix comparison would accept it.
    EXPECT_FALSE(root.relativeOf(w.data + "/0003/../../outside", &relative));
    EXPECT_FALSE(root.relativeOf(w.outside, &relative));
    EXPECT_FALSE(sub.removeTree("")) << "the door's own folder is not removed through it";
    EXPECT_TRUE(root.removeTree("0003"));
    EXPECT_FALSE(QFileInfo::exists(w.data + "/0003"));
    EXPECT_TRUE(root.removeTree("0003")) << "a missing entry is no failure";
}

// A link where the operation would pass (the data set's folder, a folder in it, the last name)
// stops it with the link sentence, and the data set behind the link stays as it was. An operation
// on the link itself (removing or renaming it) touches only the link.
TEST_P(DataRootTest, ALinkOnTheWayStopsEveryOperationAndLeavesTheOutsideAlone) {
    using Op = std::function<bool(const DataRoot&, QString*)>;
    // The three places a link is planted. Each row's failsAt names those where the operation must
    // refuse; at the others it must succeed. "remove file" lists only the set: with the link at
    // the ini file, the link itself is the last name and is simply removed. "remove tree" lists
    // none, since the link goes as an entry wherever it stands.
    const QString set = QStringLiteral("0001"), sub = QStringLiteral("0001/sub"), ini = QStringLiteral("0001/vmacc2.ini");
    const struct {
        const char* name;
        QStringList failsAt;
        Op op;
    } ops[] = {
        {"read", {set, ini}, [](const DataRoot& r, QString* e) { QByteArray b; return r.readAll("0001/vmacc2.ini", &b, e); }},
        {"write", {set, ini}, [](const DataRoot& r, QString* e) { return r.writeFile("0001/vmacc2.ini", "written", e); }},
        {"write below", {set, sub}, [](const DataRoot& r, QString* e) { return r.writeFile("0001/sub/child.txt", "written", e); }},
        {"make folder", {set, sub}, [](const DataRoot& r, QString* e) { return r.makeFolder("0001/sub/deeper/new", true, e); }},
        {"remove below", {set, sub}, [](const DataRoot& r, QString* e) { return r.removeTree("0001/sub/child.txt", e); }},
        {"remove tree", {}, [](const DataRoot& r, QString* e) { return r.removeTree("0001", e); }},
        {"remove file", {set}, [](const DataRoot& r, QString* e) { return r.removeFile("0001/vmacc2.ini", e); }},
        {"rename", {set}, [](const DataRoot& r, QString* e) { return r.rename("0001/vmacc2.ini", "0001/x.ini", false, e); }},
        {"copy in", {set, ini}, [](const DataRoot& r, QString* e) { return r.copyFile("0002/own.txt", r, "0001/vmacc2.ini", e); }},
        {"copy out", {set, sub, ini}, [](const DataRoot& r, QString* e) { return r.copyTree("0001", r, "0009", e); }},
        {"pin", {set}, [](const DataRoot& r, QString* e) { return r.pinFile("0001/vmacc2.fdb", O_RDWR, e).isValid(); }},
        {"list", {set, sub}, [](const DataRoot& r, QString* e) { QList<DataRoot::Entry> l; return r.list("0001/sub", &l, e); }},
        {"sub", {set, sub}, [](const DataRoot& r, QString*) { return r.sub("0001/sub/deeper", true).isValid(); }},
    };
    for (const QString& at : {set, sub, ini}) {
        for (const auto& o : ops) {
            SCOPED_TRACE(QStringLiteral("%1 with a link at %2").arg(o.name, at).toStdString());
            // A fresh world for each pairing, because many operations alter the data folder and a
            // planted link replaces part of it.
            World w;
            writeBytes(w.data + "/0002/own.txt", "own");
            w.plant(at);
            // Taken after the link is planted and before the operation runs, so a difference can
            // come only from the operation.
            const auto before = tree(w.outside);
            const DataRoot root(w.data);
            QString error;
            const bool ok = o.op(root, &error);
            // Checked on success too: removing or renaming the link itself is allowed, but must
            // not reach through it.
            EXPECT_EQ(tree(w.outside), before);
            EXPECT_EQ(ok, !o.failsAt.contains(at)) << error.toStdString();
            // The "sub" row ignores its error argument, so the string stays empty and there is no
            // sentence to look for.
            if (!ok && QByteArray(o.name) != "sub") {
                EXPECT_TRUE(error.contains(QStringLiteral("リンク"))) << error.toStdString();
            }
        }
    }
}

TEST_P(DataRootTest, AFileIsNoDoorAndNothingLeadsOutOfOne) {
    World w;
    const DataRoot file(w.data + "/0001/vmacc2.ini");
    EXPECT_FALSE(file.isValid());
    const DataRoot root(w.data);
    EXPECT_FALSE(root.sub("../outside").isValid());
    EXPECT_FALSE(root.sub("/tmp").isValid());
    // The name leads to a file that does exist beside the data folder, so the negative result is a
    // refusal and not a missing entry.
    EXPECT_LT(root.openBeneath("0001/../../outside/vmacc2.ini", O_RDONLY), 0);
}

// The one way to a data set's folder: through the enrolled root or a descriptor of ours, never by
// the name; a path that is neither is said to be no data path and nothing of it is opened or made.
TEST_P(DataRootTest, AFolderIsReachedOnlyThroughARootOrADescriptor) {
    World w;
    const platform::DataRoots::Token token = platform::DataRoots::enroll(w.data);
    ASSERT_TRUE(token.isValid());
    // Must outlive the cases: the paths built from its procPath() lead somewhere only while its
    // descriptor is open.
    const DataRoot held = DataRoot(w.data).sub("0001");
    ASSERT_TRUE(held.isValid());
    QDir().mkpath(w.data + "/0003");
    ASSERT_TRUE(QFile::link(w.outside, w.data + "/0003/linked"));
    struct Case {
        const char* what;
        QString path;
        bool file;    // asks for the folder holding the entry, with its name
        bool create;
        bool isData;
        int error;    // 0: a door
        QString last;
        const char* holds; // an entry the door must hold
    };
    const QString proc = held.procPath();
    // ELOOP stands for a link met on the way, EXDEV for a path that climbs out. In "link below a
    // descriptor" the ".." leaves the held folder before the link is reached, so EXDEV is expected
    // although the climb ends inside the data folder. EINVAL arises because the root, asked for as
    // an entry, has no name below itself.
    const Case cases[] = {
        {"folder below the root", w.data + "/0001", false, false, true, 0, "", "vmacc2.fdb"},
        {"the root itself", w.data, false, false, true, 0, "", "0001"},
        {"file below the root", w.data + "/0001/vmacc2.ini", true, false, true, 0, "vmacc2.ini", "vmacc2.fdb"},
        {"folder by descriptor", proc + "/sub", false, false, true, 0, "", "child.txt"},
        {"file by descriptor", proc + "/sub/child.txt", true, false, true, 0, "child.txt", "child.txt"},
        {"made below the root", w.data + "/0002/new", false, true, true, 0, "", nullptr},
        {"link on the way", w.data + "/0003/linked/sub", false, false, true, ELOOP, "", nullptr},
        {"link as the folder", w.data + "/0003/linked/vmacc2.ini", true, false, true, ELOOP, "", nullptr},
        {"link below a descriptor", held.procPath() + "/../0003/linked", false, false, true, EXDEV, "", nullptr},
        {"leading out by ..", w.data + "/0001/../../outside", false, false, true, EXDEV, "", nullptr},
        {"missing", w.data + "/0009", false, false, true, ENOENT, "", nullptr},
        {"the root holds no entry of its own", w.data, true, false, true, EINVAL, "", nullptr},
        {"outside every root", w.outside, false, false, false, 0, "", nullptr},
        {"outside, never made", w.dir.file("elsewhere/new"), false, true, false, 0, "", nullptr},
    };
    const auto before = tree(w.outside);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected answer, so a call that forgets to set it fails
        // the check.
        bool isData = !c.isData;
        QString last;
        const DataRoot door = platform::DataRoots::reach(c.path, &isData, c.create, c.file ? &last : nullptr);
        EXPECT_EQ(isData, c.isData);
        EXPECT_EQ(door.isValid(), c.isData && c.error == 0);
        if (!c.isData) {
            // An invalid door with error 0 means the path belongs to no root; a data path that
            // could not be opened carries a non-zero error. Callers can tell the two apart by
            // this.
            EXPECT_EQ(door.error(), 0);
            continue;
        }
        if (c.error != 0) {
            EXPECT_EQ(door.error(), c.error);
            EXPECT_EQ(door.name(), platform::shownPath(c.path));
            // Both errors must give the same link sentence. ENOENT and EINVAL are left out, as
            // they are no link refusals.
            if (c.error == ELOOP || c.error == EXDEV) {
                EXPECT_EQ(platform::doorErrorText(door.error(), door.name(), "開けません"), platform::linkRefusal(door.name()));
            }
            continue;
        }
        // For folder cases no name is asked for, so the string stays empty and matches the empty
        // value in the table.
        EXPECT_EQ(last, c.last);
        if (c.holds) {
            EXPECT_TRUE(door.exists(c.holds));
        }
    }
    EXPECT_TRUE(QFileInfo(w.data + "/0002/new").isDir());
    // Looks at the parent "elsewhere" and not just "new", so even a half-made path would be
    // noticed.
    EXPECT_FALSE(QFileInfo::exists(w.dir.file("elsewhere")));
    EXPECT_EQ(tree(w.outside), before);
}

// Supplies the two values of the switch and names them, so a failing run shows whether false
// (Openat2) or true (Walk) was in use.
INSTANTIATE_TEST_SUITE_P(Resolution, DataRootTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walk" : "Openat2"; });

// A root is walked to from "/": a link on the way, the root's own name included, is followed where
// nobody but root and this user can change it or the folder holding it, and then leads where the
// kernel leads by the same name; any other refuses with ELOOP, though it leads to real data too.
TEST(DataRootWalkTest, ALinkOnTheWayToARootIsFollowedOnlyWhereNobodyElseCanChangeIt) {
    // Both trees have the same layout and differ in their contents, so the MARKER line tells which
    // one a door really opened.
    testsupport::TempDir dir;
    const QString own = dir.file("own"), other = dir.file("other");
    writeBytes(own + "/DATA/0001/vmacc2.fdb", "own database");
    writeBytes(own + "/DATA/0001/vmacc2.ini", "[DATAINFO]\nMARKER=own\n");
    writeBytes(other + "/DATA/0001/vmacc2.fdb", "other company's database");
    writeBytes(other + "/DATA/0001/vmacc2.ini", "[DATAINFO]\nMARKER=other\n");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Copied out at once, because getpwnam returns a pointer to storage that a later call may
    // overwrite.
    const uid_t otherUser = nobody->pw_uid;
    const bool root = ::geteuid() == 0;
    // Relative targets count from the row's folder: "../own" in row2 is the sibling "own", and
    // with "/DATA" below it the name ends at own/DATA. The sticky rows differ by owner: in a 01777
    // folder others cannot rename or remove an entry they do not own, so the user's own link is
    // followed there and another's is refused. The link to itself passes the ownership rule and
    // still ends in ELOOP because it never resolves.
    const struct Row {
        const char* what;
        mode_t folderMode;
        bool foreignFolder, foreignLink;
        QString target; // of the link "at" in the row's folder
        QString below;  // the root's name below the link
        int error;      // 0: a door to own/DATA
    } rows[] = {
        {"the root itself the operator's link", 0755, false, false, own + "/DATA", "", 0},
        {"the operator's link above the root", 0755, false, false, "../own", "/DATA", 0},
        {"in a sticky folder, the link the operator's", 01777, false, false, own + "/DATA", "", 0},
        {".. in the target, after another link", 0755, false, false, "hop/..", "", 0},
        {"in a folder others may write", 0777, false, false, other + "/DATA", "", ELOOP},
        {"above, in a folder others may write", 0777, false, false, "../other", "/DATA", ELOOP},
        {"in a folder its group may write", 0775, false, false, other + "/DATA", "", ELOOP},
        {"in a sticky folder, the link another's", 01777, false, true, other + "/DATA", "", ELOOP},
        {"the link another's", 0755, false, true, other + "/DATA", "", ELOOP},
        {"in a folder of another's", 0755, true, false, other + "/DATA", "", ELOOP},
        {"a link to itself", 0755, false, false, "at", "", ELOOP},
        {"a link to a file", 0755, false, false, own + "/DATA/0001/vmacc2.fdb", "", ENOTDIR},
    };
    const auto otherBefore = tree(other);
    int n = 0;
    for (const Row& row : rows) {
        if (!root && (row.foreignFolder || row.foreignLink)) continue; // only root gives an entry away
        SCOPED_TRACE(row.what);
        // Each row gets its own folder, since owner and mode are changed below and must not carry
        // over to the next row.
        const QString folder = dir.file(QStringLiteral("row%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        // A hop the kernel follows before "..": by descriptors the target's ".." is own/DATA, cut
        // from the name it would be the row's folder.
        ASSERT_TRUE(QFile::link(own + "/DATA/0001", folder + "/hop"));
        // symlink stores the target text as given, so "hop/.." and "at" stay relative to the
        // folder the link lies in.
        ASSERT_EQ(::symlink(QFile::encodeName(row.target).constData(), QFile::encodeName(folder + "/at").constData()), 0);
        if (row.foreignLink) {
            // lchown changes the link and not what it points to; the group value -1 leaves the
            // group as it is.
            ASSERT_EQ(::lchown(QFile::encodeName(folder + "/at").constData(), otherUser, uid_t(-1)), 0);
        }
        if (row.foreignFolder) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), otherUser, uid_t(-1)), 0);
        }
        // Set explicitly because the mode from mkpath depends on the umask, and the verdict on the
        // link depends on exactly these bits.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), row.folderMode), 0);
        const QString name = folder + "/at" + row.below;
        const DataRoot door(name);
        EXPECT_EQ(door.isValid() ? 0 : door.error(), row.error);
        EXPECT_EQ(door.name(), name);
        EXPECT_EQ(tree(other), otherBefore);
        if (row.error != 0) {
            // Two yes-or-no answers are compared: the link sentence must appear for ELOOP and must
            // not appear for ENOTDIR, the row whose link leads to a file.
            EXPECT_EQ(platform::doorErrorText(door.error(), door.name(), "開けません") == platform::linkRefusal(name),
                      row.error == ELOOP);
            continue;
        }
        struct stat held {}, kernel {};
        ASSERT_EQ(::fstat(door.fd(), &held), 0);
        ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &kernel), 0);
        // fstat asks the opened door, while stat lets the kernel follow the same name. Equal
        // inodes mean both ended at the same folder.
        EXPECT_EQ(held.st_ino, kernel.st_ino);
        QByteArray ini;
        EXPECT_TRUE(door.readAll("0001/vmacc2.ini", &ini));
        EXPECT_EQ(ini, "[DATAINFO]\nMARKER=own\n");
        QString relative;
        // The name still contains the link's own path; relativeOf has to work with the name the
        // root was opened by, not only with the resolved one.
        EXPECT_TRUE(door.relativeOf(name + "/0001", &relative));
        EXPECT_EQ(relative, "0001");
    }
}

} // namespace

TEST(DataRootTest, AFolderReachedBelowAnotherHasNoLinkOnItsWayAndKnowsWhereItStands) {
    testsupport::TempDir dir;
    const QString root = dir.file("root"), outside = dir.file("outside");
    QDir().mkpath(root + "/a/b");
    QDir().mkpath(outside + "/b");
    ASSERT_TRUE(QFile::link(outside, root + "/link"));
    ASSERT_TRUE(QFile::link(root, dir.file("rootlink")));
    // Order matters for "a/c/d": the ENOENT row must run before the row that creates it. The row
    // with "a/../link/b" expects EXDEV and not ELOOP, because the ".." is refused before the link
    // is looked at.
    const struct {
        QString root, path;
        bool create;
        int error; // 0: opened
    } cases[] = {
        {root, root + "/a/b", false, 0},
        {dir.file("rootlink"), dir.file("rootlink") + "/a", false, 0}, // the data folder itself may be a link
        {root, root + "/link/b", false, ELOOP},
        {root, root + "/link", false, ELOOP},
        {root, root + "/a/../link/b", false, EXDEV},
        {root, outside + "/b", false, EXDEV},
        {root, root + "/a/c/d", false, ENOENT},
        {root, root + "/a/c/d", true, 0},
        {root, root + "/link/new", true, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const platform::DataRoot f = platform::DataRoots::reachBelow(c.root, c.path, c.create);
        EXPECT_EQ(f.isValid() ? 0 : f.error(), c.error);
    }
    // The create row through the link would have left "new" here had it been followed.
    EXPECT_EQ(entries(outside), QStringList{"b"});
    EXPECT_TRUE(entries(outside + "/b").isEmpty());

    // A folder on the way exchanged with the link: the descriptor still leads into the folder
    // opened, and the look from the root tells the change.
    const platform::DataRoot b = platform::DataRoots::reachBelow(root, root + "/a/b");
    // Two different questions: stillInPlace() asks whether the path from the root still leads to
    // this opened folder, insideTop() whether the folder still lies somewhere in the root. The
    // exchange below makes the answers differ.
    ASSERT_TRUE(b.stillInPlace());
    EXPECT_TRUE(b.insideTop());
    EXPECT_TRUE(platform::DataRoots::reachBelow(root, root + "/a").sub("made", true).insideTop());
    // RENAME_EXCHANGE swaps both names in one step. Afterwards "root/a" is the link to the outside
    // and the real folder is called "root/link", with b open inside it.
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(root + "/a").constData(), AT_FDCWD,
                          QFile::encodeName(root + "/link").constData(), RENAME_EXCHANGE),
              0);
    EXPECT_FALSE(b.stillInPlace());
    // Written through the descriptor, so the file lands in the folder opened earlier, now
    // "root/link/b"; by the old name "root/a/b" it would have gone to the outside.
    ASSERT_TRUE(platform::replaceFileContents(b.procPath() + "/file", "inside"));
    EXPECT_EQ(readBytes(root + "/link/b/file"), "inside");
    EXPECT_TRUE(entries(outside + "/b").isEmpty());
    // Moved out of the data folder, it is no longer inside.
    EXPECT_TRUE(b.insideTop());
    // The real folder now leaves the root, taking the still open b with it to "away/b".
    ASSERT_TRUE(QDir().rename(root + "/link", dir.file("away")));
    EXPECT_FALSE(b.insideTop());
    // The data folder itself exchanged for a link to another: what lies in it is still inside it,
    // until it is moved into the other.
    const platform::DataRoot c = platform::DataRoots::reachBelow(root, root + "/c", true);
    ASSERT_TRUE(c.insideTop());
    ASSERT_TRUE(QFile::link(outside, dir.file("flip")));
    // After this swap "root" is a link to the outside and the real data folder is called "flip",
    // so c now stands at "flip/c".
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(root).constData(), AT_FDCWD,
                          QFile::encodeName(dir.file("flip")).constData(), RENAME_EXCHANGE),
              0);
    EXPECT_TRUE(c.insideTop());
    // By name "root/c" now leads to c again, through the link. That insideTop() is false all the
    // same shows that it goes by the folder opened as the top and not by its name.
    ASSERT_TRUE(QDir().rename(dir.file("flip") + "/c", outside + "/c"));
    EXPECT_FALSE(c.insideTop());

    // Below an enrolled root the look starts at the root's door, opened once.
    const QString data = dir.file("data");
    QDir().mkpath(data + "/x/y");
    // Gives the name "data/x/y" a real folder to land in after the exchange, so the final refusal
    // is due to the link and not to a missing entry.
    QDir().mkpath(outside + "/y");
    const platform::DataRoots::Token enrolled = platform::DataRoots::enroll(data);
    const platform::DataRoot y = platform::DataRoots::reachBelow(data, data + "/x/y");
    ASSERT_TRUE(y.stillInPlace());
    ASSERT_TRUE(QFile::link(outside, data + "/z"));
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(data + "/x").constData(), AT_FDCWD,
                          QFile::encodeName(data + "/z").constData(), RENAME_EXCHANGE),
              0);
    EXPECT_FALSE(y.stillInPlace());
    // The real folder is now "data/z/y": no longer where it was opened, but still within the
    // enrolled root.
    EXPECT_TRUE(y.insideTop());
    EXPECT_FALSE(platform::DataRoots::reachBelow(data, data + "/x/y").isValid());
}
