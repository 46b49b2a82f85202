#pragma once
// The password dialog: asks for a new password twice (and for the current one when there is
// one) and hands the new one back; it stores nothing itself.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TUpPasswordBox : public QDialog {
public:
    explicit TUpPasswordBox(QWidget* AParent = nullptr);

    // Before showing: the current password (empty: none, the dialog sets a first one).
    void SetNowPassword(const QString& AValue);
    QString NewPassword() const { return FNewPassword; }

    QLabel* Label1 = nullptr;
    QLabel* lblNow = nullptr;
    QLabel* lblNew1 = nullptr;
    QLabel* lblNew2 = nullptr;
    QLineEdit* txtPasswordNow = nullptr;
    QLineEdit* txtPasswordNew1 = nullptr;
    QLineEdit* txtPasswordNew2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOkClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void warn(const QString& AText, QLineEdit* AFocus);

    bool FPasswordEntry = false;
    QString FNowPassword;
    QString FNewPassword;
};
