// The print library's utilities: display columns, fitting, the field readers, number formats,
// the paper table and the error log.
#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

#include "../core/CoreTestServices.h"
#include "../core/uAccRecord_printers.h"
#include "print/Drafton_Function.h"

namespace {

const QString kWide = QStringLiteral("漢字");
// One character beyond the 16-bit range: QString holds it as a surrogate pair, so its size is 2
// although it is one character.
const QString kPair = QString::fromUcs4(U"\U0002000B");

TEST(DraftonFunction, DisplayWidthCountsColumnsPerUnit) {
    const struct {
        QString text;
        Integer width;
    } cases[] = {{QStringLiteral("ABC"), 3},  {QStringLiteral("あいう"), 6}, {QStringLiteral("\t"), 2},
                 {kPair, 2},                  {QStringLiteral("ｱｲ"), 2},     {QString(), 0}};
    for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text.toStdString();
}

// Cutting works on whole characters, so a result can be wider than asked: 漢字A fitted to 3 gives
// the 4 columns of 漢字, because the second character starts inside the limit. FitRight does the
// same from the end of the text.
TEST(DraftonFunction, FitLeftAndFitRightFillOrCutToTheColumns) {
    EXPECT_EQ(FitLeft(QStringLiteral("AB"), 5), QStringLiteral("AB   "));
    EXPECT_EQ(FitLeft(QStringLiteral("ABCDEFG"), 5), QStringLiteral("ABCDE"));
    // The second full-width character ends at column 4 and stays whole.
    EXPECT_EQ(FitLeft(kWide + QStringLiteral("A"), 3), kWide);
    EXPECT_EQ(FitRight(QStringLiteral("123"), 6), QStringLiteral("   123"));
    EXPECT_EQ(FitRight(QStringLiteral("ABCDEFG"), 5), QStringLiteral("CDEFG"));
    EXPECT_EQ(FitRight(QStringLiteral("A") + kWide, 3), kWide);
    // A surrogate pair is never split.
    EXPECT_EQ(FitLeft(kPair + kPair, 3), kPair + kPair);
    EXPECT_EQ(Blanks(0), QString());
    EXPECT_EQ(Blanks(511), QString());
    EXPECT_EQ(Blanks(510).size(), 510);
}

TEST(DraftonFunction, SplitFieldsAndNthField) {
    QStringList f(5);
    // The result is the index of the last field filled, not the number of fields: four fields give
    // 3. The caller sizes the list beforehand.
    EXPECT_EQ(SplitFields(QStringLiteral("A;B;;C"), QStringLiteral(";"), f), 3);
    EXPECT_EQ(f.mid(0, 4), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QString(), QStringLiteral("C")}));

    QStringList g(5);
    // Text from // on is dropped, and the blank in front of it stays in the field.
    EXPECT_EQ(SplitFields(QStringLiteral("A;B // note"), QStringLiteral(";"), g), 1);
    EXPECT_EQ(g.at(1), QStringLiteral("B "));

    QStringList untouched{QStringLiteral("x")};
    EXPECT_EQ(SplitFields(QString(), QStringLiteral(";"), untouched), 0);
    EXPECT_EQ(untouched.first(), QStringLiteral("x"));

    QStringList small(2);
    // The list is not grown: the third field has no place in a list of two and raises
    // out_of_range.
    EXPECT_THROW(SplitFields(QStringLiteral("A;B;C"), QStringLiteral(";"), small), std::out_of_range);

    // NthField counts from 0, strips blanks and answers an empty text for an index past the last
    // field.
    EXPECT_EQ(NthField(QStringLiteral("A; B ;C"), QStringLiteral(";"), 1), QStringLiteral("B"));
    EXPECT_EQ(NthField(QStringLiteral("A; B ;C"), QStringLiteral(";"), 5), QString());
}

// NextField takes the same line on each call and still moves on, so the reading position is kept
// between calls. RecordKind begins a line and has to come first.
TEST(DraftonFunction, RecordKindAndNextFieldWalkALine) {
    coretest::MessageRecorder messages;
    const QString line = QStringLiteral("text;12;;末尾;");
    EXPECT_EQ(RecordKind(line, QLatin1Char(';')), QStringLiteral("TEXT"));
    EXPECT_EQ(NextField(line, QLatin1Char(';')), QStringLiteral("12"));
    EXPECT_EQ(NextField(line, QLatin1Char(';')), QString());
    EXPECT_EQ(NextField(line, QLatin1Char(';')), QStringLiteral("末尾"));
    EXPECT_EQ(NextField(line, QLatin1Char(';')), QString()); // at the end: nothing
    EXPECT_TRUE(messages.boxes.isEmpty());

    // Without the closing ';' the last field is still returned, but a message box reports the
    // line; the closed line above reached its end silently.
    const QString open = QStringLiteral("LINE;10;20");
    RecordKind(open, QLatin1Char(';'));
    NextField(open, QLatin1Char(';'));
    EXPECT_EQ(NextField(open, QLatin1Char(';')), QStringLiteral("20"));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(messages.lastText(), QStringLiteral("パラメータエラー"));
    EXPECT_EQ(DeleteChars(QStringLiteral("\"A\"B\""), QLatin1Char('"')), QStringLiteral("AB"));
}

// With zeroFill off a zero becomes an empty text and trailing decimals are left off; with it on,
// kind 1 fills 1234.5 up to 1,234.50 but keeps a plain 0. 9007199254740993 is 2^53 + 1, which a
// double cannot hold, so that row fails if the digits pass through one.
TEST(DraftonFunction, FormatNumberText) {
    const struct {
        const char* text;
        Integer kind, decimals;
        bool zeroFill;
        const char* expected;
    } cases[] = {
        {"1234567", 0, 0, false, "1,234,567"}, {"1234567", 0, 0, true, "1,234,567"},
        {"0", 1, 2, true, "0"},                {"1234.5", 1, 2, true, "1,234.50"},
        {"1234.5", 1, 2, false, "1,234.5"},    {"1234", 1, 2, false, "1,234"},
        {"-98765", 0, 0, false, "-98,765"},    {"0", 0, 0, true, "0"},
        {"0", 0, 0, false, ""},                {"abc", 0, 0, true, "0"},
        {"9007199254740993", 0, 0, false, "9,007,199,254,740,993"},
        {"1.123456789", 1, 9, true, "1.12345679"}, // at most 8 decimals
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumberText(QString::fromUtf8(c.text), c.kind, c.decimals, c.zeroFill),
                  QString::fromUtf8(c.expected))
            << c.text << " kind " << c.kind << " decimals " << c.decimals;
    EXPECT_EQ(SafeStrToFloat(QStringLiteral(" 12.5 ")), 12.5);
    // A thousands separator makes the text unreadable as a number, and the answer is then 0 rather
    // than an exception.
    EXPECT_EQ(SafeStrToFloat(QStringLiteral("1,000")), 0);
}

TEST(DraftonFunction, PaperTableAndUnlistedPapers) {
    Integer w = 0, h = 0;
    PaperSizeMM(9, w, h);
    EXPECT_EQ(w, 210);
    EXPECT_EQ(h, 297);
    PaperSizeMM(90, w, h);
    EXPECT_EQ(w, 305);
    EXPECT_EQ(h, 280);

    bool asked = false;
    // The hook captures the local asked by reference, so the previous one goes back before this
    // test ends. Only the height gets the 20 mm: 279 becomes 299 and 215 stays.
    const TUnlistedPaperFunc previous = SetUnlistedPaperHook([&](Integer& W, Integer& H) {
        asked = true;
        W = 215;
        H = 279;
    });
    PaperSizeMM(70, w, h);
    SetUnlistedPaperHook(previous);
    EXPECT_TRUE(asked);
    EXPECT_EQ(w, 215);
    EXPECT_EQ(h, 299) << "the printer's height gets 20 mm added";
}

TEST(DraftonFunction, ErrorLogLinesAreAppendedInUtf8WithTheirTime) {
    coretest::ScopedSettingsRoot root;
    SetClock([] { return QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7)); });
    WriteErrorLog(QStringLiteral("最初"));
    LogLocationError(QStringLiteral("PRINT.開始"), QStringLiteral("ファイルがない"));
    LogException(QStringLiteral("PREVIEW.開始"), std::runtime_error("broken"));
    // RunLogged catches the exception, logs it under the given place and answers false; a run that
    // succeeds logs nothing. Five calls therefore leave four lines.
    EXPECT_FALSE(RunLogged(QStringLiteral("PRINT.メイン"), [] { throw std::runtime_error("x"); }));
    EXPECT_TRUE(RunLogged(QStringLiteral("PRINT.メイン"), [] {}));
    SetClock({});

    EXPECT_EQ(ErrorLogPath(), QDir(root.path()).filePath(QStringLiteral("Documents/Drafton_Error.log")));
    EXPECT_EQ(QString::fromUtf8(coretest::fileBytes(ErrorLogPath())),
              QStringLiteral("25/03/14 09:05:07  最初\r\n"
                             "25/03/14 09:05:07  PRINT.開始:ファイルがない\r\n"
                             "25/03/14 09:05:07  PREVIEW.開始:broken\r\n"
                             "25/03/14 09:05:07  PRINT.メイン:x\r\n"));
}

TEST(DraftonFunction, OpenPrintTextBindsAnExistingFileAndReportsAMissingOne) {
    coretest::ScopedSettingsRoot root;
    coretest::MessageRecorder messages;
    TTextFile f;
    EXPECT_FALSE(OpenPrintText(f, QString()));
    EXPECT_TRUE(messages.boxes.isEmpty());
    const QString missing = root.file(QStringLiteral("none.dfr"));
    EXPECT_FALSE(OpenPrintText(f, missing));
    EXPECT_EQ(messages.lastText(), QStringLiteral("<") + missing + QStringLiteral("> が見つかりません。"));

    const QString form = root.file(QStringLiteral("form.dfr"));
    // 0x82 cannot begin a UTF-8 character, so the content has to be recognised as Shift_JIS.
    coretest::writeBytes(form, QByteArray("\x82\xa0\x82\xa2;TEXT;\r\n"));
    ASSERT_TRUE(OpenPrintText(f, form));
    EXPECT_EQ(f.FileName, form);
    EXPECT_EQ(f.CodePage, cpShiftJis);
}

} // namespace
