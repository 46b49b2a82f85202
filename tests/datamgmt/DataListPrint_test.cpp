// The data list's print laid out against a recording print job: pages, headings, lines and
// columns in both orientations.
#include <gtest/gtest.h>

#include "RecordingPrintJob.h"
#include "core/uAccRecord.h"
#include "datamgmt/z5ComDataSentaku.h"

using namespace printtest;

namespace {

// Each test fills a TPrDataList with made-up data sets, calls PrintOut and reads back the text and
// line records that the recording print job kept for each page. Rows come from two lists:
// AllSentakuListRec holds the data sets, and SentakuListRec holds zero-based indexes into it that
// pick which ones print and in what order. The fixture also swaps paths and a colour in the global
// SysDef, which the print reads, so these must be set before PrintOut and are put back afterwards.
// The last test does without the fixture, because it needs the print library absent.
class DataListPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = SysDef;
        SysDef.TEMP = QStringLiteral("/tmp/ovren-print-test");
        SysDef.APPDATA = QStringLiteral("/srv/AppData/ovren");
        SysDef.NetColor1 = 0x123456;
    }
    void TearDown() override { SysDef = saved; }

    // Name and display name are set alike, and the folder ends in the number padded to four
    // digits, so 5 gives "/data/0005". An empty name with nendo 0 stands for a free area.
    static TDataSentakuRec dataSet(Integer rec, const QString& name, Integer nendo = 3) {
        TDataSentakuRec r;
        r.Data.Rec = rec;
        r.Data.DataCode = QStringLiteral("C%1").arg(rec);
        r.Data.DataListName = name;
        r.Data.Display_DataListName = name;
        r.Data.Nendo = nendo;
        r.Data.Kikan = QStringLiteral("2024/04/01 ～ 2025/03/31");
        r.Data.DataPath = QStringLiteral("/data/%1").arg(rec, 4, 10, QLatin1Char('0'));
        return r;
    }
    // Records are numbered from 1 but indexed from 0. The first argument of PrintOut chooses
    // preview (0) or print (1), the second shows up as PrnDlg and the third as the number of
    // copies.
    void print(TPrDataList& p, Integer count, Integer orientation) {
        for (Integer i = 0; i < count; ++i) {
            p.AllSentakuListRec << dataSet(i + 1, QStringLiteral("会社%1").arg(i + 1));
            p.SentakuListRec << TDataSentakuRecDisp{i};
        }
        p.YousiHoukou = orientation;
        p.PrintOut(0, true, 1);
    }
    // The first detail line stands at y 405, so the limit keeps headings in the same column out of
    // the result.
    static QList<Record> texts(const QList<Record>& page, Integer x) {
        QList<Record> out;
        for (const Record& r : page)
            if (r.kind == Record::Text && r.x == x && r.y >= 405) out << r;
        return out;
    }
    // Pen style 2 marks the lines between rows; frame lines are not counted.
    static int separators(const QList<Record>& page) {
        int n = 0;
        for (const Record& r : page) n += r.kind == Record::Line && r.penStyle == 2 ? 1 : 0;
        return n;
    }

    TSystemDef saved;
    ScopedPrintLibrary library;
};

TEST_F(DataListPrintTest, PortraitHolds55LinesAndTheLastLineOfAPageHasNoSeparator) {
    TPrDataList p;
    print(p, 56, 0);
    const Document& d = library.doc;
    EXPECT_TRUE(d.begun && d.renamed && d.header && d.ended && d.previewed);
    EXPECT_FALSE(d.printed);
    ASSERT_EQ(d.pages(), 2);
    const QList<Record> one = d.page(1);
    ASSERT_EQ(texts(one, 170).size(), 55);
    EXPECT_EQ(texts(one, 170).last().text, QStringLiteral(" 55"));
    // Rows are 44 units apart, so row 55 stands 54 steps below the first: 405 + 2376 = 2781.
    EXPECT_EQ(texts(one, 170).last().y, 405 + 44 * 54);
    EXPECT_EQ(separators(one), 54);
    const QList<Record> two = d.page(2);
    ASSERT_EQ(texts(two, 170).size(), 1);
    EXPECT_EQ(texts(two, 170).first().text, QStringLiteral(" 56"));
    EXPECT_EQ(texts(two, 170).first().y, 405);
    // The separator is dropped only for the last row a full page can hold, not for the last
    // record: 55 rows give 54 separators, while the single row here still gets its own.
    EXPECT_EQ(separators(two), 1);
    // Each page has its heading with its own number.
    auto pageNo = [](const QList<Record>& page) {
        for (const Record& r : page)
            if (r.text.startsWith(QStringLiteral("PAGE"))) return r.text;
        return QString();
    };
    EXPECT_EQ(pageNo(one), QStringLiteral("PAGE    1"));
    EXPECT_EQ(pageNo(two), QStringLiteral("PAGE    2"));

    const IDrafton& job = *library.last;
    EXPECT_EQ(job.Title(), QStringLiteral("印刷プレビュー"));
    EXPECT_EQ(job.DataFile(), QStringLiteral("/tmp/ovren-print-test/データリスト.TMP"));
    EXPECT_EQ(job.Orientation(), 0);
    EXPECT_EQ(job.PaperSize(), 9);
    EXPECT_FALSE(job.PrintFom());
    // The bytes 0x12, 0x34 and 0x56 average (18 + 52 + 86) / 3 = 52, which is 0x34, and all three
    // channels take that value.
    EXPECT_EQ(job.NetColor1(), 0x343434) << "monochrome turns the operator's net colour grey";
}

TEST_F(DataListPrintTest, LandscapeHolds35LinesWithTheTitleCentredAndTheCodeColumn) {
    TPrDataList p;
    p.PrintType = 1;
    print(p, 36, 1);
    const Document& d = library.doc;
    ASSERT_EQ(d.pages(), 2);
    const QList<Record> one = d.page(1);
    EXPECT_EQ(texts(one, 170).size(), 35);
    const Record title = one.first();
    EXPECT_EQ(title.text, QStringLiteral("共有データリスト"));
    // The centre is half of the 2820 units to which the bottom line runs.
    EXPECT_EQ(title.x, 1410);
    EXPECT_EQ(title.y, 150);
    EXPECT_EQ(title.align, QStringLiteral("CENTER"));
    EXPECT_EQ(texts(one, 250).first().text, QStringLiteral("C1"));
    bool bottom = false;
    // The closing line lies right below the last of 35 rows: 405 + 35 * 44 = 1945.
    for (const Record& r : one) bottom = bottom || (r.kind == Record::Line && r.y == 1945 && r.x2 == 2820 && r.penWidth == 4);
    EXPECT_TRUE(bottom);
    EXPECT_EQ(library.last->Orientation(), 1);
}

TEST_F(DataListPrintTest, ChildrenPrintBelowTheirParentWithoutANumber) {
    TPrDataList p;
    TDataSentakuRec parent = dataSet(5, QStringLiteral("合算"));
    parent.Data.GassanDataKbn = 1;
    for (const char* name : {"01 子A", "02 子B"}) {
        TDataListRec c = dataSet(5, QString::fromUtf8(name)).Data;
        c.GassanDataKbn = 10;
        parent.ChildData << c;
    }
    // The count is kept beside the child list and has to match its length.
    parent.ChildDataCnt = 2;
    p.AllSentakuListRec << dataSet(1, QStringLiteral("前")) << parent << dataSet(9, QString(), 0);
    // Index 0 is left out, so the data set named 前 must not appear among the printed names.
    p.SentakuListRec << TDataSentakuRecDisp{1} << TDataSentakuRecDisp{2};
    // Set to 12 so that the size 9 expected below cannot come from this option.
    p.DefaultPrintRec.DetailFontSize = 12;
    p.PrintOut(1, false, 2);
    const Document& d = library.doc;
    EXPECT_TRUE(d.printed);
    EXPECT_EQ(library.last->Copie(), 2);
    EXPECT_FALSE(library.last->PrnDlg());
    const QList<Record> page = d.page(1);
    QStringList numbers, names;
    for (const Record& r : page) {
        if (r.kind == Record::Text && r.x == 170 && r.y >= 405) numbers << r.text;
        if (r.kind == Record::Text2) {
            names << r.text;
            EXPECT_EQ(r.size, 9) << "the detail size is fixed";
            EXPECT_EQ(r.width, 700);
            EXPECT_TRUE(r.condensed);
        }
    }
    // PrintType 0 numbers the lines with the area numbers; the free area prints empty columns.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("  5"), QStringLiteral("  9")}));
    EXPECT_EQ(names, (QStringList{QStringLiteral("合算"), QStringLiteral("01 子A"), QStringLiteral("02 子B"), QString()}));
    const QList<Record> lastLine = [&] {
        QList<Record> out;
        // The parent and its two children take rows 0 to 2, which puts the free area on row 3, at
        // y 537. Its name is a Text2 record and so is not among the four found here.
        for (const Record& r : page)
            if (r.kind == Record::Text && r.y == 405 + 44 * 3) out << r;
        return out;
    }();
    ASSERT_EQ(lastLine.size(), 4);
    EXPECT_EQ(lastLine[1].text, QString());
    EXPECT_EQ(lastLine[1].align, QStringLiteral("LEFT"));
}

TEST_F(DataListPrintTest, NumbersCountInPrintOrderAndTheDataFolderShortens) {
    TPrDataList p;
    p.PrintType = 1;
    for (Integer rec : {7, 3, 12}) p.AllSentakuListRec << dataSet(rec, QStringLiteral("社"));
    // The case differs from SysDef.APPDATA on purpose: the prefix is matched regardless of case
    // and replaced by "~", while the rest of the path stays.
    p.AllSentakuListRec[1].Data.DataPath = QStringLiteral("/SRV/appdata/OVREN/data/0003");
    p.AllSentakuListRec[2].Data.Nendo = 0;
    // Prints the records 3, 7 and 12 in that order; the numbers expected are still 1, 2 and 3,
    // since PrintType 1 counts lines instead of showing the area number.
    p.SentakuListRec << TDataSentakuRecDisp{1} << TDataSentakuRecDisp{0} << TDataSentakuRecDisp{2};
    p.PrintOut(0, true, 1);
    const QList<Record> page = library.doc.page(1);
    QStringList numbers, folders;
    for (const Record& r : page) {
        if (r.kind != Record::Text || r.y < 405) continue;
        if (r.x == 170) numbers << r.text;
        if (r.x == 1600) folders << r.text;
        // 88 is two rows down, the line of record 12, whose Nendo was set to 0 above.
        if (r.x == 1050 && r.y == 405 + 88) {
            EXPECT_EQ(r.text, QString()) << "a named data set without a fiscal year";
            EXPECT_EQ(r.align, QStringLiteral("CENTER"));
        }
    }
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("  1"), QStringLiteral("  2"), QStringLiteral("  3")}));
    EXPECT_EQ(folders.first(), QStringLiteral("~/data/0003"));
}

TEST(DataListPrintHooks, WithoutAPrintLibraryThereIsNoJobAndNothingHappens) {
    ASSERT_FALSE(PrintObjectInstalled());
    TPrDataList p;
    EXPECT_EQ(p.PTool(), nullptr);
    // One row is listed, so it is the absent job and not an empty list that PrintOut has to cope
    // with.
    p.AllSentakuListRec << TDataSentakuRec{};
    p.SentakuListRec << TDataSentakuRecDisp{0};
    p.PrintOut(1, true, 1);
}

} // namespace
