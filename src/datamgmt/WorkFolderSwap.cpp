#include "datamgmt/WorkFolderSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/replacing_file.h"

namespace datamgmt {

namespace {

const QString kWorkPrefix = QStringLiteral(".~work-");
const QString kLockSuffix = QStringLiteral(".lock");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool lexists(const QString& path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// Swaps two entries of one folder in one step where the file system can; otherwise in two renames,
// the first undone when the second fails. `b` may be missing: `a` then simply takes its name.
bool exchange(const QString& a, const QString& b) {
    if (!lexists(b)) return std::rename(native(a).constData(), native(b).constData()) == 0;
    if (::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    const QString aside = a + QStringLiteral(".~swap");
    if (std::rename(native(b).constData(), native(aside).constData()) != 0) return false;
    if (std::rename(native(a).constData(), native(b).constData()) != 0) {
        std::rename(native(aside).constData(), native(b).constData());
        return false;
    }
    return std::rename(native(aside).constData(), native(a).constData()) == 0;
}

// A finished file reaches the disk before it takes a target's place.
bool syncFile(const QString& path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QString say(const QString& what, const QString& path) { return what + QStringLiteral(": ") + path; }

} // namespace

bool removeEntryNoFollow(const QString& path) { return platform::removeTreeNoFollow(path); }

bool copyTreeNoLinks(const QString& from, const QString& to) {
    const QDir source(from);
    if (!QFileInfo(from).isDir() || QFileInfo(from).isSymLink()) return false;
    for (const QFileInfo& f :
         source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + f.fileName();
        // A link would carry what lies outside the data set into the copy.
        if (f.isSymLink()) return false;
        if (f.isDir()) {
            if (!QDir().mkdir(target) || !copyTreeNoLinks(f.filePath(), target)) return false;
        } else if (f.isFile()) {
            if (!platform::copyFileReplacing(f.filePath(), target)) return false;
        } else {
            return false;
        }
    }
    return true;
}

void sweepDeadWork(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList({kWorkPrefix + QLatin1Char('*') + kLockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString lockPath = dir.filePath(name);
        QLockFile lock(lockPath);
        // A live run holds its lock; a killed one's lock names a process that is gone.
        if (!lock.tryLock(0)) continue;
        const QString work = lockPath.left(lockPath.size() - kLockSuffix.size());
        removeEntryNoFollow(work + QStringLiteral(".~swap"));
        removeEntryNoFollow(work);
        lock.unlock();
    }
}

bool isPlainDataFolder(const QString& path, const QString& root) {
    if (path.isEmpty() || root.isEmpty()) return false;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : p.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String("..")) return false;
    const QString base = QDir::cleanPath(root);
    p = QDir::cleanPath(p);
    if (!p.startsWith(base + QLatin1Char('/')) || base == QLatin1String("/")) return false;
    // Every component below the data folder, as far as it exists: a link in any of them (not only
    // the last) would take what is written there out of the data folder or into another data set.
    QString at = base;
    QString deepest = base;
    for (const QString& part : p.mid(base.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        struct stat st {};
        if (::lstat(native(at).constData(), &st) != 0) {
            if (errno == ENOENT) break;
            return false;
        }
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return false;
        deepest = at;
    }
    // The data folder itself may lie behind a link of the settings; what is below it may not leave it.
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    if (canonicalBase.isEmpty() || deepest == base) return true;
    const QString canonical = QFileInfo(deepest).canonicalFilePath();
    return canonical.startsWith(canonicalBase + QLatin1Char('/'));
}

bool WorkFolderSwap::run(QString* failedStep) const {
    QString step;
    auto fail = [&](const QString& s) {
        if (failedStep) *failedStep = s;
        return false;
    };
    const bool whole = files.isEmpty();
    // A folder on the way may have been replaced by a link since the caller looked: asked again
    // right before every write.
    auto plain = [&] { return !QFileInfo(target).isSymLink() && (root.isEmpty() || isPlainDataFolder(target, root)); };
    if (!plain()) return fail(say(QStringLiteral("リンクへの置き換え"), target));
    const QString parent = whole ? QFileInfo(target).absolutePath() : target;
    if (!whole && !QDir().mkpath(target)) return fail(say(QStringLiteral("フォルダの作成"), target));
    sweepDeadWork(parent);

    const QString work = parent + QLatin1Char('/') + kWorkPrefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QLockFile lock(work + kLockSuffix);
    if (!lock.tryLock(0) || !QDir().mkdir(work)) return fail(say(QStringLiteral("作業フォルダの作成"), work));
    struct Cleanup {
        QString work;
        ~Cleanup() {
            removeEntryNoFollow(work + QStringLiteral(".~swap"));
            removeEntryNoFollow(work);
        }
    } cleanup{work};

    if (!fill || !fill(work)) return fail(say(QStringLiteral("作業フォルダへの複写"), work));
    if (!plain()) return fail(say(QStringLiteral("リンクへの置き換え"), target));
    if (beforeReplace) beforeReplace();
    if (!plain()) return fail(say(QStringLiteral("リンクへの置き換え"), target));

    if (whole) {
        // After the exchange the old folder lies where the working folder was and goes with it.
        if (!exchange(work, target)) return fail(say(QStringLiteral("置き換え"), target));
        return true;
    }
    struct Done {
        QString name;
        bool hadOld;
    };
    QList<Done> done;
    for (const QString& name : files) {
        const QString fresh = work + QLatin1Char('/') + name;
        const QString placed = target + QLatin1Char('/') + name;
        const bool hadOld = lexists(placed);
        if (!QFileInfo(fresh).isFile() || QFileInfo(fresh).isSymLink() || !syncFile(fresh) || !exchange(fresh, placed)) {
            // Every file put in place so far takes its old content back (or goes, if it was new).
            for (auto it = done.crbegin(); it != done.crend(); ++it) {
                const QString back = work + QLatin1Char('/') + it->name, there = target + QLatin1Char('/') + it->name;
                if (it->hadOld) exchange(back, there);
                else std::rename(native(there).constData(), native(back).constData());
            }
            return fail(say(QStringLiteral("置き換え"), placed));
        }
        done.append({name, hadOld});
    }
    return true;
}

} // namespace datamgmt
