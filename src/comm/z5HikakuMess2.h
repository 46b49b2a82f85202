#pragma once
// The yes/no box that lists how the data in a relay slot differs from the data in use (password,
// trade name, fiscal period) before a send overwrites it or a receive is refused. The caller
// fills the lines, hides those that do not apply, stacks the rest and reads the answer.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

// The last box's answer: True = yes. Closing the box other than by its buttons leaves yes.
extern bool HikakuMess2Answer;

class TfmHikakuMess2 : public QDialog {
public:
    explicit TfmHikakuMess2(QWidget* AOwner = nullptr);
    ~TfmHikakuMess2() override;

    QLabel* Label1; // "中継サーバーに下記相違点のあるデータが存在します。"
    QLabel* Label2; // "このまま送信して上書きしてもいいですか？"
    QLabel* Label3; // "パスワードが違います。"
    QLabel* Label4; // "商号が違います。"
    QLabel* Label5; // trade name in use
    QLabel* Label6; // trade name in the relay slot
    QLabel* Label7; // "会計期間が違います。"
    QLabel* Label8; // fiscal period in use
    QLabel* Label9; // fiscal period in the relay slot
    QPushButton* Button1; // "はい"
    QPushButton* Button2; // "いいえ"

    // Places the visible lines one under the other without gaps, the buttons below them, and
    // makes the box as high as that takes.
    void StackLines();

private:
    void Button1Click();
    void Button2Click();
};
