// The journal transfer of the consolidation run: children's journals reach the parent in the run's
// branch, and journals the import refuses become log entries of their own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

#include "GassanTestSupport.h"
#include "JournalStoreSupport.h"
#include "consolidation/z5GassanSyori.h"
#include "platform/files/replacing_file.h"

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

    // Every table of the parent, row by row as text, in a transaction of its own.
    QMap<QString, QStringList> tables() {
        QMap<QString, QStringList> out;
        TIBTransaction t(&db());
        t.StartTransaction();
        platform::ibx::TIBSQL names(&db(), &t);
        names.SetSQL(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0)=0 AND RDB$VIEW_BLR IS NULL"));
        QStringList list;
        for (names.ExecQuery(); !names.Eof(); names.Next()) list << names.Fields(0).AsString();
        names.Close();
        for (const QString& table : list) {
            platform::ibx::TIBSQL q(&db(), &t);
            q.SetSQL(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
            QStringList rows;
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                QStringList cells;
                for (int i = 0; i < q.FieldCount(); ++i) cells << q.Fields(i).AsString();
                rows << cells.join(QLatin1Char('|'));
            }
            rows.sort();
            out.insert(table, rows);
        }
        t.Commit();
        return out;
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
    // Another run in the same TEMP, and a file under the scratch file's old fixed name: the runs
    // here neither read, change nor remove them, and leave nothing of their own.
    const QString temp = folder(QStringLiteral("temp"));
    const QString keptTemp = SysDef.TEMP;
    SysDef.TEMP = temp;
    {
        QFile planted(temp + QStringLiteral("/GassanSwk01.txt"));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("not rows");
    }
    const platform::LiveTempFolder other(temp, QStringLiteral("gassan-"));
    ASSERT_TRUE(other.isValid());
    const QStringList before = QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& c : {c1, c2})
        ASSERT_TRUE(ctl_->DataGassan(QStringLiteral("01"), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan))
            << log().join('\n').toStdString();
    SysDef.TEMP = keptTemp;
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(readAll(temp + QStringLiteral("/GassanSwk01.txt")), "not rows");
    EXPECT_TRUE(QDir(other.path()).isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0")).toInt(), 3);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND SCODE<>'01'")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(SUM(KINGAKU) AS INTEGER) FROM SIWAKE WHERE TAISHAKU=1")).toInt(), 11000 + 2200 + 330);
    // The run's work file, written afresh for each child, leaves no lock token in the parent.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='仕訳取込済'")).toInt(), 0);
    // Nor the claim each child's import made in the run's transaction.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='仕訳取込'")).toInt(), 0);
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

// A run that fails in any of its steps, the journal transfer included, leaves every table of the
// parent as it was, also inside a transaction of the caller; once the cause is gone one run brings
// exactly the child's figures, once.
TEST_F(GassanJournalTest, AFailedRunChangesNothingAndTheNextRunCountsOnce) {
    const QString c = child(QStringLiteral("001"), {[](TSWKREC&) {}},
                            {"UPDATE KAMOKU_SZ SET KISHU_KOMI=100 WHERE SCODE='02' AND KCODE='K100'",
                             "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN) VALUES ('01', 'K300', ' ', ' ', 1, 50)",
                             "INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE, KISHU) VALUES (1, '01', 'K100', ' ', ' ', 7)"});
    exec({"INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES ('01', 'K300', ' ', ' ', 1)",
          "INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE) VALUES (1, '01', 'K100', ' ', ' ')",
          "CREATE EXCEPTION E_TEST_FAIL 'the step fails'"});
    const struct {
        const char* step;
        const char* table;
        const char* event;
        bool callersTransaction;
    } failures[] = {
        {"opening balances", "KAMOKU_SZ", "UPDATE", false},
        {"earlier years", "KAKOZAN", "UPDATE", false},
        {"budgets", "KAMOKU_MS", "UPDATE", false},
        {"journal transfer", "SIWAKE", "INSERT", false},
        {"journal transfer inside the caller's transaction", "SIWAKE", "INSERT", true},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.step);
        exec(QStringLiteral("CREATE TRIGGER T_TEST_FAIL FOR %1 BEFORE %2 AS BEGIN EXCEPTION E_TEST_FAIL; END")
                 .arg(QLatin1String(f.table), QLatin1String(f.event)));
        const auto before = tables();
        if (f.callersTransaction) {
            tr().StartTransaction();
            platform::ibx::TIBSQL mine(&db(), &tr());
            mine.SetSQL(QStringLiteral("UPDATE SISETUMST SET SNAME='本店（改）' WHERE SCODE='01'"));
            mine.ExecQuery();
        }
        EXPECT_THROW(ctl_->DataGassan(QStringLiteral("01"), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan),
                     platform::ibx::EIBError);
        if (f.callersTransaction) {
            // The caller's own change is still there to commit; nothing of the run is.
            ASSERT_TRUE(tr().Active());
            tr().Commit();
            exec(QStringLiteral("UPDATE SISETUMST SET SNAME='本店' WHERE SCODE='01'"));
        }
        EXPECT_FALSE(tr().Active());
        EXPECT_EQ(tables(), before);
        exec(QStringLiteral("DROP TRIGGER T_TEST_FAIL"));
    }

    ASSERT_TRUE(ctl_->DataGassan(QStringLiteral("01"), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan))
        << log().join('\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(KISHU_KOMI AS INTEGER) FROM KAMOKU_SZ WHERE SCODE='01' AND KCODE='K100'")).toInt(), 100);
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(BYOSAN AS INTEGER) FROM KAMOKU_MS WHERE SCODE='01' AND KCODE='K300' AND MNUM=1")).toInt(), 50);
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(KISHU AS INTEGER) FROM KAKOZAN WHERE SCODE='01' AND KCODE='K100'")).toInt(), 7);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")).toInt(), 1);
    // The journal reached the summaries once.
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(SUM(KAR_NUK) AS INTEGER) FROM KAMOKU_MS WHERE SCODE='01' AND KCODE='K100'"))
                  .toInt(),
              value(QStringLiteral("SELECT CAST(SUM(NUK) AS INTEGER) FROM SIWAKE WHERE TAISHAKU=1")).toInt());
}

} // namespace
