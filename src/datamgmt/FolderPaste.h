#pragma once
// What the two selection dialogs (data and shared data) share when a command writes into data
// folders: the statuses it gives back on every way out, and the steps of a paste. Each dialog
// says only where its folders lie and how it names them.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "core/uAccClasses.h"
#include "core/uAccMessage.h"

namespace platform {
class DataRoot;
class LostDisplayStep;
}

namespace datamgmt {

// Where a dialog's data folders lie, as a command that writes into them needs to know.
struct StatusFolders {
    TDataInfomation* info = nullptr;
    // The folder below which APath is opened without following links and written from its
    // descriptor; empty where the folder is written by name (client/server use).
    std::function<QString(const QString& APath)> root;
    // A row's folder as this machine names it.
    std::function<QString(const QString& APath)> local;
    // Whether the folder may be written now: below its data folder, no link on the way.
    std::function<bool(const QString& APath)> plain;
    // The dialog's own status write, for a folder that is not held by its descriptor.
    std::function<void(const QString& APath, TMqDataStatus AStatus)> write;
};

// The data sets a command marks (copy source, paste or restore target, saved set) get the status
// none back on every way out of the command, also when an exception ends it, and when the display
// is lost under it; a folder that no longer passes the folder rule is not written through.
class StatusGuard {
public:
    explicit StatusGuard(StatusFolders AFolders);
    ~StatusGuard();
    StatusGuard(const StatusGuard&) = delete;
    StatusGuard& operator=(const StatusGuard&) = delete;
    // Writes the status and gives the folder back to none at the end.
    void mark(const QString& APath, TMqDataStatus AStatus);
    // A folder marked before the command (the copy's source): back to none at the end.
    void hold(const QString& APath);
    // Back to none now rather than at the end.
    void release(const QString& APath);
    // The folder that carried the status was replaced by one whose status is already none.
    void forget(const QString& APath);
    // The command made APath's folder (an empty row as a target): on a way out that did not fill
    // it, it goes again rather than stay as a folder holding only its information file.
    void made(const QString& APath);
    // Every status was set otherwise: nothing more is written.
    void forgetAll() { FHeld.clear(); }

private:
    // A folder is held by its descriptor from the first status to the last, so the status goes
    // back to none in that very folder even when a link is put on the way meanwhile.
    struct Held {
        QString path;
        std::shared_ptr<const platform::DataRoot> folder;
        bool made = false;
    };
    bool removeMade(const Held& AHeld) noexcept;
    Held& held(const QString& APath);
    void free(const Held& AHeld) noexcept;
    void freeAll() noexcept;
    StatusFolders FFolders;
    std::vector<Held> FHeld;
    std::unique_ptr<platform::LostDisplayStep> FLostDisplay;
    bool FLosing = false;
};

// The source of a copy that waits for its paste: marked as copied and held by its descriptor from
// the copy to the end of the paste or of the wait, so that its status goes back to none in that
// very folder whatever is put on the way meanwhile.
class CopySource {
public:
    void start(const StatusFolders& AFolders, const QString& APath);
    // The paste takes the source over (it frees it at its end); one that holds APath when the copy
    // kept none.
    std::unique_ptr<StatusGuard> take(const StatusFolders& AFolders, const QString& APath);
    // The wait ends without a paste: the source is free now.
    void end(const StatusFolders& AFolders, const QString& APath) { take(AFolders, APath).reset(); }
    // The source's status was set otherwise: nothing more is written.
    void drop();

private:
    std::unique_ptr<StatusGuard> FGuard;
};

// The creation status (new data, a conversion) of a data set's folder, held while the command that
// wrote it runs: a lock in the folder that this process holds. A listing frees the creation status
// of a folder no run holds any more (one killed half way, or one that ended leaving it), never a
// live run's. A child data set an add makes carries it from before it takes its name until its
// list row is written: the listing gives a child whose add died in between its row.
class CreationLock {
public:
    // AFolder: the data set's folder as held by its door; none for a folder outside every data root
    // (a server's, written by name), which no listing frees either and so needs no lock.
    // Waits up to two seconds for a listing that is freeing the folder just then.
    explicit CreationLock(const platform::DataRoot* AFolder);
    ~CreationLock();
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;
    // Whether this run holds the folder; false: another run does, or the lock cannot be made there.
    bool isValid() const { return FHeld; }
    // What the operator reads when the folder is not this run's: ACommand is not done.
    static QString refusal(const QString& ACommand);

    // The creation status of AFolder goes back to none when no run holds it, and a lock a dead run
    // left goes; false when a live run holds it (or the status could not be written). AFinish, when
    // given, finishes what the dead run left undone, while no run can start there, before its lock goes.
    static bool freeWhenDead(TDataInfomation& AInfo, const platform::DataRoot& AFolder,
                             const std::function<void()>& AFinish = {});
    // Whether the folder holds a creation lock (a live run's, or one a dead run left).
    static bool lockLeft(const platform::DataRoot& AFolder);

private:
    struct Held;
    std::unique_ptr<Held> FLock;
    bool FHeld = false;
};

// While it lives, the boxes a command's inner steps would show are kept here instead: what they
// say is told by the command as its own cause (by the names the operator knows), once, or shown as
// they were when they turn out to be no failure of the command. Nothing is asked meanwhile (a
// question is answered as cancelled).
class HeldBackBoxes final : public IMessageService {
public:
    HeldBackBoxes();
    ~HeldBackBoxes() override;
    HeldBackBoxes(const HeldBackBoxes&) = delete;
    HeldBackBoxes& operator=(const HeldBackBoxes&) = delete;
    Integer showMessageBox2(TMessage2InfoRec& ARec) override;
    Integer showMessageBox(TMessageInfoRec& ARec) override;
    // Ends the holding and shows the boxes held, in their order.
    void showHeld();
    QStringList texts;

private:
    void release();
    IMessageService* FPrevious;
    bool FHolding = true;
    std::vector<std::variant<TMessage2InfoRec, TMessageInfoRec>> FHeld;
};

// The paste steps both dialogs take on one source and one target folder (as their rows name them).
class FolderPaste {
public:
    FolderPaste(StatusGuard& AStatuses, StatusFolders AFolders, QString ASource, QString ATarget)
        : FStatuses(AStatuses), FFolders(std::move(AFolders)), FSource(std::move(ASource)), FTarget(std::move(ATarget)) {}
    // Neither end has a link on its way or leads out of its data folder; otherwise the refusal is
    // shown. Asked before anything is written and again right before the writes, since the boxes
    // in between give time to change the folders.
    bool endsPlain() const;
    // The target lies inside the source: a folder never receives a copy of a folder above it.
    // The error is shown.
    bool targetInsideSource() const;
    // Marks the target as being pasted into; false when its status cannot be written (said as the
    // paste's failure, with the link sentence for a link on the way: nothing of the target changed).
    bool markTarget();
    // Says that the paste failed for ACause and left the target as it was.
    static void sayFailed(const QString& ACause);
    // Copies the files of AFrom (ADatabaseOnly: only its company database) into a working folder
    // beside the target and puts them in place once complete. The new folder is free; a link found
    // on the way or a failed copy is shown (with its cause, told by the target's name), and the
    // target is left as it was and free; boxes the finishing steps would show are that cause. What the
    // target's rows say of it (its children) is the caller's to change, after a copy that succeeded.
    // AFinish, when set, makes the copy what the target is to be (its database settings, its
    // information file) on the working copy (a descriptor's path, and its door), before it takes the target's
    // place: a paste is then whole or not done at all, whatever is put on the way to the target
    // after the swap. Its false (having said why) or exception stops the paste, the target as it was.
    bool copy(const QString& AFrom, bool ADatabaseOnly,
              const std::function<bool(const QString& AWork, const platform::DataRoot& AWorkDoor)>& AFinish = {});

private:
    StatusGuard& FStatuses;
    StatusFolders FFolders;
    QString FSource;
    QString FTarget;
};

} // namespace datamgmt
