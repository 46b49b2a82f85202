// The difference box before a relay slot is overwritten.
#include "comm/z5HikakuMess2.h"

#include <QScreen>

bool HikakuMess2Answer = true;

namespace {

constexpr int kLineHeight = 20;

// The width shrinks as the indent grows, so the right edge stays at 440: x 24 gives 416, x 56
// gives 384.
QLabel* line(QDialog* box, const QString& text, int x, int y) {
    auto* l = new QLabel(text, box);
    l->setGeometry(x, y, 456 - x - 16, kLineHeight - 2);
    return l;
}

} // namespace

TfmHikakuMess2::TfmHikakuMess2(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("fmHikakuMess2"));
    setWindowTitle(QStringLiteral("確認"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The answer is shared by all boxes, so it is set back here before a new one is shown.
    HikakuMess2Answer = true;
    Label1 = line(this, QStringLiteral("中継サーバーに下記相違点のあるデータが存在します。"), 24, 16);
    Label2 = line(this, QStringLiteral("このまま送信して上書きしてもいいですか？"), 24, 36);
    Label3 = line(this, QStringLiteral("パスワードが違います。"), 40, 64);
    Label4 = line(this, QStringLiteral("商号が違います。"), 40, 84);
    Label5 = line(this, QString(), 56, 104);
    Label6 = line(this, QString(), 56, 124);
    Label7 = line(this, QStringLiteral("会計期間が違います。"), 40, 144);
    Label8 = line(this, QString(), 56, 164);
    Label9 = line(this, QString(), 56, 184);
    Button1 = new QPushButton(QStringLiteral("はい"), this);
    Button2 = new QPushButton(QStringLiteral("いいえ"), this);
    QObject::connect(Button1, &QPushButton::clicked, this, [this]() { Button1Click(); });
    QObject::connect(Button2, &QPushButton::clicked, this, [this]() { Button2Click(); });
    // The design size, scaled from 96 pixels per inch to the screen's.
    const qreal dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    // At 144 dots per inch this gives 684 by 285. The button places below are taken from the new
    // size, so the resize has to come first.
    resize(int(456 * dpi / 96.0), int(190 * dpi / 96.0));
    Button1->setGeometry(width() / 2 - 100, height() - 44, 90, 28);
    Button2->setGeometry(width() / 2 + 10, height() - 44, 90, 28);
}

TfmHikakuMess2::~TfmHikakuMess2() = default;

// Works before the box is shown, because isHidden tells only of lines hidden on purpose, while
// isVisible would be false for all of them until then. With Label1 to Label3 left, the lines stand
// at 16, 36 and 64, the buttons at 100, and the box becomes 144 high.
void TfmHikakuMess2::StackLines() {
    int y = 16;
    bool detail = false;
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9}) {
        if (l->isHidden()) continue;
        // A gap between the question and the first difference, none between the differences.
        const bool isDetail = l != Label1 && l != Label2;
        if (isDetail && !detail) y += 8;
        detail = detail || isDetail;
        l->move(l->x(), y);
        y += kLineHeight;
    }
    y += 16;
    const int buttons = Button2->isHidden() ? 1 : 2;
    if (buttons == 1) {
        // A single button goes to the middle: with a width of 456 and a button of 90, x is 183.
        Button1->move(width() / 2 - Button1->width() / 2, y);
    } else {
        Button1->move(width() / 2 - 100, y);
        Button2->move(width() / 2 + 10, y);
    }
    resize(width(), y + Button1->height() + 16);
}

void TfmHikakuMess2::Button1Click() {
    // Set before accept, which ends the box and lets the caller read it.
    HikakuMess2Answer = true;
    accept();
}

void TfmHikakuMess2::Button2Click() {
    HikakuMess2Answer = false;
    reject();
}
