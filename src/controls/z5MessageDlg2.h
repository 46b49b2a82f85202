#pragma once
// The program-wide typed message box: kind and icon, title, up to 15 coloured lines (any of which
// may be a link), up to three buttons with their own captions and the focused one, and an
// optional agreement check box. A message type number may select one of the predefined messages
// instead of the caller's lines. The form lays itself out to the lines it shows.
#include <QDialog>
#include <QUrl>

#include <array>
#include <functional>

#include "core/uAccMessage.h"

class QLabel;
class QPushButton;
class TxCheckBox;

// Replaces the record's contents by the predefined message of AType (the record is reset as
// InitMessage2InfoRec(2) makes it first). False, and the record unchanged, for type 0.
bool ApplyPredefinedMessage(Integer AType, TMessage2InfoRec& ARec);

class TMessageBox2 : public QDialog {
    Q_OBJECT
public:
    explicit TMessageBox2(QWidget* owner = nullptr);

    void setPrepare(bool value);
    void setProcType(Integer value) { FProcType = value; }
    const TMessage2InfoRec& MessageRec() const { return FMessageRec; }
    void setMessageRec(const TMessage2InfoRec& value);
    void setAgreeCaption(const QString& value) { FAgreeCaption = value; }
    // The check box's current state.
    bool AgreeCheck() const;
    void setAgreeCheck(bool value) { FAgreeCheck = value; }

    // The controls, in the form's order (for the layout and the tests).
    QLabel* Label(int index) const { return FLabelCtl.at(std::size_t(index)); }
    QPushButton* Button(int index) const { return FButtonCtl.at(std::size_t(index)); }
    TxCheckBox* AgreeBox() const { return btnAgree; }
    QLabel* Icon() const { return Image1; }

    // Opens the web address of a link line (only http and https addresses get here) with the
    // desktop's opener; tests install their own. Answers whether it was opened.
    using TLinkOpener = std::function<bool(const QUrl& url)>;
    static TLinkOpener SetLinkOpener(TLinkOpener opener);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyPredefined(Integer type);
    void layoutForm();
    void placeButtons(int outerWidth);
    void buttonClicked(int index);
    void openLink(int line);
    void copyToClipboard() const;
    int scaled(int designPixels) const;

    bool FPrepare = false;
    Integer FProcType = 0;
    TMessage2InfoRec FMessageRec;
    std::array<QLabel*, Message2LineCount> FLabelCtl{};
    std::array<QPushButton*, 3> FButtonCtl{};
    std::array<Integer, 3> FButtonResult{};
    int FAgreeType = 0;
    QString FAgreeCaption;
    bool FAgreeCheck = false;
    int FClientHeight = 0;

    QWidget* pnlClient = nullptr;
    QWidget* pnlAgree = nullptr;
    QWidget* pnlBottom = nullptr;
    QLabel* Image1 = nullptr;
    TxCheckBox* btnAgree = nullptr;
};

// Shows the record in a TMessageBox2 owned by the active window (modally, centred on the
// screen), writes the check box's state back into ARec.AgreeCheck and answers the modal result
// (0 when the box was closed without a button). The widget layer's ShowMessageBox2.
Integer ExecMessageBox2(TMessage2InfoRec& ARec);
