/*
 * Lets the user enter the data server's host and drive, and saves them through the local ini file.
 * SysDef is the shared state between the steps: showing the dialog has it loaded and copied into
 * the controls, and OK copies the controls back into it before MakeLocalIniFile runs. SetSyoriType
 * has to be called before the dialog is shown, because loading depends on the mode it stores.
 * Drive letters stand for folders here, so the list of letter and folder pairs is used both to
 * choose the combo entry and to build the data path on OK.
 */
#include "app/AppIniCreate.h"

#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>

#include "app/AppStartup.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

namespace {

// Takes its argument by value because replace() edits in place; "A\B" comes back as "A/B".
QString nativePath(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

} // namespace

// Entry 0 is C: on the system drive, so the list is not empty even without drives.ini; loadSection
// and OKBtnClick rely on that. A key " d " with the value "/srv/d/" becomes "D:" and "/srv/d".
QList<QPair<QString, QString>> TAppIniCreateBox::DriveList() {
    QList<QPair<QString, QString>> drives{{QStringLiteral("C:"), platform::systemDrive()}};
    const platform::IniFile table(QDir(platform::settingsRoot()).filePath(QStringLiteral("drives.ini")));
    for (const QString& key : table.readSection(QStringLiteral("Drives"))) {
        const QString letter = key.trimmed().toUpper();
        const QString folder = QDir::cleanPath(table.readString(QStringLiteral("Drives"), key));
        // The length test has to accompany the range test: these are string comparisons, and "DA"
        // also sorts between "C" and "Z". A "C" key is skipped so that the table cannot add a
        // second C: entry.
        if (letter.size() != 1 || letter < QLatin1String("C") || letter > QLatin1String("Z") || letter == QLatin1String("C") ||
            folder.isEmpty())
            continue;
        drives.append({letter + QLatin1Char(':'), folder});
    }
    return drives;
}

TAppIniCreateBox::TAppIniCreateBox(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("データサーバーの設定"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(440, 212);

    Label1 = new QLabel(QStringLiteral("データサーバーを利用するための設定を行います。"), this);
    Label1->setGeometry(16, 10, 408, 20);
    Label2 = new QLabel(QStringLiteral("データサーバーの情報を入力して下さい。"), this);
    Label2->setGeometry(16, 32, 408, 20);

    auto* box = new QGroupBox(QStringLiteral("データサーバー"), this);
    box->setGeometry(12, 60, 416, 102);
    auto* hostLabel = new QLabel(QStringLiteral("コンピュータ名:"), box);
    hostLabel->setGeometry(12, 28, 100, 22);
    txtHostName = new QLineEdit(box);
    txtHostName->setGeometry(116, 28, 200, 24);
    txtHostName->setToolTip(QStringLiteral("接続先のコンピューター名またはIPアドレスを入力して下さい。"));
    btnCompShow = new QPushButton(QStringLiteral("参照"), box);
    btnCompShow->setGeometry(324, 27, 80, 26);
    btnCompShow->setToolTip(QStringLiteral("ネットワークに接続されているコンピュータを表示します。"));
    auto* placeLabel = new QLabel(QStringLiteral("データの場所:"), box);
    placeLabel->setGeometry(12, 62, 100, 22);
    cmbDrive = new QComboBox(box);
    cmbDrive->setGeometry(116, 62, 64, 24);
    cmbDrive->setToolTip(QStringLiteral("データを置いてあるドライブを選択して下さい。"));
    // The combo is filled in the order of FDrives, so a combo index is also an index into FDrives.
    // Keep the two in step.
    FDrives = DriveList();
    for (const auto& d : FDrives) cmbDrive->addItem(d.first);
    cmbDrive->setCurrentIndex(0);
    txtDataPath = new QLineEdit(box);
    txtDataPath->setGeometry(186, 62, 218, 24);
    txtDataPath->setReadOnly(true);
    txtDataPath->setToolTip(QStringLiteral("データパス名を入力して下さい。"));
    // The account fields stay hidden: OK writes back what the section holds.
    auto* userLabel = new QLabel(QStringLiteral("データベースのユーザー:"), box);
    userLabel->setGeometry(12, 96, 160, 22);
    userLabel->setVisible(false);
    txtUserName = new QLineEdit(box);
    txtUserName->setGeometry(176, 96, 160, 24);
    txtUserName->setVisible(false);
    auto* passLabel = new QLabel(QStringLiteral("データベースのパスワード:"), box);
    passLabel->setGeometry(12, 120, 160, 22);
    passLabel->setVisible(false);
    txtPassWord = new QLineEdit(box);
    txtPassWord->setGeometry(176, 120, 160, 24);
    txtPassWord->setEchoMode(QLineEdit::Password);
    txtPassWord->setVisible(false);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(252, 174, 84, 26);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setGeometry(344, 174, 84, 26);
    connect(btnOK, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (FSyoriType == 1) close();
        reject();
    });
    connect(btnCompShow, &QPushButton::clicked, this, [this] { btnCompShowClick(); });

    txtDataPath->setEnabled(false);
    txtUserName->setEnabled(false);
    txtPassWord->setEnabled(false);
    // These are starting values; loadSection replaces the account texts once it has read the
    // section, while the data path stays as set here.
    txtDataPath->setText(nativePath(ServerDir));
    txtUserName->setText(SysDef.IBUSER);
    txtPassWord->setText(SysDef.PASWORD);
    FInitFlg = true;
}

// Values other than 1 are just stored. Mode 1 also prepares AppType, the ini path and the default
// account, which loadSection needs if it has to create the ini file.
void TAppIniCreateBox::SetSyoriType(Integer AValue) {
    FSyoriType = AValue;
    if (AValue != 1) return;
    AppType = mqatSBC;
    ProductKind = 0;
    const QString appData = fnGetAppDataFolder(1);
    if (!appData.isEmpty()) {
        // cleanPath removes the doubled slash that arises when HomeDir itself begins with a
        // separator: "/u/x" and "\A" give "/u/x/A".
        SysDef.APPDATA = QDir::cleanPath(appData + QLatin1Char('/') + nativePath(HomeDir));
        SysDef.APPINI = QDir(SysDef.APPDATA).filePath(AppName + QStringLiteral(".ini"));
    }
    SysDef.IBUSER = DefaultDbUser();
    SysDef.PASWORD = DefaultDbPassword();
}

void TAppIniCreateBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    loadSection();
}

// Returns early with the controls unchanged when there is no data folder in mode 1 or the section
// cannot be read. A failed creation of the ini file is reported, but reading is still tried.
void TAppIniCreateBox::loadSection() {
    if (FSyoriType == 1) {
        if (SysDef.APPDATA.isEmpty()) {
            FErrorMessage = MsgInitFailed.arg(SysDef.AppName) + QStringLiteral("\rデータフォルダの取得に失敗しました。");
            ShowMessageText(1, FErrorMessage, {mbOK});
            return;
        }
        if (!QFileInfo::exists(SysDef.APPINI)) { // check-sources: outside data roots
            QString error;
            if (!MakeLocalIniFile(0, &error)) ShowMessageText(1, error, {mbOK});
        }
    }
    if (GetDataBaseInfoIniFile(FConType) == 0) {
        ShowMessageText(1, QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。\r%1").arg(SysDef.APPINI), {mbOK});
        return;
    }
    txtHostName->setText(SysDef.SERVERNAME);
    // The drive whose folder holds the data folder (the longest match), else the first.
    int best = 0, bestLength = -1;
    const QString folder = QDir::cleanPath(nativePath(SysDef.IBPATHDEF));
    for (int i = 1; i < FDrives.size(); ++i) {
        const QString& base = FDrives.at(i).second;
        // The added slash keeps "/srv/d" from matching "/srv/data". With bases "/srv" and
        // "/srv/d", the folder "/srv/d/X" matches both, and the second wins with length 6 against
        // 4.
        if ((folder == base || folder.startsWith(base + QLatin1Char('/'))) && base.size() > bestLength) {
            best = i;
            bestLength = int(base.size());
        }
    }
    cmbDrive->setCurrentIndex(best);
    txtUserName->setText(SysDef.IBUSER);
    txtPassWord->setText(SysDef.PASWORD);
}

void TAppIniCreateBox::btnCompShowClick() {
    QString name;
    // The typed host name stays as it is unless the selection function reports success.
    if (fnSelectComputer(QStringLiteral("サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、"
                                        "[ｷｬﾝｾﾙ]を押してコンピュータ名を入力して下さい。"),
                         name))
        txtHostName->setText(name);
}

void TAppIniCreateBox::OKBtnClick() {
    // The early returns below leave the dialog open with this result; accept() replaces it after
    // the ini file is written.
    setResult(QDialog::Rejected);
    // A combo without a selection gives -1, which is raised to 0, the C: entry.
    const int drive = qBound(0, cmbDrive->currentIndex(), int(FDrives.size()) - 1);
    SysDef.SERVERNAME = txtHostName->text().toLower();
    // Folder names keep their letter case: the file system tells them apart.
    SysDef.IBPATHDEF = QDir::cleanPath(FDrives.at(drive).second + QLatin1Char('/') + nativePath(txtDataPath->text()));
    SysDef.IBUSER = txtUserName->text().toUpper();
    SysDef.PASWORD = txtPassWord->text().toLower();
    // All four flags are cleared first, so GOGLOBAL ends up true in the mqatSBC case alone.
    SysDef.GOGLOBAL = SysDef.GROUP = SysDef.ANONYMOUS = SysDef.PLURALDB = false;
    switch (AppType) {
    // This type works without a host name, so whatever was typed is dropped instead of checked.
    case mqatSA: SysDef.SERVERNAME.clear(); break;
    case mqatCS:
        if (fnTrimZenkaku(SysDef.SERVERNAME).isEmpty()) {
            ShowMessageText(1, QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
            return;
        }
        break;
    case mqatSBC:
        SysDef.GOGLOBAL = true;
        if (fnTrimZenkaku(SysDef.SERVERNAME).isEmpty()) {
            ShowMessageText(1, QStringLiteral("コンピュータ名が指定されていません。\r"));
            return;
        }
        break;
    }
    if (fnTrimZenkaku(SysDef.IBUSER).isEmpty()) {
        ShowMessageText(1, QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"));
        return;
    }
    if (fnTrimZenkaku(SysDef.PASWORD).isEmpty()) {
        ShowMessageText(1, QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。"));
        return;
    }
    QString error;
    if (!MakeLocalIniFile(0, &error)) {
        ShowMessageText(1, QStringLiteral("設定ファイルを保存できませんでした。\r%1").arg(error), {mbOK});
        return;
    }
    accept();
}

// F12 acts as OK when the key is released, provided the button is enabled; other keys go to
// QDialog.
void TAppIniCreateBox::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F12 && btnOK->isEnabled()) {
        e->accept();
        OKBtnClick();
        return;
    }
    QDialog::keyReleaseEvent(e);
}
