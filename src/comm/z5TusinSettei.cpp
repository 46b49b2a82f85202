// The communication settings dialog.
#include "comm/z5TusinSettei.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <ifaddrs.h>
#include <net/if.h>

#include <typeinfo>

#include "comm/z5DataTusin.h"
#include "controls/xCheckBox.h"
#include "controls/xEdit.h"
#include "controls/xMaskEdit.h"
#include "controls/xRadioButton.h"
#include "controls/z5HtmlHelp.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "platform/ibx/ibx.h"
#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;

namespace {

// Shared by all dialogs of the process. While it is set, btnKyouyuClick calls it in place of the
// form's own slot selection.
TfrmTusinSettei::TSentakuHook g_sentakuHook;

const QString kAreaNone = QStringLiteral("領域選択：　　 No. --");
const QString kIdRule = QStringLiteral("通信ＩＤを設定する場合はスペース無しの英数12桁で入力して下さい。(-を含めると14桁)");
const QString kPasswordRule = QStringLiteral("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。");

// U+3000 is the full-width space that Japanese input produces.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QChar(0x3000); }

QString withoutBlanks(const QString& s) {
    QString out;
    for (QChar c : s)
        if (!isBlank(c)) out += c;
    return out;
}

// The first line with the name decides, whatever the case of its letters. "SyoriType=5" gives 5;
// "SyoriType" alone or "SyoriType=abc" gives def but still counts as present, and later lines of
// the same name are not looked at.
Integer optionInt(const QStringList& lines, const QString& name, Integer def, bool* present = nullptr) {
    if (present) *present = false;
    for (const QString& l : lines) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if ((eq < 0 ? l : l.left(eq)).compare(name, Qt::CaseInsensitive) != 0) continue;
        if (present) *present = true;
        bool ok = false;
        const Integer v = eq < 0 ? 0 : l.mid(eq + 1).trimmed().toInt(&ok);
        return ok ? v : def;
    }
    return def;
}

// The characters the ID and password fields take.
bool allowedKey(const QKeyEvent* k) {
    const int key = k->key();
    // These keys may carry control characters as their text, which the character test below would
    // refuse, so they are let through first.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace) return true;
    // With Ctrl held the key alone decides: copy and paste pass, other combinations are refused.
    if (k->modifiers() & Qt::ControlModifier) return key == Qt::Key_C || key == Qt::Key_V;
    const QString t = k->text();
    if (t.isEmpty()) return true; // navigation keys type nothing
    for (QChar c : t) {
        const ushort u = c.unicode();
        // Half-width letters and digits only. A typed dash is refused as well, since the mask of
        // the ID field supplies the dashes.
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
    }
    return true;
}

void info(const QString& text) { ShowMessageText(2, text, {mbOK}); }

// Shows database errors through the common handler and returns true. False means that the error is
// of another kind and the caller has to show it itself, as the catch blocks of loading and saving
// do.
bool dbFailed(const std::exception& e, const QString& AMessage) {
    if (const auto* ib = dynamic_cast<const EIBError*>(&e)) {
        HandleDbError(*ib, QStringLiteral("TUSIN_ID"), AMessage, true);
        return true;
    }
    return false;
}

} // namespace

// Hands back the hook that was set before, so that a caller can put it back when done.
TfrmTusinSettei::TSentakuHook TfrmTusinSettei::SetSentakuHook(TSentakuHook AHook) {
    return std::exchange(g_sentakuHook, std::move(AHook));
}

TfrmTusinSettei::TfrmTusinSettei(QWidget* AParent) : TBSDI(AParent, bsDialog) {
    setObjectName(QStringLiteral("frmTusinSettei"));
    setWindowTitle(QStringLiteral("通信設定"));
    buildScreen();
    FCloudKbn = 0;
    HintArea->setPlainText(QStringLiteral("通信ＩＤとパスワードは通信相手と同一の設定を行います。\r\n"
                                          "この設定は、現在利用中のデータのみ有効となります。"));
    HistAdd = true;
    MenuMin = true;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    AccDefRead = true;
    Position = poScreenCenter;
    InitFlg = true;
}

TfrmTusinSettei::~TfrmTusinSettei() = default;

// Creates the widgets once, with those of the cloud modes hidden. Rows get their places from
// layoutRows, which is called again when a mode needs other positions.
void TfrmTusinSettei::buildScreen() {
    resize(560, 300);
    auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->adjustSize();
        return l;
    };
    Label1 = label(QStringLiteral("通信 ＩＤ:"));
    Label1->setObjectName(QStringLiteral("Label1"));
    txtConID = new TxMaskEdit(this);
    txtConID->setObjectName(QStringLiteral("txtConID"));
    // Three groups of four with dashes at positions 4 and 9. idWithoutDashes cuts the text at just
    // these places, and the length test for a complete ID counts the two dashes, so mask and both
    // must change together.
    txtConID->setEditMask(QStringLiteral("aaaa-aaaa-aaaa;1;_"));
    txtConID->setAttribute(Qt::WA_InputMethodEnabled, false); // input method off
    txtConID->resize(130, 24);
    Label2 = label(QStringLiteral("例： abcd-1234-5678"));
    Label3 = label(QStringLiteral("（英数半角１２桁）"));
    Label4 = label(QStringLiteral("パスワード:"));
    txtConPasswd = new TxEdit(this);
    txtConPasswd->setObjectName(QStringLiteral("txtConPasswd"));
    txtConPasswd->setMaxLength(6);
    // The stored password is loaded into the field: it must not stand there for anyone to read.
    txtConPasswd->setEchoMode(QLineEdit::Password);
    {
        // The Japanese face draws the mask's dots full width: six of them would not fit.
        QFont narrow = txtConPasswd->font();
        narrow.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")});
        // Larger fonts are brought down to 8 points. A font sized in pixels reports -1 here and
        // stays as it is.
        if (narrow.pointSizeF() > 8) narrow.setPointSizeF(8);
        txtConPasswd->setFont(narrow);
    }
    txtConPasswd->setImeMode(imDisable);
    txtConPasswd->resize(64, 24);
    Label6 = label(QStringLiteral("例： ABC123"));
    Label7 = label(QStringLiteral("（英数半角６桁以内）"));

    RadioButton1 = new TxRadioButton(QStringLiteral("クラウドシェアを利用する"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(40, 16, 220, 24);
    RadioButton2 = new TxRadioButton(QStringLiteral("クラウドシェアを利用しない"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(280, 16, 240, 24);
    RadioButton2->setChecked(true);
    Label5 = new QLabel(kAreaNone, this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(55, 196, 200, 24);
    btnKyouyu = new QPushButton(QStringLiteral("クラウドシェア領域を選択"), this);
    btnKyouyu->setObjectName(QStringLiteral("btnKyouyu"));
    btnKyouyu->setGeometry(260, 192, 230, 30);
    btnKyouyu->setAutoDefault(false);
    // Hidden until SetteiYomikomi finds one of the cloud modes, 5 or 6. layoutRows looks at
    // RadioButton1 to tell which height the rows need.
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButton1, RadioButton2, Label5, btnKyouyu}) w->hide();

    CheckBox1 = new TxCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->hide();
    xURLButton = new QPushButton(QStringLiteral("ログイン画面を表示"), this);
    xURLButton->setObjectName(QStringLiteral("xURLButton"));
    xURLButton->hide();

    HintArea = new QPlainTextEdit(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // A click on these buttons does not take the focus from an edit, so the focus-out check in
        // eventFilter does not run for it. F12Click repeats the ID comparison for that reason.
        b->setFocusPolicy(Qt::NoFocus);
        b->resize(110, 30);
        return b;
    };
    ESC = button(QStringLiteral("ESC"), QStringLiteral("ESC:ｷｬﾝｾﾙ"));
    F1 = button(QStringLiteral("F1"), QStringLiteral("F1:ヘルプ"));
    F12 = button(QStringLiteral("F12"), QStringLiteral("F12:閉じる"));
    QObject::connect(ESC, &QPushButton::clicked, this, [this] { ESCClick(); });
    QObject::connect(F1, &QPushButton::clicked, this, [this] { F1Click(); });
    QObject::connect(F12, &QPushButton::clicked, this, [this] { F12Click(); });
    QObject::connect(btnKyouyu, &QPushButton::clicked, this, [this] { btnKyouyuClick(); });
    QObject::connect(xURLButton, &QPushButton::clicked, this, [this] {
        // The address of the login page is a setting; without one the button opens nothing.
        const platform::IniFile ini(QDir(platform::settingsRoot()).filePath(QStringLiteral("communication.ini")));
        const QString page = ini.readString(QStringLiteral("WebService"), QStringLiteral("LoginPage")).trimmed();
        // The network test comes second because it shows a message when it fails; without a page
        // the button stays silent.
        if (!page.isEmpty() && fnInternetKakunin()) QDesktopServices::openUrl(QUrl(page)); // check-sources: outside data roots (a web page)
    });
    txtConID->installEventFilter(this);
    txtConPasswd->installEventFilter(this);
    Child_OKButton = F12;
    HintObject = nullptr;
    layoutRows(75, 61, 148, 150, 280, 150, 217, 24, 18, 46, 24, 84, 80, 109, 84);
}

// The first seven values are x positions, the other eight are y positions. The dialog's height
// follows from them: with pwNote1Top 109 the hint stands at 143, the buttons at 233 and the height
// is 275. With the cloud widgets shown the hint goes 40 below Label5 instead, at 236, and the
// height becomes 368. The width is read, not set, so a caller that wants another width must resize
// first.
void TfrmTusinSettei::layoutRows(int idLabel, int pwLabel, int edit, int idNote1, int idNote2, int pwNote1,
                                 int pwNote2, int idLabelTop, int idEditTop, int idNote1Top, int idNote2Top,
                                 int pwLabelTop, int pwEditTop, int pwNote1Top, int pwNote2Top) {
    Label1->move(idLabel, idLabelTop);
    txtConID->move(edit, idEditTop);
    Label2->move(idNote1, idNote1Top);
    Label3->move(idNote2, idNote2Top);
    Label4->move(pwLabel, pwLabelTop);
    txtConPasswd->move(edit, pwEditTop);
    Label6->move(pwNote1, pwNote1Top);
    Label7->move(pwNote2, pwNote2Top);
    // The hint and the buttons stay below the last row.
    const int hintTop = (RadioButton1->isVisibleTo(this) ? Label5->y() + 40 : pwNote1Top + 34);
    HintArea->setGeometry(12, hintTop, width() - 24, 80);
    const int buttonsTop = hintTop + 90;
    ESC->move(12, buttonsTop);
    F1->move(128, buttonsTop);
    F12->move(width() - 122, buttonsTop);
    resize(width(), buttonsTop + 42);
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

void TfrmTusinSettei::SetOptions(const QStringList& AOptions) {
    FOptions = AOptions;
    // A missing or negative SyoriType leaves the mode set earlier in force.
    const Integer syori = optionInt(AOptions, QStringLiteral("SyoriType"), -1);
    if (syori >= 0) FProcType = syori;
    bool present = false;
    FFormStyle = optionInt(AOptions, QStringLiteral("FormStyle"), 0, &present);
    if (!present) FFormStyle = 0;
    // No frame window here: 0 to 2 give an ordinary dialog, anything else one that stays on top.
    setWindowFlag(Qt::WindowStaysOnTopHint, FFormStyle < 0 || FFormStyle > 2);
}

// Common start of both cloud entries: 0 means go on, 1 that no path was given, 9 that the data is
// in use by another operator.
Integer TfrmTusinSettei::cloudOpening(const QString& SdataPath) {
    if (SdataPath.isEmpty()) return 1;
    // Cancelled is the starting state; F12Click takes it back. A dialog closed in another way
    // therefore counts as cancelled and saves nothing in the cloud modes.
    bCanselB = true;
    bSettei = false;
    HIBPATHDAT = SdataPath;
    if (AppType != mqatSA && DM &&
        DM->AccDatInConnection(1, SysDef.SERVERNAME, HIBPATHDAT, false)) {
        info(QStringLiteral("このデータは他のオペレータが使用中です。 "));
        return 9;
    }
    return 0;
}

// Opens the data itself and closes it after the dialog, so the data must not be connected yet:
// fnDataSetuzoku returns false for an open connection. The outcome is read from bCanselB, not from
// the result of ShowDisplay: 0 when confirmed, 9 when cancelled, refused or not connected.
Integer TfrmTusinSettei::Cloud_Set(const QString& SdataPath) {
    if (const Integer refused = cloudOpening(SdataPath)) return refused;
    if (!fnDataSetuzoku()) {
        // A connection made here is not left behind for the caller.
        if (FDatConnected) fnDataSetudan();
        ShowMessageText(0, QStringLiteral("データに接続できません。"), {mbOK});
        return 9;
    }
    // The slot in force at the start is kept in hSentakugyou, while iSentakugyou follows the
    // user's choice. F12Click compares against the former to tell whether an existing use is being
    // ended.
    hSentakugyou = iSentakugyou = FCLOUD_LINE = AccInf.CLOUD_LINE;
    FProcType = 5;
    FKara = false;
    ShowDisplay(istShowModal);
    FCLOUD_LINE = iSentakugyou;
    fnDataSetudan();
    return bCanselB ? 9 : 0;
}

// Unlike Cloud_Set it neither opens nor closes the data, and it starts with no slot chosen. In
// mode 6 saveSettings does not write CLOUD_LINE; the caller finds the chosen slot in FCLOUD_LINE.
Integer TfrmTusinSettei::Cloud_Set2(const QString& SdataPath) {
    if (const Integer refused = cloudOpening(SdataPath)) return refused;
    hSentakugyou = AccInf.CLOUD_LINE;
    iSentakugyou = 0;
    FProcType = 6;
    FKara = false;
    ShowDisplay(istShowModal);
    FCLOUD_LINE = iSentakugyou;
    return bCanselB ? 9 : 0;
}

// True only when this call has made the connection, read the company data and found the operator's
// defaults. FDatConnected can be true while the result is false, and the caller then has to close
// the connection.
bool TfrmTusinSettei::fnDataSetuzoku() {
    bool result = false;
    FDatConnected = false;
    if (DM && !DM->IBDatabaseDAT.Connected()) {
        FDatConnected = DM->fnAccDatConnected(SysDef.SERVERNAME, HIBPATHDAT, false);
        if (FDatConnected && DM->fnGetAccInfo()) {
            if (DM->fnGetExistsOpeDefSisetu()) {
                result = true;
            } else {
                DisConectyoyaku = true;
            }
        } else {
            ShowMessageText(0, QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "), {mbOK});
            SysDef.IBPATHDAT.clear();
        }
    }
    // Runs whatever the outcome above, so that no transaction on the definition database is left
    // open. A failed commit does not change the result.
    if (DM && DM->IBTransactionDEF.Active()) {
        try {
            DM->IBTransactionDEF.Commit();
        } catch (const std::exception&) {
        }
    }
    return result;
}

// With nothing connected this still counts as success. When an error is thrown, FDatConnected
// keeps its value and the result is false.
bool TfrmTusinSettei::fnDataSetudan() {
    try {
        bool ok = true;
        if (DM && DM->IBDatabaseDAT.Connected()) ok = DM->fnAccDatDisConnected(HIBPATHDAT, false, false, false);
        if (DM && DM->IBTransactionDEF.Active()) DM->IBTransactionDEF.Commit();
        FDatConnected = false;
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

// FProcType must be set before the call, because title, help page, statements and layout depend on
// it. The result is -1 when the opening is refused, 1 for a window that is not modal, and that of
// exec for a modal one.
Integer TfrmTusinSettei::ShowDisplay(TIShowType AShowType) {
    CheckBox1->hide();
    xURLButton->hide();
    // Only the notice is given here; SetteiYomikomi disables the two fields under the same
    // condition.
    if (AppType != mqatSBC && AccInf.CLOUD_LINE > 0 && FProcType == 1)
        info(QStringLiteral("クラウドシェアデータでは、通信ID及びパスワードは変更できません。"));
    const bool cloud = FProcType == 5 || FProcType == 6;
    if (FProcType == 2) {
        setWindowTitle(QStringLiteral("現金出納帳通信設定"));
        HelpFile = QStringLiteral("tsusin08.html");
    } else if (cloud && AppType != mqatSBC) {
        setWindowTitle(QStringLiteral("クラウドシェア設定"));
        HelpFile = QStringLiteral("cloudshare.html");
    } else {
        setWindowTitle(QStringLiteral("通信設定"));
        HelpFile = QStringLiteral("tsusin05.html");
    }
    if (FProcType == 2) {
        // Asked before anything is loaded or shown: data with approved entries refuses the cash
        // book mode altogether.
        if (fnSyouninKakunin()) {
            ShowMessageText(0, QStringLiteral("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。"), {mbOK});
            return -1;
        }
        HintArea->setPlainText(QStringLiteral("現金出納帳用の通信ＩＤとパスワードをセットします。\r\n"
                                              "この設定は、現在利用中のデータのみ有効となります。"));
    }
    if (AShowType != istShowModal) {
        // Closing saves what the edits hold: they must hold the stored settings first.
        if (!FPrepare) SetPrepare(true);
        show();
        return 1;
    }
    const Integer check = fnShowDisplayCheck(AShowType);
    if (check != 1) return -1;
    // A modal opening loads the settings each time, so edits from an earlier showing do not stay
    // in the fields.
    SetPrepare(true);
    return exec();
}

// The stored settings are loaded for either value; AValue only sets the flag that ShowDisplay
// looks at for windows that are not modal.
void TfrmTusinSettei::SetPrepare(bool AValue) {
    FPrepare = AValue;
    SetteiYomikomi();
    FirstTimeFlg = false;
}

// Fills the fields and remembers what they held in FLoadedId and FLoadedPassword. ESCClick puts
// these back, and the ID is compared with them to see whether it was changed. After the loading,
// the mode decides the layout. A failed read is reported and leaves both fields empty, but the
// layout is still made.
void TfrmTusinSettei::SetteiYomikomi() {
    const bool cashBook = FProcType == 2;
    txtConID->clear();
    txtConPasswd->clear();
    FLoadedId.clear();
    FLoadedPassword.clear();
    try {
        if (!DM) throw std::runtime_error("データベースに接続していません。");
        platform::ibx::TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(cashBook ? QStringLiteral("SELECT PASWORD,HOLDER FROM TUSIN_ID  WHERE REC=:REC ")
                          : QStringLiteral("SELECT PASWORD,WEB_HOLDER FROM ACCDEF1  WHERE REC=:REC "));
        q.ParamByName(QStringLiteral("REC")).setInteger(1);
        q.ExecQuery();
        if (!q.Eof()) {
            FLoadedPassword = q.FieldByName(QStringLiteral("PASWORD")).AsString();
            txtConPasswd->setText(FLoadedPassword);
            const QString id =
                withoutBlanks(q.FieldByName(cashBook ? QStringLiteral("HOLDER") : QStringLiteral("WEB_HOLDER")).AsString());
            // Only a complete ID is shown: "abcd12345678" becomes "abcd-1234-5678", while one of
            // any other length leaves the field empty.
            if (id.size() == 12)
                txtConID->setText(id.left(4) + QLatin1Char('-') + id.mid(4, 4) + QLatin1Char('-') + id.mid(8, 4));
        }
        q.Close();
        scope.Commit();
        // Taken from the field and not from the database, so that later comparisons with idText
        // see the same form, with dashes and with blanks for open places.
        FLoadedId = idText();
    } catch (const std::exception& e) {
        if (!dbFailed(e, QStringLiteral("通信設定")))
            pcShowErrorDetail(QStringLiteral("通信設定"), QString::fromUtf8(e.what()), mtError);
        txtConID->clear();
        txtConPasswd->clear();
        FLoadedId = idText();
        FLoadedPassword.clear();
    }
    sHTusinID = FLoadedId;

    if (OemEdition == 1) return;
    if (cashBook) {
        // Before layoutRows, which takes the hint's width and the place of F12 from the dialog's
        // width.
        resize(618, height());
        layoutRows(55, 41, 128, 130, 260, 130, 197, 24, 18, 46, 24, 84, 80, 109, 84);
        return;
    }
    if (FProcType == 5 || FProcType == 6) {
        // Shown before layoutRows is called, because that function reads the visibility of
        // RadioButton1 to leave room for Label5.
        for (QWidget* w : std::initializer_list<QWidget*>{RadioButton1, RadioButton2, Label5, btnKyouyu}) w->show();
        layoutRows(75, 61, 148, 150, 280, 150, 217, 74, 68, 96, 74, 134, 130, 159, 134);
        // Mode 6 starts with slot 0 by design of Cloud_Set2, so the slot number alone would select
        // "not used" there.
        if (iSentakugyou != 0 || FProcType == 6) {
            RadioButton1->setChecked(true);
            RadioButton1->setFocus();
        } else {
            RadioButton2->setChecked(true);
            RadioButton2->setFocus();
        }
        showArea();
        HintArea->setPlainText(QStringLiteral("クラウドシェアを利用する場合は「利用する」を選び、通信IDとパスワードを設定して"
                                              "クラウドシェア領域を選択します。\r\n"
                                              "この設定は、現在利用中のデータのみ有効となります。"));
        return;
    }
    // Reached in the modes other than 2, 5 and 6. A missing or unreadable entry counts as 0.
    try {
        QVariant v;
        ReadAccReg(QStringLiteral("通信設定"), QStringLiteral("クラウド区分"), QStringLiteral("整数"), v, QStringLiteral("0"));
        FCloudKbn = v.toInt();
    } catch (const std::exception&) {
        FCloudKbn = 0;
    }
    CheckBox1->setChecked(FCloudKbn != 0);
    if (AppType != mqatSBC && AccInf.CLOUD_LINE > 0 && FProcType == 1) {
        txtConID->setEnabled(false);
        txtConPasswd->setEnabled(false);
    }
}

void TfrmTusinSettei::showArea() {
    // Slot 0 stands for none chosen and shows the text with dashes in place of a number.
    Label5->setText(iSentakugyou != 0 ? QStringLiteral("領域選択：　　 No. ") + QString::number(iSentakugyou) : kAreaNone);
}

QString TfrmTusinSettei::idText() const {
    // The edit's text as the mask lays it out, the unfilled places as blanks.
    QString t = txtConID->displayText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

// Takes positions 0 to 3, 5 to 8 and 10 to 13, leaving out the dashes, and drops the open places:
// "abcd-1234-5678" gives "abcd12345678", "ab__-1234-____" gives "ab1234". The result can thus be
// shorter than 12, and callers that need a full ID test the length themselves.
QString TfrmTusinSettei::idWithoutDashes() const {
    const QString t = idText();
    return withoutBlanks(t.mid(0, 4) + t.mid(5, 4) + t.mid(10, 4));
}

// ---------------------------------------------------------------------------------------------
// Keys and buttons
// ---------------------------------------------------------------------------------------------

bool TfrmTusinSettei::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtConID || watched == txtConPasswd) {
        // Returning true swallows the key before the field sees it.
        if (event->type() == QEvent::KeyPress && !allowedKey(static_cast<QKeyEvent*>(event))) return true;
        // The message box below moves the focus itself; the flag keeps a focus-out that arrives
        // meanwhile from starting the check again.
        if (event->type() == QEvent::FocusOut && !FLeaving) {
            FLeaving = true;
            if (watched == txtConPasswd) {
                const QString p = txtConPasswd->text();
                // Pasted text does not pass through allowedKey one character at a time, so blanks
                // are looked for when the field is left.
                if (p.contains(QLatin1Char(' ')) || p.contains(QChar(0x3000))) {
                    info(kPasswordRule);
                    // Delayed until control is back in the event loop: a focus set inside the
                    // focus-out handling would be overtaken by the change still under way.
                    QTimer::singleShot(0, txtConPasswd, [this] { txtConPasswd->setFocus(); });
                }
            } else if (idText() != FLoadedId) {
                // A slot belongs to the ID it was chosen under, so an ID that differs from the
                // loaded one drops the choice.
                iSentakugyou = 0;
                Label5->setText(kAreaNone);
            }
            FLeaving = false;
        }
    }
    return TBSDI::eventFilter(watched, event);
}

void TfrmTusinSettei::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    if (Key == VK_ESCAPE) {
        ESCClick();
        // Cleared so that the base class, which is called in any case, does not act on the same
        // key again.
        Key = 0;
    } else if (Key == VK_F1) {
        F1Click();
        Key = 0;
    }
    TBSDI::FormKeyUp(Sender, Key, Shift);
}

void TfrmTusinSettei::ESCClick() {
    // Outside the cloud modes closing always saves, so cancelling works by putting the loaded
    // values back first: the save then writes what was there. In modes 5 and 6 bCanselB makes
    // FormCloseQuery skip the save.
    txtConID->setText(FLoadedId);
    txtConPasswd->setText(FLoadedPassword);
    if (FProcType == 5 || FProcType == 6) bCanselB = true;
    close();
}

void TfrmTusinSettei::F1Click() { OpenHtmlHelp(HelpFile); }

void TfrmTusinSettei::F12Click() {
    if (FProcType == 5 || FProcType == 6) {
        bCanselB = false;
        // The question comes only when a slot was in use at the opening; without one there is
        // nothing to end. The answer no keeps the dialog open.
        if (hSentakugyou != 0 && RadioButton2->isChecked()) {
            if (ShowMessageText(3, QStringLiteral("クラウドシェアを解除します。よろしいですか？"), {mbYes, mbNo}) != mrYes) {
                RadioButton2->setFocus();
                return;
            }
            iSentakugyou = 0;
            FCLOUD_LINE = 0;
        }
        // Catches an ID that was changed without the field losing the focus. Once bSettei is set,
        // btnKyouyuClick has run with the new ID and the slot was chosen under it, so the choice
        // is kept.
        if (!bSettei && idText() != FLoadedId) {
            iSentakugyou = 0;
            Label5->setText(kAreaNone);
        }
    }
    close();
}

// Checks the entries, writes ID and password, then opens the slot selection, which works on the
// data at HIBPATHDAT. A chosen slot is taken over and closes the dialog as F12 would; without a
// choice the dialog stays open.
void TfrmTusinSettei::btnKyouyuClick() {
    if (!RadioButton1->isChecked()) {
        info(QStringLiteral("「クラウドシェアを利用する」を選択してください。"));
        return;
    }
    // 12 characters and two dashes make 14. An open place comes back as a blank and is removed, so
    // "abcd-1234-567_" counts 13 and is refused.
    if (withoutBlanks(idText()).size() != 14) {
        info(kIdRule);
        return;
    }
    if (txtConPasswd->text().trimmed().isEmpty()) {
        info(QStringLiteral("「パスワード」が入力されていません。"));
        return;
    }
    const QString id = idWithoutDashes();
    const QString password = txtConPasswd->text();
    try {
        platform::ibx::TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER WHERE REC=:REC "));
        q.ParamByName(QStringLiteral("PASWORD")).setString(password);
        q.ParamByName(QStringLiteral("WEB_HOLDER")).setString(id);
        q.ParamByName(QStringLiteral("REC")).setInteger(1);
        q.ExecQuery();
        scope.Commit();
        // The copy in memory follows after the commit, so that a failed update does not leave it
        // ahead of the database.
        AccInf.PASWORD = password;
        AccInf.WEB_HOLDER = id;
    } catch (const std::exception& e) {
        if (!dbFailed(e, QStringLiteral("クラウドシェア通信ID")))
            pcShowErrorDetail(QStringLiteral("クラウドシェア通信ID"), QString::fromUtf8(e.what()), mtError);
    }
    bSettei = true;
    FCloudS = std::make_unique<TfmDataTusin>();
    try {
        if (g_sentakuHook) {
            // The form has its own numbering for these modes: 6 becomes 26 and 5 becomes 25. Both
            // lie above the limit of 20 from which it treats a slot as a cloud slot.
            FCloudS->FProcType = FProcType == 6 ? 26 : 25;
            g_sentakuHook(*FCloudS, FProcType);
        } else if (FProcType == 6) {
            FCloudS->Cloud_Sentaku2(HIBPATHDAT);
        } else {
            FCloudS->Cloud_Sentaku(HIBPATHDAT);
        }
        // Read into locals because the form is destroyed before F12Click runs.
        const bool chosen = FCloudS->FSentaku;
        const bool empty = FCloudS->FShogou.trimmed().isEmpty();
        if (chosen) {
            iSentakugyou = FCloudS->FiLine;
            FCLOUD_LINE = FCloudS->FiLine;
            FKara = empty;
            showArea();
        } else {
            FKara = empty;
        }
        FCloudS.reset();
        if (chosen) F12Click();
    } catch (...) {
        // The form must not outlive the failed selection; the error itself goes on to the caller.
        FCloudS.reset();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------------------------

void TfrmTusinSettei::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    TBSDI::closeEvent(e);
}

// Saving is part of closing and happens here, except for a cancelled cloud mode. The result of
// saveSettings is not used: it has shown its own message when it failed, and the window closes all
// the same.
bool TfrmTusinSettei::FormCloseQuery() {
    const bool cloud = FProcType == 5 || FProcType == 6;
    if (!(cloud && bCanselB)) saveSettings();
    return true;
}

// Writes row 1 of the table that fits the mode: TUSIN_ID for the cash book mode 2, ACCDEF1 for the
// others, with CLOUD_LINE added in mode 5 only. The ID is stored without dashes. AccInf is brought
// in line after the commit, and false means that an error was thrown and shown.
bool TfrmTusinSettei::saveSettings() {
    const QString id = idWithoutDashes();
    const QString password = txtConPasswd->text();
    try {
        if (!DM) throw std::runtime_error("データベースに接続していません。");
        platform::ibx::TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        if (FProcType == 2) {
            q.SetSQL(QStringLiteral("UPDATE TUSIN_ID SET PASWORD=:PASWORD,HOLDER=:HOLDER WHERE REC=:REC "));
            q.ParamByName(QStringLiteral("HOLDER")).setString(id.trimmed());
        } else if (FProcType == 5) {
            // Choosing not to use the cloud wins over a slot still held from before: it is set to
            // 0 here, ahead of the parameter that stores it.
            if (!RadioButton1->isChecked()) {
                iSentakugyou = 0;
                FCLOUD_LINE = 0;
                FKara = true;
            }
            q.SetSQL(QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER,CLOUD_LINE=:CLOUD_LINE WHERE REC=:REC "));
            q.ParamByName(QStringLiteral("WEB_HOLDER")).setString(id);
            q.ParamByName(QStringLiteral("CLOUD_LINE")).setInteger(iSentakugyou);
        } else {
            q.SetSQL(QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER WHERE REC=:REC "));
            q.ParamByName(QStringLiteral("WEB_HOLDER")).setString(id);
        }
        // All three statements name these two parameters, so they are set once after the branches.
        q.ParamByName(QStringLiteral("PASWORD")).setString(password);
        q.ParamByName(QStringLiteral("REC")).setInteger(1);
        q.ExecQuery();
        scope.Commit();
        if (FProcType == 2) {
            AccInf.WEB_HOLDER2[1] = id.trimmed();
            AccInf.PASWORD2[1] = password;
        } else {
            AccInf.WEB_HOLDER = id;
            AccInf.PASWORD = password;
            if (FProcType == 5) AccInf.CLOUD_LINE = iSentakugyou;
        }
        // Only mode 1 keeps this entry, the counterpart of the read in SetteiYomikomi, which an
        // OemEdition of 1 skips too. It is written after the commit, so an error here leaves the
        // database row changed.
        if (FProcType == 1 && OemEdition != 1)
            WriteAccReg(QStringLiteral("通信設定"), QStringLiteral("クラウド区分"), QStringLiteral("整数"),
                        CheckBox1->isChecked() ? 1 : 0);
        return true;
    } catch (const std::exception& e) {
        if (!dbFailed(e, QStringLiteral("クラウドシェア通信設定")))
            pcShowErrorDetail(QStringLiteral("クラウドシェア通信設定"), QString::fromUtf8(e.what()), mtError);
        return false;
    }
}

// Each question answered with anything but yes sets caNone, which keeps the window open, and
// returns before the base class is reached. In mode 6 the missing slot is asked about first, then
// in every mode an incomplete ID.
void TfrmTusinSettei::FormClose(QObject* Sender, TCloseAction& Action) {
    if (FProcType == 6 && iSentakugyou == 0 &&
        ShowMessageText(3, QStringLiteral("クラウドシェア領域を選択してください。\r\n選択せずに、画面を閉じますか？"),
                        {mbYes, mbNo}) != mrYes) {
        Action = caNone;
        return;
    }
    if (withoutBlanks(idText()).size() != 14 &&
        ShowMessageText(3, kIdRule + QStringLiteral("\r\n通信ＩＤが設定されていないため中継サーバーを使ったデータの送受信はできません。\r\n"
                                                   "通信設定を終了しますか？"),
                        {mbYes, mbNo}) != mrYes) {
        Action = caNone;
        return;
    }
    TBSDI::FormClose(Sender, Action);
    // The cloud modes' callers read the outcome after the close.
    if (FProcType == 5 || FProcType == 6) Action = caHide;
}

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------

bool TfrmTusinSettei::fnSyouninKakunin() {
    // Read on a connection of the dialog's own, so the shared company transaction is not touched.
    TfmDataTusin probe;
    return probe.IsSyouninSiwakeAri();
}

// Looks only at the machine's own network interfaces and contacts no server: one that is up and
// running, has an address and is not the loopback is enough. When the list cannot be read, that
// counts as not connected.
bool TfrmTusinSettei::fnInternetKakunin() {
    bool connected = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next)
            if (a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK))
                connected = true;
        // The list belongs to the caller after a successful getifaddrs and has to be given back.
        freeifaddrs(list);
    }
    if (!connected) ShowMessageText(0, QStringLiteral("インターネットに接続されていません。"), {mbOK});
    return connected;
}
