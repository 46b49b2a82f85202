#pragma once
// The file and folder dialog: a location chosen from the recent places of a history file (up to
// eight) and a default folder, or through Qt's file and folder dialogs, and a file name.
#include <QLabel>
#include <QPushButton>

#include <functional>

#include "controls/SDI.h"
#include "controls/xComboBox.h"
#include <QLineEdit>

class QFileDialog;

class TFileOperationBox : public TBSDI {
public:
    explicit TFileOperationBox(QWidget* AParent = nullptr);
    ~TFileOperationBox() override;

    virtual void SetPrepare(bool Value);
    Integer ProcType() const { return FProcType; }
    void SetProcType(Integer Value) { FProcType = Value; }
    void SetIniRead(bool Value) { FIniRead = Value; }
    void SetIniWrite(bool Value) { FIniWrite = Value; }
    void SetIniFolder(const QString& Value) { FIniFolder = Value; }
    void SetIniFile(const QString& Value) { FIniFile = Value; }
    void SetIniSection(const QString& Value) { FIniSection = Value; }
    void SetWindowTitle(const QString& Value) { FWindowTitle = Value; }
    void SetMainCaption(const QString& Value) { FMainCaption = Value; }
    void SetMainCaptionColor(TColor Value) { FMainCaptionColor = Value; }
    void SetFileCaption(const QString& Value) { FFileCaption = Value; }
    QString DefaultFolder() const { return FDefaultFolder; }
    void SetDefaultFolder(const QString& Value) { FDefaultFolder = Value; }
    QString DefaultFile() const { return FDefaultFile; }
    void SetDefaultFile(const QString& Value) { FDefaultFile = Value; }
    void SetFolderHint(const QString& Value) { FFolderHint = Value; }
    void SetFileHint(const QString& Value) { FFileHint = Value; }
    void SetDefaultExt(const QString& Value) { FDefaultExt = Value; }
    void SetDefaultFileFilter(const QString& Value) { FDefaultFileFilter = Value; }
    QString ResultFilePath() const { return FResultFilePath; }
    const QStringList& HistoryName() const { return FHistoryName; }

    // Runs Qt's open and save dialogs; tests answer them through the active modal widget.
    static int ExecFileDialog(QFileDialog& ADialog);

    QWidget* pnlBottom;
    QWidget* PanelHint;
    QLabel* HintArea;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QWidget* pnlClient;
    QLabel* lblMain;
    QLabel* lblFileSelect;
    TxComboBox* cmbFileSelect;
    QPushButton* btnSansyo;
    QPushButton* btnHistDelete;
    QLabel* lblFileName;
    QLineEdit* txtFileName;

    void FormClose(QObject* Sender, TCloseAction& Action) override;

protected:
    virtual void InitDisplay();
    virtual void InitHint();
    virtual void OkClick();
    void showEvent(QShowEvent* e) override;
    void reject() override { done(mrCancel); }

    void Browse();
    // The hint area grows (and the form with it) until the longest hint of the dialog's controls
    // fits: the callers' folder hints run to several lines.
    void FitHintArea();
    void HistDelete();
    void RememberLocation();
    void SelectLocation(const QString& AFolder);

    bool FPrepare = false;
    Integer FProcType = 0;
    bool FIniRead = false;
    bool FIniWrite = false;
    QString FIniFullPath;
    QString FIniFolder, FIniFile, FIniSection;
    QString FWindowTitle, FMainCaption;
    TColor FMainCaptionColor = 0;
    QString FFileCaption, FDefaultFolder, FDefaultFile, FFolderHint, FFileHint, FDefaultExt,
        FDefaultFileFilter;
    QStringList FHistory;
    QStringList FHistoryName;
    QString FResultFilePath;
};
