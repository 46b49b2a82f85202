#pragma once
// What the link table plays against the commands, and how it looks at what they left: another
// user who exchanges an entry on the operator's way for a link to another company's folder at
// random moments; one who, besides, makes at once in the folder behind the link every name the
// program makes below that entry, so that a program that follows a fresh name of its own by name
// lands in the other company's files; and the facts of a tree (content, mode, owner, times, names)
// to tell that nothing of it changed.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace linkflip {

// Exchanges `entry` with `link` (a symbolic link to its twin outside) every 0-5 ms until it goes,
// starting at a moment within `window` (so that a command meets the first link at any of its
// steps, not always at its first look); then puts the entry back into the very folder it was taken
// from (a command that put a new folder at that folder's name meanwhile does not get the old entry
// carried into it). The moments come from `seed`. With `linkFirst`, the link already stands in the
// entry's place when the constructor returns and stays there until that moment. For the run, the
// folder the entry lies in is writable by others (0777, not sticky), as one another user may
// change; its mode is put back after.
class LinkFlipper {
public:
    LinkFlipper(const QString& entry, const QString& link, unsigned seed, std::chrono::microseconds window,
                bool linkFirst = false);
    ~LinkFlipper();
    LinkFlipper(const LinkFlipper&) = delete;
    LinkFlipper& operator=(const LinkFlipper&) = delete;
    int flips() const { return flips_; }

private:
    void exchange();
    QByteArray folder_, name_, link_, linkTarget_;
    int heldFolder_ = -1;
    mode_t folderMode_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> flips_{0};
    int takenFrom_ = -1; // the folder the entry was taken from while the link stands in its place
    std::thread thread_;
};

// Follows the fresh names below `entry` (a folder below `inside`, watched with every folder below
// it, new ones included): for each name made there (created or moved in), the same name is made
// below `outside` at the same place unless it exists: a folder for a folder, for a file a hard link
// of the nearest twin data set's own database ("vmacc2.fdb"), or its information file for a name
// with ".ini". Nothing outside is ever replaced or changed by it; what it made is listed.
class NameFollower {
public:
    NameFollower(const QString& inside, const QString& outside, const QString& entry);
    ~NameFollower();
    NameFollower(const NameFollower&) = delete;
    NameFollower& operator=(const NameFollower&) = delete;

    struct Made {
        QString path; // below `outside`, relative to it
        bool folder = false;
        QString original; // a file's: the file it is a hard link of, relative to `outside`
    };
    // Stops following (idempotent) and answers what it made, in the order it made it.
    const std::vector<Made>& stop();
    // Events lost to a full queue: what it made may then be short of what the program made.
    bool overflowed() const { return overflowed_; }
    // Takes away what it made (files first, the deepest folders before their parents); an entry
    // that is not what it made is left alone.
    void removeMade() const;

private:
    struct Watched {
        QString path;
        int fd = -1;
    };
    void run();
    void watch(int fd, const QString& path, bool followExisting);
    void follow(const Watched& parent, const QByteArray& name, bool folder);
    QString originalFor(const QString& twinFolder, bool ini) const;

    QString inside_, outside_;
    int inotify_ = -1;
    std::map<int, Watched> watches_;
    std::vector<Made> made_;
    std::set<QString> madePaths_;
    std::atomic<bool> stop_{false};
    bool overflowed_ = false;
    std::thread thread_;
};

// One entry of a tree, links not followed.
struct EntryFacts {
    char kind = '?'; // 'd' folder, 'f' file, 'l' link, '?' anything else
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    ino_t inode = 0;
    timespec mtime{}, ctime{};
    QByteArray content; // a file's digest, a link's target
};
// Every entry below `root` and the root itself (""), by its path relative to `root`.
using TreeFacts = std::map<QString, EntryFacts>;
TreeFacts treeFacts(const QString& root);

// What tells `now` from `was`: names gone or added, kind, content, mode, owner, mtime, ctime.
// `made`: what a NameFollower made below this root (relative paths), which is expected there, a
// file unchanged, a folder holding nothing else; the entries whose times its own making moves
// (the folders it made a name in, the files it linked) are not held to their times.
QStringList treeDifferences(const TreeFacts& was, const TreeFacts& now, const std::vector<NameFollower::Made>& made = {});

// The regular files below `root` (no link followed) whose bytes hold `text` as UTF-8 or UTF-16;
// `only`, when given, restricts the look to these relative paths.
QStringList filesHolding(const QString& root, const QString& text, const std::set<QString>& only = {});

} // namespace linkflip
