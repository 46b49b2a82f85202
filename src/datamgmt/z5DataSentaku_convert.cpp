// The migration of old data ("ﾃﾞｰﾀ移行") of the data-selection dialog: the previous generation's
// conversion tool exports a data set into the dump folder, the conversion builds a new company
// database from the dump in the focused empty row's folder, and the tool runs again to finish.
//
// The tool is started with an argument vector, never a command line: "-dummy" first (it stands
// where the tool's own name would be), then each option and its value as separate arguments, so
// a path with blanks or quotes stays one argument. "-handle" carries the dialog's native window
// id, the window the tool may place its own windows over.
#include "datamgmt/z5DataSentaku.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QVariant>

#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "core/z5AppInfo.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/z5Convert_Fb30.h"
#include "platform/files/data_root.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/process_runner.h"

namespace {

const QString kMigrationFailed = QStringLiteral("データ移行が失敗しました。");

bool g_inputBlock = false;

// While the flag is set, key and mouse-button input aimed at a data-selection dialog goes
// nowhere. The wait for the tool and the conversion keep the event loop running, so without this
// a click or a key would start another command in the middle of the migration. The dialog acts on
// key release, so releases go too; the close box does nothing until the migration has ended.
class InputBlockFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        if (!g_inputBlock || !AObject->isWidgetType()) return false;
        if (AEvent->type() != QEvent::Close && !CommandGate::isUserInput(AEvent->type())) return false;
        if (!dynamic_cast<const TDataSentakuBox*>(static_cast<QWidget*>(AObject)->window())) return false;
        AEvent->ignore(); // a close that is not accepted leaves the window open
        return true;
    }
};

void setInputBlock(bool AOn) {
    static QPointer<InputBlockFilter> filter;
    if (AOn && !filter && qApp) {
        filter = new InputBlockFilter(qApp);
        qApp->installEventFilter(filter);
    }
    g_inputBlock = AOn;
}

// Sets the flag for its scope; the steps that end earlier release it themselves.
class InputBlock {
public:
    InputBlock() { setInputBlock(true); }
    ~InputBlock() { setInputBlock(false); }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;
    void release() { setInputBlock(false); }
};

QString toolPath() { return QDir(SysDef.ROOT).filePath(QStringLiteral("bin_convert/MqDataPump.exe")); }

// The previous generation keeps its key beside the product's own, below the maker's key.
bool previousGenerationInstalled() {
    const QString key = AppInfo.ComRegKey + QLatin1Char('\\') + AppInfo.RegKey + QStringLiteral("160");
    QVariant version;
    pcGetRegistryValue(platform::RegistryRoot::LocalMachine, key, QStringLiteral("Version"), version);
    return version.toString() != QLatin1String("0");
}

// What the conversion read from the last information file goes to the tool's next start.
QStringList carriedOptions() {
    QStringList args;
    if (Fb15OpCode != 0) args << QStringLiteral("-fb15_opcode") << QString::number(Fb15OpCode);
    if (Fb15AppType != -1) args << QStringLiteral("-fb15_apptype") << QString::number(Fb15AppType);
    return args;
}

// The tool's exit code; a tool that crashed counts as one that gave neither 1 nor 9. The
// program's end stops the wait (EndedBySignal) and the tool with it.
Integer runTool(const QStringList& AArguments, QString& AStartError) {
    platform::ProcessRequest request;
    request.program = toolPath();
    request.arguments = AArguments;
    const platform::EndingStopsStep step;
    const platform::ProcessResult result = platform::runProcess(request);
    if (result.status == platform::ProcessResult::Status::FailedToStart) {
        AStartError = result.error.isEmpty() ? QStringLiteral("不明なエラー") : result.error;
        return -1;
    }
    return result.status == platform::ProcessResult::Status::Finished ? Integer(result.exitCode) : -1;
}

bool hasCompanyDatabase(const QString& APath) {
    const QString file = fnExcludeBackslash(APath) + QLatin1Char('/') + DataFile;
    if (AppType == mqatSA) return DM->AccFileExists(file, mqatSA);
    return DM->ServerFileOperation(QStringLiteral("FExist"), file, QString());
}

// Puts an area back as it was before a conversion that failed: what the conversion made in it goes
// and its information file is as it was, through the door held from the start. A folder the
// conversion removed is made again in its place.
void restoreArea(const platform::DataRoot& AArea, const QString& APath, const QStringList& AEntries,
                 const std::optional<QByteArray>& AIni) {
    const platform::DataRoot* folder = &AArea;
    platform::DataRoot again;
    struct stat st {};
    if (::fstat(AArea.fd(), &st) == 0 && st.st_nlink == 0) {
        bool below = false;
        again = platform::DataRoots::reach(APath, &below, true);
        if (!again.isValid()) {
            ShowMessageText(1, platform::doorErrorText(again.error(), APath, QStringLiteral("作成できません")));
            return;
        }
        folder = &again;
    }
    QList<platform::DataRoot::Entry> now;
    QString error;
    if (folder->list(QString(), &now, &error))
        for (const auto& e : std::as_const(now))
            if (!AEntries.contains(e.name) && !folder->removeTree(e.name, &error)) break;
    if (error.isEmpty()) {
        if (AIni) folder->writeFile(DataIniFile, *AIni, &error);
        else if (folder->exists(DataIniFile)) folder->removeFile(DataIniFile, &error);
    }
    if (!error.isEmpty()) ShowMessageText(1, error);
}

// The area this run made goes after a failure, and only it: emptied through its own door, and its
// name removed only while it still names that very folder and it is empty. Whatever another user
// put at the name meanwhile, or into the folder, stays.
void removeMadeArea(const platform::DataRoot& AArea, const QString& APath) {
    struct stat held {};
    if (::fstat(AArea.fd(), &held) != 0 || held.st_nlink == 0) return;
    QList<platform::DataRoot::Entry> now;
    QString error;
    if (AArea.list(QString(), &now, &error))
        for (const auto& e : std::as_const(now))
            if (!AArea.removeTree(e.name, &error)) break;
    bool below = false;
    QString last;
    const platform::DataRoot parent = platform::DataRoots::reach(APath, &below, false, &last);
    struct stat there {};
    if (error.isEmpty() && parent.isValid() && parent.stat(last, &there) && S_ISDIR(there.st_mode) &&
        there.st_dev == held.st_dev && there.st_ino == held.st_ino &&
        ::unlinkat(parent.fd(), QFile::encodeName(last).constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        error = platform::doorErrorText(errno, APath, QStringLiteral("削除できません"));
    if (!error.isEmpty()) ShowMessageText(1, error);
}

} // namespace

bool TDataSentakuBox::InputBlocked() { return g_inputBlock; }

void TDataSentakuBox::btnDataConvertClick() {
    Integer row = -1;
    bool locked = false;
    try {
        if (!QFileInfo(toolPath()).isFile()) { // check-sources: outside data roots
            ShowMessageText(2, QStringLiteral("「データ移行」に必要なファイルが見つかりません。"));
            return;
        }
        if (!previousGenerationInstalled()) {
            ShowMessageText(2, QStringLiteral("このコンピューターには２４版がインストールされていませんので「データ移行」が開けません。"));
            return;
        }
        row = focusedRow();
        const TDataListRec* d = GetRowDataListRec(row);
        if (!d) return;
        TDataListRec D = *d;
        const Integer index = GetRowDataListRecIndex(row);
        const QString path = GetRowDataPath(row);
        if (CheckDataStatus(path, false, true) != mqdsNone) return;
        // The button is offered on empty rows only; nothing is restored over data, and nothing
        // that was there is deleted when the migration fails.
        if (hasCompanyDatabase(path)) {
            ShowMessageText(2, QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。"));
            return;
        }

        // Stand-alone, the folder and its status are made from the data folder's descriptor, each
        // folder on the way opened without following a link: nothing goes through a link put there.
        const auto refuseLink = [] {
            ShowMessageText(2, QStringLiteral("選択したフォルダがリンクか、データフォルダの外を指しているため、データ移行は行えません。"));
        };
        if (AppType == mqatSA && !writableDataFolder(path)) return refuseLink();
        if (AppType != mqatSA) DM->AccMakeDirectory(path, AppType);
        // Stand-alone, the area's folder is held from here to the end: its status, the facts of
        // the new data and, after a failure, the area as it was are written through this door.
        // What the area held before (its entries, its information file) is what a failure leaves.
        bool below = false;
        platform::DataRoot area;
        bool areaExisted = false;
        QStringList areaEntries;
        std::optional<QByteArray> areaIni;
        if (AppType == mqatSA) {
            area = platform::DataRoots::reach(path, &below);
            areaExisted = area.isValid();
            if (below && !areaExisted && area.error() != ENOENT) return refuseLink();
            if (areaExisted) {
                QList<platform::DataRoot::Entry> entries;
                if (!area.list(QString(), &entries)) return refuseLink();
                for (const auto& e : std::as_const(entries)) areaEntries << e.name;
                QByteArray bytes;
                if (areaEntries.contains(DataIniFile) && area.readAll(DataIniFile, &bytes)) areaIni = bytes;
            } else if (below) {
                area = platform::DataRoots::reach(path, &below, true);
                if (!area.isValid()) return refuseLink();
            }
        }
        const bool heldArea = below && area.isValid();
        const QString areaPath = heldArea ? area.procPath() : path;
        // The creation status is this run's while it lives: a listing frees it once the run is gone.
        std::optional<datamgmt::CreationLock> creating;
        const auto writeStatus =
            [&](const QString& AFolder) {
                creating.emplace(heldArea ? &area : nullptr);
                if (!creating->isValid()) return;
                TDataInfomationRec status;
                FDataInfomation.ReadIniFile(AFolder, status); // the area keeps its shared status
                status.Status = mqdsInit;
                status.OpCode = SysDef.OPCODE;
                status.OpName = SysDef.OPNAME;
                FDataInfomation.WriteIniFile(AFolder, QStringLiteral("DATASTS"), status);
            };
        if (heldArea) writeStatus(areaPath);
        else if (!writeInDataFolder(path, writeStatus, true)) return refuseLink();
        if (creating && !creating->isValid()) {
            ShowMessageText(2, datamgmt::CreationLock::refusal(QStringLiteral("データ移行")));
            return;
        }
        InputBlock block;
        if (AppType != mqatSA) {
            SetDataLockUser(row, 1, 0);
            locked = true;
        }

        TConvertFb30Rec rec;
        rec.SelDataNo = D.Rec;
        rec.SelDataPath = path;
        // A name removed after a failure could by then name another folder, or could not be made
        // again (a link put on its way meanwhile): the held area, found or made here, is put back
        // or removed through its own door instead.
        rec.CallerRestores = heldArea && D.NetDrive != 1;
        rec.AppType = Integer(AppType);
        rec.Fb15Folder = QDir(SysDef.USER).filePath(QStringLiteral("convert_fb15"));
        rec.Fb15InfoFile = QDir(rec.Fb15Folder).filePath(QStringLiteral("convert_info.txt"));
        const QString handle = QString::number(Handle());
        const QString appType = QString::number(rec.AppType);
        QString startError;
        const Integer exported = runTool(QStringList{QStringLiteral("-dummy"), QStringLiteral("-kaikeidb"),
                                                     QStringLiteral("-handle"), handle,
                                                     QStringLiteral("-no"), QString::number(rec.SelDataNo),
                                                     QStringLiteral("-path"), D.DataPath,
                                                     QStringLiteral("-apptype"), appType,
                                                     QStringLiteral("-fb15_path"), rec.Fb15Folder} +
                                             carriedOptions(),
                                         startError);
        if (!startError.isEmpty()) {
            ShowMessageText(2, QStringLiteral("データ移行の実行に失敗しました。\r") + startError);
        } else if (exported != 1) {
            // The operator left the tool (or it failed): the folder stays with its status.
            block.release();
            if (exported == 9) ShowMessageText(2, kMigrationFailed);
        } else {
            showProgress(QStringLiteral("データ移行"), QStringLiteral("準備中…"));
            pcForceForegroundWindow(TWindowHandle(ProgressDialog()->Handle()));
            bool converted = false;
            QString reason;
            try {
                // The program's end stops the conversion at its next progress point; the new
                // data's folder then goes as after a failure, without a word.
                const platform::EndingStopsStep step;
                converted = ExecConvertFb30(rec, ProgressDialog());
            } catch (const std::exception& e) {
                reason = QString::fromUtf8(e.what());
            }
            const bool stopped = platform::endingSignal() != 0;
            hideProgress();
            show();
            // A failure after the conversion began may have written the new data's facts into the
            // list row; the row is put back as it was, as its folder is.
            auto undo = [&] {
                creating.reset(); // its lock goes with the folder
                if (D.NetDrive != 1) {
                    if (heldArea && areaExisted) restoreArea(area, path, areaEntries, areaIni);
                    else if (heldArea) removeMadeArea(area, path);
                    else removeInDataFolder(path, false);
                }
                DataListRecUpdate(D);
            };
            if (!converted) {
                block.release();
                if (!stopped) ShowMessageText(2, reason.isEmpty() ? kMigrationFailed : kMigrationFailed + QLatin1Char('\r') + reason);
                undo();
            } else {
                const Integer finished = runTool(QStringList{QStringLiteral("-dummy"), QStringLiteral("-finalize"),
                                                             QStringLiteral("-handle"), handle,
                                                             QStringLiteral("-apptype"), appType} +
                                                     carriedOptions(),
                                                 startError);
                if (!startError.isEmpty()) {
                    ShowMessageText(2, QStringLiteral("データ移行（データリスト更新）の実行に失敗しました。\r") + startError);
                    undo();
                } else if (finished != 1) {
                    ShowMessageText(2, QStringLiteral("データ移行（データリスト更新）が失敗しました。"));
                    undo();
                } else {
                    block.release();
                    ShowMessageText(2, QStringLiteral("データ移行をおこないました。"));
                    DataConvertFinished(row, index, D, path, areaPath);
                    if (locked) {
                        SetDataLockUser(row, 0, 0);
                        locked = false;
                    }
                    storeBackIfTaken(row, index);
                    DataListRefresh(row);
                }
            }
        }
    } catch (const platform::EndedBySignal&) {
        // The program ends while the tool runs: the tool is gone, the area stays as when the
        // operator leaves the tool.
    } catch (const std::exception& e) {
        setInputBlock(false);
        ShowMessageText(1, QString::fromUtf8(e.what()));
    }
    setInputBlock(false);
    if (locked) {
        try {
            SetDataLockUser(row, 0, 0);
        } catch (const std::exception& e) {
            ShowMessageText(1, QString::fromUtf8(e.what()));
        }
    }
    SetFuncKeyCaption();
}

void TDataSentakuBox::DataConvertFinished(Integer ARow, Integer AIndex, TDataListRec& D, const QString& APath,
                                          const QString& AHeld) {
    FDataSentakuList->GetDataListRecord(mqrkRec, D, true);
    FDataInfomation.ReadIniFile(AHeld, FDataInfomationRec);
    // The facts come from the new database itself: the closing of the conversion may not have
    // reached the information file (a link put on the way then).
    if (ReadDatabaseFacts(FDataInfomation, AHeld, FDataInfomationRec) == 1)
        FDataInfomation.WriteIniFile(AHeld, QStringLiteral("DATAINFO"), FDataInfomationRec);
    SetDataListRecFromInfo(D, 0);
    DataListRecUpdate(D);
    if (AIndex >= 0 && AIndex < FDataList.size()) {
        TDataSentakuRec& entry = FDataList[AIndex];
        const QString localPath = entry.Data.LocalPath;
        entry.Data = D;
        if (entry.Data.LocalPath.isEmpty()) entry.Data.LocalPath = localPath;
        FDataSentakuList->GetDataListChildRecord(entry, true);
        // The conversion leaves the children as sub-folders without list rows: they are listed
        // here, so that storing a shared parent below carries them to the share too.
        ChildDataRebuild(ARow);
        for (TDataListRec& child : entry.ChildData) {
            TDataInfomationRec info;
            FDataInfomation.ReadIniFile(AHeld + QLatin1Char('/') + QFileInfo(child.DataPath).fileName(), info);
            if (!info.DataListName.isEmpty()) child.DataListName = info.DataListName;
            if (D.NetDrive == 1) {
                child.NetDrive = 1;
                child.DataPath.replace(APath, D.DataPath, Qt::CaseInsensitive);
            }
            DataListRecUpdate(child);
        }
    }
    if (AHeld == APath) SetDataStatus(APath, mqdsNone);
    else FDataInfomation.WriteIniFileDataStatus(AHeld, mqdsNone);
}
