// The form's own bookkeeping on a company database: consolidation settings, data version and the
// cloud columns, approved journals, and the comparison before a restore.
#include <gtest/gtest.h>

#include <QDir>

#include "DataModule_company_fixture.h"
#include "comm/z5DataTusin.h"

namespace {

// Calls the form's methods directly, without showing the form, on a company database that the base
// fixture supplies. A test puts rows in place with execDat, calls the form and reads the outcome
// back with datValue, so what the form wrote is not judged by the form itself. Failures show as a
// recorded box and usually a false answer, and the form's own connection has to be closed again
// after the work. The data folder comes from the global SysDef or, for cloud work, from a field of
// the form, so FProcType decides which database a call reaches.
class BookkeepingTest : public dmtest::CompanyFixture {
protected:
    // The base set-up has to run first: it provides dataDir and the database that execDat writes
    // to. The row REC=1 added here is the one the cloud updates and the folder comparison work on.
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.IBPATHDAT = dataDir;
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU) VALUES (1, '東西商事')"));
        form = std::make_unique<TfmDataTusin>();
        // Kind 1 takes its folder from SysDef.IBPATHDAT. Tests that need another kind set 20 or 21
        // themselves.
        form->FProcType = 1;
    }
    // The form holds a database object of its own, so it goes before the base fixture clears up.
    void TearDown() override {
        form.reset();
        CompanyFixture::TearDown();
    }
    // Only updates, so the version row REC=1 must already be in the database.
    void setVersion(int major, int minor1, int minor2) {
        execDat(QStringLiteral("UPDATE ACCVERSION SET MAJOR=%1, MINOR1=%2, MINOR2=%3 WHERE REC=1")
                    .arg(major)
                    .arg(minor1)
                    .arg(minor2));
    }
    static TDataInfomationRec rec(const QString& shougou, const QString& kishu, const QString& kimatu, int total) {
        TDataInfomationRec r;
        // Gives the fields no test names a defined value before the four that the tests vary are
        // filled.
        TDataInfomation::InitRecord(r);
        r.Shougou = shougou;
        r.Kishu = kishu;
        r.Kimatu = kimatu;
        r.TotalSiwake = total;
        return r;
    }
    std::unique_ptr<TfmDataTusin> form;
};

TEST_F(BookkeepingTest, ConsolidationSettingsSurviveARestoreThroughTheFormFields) {
    // The database may already hold these rows. Deleting them first leaves one row for each code
    // after the inserts.
    execDat(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE IN ('合算データ区分','合算データ数')"));
    execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定','合算データ区分','整数','10')"));
    execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定','合算データ数','整数','3')"));
    ASSERT_TRUE(form->ReadBunsanGassanKbn());
    EXPECT_EQ(QStringLiteral("10"), form->gassanKb);
    EXPECT_EQ(QStringLiteral("3"), form->gassanSu);
    EXPECT_FALSE(form->IBDatabaseDAT.Connected());

    // Plays the part of the restore: the database now says 0 while the form fields still hold 10
    // and 3. The write must take its values from the fields, not read them again.
    execDat(QStringLiteral("UPDATE ACCREG SET ATEXT='0' WHERE AGROUP='基本設定'"));
    ASSERT_TRUE(form->WriteBunsanGassanKbn());
    EXPECT_EQ(QVariant(QStringLiteral("10")),
              datValue(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ区分'")));
    EXPECT_EQ(QVariant(QStringLiteral("3")),
              datValue(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ数'")));
    EXPECT_FALSE(form->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.boxes.isEmpty());
}

// The version counts as one triple, not as three separate numbers. 12.0.0 is later although both
// minor numbers are 0, and 10.9.9 is earlier although both are 9. 11.0.0 itself is still too old,
// and 11.0.1 is the first that is written.
TEST_F(BookkeepingTest, CloudColumnsAreWrittenOnlyAfterVersion11_0_0) {
    const struct {
        int major, minor1, minor2;
        bool written;
    } cases[] = {{11, 0, 0, false}, {11, 0, 1, true}, {11, 1, 0, true}, {12, 0, 0, true}, {10, 9, 9, false}};
    const TDateTime when = EncodeDate(2026, 7, 8) + EncodeTime(9, 10, 11, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor1 << "." << c.minor2);
        setVersion(c.major, c.minor1, c.minor2);
        // 4 and NULL tell a skipped write from a done one, since Cloud_Crear would leave 0 and
        // Cloud_Time a date. They are set again in each round because the round before may have
        // written.
        execDat(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4, CLOUD_TIME=NULL WHERE REC=1"));
        // Both calls answer true for an old version too: leaving the columns alone is not a
        // failure.
        ASSERT_TRUE(form->Cloud_Crear(false));
        ASSERT_TRUE(form->Cloud_Time(when));
        EXPECT_EQ(c.written ? 0 : 4, datValue(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")).toInt());
        const QVariant time = datValue(QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"));
        if (c.written) EXPECT_EQ(QDateTime(QDate(2026, 7, 8), QTime(9, 10, 11)), time.toDateTime());
        else EXPECT_TRUE(time.isNull());
    }
    // None of these three numbers occurs in the cases above and all differ, so each field must
    // have been filled by this call and from its own column.
    setVersion(17, 2, 3);
    ASSERT_TRUE(form->Cloud_Crear(true));
    EXPECT_EQ(17, form->itDataVerMajor);
    EXPECT_EQ(2, form->itDataVerMinor1);
    EXPECT_EQ(3, form->itDataVerMinor2);
    EXPECT_TRUE(messages.boxes.isEmpty());
    EXPECT_FALSE(form->IBDatabaseDAT.Connected());
}

TEST_F(BookkeepingTest, CloudWorkUsesTheCloudDataPath) {
    // The program's current data is elsewhere (and holds no database): cloud work must not use it.
    SysDef.IBPATHDAT = folder(QStringLiteral("current"));
    // Kind 20 switches the form from SysDef.IBPATHDAT to HIBPATHDAT.
    form->FProcType = 20;
    form->HIBPATHDAT = dataDir;
    ASSERT_TRUE(form->Cloud_Time(EncodeDate(2026, 1, 2)));
    EXPECT_EQ(QDate(2026, 1, 2), datValue(QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1")).toDate());
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(BookkeepingTest, AFailedConnectionIsReportedAndAnswersFalse) {
    SysDef.IBPATHDAT = folder(QStringLiteral("nodata"));
    EXPECT_FALSE(form->Cloud_Time(EncodeDate(2026, 1, 2)));
    ASSERT_GE(messages.boxes.size(), 1);
    // Looks at the first box, as a failed connection may be followed by further ones.
    EXPECT_TRUE(MessageText(messages.boxes.first()).contains(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。")));
    // Emptied so that the next check cannot pass on a box of the call before.
    messages.boxes.clear();
    EXPECT_FALSE(form->IsSyouninSiwakeAri());
    EXPECT_FALSE(messages.boxes.isEmpty());
    messages.boxes.clear();
    // A known value shows that a failed read leaves the field alone instead of blanking it.
    // Because the answer is true here as well, a caller cannot learn of the failure from it.
    form->gassanKb = QStringLiteral("kept");
    EXPECT_TRUE(form->ReadBunsanGassanKbn()) << "always reports success";
    EXPECT_EQ(QStringLiteral("kept"), form->gassanKb);
}

TEST_F(BookkeepingTest, DataWithoutApprovedJournalsHasNone) {
    // False stands for two things: no approved journals, as here, or a failed connection, as in
    // the test before. Only the box tells them apart.
    EXPECT_FALSE(form->IsSyouninSiwakeAri());
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(BookkeepingTest, ComparisonListsEachDifferenceAndAsksForAgreement) {
    const TDataInfomationRec local = rec(QStringLiteral("東西商事"), QStringLiteral("2026/04/01"),
                                         QStringLiteral("2027/03/31"), 1500);
    // Same data, more journals received: no difference, no box.
    EXPECT_TRUE(form->Tusin_DataHikaku(QStringLiteral("復元"), rec(local.Shougou, local.Kishu, local.Kimatu, 1501), local));
    EXPECT_TRUE(messages.simpleBoxes.isEmpty());

    // Another name, a date in another text form and fewer journals.
    const TDataInfomationRec received = rec(QStringLiteral("東西商事㈱"), QStringLiteral("2026/4/1"),
                                            QStringLiteral("2027/03/31"), 999);
    // The recorder gives this answer to the next box. Cancel becomes false, and OK further down
    // becomes true for the same differences.
    messages.answers = {mrCancel};
    EXPECT_FALSE(form->Tusin_DataHikaku(QStringLiteral("復元"), received, local));
    ASSERT_EQ(1, messages.simpleBoxes.size());
    const TMessageInfoRec& box = messages.simpleBoxes.first();
    EXPECT_EQ(2, box.MessageType);
    EXPECT_EQ(QStringLiteral("データ照合チェックの結果"), box.WindowTitle);
    EXPECT_EQ(QStringLiteral("以下の項目に違いが検出されました。"), box.MainCaption);
    EXPECT_EQ(clRed, box.MainCaptionColor);
    EXPECT_EQ(QStringLiteral("データ復元処理の続行に同意します。"), box.AgreeCaption);
    EXPECT_EQ(poOwnerFormCenter, box.WindowPosition);
    // Each difference adds four entries: a heading, the source, the target and an empty line.
    // Name, start date and count make 12, and the equal end date adds none. The dates are compared
    // as text, so 2026/4/1 differs from 2026/04/01. Counts get a thousands separator, so 1500 is
    // shown as 1,500.
    EXPECT_EQ((QStringList{QStringLiteral("会社名に違いがありました。"), QStringLiteral("　【復元元】：東西商事㈱"),
                           QStringLiteral("　【復元先】：東西商事"), QString(), QStringLiteral("期首に違いがありました。"),
                           QStringLiteral("　【復元元】：2026/4/1"), QStringLiteral("　【復元先】：2026/04/01"), QString(),
                           QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"),
                           QStringLiteral("　【復元元】：999 件"), QStringLiteral("　【復元先】：1,500 件"), QString()}),
              box.MessageCaption);

    messages.answers = {mrOk};
    // For kind 21 the box is centred on the screen instead of on the owner form.
    form->FProcType = 21;
    EXPECT_TRUE(form->Tusin_DataHikaku(QStringLiteral("復元"), received, local));
    EXPECT_EQ(poScreenCenter, messages.simpleBoxes.last().WindowPosition);

    // A record without name and period is refused before any comparison.
    EXPECT_FALSE(form->Tusin_DataHikaku(QStringLiteral("復元"), rec({}, {}, {}, 5), local));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("復元処理元のデータ情報が不正です。")));
    EXPECT_FALSE(form->Tusin_DataHikaku(QStringLiteral("復元"), local, rec({}, {}, {}, 5)));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("復元処理先のデータ情報が不正です。")));
}

TEST_F(BookkeepingTest, ComparisonWithATargetFolderThatHoldsNothingPasses) {
    // Two levels are missing, new and 0002, and both have to be made.
    const QString missing = tmp.file(QStringLiteral("new/0002"));
    EXPECT_TRUE(form->Tusin_DataHikakuRec(QStringLiteral("復元"), rec(QStringLiteral("A"), {}, {}, 1), missing));
    EXPECT_TRUE(QDir(missing).exists()) << "the target folder is made";
    // The folder now exists but still holds no database, and the outcome is the same.
    EXPECT_TRUE(form->Tusin_DataHikakuRec(QStringLiteral("復元"), rec(QStringLiteral("A"), {}, {}, 1), missing));
    EXPECT_TRUE(messages.boxes.isEmpty());
    EXPECT_TRUE(messages.simpleBoxes.isEmpty());

    // An empty path is refused, unlike a path to a folder that is merely missing.
    EXPECT_FALSE(form->Tusin_DataHikakuPath(QStringLiteral("復元"), QString(), missing, QString()));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("復元処理元のデータパスが不正です。")));
    EXPECT_FALSE(form->Tusin_DataHikakuRec(QStringLiteral("復元"), rec(QStringLiteral("A"), {}, {}, 1), QString()));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("復元処理先のデータパスが不正です。")));
}

TEST_F(BookkeepingTest, ComparisonReadsTheTargetFolderAndLetsGoOfTheSharedConnection) {
    // Without an open connection at the start, the closed one at the end would prove nothing.
    ASSERT_TRUE(dm->IBDatabaseDAT.Connected());
    messages.answers = {mrCancel};
    EXPECT_FALSE(form->Tusin_DataHikakuRec(QStringLiteral("復元"), rec(QStringLiteral("西東商事"), {}, {}, 0), dataDir));
    ASSERT_EQ(1, messages.simpleBoxes.size());
    const QStringList lines = messages.simpleBoxes.first().MessageCaption;
    // Only the first difference is checked, since the empty dates of the received record may add
    // more.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(QStringLiteral("　【復元元】：西東商事"), lines.at(1));
    EXPECT_EQ(QStringLiteral("　【復元先】：東西商事"), lines.at(2));
    // Closed even though the answer was Cancel, so a caller that stays on this data has to connect
    // again.
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected()) << "the data about to be overwritten is let go";
}

TEST(DataTusinVerText, EditionTexts) {
    // The year text is the major number plus 8 in two digits: 1 gives 09, 12 gives 20, 17 gives
    // 25. A minor number of 1 keeps that year with another ending, so 15.1 becomes 23 and 6.1
    // becomes 14. 15.2 falls under neither and is shown as plain numbers.
    const struct {
        Integer major, minor;
        const char* text;
    } cases[] = {{15, 1, "23消改版"}, {11, 1, "19消改版"}, {6, 1, "14消改版"}, {15, 2, "15.2"},
                 {1, 0, "09版"},      {2, 0, "10版"},      {12, 0, "20版"},   {17, 0, "25版"}};
    for (const auto& c : cases) EXPECT_EQ(QString::fromUtf8(c.text), TfmDataTusin::Tusin_VerText(c.major, c.minor));
    EXPECT_TRUE(TfmDataTusin::VarToTextDef(QVariant()).isEmpty());
    EXPECT_EQ(QStringLiteral("12"), TfmDataTusin::VarToTextDef(QVariant(12)));
}

} // namespace
