/*
 * Runs the logon dialog, checks an operator against the system database and records the outcome in
 * SysDef. FOkAction decides which of three handlers the OK button runs: the ordinary logon, the
 * connection-only logon or the password confirmation for ProductKind 1 to 3. Each handler reads
 * the database settings, connects, calls the logon procedure and goes on to accepted or confirmed,
 * the two places that close the dialog with success. An exception from that call ends in
 * logonCallFailed, which rejects the dialog. SetProcType switches the mode and lays the form out
 * again, and belongs before showing because showEvent picks the focus from the mode.
 */
#include "app/Logon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>

#include "app/AppIniCreate.h"
#include "app/AppStartup.h"
#include "app/ShellHeader.h"
#include "app/z5UpPassword.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "platform/ibx/ibx.h"

namespace {

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;

// These two sizes are used as they stand, while the row, box and button heights in arrange go
// through scaled.
constexpr int HeaderHeight = 64;
constexpr int FormWidth = 384;
// The system operator of the connection-only logon.
constexpr Integer SystemOperatorCode = 9999;

const QString MsgWrongCode =
    QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
const QString MsgWrongPassword = QStringLiteral("パスワードが違います。\r正しいパスワードを入力して下さい。");
const QString MsgLoggedOnElsewhere =
    QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");
const QString MsgIniRead = QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。");

void errorBox(const QString& text) { ShowMessageText(1, text, {mbOK}); }

int scaled(int size) { return fnScaleDPI(size, 96, 96); }

} // namespace

TLogonBox::TLogonBox(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("ログイン"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    QFrame* header = MakeDialogHeader(this, FormWidth, HeaderHeight);
    Label1 = new QLabel(header);
    Label1->setGeometry(56, 6, 320, 18);
    Label2 = new QLabel(header);
    Label2->setGeometry(56, 24, 320, 18);
    Label3 = new QLabel(header);
    Label3->setGeometry(56, 42, 320, 18);

    GroupBox1 = new QGroupBox(this);
    lblOpCode = new QLabel(QStringLiteral("コード:"), GroupBox1);
    txtOpCode = new QLineEdit(GroupBox1);
    // Nine digits reach at most 999999999, which still fits an int, so the conversion in
    // OKBtnClick cannot overflow.
    txtOpCode->setMaxLength(9);
    lblPassword = new QLabel(QStringLiteral("パスワード:"), GroupBox1);
    txtPassword = new QLineEdit(GroupBox1);
    txtPassword->setMaxLength(16);
    txtPassword->setEchoMode(QLineEdit::Password);
    lblGroupID = new QLabel(QStringLiteral("グループ:"), GroupBox1);
    txtGroupID = new QLineEdit(GroupBox1);
    txtGroupID->setMaxLength(16);
    txtGroupID->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {txtOpCode, txtPassword, txtGroupID}) {
        // Text composed in an input method does not arrive as plain key presses, so it would get
        // past the digit check in eventFilter.
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
    }

    GroupBox2 = new QGroupBox(this);
    btnSA = new QRadioButton(QStringLiteral("スタンドアロン"), GroupBox2);
    btnSA->setGeometry(16, 14, 170, 22);
    btnSA->setToolTip(QStringLiteral("このコンピュータで管理しているデータを処理します。"));
    btnCS = new QRadioButton(QStringLiteral("クライアント(C/S)"), GroupBox2);
    btnCS->setGeometry(16, 40, 170, 22);
    btnCS->setToolTip(QStringLiteral("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    btnServerSettei = new QPushButton(QStringLiteral("サーバー設定"), GroupBox2);
    btnServerSettei->setGeometry(210, 26, 130, 28);
    btnServerSettei->setToolTip(QStringLiteral("データサーバーの情報を設定します。"));

    btnUpPassword = new QPushButton(QStringLiteral("パスワードを変更 "), this);
    // Stays hidden unless the confirmation mode below turns it on for ProductKind 2 or 3.
    btnUpPassword->setVisible(false);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    // A focused button takes Enter; the fields' own Enter handling (below) never reaches a
    // default button, so no button presses itself from a field.
    for (QPushButton* b : {btnUpPassword, OKBtn, CancelBtn, btnServerSettei}) b->setAutoDefault(true);
    // Otherwise the dialog would make the first button in the focus chain ([サーバー設定]) its
    // default.
    OKBtn->setDefault(true);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The action is looked up at the moment of the click, so a later SetProcType takes effect
    // without a new connection.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        switch (FOkAction) {
        case OkAction::AppType: AppTypeOKClick(); break;
        case OkAction::PasswordConfirm: PasswordConfirmOKClick(); break;
        case OkAction::Logon: OKBtnClick(); break;
        }
    });
    // Changing the choice toggles both buttons and runs the handler twice. That does no harm, as
    // it derives everything from the state of btnCS.
    connect(btnSA, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    connect(btnCS, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    connect(btnServerSettei, &QPushButton::clicked, this, [this] { btnServerSetteiClick(); });
    connect(btnUpPassword, &QPushButton::clicked, this, [this] { btnUpPasswordClick(); });

    Label1->setText(QStringLiteral("%1 を利用するには").arg(SysDef.AppName));
    Label3->clear();
    // Created without a parent, so the unique_ptr is its sole owner and the key filter installed
    // below does not cover its controls.
    FAppIniCreateBox = std::make_unique<TAppIniCreateBox>(nullptr);
    // FConfirmMode and FGroup have to be settled before arrange, which derives the visible rows
    // and the heading from them.
    FConfirmMode = ProductKind >= 1 && ProductKind <= 3;
    if (FConfirmMode) {
        // Only the system operator's password is confirmed.
        FSystemLoginCode = ProductKind == 3 ? 2 : 1;
        setWindowTitle(QStringLiteral("パスワードの確認"));
        FShowAppType = false;
        btnUpPassword->setVisible(ProductKind == 2 || ProductKind == 3);
        btnSA->setChecked(true);
        btnSAClick();
        // The result is not looked at here; showEvent tests the path for ProductKind 2 and 3, and
        // PasswordConfirmOKClick reads the settings again and reports a failure.
        GetDataBaseInfo(0);
        FOkAction = OkAction::PasswordConfirm;
    } else {
        FGroup = AppType == mqatSBC && SysDef.GROUP;
        // Anything but zero from the ini file brings back client/server as the preset choice.
        if (GetConStateIniFile() != 0)
            btnCS->setChecked(true);
        else
            btnSA->setChecked(true);
        btnSAClick();
        if (AppType == mqatSBC) {
            // There is nothing to choose under mqatSBC: the box is hidden and GetConType answers 2
            // whichever button is checked.
            FShowAppType = false;
            btnSA->setChecked(true);
        }
        FOkAction = OkAction::Logon;
    }
    // Has to run before the first show, since it gives the rows, boxes and buttons their places
    // and the dialog its fixed size.
    arrange();
    // Key preview: F12 reaches the dialog from whichever control has the focus.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    FInitFlg = true;
}

// Defined here, where the types of the two owned dialogs are complete, as unique_ptr needs that to
// delete them.
TLogonBox::~TLogonBox() = default;

void TLogonBox::setClientHeight(int AHeight) { setFixedSize(FormWidth, AHeight); }

// Places the visible rows and boxes one below the other: the full logon has the code, password
// and (in group operation) group rows above the connection box; the connection-only logon puts
// the connection box first and keeps only the password row, which the system operator must
// type; the password confirmation has the password row alone.
void TLogonBox::arrange() {
    // In both of these modes the operator code is fixed by the program, so asking for it would be
    // pointless.
    const bool passwordOnly = FConfirmMode || FProcType == 2;
    // The header asks for what the rows below ask for.
    if (passwordOnly)
        Label2->setText(QStringLiteral("パスワードを入力して下さい。"));
    else
        Label2->setText(FGroup ? QStringLiteral("グループ、オペレータコードとパスワードを入力して下さい。")
                               : QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
    const bool codeRow = !passwordOnly;
    const bool groupRow = FGroup && !passwordOnly;
    lblOpCode->setVisible(codeRow);
    txtOpCode->setVisible(codeRow);
    lblGroupID->setVisible(groupRow);
    txtGroupID->setVisible(groupRow);
    int row = 0;
    // The lambda advances row by reference, so the order of the calls below is the order on the
    // screen and a hidden row takes up no space. Before scaling, three rows sit at 16, 44 and 72.
    const auto place = [&row](QLabel* label, QLineEdit* edit, int width) {
        label->setGeometry(16, scaled(16 + 28 * row), 90, scaled(22));
        edit->setGeometry(110, scaled(16 + 28 * row), width, scaled(24));
        ++row;
    };
    if (codeRow) place(lblOpCode, txtOpCode, 120);
    place(lblPassword, txtPassword, 160);
    if (groupRow) place(lblGroupID, txtGroupID, 160);
    // Before scaling, one row gives a height of 48, two rows give 76 and three give 104.
    const int box1Height = scaled(16 + 28 * row + 4);
    const int box2Height = scaled(68);
    GroupBox1->setVisible(true);
    GroupBox2->setVisible(FShowAppType);
    // If scaled returned its argument unchanged, a logon with two rows and the connection box
    // would put GroupBox1 at 68 with height 76, GroupBox2 at 154 with height 68, the buttons at
    // 234, and make the dialog 274 high.
    int top = HeaderHeight + scaled(4);
    // FShowAppType needs no test in this branch, because SetProcType sets it before it calls
    // arrange.
    if (FProcType == 2) {
        GroupBox2->setGeometry(8, top, FormWidth - 16, box2Height);
        top += box2Height + scaled(10);
        GroupBox1->setGeometry(8, top, FormWidth - 16, box1Height);
        top += box1Height;
    } else {
        GroupBox1->setGeometry(8, top, FormWidth - 16, box1Height);
        top += box1Height;
        // With the box hidden, its gap of 10 goes too and the buttons move up.
        if (FShowAppType) {
            GroupBox2->setGeometry(8, top + scaled(10), FormWidth - 16, box2Height);
            top += scaled(10) + box2Height;
        }
    }
    const int buttonsTop = top + scaled(12);
    CancelBtn->setGeometry(FormWidth - 96, buttonsTop, 88, scaled(28));
    OKBtn->setGeometry(FormWidth - 190, buttonsTop, 88, scaled(28));
    btnUpPassword->setGeometry(8, buttonsTop, 150, scaled(28));
    setClientHeight(buttonsTop + scaled(40));
}

void TLogonBox::SetProcType(Integer AValue) {
    // Passing the current value keeps the layout and the OK action as they are, so it does not
    // bring up the connection box either.
    if (AValue == FProcType) return;
    FProcType = AValue;
    FShowAppType = true;
    FOkAction = ProductKind != 0 ? OkAction::PasswordConfirm : OkAction::Logon;
    // This comes after the general choice because type 2 takes the connection-only logon whatever
    // ProductKind is.
    if (AValue == 2) FOkAction = OkAction::AppType;
    arrange();
}

// Binds the dialog to one kind of connection: the other choice is disabled and the permitted one
// checked. If that changes the check mark, the toggled signal runs btnSAClick, which brings
// AppType into line.
void TLogonBox::FixAppType(Integer AAppType) {
    btnSA->setEnabled(AAppType == 0);
    btnCS->setEnabled(AAppType != 0);
    btnServerSettei->setEnabled(AAppType != 0);
    (AAppType != 0 ? btnCS : btnSA)->setChecked(true);
}

// The result is 0 for standalone, 1 for client/server and 2 for mqatSBC. The same number selects
// the settings in readConnection and is stored by accepted.
Integer TLogonBox::GetConType() const {
    if (AppType == mqatSBC) return 2;
    return btnCS->isChecked() ? 1 : 0;
}

void TLogonBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    btnServerSettei->setEnabled(btnCS->isChecked());
    if (FConfirmMode && (ProductKind == 2 || ProductKind == 3)) {
        // Without a database path no password can be read or changed, so OK and the password
        // button are disabled and the focus goes to Cancel.
        if (SysDef.IBPATHDEF.isEmpty()) {
            errorBox(QStringLiteral("設定ファイルからデータベース情報の取得に失敗しました。"));
            OKBtn->setEnabled(false);
            btnUpPassword->setEnabled(false);
            CancelBtn->setFocus();
            activateWindow();
            raise();
            return;
        }
        // Fills FNowPassword, which btnUpPasswordClick later hands to the change dialog. OK stays
        // disabled until a password is known to exist.
        FPasswordEntry = GetEntryPassword(FSystemLoginCode, FNowPassword);
        OKBtn->setEnabled(FPasswordEntry);
        // No password yet: the operator sets one first, once the dialog stands on the screen.
        if (!FPasswordEntry) QTimer::singleShot(0, this, [this] { btnUpPasswordClick(); });
    }
    // The focus goes to a field that arrange has left visible; in group operation the group comes
    // first although its row is the last.
    if (FProcType == 2 || FConfirmMode)
        txtPassword->setFocus();
    else if (FGroup)
        txtGroupID->setFocus();
    else
        txtOpCode->setFocus();
    activateWindow();
    raise();
}

bool TLogonBox::eventFilter(QObject* watched, QEvent* event) {
    // F12 acts on release and the event is consumed here, so it does not travel on to
    // keyReleaseEvent and press OK a second time.
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12) {
        pressOkByKey();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The code and group fields take digits only.
        if ((watched == txtOpCode || watched == txtGroupID) && !key->text().isEmpty() && !enter &&
            key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Tab) {
            // Only printable characters other than 0 to 9 are swallowed. Control characters such
            // as those of Ctrl+C and Ctrl+V pass, so pasted text can still hold letters, and
            // OKBtnClick therefore checks the conversion itself.
            const QChar c = key->text().at(0);
            if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c.isPrint()) return true;
        }
        // Enter in the password field moves to OK without pressing it; a second Enter then presses
        // the focused button. Returning true keeps the dialog from seeing the first one.
        if (enter && watched == txtPassword) {
            // A move by the keyboard: the window then draws the focus ring on the button.
            setAttribute(Qt::WA_KeyboardFocusChange);
            OKBtn->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (enter && (watched == txtOpCode || watched == txtGroupID)) {
            focusNextChild();
            return true;
        }
        // Enter on a choice of connection chooses nothing else.
        if (enter && (watched == btnSA || watched == btnCS)) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Serves the case where the dialog itself holds the focus, as the filter is installed on its child
// widgets and not on the dialog.
void TLogonBox::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F12) {
        e->accept();
        pressOkByKey();
        return;
    }
    QDialog::keyReleaseEvent(e);
}

void TLogonBox::pressOkByKey() {
    // While OK is disabled, for instance before a first password is set, F12 does nothing.
    if (OKBtn->isEnabled()) OKBtn->click();
}

void TLogonBox::btnSAClick() {
    // Under mqatSBC the radio buttons must not overwrite AppType, which would change the
    // connection type and the server checks.
    if (AppType == mqatSBC) return;
    AppType = btnCS->isChecked() ? mqatCS : mqatSA;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::btnServerSetteiClick() {
    if (FAppIniCreateBox && FAppIniCreateBox->InitFlg()) FAppIniCreateBox->exec();
}

bool TLogonBox::readConnection(Integer AConType) {
    // Zero means that the settings could not be read. The operator has been told by the time false
    // is returned, so callers simply stop.
    if (GetDataBaseInfoIniFile(AConType) != 0) return true;
    errorBox(MsgIniRead);
    return false;
}

bool TLogonBox::checkServerSettings() {
    // Standalone operation passes without a check, as it has no server name or path to enter.
    if (AppType != mqatCS && AppType != mqatSBC) return true;
    const QString hint = AppType == mqatCS ? QStringLiteral("[サーバー設定]ボタンを押して正しい情報を入力して下さい。")
                                           : QStringLiteral("[データサーバーの設定]を起動し正しい情報を入力して下さい。");
    if (SysDef.SERVERNAME.isEmpty()) {
        errorBox(QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r") + hint);
        return false;
    }
    if (SysDef.IBPATHDEF.isEmpty()) {
        errorBox(QStringLiteral("データサーバー上のデータパスが設定されていません。\r") + hint);
        return false;
    }
    return true;
}

// Returns true once the connection is open. Database errors are shown here and turned into false,
// so the callers need no handler around this call.
bool TLogonBox::ConnectSystemDatabase() {
    const QString failed = QStringLiteral("財務システムデータベースの接続処理に失敗しました。");
    try {
        // A connection left from an earlier attempt is dropped first, so a changed server setting
        // takes effect on the next press of OK.
        DM->IBDatabaseDEF.Close();
        DM->fnAccDefConnected(SysDef.SERVERNAME, false);
        return DM->IBDatabaseDEF.Connected();
    } catch (const EIBError& e) {
        InitMessage2InfoRec(2, FMessageInfoRec);
        FMessageInfoRec.Caption[0].Text = failed;
        FMessageInfoRec.Caption[1].Text = QStringLiteral("[例外内容]");
        FMessageInfoRec.Caption[2].Text = QStringLiteral("(IBXエラーコード:%1) %2")
                                              .arg(e.IBErrorCode())
                                              .arg(fnGetFbErrorText(e.IBErrorCode(), e.SQLCode()));
        // For these two codes a list of likely causes replaces the raw error text. Each list has
        // at least three lines, so the three captions set above are all overwritten.
        if (e.IBErrorCode() == EIBError::isc_io_error || e.IBErrorCode() == EIBError::isc_network_error) {
            InitMessage2InfoRec(2, FMessageInfoRec);
            QStringList lines{QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。")};
            // The advice follows AppType: file problems for standalone, service, settings and
            // firewall for client/server, and in the last branch the solution's own state as well.
            if (AppType == mqatSA) {
                if (FProcType == 1)
                    lines << QStringLiteral("１）財務アプリケーションがインストールされていない。")
                          << QStringLiteral("２）データファイルが見つからない。")
                          << QStringLiteral("３）別のプロセスがデータファイルを使用中。");
                else
                    lines << QStringLiteral("１）データファイルが見つからない。") << QStringLiteral("２）別のプロセスがデータファイルを使用中。");
            } else if (AppType == mqatCS) {
                lines << QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
                      << QStringLiteral("２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
                      << QStringLiteral("３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                        "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
            } else {
                lines << QStringLiteral("１）%1ソリューションが正常に動作しているか確認して下さい。").arg(SbcSolutionName(SbcSolution))
                      << QStringLiteral("２）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
                      << QStringLiteral("３）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
                      << QStringLiteral("４）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                        "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
            }
            // Lines beyond the capacity of the message record are dropped instead of being written
            // past its end.
            for (int i = 0; i < lines.size() && i < Message2LineCount; ++i) FMessageInfoRec.Caption[i].Text = lines.at(i);
        }
        ShowMessageBox2(FMessageInfoRec);
    } catch (const std::exception& e) {
        InitMessage2InfoRec(2, FMessageInfoRec);
        FMessageInfoRec.Caption[0].Text = failed;
        FMessageInfoRec.Caption[1].Text = QStringLiteral("[例外内容]");
        FMessageInfoRec.Caption[2].Text = QString::fromLocal8Bit(e.what());
        ShowMessageBox2(FMessageInfoRec);
    }
    return false;
}

// Finishes a logon that the procedure has granted. If pcApplyLogon refuses, the dialog stays open
// for another try and the connection type is not stored.
void TLogonBox::accepted(Integer ALoginCode, Integer AJobLevel, Integer AConType) {
    if (!pcApplyLogon(*DM, ALoginCode, AJobLevel)) {
        errorBox(MsgWrongCode);
        txtOpCode->setFocus();
        return;
    }
    if (FOkAction == OkAction::AppType) {
        // Set after pcApplyLogon, so these values stand for the connection-only logon whatever
        // that call put there.
        SysDef.OPLevel = 9;
        SysDef.OPMyNumberAdm = false;
        SysDef.OPSyouninsya = false;
    }
    QString error;
    // The logon stands even when the connection type cannot be remembered; the operator is told.
    if (!SetConStateIniFile(AConType, &error)) errorBox(QStringLiteral("設定ファイルを保存できませんでした。\r%1").arg(error));
    accept();
}

void TLogonBox::OKBtnClick() {
    // An early return below leaves the result at Rejected; accept is reached only through
    // accepted.
    setResult(QDialog::Rejected);
    const Integer conType = GetConType();
    if (!readConnection(conType)) return;
    if (SysDef.GROUP) {
        bool ok = false;
        const qlonglong group = txtGroupID->text().toLongLong(&ok);
        // A group that is not a number or lies outside 0 to 99999 counts as group 0: 123 stays
        // 123, while 100000 and an empty field both give 0.
        SysDef.GROUPID = ok && group >= 0 && group <= 99999 ? Integer(group) : 0;
    }
    bool ok = false;
    Integer code = txtOpCode->text().toInt(&ok);
    if (!ok) code = 0;
    // Codes below 10 are refused before any connection is made. This covers codes 1 and 2, which
    // the password confirmation uses, and also the 0 that stands for text that is no number.
    if (code < 10) {
        errorBox(MsgWrongCode);
        txtOpCode->setFocus();
        return;
    }
    // The order matters: an empty server name or path is reported with a hint where to enter it,
    // before a connection attempt could fail with a general error.
    if (!checkServerSettings() || !ConnectSystemDatabase()) return;
    try {
        const TLogonAnswer answer = fnCallLogonProcedure(*DM, code, txtPassword->text());
        // Answers 0 and 1 both count as a granted logon. After -3 or -1 the dialog stays open, and
        // for -1 the focus returns to the code.
        switch (answer.NUM) {
        case -3:
            errorBox(MsgLoggedOnElsewhere);
            break;
        case -1:
            errorBox(MsgWrongCode);
            txtOpCode->setFocus();
            break;
        case 0:
        case 1: accepted(answer.LOGINCODE, answer.JOBLEVEL, conType); break;
        default: break;
        }
    } catch (...) {
        logonCallFailed(QStringLiteral("TLogonBox.OKBtnClick"),
                        QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SysDef.AppName));
    }
}

// Must be called from inside a catch block: it rethrows the current exception to sort it by type,
// and a bare throw with none in flight ends the program.
void TLogonBox::logonCallFailed(const QString& APlace, const QString& AText) {
    // Tells this rejection apart from the operator's own cancel, which leaves the flag alone.
    FFailed = true;
    try {
        throw;
    } catch (const EIBError& e) {
        HandleDbError(e, APlace, QString(), true);
        errorBox(AText);
    } catch (const std::exception& e) {
        pcShowErrorDetail(AText, QString::fromLocal8Bit(e.what()), mtError);
    } catch (...) {
        errorBox(AText);
    }
    // Unlike a wrong password, an exception closes the dialog, in line with the text announcing
    // that the program will end.
    reject();
}

void TLogonBox::AppTypeOKClick() {
    setResult(QDialog::Rejected);
    // The group and code fields are not read in this mode, since their rows are hidden and the
    // operator code is a constant.
    const Integer conType = GetConType();
    if (!readConnection(conType)) return;
    if (!checkServerSettings() || !ConnectSystemDatabase()) return;
    // The system operator logs on through the logon procedure with the typed password, like
    // every other operator.
    try {
        const TLogonAnswer answer = fnCallLogonProcedure(*DM, SystemOperatorCode, txtPassword->text());
        if (answer.NUM == 0 || answer.NUM == 1)
            accepted(SystemOperatorCode, 9, conType);
        else if (answer.NUM == -3)
            errorBox(MsgLoggedOnElsewhere);
        else if (answer.NUM == -1) {
            errorBox(MsgWrongPassword);
            txtPassword->setFocus();
        }
    } catch (...) {
        logonCallFailed(QStringLiteral("TLogonBox.AppTypeOKClick"),
                        QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SysDef.AppName));
    }
}

// ---------------------------------------------------------------------------------------------
// Password confirmation of the sibling programs
// ---------------------------------------------------------------------------------------------

bool TLogonBox::reconnectForPassword() {
    // Any open connection is closed first, so the password functions start from a new one made
    // with the current server name.
    DM->IBDatabaseDEF.Close();
    if (DM->fnAccDefConnected(SysDef.SERVERNAME, true)) return true;
    errorBox(QStringLiteral("システムデータベースの接続処理に失敗しました。\riniファイルの情報が正しいか確認してください。"));
    return false;
}

// Reads the stored password of a system operator and returns whether there is one. Kinds other
// than 2 and 3 answer true without touching the database or APassword.
bool TLogonBox::GetEntryPassword(Integer ACode, QString& APassword) {
    if (ProductKind != 2 && ProductKind != 3) return true;
    if (ACode == 0) return false;
    auto& tr = DM->IBTransactionDEF;
    try {
        if (!reconnectForPassword()) return false;
        platform::ibx::TransactionScope scope(tr);
        {
            // The inner block destroys the query before the commit, so no statement is still open
            // when the transaction ends.
            TIBSQL q(&DM->IBDatabaseDEF, &tr);
            q.SetSQL(QStringLiteral("SELECT PASWORD FROM OPERATOR\n"
                                    "WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
            q.ParamByName(QStringLiteral("OPCODE")).setInteger(ACode);
            q.ExecQuery();
            // Without a matching row APassword keeps the value it came in with, and the return
            // value is judged on that.
            if (!q.Eof()) APassword = q.FieldByName(QStringLiteral("PASWORD")).AsString();
        }
        scope.Commit();
        // The connection is closed again only after the commit; the logon itself opens its own in
        // ConnectSystemDatabase.
        DM->IBDatabaseDEF.Close();
        return !APassword.isEmpty();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TLogonBox.GetEntryPassword"), QString(), true);
    } catch (const std::exception&) {
    }
    // Both handlers fall through to this message, while the successful path has already returned
    // inside the try block.
    errorBox(QStringLiteral("パスワードの確認処理に失敗しました。"));
    return false;
}

// Stores the password for the operator of the current group, creating the row if it does not exist
// yet. ProductKind 1 reports success without writing, and code 0 is refused.
bool TLogonBox::UpdatePassword(Integer ACode, const QString& APassword) {
    if (ProductKind == 1) return true;
    if (ACode == 0) return false;
    // Kind 0 reads the settings for the connection chosen on the form first; for the confirmation
    // kinds the constructor has already requested them.
    if (ProductKind == 0 && !readConnection(GetConType())) return false;
    auto& tr = DM->IBTransactionDEF;
    try {
        if (!reconnectForPassword()) return false;
        platform::ibx::TransactionScope scope(tr);
        // The count, the update and the insert name their key parameters alike, so one helper
        // binds them all and they address the same row.
        const auto bindKey = [ACode](TIBSQL& q) {
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
            q.ParamByName(QStringLiteral("OPCODE")).setInteger(ACode);
        };
        Integer count = 0;
        {
            TIBSQL q(&DM->IBDatabaseDEF, &tr);
            q.SetSQL(QStringLiteral("SELECT COUNT(GROUPID) AS RECCNT FROM OPERATOR\n"
                                    "WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
            bindKey(q);
            q.ExecQuery();
            if (!q.Eof()) count = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        }
        TIBSQL q(&DM->IBDatabaseDEF, &tr);
        // The count picks the statement: one or more rows lead to the update, none to the insert.
        // Both run in the transaction that did the counting.
        if (count > 0) {
            q.SetSQL(QStringLiteral("UPDATE OPERATOR SET PASWORD=:PASWORD\n"
                                    "WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
        } else {
            q.SetSQL(QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA)\n"
                                    "VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA)"));
            // A new row also needs the other columns of the insert: level 9, an empty DATAPAS and
            // zero for the three flags. An existing row keeps its own values, as the update
            // touches PASWORD alone.
            q.ParamByName(QStringLiteral("OPNAME")).setString(QStringLiteral("システムユーザー"));
            q.ParamByName(QStringLiteral("JOBLEVEL")).setInteger(9);
            q.ParamByName(QStringLiteral("DATAPAS")).setString(QString());
            for (const char* flag : {"JIMUSHO", "OKINIIRI", "KANSA"}) q.ParamByName(QString::fromLatin1(flag)).setInteger(0);
        }
        bindKey(q);
        q.ParamByName(QStringLiteral("PASWORD")).setString(APassword);
        q.ExecQuery();
        // This query lives on to the end of the try block, unlike the counting one, so it is
        // closed by hand before the commit.
        q.Close();
        scope.Commit();
        DM->IBDatabaseDEF.Close();
        return true;
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TLogonBox.UpdatePassword"), QString(), true);
    } catch (const std::exception&) {
    }
    errorBox(QStringLiteral("パスワードの更新処理に失敗しました。"));
    return false;
}

void TLogonBox::btnUpPasswordClick() {
    // Created on first use and kept for later ones. It has both this dialog as parent and the
    // unique_ptr as owner; the member is destroyed before the base class deletes its children, so
    // it is deleted once.
    if (!FUpPasswordBox) FUpPasswordBox = std::make_unique<TUpPasswordBox>(this);
    // Handed over on each opening, because a successful change replaces FNowPassword.
    FUpPasswordBox->SetNowPassword(FNowPassword);
    // Cancelling changes nothing, so OK stays disabled if there was no password before.
    if (FUpPasswordBox->exec() != QDialog::Accepted) return;
    const QString newPassword = FUpPasswordBox->NewPassword();
    FPasswordEntry = UpdatePassword(FSystemLoginCode, newPassword);
    if (FPasswordEntry) {
        // The remembered password follows the database only after a successful write, so the next
        // change is checked against what is stored.
        FNowPassword = newPassword;
        OKBtn->setEnabled(true);
    }
}

namespace {

// The names the sibling programs show for their system operator.
QString siblingProgramName(Byte AProductKind) {
    switch (AProductKind) {
    case 1: return QStringLiteral("データ閲覧システム");
    case 2: return QStringLiteral("経営分析システム");
    case 3: return QStringLiteral("出納帳システム");
    default: return QString();
    }
}

} // namespace

// Finishes a granted password confirmation and fills SysDef for the sibling program. Unlike
// accepted, it does not store a connection type.
void TLogonBox::confirmed(Integer ALoginCode, Integer AJobLevel) {
    Integer composite = 0;
    // The composite code is the group times 10000 plus 9999, so group 12 gives 129999. An overflow
    // is caught before pcApplyLogon, and nothing has been applied when the dialog stays open.
    if (__builtin_mul_overflow(SysDef.GROUPID, Integer(10000), &composite) ||
        __builtin_add_overflow(composite, SystemOperatorCode, &composite)) {
        errorBox(MsgWrongPassword);
        txtPassword->setFocus();
        return;
    }
    if (!pcApplyLogon(*DM, ALoginCode, AJobLevel)) {
        errorBox(MsgWrongPassword);
        txtPassword->setFocus();
        return;
    }
    // These assignments follow pcApplyLogon so that they have the last word: OPCODE holds the
    // composite code, while OPCODE2 holds the plain 9999.
    SysDef.OPCODE = composite;
    if (ProductKind == 2) SysDef.OPAccount = false;
    SysDef.OPCODE2 = SystemOperatorCode;
    // Kinds 1 and 2 get this flag and kind 3 does not, whereas the next one is cleared for all
    // three.
    SysDef.OPMyNumberAdm = ProductKind != 3;
    SysDef.OPSyouninsya = false;
    SysDef.OPNAME = siblingProgramName(ProductKind);
    accept();
}

void TLogonBox::PasswordConfirmOKClick() {
    setResult(QDialog::Rejected);
    // The field is hidden in this mode and just mirrors the code; the call below takes
    // FSystemLoginCode directly.
    txtOpCode->setText(QString::number(FSystemLoginCode));
    // The settings are read again on each press, and here a zero result stops the confirmation
    // with a message.
    if (GetDataBaseInfo(0) == 0) {
        errorBox(MsgIniRead);
        return;
    }
    if (!ConnectSystemDatabase()) return;
    const QString failed = QStringLiteral("パスワードの確認処理に失敗しました。\r%1を終了します。").arg(SysDef.AppName);
    try {
        const TLogonAnswer answer =
            fnCallLogonProcedure(*DM, FSystemLoginCode, txtPassword->text(), SysDef.AppVerMajor);
        switch (answer.NUM) {
        case -3: errorBox(MsgLoggedOnElsewhere); break;
        case -1:
            errorBox(MsgWrongPassword);
            // The dialog stays open after a wrong password, so the operator can type it again.
            txtPassword->setFocus();
            break;
        case 0:
        case 1: confirmed(answer.LOGINCODE, answer.JOBLEVEL); break;
        default: break;
        }
    } catch (...) {
        logonCallFailed(QStringLiteral("TLogonBox.PasswordConfirmOKClick"), failed);
    }
}
