#pragma once
// The logon dialog: operator code and password against the definition database, in stand-alone
// or client/server use, with the data-server settings behind its [サーバー設定] button.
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

class TLogonBox : public QDialog {
public:
    explicit TLogonBox(QWidget* AParent = nullptr);
    ~TLogonBox() override;

    bool InitFlg() const { return FInitFlg; }
    // 2: choose the connection only (the system operator logs on with a typed password).
    void SetProcType(Integer AValue);
    // Non-zero: client/server only; zero: stand-alone only.
    void FixAppType(Integer AAppType);
    // 2 in server-based use, else 1 for client/server and 0 for stand-alone.
    Integer GetConType() const;

    TAppIniCreateBox* AppIniCreateBox() const { return FAppIniCreateBox.get(); }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* txtOpCode = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* lblGroupID = nullptr;
    QLineEdit* txtGroupID = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* btnSA = nullptr;
    QRadioButton* btnCS = nullptr;
    QPushButton* btnServerSettei = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* OKBtn = nullptr;

    void OKBtnClick();
    void AppTypeOKClick();
    void btnSAClick();
    void btnServerSetteiClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ConnectSystemDatabase();
    bool readConnection(Integer AConType);
    bool checkServerSettings();
    void accepted(Integer ALoginCode, Integer AJobLevel, Integer AConType);
    void setClientHeight(int AHeight);

    bool FInitFlg = false;
    Integer FProcType = 0;
    bool FGroup = false;
    std::unique_ptr<TAppIniCreateBox> FAppIniCreateBox;
    TMessage2InfoRec FMessageInfoRec;
    enum class OkAction { Logon, AppType } FOkAction = OkAction::Logon;
};
