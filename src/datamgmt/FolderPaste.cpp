#include "datamgmt/FolderPaste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/uAccFunction.h"
#include "core/uAccMessage.h"
#include "datamgmt/WorkFolderSwap.h"
#include "platform/files/replacing_file.h"
#include "platform/signals/ending_signals.h"

namespace datamgmt {

StatusGuard::StatusGuard(StatusFolders AFolders)
    : FFolders(std::move(AFolders)), FLostDisplay(std::make_unique<platform::LostDisplayStep>([this] { freeAll(); })) {}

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
        auto folder = std::make_shared<platform::PinnedFolder>(root, FFolders.local(APath));
        if (folder->isValid()) it->folder = std::move(folder);
    }
    return *it;
}

void StatusGuard::mark(const QString& APath, TMqDataStatus AStatus) {
    const Held& h = held(APath);
    // A folder that is to be held but could not be (a link on the way just then) gets no status
    // at all: one written by name could not be given back through the descriptor.
    if (h.folder) FFolders.info->WriteIniFileDataStatus(h.folder->path(), AStatus);
    else if (FFolders.root(APath).isEmpty() && FFolders.plain(APath)) FFolders.write(APath, AStatus);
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
        const QStringList entries =
            QDir(AHeld.folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!entries.isEmpty() && entries != QStringList{DataIniFile}) return false;
        if (!entries.isEmpty() && ::unlinkat(AHeld.folder->fd(), QFile::encodeName(DataIniFile).constData(), 0) != 0)
            return false;
        // Only an empty folder goes, and a link at its name is not followed.
        ::rmdir(QFile::encodeName(FFolders.local(AHeld.path)).constData());
        return true;
    } catch (...) {
        return false;
    }
}

void StatusGuard::free(const Held& AHeld) noexcept {
    // A folder that is gone (a failed restore into an empty area, a replaced paste target) is not
    // made again for its status.
    try {
        if (AHeld.folder) {
            struct stat st {};
            if (::fstat(AHeld.folder->fd(), &st) == 0 && st.st_nlink > 0 && AHeld.folder->insideRoot() &&
                !(AHeld.made && removeMade(AHeld)))
                FFolders.info->WriteIniFileDataStatus(AHeld.folder->path(), mqdsNone);
            return;
        }
        if (AHeld.path.isEmpty() || !QFileInfo(FFolders.local(AHeld.path)).isDir() || !FFolders.plain(AHeld.path)) return;
        FFolders.write(AHeld.path, mqdsNone);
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
const QString kLinkRefused = QStringLiteral(
    "コピー元または貼り付け先のフォルダがリンクか、データフォルダの外を指しているため、貼り付けは行えません。");
} // namespace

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

bool FolderPaste::copy(const QString& AFrom, bool ADatabaseOnly, const std::function<void()>& ABeforeReplace) {
    const QString from = FFolders.local(AFrom);
    WorkFolderSwap swap;
    swap.target = FFolders.local(FTarget);
    if (ADatabaseOnly) swap.files = {DataFile};
    swap.fill = [&](const QString& AWork) {
        // Copying a large data set takes its time: the program's end stops it at its next progress
        // point (EndedBySignal), and the working folder goes with the swap.
        const platform::EndingStopsStep step;
        return ADatabaseOnly ? platform::copyFileReplacing(from + QLatin1Char('/') + DataFile, AWork + QLatin1Char('/') + DataFile)
                             : copyTreeNoLinks(from, AWork);
    };
    swap.beforeReplace = ABeforeReplace;
    // The copy carries the source's copy status: the new folder is free once in place, set from its
    // descriptor (a link put on the way by then leads nowhere).
    swap.afterReplace = [&](const QString& APlaced) { FFolders.info->WriteIniFileDataStatus(APlaced, mqdsNone); };
    swap.root = FFolders.root(FTarget);
    bool link = false;
    if (swap.run(nullptr, &link)) {
        FStatuses.forget(FTarget);
        return true;
    }
    if (link) ShowMessageText(2, kLinkRefused);
    else ShowMessageText(1, QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更されていません。"));
    FStatuses.release(FTarget);
    return false;
}

} // namespace datamgmt
