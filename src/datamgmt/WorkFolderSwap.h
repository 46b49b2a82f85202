#pragma once
// Replacing a data folder, or files in it, only by a complete copy: the new content is made in a
// working folder beside the target, every file of it reaches the disk, and only then does it take
// the target's place; when a step fails the steps done are undone in reverse and the target is as it
// was. The old content goes last. Links are removed as links and never walked through.
//
// A working folder carries a lock file while its run lives; the next run in the same folder
// removes the working folders whose run has died (killed half way). A program that ends on a lost
// display takes its runs' working folders with it; a swap not begun by then never begins.
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
class DataRoot;
}

namespace datamgmt {

struct WorkFolderSwap {
    // The folder that is replaced as a whole, or (with `files`) the folder whose files are replaced.
    QString target;
    // The names of the files replaced, each made by `fill` in the working folder; empty: the whole
    // folder is replaced by the working folder.
    QStringList files;
    // Makes the new content in the working folder (which exists and is empty), given as a path
    // through the folder's descriptor (for an engine or a writer that takes paths) and as its door;
    // false stops the run. Nothing of the target is changed before the last look at its way: a
    // caller's own changes to what the target stands for (its rows, its children) come after a run
    // that succeeded.
    std::function<bool(const QString& work, const platform::DataRoot& door)> fill;
    // When set, the data folder the target lies in: the folders below it are opened without
    // following a link and everything is written from their descriptors; the way to the target is
    // looked at once more right before the renames, and a link found stops the run.
    QString root;
    // When set, the folder that holds the target as the caller holds it (its door): the target is
    // reached from it, never by the names above it, and `root` is not looked at.
    const platform::DataRoot* holder = nullptr;
    // The working folder is filled by another user's program (a database server): it takes the
    // owner (when this process may give it), group and permissions of the folder it is made in,
    // which that program writes already; otherwise it is this process's alone.
    bool workForOthers = false;

    // false when a step failed; `failedStep` then names it (in Japanese, with the target's name, never
    // the working folder's, and the system's cause where one is known) and the target is unchanged;
    // `refusedLink` tells a link (or a folder out of `root`) found on the way from a failed step,
    // also one found at the target's name by the exchange itself (which is then undone).
    // The working folder `fill` gets is a path through the folder's descriptor (DataRoot::procPath):
    // it leads into the working folder whatever happens to the names above it.
    bool run(QString* failedStep = nullptr, bool* refusedLink = nullptr) const;

    // For the tests of the late refusals: runs in every run right before the last look at the way
    // to the target, once the new content is complete. Empty: nothing.
    static void setLastMomentForTests(std::function<void()> AStep);
};

// Removes the entry `name` of `folder`, a file, a link (the link itself) or a folder with its
// content, without following any link.
bool removeEntryNoFollow(const platform::DataRoot& folder, const QString& name);

// Copies the files and folders under `from` but hidden names into the existing folder `to`, each
// file on the disk before it counts; a link or an entry that is neither file nor folder fails the
// copy.
bool copyTreeNoLinks(const QString& from, const QString& to);

// Removes the entry `name` of the held folder `parent` without a link put in its place half way
// leaving it emptied but there: a folder is first taken out of its name to a working name of this
// run (locked while it lives, so that the next listing removes what a killed run left there),
// proved by device and inode to be that very folder, and only then emptied; a link put in its place
// meanwhile is put back and refused with the link sentence for `shown`, and a folder that cannot be
// emptied goes back to its name. A missing entry is removed already; a file goes as a file; a link
// at the name is refused with the link sentence.
bool removeFolderWhole(const platform::DataRoot& parent, const QString& name, const QString& shown, QString* error = nullptr);

// Removes what runs that are no longer alive left in `folder`: their working folders (also one
// whose lock is gone), the copies of their targets kept aside and the working folders of saves.
void sweepDeadWork(const platform::DataRoot& folder);

// A data set's folder that may be written or listed as data, below `root`, the data folder it is
// listed in (a folder of the settings, taken as it is): no ".." in its path, no component below
// root a link, and its canonical path inside root's. Components not made yet are not looked at.
bool isPlainDataFolder(const QString& path, const QString& root);

} // namespace datamgmt
