// The export's ledger through a server that stops answering (its process stopped) while the
// journal is read.
#include "DemoCompanyTestSupport.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <unistd.h>

#include "platform/signals/ending_signals.h"

namespace ledgerlines_detail {
extern ssize_t (*pwriteCall)(int, const void*, size_t, off_t);
}

using namespace demotest;

namespace {

// The server is stopped at the ledger's first spill, when the journal's pass is under way.
std::optional<testsupport::StoppedServer> stoppedServer;
std::atomic<bool> serverStopped{false};

ssize_t stopServerAtFirstSpill(int fd, const void* data, size_t size, off_t at) {
    if (!stoppedServer) {
        stoppedServer.emplace(std::chrono::seconds(120));
        serverStopped = true;
    }
    return ::pwrite(fd, data, size, at);
}

class LedgerSilentServer : public DemoCompanyTest {
protected:
    // The demo company's journal copied until the pass reads far more rows than the client and
    // the reader hold ahead, so that the pass has to ask the server while it is stopped.
    void openLarge() {
        open(1);
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'SIWAKE' "
                 "AND RDB$FIELD_NAME <> 'REC' ORDER BY RDB$FIELD_POSITION");
        QStringList columns;
        for (q.ExecQuery(); !q.Eof(); q.Next())
            columns << q.Fields(0).AsString();
        q.Close();
        const QString list = columns.join(QLatin1Char(','));
        for (int round = 0; round < 4; ++round) {
            q.SetSQL("SELECT MAX(REC) FROM SIWAKE");
            q.ExecQuery();
            const int top = q.Fields(0).AsInteger();
            q.Close();
            q.SetSQL(QStringLiteral("INSERT INTO SIWAKE (REC,%1) SELECT REC+%2,%1 FROM SIWAKE WHERE REC<=%2")
                         .arg(list)
                         .arg(top));
            q.ExecQuery();
            q.Close();
        }
        t.Commit();
        MotochoMemoryBudget = 64 * 1024;
        ledgerlines_detail::pwriteCall = stopServerAtFirstSpill;
    }
    void TearDown() override {
        stoppedServer.reset();
        ledgerlines_detail::pwriteCall = ::pwrite;
        MotochoMemoryBudget = savedBudget_;
        qunsetenv("OVREN_SERVER_SILENCE_SECONDS");
        DemoCompanyTest::TearDown();
    }

    // The streamed ledger of a document saved over an earlier file in `out`, built through the
    // stopped server.
    Integer buildOver(const QString& out) {
        const QString work = dir_.file(QStringLiteral("work"));
        QDir().mkpath(work);
        QDir().mkpath(out);
        QFile old(QDir(out).filePath(QStringLiteral("export.xml")));
        if (!old.open(QIODevice::WriteOnly) || old.write("<old/>") != 6)
            return -1;
        old.close();
        ReportDoc d;
        d.doc.setSpillFolder(work);
        d.doc.setSaveTarget(old.fileName());
        return build(d);
    }

    // The earlier file as it was, alone in its folder, and nothing in the work folder.
    QString leftBehind(const QString& out) const {
        QFile old(QDir(out).filePath(QStringLiteral("export.xml")));
        if (!old.open(QIODevice::ReadOnly) || old.readAll() != "<old/>")
            return QStringLiteral("the earlier file changed");
        const auto left = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QStringList extra = left(out);
        extra.removeAll(QStringLiteral("export.xml"));
        extra += left(dir_.file(QStringLiteral("work")));
        return extra.isEmpty() ? QString() : QStringLiteral("left behind: ") + extra.join(QLatin1Char(' '));
    }

    const std::size_t savedBudget_ = MotochoMemoryBudget;
};

// Nobody ends it: the ledger fails with its Japanese message once the server has sent nothing for
// the silence limit, no file is made and the earlier one stays.
TEST_F(LedgerSilentServer, TheLedgerFailsWithItsMessageAfterTheSilenceLimit) {
    openLarge();
    qputenv("OVREN_SERVER_SILENCE_SECONDS", "2");
    const testsupport::HangDeadline deadline("the export on a stopped server", std::chrono::seconds(120));
    const QString out = dir_.file(QStringLiteral("out"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(buildOver(out), MotochoFailed);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(stoppedServer.has_value()) << "the ledger did not spill";
    stoppedServer.reset();
    EXPECT_LT(took, std::chrono::seconds(30)) << "far beyond the limit";
    const QString shown = messages_->texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("例外エラー（総勘定元帳の作成）"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("データベースサーバーから2秒のあいだ応答がない"))) << shown.toStdString();
    EXPECT_EQ(leftBehind(out), QString());
}

// A signal while the pass waits for the stopped server ends it at its next slice, long before
// the silence limit: the stop is no failure, the earlier file stays. In a child process of its
// own: an ending signal stays for the process.
TEST_F(LedgerSilentServer, ASignalEndsTheWaitForTheServerAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&] {
        const auto fail = [](const QString& why) {
            std::fprintf(stderr, "%s\n", why.toStdString().c_str());
            std::exit(1);
        };
        openLarge();
        if (::testing::Test::HasFailure())
            fail(QStringLiteral("not opened"));
        platform::installEndingSignals(platform::EndingMode::Headless);
        // The signal comes once the pass has waited for the server a while. The end's own deadline
        // (30 s) would leave with the same status: the pass must have stopped well before it.
        std::atomic<bool> returned{false};
        std::thread signal([&] {
            for (int i = 0; i < 6000 && !serverStopped; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ::kill(::getpid(), SIGTERM);
            for (int i = 0; i < 1000 && !returned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!returned) {
                std::fprintf(stderr, "the pass went on 10 s after the signal\n");
                std::_Exit(1);
            }
        });
        const QString out = dir_.file(QStringLiteral("out"));
        bool stopped = false;
        try {
            buildOver(out);
        } catch (const platform::EndedBySignal&) {
            stopped = true;
        }
        returned = true;
        signal.join();
        stoppedServer.reset();
        if (!stopped || !messages_->texts.isEmpty())
            fail(QStringLiteral("not stopped, or with messages: ") + messages_->texts.join(QLatin1Char('\n')));
        if (const QString left = leftBehind(out); !left.isEmpty())
            fail(left);
        std::exit(platform::endingStatus(0));
    };
    // The silence limit is the default 60 s here.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(128 + SIGTERM), "");
}

} // namespace
