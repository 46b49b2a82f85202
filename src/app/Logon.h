#pragma once
// The logon dialog: operator code and password against the definition database, in stand-alone
// or client/server use, with the data-server settings behind its [サーバー設定] button. For the
// sibling programs of the family (ProductKind 1 to 3) it only confirms the system operator's
// password, and may set or change it.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "core/uAccMessage.h"
#include "core/uAccRecord.h"

class TAppIniCreateBox;
class TUpPasswordBox;

class TLogonBox : public QDialog {
public:
    explicit TLogonBox(QWidget* AParent = nullptr);
    ~TLogonBox() override;

    bool InitFlg() const { return FInitFlg; }
    // The logon ended on a failure it said (not by the operator's cancel).
    bool Failed() const { return FFailed; }
    // 2: choose the connection only (the system operator logs on with a typed password).
    void SetProcType(Integer AValue);
    // Non-zero: client/server only; zero: stand-alone only.
    void FixAppType(Integer AAppType);
    // 2 in server-based use, else 1 for client/server and 0 for stand-alone.
    Integer GetConType() const;

    TAppIniCreateBox* AppIniCreateBox() const { return FAppIniCreateBox.get(); }
    TUpPasswordBox* UpPasswordBox() const { return FUpPasswordBox.get(); }

    // Kept for callers; the dialog itself neither sets nor reads them.
    Integer OpCode() const { return FOpCode; }
    void SetOpCode(Integer AValue) { FOpCode = AValue; }
    Integer OpPassword() const { return FOpPassword; }
    void SetOpPassword(Integer AValue) { FOpPassword = AValue; }

    // Password confirmation: the stored password of operator ACode of the group (only ProductKind
    // 2 and 3 keep one; the others answer true at once). True when one is stored.
    bool GetEntryPassword(Integer ACode, QString& APassword);
    // Stores APassword for operator ACode of the group, adding the system operator's row when it
    // is missing (ProductKind 1 stores none and answers true).
    bool UpdatePassword(Integer ACode, const QString& APassword);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* lblOpCode = nullptr;
    QLineEdit* txtOpCode = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* lblGroupID = nullptr;
    QLineEdit* txtGroupID = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* btnSA = nullptr;
    QRadioButton* btnCS = nullptr;
    QPushButton* btnServerSettei = nullptr;
    QPushButton* btnUpPassword = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* OKBtn = nullptr;

    void OKBtnClick();
    void AppTypeOKClick();
    void btnSAClick();
    void btnServerSetteiClick();
    void btnUpPasswordClick();
    void PasswordConfirmOKClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ConnectSystemDatabase();
    void pressOkByKey();
    bool readConnection(Integer AConType);
    // Inside the catch of a failed logon-procedure call: a database error goes to the handler,
    // AText is shown (with the error's own words for any other failure) and the dialog ends.
    void logonCallFailed(const QString& APlace, const QString& AText);
    bool checkServerSettings();
    void accepted(Integer ALoginCode, Integer AJobLevel, Integer AConType);
    void confirmed(Integer ALoginCode, Integer AJobLevel);
    bool reconnectForPassword();
    void arrange();
    void setClientHeight(int AHeight);

    bool FInitFlg = false;
    bool FFailed = false;
    Integer FProcType = 0;
    bool FGroup = false;
    std::unique_ptr<TAppIniCreateBox> FAppIniCreateBox;
    QString FNowPassword;
    bool FPasswordEntry = true;
    std::unique_ptr<TUpPasswordBox> FUpPasswordBox;
    Integer FSystemLoginCode = 0;
    TMessage2InfoRec FMessageInfoRec;
    Integer FOpCode = 0;
    Integer FOpPassword = 0;
    // The password-confirmation mode of the sibling programs (ProductKind 1 to 3 at creation).
    bool FConfirmMode = false;
    // The stand-alone/client-server box is shown (not in server-based use or confirmation).
    bool FShowAppType = true;
    enum class OkAction { Logon, AppType, PasswordConfirm } FOkAction = OkAction::Logon;
};
