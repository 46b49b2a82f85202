#pragma once
// The base form of the program's dialogs. A derived dialog builds on TBSDI: its constructor runs
// after the base's creation handler (FormCreate), sets the flags it needs and its own fields, and
// sets InitFlg as its last step. Show, close, activation and key-release handling run through the
// form's handlers, which a derived dialog that overrides one calls first.
//
// Closing frees the form (deleteLater) unless ManualFree is set: create dialogs with new, or set
// ManualFree. A dialog's window handle leads back to it only while it lives, so a close timer that
// outlives its dialog closes nothing.
#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "controls/cxGrid.h"
#include "controls/z5WindowHandle.h"
#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccInterface.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"

class QAbstractButton;
class TBSDIKeyPressWatch;
class TGamenKeyValue;
class TMessageBox2;

// Border styles of a form: only the dialog style changes behaviour (Esc, F12, scaling limits).
enum TFormBorderStyle : Byte { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow,
                               bsSizeToolWin };
// What closing does with the form.
enum TCloseAction : Byte { caNone, caHide, caFree, caMinimize };

// A control's hint, as a short and a long form separated by "|"; the tool tip shows the short
// form and the hint area the long one.
void SetControlHint(QWidget* AControl, const QString& AHint);
QString ControlHint(const QWidget* AControl);
// The height a hint area (a word-wrapping label, its frame included) needs to show the long form
// of every hint of AForm's controls whole at its present width.
int HintAreaHeight(const QLabel* AArea, const QWidget* AForm);

// Closes the live dialog of a handle (the window-close hook of the data module's close timer);
// any other handle is ignored.
void CloseDialogOfHandle(qintptr AHandle);

// A dialog as the program's end leaves it: its modal run ends (rejected) and it hides, and nothing
// else of it runs (no close handling, no signal of its own).
void DismissDialogAtEnd(QDialog* ADialog);

// The conversion mode an input mode sets (-1: left unchanged).
Integer ImeConversionMode(TImeMode AMode);

// Size parameters of a form.
struct TCompSize;
struct TSize {
    void* PResizePmem = nullptr;
    std::vector<TCompSize>* ResizePmem = nullptr;
    Integer ComponentCount = 0;
    Integer ResizeFlg = 0;
    Integer BaseWidth = 0, BaseHeight = 0;
    Integer MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    Integer FontHeight = 0;
    Integer KeepSize = 0;
    std::shared_ptr<QFont> Font;
    Integer InitScale = 0, Scale = 100;
};

// The recorded design values of a list control.
struct TGridSizeRec {
    double RowHeight = 0;
    qint16 BandHeaderHeight = 0, HeaderHeight = 0;
    double RowHeight2 = 0;
    std::vector<qint16> ColumnWidths;
};

// One entry of the control-size table.
struct TCompSize {
    QPointer<QWidget> Control;
    Integer Left = 0, Top = 0, Width = 0, Height = 0, Tag = 0, ItemHeiht = 0;
    std::unique_ptr<TGridSizeRec> Grid;
};

class TBSDI : public QDialog {
public:
    explicit TBSDI(QWidget* AParent = nullptr, TFormBorderStyle ABorderStyle = bsSizeable);
    ~TBSDI() override;

    // ---- Handlers (derived dialogs call the base first) ----
    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormActivate(QObject* Sender);
    virtual void FormDeactivate(QObject* Sender);
    virtual void FormClose(QObject* Sender, TCloseAction& Action);
    virtual void FormDestroy(QObject* Sender);
    virtual void FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift);
    virtual void HandleShowingChangedMessage();
    virtual void HandleFocusChangedMessage();
    // Right-button messages of the form's own widgets are dropped (Handled) unless enabled.
    void AppEventsBaseMessage(QObject* AReceiver, QEvent* AMsg, bool& Handled);

    // ---- Operations ----
    Integer fnShowDisplayCheck(TIShowType AShowType);
    void SetDaialogShowPlace(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight,
                             TsdiDaialogShowPlace AShowPlace);
    void SetHint(QObject* AActiveObject, QObject* AHintObject);
    void SetParentHandle(qintptr Value);
    void ZoomActive();
    Integer ShowHtmlHelp();
    void SetGridViewStyles(TcxGridBandedTableView* AView, Integer AFlags);
    void IMEStartEndNotify(qintptr AWnd, bool AStart);
    void SetWindowImeMode(qintptr AWnd, TImeMode AMode);
    qintptr Handle() { return WindowHandleOf(this); }
    QWidget* ActiveControl() const;
    // Sets up the form's period panels ("KikanPanel16", "KikanPanel12", "KikanPanel4",
    // "KikanPanel2") from the open company's year and every date edit from the operator's era
    // setting and the era table. FormCreate runs it; a dialog whose controls are built after the
    // base constructor runs it again once they exist.
    void SetupKikanPanelsAndDateEdits();

    // ---- Form sizes, scaling and zoom ----
    void GetFormSize();
    void PutFormSize();
    void SetInitFormSize(Integer ATop, Integer ALeft, Integer AWidth, Integer AHeight,
                         bool AReSet);
    void InitFormControlSizeChosei();
    void SetFormControlSizeToFSizePar();
    void SetFormControlSize();
    void ResetGridControlSizeToFSizePar(QObject* ASender, Integer ADefValueChange);
    void FreeControlSize();
    // Scales the form's geometry and fonts by M / D (the platform's proportional scaling).
    void ScaleBy(Integer M, Integer D);
    // Pixels per inch the form is laid out for (96 at design).
    Integer PixelsPerInch = 96;

    // ---- Operation history and settings services ----
    void PutProcRirekiInfo(Integer AState);
    QVariant fnGetAccReg(const QString& _GROUP, const QString& _Field, const QString& _TYPE,
                         const QString& _Val);
    void pcPutAccReg(const QString& _GROUP, const QString& _Field, const QString& _Type,
                     const QVariant& _Val);
    QString RegGroup() const { return FREGGROUP; }
    void SetRegGroup(const QString& Value);
    QVariant fnGetSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                             const QString& _Type, const QVariant& _Val);
    void pcPutSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                         const QString& _Type, const QVariant& _Val);
    QString fnGetSysKCODE(const QString& Par);
    QString fnGetSysKNAME(const QString& Par);
    Integer IsKansaZumiHizuke(Integer AProcType, TDateTime AHizuke, Integer AKessan,
                              Integer AShowMessage);
    QChar fnKeyRestrict(Integer Mode, QChar Key, const QString& buff);
    QString CaretPosAddText(QObject* ASender, const QString& AText);
    Integer fnGetFinNo(Integer Code);
    bool fnChangePermission() { return false; }

    // ---- Saved screen values ----
    void ZenkaiGamenValueFukugen();
    void GamenValueHozon();

    // ---- Design components ----
    platform::ibx::TIBTransaction IBTransactionDAT;
    TcxStyle cxStyleTitle, cxStyleTitleTop, cxStyleTitleEnd, cxStyleMeisai, cxStyleMeisaiOdd,
        cxStyleMeisaiEven, cxStyleGokei, cxStyleSelect, cxStyleLine, cxStyleHason, cxStyleKinsi,
        cxStyleKinsiCell, cxStyleInactive, cxStyleTouka, cxStyleTitleRow, cxStyleKinsiFrame,
        cxStyleHighlight, cxStyleMeisaiZenki, cxStyleMeisaiZZenki;
    QList<TcxStyle*> cxStyleRepoDef();
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    TPosition Position = poDefault;
    QString HelpFile; // the form's help page
    bool ShowHint = false; // the form's controls show their hints

    // ---- Fields and properties ----
    qintptr ParentHandle() const { return FParentHandle; }
    QString ParentTitle;
    Integer DataType = 0;
    bool MenuMin = false;
    bool HistAdd = false;
    bool MultiShow = false;
    bool FormSize = false;
    bool AccDefRead = false;
    bool Zoom = false;
    Integer ZoomRank = 0;
    bool CreateCancelFlg = false;
    bool InitFlg = false;
    bool ShoweEventExecFlg = false;
    bool FirstTimeFlg = true;
    bool BtnExecFlg = false;
    bool ImeOnFlg = false;
    QPointer<QLabel> HintObject;
    bool ManualFree = false;
    const TSize& SizePar() const { return FSizePar; }
    Integer& KeepSize() { return FSizePar.KeepSize; }
    Integer& MinWidth() { return FSizePar.MinWidth; }
    Integer& MinHeight() { return FSizePar.MinHeight; }
    Integer& MaxWidth() { return FSizePar.MaxWidth; }
    Integer& MaxHeight() { return FSizePar.MaxHeight; }
    Integer& Scale() { return FSizePar.Scale; }
    void* ResizePmem() const { return FSizePar.PResizePmem; }
    bool LockMode = false;
    bool GridReSize = false;
    bool UpdateSiten = false, UpdateKamoku = false, UpdateHojo = false, UpdateBumon = false,
         UpdateKobetuGenka = false;
    QString GamenValue;
    Integer GamenMode = 0;
    bool MouseRButtonEnable = false;
    QStringList REGLIST1, REGLIST2, REGLIST3;
    TMessageBox2* MessageBox2 = nullptr; // owned by the form
    TMessage2InfoRec MessageInfoRec;
    QPointer<QWidget> Child_OKButton; // a button or a panel button
    bool Child_OKButton_FocusMove = true;
    bool DeactivateFlg = false;
    Integer CBOX_DEFNUM = 0;
    Integer KikanPanelStno = 0;
    TBALANCE CKMKREC;
    TSWKREC CSWKREC;
    std::vector<TQSORT> QSDIM;
    std::vector<TBALANCE> KMKDIM;
    std::unique_ptr<TMojiBunkatu> MojiBunkatu;
    Integer ZoomDpi = 0;
    Currency ZoomRaito;
    Word LastKey() const { return FLastKey; }

    // The key codes of the form's key table (the platform's virtual keys).
    static constexpr Word VK_ESCAPE = 27;
    static constexpr Word VK_F1 = 112;
    static constexpr Word VK_F12 = 123;

    // The end of a modal run. Once the program ends (a signal, a close request, a failed end) the
    // run only ends (DismissDialogAtEnd), whoever asks: none of the form's close handling runs,
    // since what it would write or connect again the end has closed or must leave as it is.
    void done(int AResult) final;
    // A close once the program ends is the same dismissal: the forms' close handlers never run then.
    bool event(QEvent* e) override;

protected:
    // The form's own end of a modal run (its close query, what it saves, its close handler); this
    // one ends the run. Never reached once the program ends.
    virtual void FormDone(int AResult);
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void armCloseTimer();
    void refuse(const QString& AText);
    void watchKeys(QObject* AObject);
    void onFocusChanged(QWidget* AOld, QWidget* ANow);
    void setupStyles();
    bool isOwnWidget(QObject* AObject) const;

    TFormBorderStyle FBorderStyle;
    qintptr FParentHandle = 0;
    TSize FSizePar;
    std::vector<TCompSize> FControlSizes;
    bool FGkitInit = false;
    Word FLastKey = 0;
    QString FREGGROUP;
    std::unique_ptr<TGamenKeyValue> FGamenKeyValue;
    QTimer FOwnCloseTimer; // without a data module the form closes itself through this timer
    bool FDestroyed = false;
    QMetaObject::Connection FFocusConnection;
    const QEvent* FLastKeyEventSeen = nullptr;
    // Which keys were last pressed in another window (a dropped-down list, a dialog that closed
    // on the press): their release here is not the form's key.
    TBSDIKeyPressWatch* FKeyPressWatch = nullptr;
};
