// The journal transfer of the consolidation run: children's journals reach the parent in the run's
// branch, and journals the import refuses become log entries of their own.
#include <gtest/gtest.h>

#include <memory>

#include "GassanTestSupport.h"
#include "JournalStoreSupport.h"
#include "consolidation/z5GassanSyori.h"

namespace {

using platform::ibx::TIBDatabase;
using platform::ibx::TIBTransaction;

class GassanJournalTest : public journaltest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        AccInf.DATATYPENAME = QStringLiteral("法人");
        SysDef.IBUSER = testsupport::userName();
        SysDef.PASWORD = testsupport::password();
        ctl_ = std::make_unique<TGassanDataCtl>();
    }
    void TearDown() override {
        ctl_.reset();
        StoreTest::TearDown();
    }

    // A child folder whose company database has the chart, the parent's structure and the journals
    // AJournals stores (each changed by its function), then the statements run.
    QString child(const QString& AName, const QList<std::function<void(TSWKREC&)>>& AJournals,
                  std::initializer_list<const char*> AStatements = {}) {
        const QString path = folder(AName);
        gassantest::MakeChildDatabase(path, [&](TIBDatabase& db) {
            journaltest::seedChart(db);
            {
                TIBTransaction tr(&db);
                TSiwakeWrite writer;
                writer.SetIBTransaction(&tr);
                for (const auto& change : AJournals) {
                    TSWKREC r = journal(writer);
                    change(r);
                    EXPECT_GT(store(writer, r), 0);
                }
            }
            gassantest::ExecOn(db, QStringLiteral("INSERT INTO ACCDEF1 (REC, DATATYPE, KISHU, KIMATU, SIME, KAISINO) VALUES "
                                                  "(1, 1, DATE '2024-04-01', DATE '2025-03-31', 99, 0)"));
            for (const char* s : AStatements) gassantest::ExecOn(db, QString::fromUtf8(s));
        });
        return path;
    }

    QStringList log() const {
        QStringList lines;
        for (const TTevalonSyoriInfo& e : ctl_->GassanLog()) lines << QString::number(e.StatusCode) + QLatin1Char(':') + e.Text;
        return lines;
    }

    std::unique_ptr<TGassanDataCtl> ctl_;
};

TEST_F(GassanJournalTest, ChildrensJournalsAddUpInTheRunsBranch) {
    const QString c1 = child(QStringLiteral("001"), {[](TSWKREC&) {},
                                                     [](TSWKREC& r) {
                                                         r.SCODE = QStringLiteral("02");
                                                         r.RK.BCODE = QStringLiteral(" ");
                                                         r.KINGAKU = Currency(2200);
                                                         r.ZEIGAKU = Currency(200);
                                                     }});
    const QString c2 = child(QStringLiteral("002"), {[](TSWKREC& r) {
        r.KINGAKU = Currency(330);
        r.ZEIGAKU = Currency(30);
    }});
    for (const QString& c : {c1, c2})
        ASSERT_TRUE(ctl_->DataGassan(QStringLiteral("01"), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan))
            << log().join('\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0")).toInt(), 3);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND SCODE<>'01'")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(SUM(KINGAKU) AS INTEGER) FROM SIWAKE WHERE TAISHAKU=1")).toInt(), 11000 + 2200 + 330);
}

// Rows the import refuses: one -120 entry each, then the -120 closing entry; the rest of the
// child, its balances included, is in the parent.
TEST_F(GassanJournalTest, RefusedJournalsBecomeEntries) {
    const QString c = child(QStringLiteral("001"), {[](TSWKREC&) {}, [](TSWKREC& r) { r.TEKTEXT = QStringLiteral("不正"); }},
                            {"UPDATE SIWAKE SET KINGAKU=0 WHERE TEKTEXT='不正'",
                             "UPDATE KAMOKU_SZ SET KISHU_KOMI=100 WHERE SCODE='02' AND KCODE='K100'"});
    EXPECT_FALSE(ctl_->DataGassan(QStringLiteral("01"), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan));
    EXPECT_EQ(log().mid(1), (QStringList{QStringLiteral("-120:(日付:2024/06/15 科目:100/300 摘要:不正 金額:0) "
                                                        "金額の設定が不正です。（０円 または null）"),
                                         QStringLiteral("-120:『分散』のデータ合算中にエラーが発生しました。")}));
    EXPECT_EQ(ctl_->GassanStatus(), -120);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(KISHU_KOMI AS INTEGER) FROM KAMOKU_SZ WHERE SCODE='01' AND KCODE='K100'")).toInt(), 100);
    EXPECT_FALSE(tr().Active());
}

} // namespace
