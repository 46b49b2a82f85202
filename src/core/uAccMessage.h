#pragma once
// What core says to the operator and asks of the operator, without widgets.
//
// The typed message box (TMessage2InfoRec / ShowMessageBox2), the simpler message box
// (TMessageInfoRec / ShowMessageBox), the one-field input prompt and the folder and computer
// browse dialogs are declared here and answered by services that the widget layer installs at
// start-up. Tests install their own services that record the request and answer with a chosen
// button. Without an installed service a message is written to stderr and answered with its
// default button, an input prompt and a browse dialog are answered with Cancel: nothing in core
// ever waits for an operator who is not there. Once the program ends (a signal, a close request),
// a typed box that is no information is neither shown nor written (answered with mrNone, as a
// dismissed box): a failure then tells of the work the end stopped, and nothing is asked.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <initializer_list>

#include "core/uAccRecord.h"

// ---------------------------------------------------------------------------------------------
// Modal results and dialog vocabulary
// ---------------------------------------------------------------------------------------------

// The modal results the dialogs answer (the values the original dialogs return).
enum TModalResult : Integer {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrTryAgain = 10,
    mrContinue = 11,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// Kind of a message box; selects its icon.
enum TMsgDlgType : Byte { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The twelve button kinds, in the order the boxes show them.
enum TMsgDlgBtn : Byte {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
    mbHelp, mbClose
};

// A set of button kinds (bit 1 << TMsgDlgBtn).
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn b : buttons) bits_ |= bit(b);
    }
    constexpr bool contains(TMsgDlgBtn b) const { return (bits_ & bit(b)) != 0; }
    constexpr void insert(TMsgDlgBtn b) { bits_ |= bit(b); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint16_t bits() const { return bits_; }
    friend constexpr bool operator==(TMsgDlgButtons, TMsgDlgButtons) = default;

private:
    static constexpr std::uint16_t bit(TMsgDlgBtn b) { return std::uint16_t(1u << b); }
    std::uint16_t bits_ = 0;
};

// The default caption and the modal result of a button kind.
QString MsgDlgButtonCaption(TMsgDlgBtn button);
Integer MsgDlgButtonResult(TMsgDlgBtn button);

// Colours the message lines use ($00BBGGRR).
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;

// A system colour is stored as 0xFF000000 | index, as the colour columns of the definition
// database hold them; the widget layer resolves the index to its palette.
inline constexpr TColor clSystemColorFlag = TColor(0xFF000000u);
inline constexpr TColor clWindowFrame = clSystemColorFlag | 6;
inline constexpr TColor clWindowText = clSystemColorFlag | 8;
inline constexpr TColor clHighlightText = clSystemColorFlag | 14;
inline constexpr TColor clGrayText = clSystemColorFlag | 17;
inline constexpr TColor cl3DLight = clSystemColorFlag | 22;
inline constexpr TColor clInfoBk = clSystemColorFlag | 24;
inline constexpr TColor clGradientInactiveCaption = clSystemColorFlag | 28;

// ---------------------------------------------------------------------------------------------
// The typed message box
// ---------------------------------------------------------------------------------------------

// One message line.
struct TMessage2CaptionRec {
    QString Text;
    TColor Color = clBlack;
    QString LinkURL; // empty: no link
};

constexpr int Message2LineCount = 15;

struct TMessage2InfoRec {
    Integer MessageType = 0; // 0: the caller's message; other listed numbers: a predefined one
    TMsgDlgType DlgType = mtWarning;
    TMsgDlgButtons DlgButtons;
    std::array<QString, 3> DlgButtonCaption; // own captions of the first to third shown button
    Integer DlgButtonFocusIdx = 0;           // 0..2: the shown button that gets the focus
    QString Title;
    std::array<TMessage2CaptionRec, Message2LineCount> Caption;
    Integer Agree = 0; // 0 none; 1 check box that enables the first button; other: plain box
    QString AgreeCaption;
    bool AgreeCheck = false; // in: initial state; out: state at closing
};

// Resets the record and sets it up by kind: 0 warning "警告", 1 error "エラー",
// 2 information "情報" (each with the single button Yes), 3 confirmation "確認" with OK and
// Cancel, any other kind a custom box without title with the button Yes.
void InitMessage2InfoRec(Byte AKind, TMessage2InfoRec& ARec);

// Shows the box modally; writes the agreement check box's state back into ARec.AgreeCheck and
// answers the pressed button's modal result (0 when closed without a button).
Integer ShowMessageBox2(TMessage2InfoRec& ARec);

// The buttons a record shows, in order (at most three), and the one that has the focus
// (mbYes when the record shows none). Services use them to lay out and to answer by default.
QList<TMsgDlgBtn> ShownButtons(const TMessage2InfoRec& ARec);
TMsgDlgBtn DefaultButton(const TMessage2InfoRec& ARec);

// The lines of the record that hold text, joined with "\r" (for logs and recorders).
QString MessageText(const TMessage2InfoRec& ARec);

// Shows a text of lines joined by "\r" (or "\n") in a typed message box of the given kind
// (0 warning, 1 error, 2 information, 3 confirmation) with the given buttons (the kind's own
// when empty) and focused button; answers the modal result. The short form the utilities use
// for their error, warning and confirmation boxes.
Integer ShowMessageText(Byte AKind, const QString& AText, TMsgDlgButtons AButtons = {},
                        Integer AFocusIdx = 0, const QString& ATitle = QString());

// ---------------------------------------------------------------------------------------------
// The simpler message box
// ---------------------------------------------------------------------------------------------

// Where a form opens (the platform's form positions; 7 is centred on the owner form).
enum TPosition : Byte {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter
};

struct TMessageInfoRec {
    Integer MessageType = 0; // becomes the dialog's ProcType
    TPosition WindowPosition = poOwnerFormCenter;
    QString WindowTitle;
    QString MainCaption;
    TColor MainCaptionColor = clRed;
    QStringList MessageCaption;
    QString AgreeCaption;
};

void InitMessageBoxRec(TMessageInfoRec& ARec);
Integer ShowMessageBox(TMessageInfoRec& ARec);

// ---------------------------------------------------------------------------------------------
// The one-field input prompt
// ---------------------------------------------------------------------------------------------

// Input-method modes of a text field (the platform's IME modes).
enum TImeMode : Byte {
    imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese,
    imSHanguel, imHanguel
};

// What a caller sets on the input dialog before showing it, and reads back afterwards.
struct TInputDlgRequest {
    Integer ProcType = 0; // 0 text, 1 masked text, 2 list or text, 3 amount, 4 date range
    QString WindowTitle;
    QString MainCaption;
    TColor MainCaptionColor = clBlack;
    QString InputText; // in and out
    Integer InputMaxLength = 0;
    TImeMode InputImeMode = imDontCare;
    Integer InputType = 0; // key filter: 10, 20, 30, 40 or none
    QString InputHint;
    bool InputCheck = false;
    QStringList ComboItems;
    Integer KingakuTani = 0;
    QStringList KinsiWords;
    QString KinsiWordsMessage;
    TDateTime InputDate1 = 0, MinDate1 = 0, MaxDate1 = 0;
    TDateTime InputDate2 = 0, MinDate2 = 0, MaxDate2 = 0;
    TPosition Position = poOwnerFormCenter;
};

// Shows the input dialog modally; answers mrOk when the operator confirmed (ARequest then holds
// the entered values), another result otherwise.
Integer ShowInputDlg(TInputDlgRequest& ARequest);

// Asks for an 8-character password up to three times through the input dialog; after a wrong
// one the caption asks for the right one in red. True when an entry (trimmed of full-width
// blanks) equals AExpected; false after three wrong entries or when the operator cancels.
bool AskPasswordThreeTimes(const QString& AWindowTitle, const QString& AMainCaption,
                           const QString& AHint, const QString& AExpected);

// ---------------------------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------------------------

class IMessageService {
public:
    virtual ~IMessageService() = default;
    virtual Integer showMessageBox2(TMessage2InfoRec& rec) = 0;
    virtual Integer showMessageBox(TMessageInfoRec& rec) = 0;
    // The operator reads the messages in boxes with buttons; false when they end up on the error
    // output all the same (a service that only holds them back for a tool on the command line).
    virtual bool showsBoxes() const { return true; }
};

// Messages are read in boxes (a service that shows them), not on the error output.
bool MessagesShownInBoxes();

class IInputService {
public:
    virtual ~IInputService() = default;
    virtual Integer showInputDlg(TInputDlgRequest& request) = 0;
};

// The folder and computer browse dialogs. Each answers False for Cancel; True with the choice in
// the variable.
class IBrowseProvider {
public:
    virtual ~IBrowseProvider() = default;
    // `folder` holds the folder to select when the dialog opens.
    virtual bool selectFolder(const QString& title, const QString& root, QString& folder) = 0;
    // `computerName` holds the computer to select when the dialog opens; a True answer with an
    // empty name means the operator chose an entry without a name.
    virtual bool selectComputer(const QString& title, QString& computerName) = 0;
};

// Install (or, with nullptr, remove) a service. The caller keeps ownership and removes it before
// destroying it. Each returns the service it replaced.
IMessageService* SetMessageService(IMessageService* service);
IInputService* SetInputService(IInputService* service);
IBrowseProvider* SetBrowseProvider(IBrowseProvider* provider);
IMessageService* MessageService();
IInputService* InputService();
IBrowseProvider* BrowseProvider();
