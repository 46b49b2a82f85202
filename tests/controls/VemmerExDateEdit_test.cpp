/*
 * Checks two date controls: one built from separate lists and fields for era, year, month, day and
 * time, and one that is a single masked line. For the first, Host opens a window with the control
 * and a field after it, fill writes the date parts as a user would leave them, and the tests then
 * read the value, the error bits or the focus. The style and the kind of years have to be chosen
 * before the parts are filled, because they decide which parts and which eras exist. The masked
 * edit needs no window; its tests set a date and styles and compare the mask, the part positions
 * and the text.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "Controls3TestApp.h"
#include "controls/VemmerDateEdit.h"
#include "controls/VemmerExDateEdit.h"

namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Newest era first, the order the era list shows them in.
TGengoArray threeEras()
{
    auto era = [](const char16_t* name, const char16_t* sign, int y, int m, int d) {
        TGengoRec g;
        g.Name = QString::fromUtf16(name);
        g.Sign = QString::fromUtf16(sign);
        g.StartDate = EncodeDate(y, m, d);
        // The offset is the calendar year of the era's year 1, so a year converts as offset plus
        // era year minus 1: 令和 2 is 2019 + 2 - 1, which is 2020.
        g.YearOffSet = y;
        return g;
    };
    return {era(u"令和", u"R", 2019, 5, 1), era(u"平成", u"H", 1989, 1, 8),
            era(u"昭和", u"S", 1926, 12, 25)};
}

// The window must be declared before the reference, since members are built in that order and the
// control takes the window as its parent. Being children of the window, the control and the next
// field are deleted with it.
struct Host {
    QWidget window;
    TVemmerExDateEdit& e;
    QLineEdit* next;
    Host() : e(*new TVemmerExDateEdit(&window))
    {
        e.move(4, 4);
        next = new QLineEdit(&window);
        next->setGeometry(4, 80, 60, 20);
        window.resize(400, 120);
        window.show();
        // Focus changes reach a widget only in an active window, and several tests depend on them,
        // so the constructor waits for the activation.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
};

void fill(TVemmerExDateEdit& e, const QString& era, const QString& y, const QString& m,
          const QString& d)
{
    // An era that is not in the list gives index -1, which clears the choice. Callers use this on
    // purpose with an empty name; by accident it happens when the list is changed only after this
    // call.
    e.GengoCombo->setCurrentIndex(e.GengoCombo->findText(era));
    e.YearEdit->setText(y);
    e.MonthEdit->setText(m);
    e.DayEdit->setText(d);
}

using VemmerExDateEdit = ::testing::Test;
using VemmerDateEdit = ::testing::Test;

} // namespace

TEST_F(VemmerExDateEdit, LayoutFollowsStyleAndFontMetrics)
{
    Host h;
    TVemmerExDateEdit& e = h.e;
    const QFontMetrics fm(e.font());
    // All positions are derived from the font, so the test holds for any font the platform
    // supplies.
    const int rowH = 8 + fm.height();
    EXPECT_EQ(e.height(), rowH);
    EXPECT_EQ(e.GengoCombo->width(), fm.horizontalAdvance(QStringLiteral("0000")) + 26);
    // QRect::right() is the last pixel inside, so adding 1 gives the first one outside. Taking 2
    // off makes neighbouring frames overlap by two pixels; after a label the overlap is three.
    EXPECT_EQ(e.YearEdit->x(), e.GengoCombo->geometry().right() + 1 - 2);
    EXPECT_EQ(e.MonthEdit->width(), fm.horizontalAdvance(QStringLiteral("00")) + 16);
    EXPECT_EQ(e.MonthEdit->x(), e.YearLabel->geometry().right() + 1 - 3);
    EXPECT_TRUE(e.AmpmCombo->isHidden());

    e.SetEditStyle(desYearMonth);
    EXPECT_TRUE(e.DayEdit->isHidden());
    // The hidden day is left empty and does not count as missing. The value falls on the first of
    // the month, and 令和 6 is 2024.
    fill(e, QStringLiteral("令和"), "6", "2", "");
    EXPECT_DOUBLE_EQ(e.DateTime(), D(2024, 2, 1));

    e.SetEditStyle(desHourMinute);
    e.SetEditAmpm(true);
    EXPECT_TRUE(e.GengoCombo->isHidden());
    EXPECT_TRUE(e.YearEdit->isHidden());
    // Hidden parts take no room, so the first visible one starts at the left edge.
    EXPECT_EQ(e.AmpmCombo->x(), 0);
    EXPECT_EQ(e.HourEdit->x(), e.AmpmCombo->geometry().right() + 1 - 2);

    // The am/pm list is switched off first, otherwise it and not the hour would stand at the start
    // of the second row.
    e.SetEditAmpm(false);
    e.SetEditStyle(desYearMonthDayHMS);
    // A negative space puts the time on a second row, and its size is the gap between the rows.
    // With a row height of 24 the control is 52 high and the hour stands at 28.
    e.SetSpaceWidth(-4);
    EXPECT_EQ(e.height(), 2 * rowH + 4);
    EXPECT_EQ(e.HourEdit->x(), 0);
    EXPECT_EQ(e.HourEdit->y(), rowH + 4);
}

TEST_F(VemmerExDateEdit, KeysDigitsDropDownDeleteAndEnter)
{
    Host h;
    TVemmerExDateEdit& e = h.e;
    e.MonthEdit->setFocus();
    // The letter and the hyphen are dropped while the digits around them still join up to 12.
    QTest::keyClicks(e.MonthEdit, QStringLiteral("1a-2"));
    EXPECT_EQ(e.MonthEdit->text(), QStringLiteral("12"));

    QTest::keyClick(e.MonthEdit, Qt::Key_Down); // nothing in a field
    EXPECT_EQ(e.MonthEdit->text(), QStringLiteral("12"));

    e.GengoCombo->setFocus();
    QTest::keyClick(e.GengoCombo, Qt::Key_Down);
    EXPECT_TRUE(e.GengoCombo->view()->isVisible());
    // An open list would take the keys that follow, so it is closed before Delete is tested.
    e.GengoCombo->hidePopup();

    e.GengoCombo->setCurrentIndex(0);
    // The spy is created after the index is set, so only the change made by Delete is counted.
    QSignalSpy changes(&e, &TVemmerExDateEdit::changed);
    QTest::keyClick(e.GengoCombo, Qt::Key_Delete);
    EXPECT_EQ(e.GengoCombo->currentIndex(), -1);
    // This has to stop the test on failure, because the next line reads the first entry of the
    // spy.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().first().value<QWidget*>(), e.GengoCombo);

    e.DayEdit->setFocus();
    // Enter in the last visible part leaves the whole control and does not go round to its first
    // part.
    QTest::keyClick(e.DayEdit, Qt::Key_Return);
    EXPECT_TRUE(h.next->hasFocus());
}

TEST_F(VemmerExDateEdit, TabStopOffIsSkippedButPartsTabAmongThemselves)
{
    Host h;
    TVemmerExDateEdit& e = h.e;
    h.next->setFocus();
    // With the tab stop off, the parts can still be clicked but Tab passes them by. Once one of
    // them has the focus, all must accept Tab again, or the user could not get from the year to
    // the month; when the focus leaves, they go back.
    e.SetTabStop(false);
    EXPECT_EQ(e.YearEdit->focusPolicy(), Qt::ClickFocus);
    // The focus is given as if by mouse, the one way into a part while the tab stop is off.
    e.YearEdit->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(e.MonthEdit->focusPolicy(), Qt::StrongFocus);
    h.next->setFocus();
    EXPECT_EQ(e.MonthEdit->focusPolicy(), Qt::ClickFocus);
}

TEST_F(VemmerExDateEdit, ErasFromTheTableAndItsRange)
{
    Host h;
    TVemmerExDateEdit& e = h.e;
    e.SetGengoRec(threeEras());
    fill(e, QStringLiteral("令和"), "2", "3", "4");
    EXPECT_DOUBLE_EQ(e.DateTime(), D(2020, 3, 4));

    // This is the day before 令和 begins, so the start dates decide and not the calendar year: it is
    // 平成, and 2019 - 1989 + 1 is 31.
    e.SetDateTime(D(2019, 4, 30));
    EXPECT_EQ(e.GengoCombo->currentText(), QStringLiteral("平成"));
    EXPECT_EQ(e.YearEdit->text(), QStringLiteral("31"));
    EXPECT_EQ(e.GengoStr(), QStringLiteral("平成"));
    EXPECT_EQ(e.GengoYear(), 31);

    // No era chosen in the era-only list: the newest listed era applies.
    fill(e, QString(), "2", "3", "4");
    EXPECT_DOUBLE_EQ(e.DateTime(), D(2020, 3, 4));

    // An era is listed only if some of it lies within the range. 昭和 ends before 1990 and drops
    // out, while the other two overlap the range in part.
    e.SetMinDate(D(1990, 1, 1));
    e.SetMaxDate(D(2020, 12, 31));
    QStringList listed;
    for (int i = 0; i < e.GengoCombo->count(); ++i)
        listed << e.GengoCombo->itemText(i);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("令和"), QStringLiteral("平成")}));

    // The value is clamped to the range.
    e.SetDateTime(D(1985, 1, 1));
    EXPECT_DOUBLE_EQ(e.DateTime(), D(1990, 1, 1));
}

TEST_F(VemmerExDateEdit, BuiltInErasWithoutATableAndWesternYears)
{
    Host h;
    TVemmerExDateEdit& e = h.e;
    // Without a table the control falls back on its own eras, so it can be used before SetGengoRec
    // is called.
    EXPECT_EQ(e.GengoCombo->count(), 5);
    // The year follows from the start in 1926: 1930 - 1926 + 1 is 5.
    e.SetDateTime(D(1930, 6, 1));
    EXPECT_EQ(e.GengoCombo->currentText(), QStringLiteral("昭和"));
    EXPECT_EQ(e.YearEdit->text(), QStringLiteral("5"));

    // The western entry goes in at the top and shifts the eras down by one, so the selection has
    // to be kept by era and not by index.
    e.SetGengo(rsBoth);
    EXPECT_EQ(e.GengoCombo->itemText(0), QStringLiteral("西暦"));
    EXPECT_EQ(e.GengoCombo->currentText(), QStringLiteral("昭和"));
    // Turning the era off also changes the kind of years to western and rewrites the year field
    // from 5 to 1930. The date itself must stay the same.
    e.SetEditGengo(false);
    EXPECT_EQ(e.Gengo(), rsSeireki);
    EXPECT_EQ(e.YearEdit->text(), QStringLiteral("1930"));
    EXPECT_DOUBLE_EQ(e.DateTime(), D(1930, 6, 1));
}

TEST_F(VemmerExDateEdit, EveryReportedErrorWithItsMessageAndPart)
{
    // The part is a function and not a pointer, since each case gets a control of its own that
    // does not exist yet when the table is built.
    struct Case {
        const char* name;
        std::function<void(TVemmerExDateEdit&)> setup;
        TVemmerExDateEditErrors kinds;
        QString message;
        std::function<QWidget*(TVemmerExDateEdit&)> part;
    };
    // The messages are compared as whole strings, so the spaces at the end count too.
    const QString empty = QStringLiteral("空白の入力欄があります．　　");
    // Two limits exist because the hour runs to 23 on the full clock but only to 11 once am/pm is
    // shown.
    const QString t23 = QStringLiteral("時刻の入力可能な値は23時59分59秒までです．　　");
    const QString t11 = QStringLiteral("時刻の入力可能な値は11時59分59秒までです．　　");
    const std::vector<Case> cases = {
        {"all empty, not allowed",
         [](TVemmerExDateEdit& e) { e.CanEmpty = false; }, derBit(derAllEmpty),
         QStringLiteral("入力欄が全て空白です．　　"), [](TVemmerExDateEdit& e) { return e.GengoCombo; }},
        {"day and era empty",
         [](TVemmerExDateEdit& e) {
             // Year and month are filled but no era is chosen. The missing era is reported as an
             // empty year, and the focus goes to the first gap, the era list, although the day is
             // empty too.
             e.YearEdit->setText("2");
             e.MonthEdit->setText("3");
         },
         derBit(derYearEmpty) | derBit(derDayEmpty), empty,
         [](TVemmerExDateEdit& e) { return e.GengoCombo; }},
        {"month empty",
         [](TVemmerExDateEdit& e) { fill(e, QStringLiteral("令和"), "2", "", "4"); },
         derBit(derMonthEmpty), empty, [](TVemmerExDateEdit& e) { return e.MonthEdit; }},
        {"year 1872 western",
         [](TVemmerExDateEdit& e) {
             // Western years are needed to enter 1872 as it stands, one year before the earliest
             // date the control handles.
             e.SetEditGengo(false);
             fill(e, QString(), "1872", "5", "5");
         },
         derBit(derBeforeBaseDate),
         QStringLiteral("1873年01月01日(明治6年01月01日)より前の日付は処理できません．　　"),
         [](TVemmerExDateEdit& e) { return e.YearEdit; }},
        {"month 13",
         [](TVemmerExDateEdit& e) { fill(e, QStringLiteral("令和"), "2", "13", "4"); },
         derBit(derDateError), QStringLiteral("日付が正しくありません（変換できません）．　　"),
         [](TVemmerExDateEdit& e) { return e.YearEdit; }},
        {"2999 with western chosen among eras",
         [](TVemmerExDateEdit& e) {
             // The western entry must be in the list before fill looks for it.
             e.SetGengo(rsBoth);
             // setText cuts at the maximum length, so the year field needs room for four digits or
             // 2999 would not arrive whole.
             e.YearEdit->setMaxLength(4);
             fill(e, QStringLiteral("西暦"), "2999", "1", "1");
         },
         derBit(derChangeGengo), QStringLiteral("2999年以降は元号に変換できません．　　"),
         [](TVemmerExDateEdit& e) { return e.YearEdit; }},
        {"hour 24",
         [](TVemmerExDateEdit& e) {
             e.SetEditStyle(desHourMinuteSecond);
             e.HourEdit->setText("24");
             e.MinuteEdit->setText("0");
             e.SecondEdit->setText("0");
         },
         derBit(derTimeError), t23, [](TVemmerExDateEdit& e) { return e.HourEdit; }},
        {"afternoon hour 12",
         [](TVemmerExDateEdit& e) {
             e.SetEditStyle(desHourMinute);
             e.SetEditAmpm(true);
             e.AmpmCombo->setCurrentIndex(1);
             // Hours under am/pm run from 0 to 11, so noon is entered as afternoon 0 and 12 is an
             // error.
             e.HourEdit->setText("12");
             e.MinuteEdit->setText("0");
         },
         derBit(derTimeError), t11, [](TVemmerExDateEdit& e) { return e.HourEdit; }},
        {"minute 60",
         [](TVemmerExDateEdit& e) {
             e.SetEditStyle(desHourMinute);
             e.HourEdit->setText("10");
             e.MinuteEdit->setText("60");
         },
         derBit(derTimeError), t23, [](TVemmerExDateEdit& e) { return e.MinuteEdit; }},
        {"am/pm empty",
         [](TVemmerExDateEdit& e) {
             e.SetEditStyle(desHourMinute);
             // Showing the list does not choose an entry, so with hour and minute filled the am/pm
             // part is the only gap.
             e.SetEditAmpm(true);
             e.HourEdit->setText("10");
             e.MinuteEdit->setText("0");
         },
         derBit(derAMPMEmpty), empty, [](TVemmerExDateEdit& e) { return e.AmpmCombo; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        TVemmerExDateEdit& e = h.e;
        c.setup(e);
        // The focus is put outside the control, so that finding it on a part afterwards proves
        // Validate moved it there.
        h.next->setFocus();
        QString shown;
        // Has to be set up before Validate, which shows the message and would otherwise wait for
        // someone to close it.
        acceptNextMessage(&shown);
        EXPECT_FALSE(e.Validate());
        EXPECT_EQ(e.ErrorKinds(), c.kinds);
        EXPECT_EQ(shown, c.message);
        // A bad date sends the focus to the year whichever part is at fault, month 13 included,
        // while a bad time sends it to the exact field.
        EXPECT_EQ(h.window.focusWidget(), c.part(e));
        // Reading the value checks the fields again, and this time nothing is waiting to close a
        // message.
        e.DisplayError = false;
        EXPECT_EQ(e.DateTime(), 0) << "a failed read answers 0";
        EXPECT_EQ(e.ErrorKinds(), c.kinds);
    }
}

TEST_F(VemmerExDateEdit, EmptyAllowedAndDatesBefore1900ReadAsZero)
{
    Host h;
    TVemmerExDateEdit& e = h.e;
    e.DisplayError = false;
    // Nothing is filled in and empty is allowed by default, so this counts as valid, unlike the
    // first case of the error table.
    EXPECT_TRUE(e.Validate());
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_EQ(e.DateTime(), 0);

    // A date before 1900 set by the program leaves the fields blank.
    e.SetDateTime(D(1880, 5, 5));
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_TRUE(e.YearEdit->text().isEmpty());

    e.SetEditGengo(false);
    // The same date typed in is valid and sets no error bit, yet reads as 0. A 0 therefore does
    // not tell an empty field from an early date or a failed read; callers need IsEmpty and
    // ErrorKinds for that.
    fill(e, QString(), "1880", "5", "5");
    EXPECT_TRUE(e.Validate());
    EXPECT_EQ(e.ErrorKinds(), 0);
    EXPECT_EQ(e.DateTime(), 0);

    // Time only: midnight leaves the fields; AM/PM splits the hour.
    e.SetEditStyle(desHourMinute);
    e.SetEditAmpm(true);
    // 15:30 is split into afternoon and 3, and Hour() puts the two together again as 15.
    e.SetDateTime(EncodeTime(15, 30, 0, 0));
    EXPECT_EQ(e.AmpmCombo->currentText(), QStringLiteral("午後"));
    EXPECT_EQ(e.HourEdit->text(), QStringLiteral("3"));
    EXPECT_EQ(e.Hour(), 15);
}

TEST_F(VemmerExDateEdit, GetAge)
{
    struct Case { TDateTime d1, d2; int type; bool ok; int age, month; };
    // Only completed years and months count: one day short of the birthday gives 29 years and 11
    // months. June has no 31st, so with type 1 a start on May 31 completes its month on June 30.
    // If the second date is the earlier one, the call fails.
    const Case cases[] = {
        {D(1990, 5, 15), D(2020, 12, 31), 1, true, 30, 7},
        {D(1990, 5, 15), D(2020, 12, 31), 0, true, 30, 7},
        {D(1990, 5, 15), D(2020, 5, 14), 0, true, 29, 11},
        {D(1990, 5, 31), D(2020, 6, 30), 1, true, 30, 1},
        {D(2020, 5, 15), D(1990, 5, 15), 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that the failing case really writes zeros and does not leave the
        // variables alone.
        int age = -1, month = -1;
        EXPECT_EQ(TVemmerExDateEdit::GetAge(c.d1, c.d2, c.type, age, month), c.ok);
        EXPECT_EQ(age, c.age);
        EXPECT_EQ(month, c.month);
    }
}

TEST_F(VemmerDateEdit, StartUpFormatsAndOwnCopy)
{
    TFormatSettings fs;
    // The record starts with other formats and another separator, so the checks show that existing
    // values are replaced and not just gaps filled.
    fs.ShortDateFormat = QStringLiteral("d.M.yy");
    fs.DateSeparator = QLatin1Char('.');
    SetStartupDateFormats(fs);
    EXPECT_EQ(fs.ShortDateFormat, QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(fs.LongDateFormat, QStringLiteral("yyyy年MM月dd日"));
    // Minutes are written nn, because mm stands for the month in these formats.
    EXPECT_EQ(fs.ShortTimeFormat, QStringLiteral("hh:nn"));
    EXPECT_EQ(fs.LongTimeFormat, QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(fs.DateSeparator, QLatin1Char('/'));
    EXPECT_EQ(fs.TimeSeparator, QLatin1Char(':'));
}

TEST_F(VemmerDateEdit, MaskAndTextPerStyle)
{
    // The pairs are the start and end of year, month and day, with the end just past the last
    // character. In 2024/07/05 the year is 0 to 4, the month 5 to 7 and the day 8 to 10, and -1
    // marks a part the style does not have.
    struct Case {
        int style;
        bool twoDigit, wareki;
        QString mask;
        int ys, ye, ms, me, ds, de, len;
        QString text;
    };
    const Case cases[] = {
        {0, false, false, "0000/99/99;1; ", 0, 4, 5, 7, 8, 10, 10, "2024/07/05"},
        {0, true, false, "00/99/99;1; ", 0, 2, 3, 5, 6, 8, 8, "24/07/05"},
        {0, false, true, "00/99/99;1; ", 0, 2, 3, 5, 6, 8, 8, "06/07/05"},
        {3, false, false, "99/99;1; ", -1, -1, 0, 2, 3, 5, 5, "07/05"},
    };
    for (const Case& c : cases) {
        TVemmerDateEdit e;
        // The date is set before the styles, so each setter has to rebuild the text from the
        // stored date. That is how 2024 can turn into 24, into era year 06, or drop out of the
        // text.
        e.SetDate(D(2024, 7, 5));
        e.SetTwoDigitYear(c.twoDigit);
        e.SetWareki(c.wareki);
        e.SetDateStyle(c.style);
        SCOPED_TRACE(c.mask.toStdString());
        EXPECT_EQ(e.EditMask(), c.mask);
        EXPECT_EQ(e.PartStart(0), c.ys);
        EXPECT_EQ(e.PartEnd(0), c.ye);
        EXPECT_EQ(e.PartStart(1), c.ms);
        EXPECT_EQ(e.PartEnd(1), c.me);
        EXPECT_EQ(e.PartStart(2), c.ds);
        EXPECT_EQ(e.PartEnd(2), c.de);
        EXPECT_EQ(e.TextLength(), c.len);
        EXPECT_EQ(e.text(), c.text);
    }

    TVemmerDateEdit e;
    QString shown;
    acceptNextMessage(&shown);
    // Style 1 is not supported: the control reports it and stays on style 0, so a caller has to
    // read DateStyle back to know what applies.
    e.SetDateStyle(1);
    EXPECT_EQ(e.DateStyle(), 0);
    EXPECT_EQ(shown, QStringLiteral("現在、年月日・年月スタイルの入力形式のみ対応しています。"));

    // Month-day with era display: a range longer than a year is cut.
    e.SetDateStyle(3);
    // Part 0 is the year, which the month-day style lacks, so the start moves on to the month.
    e.SetStartPart(0);
    EXPECT_EQ(e.StartPart(), 1);
    e.SetMinDate(D(2024, 4, 1));
    e.SetMaxDate(D(2026, 3, 31));
    // With the year hidden, a month and day must point to a single date. Two years from 2024-04-01
    // would hold each day twice, so the end is pulled back to 2025-03-31, the last day before the
    // start comes round again.
    e.SetWareki(true);
    EXPECT_DOUBLE_EQ(e.MaxDate(), D(2025, 3, 31));
}
