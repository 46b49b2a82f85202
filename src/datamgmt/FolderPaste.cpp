#include "datamgmt/FolderPaste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "datamgmt/WorkFolderSwap.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/signals/ending_signals.h"

namespace datamgmt {

StatusGuard::StatusGuard(StatusFolders AFolders)
    : FFolders(std::move(AFolders)), FLostDisplay(std::make_unique<platform::LostDisplayStep>([this] {
          // No box can be shown once the display is gone.
          FLosing = true;
          freeAll();
      })) {}

StatusGuard::~StatusGuard() {
    FLostDisplay.reset();
    freeAll();
}

void StatusGuard::freeAll() noexcept {
    const std::vector<Held> held = std::exchange(FHeld, {});
    for (const Held& h : held) free(h);
}

StatusGuard::Held& StatusGuard::held(const QString& APath) {
    auto it = std::find_if(FHeld.begin(), FHeld.end(), [&](const Held& h) { return h.path == APath; });
    if (it == FHeld.end()) it = FHeld.insert(FHeld.end(), Held{APath, nullptr});
    const QString root = it->folder ? QString() : FFolders.root(APath);
    if (!root.isEmpty() && FFolders.plain(APath)) {
        auto folder = std::make_shared<const platform::DataRoot>(platform::DataRoots::reachBelow(root, FFolders.local(APath)));
        if (folder->isValid()) it->folder = std::move(folder);
    }
    return *it;
}

void StatusGuard::mark(const QString& APath, TMqDataStatus AStatus) {
    const Held& h = held(APath);
    // A folder that is to be held but could not be (a link on the way just then) gets no status
    // at all, and the command stops: it would work on a data set that carries no status.
    if (h.folder) FFolders.info->WriteIniFileDataStatus(*h.folder, AStatus);
    else if (FFolders.root(APath).isEmpty() && FFolders.plain(APath)) FFolders.write(APath, AStatus);
    else if (const QString root = FFolders.root(APath); !root.isEmpty()) {
        const int why = FFolders.plain(APath) ? platform::DataRoots::reachBelow(root, FFolders.local(APath)).error() : ELOOP;
        if (why == ELOOP || why == EXDEV || why == ENOTDIR) throw EFileError(platform::linkRefusal(FFolders.local(APath)));
    }
}

void StatusGuard::hold(const QString& APath) {
    if (!APath.isEmpty()) held(APath);
}

void StatusGuard::release(const QString& APath) {
    const auto it = std::find_if(FHeld.begin(), FHeld.end(), [&](const Held& h) { return h.path == APath; });
    if (it == FHeld.end()) {
        free(Held{APath, nullptr});
        return;
    }
    const Held h = *it;
    FHeld.erase(it);
    free(h);
}

void StatusGuard::forget(const QString& APath) {
    FHeld.erase(std::remove_if(FHeld.begin(), FHeld.end(), [&](const Held& h) { return h.path == APath; }), FHeld.end());
}

void StatusGuard::made(const QString& APath) {
    if (!APath.isEmpty()) held(APath).made = true;
}

bool StatusGuard::removeMade(const Held& AHeld) noexcept {
    try {
        QList<platform::DataRoot::Entry> entries;
        if (!AHeld.folder->list(QString(), &entries)) return false;
        if (entries.size() > 1 || (entries.size() == 1 && entries.front().name != DataIniFile)) return false;
        if (!entries.isEmpty() && !AHeld.folder->removeFile(DataIniFile)) return false;
        // Only an empty folder goes, from its parent's door: a link at its name is not followed.
        bool below = false;
        QString last;
        const platform::DataRoot parent = platform::DataRoots::reach(FFolders.local(AHeld.path), &below, false, &last);
        if (!parent.isValid()) return false;
        return ::unlinkat(parent.fd(), QFile::encodeName(last).constData(), AT_REMOVEDIR) == 0;
    } catch (...) {
        return false;
    }
}

void StatusGuard::free(const Held& AHeld) noexcept {
    // A folder that is gone (a failed restore into an empty area, a replaced paste target) is not
    // made again for its status. One whose status cannot be written is said to the operator: the
    // data set would stay marked busy without a word.
    QString why;
    try {
        if (AHeld.folder) {
            struct stat st {};
            if (::fstat(AHeld.folder->fd(), &st) != 0 || st.st_nlink == 0) return;
            if (AHeld.made && removeMade(AHeld)) return;
            if (AHeld.folder->insideTop()) FFolders.info->WriteIniFileDataStatus(*AHeld.folder, mqdsNone);
            else why = platform::linkRefusal(AHeld.folder->name());
        } else if (!AHeld.path.isEmpty() && QFileInfo(FFolders.local(AHeld.path)).isDir()) { // check-sources: outside data roots
            if (FFolders.plain(AHeld.path)) FFolders.write(AHeld.path, mqdsNone);
            else why = platform::linkRefusal(FFolders.local(AHeld.path));
        }
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    } catch (...) {
        why = platform::fileErrorCause(EIO);
    }
    if (why.isEmpty() || FLosing) return;
    try {
        ShowMessageText(1, QStringLiteral("データの状態を元に戻せませんでした。\r%1\r%2").arg(FFolders.local(AHeld.path), why));
    } catch (...) {
    }
}

void CopySource::start(const StatusFolders& AFolders, const QString& APath) {
    FGuard.reset(); // an earlier source goes back first
    auto guard = std::make_unique<StatusGuard>(AFolders);
    guard->mark(APath, mqdsCopy);
    FGuard = std::move(guard);
}

std::unique_ptr<StatusGuard> CopySource::take(const StatusFolders& AFolders, const QString& APath) {
    if (!FGuard) {
        FGuard = std::make_unique<StatusGuard>(AFolders);
        FGuard->hold(APath);
    }
    return std::move(FGuard);
}

void CopySource::drop() {
    if (FGuard) FGuard->forgetAll();
    FGuard.reset();
}

namespace {

const char kCreationLock[] = ".~creating.lock";

// The folder's creation lock, locked (flock: the holder's death lets go of it) and still the file
// its name leads to (a sweeper that removed it meanwhile makes it tried again); -1 when another
// run holds it. AWaitMs: how long a lock held by someone else is waited for.
int lockCreation(int ADir, int AWaitMs) {
    QElapsedTimer waited;
    waited.start();
    // A name removed under us is tried again for a moment even when nothing is to be waited for.
    const int deadline = std::max(AWaitMs, 200);
    for (;;) {
        platform::UniqueFd fd(::openat(ADir, kCreationLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd.isValid()) return -1;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            struct stat held {}, named {};
            if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return -1;
            if (::fstatat(ADir, kCreationLock, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino)
                return fd.release();
            if (waited.elapsed() >= deadline) return -1;
        } else if (errno != EWOULDBLOCK || waited.elapsed() >= AWaitMs) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

struct CreationLock::Held {
    // Its own descriptor of the folder: the lock's name goes from that very folder, whatever
    // happens to the caller's door.
    explicit Held(const platform::DataRoot& AFolder) : folder(platform::DataRoot::held(AFolder.fd())) {}
    ~Held() {
        // The name goes while the lock is held: whoever opened it meanwhile finds it gone.
        if (lock.isValid()) ::unlinkat(folder.fd(), kCreationLock, 0);
    }
    platform::DataRoot folder;
    platform::UniqueFd lock;
};

CreationLock::CreationLock(const platform::DataRoot* AFolder) {
    // A listing holds it only while it frees a dead run's status.
    if (!AFolder) {
        FHeld = true;
        return;
    }
    FLock = std::make_unique<Held>(*AFolder);
    if (FLock->folder.isValid()) FLock->lock.reset(lockCreation(FLock->folder.fd(), 2000));
    FHeld = FLock->lock.isValid();
}

CreationLock::~CreationLock() = default;

QString CreationLock::refusal(const QString& ACommand) {
    return QStringLiteral("このフォルダには他の処理がデータを作成中のため、%1は行えません。").arg(ACommand);
}

bool CreationLock::lockLeft(const platform::DataRoot& AFolder) { return AFolder.exists(QString::fromLatin1(kCreationLock)); }

bool CreationLock::freeWhenDead(TDataInfomation& AInfo, const platform::DataRoot& AFolder, const std::function<void()>& AFinish) {
    Held held(AFolder);
    // A live run holds the lock. Held here while the status is read again and written, so that no
    // run starts in between; a lock a dead run left goes with it.
    if (!held.folder.isValid()) return false;
    held.lock.reset(lockCreation(held.folder.fd(), 0));
    if (!held.lock.isValid()) return false;
    try {
        TDataInfomationRec info;
        TDataInfomation::InitRecord(info);
        // The information file is reached through the door, never by the folder's name.
        const QString folder = held.folder.procPath();
        AInfo.ReadIniFile(folder, info);
        if (info.Status == mqdsInit) AInfo.WriteIniFileDataStatus(held.folder, mqdsNone);
        if (AFinish) AFinish();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

namespace {
const QString kLinkRefused = QStringLiteral(
    "コピー元または貼り付け先のフォルダがリンクか、データフォルダの外を指しているため、貼り付けは行えません。");
} // namespace

HeldBackBoxes::HeldBackBoxes() : FPrevious(SetMessageService(this)) {}

HeldBackBoxes::~HeldBackBoxes() { release(); }

void HeldBackBoxes::release() {
    if (!FHolding) return;
    FHolding = false;
    SetMessageService(FPrevious);
}

Integer HeldBackBoxes::showMessageBox2(TMessage2InfoRec& ARec) {
    texts << MessageText(ARec);
    FHeld.emplace_back(ARec);
    return mrCancel;
}

Integer HeldBackBoxes::showMessageBox(TMessageInfoRec& ARec) {
    texts << (QStringList{ARec.MainCaption} + ARec.MessageCaption).join(QLatin1Char('\r'));
    FHeld.emplace_back(ARec);
    return mrCancel;
}

void HeldBackBoxes::showHeld() {
    release();
    for (auto& held : std::exchange(FHeld, {})) {
        if (auto* box = std::get_if<TMessage2InfoRec>(&held)) ShowMessageBox2(*box);
        else ShowMessageBox(std::get<TMessageInfoRec>(held));
    }
}

bool FolderPaste::endsPlain() const {
    if (FFolders.plain(FSource) && FFolders.plain(FTarget)) return true;
    ShowMessageText(2, kLinkRefused);
    return false;
}

bool FolderPaste::targetInsideSource() const {
    const QString source = QDir::cleanPath(FFolders.local(FSource));
    if (!QDir::cleanPath(FFolders.local(FTarget)).startsWith(source + QLatin1Char('/'))) return false;
    ShowMessageText(1, QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"));
    return true;
}

void FolderPaste::sayFailed(const QString& ACause) {
    ShowMessageText(1, QStringLiteral("データのコピーに失敗しました。\r") + (ACause.isEmpty() ? QString() : ACause + QLatin1Char('\r')) +
                           QStringLiteral("貼り付け先のデータは変更されていません。"));
}

bool FolderPaste::markTarget() {
    try {
        FStatuses.mark(FTarget, mqdsPaste);
        return true;
    } catch (const EFileError& e) {
        // Nothing of the target changed yet: the cause (a link on the way too) is the paste's.
        sayFailed(e.message());
        return false;
    }
}

bool FolderPaste::copy(const QString& AFrom, bool ADatabaseOnly,
                       const std::function<bool(const QString& AWork, const platform::DataRoot& AWorkDoor)>& AFinish) {
    const QString from = FFolders.local(AFrom);
    WorkFolderSwap swap;
    swap.target = FFolders.local(FTarget);
    swap.root = FFolders.root(FTarget);
    // Only the database replaced: the finishing steps write the target's information file too, so
    // a copy of it is finished beside the database and takes its place with it.
    const bool withIni = ADatabaseOnly && AFinish && !swap.root.isEmpty();
    if (ADatabaseOnly) swap.files = withIni ? QStringList{DataFile, DataIniFile} : QStringList{DataFile};
    // Why the copy was not made, and the working folder's names, which the operator never reads:
    // what is said of them is said of the target.
    QString cause;
    QStringList workNames;
    auto makeCopy = [&](const QString& AWork, const platform::DataRoot& work) {
        // Copying a large data set takes its time: the program's end stops it at its next progress
        // point (EndedBySignal), and the working folder goes with the swap.
        const platform::EndingStopsStep step;
        // The source is read through its data folder's door and the copy written from the working
        // folder's descriptor: a link put on the way to either leads nowhere (the copy fails).
        bool below = false;
        const platform::DataRoot source = platform::DataRoots::reach(from, &below);
        if (!work.isValid()) return false;
        if (below) {
            if (!source.isValid()) {
                cause = platform::doorErrorText(source.error(), from, QStringLiteral("開けません"));
                return false;
            }
            if (!(ADatabaseOnly ? source.copyFile(DataFile, work, DataFile, &cause) : source.copyTree(QString(), work, QString(), &cause)))
                return false;
        } else if (!(ADatabaseOnly ? platform::copyFileReplacing(from + QLatin1Char('/') + DataFile, AWork + QLatin1Char('/') + DataFile) // check-sources: outside data roots
                                   : copyTreeNoLinks(from, AWork))) { // check-sources: outside data roots
            return false;
        }
        if (withIni) {
            // The target's own information file, read from the target's folder held now (a link
            // there fails the copy): its status stays the paste's and is freed once in place.
            const platform::DataRoot door = platform::DataRoots::reachBelow(swap.root, swap.target);
            if (!door.isValid()) {
                cause = platform::doorErrorText(door.error(), swap.target, QStringLiteral("開けません"));
                return false;
            }
            if (door.isFile(DataIniFile) && !door.copyFile(DataIniFile, work, DataIniFile, &cause)) return false;
        }
        // The copy carries the source's copy status: it is made free while still the working
        // folder, so the folder that takes the target's place is free the moment it is there,
        // whatever is put on the way after.
        if (!ADatabaseOnly && work.isFile(DataIniFile)) FFolders.info->WriteIniFileDataStatus(AWork, mqdsNone);
        return !AFinish || AFinish(AWork, work);
    };
    swap.fill = [&](const QString& AWork, const platform::DataRoot& work) {
        workNames = {platform::shownPath(AWork), AWork};
        const HeldBackBoxes held;
        bool made = false;
        try {
            made = makeCopy(AWork, work);
        } catch (const std::exception& e) {
            cause = QString::fromUtf8(e.what());
        }
        if (held.texts.isEmpty()) return made;
        cause = held.texts.join(QLatin1Char('\r'));
        return false;
    };
    bool link = false;
    QString failedStep;
    if (swap.run(&failedStep, &link)) {
        // The whole folder replaced: the marked one is gone. Only the database replaced: the target
        // is the folder marked, and goes back to none through its descriptor (or is said).
        if (ADatabaseOnly) FStatuses.release(FTarget);
        else FStatuses.forget(FTarget);
        return true;
    }
    if (link) {
        ShowMessageText(2, kLinkRefused);
    } else {
        QString told = cause.isEmpty() ? failedStep : cause;
        for (const QString& name : std::as_const(workNames))
            if (!name.isEmpty()) told.replace(name, swap.target);
        sayFailed(told);
    }
    FStatuses.release(FTarget);
    return false;
}

} // namespace datamgmt
