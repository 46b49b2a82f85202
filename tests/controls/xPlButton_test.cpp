// The panel button: caption placement against the font's metrics, the gradient, the rounded
// window region, the click ending a modal dialog, and its keys and mouse.
#include "ControlsTestSupport.h"

#include "controls/xPlButton.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace controlstest;

TEST(xPlButton, DefaultsAfterConstruction) {
    TxPlButton b;
    EXPECT_EQ(b.size(), QSize(75, 26));
    EXPECT_EQ(b.ButtonStyle(), bsNormal);
    EXPECT_TRUE(b.Gradation());
    EXPECT_EQ(b.GradBeginColor(), 0xFFFFFF);
    EXPECT_EQ(b.GradEndColor(), 0xC0C0C0);
    EXPECT_EQ(b.CaptionLineSpace(), 4);
    EXPECT_TRUE(b.CaptionVertCenter());
    EXPECT_EQ(b.RoundDiameter(), 10);
    EXPECT_EQ(b.Image().Left(), 10);
    EXPECT_TRUE(b.Image().VertCenter());
    EXPECT_FALSE(b.Image().HorzCenter());
}

// Expected positions are derived from the measured font height, so the test does not depend on
// which font is installed. The worked numbers below take a height of 16.
TEST(xPlButton, CaptionTopsFollowTheFontMetrics) {
    TxPlButton b;
    b.resize(80, 40);
    const int h = QFontMetrics(b.font()).height();
    b.CaptionA().setCaption(QStringLiteral("F12:選択"));
    b.CaptionB().setCaption(QStringLiteral("（確定）"));
    TxPlButton::CaptionTops tops = b.layoutCaptionTops();
    // The two lines and the gap of 4 are centred as one block: (40 - 36) / 2 = 2 for the first
    // line and 2 + 16 + 4 = 22 for the second.
    EXPECT_EQ(tops.TopA, (40 - 2 * h - 4) / 2);
    EXPECT_EQ(tops.TopB, tops.TopA + h + 4);
    EXPECT_EQ(b.CaptionTop(), tops.TopA);

    b.CaptionA().setCaption(QString());
    tops = b.layoutCaptionTops();
    EXPECT_EQ(tops.TopB, (40 - h) / 2); // only the second line: centred

    b.CaptionA().setCaption(QStringLiteral("OK"));
    b.CaptionB().setCaption(QString());
    // A lone first line sits one pixel below the exact centre, 13 where a lone second line gets
    // 12.
    EXPECT_EQ(b.layoutCaptionTops().TopA, (40 - h) / 2 + 1);

    // A fixed top switches the centring off and places the second line below the first.
    b.CaptionB().setCaption(QStringLiteral("2"));
    b.setCaptionTop(7);
    EXPECT_FALSE(b.CaptionVertCenter());
    tops = b.layoutCaptionTops();
    EXPECT_EQ(tops.TopA, 7);
    EXPECT_EQ(tops.TopB, 7 + h + 4);
}

TEST(xPlButton, EvenAlignment) {
    TxPlButton b;
    const QFontMetrics fm(b.font());
    b.CaptionA().setAlignment(taEven);
    b.CaptionA().setLeft(3);
    b.CaptionA().setRight(5);

    // Two characters over a span 20 pixels wider than the text: the second starts 20 pixels
    // after the end of the first.
    const QString two = QStringLiteral("選択");
    // The width adds to the text the 20 spare pixels, the margins 3 and 5, and an inset of 2 on
    // either side, so exactly 20 pixels are left to spread.
    b.resize(fm.horizontalAdvance(two) + 20 + 3 + 5 + 4, 26);
    b.CaptionA().setCaption(two);
    QList<int> x = b.captionCharLefts(b.CaptionA());
    ASSERT_EQ(x.size(), 2);
    EXPECT_EQ(x[0], 3 + 2);
    EXPECT_EQ(x[1], x[0] + fm.horizontalAdvance(two.at(0)) + 20);

    // Three characters over a span 21 wider: gaps of 11 and 10.
    const QString three = QStringLiteral("取消し");
    b.resize(fm.horizontalAdvance(three) + 21 + 3 + 5 + 4, 26);
    b.CaptionA().setCaption(three);
    x = b.captionCharLefts(b.CaptionA());
    ASSERT_EQ(x.size(), 3);
    // An odd remainder goes to the earlier gap: 21 over two gaps gives 11, then 10.
    EXPECT_EQ(x[1] - x[0] - fm.horizontalAdvance(three.at(0)), 11);
    EXPECT_EQ(x[2] - x[1] - fm.horizontalAdvance(three.at(1)), 10);

    // One character is centred.
    b.resize(60, 26);
    b.CaptionA().setCaption(QStringLiteral("閉"));
    x = b.captionCharLefts(b.CaptionA());
    ASSERT_EQ(x.size(), 1);
    // A single character ignores the margins and is centred on the full width. With a 12 pixel
    // glyph that is 30 - 6 = 24, whereas the margins 3 and 5 would have pulled it to the left.
    EXPECT_EQ(x[0], 60 / 2 - fm.horizontalAdvance(QStringLiteral("閉")) / 2);
}

TEST(xPlButton, GradientRowsAndOnePixelButton) {
    TxPlButton b;
    b.setGradBeginColor(0x000000);
    b.setGradEndColor(0xFF6432); // blue 255, green 100, red 50
    // Without a frame the first and last rows show the gradient itself.
    b.setButtonStyle(bsFlatNoFrame);
    b.resize(20, 11);
    const QImage img = b.grab().toImage();
    EXPECT_EQ(img.pixelColor(10, 0), QColor(0, 0, 0));
    // Eleven rows make ten steps, so row 5 is half way: 50 * 5 / 10 = 25, 100 * 5 / 10 = 50, and
    // 255 * 5 / 10 cut down to 127.
    EXPECT_EQ(img.pixelColor(10, 5), QColor(25, 50, 127));
    EXPECT_EQ(img.pixelColor(10, 10), QColor(50, 100, 255));

    // With one row there are no steps to divide by; the begin colour has to come out.
    b.resize(20, 1);
    EXPECT_EQ(b.grab().toImage().pixelColor(10, 0), QColor(0, 0, 0));
}

TEST(xPlButton, RoundedRegionGivenAndTakenBack) {
    QWidget form;
    auto* button = new TxPlButton(&form);
    TxPlButton& b = *button;
    b.resize(75, 26);
    form.show();
    b.setButtonStyle(bsRoundRect);
    ASSERT_FALSE(b.mask().isEmpty());
    // The corner is cut away by the rounding, while the centre of the 75 x 26 button stays inside.
    EXPECT_FALSE(b.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(b.mask().contains(QPoint(37, 13)));
    b.resize(120, 40); // rebuilt on resizing
    // x = 110 lies outside the old 75 pixel wide region, so this holds only if the mask was
    // rebuilt for the new size.
    EXPECT_TRUE(b.mask().contains(QPoint(110, 20)));
    b.setButtonStyle(bsNormal);
    // An empty mask means the widget is no longer clipped.
    EXPECT_TRUE(b.mask().isEmpty());
}

TEST(xPlButton, SettersSwitchTheirCentringOff) {
    TxPlButton b;
    // Horizontal centring is off by default and has to be switched on before setLeft can be seen
    // to clear it. Vertical centring is on from the start.
    b.Image().setHorzCenter(true);
    b.Image().setLeft(4);
    EXPECT_FALSE(b.Image().HorzCenter());
    b.Image().setTop(1);
    EXPECT_FALSE(b.Image().VertCenter());
    b.setParentColor(true);
    // The gradient is on by default, so it is switched off first to make the next call a real
    // change.
    b.setGradation(false);
    b.setGradation(true);
    EXPECT_FALSE(b.ParentColor());
}

TEST(xPlButton, ClickEndsModalDialogWithModalResult) {
    QDialog dialog;
    auto* ok = new TxPlButton(&dialog);
    ok->setModalResult(mrOk);
    int clicks = 0;
    ok->OnClick = [&](QObject*) { ++clicks; };
    // Queued before exec, which blocks; the click then runs inside the dialog's own event loop.
    QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton, {}, QPoint(10, 10)); });
    EXPECT_EQ(dialog.exec(), mrOk);
    EXPECT_EQ(clicks, 1);

    // A handler that sets the result back to none keeps the dialog open.
    QDialog second;
    auto* guarded = new TxPlButton(&second);
    guarded->setModalResult(mrOk);
    // The handler's mrNone has to win over the button's mrOk, so the dialog is still visible right
    // after the click.
    guarded->OnClick = [&](QObject*) { second.setResult(mrNone); };
    auto* close = new TxPlButton(&second);
    close->setModalResult(mrCancel);
    QTimer::singleShot(0, &second, [&] {
        QTest::mouseClick(guarded, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(second.isVisible());
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 5));
    });
    // The second button is needed to end the loop, and mrCancel shows that it was this button and
    // not the guarded one that ended it.
    EXPECT_EQ(second.exec(), mrCancel);
}

TEST(xPlButton, EscClicksTheCancelButtonButNotCtrlEsc) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QLineEdit(&dialog);
    auto* cancel = new TxPlButton(&dialog);
    layout->addWidget(field);
    layout->addWidget(cancel);
    cancel->setCancel(true);
    cancel->setModalResult(mrCancel);
    int clicks = 0;
    cancel->OnClick = [&](QObject*) { ++clicks; };
    showActive(&dialog);
    // The focus is in the edit field, so Esc has to find the cancel button from another control.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    // QDialog closes on Esc by itself too; the click count is what shows that the button handled
    // the key.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dialog.result(), mrCancel);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(xPlButton, EnterClicksAndShiftEnterOnlyFiresOnClick) {
    QDialog dialog;
    auto* b = new TxPlButton(&dialog);
    b->setModalResult(mrOk);
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    showActive(&dialog);
    b->setFocus();
    // Shift+Enter comes first because plain Enter ends the dialog. It runs OnClick but leaves the
    // modal result alone.
    QTest::keyClick(b, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dialog.result(), mrNone);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialog.result(), mrOk);
}

TEST(xPlButton, PressLeaveReleaseDoesNotClick) {
    QDialog dialog;
    dialog.resize(200, 100);
    auto* b = new TxPlButton(&dialog);
    b->move(10, 10);
    int clicks = 0;
    int leaves = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    b->OnMouseLeave = [&](QObject*, TShiftState, int, int) { ++leaves; };
    showActive(&dialog);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(b->Pressed());
    // (150, 60) is in the button's coordinates and lies beyond its 75 x 26 pixels, so this is a
    // drag off the button with the mouse still held.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 60), b->mapToGlobal(QPointF(150, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &move);
    EXPECT_FALSE(b->Pressed());
    EXPECT_EQ(leaves, 1);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_EQ(clicks, 0);
    // A complete click afterwards shows that the abandoned press left no state behind.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks, 1);
}

TEST(xPlButton, DisabledLookDependsOnHasFocus) {
    // Engraved (light shadow below right) with HasFocus on, plain gray with it off.
    auto render = [](bool hasFocus) {
        // The default gradient starts at white and a frame may add light edges, so both are
        // switched off. On the 0x808080 background any near-white pixel must then come from the
        // caption.
        TxPlButton b;
        b.resize(60, 26);
        b.setGradation(false);
        b.setColor(0x808080);
        b.setButtonStyle(bsFlatNoFrame);
        b.CaptionA().setCaption(QStringLiteral("■"));
        b.setHasFocus(hasFocus);
        b.setEnabled(false);
        return b.grab().toImage();
    };
    auto colours = [](const QImage& img) {
        QSet<QRgb> set;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) set.insert(img.pixel(x, y));
        return set;
    };
    const QSet<QRgb> engraved = colours(render(true));
    const QSet<QRgb> gray = colours(render(false));
    // The highlight copy shows as (nearly) white pixels beside the shadow copy.
    auto hasNearWhite = [](const QSet<QRgb>& set) {
        // The threshold 0xE0 (224) leaves room for smoothed edges yet stays far above the
        // background's 128.
        return std::any_of(set.begin(), set.end(), [](QRgb c) { return qGray(c) >= 0xE0; });
    };
    EXPECT_TRUE(hasNearWhite(engraved));
    EXPECT_FALSE(hasNearWhite(gray));
}
