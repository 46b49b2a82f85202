#include "app/Logon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStyle>

#include "app/AppIniCreate.h"
#include "app/AppStartup.h"
#include "app/ShellHeader.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "platform/ibx/ibx.h"

namespace {

using platform::ibx::EIBError;

constexpr int HeaderHeight = 64;
constexpr int FormWidth = 384;
// The system operator of the connection-only logon.
constexpr Integer SystemOperatorCode = 9999;

const QString MsgWrongCode =
    QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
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
    auto* codeLabel = new QLabel(QStringLiteral("コード:"), GroupBox1);
    codeLabel->setGeometry(16, 16, 90, 22);
    txtOpCode = new QLineEdit(GroupBox1);
    txtOpCode->setGeometry(110, 16, 120, 24);
    txtOpCode->setMaxLength(9);
    auto* passLabel = new QLabel(QStringLiteral("パスワード:"), GroupBox1);
    passLabel->setGeometry(16, 44, 90, 22);
    txtPassword = new QLineEdit(GroupBox1);
    txtPassword->setGeometry(110, 44, 160, 24);
    txtPassword->setMaxLength(16);
    txtPassword->setEchoMode(QLineEdit::Password);
    lblGroupID = new QLabel(QStringLiteral("グループ:"), GroupBox1);
    lblGroupID->setGeometry(16, 72, 90, 22);
    txtGroupID = new QLineEdit(GroupBox1);
    txtGroupID->setGeometry(110, 72, 160, 24);
    txtGroupID->setMaxLength(16);
    txtGroupID->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {txtOpCode, txtPassword, txtGroupID}) {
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

    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (FOkAction == OkAction::AppType)
            AppTypeOKClick();
        else
            OKBtnClick();
    });
    connect(btnSA, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    connect(btnCS, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    connect(btnServerSettei, &QPushButton::clicked, this, [this] { btnServerSetteiClick(); });

    // The full logon.
    FGroup = AppType == mqatSBC && SysDef.GROUP;
    Label1->setText(QStringLiteral("%1 を利用するには").arg(SysDef.AppName));
    if (FGroup) {
        Label2->setText(QStringLiteral("グループ、オペレータコードとパスワードを入力して下さい。"));
    } else {
        Label2->setText(QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
        lblGroupID->setVisible(false);
        txtGroupID->setVisible(false);
    }
    Label3->clear();
    FAppIniCreateBox = std::make_unique<TAppIniCreateBox>(nullptr);
    if (GetConStateIniFile() != 0)
        btnCS->setChecked(true);
    else
        btnSA->setChecked(true);
    btnSAClick();

    GroupBox1->setGeometry(8, HeaderHeight + scaled(4), FormWidth - 16, scaled(FGroup ? 102 : 76));
    GroupBox2->setGeometry(8, HeaderHeight + scaled(FGroup ? 112 : 86), FormWidth - 16, scaled(68));
    const int buttonsTop = GroupBox2->geometry().bottom() + 12;
    CancelBtn->setGeometry(FormWidth - 96, buttonsTop, 88, 28);
    OKBtn->setGeometry(FormWidth - 190, buttonsTop, 88, 28);
    setClientHeight(buttonsTop + 40);
    if (AppType == mqatSBC) {
        GroupBox2->setVisible(false);
        btnSA->setChecked(true);
        setClientHeight(int((GroupBox1->geometry().bottom() + 60) * 0.7) + HeaderHeight);
    }
    FOkAction = OkAction::Logon;
    FInitFlg = true;
}

TLogonBox::~TLogonBox() = default;

void TLogonBox::setClientHeight(int AHeight) { setFixedSize(FormWidth, AHeight); }

void TLogonBox::SetProcType(Integer AValue) {
    if (AValue == FProcType) return;
    FProcType = AValue;
    GroupBox1->setVisible(true);
    GroupBox2->setVisible(true);
    FOkAction = OkAction::Logon;
    if (AValue == 2) {
        // The system operator: only the connection and the password are asked.
        txtOpCode->setText(QString::number(SystemOperatorCode));
        txtOpCode->setEnabled(false);
        FOkAction = OkAction::AppType;
    }
}

void TLogonBox::FixAppType(Integer AAppType) {
    btnSA->setEnabled(AAppType == 0);
    btnCS->setEnabled(AAppType != 0);
    btnServerSettei->setEnabled(AAppType != 0);
    (AAppType != 0 ? btnCS : btnSA)->setChecked(true);
}

Integer TLogonBox::GetConType() const {
    if (AppType == mqatSBC) return 2;
    return btnCS->isChecked() ? 1 : 0;
}

void TLogonBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    btnServerSettei->setEnabled(btnCS->isChecked());
    if (FProcType == 2)
        txtPassword->setFocus();
    else if (FGroup)
        txtGroupID->setFocus();
    else
        txtOpCode->setFocus();
    activateWindow();
    raise();
}

bool TLogonBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The code and group fields take digits only.
        if ((watched == txtOpCode || watched == txtGroupID) && !key->text().isEmpty() && !enter &&
            key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Tab) {
            const QChar c = key->text().at(0);
            if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c.isPrint()) return true;
        }
        if (enter && watched == txtPassword) {
            OKBtn->setFocus();
            return true;
        }
        if (enter && (watched == txtOpCode || watched == txtGroupID)) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLogonBox::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F12) {
        e->accept();
        if (OKBtn->isEnabled()) OKBtn->click();
        return;
    }
    QDialog::keyReleaseEvent(e);
}

void TLogonBox::btnSAClick() {
    if (AppType == mqatSBC) return;
    AppType = btnCS->isChecked() ? mqatCS : mqatSA;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::btnServerSetteiClick() {
    if (FAppIniCreateBox && FAppIniCreateBox->InitFlg()) FAppIniCreateBox->exec();
}

bool TLogonBox::readConnection(Integer AConType) {
    if (GetDataBaseInfoIniFile(AConType) != 0) return true;
    errorBox(MsgIniRead);
    return false;
}

bool TLogonBox::checkServerSettings() {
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

bool TLogonBox::ConnectSystemDatabase() {
    const QString failed = QStringLiteral("財務システムデータベースの接続処理に失敗しました。");
    try {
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
        if (e.IBErrorCode() == EIBError::isc_io_error || e.IBErrorCode() == EIBError::isc_network_error) {
            InitMessage2InfoRec(2, FMessageInfoRec);
            QStringList lines{QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。")};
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

void TLogonBox::accepted(Integer ALoginCode, Integer AJobLevel, Integer AConType) {
    if (!pcApplyLogon(*DM, ALoginCode, AJobLevel)) {
        errorBox(MsgWrongCode);
        txtOpCode->setFocus();
        return;
    }
    if (FOkAction == OkAction::AppType) {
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
    setResult(QDialog::Rejected);
    const Integer conType = GetConType();
    if (!readConnection(conType)) return;
    if (SysDef.GROUP) {
        bool ok = false;
        const qlonglong group = txtGroupID->text().toLongLong(&ok);
        SysDef.GROUPID = ok && group >= 0 && group <= 99999 ? Integer(group) : 0;
    }
    bool ok = false;
    Integer code = txtOpCode->text().toInt(&ok);
    if (!ok) code = 0;
    if (code < 10) {
        errorBox(MsgWrongCode);
        txtOpCode->setFocus();
        return;
    }
    if (!checkServerSettings() || !ConnectSystemDatabase()) return;
    try {
        const TLogonAnswer answer = fnCallLogonProcedure(*DM, code, txtPassword->text());
        switch (answer.NUM) {
        case -3:
            errorBox(QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"));
            break;
        case -1:
            errorBox(MsgWrongCode);
            txtOpCode->setFocus();
            break;
        case 0:
        case 1: accepted(answer.LOGINCODE, answer.JOBLEVEL, conType); break;
        default: break;
        }
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TLogonBox.OKBtnClick"), QString(), true);
        errorBox(QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SysDef.AppName));
        reject();
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SysDef.AppName),
                          QString::fromLocal8Bit(e.what()), mtError);
        reject();
    }
}

void TLogonBox::AppTypeOKClick() {
    setResult(QDialog::Rejected);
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
            errorBox(QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"));
        else if (answer.NUM == -1) {
            errorBox(MsgWrongCode);
            txtPassword->setFocus();
        }
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TLogonBox.AppTypeOKClick"), QString(), true);
        errorBox(QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SysDef.AppName));
        reject();
    }
}
