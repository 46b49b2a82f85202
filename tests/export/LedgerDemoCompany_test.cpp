// The sub-trees after the statements on the demo companies of ovren-demodata, built by the data
// node from the engine's statement rows: the general ledger against the statements, the
// statement of changes in net assets against the balance sheet and the income statement, and the
// appropriation of the medical corporation.
#include "DemoCompanyTestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "balance/uAccQmSisanhyou.h"
#include "export/ComDataExp.h"
#include "platform/ini/IniFile.h"
#include "platform/signals/ending_signals.h"
#include "platform/threads/thread_start.h"

using namespace subtreetest;

namespace xmlsave_detail {
extern ssize_t (*writeCall)(int, const void*, size_t);
}
namespace ledgerlines_detail {
extern ssize_t (*pwriteCall)(int, const void*, size_t, off_t);
}

using namespace demotest;

namespace {

TEST_F(DemoCompanyTest, LedgerAgreesWithTheStatementsAccountByAccount) {
    open(1);
    ReportDoc d;
    ASSERT_EQ(build(d), 1);
    const XmlElement* data = builtData(d);
    ASSERT_TRUE(data);
    const QStringList order = childNames(data);
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.last(), "HJ00780S") << "the general ledger is the last child of DATA";

    // Closing balance shown per account name.
    QMap<QString, const XmlElement*> ledger;
    static const QRegularExpression eraDate(QStringLiteral("^令和\\d\\d年\\d\\d月\\d\\d日$"));
    int lines = 0;
    for (const XmlElement* a : children(data->child("HJ00780S"))) {
        ledger[childText(a, "HJ00780S0010")] = a;
        qint64 balance = num(childText(a, "HJ00780S0030")), sum = 0;
        for (const XmlElement* l : children(a)) {
            if (l->name() != "HJ00780S02")
                continue;
            ++lines;
            EXPECT_TRUE(eraDate.match(childText(l, "HJ00780S0060")).hasMatch()) << childText(l, "HJ00780S0060").toStdString();
            sum += num(childText(l, "HJ00780S0110"));
            balance += num(childText(l, "HJ00780S0110"));
            ASSERT_EQ(num(childText(l, "HJ00780S0120")), balance);
        }
        const QString name = childText(a, "HJ00780S0010");
        EXPECT_EQ(balance, num(childText(a, "HJ00780S0040"))) << name.toStdString();
        EXPECT_EQ(sum, num(childText(a, "HJ00780S0040")) - num(childText(a, "HJ00780S0030"))) << name.toStdString();
    }
    EXPECT_GT(lines, 800) << "every valid line of the year";

    // Every statement line that holds one account: its amount as the statements show it is the
    // account's closing balance in the ledger.
    QStringList mismatches;
    EXPECT_GT(compareStatementsWithLedger(d, mismatches), 20);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(ledger.contains("諸口")) << "the sundry account is left out";
}

// The export spills the ledger to the private temporary folder: the file is the same byte for
// byte, and a folder that cannot take the spill fails the ledger as any other output error does.
TEST_F(DemoCompanyTest, SpilledLedgerGivesTheSameFile) {
    open(1);
    const QString spill = dir_.file(QStringLiteral("spill"));
    ASSERT_TRUE(QDir().mkpath(spill));
    // In the tree; streamed; streamed with the lines beyond a small budget spilled.
    // Each also with helper threads that cannot start: the journal's fetch, it and the writer, or
    // none of them.
    QByteArray files[3];
    const std::size_t savedBudget = MotochoMemoryBudget;
    for (const int kind : {0, 1, 2}) {
        for (const int failing : {0, 1, 2, 3, 1000}) {
            ReportDoc d;
            if (kind > 0)
                d.doc.setSpillFolder(spill);
            MotochoMemoryBudget = kind == 2 ? 16 * 1024 : savedBudget;
            platform::failThreadStarts(failing);
            const Integer built = build(d);
            platform::failThreadStarts(0);
            MotochoMemoryBudget = savedBudget;
            ASSERT_EQ(built, 1);
            const QString path = dir_.file(QStringLiteral("out.xml"));
            d.doc.pcXmlSaveToFile(path);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            if (failing == 0)
                files[kind] = bytes;
            else
                EXPECT_TRUE(bytes == files[kind]) << "kind " << kind << ", " << failing << " thread starts failing";
        }
    }
    EXPECT_GT(files[0].count("<HJ00780S02>"), 800);
    EXPECT_TRUE(files[0] == files[1]) << "streamed ledger differs from the one built in memory";
    EXPECT_TRUE(files[0] == files[2]) << "streamed ledger with spilled lines differs from the one built in memory";
    EXPECT_TRUE(QDir(spill).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // A write that fails while the lines are put together stops every thread and fails the
    // ledger.
    xmlsave_detail::writeCall = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    ReportDoc full;
    full.doc.setSpillFolder(spill);
    const Integer failed = build(full);
    xmlsave_detail::writeCall = ::write;
    EXPECT_EQ(failed, MotochoFailed);
    EXPECT_TRUE(messages_->texts.join(QLatin1Char('\n')).contains(QStringLiteral("総勘定元帳の作成")));
    messages_->texts.clear();

    ReportDoc d;
    d.doc.setSpillFolder(dir_.file(QStringLiteral("missing")));
    EXPECT_EQ(build(d), MotochoFailed);
    EXPECT_TRUE(messages_->texts.join(QLatin1Char('\n')).contains(QStringLiteral("総勘定元帳の作成")))
        << messages_->texts.join(QLatin1Char('\n')).toStdString();
}

// A ledger stopped by a database error ends the export with the ledger's failure and the
// engine's code explained in Japanese, as a failed load of the statements tells it.
TEST_F(DemoCompanyTest, AFailedLedgerTellsTheEnginesCodeInTheExportsLastText) {
    open(1);
    commit({"DROP TABLE ACCDEF3"});
    const auto exp = yearExport();
    ReportDoc d;
    try {
        exp->SetDataNode(d.doc);
        ADD_FAILURE() << "no error";
    } catch (const EDataExportError& e) {
        EXPECT_EQ(e.ErrorCode(), DataExportCode::Ledger);
        EXPECT_EQ(e.ShowText(), QStringLiteral("総勘定元帳の出力処理に失敗しました。\r"
                                               "総勘定元帳の作成: IBXエラーコード:335544569\r（動的SQL エラー）\r"));
    }
    ASSERT_FALSE(messages_->texts.isEmpty());
    EXPECT_TRUE(messages_->texts.last().startsWith(QStringLiteral("例外エラー（総勘定元帳の作成）")));
}

// The threads of this process.
int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A work folder too small for the lines that spill (it takes 64 KB of them) fails the ledger with
// its message, as the export's other write failures do: nothing stays in the folder and no
// helper thread is left running, with the helper threads or without them.
TEST_F(DemoCompanyTest, WorkFolderTooSmallForTheSpillFailsTheLedger) {
    open(1);
    const QString spill = dir_.file(QStringLiteral("spill"));
    ASSERT_TRUE(QDir().mkpath(spill));
    const std::size_t savedBudget = MotochoMemoryBudget;
    for (const int failing : {0, 1, 1000}) {
        messages_->texts.clear();
        static off_t room;
        room = 64 * 1024;
        ledgerlines_detail::pwriteCall = [](int fd, const void* data, size_t size, off_t at) -> ssize_t {
            if (at + off_t(size) > room) {
                errno = ENOSPC;
                return -1;
            }
            return ::pwrite(fd, data, size, at);
        };
        const int threads = threadCount();
        ReportDoc d;
        d.doc.setSpillFolder(spill);
        MotochoMemoryBudget = 16 * 1024;
        platform::failThreadStarts(failing);
        const Integer built = build(d);
        platform::failThreadStarts(0);
        MotochoMemoryBudget = savedBudget;
        ledgerlines_detail::pwriteCall = ::pwrite;
        EXPECT_EQ(built, MotochoFailed);
        const QString shown = messages_->texts.join(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(QStringLiteral("例外エラー（総勘定元帳の作成）"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("ディスクの空き容量が足りません。"))) << shown.toStdString();
        EXPECT_TRUE(QDir(spill).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_EQ(threadCount(), threads) << "a helper thread is left";
    }
}

// The ending signal while the lines are written, on a disk whose first write takes its time:
// every thread of the ledger is stopped and waited for (no abort), the stop reaches the caller
// without a failure message, the status is 128 + the signal, the old file is untouched and nothing stays in the
// work folder. In a child process of its own: an ending signal stays for the process.
TEST_F(DemoCompanyTest, EndingSignalWhileTheLinesAreWrittenStopsTheLedgerWithoutAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&] {
        const auto fail = [](const QString& why) {
            std::fprintf(stderr, "%s\n", why.toStdString().c_str());
            std::exit(1);
        };
        open(1);
        if (::testing::Test::HasFailure())
            fail(QStringLiteral("not opened"));
        platform::installEndingSignals(platform::EndingMode::Headless);
        const QString work = dir_.file(QStringLiteral("work")), out = dir_.file(QStringLiteral("out"));
        QDir().mkpath(work);
        QDir().mkpath(out);
        const QString target = QDir(out).filePath(QStringLiteral("export.xml"));
        const QByteArray old("<old/>");
        {
            QFile f(target);
            if (!f.open(QIODevice::WriteOnly) || f.write(old) != old.size())
                fail(QStringLiteral("no old file"));
        }
        // The first write of the lines sends the signal and then takes its time, as a slow disk
        // does, while the ledger's other thread goes on to see the signal.
        xmlsave_detail::writeCall = [](int fd, const void* data, size_t size) -> ssize_t {
            static std::atomic<bool> sent{false};
            if (!sent.exchange(true)) {
                ::kill(::getpid(), SIGTERM);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            return ::write(fd, data, size);
        };
        bool stopped = false;
        try {
            ReportDoc d;
            d.doc.setSpillFolder(work);
            d.doc.setSaveTarget(target);
            const Integer built = build(d);
            fail(QStringLiteral("the ledger did not stop: %1").arg(built));
        } catch (const platform::EndedBySignal&) {
            stopped = true;
        }
        xmlsave_detail::writeCall = ::write;
        // A stop is no failure: the program prints its stop line, the ledger says nothing.
        if (!stopped || !messages_->texts.isEmpty())
            fail(QStringLiteral("messages: ") + messages_->texts.join(QLatin1Char('\n')));
        QFile f(target);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != old)
            fail(QStringLiteral("the old file changed"));
        const auto left = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        if (!left(work).isEmpty() || left(out) != QStringList{QStringLiteral("export.xml")})
            fail(QStringLiteral("left behind: ") + (left(work) + left(out)).join(QLatin1Char(' ')));
        std::exit(platform::endingStatus(0));
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// The ledger's reads walk the journal's ledger indexes where the database has them; a database
// without them gives the same file (the engine sorts instead), in both tax modes. The provisional
// tax accounts' two merged reads list their lines in the order of the one statement with OR.
TEST_F(DemoCompanyTest, LedgerIsTheSameWithoutTheLedgerIndexesAndInTheOneStatementsOrder) {
    open(1);
    const auto file = [&](Integer zeiKbn) {
        ReportDoc d;
        d.doc.setSpillFolder(dir_.path());
        EXPECT_EQ(build(d, zeiKbn), 1);
        const QString path = dir_.file(QStringLiteral("out.xml"));
        d.doc.pcXmlSaveToFile(path);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto sql = [&](const QString& text, const std::function<void(platform::ibx::TIBSQL&)>& rows = {}) {
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.ParamCheck = false;
        q.SetSQL(text);
        q.ExecQuery();
        if (rows)
            for (; !q.Eof(); q.Next())
                rows(q);
        q.Close();
        t.Commit();
    };

    // The tax accounts' lines by voucher number, as the ledger lists them and as the one
    // statement orders them.
    ReportDoc d;
    ASSERT_EQ(build(d, 1), 1);
    QMap<QString, QStringList> listed;
    for (const XmlElement* a : children(builtData(d)->child("HJ00780S")))
        for (const XmlElement* l : children(a))
            if (l->name() == "HJ00780S02")
                listed[childText(a, "HJ00780S0010")] << childText(l, "HJ00780S0050");
    const auto names = accounts();
    for (const auto& [code, kind] : {std::pair{AccInf.KARIUKEZ, 1}, std::pair{AccInf.KARIHARAIZ, 2}}) {
        QStringList expected;
        sql(QStringLiteral("SELECT S.DNUM FROM SIWAKE S WHERE (S.DELFLG=0) AND (S.MNUM>=1 AND S.MNUM<=16) "
                           "AND ((S.KCODE='%1') OR (S.TAXUH=%2 AND S.ZEI>0)) "
                           "ORDER BY S.HIZUKE,S.KESSAN,S.SCODE,S.SDAYNUM,S.SWKNO,S.TAISHAKU")
                .arg(code)
                .arg(kind),
            [&](platform::ibx::TIBSQL& q) { expected << q.Fields(0).AsString(); });
        const QString name = names.value(code).first;
        EXPECT_GT(expected.size(), 50) << name.toStdString();
        EXPECT_EQ(listed.value(name), expected) << name.toStdString();
    }

    const QByteArray excluded = file(1), included = file(0);
    EXPECT_NE(excluded, included);
    make_.reset(); // its prepared statements hold the indexes
    sql(QStringLiteral("DROP INDEX IDX_SIWAKE_A02"));
    sql(QStringLiteral("DROP INDEX IDX_SIWAKE_A03"));
    int left = -1;
    sql(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN ('IDX_SIWAKE_A02','IDX_SIWAKE_A03')"),
        [&](platform::ibx::TIBSQL& q) { left = q.Fields(0).AsInteger(); });
    ASSERT_EQ(left, 0);
    EXPECT_TRUE(file(1) == excluded) << "tax excluded, without the indexes";
    EXPECT_TRUE(file(0) == included) << "tax included, without the indexes";
}

// The ledger read in one pass over the journal is the file the statements per account give, on
// both kinds of demo company, in both tax modes, for the year and its first half, spilled or not.
class DemoLedgerRoads : public DemoCompanyTest, public ::testing::WithParamInterface<int> {};

TEST_P(DemoLedgerRoads, OneScanGivesTheStatementsFile) {
    open(GetParam());
    const auto file = [&](Integer zeiKbn, Integer end, TMotochoRoad road, std::size_t budget) {
        return ledgerFile(*dm_, dir_.file(QStringLiteral("ledger.xml")), zeiKbn, 0, end, road, budget);
    };
    for (const Integer zeiKbn : {0, 1})
        for (const Integer end : {15, 7}) {
            const QByteArray expected = file(zeiKbn, end, TMotochoRoad::Statements, MotochoMemoryBudget);
            EXPECT_GT(expected.count("<HJ00780S02>"), 300);
            EXPECT_TRUE(file(zeiKbn, end, TMotochoRoad::OneScan, MotochoMemoryBudget) == expected)
                << "tax mode " << zeiKbn << ", to period " << end;
            EXPECT_TRUE(file(zeiKbn, end, TMotochoRoad::OneScan, 16 * 1024) == expected)
                << "spilled, tax mode " << zeiKbn << ", to period " << end;
            EXPECT_TRUE(ledgerFile(*dm_, dir_.file(QStringLiteral("ledger.xml")), zeiKbn, 0, end,
                                   TMotochoRoad::OneScan, 16 * 1024, 1000) == expected)
                << "spilled, without helper threads, tax mode " << zeiKbn << ", to period " << end;
        }
}

INSTANTIATE_TEST_SUITE_P(StandardAndMedical, DemoLedgerRoads, ::testing::Values(1, 2));

TEST_F(DemoCompanyTest, EquityStatementAgreesWithTheBalanceSheetAndTheNetIncome) {
    open(1);
    ReportDoc d;
    ASSERT_EQ(build(d), 1);
    const XmlElement* data = builtData(d);
    ASSERT_TRUE(data);
    const XmlElement* statement = data->child("StatementChangesNetAssets");
    ASSERT_TRUE(statement) << "the stored settings choose the statement";

    // Balance-sheet items of the net assets by label.
    QMap<QString, QString> balanceSheet;
    const XmlElement* netAssets = data->child("BalanceSheet")->child("NetAssets");
    ASSERT_TRUE(netAssets);
    for (const XmlElement* item : children(netAssets))
        balanceSheet[item->attribute("Label")] = item->text();
    const QString netIncome = data->child("IncomeStatement")->child("NetIncome")->attribute("Amount");
    ASSERT_FALSE(netIncome.isEmpty());

    int items = 0;
    for (const XmlElement* item : children(statement)) {
        if (item->name() != "ChangesNetAssetsItem")
            continue;
        ++items;
        const QString name = childText(item, "AccountList");
        EXPECT_EQ(childText(item, "BalanceEndCurrentPeriod"), balanceSheet.value(name)) << name.toStdString();
        const qint64 opening = num(childText(item, "BalanceEndPreviousPeriod"));
        const qint64 closing = num(childText(item, "BalanceEndCurrentPeriod"));
        const XmlElement* changes = item->child("ChangesItemsDuringPeriod");
        EXPECT_EQ(num(childText(changes, "TotalChangesItemsDuringPeriod")), closing - opening) << name.toStdString();
        if (name == QStringLiteral("繰越利益剰余金")) {
            const XmlElement* change = changes->child("ChangesItem");
            ASSERT_TRUE(change);
            EXPECT_EQ(childText(change, "Reason"), "当期純利益");
            EXPECT_EQ(childText(change, "Amount"), netIncome);
        }
    }
    EXPECT_GE(items, 5);

    // Every opening equals the statement row's opening of the range.
    for (const THojinZeiKabunusiSisanItemValue& e : make_->KabunusiSisan_VALUE) {
        Currency opening;
        for (const TQSORT& key : make_->FBalanceSortRec) {
            const TBALANCE& row = make_->FBalanceRec.at(std::size_t(key.Rec));
            if (fnSpaceDelete(row.KAMOKU.KNAME) == e.VEMMER_KAMOKU && row.KAMOKU.GROUPM1 >= QLatin1String("3000") &&
                row.KAMOKU.GROUPM1 < QLatin1String("4000"))
                opening = row.WNUM1;
        }
        EXPECT_EQ(e.KISYUZAN, fnFormatCurrSharpZero(opening)) << e.KAMOKU.toStdString();
    }
}

TEST_F(DemoCompanyTest, StoredChoicesOffLeaveTheStatementAndTheLedgerOut) {
    open(1);
    {
        platform::IniFile ini(THojinZeiKabunusiSihonHendouKeisansyo::IniFilePath());
        ini.writeInteger(OvRendoSectionHendou, "SakuseiKubun", 0);
        ini.writeInteger(OvRendoSectionMotocho, "SakuseiKubun", 0);
        ASSERT_TRUE(ini.updateFile());
    }
    ReportDoc d;
    ASSERT_EQ(build(d), 1);
    const XmlElement* data = builtData(d);
    EXPECT_EQ(childNames(data), QStringList({"BalanceSheet", "IncomeStatement", "ScheduleCostGoodsManufactured",
                                             "ListNotesNonConsolidated"}))
        << "the statement chosen in the export object but off in the stored settings is not written, "
           "and the stored ledger choice replaces the builder's";
}

TEST_F(DemoCompanyTest, MedicalCorporationHasTheAppropriationWithItsDatesAndOfficers) {
    open(2);
    ASSERT_EQ(AccInf.DATATYPE, 3);
    ReportDoc d;
    ASSERT_EQ(build(d), 1);
    const XmlElement* data = builtData(d);
    const XmlElement* s = data->child("StatementAppropriationRetainedEarnings");
    ASSERT_TRUE(s);
    EXPECT_EQ(data->child("StatementChangesNetAssets"), nullptr);
    const XmlElement* end = s->child("AppropriationUnappropriatedRetainedEarningsEndYearAbstract")
                                ->child("UnappropriatedRetainedEarningsEndYear");
    // The unappropriated earnings are those of the balance sheet's line.
    QString balanceSheet;
    for (const XmlElement* item : children(data->child("BalanceSheet")->child("NetAssets")))
        if (item->attribute("Label") == QStringLiteral("当期未処分利益"))
            balanceSheet = item->text();
    EXPECT_FALSE(balanceSheet.isEmpty());
    EXPECT_EQ(end->attribute("Amount"), balanceSheet);
    const XmlElement* notes = s->child("StatementAppropriationRetainedEarningsNotesAbstract");
    EXPECT_EQ(childText(notes->child("DirectorsReportAbstract"), "DirectorsReportingDate"), "2025-05-28");
    EXPECT_EQ(childText(notes->child("AuditorsReportAbstract"), "AuditorsReportingDate"), "2025-05-20");
    const auto directors = children(notes->child("DirectorsReportAbstract"));
    ASSERT_EQ(directors.size(), 4u);
    EXPECT_EQ(childText(directors[1], "DirectorTitle"), "理事長");
    EXPECT_EQ(childText(directors[1], "DirectorName"), "医療 一郎");
    EXPECT_EQ(childText(directors[3], "DirectorTitle"), "理事");
    const auto auditors = children(notes->child("AuditorsReportAbstract"));
    ASSERT_EQ(auditors.size(), 3u);
    EXPECT_EQ(childText(auditors[2], "AuditorName"), "監査 四郎");
    EXPECT_TRUE(data->child("HJ00780S")) << "the ledger follows the stored choice";
}

// The loader's trial-balance reader: the trial balance of the whole company with its total lines
// (the same total assets as the settlement statements), a shorter fiscal year read to its end, or
// with the period-balance choice the earlier years and budgets without any total line.
TEST_F(DemoCompanyTest, ReadSisanhyoReadsTheTrialBalanceOrThePeriodBalances) {
    open(1);
    const std::size_t assets = StatementLineTable.StLine11;
    THojinZeiDataMake settlement;
    settlement.FZeiKbn = 1;
    settlement.ReadKessansyo();
    const Currency yearAssets = settlement.FBalanceRec.at(assets).WNUM4;
    ASSERT_GT(yearAssets, Currency());

    struct Case {
        Integer lastMNum, endMNum;
        Integer wantEnd, wantSelEnd;
    };
    for (const Case c : {Case{15, 15, 15, 12}, Case{11, 11, 15, 9}}) {
        SCOPED_TRACE(c.lastMNum);
        THojinZeiDataMake trial;
        trial.FZeiKbn = 1;
        trial.FLastMNum = c.lastMNum;
        trial.FEndMNum = c.endMNum;
        trial.ReadSisanhyo();
        EXPECT_EQ(trial.FEndMNum, c.wantEnd);
        EXPECT_EQ(trial.FSelEndNum12, c.wantSelEnd);
        EXPECT_EQ(trial.FBalanceRec.at(assets).WNUM4, yearAssets);
    }

    THojinZeiDataMake balances;
    balances.FZeiKbn = 1;
    balances.FTegataSosaiKbn = 1;
    balances.ReadSisanhyo();
    EXPECT_EQ(balances.FBalanceRec.at(assets).WNUM4, Currency()) << "no total lines on this road";
    bool previousYear = false, budgets = false;
    for (std::size_t i = StLineFixedRows; i < balances.FBalanceRec.size(); ++i) {
        const TBALANCE& r = balances.FBalanceRec[i];
        previousYear = previousYear || r.KAISIZAN_A[1] != Currency();
        budgets = budgets || r.YOSAN[1] != Currency();
    }
    EXPECT_TRUE(previousYear);
    EXPECT_TRUE(budgets);
}

// ---- Tie-out ---------------------------------------------------------------------------------
// The file read as an accountant reads it, on both demo companies in both tax modes: every
// heading that totals items is the sum of its items (a deduction such as the closing inventory
// counts negative; the file's own signs stay), the profit lines follow from the headings, the
// balance sheet balances, the net income agrees between the statements, and the general ledger
// ends at the statements' amounts.
class TieOut : public DemoCompanyTest {
protected:
    static qint64 amount(const XmlElement* e) {
        return e->hasAttribute("Amount") ? num(e->attribute("Amount")) : num(e->text());
    }
    static const XmlElement* findItem(const XmlElement* e, const QString& label) {
        for (const XmlElement* c : children(e)) {
            if (c->name() == QLatin1String("Item") && c->attribute("Label") == label)
                return c;
            if (const XmlElement* found = findItem(c, label))
                return found;
        }
        return nullptr;
    }
    static qint64 headingAmount(const XmlElement* statement, const char* name) {
        const XmlElement* e = statement ? statement->child(name) : nullptr;
        return e ? amount(e) : 0;
    }

    // The statement row an item was written from, by its caption: account rows first, then the
    // total lines written among them.
    const TBALANCE* rowOf(const QString& label, bool balanceSheet) const {
        const Integer fixed = make_->FDataType == 3 ? QmFixedRowCount : StLineFixedRows;
        const auto matches = [&](const TBALANCE& r) {
            return !r.KAMOKU.GROUPM1.isEmpty() && (r.KAMOKU.GROUPM1 < GrpCode4100) == balanceSheet &&
                   fnKakkoDelete(fnSpaceDelete(r.KAMOKU.KNAME)) == label;
        };
        for (std::size_t i = std::size_t(fixed); i < make_->FBalanceRec.size(); ++i)
            if (matches(make_->FBalanceRec[i]))
                return &make_->FBalanceRec[i];
        for (std::size_t i = 0; i < std::size_t(fixed); ++i)
            if (matches(make_->FBalanceRec[i]))
                return &make_->FBalanceRec[i];
        return nullptr;
    }
    bool isTotalLine(const TBALANCE* r) const {
        return r - make_->FBalanceRec.data() < (make_->FDataType == 3 ? QmFixedRowCount : StLineFixedRows);
    }

    // An item as its statement adds it: a deducted account of the income or cost statement is
    // written unsigned and counts negative.
    qint64 counted(const XmlElement* item, bool balanceSheet) const {
        const TBALANCE* r = rowOf(item->attribute("Label"), balanceSheet);
        EXPECT_TRUE(r) << "no statement row for " << item->attribute("Label").toStdString();
        const bool deducted = r && !balanceSheet && !isTotalLine(r) && (r->KAMOKU.DAC == 2 || r->KAMOKU.DAC == 4);
        return deducted ? -amount(item) : amount(item);
    }

    // Every heading with items or headings under it is their sum.
    void headingsTotalTheirItems(const XmlElement* statement, bool balanceSheet) const {
        for (const XmlElement* e : children(statement)) {
            if (e->name() == QLatin1String("Item") || children(e).empty())
                continue;
            headingsTotalTheirItems(e, balanceSheet);
            if (!e->hasAttribute("Label") || (balanceSheet && e->parent() == statement))
                continue; // the parts of the balance sheet carry no amount
            qint64 sum = 0;
            for (const XmlElement* c : children(e))
                sum += c->name() == QLatin1String("Item") ? counted(c, balanceSheet) : amount(c);
            EXPECT_EQ(amount(e), sum) << e->name().toStdString() << " " << e->attribute("Label").toStdString();
        }
    }

    // The net assets: subtotals written among the accounts are the sums of what they total; the
    // net assets are the sum of the items no subtotal holds.
    qint64 netAssets(const XmlElement* part) const {
        QMap<QString, qint64> accounts; // by group code
        QMap<Integer, qint64> lines;    // total lines by row
        QMap<int, qint64> totals;       // total lines by group code
        for (const XmlElement* item : children(part)) {
            const TBALANCE* r = rowOf(item->attribute("Label"), true);
            if (!r)
                continue;
            if (isTotalLine(r)) {
                lines[Integer(r - make_->FBalanceRec.data())] += amount(item);
                totals[r->KAMOKU.GROUPM1.toInt()] += amount(item);
            } else
                accounts[r->KAMOKU.GROUPM1] += amount(item);
        }
        // The accounts whose group lies after `from` up to `to` (codes or total lines' rows).
        const auto between = [&](const QString& from, const QString& to) {
            qint64 s = 0;
            for (auto it = accounts.upperBound(from); it != accounts.end() && it.key() <= to; ++it)
                s += it.value();
            return s;
        };
        const auto sum = [&](int from, int to) { return between(QString::number(from - 1), QString::number(to)); };
        if (make_->FDataType == 3) {
            // Each medical line totals the accounts after the line before it; line 21 is lines 17
            // to 19, the net assets lines 15, 16, 21 and 22.
            const auto group = [&](Integer line) { return make_->FBalanceRec[std::size_t(line)].KAMOKU.GROUPM1; };
            for (Integer line : {16, 17, 18})
                EXPECT_EQ(lines.value(line), between(group(line - 1), group(line))) << "line " << line;
            EXPECT_EQ(lines.value(21), lines.value(17) + lines.value(18) + lines.value(19)) << "剰余金合計";
            return between(QString(), group(15)) + lines.value(16) + lines.value(21) + between(group(21), group(22));
        }
        EXPECT_EQ(totals.value(3280), sum(3200, 3270)) << "資本剰余金";
        EXPECT_EQ(totals.value(3380), sum(3300, 3370)) << "利益剰余金";
        EXPECT_EQ(totals.value(3480), sum(3100, 3170) + totals.value(3280) + totals.value(3380) + sum(3400, 3470))
            << "株主資本";
        EXPECT_EQ(totals.value(3580), sum(3500, 3570)) << "評価・換算差額等";
        return totals.value(3480) + totals.value(3580) + sum(3600, 3670);
    }

    // The caption of each account's settlement line, by account name.
    QMap<QString, QString> lineCaptions() const {
        QMap<QString, QString> r;
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL("SELECT K.KNAME, COALESCE(NULLIF(E.KNAME1, ''), K.KNAME) FROM KAMOKUMST K "
                 "LEFT JOIN EXTERKS E ON E.REC = K.EXT1_KS");
        for (q.ExecQuery(); !q.Eof(); q.Next())
            r[q.Fields(0).AsString()] = fnSpaceDelete(q.Fields(1).AsString());
        q.Close();
        t.Commit();
        return r;
    }

    void tieOut(int dataRec) {
        open(dataRec);
        const QMap<QString, QString> lines = lineCaptions();
        for (const int tax : {0, 1}) {
            SCOPED_TRACE(tax == 0 ? "tax included" : "tax excluded");
            ReportDoc d;
            ASSERT_EQ(build(d, tax), 1);
            const XmlElement* data = builtData(d);
            const bool medical = make_->FDataType == 3;
            const XmlElement* bs = data->child("BalanceSheet");
            const XmlElement* pl = data->child("IncomeStatement");
            const XmlElement* cost = data->child("ScheduleCostGoodsManufactured");
            ASSERT_TRUE(bs && pl && cost);
            headingsTotalTheirItems(bs, true);
            headingsTotalTheirItems(pl, false);
            headingsTotalTheirItems(cost, false);

            // The balance sheet balances.
            const XmlElement* assets = bs->child("Assets");
            const XmlElement* liabilities = bs->child("Liabilities");
            qint64 assetTotal = 0, liabilityTotal = 0;
            for (const XmlElement* e : children(assets))
                assetTotal += amount(e);
            for (const XmlElement* e : children(liabilities))
                liabilityTotal += amount(e);
            EXPECT_GT(assetTotal, 0);
            EXPECT_EQ(assetTotal, liabilityTotal + netAssets(bs->child("NetAssets")));

            // The profit lines follow from the headings.
            const auto h = [&](const char* name) { return headingAmount(pl, name); };
            const qint64 gross = medical ? h("NetSales") : h("NetSales") - h("CostOfSales");
            if (!medical) {
                EXPECT_EQ(h("GrossProfit"), gross);
                EXPECT_EQ(headingAmount(cost, "CostFinishedGoods"),
                          headingAmount(cost, "MaterialCost") + headingAmount(cost, "LaborCost") +
                              headingAmount(cost, "SubcontractCost") + headingAmount(cost, "OverheadExpenses") +
                              headingAmount(cost, "WorkProcessBeginningInventories") +
                              headingAmount(cost, "WorkProcessClosingInventories"));
            }
            EXPECT_EQ(h("OperatingIncome"), gross - h("SellingGeneralAndAdministrativeExpenses"));
            EXPECT_EQ(h("OrdinaryIncome"), h("OperatingIncome") + h("NonOperatingIncome") - h("NonOperatingExpenses"));
            EXPECT_EQ(h("IncomeBeforeIncomeTaxes"),
                      h("OrdinaryIncome") + h("ExtraordinaryIncome") - h("ExtraordinaryLoss"));
            const qint64 netIncome = h("NetIncome");
            EXPECT_NE(netIncome, 0);
            if (!medical) {
                EXPECT_EQ(netIncome, h("IncomeBeforeIncomeTaxes") - h("IncomeTaxes"));
                // The statement of changes in net assets takes the same net income.
                const XmlElement* changes = data->child("StatementChangesNetAssets");
                ASSERT_TRUE(changes);
                int found = 0;
                for (const XmlElement* item : children(changes))
                    for (const XmlElement* during : children(item->child("ChangesItemsDuringPeriod")))
                        if (childText(during, "Reason") == QStringLiteral("当期純利益")) {
                            ++found;
                            EXPECT_EQ(num(childText(during, "Amount")), netIncome);
                        }
                EXPECT_EQ(found, 1);
            } else {
                // The income taxes reach the file only through the net income; the appropriation
                // starts from the balance sheet's unappropriated earnings, which are the profit
                // carried forward and the year's net income.
                const TBALANCE* taxes = rowOf(QStringLiteral("法人税、住民税及び事業税"), false);
                const TBALANCE* carried = rowOf(QStringLiteral("前期繰越利益"), false);
                ASSERT_TRUE(taxes && carried);
                EXPECT_EQ(h("IncomeBeforeIncomeTaxes") - netIncome, taxes->WNUM4.toInt64(TRoundingMode::HalfAwayFromZero));
                const XmlElement* end = data->child("StatementAppropriationRetainedEarnings")
                                            ->child("AppropriationUnappropriatedRetainedEarningsEndYearAbstract")
                                            ->child("UnappropriatedRetainedEarningsEndYear");
                ASSERT_TRUE(end);
                qint64 shown = 0;
                for (const XmlElement* item : children(bs->child("NetAssets")))
                    if (item->attribute("Label") == QStringLiteral("当期未処分利益"))
                        shown = amount(item);
                EXPECT_EQ(amount(end), shown);
                EXPECT_EQ(shown - netIncome, carried->WNUM4.toInt64(TRoundingMode::HalfAwayFromZero));
            }

            // The general ledger: the running balance ends at the closing; the closings of a
            // statement line's accounts (a deducted account's closing is negative) add up to the
            // line's item, read as its statement reads it.
            const XmlElement* ledger = data->child("HJ00780S");
            ASSERT_TRUE(ledger);
            QMap<QString, qint64> byLine;
            QMap<QString, int> inLedger;
            for (const XmlElement* a : children(ledger)) {
                const QString name = childText(a, "HJ00780S0010");
                qint64 balance = num(childText(a, "HJ00780S0030"));
                for (const XmlElement* l : children(a))
                    if (l->name() == QLatin1String("HJ00780S02"))
                        balance += num(childText(l, "HJ00780S0110"));
                const qint64 closing = num(childText(a, "HJ00780S0040"));
                EXPECT_EQ(balance, closing) << name.toStdString();
                EXPECT_TRUE(lines.contains(name)) << name.toStdString();
                byLine[lines.value(name)] += closing;
                ++inLedger[lines.value(name)];
            }
            int compared = 0;
            for (auto it = byLine.begin(); it != byLine.end(); ++it) {
                const XmlElement* item = findItem(bs, it.key());
                const bool balanceSheet = item != nullptr;
                for (const XmlElement* s : {pl, cost})
                    if (!item)
                        item = findItem(s, it.key());
                // An account without lines in the year is not in the ledger: such a line cannot
                // be added up from it.
                if (!item || inLedger.value(it.key()) != lines.keys(it.key()).size())
                    continue;
                EXPECT_EQ(it.value(), counted(item, balanceSheet)) << it.key().toStdString();
                ++compared;
            }
            EXPECT_GT(compared, 10);
        }
    }
};

TEST_F(TieOut, StandardCompany) { tieOut(1); }

TEST_F(TieOut, MedicalCorporation) { tieOut(2); }

} // namespace
