#pragma once
// The database version gate and the dialog that would bring a database up to the newest version
// this system knows. Both step lists are empty in this system, so no database has a pending step;
// a test may give a list through SetUpdateList to exercise the run, its safety backup and the
// restore of that backup.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "core/uAccRecord.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TxAnimeProgressDialog;
class TBackupRestoreThread;

// One step: 1 done, 18 a needed file is missing, anything else failed.
using TDbUpdateFunc = std::function<Integer()>;

struct TDbUpdateListRec {
    Integer Major = 0;
    Integer Minor = 0;
    Integer Rev = 0;
    TDbUpdateFunc UpdateFunc;
    Integer DbHenko = 0; // 1: the step changes the database, a backup is taken first
    QString Comment1;
    QString Comment2;
};
using TArrayDbUpdateListRec = QList<TDbUpdateListRec>;
using PArrayDbUpdateListRec = TArrayDbUpdateListRec*;

class TDbUpdateBox : public QDialog {
public:
    explicit TDbUpdateBox(QWidget* AOwner = nullptr);
    ~TDbUpdateBox() override;

    // ADbType 0 the definition database, 1 a company database; an empty text reads the version
    // from the database.
    void DbUpdateInit(Byte ADbType, const QString& AVersionText);
    void DbUpdateInit(Byte ADbType) { DbUpdateInit(ADbType, QString()); }
    // 1 all done; 0 a step failed (the safety backup was put back); -1 nothing to do, or the
    // safety backup or its restore failed.
    Integer DbUpdateJikkou(Byte ADbType);
    Integer DbSilentUpdateJikkou(Byte ADbType);

    bool DataUpdateJikkoFlg() const { return FDataUpdateJikkoFlg; }
    bool DataUpdateKekkaFlg() const { return FDataUpdateKekkaFlg; }
    Integer DataConnectFlg() const { return FDataConnectFlg; }
    Integer DbMajor() const { return FDbMajor; }
    Integer DbMinor() const { return FDbMinor; }
    Integer DbRev() const { return FDbRev; }
    QString DBVersion() const { return QStringLiteral("%1.%2.%3").arg(FDbMajor).arg(FDbMinor).arg(FDbRev); }
    // The safety backup of the last run; kept when it could not be put back.
    QString BackupFilePath() const { return FBackupFilePath; }

    // The step list of a database kind (both are empty in this system).
    void SetUpdateList(Byte ADbType, const TArrayDbUpdateListRec& AList);

    // Controls (names of the form).
    QLabel* ImageRed = nullptr;
    QLabel* ImageGrn = nullptr;
    QLabel* lblTitle1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QTextEdit* RichEdit1 = nullptr;
    QCheckBox* cboxAgree = nullptr;
    QLabel* lblTitle2 = nullptr;
    QLabel* lblTitle3 = nullptr;
    QWidget* pnlProgress = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    std::unique_ptr<TxAnimeProgressDialog> xAnimeProgressDialog1;

    void ListView1SelectItem();
    void cboxAgreeClick();
    void btnOkClick();
    void btnCancelClick();

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void SetDbVersion();
    void SetDbVersionFromText(const QString& AText);
    QString GetLogonUserText();
    // Runs the worker (0 backup, 1 restore) of the safety backup; its result.
    bool runWorker(Integer AProcType, const QString& ADataBase, const QString& ACaption, const QString& AText);
    int scaled(int ASize) const;

    Byte FDbType = 1;
    bool FDataUpdateJikkoFlg = false;
    bool FDataUpdateKekkaFlg = false;
    Integer FDataConnectFlg = 0;
    TArrayDbUpdateListRec FDefDbUpdateList;
    TArrayDbUpdateListRec FUserDbUpdateList;
    PArrayDbUpdateListRec FpDBUpdateListRec = nullptr;
    Integer FDbMajor = 0, FDbMinor = 0, FDbRev = 0;
    Integer FMaxUpdateDbMajor = 17, FMaxUpdateDbMinor = 0, FMaxUpdateDbRev = 0;
    Integer FStartIndex = -1, FEndIndex = -1;
    Integer FBackupJikkou = 0;
    std::unique_ptr<TBackupRestoreThread> FBackupRestoreThread;
    QString FBackupFilePath;
    bool FBackupKept = false;
    TErrInfomation FBackupRestoreErrInfo;
    bool FRunning = false;
};
