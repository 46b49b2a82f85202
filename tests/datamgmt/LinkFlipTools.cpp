/*
 * Swaps a directory entry with a symbolic link from a background thread, mirrors freshly made
 * names into a twin tree, and compares snapshots of that tree. The flipper and the follower each
 * own one worker thread, and their plain members are read from outside only after that thread is
 * joined. The follower's record of what it made goes into treeDifferences, so its own links and
 * folders are not taken for changes. The order is a snapshot with treeFacts, the run, stop(), a
 * second snapshot and the comparison, and last removeMade(), which needs the links still in place.
 */
#include "LinkFlipTools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linkflip {

namespace fs = std::filesystem;

namespace {

// "a/b/c" gives "a/b"; "a" gives the empty string, which is also the key of a tree's root in
// TreeFacts. The empty string gives itself, so a loop that climbs must test for it.
QString parentOf(const QString& rel) {
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rel.left(slash);
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

// ---- the flipper ----

LinkFlipper::LinkFlipper(const QString& entry, const QString& link, unsigned seed, std::chrono::microseconds window,
                         bool linkFirst)
    : folder_(QFile::encodeName(QFileInfo(entry).path())), name_(QFile::encodeName(QFileInfo(entry).fileName())),
      link_(QFile::encodeName(link)), linkTarget_(QFile::encodeName(QFileInfo(link).symLinkTarget())) {
    // Held, so that the mode goes back on this very folder even when a command replaced it.
    heldFolder_ = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // fchmod below sets exactly 0777, which also drops a sticky bit that would restrict who may
    // rename entries here. The mask 07777 keeps the special bits as well, so the destructor can
    // put them back.
    if (heldFolder_ >= 0 && ::fstat(heldFolder_, &st) == 0) {
        folderMode_ = st.st_mode & 07777;
        ::fchmod(heldFolder_, 0777);
    }
    // Done before the thread exists, so takenFrom_ needs no lock. The thread's first exchange then
    // takes the link away instead of planting it.
    if (linkFirst) exchange();
    thread_ = std::thread([this, seed, window] {
        std::mt19937 random(seed);
        // The wait for the first flip is slept in slices of 500 µs, so a stop is noticed soon even
        // within a long window.
        const auto start = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(std::uniform_int_distribution<qint64>(0, window.count())(random));
        while (!stop_ && std::chrono::steady_clock::now() < start) std::this_thread::sleep_for(std::chrono::microseconds(500));
        std::uniform_int_distribution<int> wait(0, 5000);
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
            if (!stop_) exchange();
        }
    });
}

LinkFlipper::~LinkFlipper() {
    // The join comes before takenFrom_ is read, since it is no atomic. An odd number of successful
    // exchanges leaves the link in place, and one more puts the entry back.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (takenFrom_ >= 0) exchange();
    if (heldFolder_ >= 0) {
        ::fchmod(heldFolder_, folderMode_);
        ::close(heldFolder_);
    }
}

void LinkFlipper::exchange() {
    // A toggle: a negative takenFrom_ means that the entry stands at its name, otherwise the link
    // does. The folder is opened by name on each planting, so a folder that meanwhile replaced the
    // old one is the one used.
    if (takenFrom_ < 0) {
        const int folder = ::open(folder_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return;
        // RENAME_EXCHANGE swaps both names in one step, so the name is never absent. On success
        // the entry lies at link_ and the descriptor stays open for the way back; on failure
        // nothing has changed and the thread's next turn tries again.
        if (::renameat2(folder, name_.constData(), AT_FDCWD, link_.constData(), RENAME_EXCHANGE) == 0) {
            takenFrom_ = folder;
            // Counts plantings only: link in, link out, link in makes 2.
            ++flips_;
        } else {
            ::close(folder);
        }
        return;
    }
    // The operator's entry goes back to its name, also when the program takes the link away from
    // there a moment (and puts it back between the two tries: they are tried again); only when the
    // folder it came from is gone (a replaced target, removed) does it go with that folder.
    bool back = false, folderGone = false;
    for (int attempt = 0; attempt < 1000 && !back && !folderGone; ++attempt) {
        // The exchange needs something at both names. If the name in the folder is empty it fails,
        // and the plain move fills the gap; RENAME_NOREPLACE keeps that move from overwriting what
        // appears there in between.
        back = ::renameat2(takenFrom_, name_.constData(), AT_FDCWD, link_.constData(), RENAME_EXCHANGE) == 0 ||
               ::renameat2(AT_FDCWD, link_.constData(), takenFrom_, name_.constData(), RENAME_NOREPLACE) == 0;
        struct stat st {};
        // The held descriptor still answers fstat after the folder is removed, but its link count
        // is then 0. Without this test all 1000 tries, 100 µs apart, would be spent on a folder
        // that cannot take the entry back.
        folderGone = !back && (::fstat(takenFrom_, &st) != 0 || st.st_nlink == 0);
        if (!back && !folderGone) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (folderGone) {
        std::error_code ec;
        fs::remove_all(fs::path(link_.toStdString()), ec);
    }
    // Put back at its empty name (or gone with its folder): the link is planted afresh for the next flip.
    if (::faccessat(AT_FDCWD, link_.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
        ::symlink(linkTarget_.constData(), link_.constData());
    ::close(takenFrom_);
    takenFrom_ = -1;
}

// ---- the follower ----

NameFollower::NameFollower(const QString& inside, const QString& outside, const QString& entry)
    : inside_(inside), outside_(outside) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int fd = ::open(QFile::encodeName(entry).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // watch() takes over fd whatever comes of it, so it is closed here only when watch() is not
    // called. With false, what already exists is watched but not mirrored.
    if (inotify_ >= 0 && fd >= 0) watch(fd, entry, false);
    else if (fd >= 0) ::close(fd);
    // Started after the first watches stand, so watches_ belongs to one thread at a time and names
    // made once the constructor has returned raise events.
    thread_ = std::thread([this] { run(); });
}

NameFollower::~NameFollower() { stop(); }

const std::vector<NameFollower::Made>& NameFollower::stop() {
    // Joins first, then closes the descriptors that the thread was using. A second call finds no
    // thread, no watches and inotify_ at -1, and only returns made_. overflowed_ is a plain bool,
    // so read it after this call too.
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    for (auto& [wd, w] : watches_) ::close(w.fd);
    watches_.clear();
    if (inotify_ >= 0) ::close(inotify_);
    inotify_ = -1;
    return made_;
}

void NameFollower::run() {
    // Events are read in place through a cast, hence the alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd wait{inotify_, POLLIN, 0};
    while (!stop_ && inotify_ >= 0) {
        // The timeout of 2 ms lets an idle loop see stop_; without it the join in stop() could
        // wait forever.
        if (::poll(&wait, 1, 2) <= 0) continue;
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Advanced before any continue, so a skipped event cannot stall the loop. len counts
            // the padding after the name: a header of 16 bytes with len 16 puts the next event 32
            // bytes on.
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) overflowed_ = true;
            if (!(e->mask & (IN_CREATE | IN_MOVED_TO)) || e->len == 0) continue;
            const auto w = watches_.find(e->wd);
            if (w == watches_.end()) continue;
            follow(Watched(w->second), QByteArray(e->name), (e->mask & IN_ISDIR) != 0);
        }
    }
}

void NameFollower::watch(int fd, const QString& path, bool followExisting) {
    // Watched through the held folder, never by its name: while the flipper has put the link in
    // its place, the name leads outside. (The descriptor's path is a link to be followed.)
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(fd);
    const int wd = ::inotify_add_watch(inotify_, held.constData(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    // inotify gives a folder already watched the same number again. The first descriptor stays in
    // the map and the new one is closed, so each watch has one owner.
    if (wd < 0 || watches_.count(wd)) {
        ::close(fd);
        return;
    }
    const Watched self{path, fd};
    watches_[wd] = self;
    // What was made in it before the watch stood.
    std::vector<std::pair<QByteArray, bool>> entries;
    // fd is opened with O_PATH and cannot be listed; opening "." through it gives a readable
    // descriptor of the very same folder. The listing comes after the watch, so a name made in
    // between may show up twice but is not missed; the second mkdir or link just fails because the
    // twin exists.
    const int list = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* dir = list >= 0 ? ::fdopendir(list) : nullptr) {
        while (const dirent* d = ::readdir(dir)) {
            const QByteArray name(d->d_name);
            if (name == "." || name == "..") continue;
            bool folder = d->d_type == DT_DIR;
            // Some file systems do not report the type in the listing, so it is asked for. A link
            // to a folder does not count as a folder.
            if (d->d_type == DT_UNKNOWN) {
                struct stat st {};
                folder = ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            entries.emplace_back(name, folder);
        }
        ::closedir(dir);
    } else if (list >= 0) {
        ::close(list);
    }
    for (const auto& [name, folder] : entries) {
        // In a folder that is itself fresh, everything found counts as just made and is mirrored.
        // In one that stood from the start, only its subfolders are watched.
        if (followExisting) {
            follow(self, name, folder);
        } else if (folder) {
            const int child = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) watch(child, path + QLatin1Char('/') + QFile::decodeName(name), false);
        }
    }
}

void NameFollower::follow(const Watched& parent, const QByteArray& name, bool folder) {
    const QString path = parent.path + QLatin1Char('/') + QFile::decodeName(name);
    // Needs path to begin with inside_, without a slash at its end: with inside_ "/t", "/t/base/x"
    // gives "base/x", and the twin is outside_ + "/base/x".
    const QString rel = path.mid(inside_.size() + 1);
    const QByteArray twin = QFile::encodeName(outside_ + QLatin1Char('/') + rel);
    if (folder) {
        // The twin folder has to exist before watch() below mirrors the contents into it. If it
        // was there already it is not recorded, so removeMade() leaves it, but the folder inside
        // is followed all the same.
        if (::mkdir(twin.constData(), 0755) == 0) {
            made_.push_back({rel, true, QString()});
            madePaths_.insert(rel);
        }
        const int fd = ::openat(parent.fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) watch(fd, path, true);
        return;
    }
    const QString original = originalFor(parentOf(rel), name.contains(".ini"));
    if (original.isEmpty()) return;
    // link() fails when the twin name exists, so nothing is replaced, and only a link really made
    // is recorded.
    if (::link(QFile::encodeName(outside_ + QLatin1Char('/') + original).constData(), twin.constData()) == 0) {
        made_.push_back({rel, false, original});
        madePaths_.insert(rel);
    }
}

QString NameFollower::originalFor(const QString& twinFolder, bool ini) const {
    const QString file = ini ? QStringLiteral("vmacc2.ini") : QStringLiteral("vmacc2.fdb");
    auto original = [&](const QString& rel) {
        struct stat st {};
        // The follower's own links are passed over, as one may bear the name searched for;
        // otherwise a new link could be recorded with another link as its original.
        return !madePaths_.count(rel) &&
               ::lstat(QFile::encodeName(outside_ + QLatin1Char('/') + rel).constData(), &st) == 0 && S_ISREG(st.st_mode);
    };
    // The nearest data set above the new name, else the first one below the followed entry's twin.
    for (QString folder = twinFolder;; folder = parentOf(folder)) {
        // For "base/mid" this tries "base/mid/vmacc2.fdb", "base/vmacc2.fdb", then "vmacc2.fdb" in
        // outside_ itself.
        const QString candidate = folder.isEmpty() ? file : folder + QLatin1Char('/') + file;
        if (original(candidate)) return candidate;
        if (folder.isEmpty()) break;
    }
    std::error_code ec;
    const fs::path base(QFile::encodeName(outside_).toStdString());
    // The fallback walks all of outside_ in the iterator's unspecified order, so which data set it
    // finds is not fixed. An empty answer makes follow() skip the name.
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const QString rel = QString::fromStdString(fs::relative(it->path(), base).string());
        if (QFileInfo(rel).fileName() == file && original(rel)) return rel;
    }
    return QString();
}

void NameFollower::removeMade() const {
    // Backwards, because a folder is recorded before what was made in it: "x", "x/y" is taken away
    // as "x/y", "x".
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        const QByteArray path = QFile::encodeName(outside_ + QLatin1Char('/') + it->path);
        if (it->folder) {
            ::rmdir(path.constData()); // a folder that holds more stays
            continue;
        }
        // A file goes only while it shares inode and device with its original. One the program has
        // put in its place differs and stays.
        struct stat made {}, original {};
        if (::lstat(path.constData(), &made) == 0 &&
            ::lstat(QFile::encodeName(outside_ + QLatin1Char('/') + it->original).constData(), &original) == 0 &&
            made.st_ino == original.st_ino && made.st_dev == original.st_dev)
            ::unlink(path.constData());
    }
}

// ---- facts of a tree ----

TreeFacts treeFacts(const QString& root) {
    TreeFacts out;
    const fs::path base(QFile::encodeName(root).toStdString());
    auto add = [&](const fs::path& p, const QString& rel) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return;
        EntryFacts f;
        // The type bits are cut off here, as kind holds them.
        f.mode = st.st_mode & 07777;
        f.uid = st.st_uid;
        f.gid = st.st_gid;
        f.inode = st.st_ino;
        f.mtime = st.st_mtim;
        f.ctime = st.st_ctim;
        if (S_ISDIR(st.st_mode)) {
            f.kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            f.kind = 'l';
            f.content = QByteArray::fromStdString(fs::read_symlink(p).string());
        } else if (S_ISREG(st.st_mode)) {
            f.kind = 'f';
            QFile file(QString::fromStdString(p.string()));
            QCryptographicHash hash(QCryptographicHash::Md5);
            // An MD5 digest has 16 bytes and this word 10, so a file that becomes unreadable
            // always shows as changed content.
            f.content = file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray("unreadable");
        }
        out[rel] = f;
    };
    // The iterator below does not yield its starting folder, so the root is added by hand.
    add(base, QString());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        add(it->path(), QString::fromStdString(fs::relative(it->path(), base).string()));
    return out;
}

QStringList treeDifferences(const TreeFacts& was, const TreeFacts& now, const std::vector<NameFollower::Made>& made) {
    // A made file "a/x" linked from "a/vmacc2.fdb" puts "a/x" in madeHere, "a" in namedIn and
    // "a/vmacc2.fdb" in linked.
    std::set<QString> madeHere, namedIn, linked;
    for (const NameFollower::Made& m : made) {
        madeHere.insert(m.path);
        namedIn.insert(parentOf(m.path));
        if (!m.folder) linked.insert(m.original);
    }
    QStringList out;
    for (const auto& [name, f] : was) {
        const auto it = now.find(name);
        if (it == now.end()) {
            out << name + QStringLiteral(" gone");
            continue;
        }
        const EntryFacts& n = it->second;
        QStringList what;
        if (n.kind != f.kind) what << QStringLiteral("kind");
        if (n.content != f.content) what << QStringLiteral("content");
        if (n.mode != f.mode) what << QStringLiteral("mode %1 to %2").arg(f.mode, 0, 8).arg(n.mode, 0, 8);
        if (n.uid != f.uid || n.gid != f.gid) what << QStringLiteral("owner");
        // A new name moves its folder's mtime and ctime, while a new hard link moves only the
        // ctime of the linked file. The original's mtime is therefore still compared, and a write
        // through the follower's link shows there or in the content, as both names share one
        // inode.
        if (!namedIn.count(name) && !sameTime(n.mtime, f.mtime)) what << QStringLiteral("mtime");
        if (!namedIn.count(name) && !linked.count(name) && !sameTime(n.ctime, f.ctime)) what << QStringLiteral("ctime");
        if (!what.isEmpty()) out << (name.isEmpty() ? QStringLiteral(".") : name) + QStringLiteral(" changed (") + what.join(QStringLiteral(", ")) + ')';
    }
    for (const auto& [name, f] : now) {
        // Only the names the follower recorded are excused; anything else in a folder it made is
        // reported with words of its own.
        if (was.count(name) || madeHere.count(name)) continue;
        out << name + (madeHere.count(parentOf(name)) ? QStringLiteral(" added in a folder the follower made") : QStringLiteral(" added"));
    }
    for (const NameFollower::Made& m : made) {
        const auto it = now.find(m.path);
        if (it == now.end()) out << m.path + QStringLiteral(" (the follower's) gone");
        else if (!m.folder && (!now.count(m.original) || it->second.inode != now.at(m.original).inode))
            out << m.path + QStringLiteral(" (the follower's) replaced");
    }
    return out;
}

QStringList filesHolding(const QString& root, const QString& text, const std::set<QString>& only) {
    const QByteArray utf8 = text.toUtf8();
    // The text's UTF-16 units in the machine's byte order, two bytes each and without a byte order
    // mark.
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QStringList out;
    const fs::path base(QFile::encodeName(root).toStdString());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The link test comes first because is_regular_file follows links and would accept a link
        // to a file.
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const QString rel = QString::fromStdString(fs::relative(it->path(), base).string());
        if (!only.empty() && !only.count(rel)) continue;
        QFile f(QString::fromStdString(it->path().string()));
        // A file that cannot be opened is left out, so its absence from the answer does not prove
        // that it lacks the text.
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16)) out << rel;
    }
    return out;
}

} // namespace linkflip
