#pragma once
// The data-server settings dialog: the operator names the data server and the drive of its data
// folder; OK writes the current application type's section of the local connection settings
// file (AppStartup.h holds the file's routines).
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/uAccRecord.h"

class TAppIniCreateBox : public QDialog {
public:
    explicit TAppIniCreateBox(QWidget* AParent = nullptr);

    bool InitFlg() const { return FInitFlg; }
    Integer SyoriType() const { return FSyoriType; }
    // 1 sets the program up for server-based use.
    void SetSyoriType(Integer AValue);
    void SetConType(Integer AValue) { FConType = AValue; }

    // The drives the data folder may lie on: "C:" for the system drive, then the letters of the
    // settings root's drive table, each with its folder.
    static QList<QPair<QString, QString>> DriveList();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtHostName = nullptr;
    QPushButton* btnCompShow = nullptr;
    QComboBox* cmbDrive = nullptr;
    QLineEdit* txtDataPath = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassWord = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void OKBtnClick();
    void btnCompShowClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void loadSection();

    bool FInitFlg = false;
    Integer FSyoriType = 0;
    Integer FConType = 1;
    QString FErrorMessage;
    QList<QPair<QString, QString>> FDrives;
};
