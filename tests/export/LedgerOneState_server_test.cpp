// The export's one state of the books, through the private server while another user works.
#include "DemoCompanyTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

using namespace demotest;

namespace {

// The data node is built through the server while another attachment moves journals half a year
// across the fiscal year and deletes journals, committing each change: the whole node reads one
// state of the books, so in every round every statement amount is the closing balance of the
// same account in the ledger, every account's opening balance and lines add up to its closing
// balance, and the lines are those of one committed state (their number is one the other
// attachment left).
TEST_F(DemoCompanyTest, TheWholeNodeReadsOneStateWhileAnotherUserChangesTheJournal) {
    open(1);
    const auto connect = [&](platform::ibx::TIBDatabase& db) {
        db.DatabaseName = dm_->IBDatabaseDAT.DatabaseName;
        db.Params = dm_->IBDatabaseDAT.Params;
        db.Open();
    };
    // The valid lines the ledger lists (tax mode 0): those of an account in the ledger.
    const QString listed = QStringLiteral(
        "SELECT COUNT(*) FROM SIWAKE S JOIN KAMOKUMST K ON K.KCODE = S.KCODE "
        "WHERE S.DELFLG = 0 AND S.KCODE <> '%1' AND S.MNUM BETWEEN 1 AND 16")
                               .arg(AccInf.SHOKUTI);
    const TDateTime start = AccInf.KISHU, end = AccInf.KIMATU;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::mutex mutex;
        std::vector<int> counts; // the number of listed lines after each commit
        std::atomic<bool> stop{false}, changing{false};
        std::atomic<int> commits{0};
        std::exception_ptr failure;
        std::thread writer([&] {
            try {
                platform::ibx::TIBDatabase db;
                connect(db);
                platform::ibx::TIBTransaction tr(&db);
                tr.Params = {"read_committed", "rec_version", "nowait"};
                platform::ibx::TIBSQL q(&db, &tr);
                const auto integer = [&](const QString& sql, int swkrec) {
                    q.SetSQL(sql);
                    if (swkrec >= 0)
                        q.ParamByName("SWKREC").setInteger(swkrec);
                    q.ExecQuery();
                    const int v = q.Eof() ? 0 : q.Fields(0).AsInteger();
                    q.Close();
                    return v;
                };
                const auto exec = [&](const QString& sql, int swkrec) {
                    q.SetSQL(sql);
                    q.ParamByName("SWKREC").setInteger(swkrec);
                    q.ExecQuery();
                    q.Close();
                };
                tr.StartTransaction();
                std::vector<int> journals;
                q.SetSQL("SELECT DISTINCT SWKREC FROM SIWAKE WHERE DELFLG = 0 ORDER BY SWKREC");
                for (q.ExecQuery(); !q.Eof(); q.Next())
                    journals.push_back(q.Fields(0).AsInteger());
                q.Close();
                {
                    std::lock_guard lock(mutex);
                    counts.push_back(integer(listed, -1));
                }
                tr.Commit();
                for (std::size_t i = std::size_t(round) * 97; !stop; ++i) {
                    const int swkrec = journals[i % journals.size()];
                    tr.StartTransaction();
                    if (i % 5 == 4) {
                        const int gone = integer(listed + QStringLiteral(" AND S.SWKREC = :SWKREC"), swkrec);
                        exec("SELECT RESULT FROM SP_SIWAKE_DEL(:SWKREC, 1)", swkrec);
                        tr.Commit();
                        std::lock_guard lock(mutex);
                        counts.push_back(counts.back() - gone);
                    } else {
                        // Half a year on, or back where that leaves the year.
                        q.SetSQL("SELECT FIRST 1 HIZUKE FROM SIWAKE WHERE SWKREC = :SWKREC");
                        q.ParamByName("SWKREC").setInteger(swkrec);
                        q.ExecQuery();
                        const TDateTime day = q.Eof() ? 0 : q.Fields(0).AsTDateTime();
                        q.Close();
                        const int shift = day + 182 <= end ? 182 : day - 182 >= start ? -182 : 0;
                        exec("EXECUTE PROCEDURE SP_SIWAKE_SUMMARY(:SWKREC, -1)", swkrec);
                        exec(QStringLiteral("UPDATE SIWAKE SET HIZUKE = HIZUKE + %1 WHERE SWKREC = :SWKREC "
                                            "AND DELFLG = 0")
                                 .arg(shift),
                             swkrec);
                        exec("EXECUTE PROCEDURE SP_SIWAKE_SUMMARY(:SWKREC, 1)", swkrec);
                        tr.Commit();
                    }
                    ++commits;
                    changing = true;
                }
                db.Close();
            } catch (...) {
                failure = std::current_exception();
                changing = true;
            }
        });
        // Stopped and joined on every way out, also when the export throws.
        const auto joinWriter = [&] {
            stop = true;
            if (writer.joinable()) writer.join();
        };
        struct Joined {
            const decltype(joinWriter)& join;
            ~Joined() { join(); }
        } joined{joinWriter};
        while (!changing)
            std::this_thread::yield();
        ReportDoc d;
        const int before = commits;
        // The other user goes on after the export has begun and again after its statements.
        const Integer built = build(d, 0, [&] {
            const int loaded = commits;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (commits < loaded + 5 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        const int during = commits - before;
        joinWriter();
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                FAIL() << "the other user: " << e.what();
            }
        }
        ASSERT_EQ(built, 1);
        int lines = 0, unbalanced = 0;
        for (const XmlElement* a : children(builtData(d)->child("HJ00780S"))) {
            qint64 balance = num(childText(a, "HJ00780S0030"));
            for (const XmlElement* l : children(a))
                if (l->name() == "HJ00780S02") {
                    ++lines;
                    balance += num(childText(l, "HJ00780S0110"));
                }
            if (balance != num(childText(a, "HJ00780S0040"))) {
                ++unbalanced;
                ADD_FAILURE() << childText(a, "HJ00780S0010").toStdString() << ": opening and lines "
                              << balance << ", closing " << childText(a, "HJ00780S0040").toStdString();
            }
        }
        EXPECT_EQ(unbalanced, 0);
        QStringList mismatches;
        EXPECT_GT(compareStatementsWithLedger(d, mismatches), 20);
        EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join(QLatin1Char('\n')).toStdString();
        std::lock_guard lock(mutex);
        EXPECT_GT(during, 1) << "the other user changed the journal during the export";
        EXPECT_NE(std::find(counts.begin(), counts.end(), lines), counts.end())
            << lines << " lines, which no committed state had; first " << counts.front() << ", last "
            << counts.back() << " of " << counts.size();
    }
}

} // namespace
