/*
 * Builds a one- or two-row date and time input out of combo boxes and digit-only line edits, with
 * the year typed in the Gregorian calendar or in an era. Setting a value runs from SetDateTime
 * through Clamp to ShowValue, which fills the widgets and the cached parts. Reading goes the other
 * way: DateTime and the part getters call Validate, which parses the widgets, stores FValue, and
 * writes the accepted value back through ShowValue. FEditStyle decides which parts exist, and
 * layout, checking and display take that from shownParts. Era list positions are turned into table
 * positions, so a change of era table or calendar has to be followed by ListGengo.
 */
#include "controls/VemmerExDateEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "controls/VemmerDateEdit.h"

namespace {

const QString kSeireki = QStringLiteral("西暦");
const QString kAm = QStringLiteral("午前");
const QString kPm = QStringLiteral("午後");
const QString kMsgAllEmpty = QStringLiteral("入力欄が全て空白です．　　");
const QString kMsgEmpty = QStringLiteral("空白の入力欄があります．　　");
const QString kMsgBeforeBase =
    QStringLiteral("1873年01月01日(明治6年01月01日)より前の日付は処理できません．　　");
const QString kMsgDateTime = QStringLiteral("日付または時刻が正しくありません．　　");
const QString kMsgDate = QStringLiteral("日付が正しくありません（変換できません）．　　");
const QString kMsgTime11 = QStringLiteral("時刻の入力可能な値は11時59分59秒までです．　　");
const QString kMsgTime23 = QStringLiteral("時刻の入力可能な値は23時59分59秒までです．　　");
const QString kMsgTime = QStringLiteral("時刻が正しくありません．　　");
const QString kMsgSet = QStringLiteral("正しくない日付時刻型の値がセットされました．　　");
const QString kMsgGengo = QStringLiteral("2999年以降は元号に変換できません．　　");

// A typed number is read leniently: anything that is not one counts as 0.
int lenient(const QString& text)
{
    // Empty text fails to parse too and gives 0, so Validate looks for empty parts before it
    // converts anything.
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

QString comboText(const QComboBox* c)
{
    // Index -1 means nothing is chosen; it comes back as an empty string so that lists and text
    // fields can be tested for emptiness in the same way.
    return c->currentIndex() < 0 ? QString() : c->currentText().trimmed();
}

bool hasTime(TVemmerExDateEditStyle s)
{
    return s != desYearMonthDay && s != desYearMonth && s != desYear;
}

// Depends on the order of the enumerators: the styles with a date have to be declared up to and
// including desYear, the time-only ones after it.
bool hasDate(TVemmerExDateEditStyle s)
{
    return s <= desYear;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Unit label
// ---------------------------------------------------------------------------------------------

TVemmerExDateEditLabel::TVemmerExDateEditLabel(TVemmerExDateEdit* AEdit, const QString& AText)
    : QLabel(AText, AEdit), FDateEdit(AEdit)
{
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::NoFocus);
    // Without auto fill the label would let its parent show through, and the Window colour set
    // here and in SetLabelColor would not be seen.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE4, 0xE4, 0xE4));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void TVemmerExDateEditLabel::paintEvent(QPaintEvent* AEvent)
{
    // The text is painted first so that the edge lines, light at top and left and dark at bottom
    // and right, lie on top and give a raised look.
    QLabel::paintEvent(AEvent);
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// ---------------------------------------------------------------------------------------------
// Construction, layout and colours
// ---------------------------------------------------------------------------------------------

TDateTime TVemmerExDateEdit::BaseDate()
{
    // Earliest day the control works with: Validate refuses years before 1873, and ShowValue
    // leaves the date fields alone for values below this day.
    return EncodeDate(1873, 1, 1);
}

TDateTime TVemmerExDateEdit::UnsetDate()
{
    // Marker for "no value" in FValue and "no limit" in FMinDate and FMaxDate. It is the day
    // before BaseDate, so it cannot collide with an accepted date, and as a negative day count it
    // fails the FValue > 0 tests that guard display.
    return EncodeDate(1872, 12, 31);
}

TVemmerExDateEdit::TVemmerExDateEdit(QWidget* AParent)
    : QWidget(AParent), FMinDate(UnsetDate()), FMaxDate(UnsetDate()), FValue(UnsetDate())
{
    // Tab and mouse clicks go to the parts; focus given to the control itself is passed on in
    // focusInEvent.
    setFocusPolicy(Qt::NoFocus);
    FDisableColor = palette().color(QPalette::Disabled, QPalette::WindowText);

    auto makeCombo = [this]() {
        auto* c = new QComboBox(this);
        c->setEditable(false);
        c->setAttribute(Qt::WA_InputMethodEnabled, false);
        c->installEventFilter(this);
        c->view()->installEventFilter(this);
        // This signal also follows index changes made by code, so ListGengo and ShowValue block
        // the combo while they work on it.
        connect(c, &QComboBox::currentIndexChanged, this, [this, c]() { emit changed(c); });
        return c;
    };
    auto makeField = [this](int maxLength) {
        auto* e = new QLineEdit(this);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setMaxLength(maxLength);
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        // Digits only, also for pasted text.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        e->installEventFilter(this);
        // setText triggers this as well when the text differs. If the user typed 05, a read
        // rewrites it as 5 and changed is emitted, so a handler that reads the control can be
        // entered again.
        connect(e, &QLineEdit::textChanged, this, [this, e]() { emit changed(e); });
        return e;
    };
    // Qt chains children for Tab in the order they are created, so the parts are made from left to
    // right.
    GengoCombo = makeCombo();
    YearEdit = makeField(2);
    YearLabel = new TVemmerExDateEditLabel(this, QStringLiteral("年"));
    MonthEdit = makeField(2);
    MonthLabel = new TVemmerExDateEditLabel(this, QStringLiteral("月"));
    DayEdit = makeField(2);
    DayLabel = new TVemmerExDateEditLabel(this, QStringLiteral("日"));
    AmpmCombo = makeCombo();
    // The order matters: ShowValue and Validate use index 0 for the morning and index 1 for the
    // afternoon.
    AmpmCombo->addItems({kAm, kPm});
    // Adding entries to an empty list selects the first one; this goes back to nothing chosen.
    AmpmCombo->setCurrentIndex(-1);
    HourEdit = makeField(2);
    HourLabel = new TVemmerExDateEditLabel(this, QStringLiteral("時"));
    MinuteEdit = makeField(2);
    MinuteLabel = new TVemmerExDateEditLabel(this, QStringLiteral("分"));
    SecondEdit = makeField(2);
    SecondLabel = new TVemmerExDateEditLabel(this, QStringLiteral("秒"));

    GengoCombo->setObjectName(QStringLiteral("GengoCombo"));
    AmpmCombo->setObjectName(QStringLiteral("AmpmCombo"));
    YearEdit->setObjectName(QStringLiteral("YearEdit"));
    MonthEdit->setObjectName(QStringLiteral("MonthEdit"));
    DayEdit->setObjectName(QStringLiteral("DayEdit"));
    HourEdit->setObjectName(QStringLiteral("HourEdit"));
    MinuteEdit->setObjectName(QStringLiteral("MinuteEdit"));
    SecondEdit->setObjectName(QStringLiteral("SecondEdit"));

    // The program's start-up formats, then the control's own copy of them.
    SetStartupDateFormats(FormatSettings);
    FFormat = FormatSettings;

    ApplyTabStops();
    ListGengo();
    ApplyColors();
    Relayout();
    SetEditEmpty();
}

QList<QWidget*> TVemmerExDateEdit::parts() const
{
    // Input parts from left to right, without the unit labels. eventFilter also uses this list to
    // decide whose events it handles.
    return {GengoCombo, YearEdit, MonthEdit, DayEdit, AmpmCombo, HourEdit, MinuteEdit, SecondEdit};
}

TVemmerExDateEdit::Shown TVemmerExDateEdit::shownParts() const
{
    // The comparisons below need the styles declared from long to short: those with date and time,
    // then desYearMonthDay, desYearMonth, desYear, and after them the time-only ones. For
    // desYearMonth this gives year and month but no day and no hour.
    const TVemmerExDateEditStyle s = FEditStyle;
    Shown r{};
    r.year = hasDate(s);
    // The era list needs both the option and a year field, just as the morning/afternoon list
    // further down needs an hour field.
    r.era = r.year && FEditGengo;
    r.month = s <= desYearMonth;
    r.day = s <= desYearMonthDay;
    r.hour = hasTime(s);
    r.ampm = r.hour && FEditAmpm;
    r.minute = s == desYearMonthDayHMS || s == desYearMonthDayHM || s == desHourMinuteSecond
               || s == desHourMinute;
    r.second = s == desYearMonthDayHMS || s == desHourMinuteSecond;
    return r;
}

// Finds the leftmost part able to take the focus. The four candidates are those that can begin the
// date or the time; the result is null when they are all hidden or disabled, and callers check for
// that.
QWidget* TVemmerExDateEdit::firstPart() const
{
    for (QWidget* w : {static_cast<QWidget*>(GengoCombo), static_cast<QWidget*>(YearEdit),
                       static_cast<QWidget*>(AmpmCombo), static_cast<QWidget*>(HourEdit)}) {
        // isHidden looks at the part's own flag. isVisible would be false for every part as long
        // as the window has not been shown.
        if (!w->isHidden() && w->isEnabled())
            return w;
    }
    return nullptr;
}

// Places the parts from left to right for the current style, font and calendar, then fixes the
// control's size around them. It has to run after a change to a label text, the font, the style or
// the spacing, because the positions build on measured text widths.
void TVemmerExDateEdit::Relayout()
{
    const Shown sh = shownParts();
    const QFontMetrics fm(font());
    const int rowH = 8 + fm.height();
    const int listW = fm.horizontalAdvance(QStringLiteral("0000")) + 26;
    const int fieldW = fm.horizontalAdvance(QStringLiteral("00")) + 16;
    // Four digits need the wider field only in the pure Gregorian mode; otherwise the year gets
    // the same two-digit width as the other fields.
    const bool fourDigit = FGengo == rsSeireki && FYeardigit == yddigit4;
    const int yearW = fourDigit ? fm.horizontalAdvance(QStringLiteral("0000")) + 20 : fieldW;
    auto labelW = [&fm](const QLabel* l) { return fm.horizontalAdvance(l->text()) + 14; };

    // Returns the right edge of the part, or x unchanged when it is hidden, so the caller can go
    // on from there.
    auto place = [](QWidget* w, bool shown, int x, int y, int wd, int h) {
        w->setVisible(shown);
        if (shown)
            w->setGeometry(x, y, wd, h);
        return shown ? x + wd : x;
    };

    int x = 0;
    int end = place(GengoCombo, sh.era, 0, 0, listW, rowH);
    // Neighbours overlap by two or three pixels here and below so that their borders merge into
    // one line.
    x = sh.era ? end - 2 : 0;
    const bool shortLabels = FEditStyle == desYearMonth;
    int dateEnd = 0;
    if (sh.year) {
        end = place(YearEdit, true, x, 0, yearW, rowH);
        const int lx = (shortLabels || FEditStyle == desYear) ? end - 2 : end;
        dateEnd = place(YearLabel, true, lx, 0, labelW(YearLabel), rowH);
        x = dateEnd - 3;
    } else {
        place(YearEdit, false, 0, 0, 0, 0);
        place(YearLabel, false, 0, 0, 0, 0);
    }
    if (sh.month) {
        end = place(MonthEdit, true, x, 0, fieldW, rowH);
        dateEnd = place(MonthLabel, true, shortLabels ? end - 2 : end, 0, labelW(MonthLabel), rowH);
        x = dateEnd - 3;
    } else {
        place(MonthEdit, false, 0, 0, 0, 0);
        place(MonthLabel, false, 0, 0, 0, 0);
    }
    if (sh.day) {
        end = place(DayEdit, true, x, 0, fieldW, rowH);
        dateEnd = place(DayLabel, true, end, 0, labelW(DayLabel), rowH);
    } else {
        place(DayEdit, false, 0, 0, 0, 0);
        place(DayLabel, false, 0, 0, 0, 0);
    }

    // A negative FSpaceWidth puts the time on a second row, with its absolute value as the
    // vertical gap; zero or more is the horizontal gap on a single row. With rowH 24 and
    // FSpaceWidth -4 the second row starts at y = 24 + 4 = 28 and the total height becomes 2 * 24
    // + 4 = 52.
    const bool secondRow = FSpaceWidth < 0 && sh.year && sh.hour;
    int y = 0;
    if (!sh.year)
        x = 0;
    else if (secondRow) {
        x = 0;
        y = rowH - FSpaceWidth;
    } else
        x = dateEnd + FSpaceWidth;
    int rowEnd = 0;
    if (sh.hour) {
        end = place(AmpmCombo, sh.ampm, x, y, listW, rowH);
        if (sh.ampm)
            x = end - 2;
        end = place(HourEdit, true, x, y, fieldW, rowH);
        rowEnd = place(HourLabel, true, end, y, labelW(HourLabel), rowH);
        x = rowEnd - 3;
    } else {
        place(AmpmCombo, false, 0, 0, 0, 0);
        place(HourEdit, false, 0, 0, 0, 0);
        place(HourLabel, false, 0, 0, 0, 0);
    }
    if (sh.minute) {
        end = place(MinuteEdit, true, x, y, fieldW, rowH);
        rowEnd = place(MinuteLabel, true, end, y, labelW(MinuteLabel), rowH);
        x = rowEnd - 3;
    } else {
        place(MinuteEdit, false, 0, 0, 0, 0);
        place(MinuteLabel, false, 0, 0, 0, 0);
    }
    if (sh.second) {
        end = place(SecondEdit, true, x, y, fieldW, rowH);
        rowEnd = place(SecondLabel, true, end, y, labelW(SecondLabel), rowH);
    } else {
        place(SecondEdit, false, 0, 0, 0, 0);
        place(SecondLabel, false, 0, 0, 0, 0);
    }
    // On one row the time ends further right than the date; on two rows the longer one counts. A
    // missing half contributes 0.
    const int width = std::max(dateEnd, rowEnd);
    const int height = secondRow ? 2 * rowH - FSpaceWidth : rowH;
    // The size follows the content, so a layout or caller cannot stretch the control.
    setFixedSize(width, height);
}

void TVemmerExDateEdit::setPartBack(QWidget* APart, const QColor& AColor)
{
    QPalette pal = APart->palette();
    // Base is the background of a line edit and Button that of a list, so setting both serves
    // either kind of part.
    pal.setColor(QPalette::Base, AColor);
    pal.setColor(QPalette::Button, AColor);
    APart->setPalette(pal);
}

void TVemmerExDateEdit::ApplyColors()
{
    const bool enabled = isEnabled();
    const QColor back = enabled ? FColor : FDisableColor;
    // Taken from the control's own palette, because the palettes of the parts may still hold the
    // disabled colour from an earlier call.
    const QColor text = enabled ? palette().color(QPalette::Active, QPalette::WindowText)
                                : FDisableFontColor;
    for (QWidget* p : parts()) {
        if (p == AmpmCombo)
            continue; // keeps its own colours
        QPalette pal = p->palette();
        // The enabled state has already been decided above, so each colour group gets the same
        // values; otherwise Qt would switch to its own shades for disabled or inactive parts.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(group, QPalette::Base, back);
            pal.setColor(group, QPalette::Button, back);
            pal.setColor(group, QPalette::Text, text);
            pal.setColor(group, QPalette::ButtonText, text);
        }
        p->setPalette(pal);
    }
}

void TVemmerExDateEdit::changeEvent(QEvent* AEvent)
{
    QWidget::changeEvent(AEvent);
    switch (AEvent->type()) {
    case QEvent::EnabledChange:
        ApplyColors();
        break;
    // Field and label widths are measured from the font, so the positions have to be computed
    // again.
    case QEvent::FontChange:
        Relayout();
        break;
    case QEvent::ParentChange:
        SetStartupDateFormats(FormatSettings);
        FFormat = FormatSettings;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Property setters
// ---------------------------------------------------------------------------------------------

void TVemmerExDateEdit::SetEditStyle(TVemmerExDateEditStyle Value)
{
    // A new style discards the current input: SetEditEmpty clears the fields and resets FValue as
    // well.
    FEditStyle = Value;
    Relayout();
    SetEditEmpty();
}

void TVemmerExDateEdit::SetEditGengo(bool Value)
{
    FEditGengo = Value;
    // Without the era list the year can only be Gregorian. This has to come before ListGengo,
    // which reads FGengo, and switching the option on again does not bring the earlier calendar
    // back.
    if (!Value)
        FGengo = rsSeireki;
    YearEdit->setMaxLength(Value ? 2 : 4);
    ListGengo();
    Relayout();
    Redisplay();
}

void TVemmerExDateEdit::SetEditAmpm(bool Value)
{
    FEditAmpm = Value;
    Relayout();
    Redisplay();
}

void TVemmerExDateEdit::SetLabelColor(const QColor& Value)
{
    FLabelColor = Value;
    for (QLabel* l : {YearLabel, MonthLabel, DayLabel, HourLabel, MinuteLabel, SecondLabel}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, Value);
        l->setPalette(pal);
    }
}

// Token pasting derives both the setter name and the label member from one word, so Year gives
// SetLabelYear working on YearLabel. Relayout follows because a new text may be wider or narrower.
#define DATEEDIT_LABEL_SETTER(Name)                                                                \
    void TVemmerExDateEdit::SetLabel##Name(const QString& Value)                                   \
    {                                                                                              \
        Name##Label->setText(Value);                                                               \
        Relayout();                                                                                \
    }
DATEEDIT_LABEL_SETTER(Year)
DATEEDIT_LABEL_SETTER(Month)
DATEEDIT_LABEL_SETTER(Day)
DATEEDIT_LABEL_SETTER(Hour)
DATEEDIT_LABEL_SETTER(Minute)
DATEEDIT_LABEL_SETTER(Second)
#undef DATEEDIT_LABEL_SETTER

void TVemmerExDateEdit::SetSpaceWidth(int Value)
{
    FSpaceWidth = Value;
    Relayout();
}

void TVemmerExDateEdit::SetYeardigit(TVemmerExYeardigitSet Value)
{
    FYeardigit = Value;
    Relayout();
    Redisplay();
}

void TVemmerExDateEdit::SetUseWarekiTable(bool Value)
{
    // The list has to be refilled at once, because Validate uses the chosen position as an index
    // into whatever table EraSource returns. Refilling leaves no era selected.
    FUseWarekiTable = Value;
    ListGengo();
}

// Changes the calendar and converts the shown date with it. The read at the start can report an
// error and open its message box, yet the calendar is switched in either case.
void TVemmerExDateEdit::SetGengo(TVemmerExRekiSet Value)
{
    // The parts are read in the calendar they were typed in, before the list changes.
    const bool valid = Validate();
    FGengo = FEditGengo ? Value : rsSeireki;
    YearEdit->setMaxLength(FGengo == rsSeireki ? 4 : 2);
    ListGengo();
    Relayout();
    // After a failed read FValue does not match the fields, so it is not written over what the
    // user typed.
    if (valid)
        Redisplay();
}

void TVemmerExDateEdit::SetColor(const QColor& Value)
{
    FColor = Value;
    ApplyColors();
}

void TVemmerExDateEdit::SetDisableColor(const QColor& Value)
{
    FDisableColor = Value;
    ApplyColors();
}

void TVemmerExDateEdit::SetDisableFontColor(const QColor& Value)
{
    FDisableFontColor = Value;
    ApplyColors();
}

void TVemmerExDateEdit::SetTabStop(bool Value)
{
    FTabStop = Value;
    ApplyTabStops();
}

void TVemmerExDateEdit::ApplyTabStops()
{
    // While the control holds the focus Tab moves between its parts even without tab stops.
    for (QWidget* p : parts())
        p->setFocusPolicy(FTabStop || FFocused ? Qt::StrongFocus : Qt::ClickFocus);
}

// ---------------------------------------------------------------------------------------------
// Eras
// ---------------------------------------------------------------------------------------------

const TGengoArray& TVemmerExDateEdit::EraSource() const
{
    // Without a table the built-in eras stand for the platform's calendar, so that the list,
    // the name lookup and the year all use the same eras.
    static const TGengoArray builtin = DefaultGengoArray();
    // An empty active table falls back to the built-in eras even when the table option is on. The
    // result is a reference to the member, so it must not be kept across a change of the table.
    if (FUseWarekiTable && !FGengoRecA.isEmpty())
        return FGengoRecA;
    return builtin;
}

void TVemmerExDateEdit::SetGengoRec(const TGengoArray& Value)
{
    // Passing a table also switches its use on. The active part has to be cut out before the list
    // is filled from it.
    FUseWarekiTable = true;
    FGengoRec = Value;
    CalcActiveGengo();
    ListGengo();
}

// Cuts FGengoRec down to the eras that touch the range from FMinDate to FMaxDate. The table must
// be sorted newest first; b becomes the index of the newest era kept and a that of the oldest.
// With eras starting in 2019, 1989 and 1926 and a range from 1990 to 2000, both come out as 1 and
// a single era remains.
void TVemmerExDateEdit::CalcActiveGengo()
{
    const int n = int(FGengoRec.size());
    if (n == 0) {
        FGengoRecA.clear();
        return;
    }
    const TDateTime limit = EncodeDate(2101, 1, 1);
    const TDateTime dayAfterBase = BaseDate() + 1;
    int a = n - 1;
    // An unset minimum lies before this day, so it keeps every era down to the oldest, as does a
    // minimum that no era covers.
    if (FMinDate > dayAfterBase) {
        TDateTime endDate = limit;
        for (int i = 0; i < n; ++i) {
            // An era lasts until the next newer one begins. endDate carries that start from the
            // previous turn, and the newest era is taken to end at limit.
            if (endDate > FMinDate && FGengoRec[i].StartDate <= FMinDate)
                a = i;
            endDate = FGengoRec[i].StartDate;
        }
    }
    int b = 0;
    if (FMaxDate > dayAfterBase && FMaxDate < limit) {
        for (int i = 0; i < n; ++i) {
            // The first hit from the top is the newest era that has begun by the maximum date.
            if (FGengoRec[i].StartDate <= FMaxDate) {
                b = i;
                break;
            }
        }
    }
    // The limits contradict each other, for example a maximum earlier than the minimum; the whole
    // table is used instead of a negative length.
    if (b > a) {
        b = 0;
        a = n - 1;
    }
    FGengoRecA = FGengoRec.mid(b, a - b + 1);
}

void TVemmerExDateEdit::ListGengo()
{
    const QSignalBlocker block(GengoCombo);
    GengoCombo->clear();
    // With this entry the eras begin at index 1, without it at index 0. Validate evens out the
    // difference when it turns the choice into a table index.
    if (FGengo != rsWareki)
        GengoCombo->addItem(kSeireki);
    for (const TGengoRec& g : EraSource()) {
        // A nameless entry ends the table; whatever follows it is not offered.
        if (g.Name.isEmpty())
            break;
        GengoCombo->addItem(g.Name);
    }
    GengoCombo->setCurrentIndex(-1);
}

TWarekiRec EraDateOf(const TGengoArray& AEras, TDateTime AValue)
{
    TWarekiRec w;
    Word y = 0, m = 0, d = 0;
    DecodeDate(AValue, y, m, d);
    w.mm = m;
    w.dd = d;
    // Only 0 means "no date": 1873..1899 are negative day counts and still take their era.
    if (AValue != 0) {
        for (const TGengoRec& g : AEras) {
            // Filled in on every turn, so a date earlier than the oldest start keeps the values of
            // the last entry.
            w.Gengo = g.Name;
            w.GengoSign = g.Sign;
            // The year of the start counts as 1: with YearOffSet 2019 the year 2024 becomes 2024 -
            // 2019 + 1 = 6. Validate does the reverse, 6 + 2019 - 1 = 2024.
            w.ee = Word(int(y) - g.YearOffSet + 1);
            if (g.StartDate <= AValue)
                break;
        }
    }
    // Without an era name the Gregorian year is returned, which is why ShowValue applies its
    // 99-year limit only when a name is present.
    if (w.Gengo.isEmpty())
        w.ee = y;
    return w;
}

// ---------------------------------------------------------------------------------------------
// Value
// ---------------------------------------------------------------------------------------------

void TVemmerExDateEdit::SetMinDate(TDateTime Value)
{
    // Callers pass 0 for "no limit"; internally that is kept as the UnsetDate marker.
    const TDateTime v = Value == 0 ? UnsetDate() : Value;
    if (v == FMinDate)
        return;
    FMinDate = v;
    CalcActiveGengo();
    ListGengo();
    // Setting the value again moves it inside the new limit and restores the era selection that
    // ListGengo has just cleared.
    if (FValue != UnsetDate())
        SetDateTime(FValue);
}

void TVemmerExDateEdit::SetMaxDate(TDateTime Value)
{
    const TDateTime v = Value == 0 ? UnsetDate() : Value;
    if (v == FMaxDate)
        return;
    FMaxDate = v;
    CalcActiveGengo();
    ListGengo();
    if (FValue != UnsetDate())
        SetDateTime(FValue);
}

TDateTime TVemmerExDateEdit::Clamp(TDateTime AValue) const
{
    // The marker lies below every accepted date and would otherwise be raised to the minimum,
    // turning an empty control into a filled one.
    if (AValue == UnsetDate())
        return AValue;
    if (FMinDate != UnsetDate() && AValue < FMinDate)
        return FMinDate;
    if (FMaxDate != UnsetDate() && AValue > FMaxDate)
        return FMaxDate;
    return AValue;
}

// Brings widgets, cached parts and FValue back to "nothing entered" together. FErrorKinds is left
// alone, so the caller decides about it.
void TVemmerExDateEdit::SetEditEmpty()
{
    FGengoYear = FYear = FMonth = FDay = FHour = FMinute = FSecond = 0;
    FGengoStr.clear();
    FGengoYearStr.clear();
    FYearStr.clear();
    FMonthStr.clear();
    FDayStr.clear();
    FAmpmStr.clear();
    FHourStr.clear();
    FMinuteStr.clear();
    FSecondStr.clear();
    GengoCombo->setCurrentIndex(-1);
    AmpmCombo->setCurrentIndex(-1);
    for (QLineEdit* e : {YearEdit, MonthEdit, DayEdit, HourEdit, MinuteEdit, SecondEdit})
        e->clear();
    // Reset after the widgets, so a changed handler that runs while they are being cleared can
    // still find the old value here.
    FValue = UnsetDate();
    FIsEmptyFlag = true;
}

void TVemmerExDateEdit::SetDateTime(TDateTime Value)
{
    FErrorKinds = 0;
    try {
        TDateTime v = Value;
        if (v != UnsetDate()) {
            // floor rather than truncation keeps the day right for dates before the zero day:
            // -9.75 belongs to day -10 with a fraction of 0.25, while truncation would give -9.
            if (!hasTime(FEditStyle))
                v = std::floor(v);
            else if (!hasDate(FEditStyle))
                v = v - std::floor(v);
        }
        v = Clamp(v);
        FValue = v;
        // The unset marker is negative and takes the other branch, which empties the control.
        if (v > 0) {
            // The refusal is turned into an exception so that it ends in the same report as an
            // exception thrown by the date routines.
            if (!ShowValue(v))
                throw std::runtime_error("value cannot be shown");
        } else {
            SetEditEmpty();
        }
    } catch (const std::exception&) {
        Report(derBit(derSetDateTimeError), kMsgSet, nullptr);
    }
}

// Writes the last accepted FValue again, not the text now in the fields, so typing that has not
// been read yet is replaced.
void TVemmerExDateEdit::Redisplay()
{
    if (FValue > 0)
        ShowValue(FValue);
}

// Fills the widgets and the cached parts from one value. Returns false when the era year does not
// fit, which Validate and SetDateTime turn into an error report.
bool TVemmerExDateEdit::ShowValue(TDateTime AValue)
{
    const Shown sh = shownParts();
    // Values below BaseDate skip the date half, and so do the time-only styles.
    if (sh.year && AValue >= BaseDate()) {
        Word y = 0, m = 0, d = 0;
        DecodeDate(AValue, y, m, d);
        QString yearText;
        int gengoYear = y;
        QString gengo;
        const QSignalBlocker block(GengoCombo);
        if (FGengo == rsWareki || FGengo == rsBoth) {
            const TWarekiRec w = EraDateOf(EraSource(), AValue);
            // An era year above 99 does not fit the two-digit field. Leaving here, before any text
            // is written, keeps the fields and cached parts as they were.
            if (w.ee > 99 && !w.Gengo.isEmpty())
                return false;
            gengo = w.Gengo;
            gengoYear = w.ee;
            GengoCombo->setCurrentIndex(GengoCombo->findText(gengo));
            yearText = QString::number(gengoYear);
        } else {
            // In the Gregorian mode ListGengo puts the Gregorian entry first, so index 0 is the
            // right one.
            GengoCombo->setCurrentIndex(GengoCombo->count() > 0 ? 0 : -1);
            gengo = GengoCombo->currentText();
            // Two-digit mode shows 2024 as 24; Validate adds the current century again when
            // reading.
            yearText = FYeardigit == yddigit2 ? QString::number(y % 100) : QString::number(y);
        }
        YearEdit->setText(yearText);
        // Month and day are written even when their fields are hidden. That does no harm, since
        // Validate replaces the text of hidden parts with fixed values.
        MonthEdit->setText(QString::number(m));
        DayEdit->setText(QString::number(d));
        FGengoStr = gengo;
        FGengoYear = gengoYear;
        FGengoYearStr = QString::number(gengoYear);
        // FYear keeps the Gregorian year in every mode, while FGengoYear holds the year as counted
        // in the era.
        FYear = y;
        FMonth = m;
        FDay = d;
        FYearStr = QString::number(y);
        FMonthStr = QString::number(m);
        FDayStr = QString::number(d);
        FIsEmptyFlag = false;
    }
    const TDateTime t = AValue - std::floor(AValue);
    if (sh.hour && t > 0) {
        Word h = 0, mi = 0, s = 0, ms = 0;
        DecodeTime(AValue, h, mi, s, ms);
        int shownHour = h;
        if (FEditAmpm) {
            const QSignalBlocker block(AmpmCombo);
            // The 12-hour display runs from 0 to 11: 15:00 is shown as afternoon 3 and noon as
            // afternoon 0. FHour still receives the 24-hour number.
            AmpmCombo->setCurrentIndex(h > 11 ? 1 : 0);
            if (h > 11)
                shownHour -= 12;
            FAmpmStr = AmpmCombo->currentText();
        }
        HourEdit->setText(QString::number(shownHour));
        MinuteEdit->setText(QString::number(mi));
        SecondEdit->setText(QString::number(s));
        FHour = h;
        FMinute = mi;
        FSecond = s;
        FHourStr = QString::number(h);
        FMinuteStr = QString::number(mi);
        FSecondStr = QString::number(s);
        FIsEmptyFlag = false;
    }
    return true;
}

// Looks at the shown text fields only. A chosen era or morning/afternoon entry with no number
// beside it still counts as empty.
bool TVemmerExDateEdit::IsEmpty() const
{
    const Shown sh = shownParts();
    const QList<QPair<bool, QLineEdit*>> fields = {{sh.year, YearEdit},   {sh.month, MonthEdit},
                                                   {sh.day, DayEdit},     {sh.hour, HourEdit},
                                                   {sh.minute, MinuteEdit}, {sh.second, SecondEdit}};
    for (const auto& [shown, edit] : fields) {
        if (shown && !edit->text().trimmed().isEmpty())
            return false;
    }
    return true;
}

bool TVemmerExDateEdit::Report(TVemmerExDateEditErrors AKinds, const QString& AMessage,
                               QWidget* AFocus)
{
    // Replaces the earlier kinds rather than adding to them; a caller with several, such as the
    // empty-part check, combines them first.
    FErrorKinds = AKinds;
    if (DisplayError) {
        QMessageBox box(QMessageBox::Information, DialogCaption, AMessage, QMessageBox::Ok,
                        window());
        // Blocks until the user closes the box. The focus is set afterwards so that closing the
        // box cannot take it away again.
        box.exec();
    }
    QWidget* target = AFocus && !AFocus->isHidden() ? AFocus : firstPart();
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    // The fixed false lets a check report and fail in one return statement.
    return false;
}

// Reads the shown parts, checks them in the order empty, year, time, date, and on success stores
// FValue and rewrites the fields in normal form. It does more than test: it can open a message
// box, move the focus and emit changed. An entirely empty control is accepted when CanEmpty is
// set.
bool TVemmerExDateEdit::Validate()
{
    FErrorKinds = 0;
    if (!FEditGengo)
        GengoCombo->setCurrentIndex(-1);
    const Shown sh = shownParts();
    QString gengoText = comboText(GengoCombo);
    QString ampmText = sh.ampm ? comboText(AmpmCombo) : QStringLiteral("AM");
    QString yearText = YearEdit->text().trimmed();
    // Hidden parts get neutral values so that the code below needs no case per style: with
    // desYearMonth, 2024 and 5 become 2024-05-01 at 00:00.
    QString monthText = sh.month ? MonthEdit->text().trimmed() : QStringLiteral("1");
    QString dayText = sh.day ? DayEdit->text().trimmed() : QStringLiteral("1");
    const QString hourText = sh.hour ? HourEdit->text().trimmed() : QStringLiteral("0");
    const QString minuteText = sh.minute ? MinuteEdit->text().trimmed() : QStringLiteral("0");
    const QString secondText = sh.second ? SecondEdit->text().trimmed() : QStringLiteral("0");
    TDateTime datePart = 0;
    if (!sh.year) {
        // A time-only style still yields a full date-time; its day is that of the maximum if one
        // is set, otherwise today.
        datePart = FMaxDate != UnsetDate() ? std::floor(FMaxDate) : ::Date();
        const int y = YearOf(datePart);
        yearText = QString::number(FYeardigit == yddigit2 ? y % 100 : y);
    }

    // Has to come before the check for single empty parts, which would report an empty control as
    // an error even where it is allowed.
    if (IsEmpty()) {
        if (!CanEmpty)
            return Report(derBit(derAllEmpty), kMsgAllEmpty, firstPart());
        SetEditEmpty();
        return true;
    }

    // Empty parts: every empty shown part is named, the first one takes the focus.
    struct Part {
        bool shown;
        // Refers to the strings read above, so they have to outlive the array.
        const QString& text;
        TVemmerExDateEditError kind;
        QWidget* widget;
    };
    // Listed from left to right, so the first empty entry found is also the leftmost field.
    const Part checked[] = {{sh.year, yearText, derYearEmpty, YearEdit},
                            {sh.month, monthText, derMonthEmpty, MonthEdit},
                            {sh.day, dayText, derDayEmpty, DayEdit},
                            {sh.ampm, ampmText, derAMPMEmpty, AmpmCombo},
                            {sh.hour, hourText, derHourEmpty, HourEdit},
                            {sh.minute, minuteText, derMinuteEmpty, MinuteEdit},
                            {sh.second, secondText, derSecondEmpty, SecondEdit}};
    TVemmerExDateEditErrors empties = 0;
    QWidget* firstEmpty = nullptr;
    for (const Part& p : checked) {
        if (p.shown && p.text.isEmpty()) {
            empties |= derBit(p.kind);
            if (!firstEmpty)
                firstEmpty = p.widget;
        }
    }
    if (empties) {
        // A missing era is added only when some other part is missing too; on its own it is
        // accepted and read as described below. It shares the error kind of the year and takes the
        // focus, being the leftmost part.
        if (sh.era && gengoText.isEmpty()) {
            empties |= derBit(derYearEmpty);
            firstEmpty = GengoCombo;
        }
        return Report(empties, kMsgEmpty, firstEmpty);
    }

    // The year, from the era chosen (in the era-only list the newest era stands for none).
    int year = 0;
    if (sh.year) {
        // f starts as a position in the list; a text that is not found gives -1 and is raised to
        // 0.
        int f = FEditGengo ? std::max(0, GengoCombo->findText(gengoText)) : 0;
        if (gengoText.isEmpty())
            f = 0;
        // The era-only list has no Gregorian entry, so its positions are shifted by one. From here
        // on 0 means Gregorian and f - 1 is the table index: position 1 here and position 2 in the
        // combined list both lead to eras[1].
        if (FGengo == rsWareki)
            ++f;
        if (f == 0) {
            year = lenient(yearText);
            if (FYeardigit == yddigit2)
                year += (YearOf(::Date()) / 100) * 100;
        } else {
            const TGengoArray& eras = EraSource();
            // A position beyond the table uses offset 1, which leaves the typed number unchanged.
            // With YearOffSet 1989, typing 3 gives 3 + 1989 - 1 = 1991.
            const int offset = f - 1 < eras.size() ? eras[f - 1].YearOffSet : 1;
            year = lenient(yearText) + offset - 1;
        }
    }

    // The time.
    TDateTime timePart = 0;
    if (sh.hour) {
        // -1 stands for the 24-hour clock, either because the list is hidden or because nothing is
        // chosen.
        const int ampm = !sh.ampm ? -1 : AmpmCombo->currentIndex();
        const bool twelve = ampm == 0 || ampm == 1;
        int h = lenient(hourText);
        const int mi = lenient(minuteText);
        const int s = lenient(secondText);
        const QString& limitMsg = twelve ? kMsgTime11 : kMsgTime23;
        // With morning or afternoon chosen the hours run from 0 to 11, so noon is entered as
        // afternoon 0 and 12 is refused.
        if (h >= (twelve ? 12 : 24))
            return Report(derBit(derTimeError), limitMsg, HourEdit);
        if (mi > 59 || s > 59)
            return Report(derBit(derTimeError), limitMsg, MinuteEdit);
        // Added after the limit check, which applies to the number as typed: afternoon 11 becomes
        // 23.
        if (ampm == 1)
            h += 12;
        if (!TryEncodeTime(h, mi, s, 0, timePart))
            return Report(derBit(derTimeError), kMsgTime, FEditAmpm ? static_cast<QWidget*>(AmpmCombo)
                                                                    : HourEdit);
    }

    // The date.
    if (sh.year) {
        // Catches days that do not exist, such as 30 February, as well as a month or day of 0.
        if (!TryEncodeDate(year, lenient(monthText), lenient(dayText), datePart))
            return Report(derBit(derDateError), kMsgDate, YearEdit);
        if (year < 1873)
            return Report(derBit(derBeforeBaseDate), kMsgBeforeBase, YearEdit);
        // The upper limit applies to the modes that show eras; the purely Gregorian mode accepts
        // such years.
        if (year >= 2999 && FGengo != rsSeireki)
            return Report(derBit(derChangeGengo), kMsgGengo, YearEdit);
    }

    // Value; negative whole days still add the time forward within their day.
    const TDateTime value = Clamp(std::floor(datePart) + timePart);
    // The value has already been clamped, so the display step below replaces a date typed beyond a
    // limit with that limit.
    FValue = value;
    bool shown = false;
    try {
        shown = ShowValue(value);
    } catch (const std::exception&) {
        // An exception and a false result end in the same error report.
        shown = false;
    }
    if (!shown)
        return Report(derBit(derDateTimeError), kMsgDateTime, firstPart());
    return true;
}

// Returns 0 both for a failed read and for an accepted empty control; FErrorKinds tells them
// apart, being 0 after a successful Validate.
TDateTime TVemmerExDateEdit::DateTime()
{
    if (!Validate())
        return 0;
    return FValue > 0 ? FValue : 0;
}

// Each getter reads the widgets again before it answers, so a single call may show the error box
// and several calls may show it repeatedly. Its result is ignored: after a failed check the getter
// returns the part cached by the last ShowValue or SetEditEmpty.
#define DATEEDIT_PART_GETTER(Type, Name)                                                           \
    Type TVemmerExDateEdit::Name()                                                                 \
    {                                                                                              \
        Validate();                                                                                \
        return F##Name;                                                                            \
    }
DATEEDIT_PART_GETTER(int, GengoYear)
DATEEDIT_PART_GETTER(int, Year)
DATEEDIT_PART_GETTER(int, Month)
DATEEDIT_PART_GETTER(int, Day)
DATEEDIT_PART_GETTER(int, Hour)
DATEEDIT_PART_GETTER(int, Minute)
DATEEDIT_PART_GETTER(int, Second)
DATEEDIT_PART_GETTER(QString, GengoStr)
DATEEDIT_PART_GETTER(QString, GengoYearStr)
DATEEDIT_PART_GETTER(QString, YearStr)
DATEEDIT_PART_GETTER(QString, MonthStr)
DATEEDIT_PART_GETTER(QString, DayStr)
DATEEDIT_PART_GETTER(QString, AmpmStr)
DATEEDIT_PART_GETTER(QString, HourStr)
DATEEDIT_PART_GETTER(QString, MinuteStr)
DATEEDIT_PART_GETTER(QString, SecondStr)
#undef DATEEDIT_PART_GETTER

bool TVemmerExDateEdit::GetAge(TDateTime Date1, TDateTime Date2, int AgeType, int& gAge,
                               int& gMonth)
{
    // Cleared first so that both results are 0 whenever false is returned.
    gAge = 0;
    gMonth = 0;
    const QDate q1 = DateTimeToQDate(Date1);
    const QDate q2 = DateTimeToQDate(Date2);
    if (!q1.isValid() || !q2.isValid())
        return false;
    const int y1 = q1.year(), m1 = q1.month(), d1 = q1.day();
    int y2 = q2.year(), m2 = q2.month(), d2 = q2.day();
    if (AgeType == 0) {
        // The month is complete only when the day itself is reached: from 2000-05-20 to 2024-05-19
        // the result is 23 years and 11 months.
        if (d2 < d1)
            --m2;
    } else {
        // The last day of a month completes that month.
        if (m2 == 12 && d2 == 31) {
            // Day 0 of the next month stands for the last day of this one. From 2000-01-01 to
            // 2023-12-31 the end becomes month 1, day 0 of 2024, which gives 24 full years.
            ++y2;
            m2 = 1;
            d2 = 0;
        } else if (d2 == q2.daysInMonth()) {
            ++m2;
            d2 = 0;
        }
        // In this mode the day before the anniversary already completes the month: 2000-05-20 to
        // 2024-05-19 counts as 24 years and 0 months.
        if (d2 + 1 < d1)
            --m2;
    }
    int month = m2 - m1;
    int age = y2 - y1;
    // Borrows a year. -12 occurs when January was lowered to month 0 and the start is in December:
    // 2000-12-20 to 2024-01-10 gives 23 years and 0 months with type 0.
    if (month >= -12 && month <= -1) {
        --age;
        month += 12;
    }
    // Reached when the second date lies before the first, also within the same year or month,
    // because the borrow above makes the age -1.
    if (age < 0)
        return false;
    gAge = age;
    gMonth = month;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Focus and keys
// ---------------------------------------------------------------------------------------------

void TVemmerExDateEdit::focusInEvent(QFocusEvent* AEvent)
{
    QWidget::focusInEvent(AEvent);
    // Passing the reason on lets the part react as if it had been reached directly; with no usable
    // part the focus stays on the control.
    if (QWidget* p = firstPart())
        p->setFocus(AEvent->reason());
}

bool TVemmerExDateEdit::leavingControl() const
{
    // Qt has already recorded the new focus widget when the focus-out event arrives. A null result
    // means that no widget of the program has the focus, which does not count as leaving.
    const QWidget* next = QApplication::focusWidget();
    return next && next != this && !isAncestorOf(next);
}

bool TVemmerExDateEdit::partKeyPress(QWidget* APart, QKeyEvent* AEvent)
{
    // Characters only; navigation keys are not characters and pass.
    const QString text = AEvent->text();
    // Tab does carry a text character, so it has to be let through by its key code.
    if (text.isEmpty() || AEvent->key() == Qt::Key_Tab || AEvent->key() == Qt::Key_Backtab)
        return false;
    // Emitted before the filtering, so listeners also hear of characters that are then dropped.
    emit keyPress(APart, text);
    const QChar c = text.at(0);
    if (c == QChar(0x08) || c == QChar(0x1B))
        return false;
    const bool field = qobject_cast<QLineEdit*>(APart) != nullptr;
    // isDigit is true for full-width and other Unicode digits as well; the limit of 128 leaves
    // just 0 to 9.
    if (field && c.isDigit() && c.unicode() < 128)
        return false;
    // Every other character is dropped (Enter was handled on key-down).
    return true;
}

// First stage of a key press, run before partKeyPress. Setting AConsumed ends the handling, so
// neither the part nor partKeyPress sees the key.
void TVemmerExDateEdit::partKeyDown(QWidget* APart, QKeyEvent* AEvent, bool& AConsumed)
{
    emit keyDown(APart, AEvent->key(), AEvent->modifiers());
    auto* combo = qobject_cast<QComboBox*>(APart);
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (combo && combo->view()->isVisible())
            combo->hidePopup();
        if (EnterNext) {
            const bool back = AEvent->modifiers() & Qt::ShiftModifier;
            QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                          back ? Qt::ShiftModifier : Qt::NoModifier);
            // The synthetic Tab passes through eventFilter again, is let through by both key
            // handlers, and reaches Qt's normal focus movement; Shift reverses the direction.
            QCoreApplication::sendEvent(APart, &tab);
        }
        // Enter is swallowed even when EnterNext is off, so it does not travel on to a dialog's
        // default button.
        AConsumed = true;
        break;
    case Qt::Key_Down:
        if (DropDownKey) {
            if (combo && !combo->view()->isVisible()) {
                setPartBack(combo, FocusedColor);
                combo->showPopup();
            }
            // Also swallowed in a text field, where there is no list to open.
            AConsumed = true;
        }
        break;
    case Qt::Key_Delete:
        if (combo) {
            const bool hadText = combo->currentIndex() >= 0;
            {
                // The automatic signal is held back and sent by hand below, so changed comes once
                // and only if something had been chosen.
                const QSignalBlocker block(combo);
                combo->setCurrentIndex(-1);
            }
            if (hadText)
                emit changed(combo);
            AConsumed = true;
        }
        break;
    default:
        break;
    }
}

bool TVemmerExDateEdit::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    auto* part = qobject_cast<QWidget*>(AWatched);
    // The popup views of the lists have this filter installed too, but they are not among the
    // parts, so their events pass on unhandled.
    if (!part || !parts().contains(part))
        return QWidget::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(AEvent);
        bool consumed = false;
        partKeyDown(part, ke, consumed);
        if (consumed)
            return true;
        // A list reacts to no typed character: it would otherwise jump by its first letter.
        if (partKeyPress(part, ke))
            return true;
        break;
    }
    case QEvent::FocusIn: {
        // Copied on entry so that a part shows whatever tip the control has at that moment.
        part->setToolTip(toolTip());
        setPartBack(part, FocusedColor);
        if (auto* e = qobject_cast<QLineEdit*>(part)) {
            // Queued because a mouse click places the cursor after this event and would undo a
            // selection made right now.
            if (AutoSelect)
                QMetaObject::invokeMethod(e, &QLineEdit::selectAll, Qt::QueuedConnection);
            else
                e->setCursorPosition(0);
        }
        // Has to be set before ApplyTabStops, which then lets Tab reach the other parts even when
        // the control has no tab stop.
        FFocused = true;
        ApplyTabStops();
        break;
    }
    case QEvent::FocusOut: {
        setPartBack(part, isEnabled() ? FColor : FDisableColor);
        const auto* fe = static_cast<QFocusEvent*>(AEvent);
        // Switching to another window or opening a popup is not leaving the control, so neither
        // the tab stops nor the check on exit react to it.
        if (fe->reason() != Qt::ActiveWindowFocusReason && fe->reason() != Qt::PopupFocusReason
            && leavingControl()) {
            FFocused = false;
            ApplyTabStops();
            // Queued so that the focus change is finished before Validate opens a message box or
            // pulls the focus back. With the control as context, the call is dropped if the
            // control is destroyed first.
            if (ExitCheck)
                QMetaObject::invokeMethod(this, [this]() { Validate(); }, Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        emit clicked(part);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}
