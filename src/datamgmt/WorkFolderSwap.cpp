#include "datamgmt/WorkFolderSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile> // check-sources: names only
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/pinned_database.h"
#include "platform/signals/ending_signals.h"

namespace datamgmt {

namespace {

const QString kWorkPrefix = QStringLiteral(".~work-");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kSwapSuffix = QStringLiteral(".~swap");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Swaps two entries in one step where the file system can; otherwise in two renames, the first
// undone when the second fails. The entry `b` may be missing: `a` then simply takes its name. The
// folders are descriptors, so the swap happens where they are, whatever their names are by then.
bool exchangeAt(int aDir, const QString& aName, int bDir, const QString& bName) {
    const QByteArray a = native(aName), b = native(bName);
    struct stat st {};
    if (::fstatat(bDir, b.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ::renameat2(aDir, a.constData(), bDir, b.constData(), RENAME_NOREPLACE) == 0 ||
               ((errno == EINVAL || errno == ENOSYS) && ::renameat(aDir, a.constData(), bDir, b.constData()) == 0);
    if (::renameat2(aDir, a.constData(), bDir, b.constData(), RENAME_EXCHANGE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    const QByteArray aside = a + native(kSwapSuffix);
    if (::renameat(bDir, b.constData(), aDir, aside.constData()) != 0) return false;
    if (::renameat(aDir, a.constData(), bDir, b.constData()) != 0) {
        ::renameat(aDir, aside.constData(), bDir, b.constData());
        return false;
    }
    return ::renameat(aDir, aside.constData(), aDir, a.constData()) == 0;
}

// A finished file reaches the disk before it takes a target's place.
bool syncFile(const QString& path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); // check-sources: by descriptor
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Every file and folder of a finished copy, links never followed; the folder itself is left to
// the caller (it may be a descriptor's path, which O_NOFOLLOW refuses).
bool syncTree(const QString& folder) {
    const QDir dir(folder); // check-sources: by descriptor
    for (const QFileInfo& f : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (f.isSymLink()) continue;
        if (!f.isDir()) {
            if (!syncFile(f.filePath())) return false;
            continue;
        }
        if (!syncTree(f.filePath())) return false;
        const int fd = ::open(native(f.filePath()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); // check-sources: by descriptor
        if (fd < 0) return false;
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!synced) return false;
    }
    return true;
}

// The entry `name` in the folder `dirFd` gets the folder's owner (as far as this process may give
// it), group and permissions.
bool shareLikeFolder(int dirFd, const QString& name) {
    struct stat folder {};
    if (::fstat(dirFd, &folder) != 0) return false;
    const int fd = ::openat(dirFd, native(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const uid_t owner = ::geteuid() == 0 ? folder.st_uid : uid_t(-1);
    // A group this user is not in stays the user's own: the permissions below still hold.
    if (::fchown(fd, owner, folder.st_gid) != 0) ::fchown(fd, uid_t(-1), folder.st_gid);
    const bool done = ::fchmod(fd, folder.st_mode & 07777) == 0;
    ::close(fd);
    return done;
}

// A failed step as the operator reads it: the step, the path, and the system's cause when given.
QString say(const QString& what, const QString& path, int error = 0) {
    return what + QStringLiteral(": ") + path + (error != 0 ? QLatin1Char('\r') + platform::fileErrorCause(error) : QString());
}

// Removes a run's working folder and its aside name through the folder that holds them. Another
// user may exchange an entry inside it for a link meanwhile, which fails one pass half way; what
// stays after a few passes is swept by the next listing once the run's lock is gone.
bool removeWork(const platform::DataRoot& home, const QString& workName) {
    bool gone = false;
    for (int pass = 0; pass < 5 && !gone; ++pass) {
        const bool aside = home.removeTree(workName + kSwapSuffix);
        gone = home.removeTree(workName) && aside;
    }
    return gone;
}

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::function<void()>& lastMomentForTests() {
    static std::function<void()> step;
    return step;
}

} // namespace

bool removeEntryNoFollow(const platform::DataRoot& folder, const QString& name) {
    // Whoever holds the folder open can still put something into it while it is emptied: a few
    // more rounds take that too, then the failure stands.
    for (int round = 0; round < 4; ++round) {
        if (folder.removeTree(name)) return true;
        struct stat st {};
        if (!folder.stat(name, &st) && errno == ENOENT) return true;
    }
    return false;
}

bool copyTreeNoLinks(const QString& from, const QString& to) {
    const QDir source(from); // check-sources: by descriptor
    if (!QFileInfo(from).isDir() || QFileInfo(from).isSymLink()) return false; // check-sources: by descriptor
    for (const QFileInfo& f :
         source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // What runs keep to themselves (their working folders, the engine's private names) is no
        // part of the data set.
        if (platform::isHiddenName(f.fileName())) continue;
        const QString target = to + QLatin1Char('/') + f.fileName();
        // A link would carry what lies outside the data set into the copy.
        if (f.isSymLink()) return false;
        if (f.isDir()) {
            if (!QDir().mkdir(target) || !copyTreeNoLinks(f.filePath(), target)) return false; // check-sources: by descriptor
        } else if (f.isFile()) {
            if (!platform::copyFileReplacing(f.filePath(), target)) return false; // check-sources: by descriptor (into the held working folder)
        } else {
            return false;
        }
    }
    return true;
}

bool removeFolderWhole(const platform::DataRoot& parent, const QString& name, const QString& shown, QString* error) {
    struct stat before {};
    if (!parent.stat(name, &before)) {
        if (errno == ENOENT) return true;
        if (error) *error = platform::doorErrorText(errno, shown, QStringLiteral("削除できません"));
        return false;
    }
    // A link standing at a data set's name is another user's, and what it stands for is not known:
    // the command is refused rather than taking the link away as if it were the data set.
    if (S_ISLNK(before.st_mode)) {
        if (error) *error = platform::linkRefusal(shown);
        return false;
    }
    if (!S_ISDIR(before.st_mode)) return parent.removeTree(name, error);
    const QString workName = kWorkPrefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QLockFile lock(parent.procPath() + QLatin1Char('/') + workName + kLockSuffix); // check-sources: by descriptor
    if (!lock.tryLock(0)) {
        if (error) *error = platform::doorErrorText(EIO, shown, QStringLiteral("削除できません"));
        return false;
    }
    if (!parent.rename(name, workName, false, error)) return false;
    struct stat moved {};
    if (!parent.stat(workName, &moved) || moved.st_dev != before.st_dev || moved.st_ino != before.st_ino) {
        parent.rename(workName, name);
        if (error) *error = platform::linkRefusal(shown);
        return false;
    }
    // What another user puts into the folder while it is emptied (it is no longer at its name, but
    // whoever holds it open can still write there) goes with it: a few more rounds, then the
    // failure stands.
    for (int round = 0; round < 4; ++round) {
        if (error) error->clear();
        if (parent.removeTree(workName, error)) return true;
        if (parent.error() != ENOTEMPTY && parent.error() != EEXIST) break;
    }
    // What could not be emptied (a file this user may not remove) goes back to its name, to be seen
    // and deleted again, rather than hidden under a working name.
    parent.rename(workName, name);
    return false;
}

void sweepDeadWork(const platform::DataRoot& door) {
    // A save's working folder (a whole backup) or an older run's private name of the engine.
    if (door.isValid()) platform::ibx::sweepDeadPrivateNames(door.procPath());
    QList<platform::DataRoot::Entry> entries;
    if (!door.isValid() || !door.list(QString(), &entries)) return;
    // Every run's names, its lock's included: a working folder whose lock is gone is as dead as
    // one whose lock names a process that is gone (its run could not remove it while another user
    // changed entries inside it, or ended before its lock was made).
    QStringList runs;
    for (const platform::DataRoot::Entry& e : std::as_const(entries)) {
        if (!e.name.startsWith(kWorkPrefix)) continue;
        QString run = e.name;
        for (const QString& suffix : {kLockSuffix, kSwapSuffix})
            if (run.endsWith(suffix)) run.chop(suffix.size());
        if (!runs.contains(run)) runs << run;
    }
    for (const QString& run : std::as_const(runs)) {
        // A live run holds its lock from before its folder is made until after it is gone.
        QLockFile lock(door.procPath() + QLatin1Char('/') + run + kLockSuffix); // check-sources: by descriptor
        if (!lock.tryLock(0)) continue;
        removeWork(door, run);
        lock.unlock();
    }
}

bool isPlainDataFolder(const QString& path, const QString& root) {
    if (path.isEmpty() || root.isEmpty()) return false;
    // Through the data folder's door (the enrolled one, or the folder opened now without following
    // a link at its name): every component below it, as far as it exists, is a folder and no link
    // (not only the last: a link in any of them would take what is written there out of the data
    // folder or into another data set). A missing part is plain: it is made through the door.
    QString relative;
    std::shared_ptr<const platform::DataRoot> door = platform::DataRoots::find(root, &relative);
    if (!door || !relative.isEmpty()) door = std::make_shared<const platform::DataRoot>(root); // check-sources: outside data roots (the data folder's own name)
    if (!door->isValid() || !door->relativeOf(path, &relative) || relative.isEmpty()) return false;
    QStringList parts = relative.split(QLatin1Char('/'));
    for (; !parts.isEmpty(); parts.removeLast()) {
        const platform::DataRoot at = door->sub(parts.join(QLatin1Char('/')));
        if (at.isValid()) return true;
        if (at.error() != ENOENT) return false;
    }
    return true;
}

void WorkFolderSwap::setLastMomentForTests(std::function<void()> AStep) { lastMomentForTests() = std::move(AStep); }

bool WorkFolderSwap::run(QString* failedStep, bool* refusedLink) const {
    auto fail = [&](const QString& s, bool link = false) {
        if (failedStep) *failedStep = s;
        if (refusedLink) *refusedLink = link;
        return false;
    };
    if (refusedLink) *refusedLink = false;
    const bool whole = files.isEmpty();
    const QString cleanTarget = QDir::cleanPath(target);
    const QString targetName = QFileInfo(cleanTarget).fileName();
    const QString parentPath = QFileInfo(cleanTarget).absolutePath();
    auto linkFound = [&] { return fail(say(QStringLiteral("リンクへの置き換え"), target), true); };
    const bool rooted = !holder && !root.isEmpty();
    if (rooted && !isPlainDataFolder(target, root)) return linkFound();
    // Everything below is written from the folder's descriptor: a link put on the way later leads
    // nowhere. Without a data folder the folder above the target is taken as it is named.
    const QString base = root.isEmpty() ? parentPath : root;
    const platform::DataRoot reached = holder ? platform::DataRoot() : platform::DataRoots::reachBelow(base, parentPath);
    const platform::DataRoot& parent = holder ? *holder : reached;
    if (!parent.isValid())
        return parent.error() == ELOOP || parent.error() == EXDEV ? linkFound() : fail(say(QStringLiteral("フォルダの作成"), target, parent.error()));
    platform::DataRoot into;
    if (!whole) {
        into = parent.sub(targetName, true);
        if (!into.isValid()) return into.error() == ELOOP ? linkFound() : fail(say(QStringLiteral("フォルダの作成"), target, into.error()));
    } else {
        struct stat st {};
        if (::fstatat(parent.fd(), native(targetName).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            return linkFound();
    }
    const platform::DataRoot& home = whole ? parent : into;
    sweepDeadWork(home);

    const QString workName = kWorkPrefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The working folder is the run's own: what failed there is told by the target's name.
    QLockFile lock(home.procPath() + QLatin1Char('/') + workName + kLockSuffix); // check-sources: by descriptor
    if (!lock.tryLock(0)) return fail(say(QStringLiteral("作業フォルダの作成"), target));
    if (::mkdirat(home.fd(), native(workName).constData(), 0700) != 0)
        return fail(say(QStringLiteral("作業フォルダの作成"), target, errno));
    struct Cleanup {
        platform::DataRoot home;
        QString work;
        void remove() const { removeWork(home, work); }
        ~Cleanup() { remove(); }
    } cleanup{platform::DataRoot::held(home.fd()), workName};
    // When the display is lost meanwhile the program ends where it stands (the run may be a
    // worker's, still going): the working folder and its lock go through the folder's descriptor,
    // and a swap not begun never begins. One that began is let finish, since it is short, so the
    // target is whole either way; what the working folder then holds is the old content.
    struct Ending {
        std::mutex lock;
        bool ended = false;
        std::atomic<std::thread::id> swapping{};
    } ending;
    const QByteArray lockName = native(workName + kLockSuffix);
    const platform::LostDisplayStep lostDisplay([&] {
        // Lost from inside the swap's own thread, the swap is done already.
        std::unique_lock held(ending.lock, std::defer_lock);
        if (ending.swapping.load() != std::this_thread::get_id()) held.lock();
        ending.ended = true;
        cleanup.remove();
        ::unlinkat(home.fd(), lockName.constData(), 0);
    });
    const platform::DataRoot work = home.sub(workName);
    if (!work.isValid()) return fail(say(QStringLiteral("作業フォルダの作成"), target));
    if (workForOthers && !shareLikeFolder(home.fd(), workName)) return fail(say(QStringLiteral("作業フォルダの作成"), target));

    if (!fill || !fill(work.procPath(), platform::DataRoot::held(work.fd())))
        return fail(say(QStringLiteral("作業フォルダへの複写"), target));
    // Every new file is on the disk before the last look at the way to the target, so that look
    // comes right before the renames.
    if (whole) {
        if (!syncTree(work.procPath()) || !work.sync()) return fail(say(QStringLiteral("作業フォルダへの複写"), target));
    } else {
        for (const QString& name : files) {
            const QString fresh = work.procPath() + QLatin1Char('/') + name;
            if (!QFileInfo(fresh).isFile() || QFileInfo(fresh).isSymLink() || !syncFile(fresh)) // check-sources: by descriptor
                return fail(say(QStringLiteral("置き換え"), target + QLatin1Char('/') + name));
        }
    }
    if (const auto& step = lastMomentForTests()) step();
    if (!home.stillInPlace() || (rooted && !isPlainDataFolder(target, root))) return linkFound();
    const std::lock_guard swapping(ending.lock);
    if (ending.ended) return fail(say(QStringLiteral("置き換え"), target));
    ending.swapping = std::this_thread::get_id();

    if (whole) {
        // The exchange must take the very folder the last look found: another user may put a link
        // at its name in between, and the copy would then stand where the link stood, to be taken
        // away with it when the folder is put back. Such an exchange is undone and refused.
        struct stat was {}, took {};
        const bool hadOld = ::fstatat(parent.fd(), native(targetName).constData(), &was, AT_SYMLINK_NOFOLLOW) == 0;
        if (hadOld && !S_ISDIR(was.st_mode)) return linkFound();
        // After the exchange the old folder lies where the working folder was and goes with it.
        if (!exchangeAt(parent.fd(), workName, parent.fd(), targetName))
            return fail(say(QStringLiteral("置き換え"), target, errno));
        if (hadOld && (::fstatat(parent.fd(), native(workName).constData(), &took, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(took, was))) {
            exchangeAt(parent.fd(), workName, parent.fd(), targetName);
            return linkFound();
        }
        parent.sync();
        return true;
    }
    struct Done {
        QString name;
        bool hadOld;
    };
    QList<Done> done;
    // Every file put in place so far takes its old content back (or goes, if it was new).
    auto undo = [&] {
        for (auto it = done.crbegin(); it != done.crend(); ++it) {
            if (it->hadOld) exchangeAt(work.fd(), it->name, into.fd(), it->name);
            else ::renameat(into.fd(), native(it->name).constData(), work.fd(), native(it->name).constData());
        }
    };
    for (const QString& name : files) {
        struct stat was {}, took {};
        // A link at a file's name is taken out as a link, never written through.
        const bool hadOld = ::fstatat(into.fd(), native(name).constData(), &was, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exchangeAt(work.fd(), name, into.fd(), name)) {
            const int error = errno;
            undo();
            return fail(say(QStringLiteral("置き換え"), target + QLatin1Char('/') + name, error));
        }
        done.append({name, hadOld});
        // As for a whole folder: the exchange took exactly the entry looked at, or it is undone.
        if (hadOld && (::fstatat(work.fd(), native(name).constData(), &took, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(took, was))) {
            undo();
            return linkFound();
        }
    }
    into.sync();
    return true;
}

} // namespace datamgmt
