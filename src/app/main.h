#pragma once
// The main wizard form: creation (command line, application settings, export object, version
// check, pages and their texts), initialisation (run-time folders, local connection settings,
// the data module), the logon at its first showing, and its destruction (the report to the host).
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "export/hj21.h"

class TxWizard;
class TxKikanPanel16;
class TxAnimeProgressDialog;
class THojinZeiDataExport;
class TDataSentakuListCtl;
class TDataInfomation;
class ICloudShareService;
class QFrame;

// What the form reports to the host at its end.
enum TEndState : Integer { esSakusei = 0, esCancel = 1, esSippai = 2 };

// The creation stopped the run after telling the operator why; the entry ends the process.
class EProgramStop : public std::exception {
public:
    const char* what() const noexcept override { return "program stopped at start-up"; }
};

// The program's name for the settings root that stands for its folder.
extern const QString RendoProgramName;

class TForm1 : public QDialog {
public:
    explicit TForm1(QWidget* AParent = nullptr);
    ~TForm1() override; // FormDestroy

    // Runs the creation steps with the program's arguments (after its name). Throws EProgramStop
    // after the message of a step that ends the run.
    void FormCreate(const QStringList& AArgs);
    // Run-time folders, local connection settings and the data module; False ends the run (the
    // failure was shown).
    bool InitForm();
    void FormDestroy();

    // ---- Fields ----
    Integer PHandle = 0;
    Integer MessageID = 0;
    Integer FunctionID = 0;
    QString ExpFilePath;
    QString FWindowsDrive;
    Integer EndState = esSippai;
    std::unique_ptr<THojinZeiDataExport> DataExpInfo;
    bool FLogOn = false;
    bool FDatConnected = false;
    bool FDefConnected = false;
    QString FErrorMessage;
    QString FMyDoc;
    TMessage2InfoRec FMessageInfoRec;
    QString FZenkaiDataPath;
    bool FDataSentakuFlg = false;
    std::unique_ptr<TDataSentakuListCtl> FDataSentakuList;
    std::unique_ptr<TDataInfomation> FDataInfomation;
    std::unique_ptr<ICloudShareService> FCloudShareTsuusin; // created on first use

    // ---- Controls ----
    TxWizard* Wizard1 = nullptr;
    QPushButton* Button1 = nullptr; // Back
    QPushButton* Button2 = nullptr; // Next / Finish
    QPushButton* btnCancel = nullptr;
    QPlainTextEdit* Memo1a = nullptr;
    QPlainTextEdit* Memo1b = nullptr;
    QLabel* Label2a = nullptr;
    QPushButton* btnDataSentaku = nullptr;
    QTableWidget* listDataInfo = nullptr;
    TxKikanPanel16* xKikanPanel3a = nullptr;
    QLabel* lblKikanComment = nullptr;
    QRadioButton* RadioButton3a = nullptr;
    QRadioButton* RadioButton3b = nullptr;
    QCheckBox* SakuseiCheck9 = nullptr;
    QCheckBox* cboxMotochoSakusei = nullptr;
    QLabel* Label1 = nullptr; // page9
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTableWidget* KamokuList9a = nullptr;
    QTableWidget* KamokuList9b = nullptr;
    QFrame* pnlHojinIryou = nullptr;
    // page4's controls go with their page when a host gives the path.
    QPointer<QLabel> Label4a;
    QPointer<QLineEdit> Edit4a;
    QPointer<QPushButton> BitBtn4a;
    QPlainTextEdit* Memo5a = nullptr;
    QPlainTextEdit* Memo5b = nullptr;
    TxAnimeProgressDialog* xAnimeProgressDialog1 = nullptr;

    // The captions of the pages that remain, in order.
    QStringList PageNames() const;
    QString CurrentPageName() const;

    void btnCancelClick();

    // ---- Pages, checks and the summary (main_wizard.cpp) ----
    void Wizard1NextClicking(QObject* Sender, bool FinalState, bool& AllowChange);
    void Wizard1PageChanged(QObject* Sender);
    void xKikanPanel3aMouseUp();
    void BitBtn4aClick();
    bool fnCheckPage2();
    void pcMakeSummary();
    // The period rules of leaving page3 and the output-path check of page4.
    void pcLeavePage3();
    bool fnCheckPage4();

    // ---- Choosing and opening the company data (main_data.cpp) ----
    void btnDataSentakuClick();
    // The facts of the opened data on page2.
    void pcShowDataInfo();
    bool fnDataSentaku(Integer ASyoriType, bool AOpen);
    Integer fnDataJyusin();
    Integer fnDataKaihou();
    Integer KyoyuDataJyusin(Integer AKyoyuAuto);
    Integer fnCloudShare(Integer AMode);
    // The option lines of the data-selection dialog.
    QString fnDataSentakuOptions(Integer ASyoriType = 3) const;

    // ---- The statement-of-changes working file and Finish (main_export.cpp) ----
    void pcWriteRendoIni();
    void pcReadRendoIni();
    void Wizard1NextClick(QObject* Sender, bool FinalState);

    // ---- Assignment lists (main_wariate.cpp) ----
    bool fnSetWariateList();
    void SakuseiCheck9Click();
    void JiyuuList8DblClick(QTableWidget* AGrid);
    void JiyuuList8KeyUp(QTableWidget* AGrid, int AKey, Qt::KeyboardModifiers AShift);
    bool fnCheckPage9();

    // ---- Closing (main_close.cpp) ----
    // A close request from outside the wizard (window system, another program, SIGTERM).
    void HandleCloseMessage();
    Integer KyoyuDataSousin(Integer AKyoyuAuto);
    // Closes the form for the wizard's own reason; the end state stays as set.
    void CloseByWizard();
    // The end of the run, once: the company data disconnected (its status put back), the logon
    // record removed. Run by the close, or by the program entry after its loop has returned.
    void EndRun();
    // The program's exit status: the end state, except that a logon the operator cancelled ends
    // the run as cancelled (the host still hears end state 2: the wizard never ran).
    Integer ExitStatus() const { return EndState == esSippai && FLogonCancelled ? Integer(esCancel) : EndState; }

    // The logon at the first showing; a picture of the window or a test of its pages turns it off.
    bool LogonOnFirstShow = true;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void buildPages();
    void stop(const QString& AMessage);
    void deletePage(const QString& AName);
    void pcInitEnvironment();
    bool fnMakeLocalIni();
    bool fnAskServerSettings();
    bool fnLogon();
    void HandleShowingChanged();
    void pcCloseData();
    void buildPage9(QWidget* APage);
    void connectWizard();
    void fillWariateGrid(QTableWidget* AGrid, std::vector<THojinZeiWariateItem>& ARows, const QString& ATitle0,
                         const QString& ATitle1);
    std::vector<THojinZeiWariateItem>* wariateRows(QTableWidget* AGrid) const;
    void disconnectCompany(bool AWriteStatus);
    // The share state of the data set of SysDef.IBPATHDAT (the data-list controller made first).
    bool fnShareState(QString& ASharePath, Integer& ANetDrive, Integer& ALock);
    void installCloseSignal();
    void removeCloseSignal();
    void closeSignalArrived();

    bool FShownOnce = false;
    bool FLogonCancelled = false;
    bool FOwnClose = false;
    bool FClosed = false;
    bool FDestroyed = false;
    bool FHostDisabled = false;
    // A command of the wizard runs (the data choice, the export): it lets events through (its
    // progress window, the pause after a receive), so meanwhile the window takes no input of its
    // own (CommandInput drops it) and a close waits until the command has returned.
    Integer FCommandDepth = 0;
    bool FCloseAfterCommand = false;
    class CommandInput;
    class CommandRuns {
    public:
        explicit CommandRuns(TForm1& AForm) : FForm(AForm) { ++FForm.FCommandDepth; }
        ~CommandRuns() { --FForm.FCommandDepth; }
        CommandRuns(const CommandRuns&) = delete;
        CommandRuns& operator=(const CommandRuns&) = delete;

    private:
        TForm1& FForm;
    };
    // Once the command has returned: the close that waited for it.
    void closeIfPutOff();
    // The choice of btnDataSentakuClick, run as a command.
    void openChosenData();
};

// The save dialog of page4's browse button, a seam tests answer. The request holds the dialog's
// title, initial folder and file name, filter and default extension; true with the chosen file.
struct TSaveFileRequest {
    QString Title;
    QString Folder;
    QString FileName;
    QString Filter;
    QString DefaultExt;
};
using TSaveFilePicker = std::function<bool(const TSaveFileRequest& ARequest, QString& AFile)>;
// Installs a picker (an empty one restores the real dialog); returns the one it replaced.
TSaveFilePicker SetSaveFilePicker(TSaveFilePicker APicker);

// ---- Service hooks the form installs while it lives ----

// This program has no menu host: every question is answered with 0.
Integer fnMainMenuQuery(Integer ACode, const QString& AText);
// A new instance of the dialog class registered under the process name (owned by the
// application), or nullptr.
QObject* fnGetSyoriObject(const QString& AProcName);
// Starts a registered dialog by its process name: AMode 1 modal, anything else modeless; the
// option lines get "FormStyle=2" (modal) or "FormStyle=0". -1 when nothing was shown.
Integer fnMainSyoriKidou(const QString& AProcName, Integer AMode, const QString& AOptions);
// Validates a company database after use: 0 when damaged (the data list and the folder's
// information file then say so), else the validation's result.
QVariant fnMainDataKensyou(const QString& AHostName, const QString& ADataPath, Integer ASilent);
