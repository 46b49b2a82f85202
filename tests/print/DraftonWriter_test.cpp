// The print-job component as a writer: the file it makes (name, header, records, escaping), its
// setter ranges, and what the hand-over to the preview or the print job leaves behind.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include "../core/CoreTestServices.h"
#include "../core/uAccRecord_printers.h"
#include "platform/printer/printer_host.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"

namespace {

// The lines of a print data file; every line must end with CR LF.
QStringList fileLines(const QString& path) {
    const QByteArray bytes = coretest::fileBytes(path);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no UTF-8 signature";
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
    // Splitting after the final CR LF leaves one empty element, which is taken off; blank lines
    // elsewhere stay in the list and show up in the comparisons.
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The lines after the header block (26 lines).
QStringList records(const QString& path) { return fileLines(path).mid(26); }

// Each test gets its own settings folder, message recorder and job. The members are destroyed in
// reverse order, so the job goes before the recorder and the folder it uses.
class DraftonWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock([] { return QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7)); });
        job.SetDataFile(root.file(QStringLiteral("list.tmp")));
    }
    void TearDown() override { SetClock({}); }

    // Runs one document around AWork and answers its records.
    QStringList document(const std::function<void(TDrafton&)>& AWork) {
        // Begins without renaming, so each document starts the same file anew and records() sees
        // only what this AWork wrote. The file is read after EndDoc has closed it.
        job.BeginDoc(false);
        AWork(job);
        job.EndDoc();
        return records(job.DataFile());
    }

    coretest::ScopedSettingsRoot root;
    coretest::MessageRecorder messages;
    TDrafton job;
};

// Compares the whole file with the header expected, so a key that changes in order or spelling
// fails here. The other tests rely on its length when they skip 26 lines.
TEST_F(DraftonWriterTest, BeginDocWithRenameMakesAFreshFileBesideTheNamedOneWithItsHeader) {
    job.SetTitle(QStringLiteral("印刷プレビュー"));
    job.SetFormFile(QStringLiteral("/forms/a.dfr"));
    job.SetOrientation(1);
    job.SetTopMargin(50);
    job.SetLeftMargin(-20);
    job.SetFormTopMargin(3);
    job.SetFormLeftMargin(4);
    job.SetNetColor1(0x00FF80);
    job.SetUserColor2(0xABCDEF);
    job.SetPrintFom(false);
    job.SetCopie(3);
    job.SetPageBango(1000, 2850, QStringLiteral("- %d -"), QStringLiteral("ＭＳ 明朝"), 9, taCenter);

    // Renaming uses list.tmp only as a pattern: its base name becomes the job title list, its
    // folder receives a new file whose name begins with ~P3, and list.tmp itself is not created.
    ASSERT_TRUE(job.BeginDoc(true));
    EXPECT_EQ(job.DocTitle(), QStringLiteral("list"));
    const QFileInfo file(job.DataFile());
    EXPECT_EQ(file.absolutePath(), QDir(root.path()).absolutePath());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("~P3")));
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("list.tmp"))));
    job.DataHeader(); // already written for this document
    job.EndDoc();

    // Colours come out as $ and six lower-case hex digits, taCenter as 1. The page number's font
    // and size have no line here.
    const QStringList expected = {
        QStringLiteral("*DRAFTONX*□************************************************************"),
        QStringLiteral("*[SETTING]"),
        QStringLiteral("*PATH=") + QDir(root.path()).absolutePath(),
        QStringLiteral("*VERSION=VCL.2.5"),
        QStringLiteral("*DATE=2025/03/14"),
        QStringLiteral("*TITLE=印刷プレビュー"),
        QStringLiteral("*FORMFILE=/forms/a.dfr"),
        QStringLiteral("*PAPERSIZE=9"),
        QStringLiteral("*OUTPUTPAPER=0"),
        QStringLiteral("*ORIENTATION=1"),
        QStringLiteral("*TOPMARGIN=50"),
        QStringLiteral("*LEFTMARGIN=-20"),
        QStringLiteral("*FORMTOPMARGIN=3"),
        QStringLiteral("*FORMLEFTMARGIN=4"),
        QStringLiteral("*NETC1=$00ff80"),
        QStringLiteral("*NETC2=$c0c0c0"),
        QStringLiteral("*USERC1=$000000"),
        QStringLiteral("*USERC2=$abcdef"),
        QStringLiteral("*FORMPRINT=FALSE"),
        QStringLiteral("*COPIES=3"),
        QStringLiteral("*PAGENOSWITCH=TRUE"),
        QStringLiteral("*PAGENOLEFT=1000"),
        QStringLiteral("*PAGENOTOP=2850"),
        QStringLiteral("*PAGENOALIGNMENT=1"),
        QStringLiteral("*PAGENOFORMAT=- %d -"),
        QStringLiteral("*************************************************************DRAFTONX*"),
    };
    EXPECT_EQ(expected.first().size(), 71);
    EXPECT_EQ(expected.last().size(), 70);
    EXPECT_EQ(fileLines(job.DataFile()), expected);

    // A new document writes its header again.
    const QString first = job.DataFile();
    job.BeginDoc(false);
    job.Ejectpage();
    job.EndDoc();
    EXPECT_EQ(job.DataFile(), first);
    const QStringList again = fileLines(first);
    EXPECT_EQ(again.mid(0, 26), expected);
    EXPECT_EQ(again.mid(26), QStringList{QStringLiteral("E;")});
}

// BeginDoc comes twice with no EndDoc between. The first file must still hold its page end, and
// the second must hold the header and nothing else, so the note that a header is written cannot
// carry over.
TEST_F(DraftonWriterTest, ADocumentBegunWhileAnotherIsOpenStillGetsItsHeader) {
    job.BeginDoc(false);
    job.Ejectpage();
    job.SetDataFile(root.file(QStringLiteral("second.tmp")));
    job.BeginDoc(false);
    job.EndDoc();
    EXPECT_EQ(fileLines(root.file(QStringLiteral("list.tmp"))).last(), QStringLiteral("E;"));
    const QStringList second = fileLines(root.file(QStringLiteral("second.tmp")));
    ASSERT_EQ(second.size(), 26);
    EXPECT_TRUE(IsDraftonMagic(second.first()));
}

TEST_F(DraftonWriterTest, TheHeaderIsReadBackByKey) {
    job.SetNetColor2(0x123456);
    job.SetPaperSize(12);
    job.BeginDoc(false);
    job.EndDoc();
    const QStringList lines = fileLines(job.DataFile());
    EXPECT_TRUE(IsDraftonMagic(lines.first()));
    EXPECT_FALSE(IsDraftonMagic(QStringLiteral("*DRAFTONX;")));
    EXPECT_EQ(DraftonHeaderInteger(lines, QStringLiteral("*PAPERSIZE="), 9), 12);
    // The value stands in the file as $123456, so the integer reader has to understand the hex
    // form. A key that is absent gives the default passed in, here 7.
    EXPECT_EQ(DraftonHeaderInteger(lines, QStringLiteral("*NETC2="), 0), 0x123456);
    EXPECT_EQ(DraftonHeaderInteger(lines, QStringLiteral("*MISSING="), 7), 7);
    EXPECT_EQ(DraftonHeaderValue(lines, QStringLiteral("*FORMPRINT=")), QStringLiteral("TRUE"));
}

// A table of cases: each call runs as a document of its own and its record list must match
// entirely, so an extra or missing record fails too.
TEST_F(DraftonWriterTest, EveryDrawingCallWritesItsRecord) {
    const QString mincho = QStringLiteral("ＭＳ 明朝");
    const struct {
        const char* name;
        std::function<void(TDrafton&)> call;
        QStringList expected;
    } cases[] = {
        {"NText escapes ; and writes OFF and ON as 1",
         [&](TDrafton& p) {
             // Len 0 means no fitting. OFF and ON both become 1, another background such as 白 goes
             // out as it is, and the alignment is written in capitals.
             p.NText(100, 200, QStringLiteral("a;b"), mincho, 10, QStringLiteral("B"), QStringLiteral("黒"),
                     QStringLiteral("OFF"), QStringLiteral("left"), 0);
             p.NText(1, 2, QString(), mincho, 9, QString(), QStringLiteral("赤"), QStringLiteral("ON"),
                     QStringLiteral("CENTER"), 0);
             p.NText(1, 2, QStringLiteral("x"), mincho, 9, QString(), QStringLiteral("255"), QStringLiteral("白"),
                     QStringLiteral("RIGHT"), 0);
         },
         {QStringLiteral("TEXT;100;200;a:b;ＭＳ 明朝;10;B;黒;1;LEFT;0;0;"),
          QStringLiteral("TEXT;1;2;;ＭＳ 明朝;9;;赤;1;CENTER;0;0;"),
          QStringLiteral("TEXT;1;2;x;ＭＳ 明朝;9;;255;白;RIGHT;0;0;")}},
        {"NText fits to Len by the alignment as passed",
         [&](TDrafton& p) {
             // RIGHT fills on the left, LEFT on the right, CENTER is not filled. The choice looks
             // at the spelling as passed: right in small letters is filled like LEFT, yet the
             // record says RIGHT.
             for (const char* a : {"RIGHT", "LEFT", "CENTER", "right"})
                 p.NText(0, 0, QStringLiteral("123"), mincho, 10, QString(), QStringLiteral("黒"),
                         QStringLiteral("OFF"), QString::fromLatin1(a), 6);
         },
         {QStringLiteral("TEXT;0;0;   123;ＭＳ 明朝;10;;黒;1;RIGHT;0;0;"),
          QStringLiteral("TEXT;0;0;123   ;ＭＳ 明朝;10;;黒;1;LEFT;0;0;"),
          QStringLiteral("TEXT;0;0;123;ＭＳ 明朝;10;;黒;1;CENTER;0;0;"),
          QStringLiteral("TEXT;0;0;123   ;ＭＳ 明朝;10;;黒;1;RIGHT;0;0;")}},
        {"CText places by the first character",
         [&](TDrafton& p) {
             p.CText(5, 6, QStringLiteral("A"), mincho, 8, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                     QStringLiteral("LEFT"), 0);
         },
         {QStringLiteral("TEXT;5;6;A;ＭＳ 明朝;8;;黒;1;LEFT;0;1;")}},
        {"Text2: condensed, even spacing, and even spacing without a width",
         [&](TDrafton& p) {
             // Condensing adds C to the style, so B turns into BC. Even spacing with a width
             // writes UTEXT and takes out half-width and full-width blanks; with width 0 it stays
             // a TEXT and keeps its blank.
             p.Text2(10, 20, QStringLiteral("会社 A"), mincho, 9, QString(), QStringLiteral("黒"),
                     QStringLiteral("OFF"), QStringLiteral("left"), 700, false, true);
             p.Text2(10, 20, QStringLiteral("会　社 A"), mincho, 9, QStringLiteral("B"), QStringLiteral("黒"),
                     QStringLiteral("OFF"), QStringLiteral("LEFT"), 300, true, true);
             p.Text2(10, 20, QStringLiteral("a b"), mincho, 9, QString(), QStringLiteral("黒"),
                     QStringLiteral("OFF"), QStringLiteral("LEFT"), 0, true, false);
         },
         {QStringLiteral("TEXT;10;20;会社 A;ＭＳ 明朝;9;C;黒;1;LEFT;700;0;"),
          QStringLiteral("UTEXT;10;20;会社A;ＭＳ 明朝;9;BC;黒;1;LEFT;300;0;"),
          QStringLiteral("TEXT;10;20;a b;ＭＳ 明朝;9;;黒;1;LEFT;0;0;")}},
        {"UText, VText, Memo and circled characters",
         [&](TDrafton& p) {
             // SetPosCenter shows up as the last field of UTEXT and VTEXT; the other three records
             // do not carry it. It is a property of the job, which is why the loop below resets
             // it.
             p.SetPosCenter(1);
             p.UText(1, 2, 300, QStringLiteral("a b;c"), mincho, 10, QString(), QStringLiteral("黒"),
                     QStringLiteral("OFF"), QStringLiteral("OFF"));
             p.VText(1, 2, 400, QStringLiteral("縦"), mincho, 10, QString(), QStringLiteral("黒"),
                     QStringLiteral("青"));
             p.Memo(1, 2, 3, 4, QStringLiteral("m;"), -1, mincho, 10, QStringLiteral("U"), QStringLiteral("黒"),
                    QStringLiteral("ON"));
             p.MARUMOJI(1, 2, 50, QStringLiteral("済"), mincho, 10, QString(), QStringLiteral("赤"));
             p.MARUMOJI2(1, 2, 50, QStringLiteral(";"), mincho, 10, QString(), QStringLiteral("赤"));
         },
         {QStringLiteral("UTEXT;1;2;a b:c;ＭＳ 明朝;10;;黒;1;LEFT;300;1;"),
          QStringLiteral("VTEXT;1;2;縦;ＭＳ 明朝;10;;黒;青;0;400;1;"),
          QStringLiteral("MEMO;1;2;3;4;m:;-1;ＭＳ 明朝;10;U;黒;1;"),
          QStringLiteral("MARUMOJI;1;2;50;済;ＭＳ 明朝;10;;赤;"), QStringLiteral("MARUMOJI2;1;2;50;:;ＭＳ 明朝;10;;赤;")}},
        {"a line break is a TAB in text values and a blank elsewhere: every record stays one line",
         [&](TDrafton& p) {
             // CR LF counts as one break and gives one TAB, not two; a lone LF or CR gives one as
             // well. Messages and file names get a blank instead.
             p.NText(1, 2, QStringLiteral("改行を含む\r\n文字列のテスト"), mincho, 10, QString(), QStringLiteral("黒"),
                     QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
             p.Memo(1, 2, 3, 4, QStringLiteral("一行目\n二行目\r三行目"), -1, mincho, 10, QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF"));
             p.SetText(QStringLiteral("NAME"), QStringLiteral("A\r\nB"), 0, QString());
             p.SetMessage(QStringLiteral("用紙を\r\n交換"));
             p.Image(1, 2, 3, 4, QStringLiteral("/p/a\nb.BMP"), 0);
         },
         {QStringLiteral("TEXT;1;2;改行を含む\t文字列のテスト;ＭＳ 明朝;10;;黒;1;LEFT;0;0;"),
          QStringLiteral("MEMO;1;2;3;4;一行目\t二行目\t三行目;-1;ＭＳ 明朝;10;;黒;1;"),
          QStringLiteral("@;NAME;A\tB;0;;0;"), QStringLiteral("MESSAGE;用紙を 交換;"),
          QStringLiteral("IMAGE;1;2;3;4;/p/a b.BMP;0;")}},
        {"PgLabel keeps its name and marks an empty one",
         [&](TDrafton& p) {
             p.PgLabel(1, 2, 300, QStringLiteral("F;1"), QStringLiteral("right"), mincho, 10, QString(),
                       QStringLiteral("黒"), QStringLiteral("OFF"));
             p.PgLabel(1, 2, 300, QString(), QStringLiteral("LEFT"), mincho, 10, QString(), QStringLiteral("黒"),
                       QStringLiteral("OFF"));
         },
         {QStringLiteral("&;1;2;F;1;ＭＳ 明朝;10;;黒;1;RIGHT;300;0;"),
          QStringLiteral("*;1;2;;ＭＳ 明朝;10;;黒;1;LEFT;300;0;")}},
        {"lines, shapes and pictures",
         [&](TDrafton& p) {
             p.Line(1, 2, 3, 4, 5, 2, QStringLiteral("黒"), false);
             p.Line(1, 2, 3, 4, 15, 0, QStringLiteral("黒"), true);
             p.SetBP(10, 20, 1, 0, QStringLiteral("青"));
             p.LineB(30, 40);
             p.SLine(100, 10, 90, 3, 1, 0, QStringLiteral("黒"), mincho, 10);
             p.Box(1, 2, 3, 4, 1, 0, QStringLiteral("黒"), QStringLiteral("白"), 1);
             p.RBox(1, 2, 3, 4, 5, 6, 1, 0, QStringLiteral("黒"), QStringLiteral("白"), 0);
             p.FBox(1, 2, 3, 4, QStringLiteral("NET1"), 1);
             p.Circle(1, 2, 3, 4, 1, 0, QStringLiteral("黒"), QStringLiteral("白"), 1);
             p.Image(1, 2, 3, 4, QStringLiteral("/p/a.BMP"), 1);
             p.CHART(1, 2, 3, 4, 0, QStringLiteral("CHART.WMF"));
         },
         {QStringLiteral("LINE;1;2;3;4;5;2;黒;"), QStringLiteral("ELINE;1;2;3;4;15;0;黒;"),
          QStringLiteral("BP;10;20;1;0;青;"), QStringLiteral("LINEB;30;40;"),
          QStringLiteral("SLINE;100;10;90;3;1;0;黒;ＭＳ 明朝;10;"), QStringLiteral("BOX;1;2;3;4;1;0;黒;白;1;"),
          QStringLiteral("RRECT;1;2;3;4;5;6;1;0;黒;白;0;"), QStringLiteral("FRECT;1;2;3;4;NET1;1;"),
          QStringLiteral("CIRCLE;1;2;3;4;1;0;黒;白;1;"), QStringLiteral("IMAGE;1;2;3;4;/p/a.BMP;1;"),
          QStringLiteral("CHART;CHART.WMF;1;2;3;4;0;")}},
        {"page and document records",
         [&](TDrafton& p) {
             p.MARGIN(pmLeft, 30);
             p.MARGIN(pmTop, -5);
             p.PrintLandscape();
             p.PrintPortrait();
             p.SetMessage(QStringLiteral("用紙;交換"));
             // WriteText puts the line out as given, with ';' untouched and no field added; only
             // the breaks are replaced, so it remains one record.
             p.WriteText(QStringLiteral("TEXT;as\r\nis;a\nb\rc")); // one record: breaks are the text's line separator
             p.FormatFileName(QStringLiteral("/f/sub.dfr"), false, true, 10, 20);
             // With the blank page set, a box of 1 by 1 unit stands in front of the page end, so
             // even a page with nothing else has a record.
             p.SetBlankPage(1);
             p.Ejectpage();
         },
         {QStringLiteral("LEFTMARGIN;30;"), QStringLiteral("TOPMARGIN;-5;"), QStringLiteral("ORIENTATION;1;"),
          QStringLiteral("ORIENTATION;0;"), QStringLiteral("MESSAGE;用紙;交換;"), QStringLiteral("TEXT;as\tis;a\tb\tc"),
          QStringLiteral("FORM;/f/sub.dfr;TRUE;10;20;"), QStringLiteral("BOX;100;100;101;101;0;0;黒;白;1;"),
          QStringLiteral("E;")}},
        {"field fills",
         [&](TDrafton& p) {
             p.SetText(QStringLiteral("NAME"), QStringLiteral("A;B"), 12, QStringLiteral("B"));
             // 1,234.50 has 8 characters and is filled on the left to 10; a length of 0 leaves 7
             // alone. The record's own length field stays 0.
             p.SetReal(QStringLiteral("KIN"), 1234.5, QStringLiteral("#,##0.00"), 10);
             p.SetReal(QStringLiteral("KIN"), 7, QStringLiteral("0"), 0);
             // Date 0 means no date and writes a single blank. 45730 is a day count in the manner
             // of Delphi's TDateTime.
             p.SetDete(QStringLiteral("DAY"), 0, QStringLiteral("yyyy/mm/dd"));
             p.SetDete(QStringLiteral("DAY"), 45730, QStringLiteral("yyyy/mm/dd"));
             // Lines of 4 columns and at most 2 of them: ABCDE gives ABCD and E, which uses both,
             // so あいう is dropped. The last field is -30 for 30 as well as for -30.
             p.SetMText(QStringLiteral("M"), QStringLiteral("ABCDE\r\nあいう"), 4, 2, 30);
             p.SetMText(QStringLiteral("M"), QString(), 4, 2, -30);
             // The last argument picks the form: 0 writes the first line only, -1 all lines in one
             // record parted by TABs, and 5 one record for each line. ABCDEF in 2 columns has
             // three lines, so 5 writes three records, not five.
             p.SetMemo(QStringLiteral("R"), QStringLiteral("ABCDEF"), 2, 0);
             p.SetMemo(QStringLiteral("R"), QStringLiteral("ABCDEF"), 2, -1);
             p.SetMemo(QStringLiteral("R"), QStringLiteral("ABCDEF"), 2, 5);
         },
         {QStringLiteral("@;NAME;A:B;12;B;0;"), QStringLiteral("@;KIN;  1,234.50;0;;0;"),
          QStringLiteral("@;KIN;7;0;;0;"), QStringLiteral("@;DAY; ;0;;0;"), QStringLiteral("@;DAY;2025/03/14;0;;0;"),
          QStringLiteral("@;M;ABCD\tE;0;;-30;"), QStringLiteral("@;M; ;0;;-30;"), QStringLiteral("@;R;AB;0;;0;"),
          QStringLiteral("@;R;AB\tCD\tEF;0;;0;"), QStringLiteral("@;R;AB;0;;0;"), QStringLiteral("@;R;CD;0;;0;"),
          QStringLiteral("@;R;EF;0;;0;")}},
    };
    for (const auto& c : cases) {
        // Two cases switch these on and the job is shared by all cases, so they go back to 0
        // before each one.
        job.SetPosCenter(0);
        job.SetBlankPage(0);
        EXPECT_EQ(document(c.call), c.expected) << c.name;
    }
}

TEST_F(DraftonWriterTest, MultiLineTextsCountTheirLines) {
    const QString mincho = QStringLiteral("ＭＳ 明朝");
    QStringList r = document([&](TDrafton& p) {
        // ABCDEFG in 3 columns makes ABC, DEF and G; the limit of 2 drops G. With two lines the
        // block moves up by one step of 40, 500 - 40 = 460, and right is written as LEFT.
        p.MText(100, 500, 3, 2, -40, QStringLiteral("ABCDEFG"), mincho, 10, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("right"));
    });
    EXPECT_EQ(r, QStringList{QStringLiteral("TEXT;100;460;ABC\tDEF;ＭＳ 明朝;10;;黒;1;LEFT;0;0;")});
    EXPECT_EQ(job.LineCount(), 2);
    EXPECT_EQ(job.LineMaxCount(), 2);

    r = document([&](TDrafton& p) {
        // A single line stays at 500 and keeps RIGHT. An empty text writes no record and sets the
        // line count to 0, so LineCount speaks of the last call while LineMaxCount keeps the 2
        // from before.
        p.MText(100, 500, 10, 2, -40, QStringLiteral("AB"), mincho, 10, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("right"));
        p.MText(100, 500, 10, 2, 40, QString(), mincho, 10, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                QStringLiteral("LEFT"));
    });
    EXPECT_EQ(r, QStringList{QStringLiteral("TEXT;100;500;AB;ＭＳ 明朝;10;;黒;1;RIGHT;0;0;")});
    EXPECT_EQ(job.LineCount(), 0);
    EXPECT_EQ(job.LineMaxCount(), 2) << "the maximum is kept until it is set";

    r = document([&](TDrafton& p) {
        // MText2 writes one record per line: 500 - 20 = 480 for the first, 480 + 45 = 525 for the
        // second. Each carries the width 600 and the C of condensing.
        p.MText2(100, 500, 3, 3, 20, QStringLiteral("一行目\n二行目"), mincho, 10, QString(), QStringLiteral("黒"),
                 QStringLiteral("OFF"), QStringLiteral("right"), 45, 600, true);
    });
    EXPECT_EQ(r, (QStringList{QStringLiteral("TEXT;100;480;一行目;ＭＳ 明朝;10;C;黒;1;LEFT;600;0;"),
                              QStringLiteral("TEXT;100;525;二行目;ＭＳ 明朝;10;C;黒;1;LEFT;600;0;")}));
}

TEST_F(DraftonWriterTest, OcrDigitsAndBoxes) {
    job.SetOcrFontName(QStringLiteral("no such font"));
    const QString font = job.OcrFontName();
    QStringList r = document([](TDrafton& p) {
        // Digits run leftwards from the right end in steps of 50, and each position is rounded:
        // 1000.4 - 50 gives 950 for the 4, 1000.4 - 200 gives 800 for the 1. The y of 200.6
        // becomes 201. Four records come from five digits: the 5 has none.
        p.OCRTEXT(1000.4, 200.6, 50, 0, 1, QStringLiteral("12345"), QStringLiteral("OCRB"), 12);
    });
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r.first(), QStringLiteral("TEXT;950;201;4;%1;12;;黒;1;LEFT;0;1;").arg(font));
    EXPECT_EQ(r.last(), QStringLiteral("TEXT;800;201;1;%1;12;;黒;1;LEFT;0;1;").arg(font));

    // Seven boxes, 40 wide and 60 high, stand 50 apart, which leaves gaps of 10. A fill takes the
    // gap after its box and the lower 30: the first is 140 to 150 and 230 to 260, the one after
    // the fourth starts at 100 + 3 * 50 + 40 = 290.
    r = document([](TDrafton& p) { p.OCRBOX(100, 200, 7, 0, 60, 40, 50, 0, 30); });
    QStringList boxes, fills;
    for (const QString& line : r) (line.startsWith(QStringLiteral("BOX;")) ? boxes : fills) << line;
    EXPECT_EQ(boxes.size(), 7);
    EXPECT_EQ(boxes.first(), QStringLiteral("BOX;100;200;140;260;1;0;OCRORANGE;白;1;"));
    // Fills follow the boxes counted 7 and 4, the first and the fourth from the left.
    EXPECT_EQ(fills, (QStringList{QStringLiteral("FRECT;140;230;150;260;OCRORANGE;0;"),
                                  QStringLiteral("FRECT;290;230;300;260;OCRORANGE;0;")}));
    EXPECT_EQ(r.at(1), fills.first());
}

TEST_F(DraftonWriterTest, SettersKeepTheirRanges) {
    // A value outside the range is ignored and the earlier one stays: neither 0 nor 100 replaces
    // the 5.
    job.SetCopie(5);
    job.SetCopie(0);
    job.SetCopie(100);
    EXPECT_EQ(job.Copie(), 5);
    job.SetZoom(4);
    job.SetZoom(21);
    EXPECT_EQ(job.Zoom(), 10);
    job.SetScale(151);
    EXPECT_EQ(job.Scale(), 100);
    job.SetPrintQuality(-5);
    job.SetDuplex(4);
    job.SetCollate(2);
    EXPECT_EQ(job.PrintQuality(), 0);
    EXPECT_EQ(job.Duplex(), 0);
    EXPECT_EQ(job.Collate(), 0);
    job.SetColorMode(2);
    job.SetColorMode(3);
    EXPECT_EQ(job.ColorMode(), 0);
    // A small value is a difference from 1000, so 30 gives 1030 and -50 gives 950; a value close
    // to 1000 is taken as it is. 500 is neither, and 1000 is read back.
    for (const auto& [in, out] : {std::pair{30, 1030}, {-50, 950}, {1000, 1000}, {500, 1000}, {1050, 1050}}) {
        job.SetVRATIO(in);
        EXPECT_EQ(job.VRATIO(), out) << in;
    }

    job.SetPageBango(true);
    job.SetPageBangoFormat(QStringLiteral("Page %d"));
    EXPECT_EQ(job.PageBangoFormat(), QStringLiteral("Page %d"));
    EXPECT_EQ(job.PageBangoRec().ParamCount, 1);
    EXPECT_TRUE(job.PageBango());
    for (const char* bad : {"%d/%d/%d", "no number", "%s %d", "%d %"}) {
        // A refused format turns the page number off, so it is switched on anew for each bad
        // format; otherwise only the first turn would test that.
        job.SetPageBango(true);
        job.SetPageBangoFormat(QString::fromLatin1(bad));
        EXPECT_EQ(job.PageBangoFormat(), QStringLiteral("(%d/%d)")) << bad;
        EXPECT_FALSE(job.PageBango()) << bad;
    }
    // %D counts like %d and %% is a literal percent sign, so this format has two numbers.
    job.SetPageBangoFormat(QStringLiteral("%d / %D%%"));
    EXPECT_EQ(job.PageBangoRec().ParamCount, 2);
    EXPECT_EQ(job.PageBangoFormat(), QStringLiteral("%d / %D%%"));

    job.SetPageBangoAlignment(taLeftJustify);
    EXPECT_EQ(job.PageBangoRec().Alignment, 0);
    EXPECT_EQ(job.PageBangoAlignment(), taLeftJustify);
    EXPECT_EQ(TDrafton::Int2Hex(0xC0C0C0), QStringLiteral("$C0C0C0"));
    EXPECT_EQ(TDrafton::Int2Hex(0x1F), QStringLiteral("$00001F"));
    EXPECT_EQ(TDrafton::DevModeMemberTest(0x20), 0u) << "not a device-setting flag";
}

TEST_F(DraftonWriterTest, MonochromeStyleBlacksOutUserAndOcrColoursAndGreysTheNets) {
    job.SetUserColor1(0x0000FF);
    job.SetNetColor1(0x123456);
    job.SetNetColor2(0xFFFFFF);
    ResetPrintStyleRec(1, job);
    EXPECT_EQ(job.UserColor1(), 0x0000FF);
    EXPECT_EQ(job.OcrGreen(), DefOcrGreen);
    ResetPrintStyleRec(0, job);
    EXPECT_EQ(job.UserColor1(), 0);
    // The grey is the mean of the three bytes: (0x12 + 0x34 + 0x56) / 3 = 156 / 3 = 52 = 0x34.
    EXPECT_EQ(job.NetColor1(), 0x343434);
    EXPECT_EQ(job.NetColor2(), 0xFFFFFF);
    for (TColor c : {job.OcrGreen(), job.OcrBlue(), job.OcrPink(), job.OcrBrown(), job.OcrOrange(), job.OcrViolet(),
                     job.OcrPurple()})
        EXPECT_EQ(c, 0);
}

TEST_F(DraftonWriterTest, AWriteThatFailsRaisesAnInOutError) {
    job.BeginDoc(false);
    {
        // One record is 55 bytes in UTF-8, so 100 of them need 5500 and must run into the limit of
        // 2048. The limit ends with the block, before EndDoc closes the file.
        testsupport::FileSizeLimit limit(2048);
        EXPECT_THROW(
            for (int i = 0; i < 100; ++i) job.NText(0, 0, QStringLiteral("0123456789"), QStringLiteral("ＭＳ 明朝"),
                                                    10, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                                                    QStringLiteral("LEFT"), 0),
            EInOutError);
    }
    job.EndDoc();
    EXPECT_THROW(job.Ejectpage(), EInOutError) << "no document is open";
}

// The hand-over with a library whose preview and printer are the test's.
class DraftonHandOverTest : public DraftonWriterTest {
protected:
    void SetUp() override {
        // The base class sets the clock and the data file name first. The globals are then saved
        // and the record is given its defaults, because a test below expects the default BINNUM of
        // 7 to survive the hand-over.
        DraftonWriterTest::SetUp();
        savedPrinter = SharedPrinter;
        savedReady = LibraryReady;
        savedRecord = PDPVDEF;
        InitPDPVDEF(PDPVDEF);
        LibraryReady = false; // the entry points refuse: nothing is shown or printed
    }
    void TearDown() override {
        SharedPrinter = savedPrinter;
        LibraryReady = savedReady;
        PDPVDEF = savedRecord;
        DraftonWriterTest::TearDown();
    }
    void writeDocument() {
        job.BeginDoc(true);
        job.Ejectpage();
        job.EndDoc();
        coretest::writeBytes(QFileInfo(job.DataFile()).dir().filePath(QStringLiteral("CHART.WMF")), "x");
    }

    TVDBPrint* savedPrinter = nullptr;
    bool savedReady = false;
    TPDPVDEF savedRecord;
};

TEST_F(DraftonHandOverTest, PreviewFillsTheGlobalRecordAndCleansUp) {
    job.SetTitle(QStringLiteral("帳票"));
    job.SetLeftMargin(30);
    // The record receives the difference from the left margin: 80 - 30 = 50 in ELMARGIN.
    job.SetEvenLeftMargin(80);
    job.SetPrevPaperButton(true);
    job.SetPageBango(10, 20, QStringLiteral("%d"), QStringLiteral("ＭＳ 明朝"), 9, taRightJustify);
    writeDocument();
    const QString data = job.DataFile();

    // LibraryReady is false, so Preview answers false, yet the record is filled and the files are
    // removed by then: the clean-up does not depend on a preview having been shown.
    EXPECT_FALSE(job.Preview());
    EXPECT_EQ(job.PreviewCloseNum(), 0);
    EXPECT_EQ(PDPVDEF.DataFile.str(), data);
    EXPECT_EQ(PDPVDEF.Title.str(), QStringLiteral("帳票"));
    EXPECT_EQ(PDPVDEF.DocTitlet.str(), QStringLiteral("list"));
    EXPECT_EQ(PDPVDEF.ELMARGIN, 50);
    EXPECT_TRUE(PDPVDEF.PrevPaperButton);
    EXPECT_TRUE(PDPVDEF.PageBango.Switch);
    EXPECT_EQ(PDPVDEF.BINNUM, 7) << "fields the component does not hand on keep their values";
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(data).dir().filePath(QStringLiteral("CHART.WMF"))));
    // The title and the page number switch serve one job only and are cleared after it, so the
    // next document has to set them again.
    EXPECT_TRUE(job.DocTitle().isEmpty());
    EXPECT_FALSE(job.PageBango());

    // Without a title of either kind the job is named after the library.
    TPDPVDEF rec{};
    TDrafton untitled;
    untitled.FillPDPVDEF(rec, true);
    EXPECT_EQ(rec.DocTitlet.str(), QStringLiteral("DRAFTONX-VCL.2.5"));
    EXPECT_FALSE(rec.PrevPaperButton);
}

TEST_F(DraftonHandOverTest, PrintOutKeepsTheFileWithoutDelFileAndNamesThePdfPrinter) {
    // Keeps the data file after the hand-over, where the preview test above expects it to be
    // removed.
    job.SetDelFile(false);
    job.SetDocTitle(QStringLiteral("job"));
    job.SetPdfFileName(root.file(QStringLiteral("out.pdf")));
    writeDocument();
    EXPECT_FALSE(job.PrintOut());
    EXPECT_EQ(job.PreviewCloseNum(), 0);
    EXPECT_TRUE(QFileInfo::exists(job.DataFile()));
    // The PDF name and the title are used up by the hand-over even though nothing was printed.
    EXPECT_TRUE(job.PdfFileName().isEmpty());
    EXPECT_TRUE(job.DocTitle().isEmpty());

    // The PDF printer is chosen when the printer list has one; otherwise the printer stays.
    platform::PrinterHost withPdf({{QStringLiteral("Office"), false, true},
                                   {platform::PrinterHost::pdfPrinterName(), true, false}});
    platform::PrinterHost withoutPdf({{QStringLiteral("Office"), false, true}});
    for (platform::PrinterHost* host : {&withPdf, &withoutPdf}) {
        // The printer is local to one turn, so SharedPrinter is put back before the turn ends and
        // does not point at a destroyed object.
        TVDBPrint printer(host);
        SharedPrinter = &printer;
        job.SetPrinterNum(0);
        job.SetPdfFileName(QStringLiteral("/tmp/x.pdf"));
        TPDPVDEF rec{};
        job.FillPDPVDEF(rec, true);
        // Office is number 0 and the PDF printer number 1 in the first list; the second list has
        // no PDF printer, so the 0 set above stays.
        EXPECT_EQ(rec.PRINTERNUM, host == &withPdf ? 1 : 0);
        EXPECT_EQ(rec.PdfFileName.str(), QStringLiteral("/tmp/x.pdf"));
        SharedPrinter = savedPrinter;
    }
}

TEST(DraftonRecord, StartUpDefaultsAndTextCapacity) {
    TPDPVDEF r{};
    InitPDPVDEF(r);
    EXPECT_EQ(r.PaperName.str(), QStringLiteral("A4"));
    EXPECT_EQ(r.PRINTERNUM, -1);
    EXPECT_EQ(r.PrintQuality, -4);
    EXPECT_EQ(r.Duplex, 1);
    EXPECT_EQ(r.NETCOLOR1, 0xC0C0C0);
    EXPECT_EQ(r.OcrOrange, DefOcrOrange);
    EXPECT_TRUE(r.FORMPRINT && r.ShowDLG && r.ModeSw && r.Permit && r.CurrentPage);
    EXPECT_EQ(r.BINNUM, 7);
    EXPECT_EQ(r.PaperLength, 2970);
    EXPECT_EQ(r.PageBango.Format, QStringLiteral("(%d/%d)"));
    // The title is a text of fixed capacity: 100 characters are cut to 63 on assignment.
    r.Title = QString(100, QLatin1Char('x'));
    EXPECT_EQ(r.Title.str().size(), 63);

    // The copied ranges end where they should: the next field stays.
    TPDPVDEF from{};
    // Two of the three fields lie in the range to be copied and the third lies behind it. A sum of
    // 2 means BINNUM was not touched, 3 would mean the copy ran too far; the second range gives 2
    // + 2 = 4 in the same way.
    from.Orientation = from.FORM_LHOSEI = from.BINNUM = 1;
    from.PaperLength = from.Collate = from.YResolution = 2;
    TPDPVDEF to{};
    CopyOrientationThroughFormCorrection(to, from);
    CopyPaperLengthThroughCollate(to, from);
    EXPECT_EQ(to.Orientation + to.FORM_LHOSEI + to.BINNUM, 2);
    EXPECT_EQ(to.PaperLength + to.Collate + to.YResolution, 4);
}

} // namespace
