/*
 * Lets the user enter two margins and two spacing corrections in number fields with arrow buttons.
 * Setters position a field's stepper, which writes the text; typed keys go through a filter, and
 * leaving a field clamps its text and stores the value. OK reads the four texts again, so the text
 * is what counts and a stepper's own position is just a fallback for stepping. The corrections are
 * held as plain values after leaving a field but as factors around 1000 after OK.
 */
#include "print/Drafton_yohaku.h"

#include "print/Drafton_Edit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Title bar and frame of the designed window heights (320 outer for a 286 client).
constexpr int kNonClientHeight = 34;
constexpr int kClientWidth = 235;

Integer textValue(const TEditDpv* edit)
{
    return edit->Long();
}

QLabel* label(QWidget* parent, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TUpDown::TUpDown(QWidget* parent) : QWidget(parent)
{
    resize(16, 20);
    FUp = new QToolButton(this);
    FDown = new QToolButton(this);
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    // Without focus of their own, the arrows leave the entry field focused when clicked, so its
    // exit handler does not run on every step. Auto-repeat sends further clicks while an arrow is
    // held down.
    for (QToolButton* b : {FUp, FDown}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    FUp->setGeometry(0, 0, 16, 10);
    FDown->setGeometry(0, 10, 16, 10);
    connect(FUp, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(FDown, &QToolButton::clicked, this, [this] { stepDown(); });
}

void TUpDown::setAssociate(TEditDpv* edit)
{
    // The current position overwrites whatever text the field had. Passing null detaches the
    // field, and steps then work on the position alone.
    FAssociate = edit;
    if (edit) edit->setText(QString::number(FPosition));
}

void TUpDown::setRange(Integer min, Integer max)
{
    FMin = min;
    FMax = max;
    // Setting the position again pulls it into the new range and refreshes the field. The minimum
    // must not exceed the maximum, as qBound requires.
    setPosition(FPosition);
}

void TUpDown::setPosition(Integer value)
{
    FPosition = qBound(FMin, value, FMax);
    if (FAssociate) FAssociate->setText(QString::number(FPosition));
}

void TUpDown::step(Integer delta)
{
    // The field may hold a value typed since the last step: that one is stepped.
    Integer from = FPosition;
    // With position 10, increment 10 and maximum 100, typing 95 and clicking up gives 105, held at
    // 100. An empty field or a lone "-" does not parse, so the step starts from the last position,
    // 10.
    if (FAssociate) {
        bool ok = false;
        const Integer typed = FAssociate->text().trimmed().toInt(&ok);
        if (ok) from = typed;
    }
    setPosition(from + delta);
}

// ---------------------------------------------------------------------------------------------

QChar NumericKeyFilter(const QString& Text, QChar Key, Integer Mode, bool AllSelected)
{
    const QChar none;
    const bool digit = Key >= QLatin1Char('0') && Key <= QLatin1Char('9');
    const bool back = Key == QChar(8);
    const bool minus = Key == QLatin1Char('-');
    const bool point = Key == QLatin1Char('.');
    bool ok = false;
    // A failed conversion also returns 0, so ok is tested after toInt has set it. Thus "0" and
    // "00" count as zero, and "abc" does not.
    const bool zeroValue = !Text.isEmpty() && Text.toInt(&ok) == 0 && ok;
    // '.' once, and not as the first character.
    const bool pointAllowed = !Text.contains(QLatin1Char('.')) && !Text.isEmpty();
    // In effect a minus is accepted when the field is empty or fully selected, so it ends up as
    // the first character.
    const bool minusAllowed = AllSelected || (!Text.contains(QLatin1Char('-')) && Text.isEmpty());
    switch (Mode) {
    case 0:
    case 1:
        // Mode 0 drops backspace along with the other non-digits. Both modes refuse a 0 on text
        // worth zero, even when that text is selected, since AllSelected is not consulted here.
        if (back && Mode == 1) return Key;
        if (!digit) return none;
        return (Key == QLatin1Char('0') && zeroValue) ? none : Key;
    case 2:
        if (back) return Key;
        if (point) return pointAllowed ? Key : none;
        if (!digit) return none;
        if (Key == QLatin1Char('0') && !AllSelected && (Text == QLatin1String("0") || Text == QLatin1String(".")))
            return none;
        return Key;
    case 3:
        if (back) return Key;
        if (minus) return minusAllowed ? Key : none;
        if (!digit) return none;
        // A 0 is refused after a lone "0" or "-", which prevents "00" and "-0". After "10" it
        // passes and gives "100"; when everything is selected it replaces the text and passes too.
        if (Key == QLatin1Char('0') && !AllSelected && (Text == QLatin1String("0") || Text == QLatin1String("-")))
            return none;
        return Key;
    case 4:
        if (back) return Key;
        if (point) return pointAllowed ? Key : none;
        if (minus) return minusAllowed ? Key : none;
        if (!digit) return none;
        if (Key == QLatin1Char('0') && !AllSelected &&
            (Text == QLatin1String("0") || Text == QLatin1String(".") || Text == QLatin1String("-")))
            return none;
        return Key;
    default: return Key;
    }
}

// ---------------------------------------------------------------------------------------------

Tfmyohaku::Tfmyohaku(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("設定"));
    setFixedSize(kClientWidth, 286);

    GroupBox2 = new QGroupBox(QStringLiteral("余白設定"), this);
    GroupBox2->setGeometry(14, 9, 210, 136);
    // A sketch of the page corner: the arrows show which way a positive margin moves the print.
    auto* memo = new QPlainTextEdit(GroupBox2);
    memo->setReadOnly(true);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setPlainText(QStringLiteral("\u3000・ →\n ↓ (1/10)mm\n\u3000\u3000\u3000‥‥‥‥\u3000\n\u3000\u3000  ‥‥‥‥\n"));
    memo->setGeometry(10, 22, 190, 86);
    label(GroupBox2, QStringLiteral("逆方向はマイナス （max=100）"), 12, 112);
    label(GroupBox2, QStringLiteral("左右"), 150, 36)->hide();
    label(GroupBox2, QStringLiteral("上下"), 90, 72)->hide();
    UpDown1 = new TUpDown(GroupBox2);
    UpDown2 = new TUpDown(GroupBox2);

    GroupBox3 = new QGroupBox(QStringLiteral("行間隔・文字間隔"), this);
    GroupBox3->setGeometry(12, 160, 210, 81);
    label(GroupBox3, QStringLiteral("縦補正"), 40, 28);
    label(GroupBox3, QStringLiteral("横補正"), 40, 52);
    label(GroupBox3, QStringLiteral("(1/10) ％"), 140, 28);
    label(GroupBox3, QStringLiteral("(max=50)"), 140, 52);
    UpDown3 = new TUpDown(GroupBox3);
    UpDown4 = new TUpDown(GroupBox3);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    // The panel sits on the bottom edge, at 286 - 33 = 253 here. SetHeight finds it by its object
    // name to move it, so the two names must agree.
    panel1->setGeometry(0, height() - 33, kClientWidth, 33);
    Button1 = new QPushButton(QStringLiteral("ＯＫ"), panel1);
    Button1->setGeometry((kClientWidth - 75) / 2, 4, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // One click moves a margin by 10 units of 0.1 mm, that is 1 mm, and a correction by 0.1 %. No
    // field is attached yet, so these calls write no text.
    for (TUpDown* u : {UpDown1, UpDown2}) {
        u->setRange(-100, 100);
        u->setIncrement(10);
    }
    for (TUpDown* u : {UpDown3, UpDown4}) {
        u->setRange(-50, 50);
        u->setIncrement(1);
    }
    // Comes last because the fields need the group boxes and steppers as parents and partners, and
    // the tab order ends at Button1.
    FormCreate();
}

void Tfmyohaku::FormCreate()
{
    FLEFTMargin = FTOPMargin = FVRATIO = FHRATIO = 0;
    ED_TOP = makeField(GroupBox2, 28, 68, UpDown2);
    ED_LEFT = makeField(GroupBox2, 88, 33, UpDown1);
    ED_ROW = makeField(GroupBox3, 89, 25, UpDown3);
    ED_COL = makeField(GroupBox3, 89, 49, UpDown4);
    setTabOrder(ED_TOP, ED_LEFT);
    setTabOrder(ED_LEFT, ED_ROW);
    setTabOrder(ED_ROW, ED_COL);
    setTabOrder(ED_COL, Button1);
}

// Builds one field, routes its exit and key events to the shared handlers, and ties it to its
// stepper. The stepper must be a child of the same parent, since it is placed in the same
// coordinates.
TEditDpv* Tfmyohaku::makeField(QWidget* parent, int left, int top, TUpDown* upDown)
{
    auto* e = new TEditDpv(parent);
    e->setGeometry(left, top, 30, 20);
    e->setMaxLength(3);
    e->setText(QStringLiteral("0"));
    e->setAlignment(taRightJustify);
    // A framed field on its own white ground: without a frame its value floats beside the
    // arrows over the page outline.
    e->setKeyEdit3D(TBorderStyle::bsSingle);
    e->setAutoFillBackground(true);
    e->setImeMode(imDisable);
    e->OnExit = [this](QObject* s) { ED_TOPExit(s); };
    e->OnKeyPress = [this](QObject* s, QChar& k) { ED_TOPKeyPress(s, k); };
    // The arrows stand at the field's right edge.
    upDown->move(left + 30, top);
    upDown->setAssociate(e);
    return e;
}

void Tfmyohaku::SetTOPMargin(Integer Value)
{
    // An unchanged value leaves the field's text alone. Otherwise the stepper holds the shown
    // value within -100 to 100, while the member keeps Value as passed until the field is left or
    // OK is pressed.
    if (Value == FTOPMargin) return;
    UpDown2->setPosition(Value);
    FTOPMargin = Value;
}

void Tfmyohaku::SetLEFTMargin(Integer Value)
{
    if (Value == FLEFTMargin) return;
    UpDown1->setPosition(Value);
    FLEFTMargin = Value;
}

void Tfmyohaku::SetTATEHOSEI(Integer Value)
{
    // Takes a factor and shows its distance from 1000: 1003 shows 3 and 950 shows -50. A factor
    // outside 950 to 1050, such as 0, shows 0 and not the nearest end.
    UpDown3->setPosition((Value >= 950 && Value <= 1050) ? Value - 1000 : 0);
    FVRATIO = Value;
}

void Tfmyohaku::SetYOKOHOSEI(Integer Value)
{
    UpDown4->setPosition((Value >= 950 && Value <= 1050) ? Value - 1000 : 0);
    FHRATIO = Value;
}

void Tfmyohaku::SetHeight(int Value)
{
    // An outer height of 320 gives a client height of 286, and the button panel then moves to 253.
    setFixedSize(kClientWidth, Value - kNonClientHeight);
    if (QWidget* panel = findChild<QWidget*>(QStringLiteral("Panel1"))) panel->move(0, height() - 33);
}

void Tfmyohaku::ED_TOPExit(QObject* Sender)
{
    auto* edit = qobject_cast<TEditDpv*>(Sender);
    if (!edit) return;
    const bool margin = edit == ED_LEFT || edit == ED_TOP;
    const Integer bound = margin ? 100 : 50;
    // In a correction field 75 becomes 50, while a margin field keeps it.
    Integer v = textValue(edit);
    if (v < -bound) {
        edit->setText(QString::number(-bound));
    } else if (v > bound) {
        edit->setText(QString::number(bound));
    }
    // Read again so that the stored value is the clamped one now in the field.
    v = textValue(edit);
    // The corrections stay the plain value here; OK turns them into factors around 1000.
    if (edit == ED_LEFT) FLEFTMargin = v;
    else if (edit == ED_TOP) FTOPMargin = v;
    else if (edit == ED_ROW) FVRATIO = v;
    else if (edit == ED_COL) FHRATIO = v;
}

void Tfmyohaku::ED_TOPKeyPress(QObject* Sender, QChar& Key)
{
    // Enter is let through ahead of the filter, which would drop it as a non-digit.
    if (Key == QChar(13)) return;
    auto* edit = qobject_cast<TEditDpv*>(Sender);
    if (!edit) return;
    const QString text = edit->text();
    // An empty field does not count as selected; the filter accepts a leading minus there anyway.
    const bool allSelected = !text.isEmpty() && edit->selectedText().size() == text.size();
    Key = NumericKeyFilter(text, Key, 3, allSelected);
}

void Tfmyohaku::Button1Click()
{
    // Takes the texts themselves, not what the exit handler stored; clamping is that handler's
    // work. A correction of 5 returns 1005 and -50 returns 950, the form the correction setters
    // accept.
    FTOPMargin = textValue(ED_TOP);
    FLEFTMargin = textValue(ED_LEFT);
    FVRATIO = 1000 + textValue(ED_ROW);
    FHRATIO = 1000 + textValue(ED_COL);
    accept();
}
