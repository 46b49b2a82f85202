// The general ledger (HJ00780S): accounts in order, balances, every line with its era date and
// running balance, the tax accounts in both tax modes.
#include "SubtreeTestSupport.h"

#include <QMap>

#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "export/LedgerLines.h"
#include "platform/threads/thread_start.h"

#include <QRandomGenerator>

#include <algorithm>
#include <string>
#include <tuple>

using namespace subtreetest;

namespace {

// One side of a journal in whole currency units. nuk is the amount without tax and zei the tax on
// top of it, so {"400", 1000, 100, 1} is a side of 1100 in all. A taxuh of 0 books no tax to a
// provisional tax account.
struct Side {
    const char* kcode;
    qint64 nuk;
    qint64 zei = 0;
    int taxuh = 0;
};

// Builds a small company whose journal rows, opening balances and period summaries agree with each
// other. account(), opening() and journal() insert some rows at once and gather the rest in maps,
// which flush() turns into the summary tables. ledger() then runs the step under test and read()
// unpacks its XML for the checks.
class LedgerTest : public CompanyDbTest {
protected:
    void SetUp() override {
        CompanyDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // These three codes must match accounts created below: 999 is the sundry account that gets
        // no ledger of its own, while 210 and 190 receive the tax of kinds 1 and 2 in tax-excluded
        // mode.
        AccInf.SHOKUTI = "999";
        AccInf.KARIUKEZ = "210";
        AccInf.KARIHARAIZ = "190";
        group("10", "流動資産");
        group("20", "固定資産");
        group("30", "純資産");
        group("40", "売上");
        group("50", "仕入");
        // Listed by GROUPM0, then KCODE.
        account("100", "現金", 1, "10");
        account("190", "仮払消費税", 1, "10");
        account("150", "減価償却累計額", 2, "20");
        account("210", "仮受消費税", 3, "21"); // its group has no name
        account("310", "自己株式", 4, "30");
        account("400", "売上高", 3, "40");
        account("500", "仕入高", 1, "50");
        account("600", "使わない科目", 1, "50");
        account("999", "諸口", 1, "99");
        // Openings are given as positive amounts on the account's own side. The ledger shows those
        // of the deducted accounts 150 and 310 with a minus, so 1000 becomes -1000.
        opening("100", 5000);
        opening("150", 1000);
        opening("310", 300);

        // The number after the date is the period the entry is summed under, counted from 1. The
        // ledger's range counts from 0, so period 16 of the eighth journal is still inside the
        // default range 0 to 15.
        journal(1, QDate(2024, 4, 5), 1, {"100", 1100}, {"400", 1000, 100, 1}, "売上 A社");
        journal(2, QDate(2024, 5, 10), 2, {"500", 500, 50, 2}, {"100", 550}, "仕入 B社");
        journal(3, QDate(2024, 6, 30), 3, {"100", 300}, {"150", 300}, "償却");
        journal(4, QDate(2024, 6, 30), 3, {"150", 100}, {"100", 100}, "償却の戻し");
        journal(5, QDate(2024, 7, 1), 5, {"310", 200}, {"100", 200}, "自己株式の取得");
        journal(6, QDate(2024, 8, 1), 6, {"100", 50}, {"310", 50}, "自己株式の処分");
        // Account 888 is never created, so this line has a counter account that the account table
        // does not know.
        journal(7, QDate(2024, 9, 1), 7, {"100", 70}, {"888", 70}, "相手科目が消えた");
        journal(8, QDate(2025, 3, 31), 16, {"999", 10}, {"100", 10}, QString(60, QChar(u'長')) + "😀");
        // The last argument marks the journal as deleted: its two rows exist, but no summary
        // includes their 999.
        journal(9, QDate(2024, 9, 2), 7, {"100", 999}, {"400", 999}, "削除済み", 1);
        // Has to follow the last journal() whose amounts should count, because the summary rows
        // are written from the maps as they stand here.
        flush();
    }

    void group(const char* code, const char* name) {
        exec("INSERT INTO ACCDEF3 (KGROUP,GROUPNAME) VALUES (:G,:N)", [&](auto& q) {
            q.ParamByName("G").setString(code);
            q.ParamByName("N").setString(QString::fromUtf8(name));
        });
    }
    void account(const char* kcode, const char* name, int dac, const char* group0) {
        exec("INSERT INTO KAMOKUMST (KCODE,USERCODE,KNAME,DAC,USE,GROUPM0) VALUES (:K,:K,:N,:D,1,:G)",
             [&](auto& q) {
                 q.ParamByName("K").setString(kcode);
                 q.ParamByName("N").setString(QString::fromUtf8(name));
                 q.ParamByName("D").setInteger(dac);
                 q.ParamByName("G").setString(group0);
             });
        // flush() walks the keys of this map to give each account its opening row, including
        // accounts without an opening amount.
        dac_[kcode] = dac;
    }
    void opening(const char* kcode, qint64 amount) { openings_[kcode] = amount; }

    // One journal as the accounting product keeps it: a row per side with the other side's
    // account, and the summaries the balances are read from.
    void journal(int swkrec, QDate date, int mnum, Side debit, Side credit, const QString& text,
                 int delflg = 0) {
        // Called once for each side with the roles swapped, so each row carries its own account
        // and names the other side as its counter account.
        const auto row = [&](int taishaku, const Side& own, const Side& other) {
            exec("INSERT INTO SIWAKE (REC,SWKREC,SWKNO,DELFLG,TAISHAKU,HIZUKE,MNUM,KESSAN,DNUM,SCODE,"
                 "SDAYNUM,KCODE,KNAME,HCODE,HNAME,TAXUH,NUK,ZEI,R_KCODE,R_KNAME,R_HNAME,TEKTEXT) "
                 "VALUES (:REC,:SWKREC,:SWKREC,:DEL,:T,:D,:M,0,:DNUM,'',0,:K,:KN,' ',:HN,:TAXUH,:NUK,:ZEI,"
                 ":RK,:RKN,:RHN,:TEXT)",
                 [&](auto& q) {
                     // Gives the two rows of a journal neighbouring keys that no other journal
                     // uses: journal 1 takes 2 and 3, journal 2 takes 4 and 5.
                     q.ParamByName("REC").setInteger(swkrec * 2 + taishaku - 1);
                     q.ParamByName("SWKREC").setInteger(swkrec);
                     q.ParamByName("DEL").setInteger(delflg);
                     q.ParamByName("T").setInteger(taishaku);
                     q.ParamByName("D").setDate(date);
                     q.ParamByName("M").setInteger(mnum);
                     // The voucher number is the first text of a ledger line, so journal 1 appears
                     // as 101. The tests find lines by it.
                     q.ParamByName("DNUM").setInteger(100 + swkrec);
                     q.ParamByName("K").setString(own.kcode);
                     q.ParamByName("KN").setString(QStringLiteral("名") + own.kcode);
                     q.ParamByName("HN").setString(QStringLiteral("補") + own.kcode);
                     q.ParamByName("TAXUH").setInteger(own.taxuh);
                     // setCurrency takes ten-thousandths of a unit, hence the factor: 1100 is
                     // stored as 11000000 and shown as 1100 again. The summaries in flush() need
                     // the same factor.
                     q.ParamByName("NUK").setCurrency(own.nuk * 10000);
                     q.ParamByName("ZEI").setCurrency(own.zei * 10000);
                     q.ParamByName("RK").setString(other.kcode);
                     q.ParamByName("RKN").setString(QStringLiteral("相手") + other.kcode);
                     q.ParamByName("RHN").setString(QStringLiteral("相補") + other.kcode);
                     q.ParamByName("TEXT").setString(text);
                 });
        };
        row(1, debit, credit);
        row(2, credit, debit);
        // A deleted journal keeps its rows but must not reach the sums, or the closing balances
        // would no longer match the listed lines.
        if (delflg != 0)
            return;
        // The two sides are summed apart for each account and period. Journal 1 adds 1100 to the
        // debit of account 100 in period 1, and 1000 with 100 tax to the credit of account 400.
        // Its tax is also noted as a credit of kind 1 in tax_.
        Sums& d = sums_[{debit.kcode, mnum}];
        d.karNuk += debit.nuk;
        d.karTax += debit.zei;
        Sums& c = sums_[{credit.kcode, mnum}];
        c.kasNuk += credit.nuk;
        c.kasTax += credit.zei;
        // The tax of a side belongs to the provisional tax account of its kind, same side.
        for (const auto& [side, s] : {std::pair{1, debit}, std::pair{2, credit}})
            if (s.taxuh != 0 && s.zei != 0)
                (side == 1 ? tax_[{s.taxuh, mnum}].first : tax_[{s.taxuh, mnum}].second) += s.zei;
    }

    // Writes the whole of each map and clears none, so a second call would insert the same rows
    // again. Journals added after it have rows in SIWAKE but no part in the summaries.
    void flush() {
        for (auto it = dac_.begin(); it != dac_.end(); ++it) {
            // The same opening goes into both columns, so the tax mode makes no difference to
            // where an account starts. An account without an opening gets a row of zero, the
            // default of value().
            exec("INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE,KISHU_KOMI,KISHU_NUKI) VALUES ('',:K,' ','',:A,:A)",
                 [&](auto& q) {
                     q.ParamByName("K").setString(it.key());
                     q.ParamByName("A").setCurrency(openings_.value(it.key()) * 10000);
                 });
        }
        // Account 888 gets a summary row here too, although it has neither an account nor an
        // opening row.
        for (auto it = sums_.begin(); it != sums_.end(); ++it) {
            exec("INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAS_NUK,KAS_TAX) "
                 "VALUES ('',:K,' ','',:M,:A,:B,:C,:D)",
                 [&](auto& q) {
                     q.ParamByName("K").setString(it.key().first);
                     q.ParamByName("M").setInteger(it.key().second);
                     q.ParamByName("A").setCurrency(it->karNuk * 10000);
                     q.ParamByName("B").setCurrency(it->karTax * 10000);
                     q.ParamByName("C").setCurrency(it->kasNuk * 10000);
                     q.ParamByName("D").setCurrency(it->kasTax * 10000);
                 });
        }
        // The first of the pair is the tax booked on the debit side and the second that on the
        // credit side. Journal 2 gives kind 2, period 2 a debit of 50.
        for (auto it = tax_.begin(); it != tax_.end(); ++it) {
            exec("INSERT INTO KAMOKU_TAX (SCODE,BCODE,KKUBUN,MNUM,KAR,KAS) VALUES ('','',:K,:M,:A,:B)",
                 [&](auto& q) {
                     q.ParamByName("K").setInteger(it.key().first);
                     q.ParamByName("M").setInteger(it.key().second);
                     q.ParamByName("A").setCurrency(it->first * 10000);
                     q.ParamByName("B").setCurrency(it->second * 10000);
                 });
        }
    }

    // Runs the ledger step on the loader's kind of statements: a transaction of their own; with
    // `noThreads`, none of its helper threads can start.
    Integer ledger(DataDoc& d, Integer zeiKbn, Integer start = 0, Integer end = 15, Integer chosen = 1,
                   bool noThreads = false) {
        platform::ibx::TIBTransaction tr(&dm_->IBDatabaseDAT);
        // Set to values of its own so that the check after the run can tell whether the step put
        // the parameters back after using a snapshot.
        tr.Params = {"read_committed", "rec_version", "nowait"};
        platform::ibx::TIBSQL sql1(&dm_->IBDatabaseDAT, &tr), sql2(&dm_->IBDatabaseDAT, &tr);
        // The count is how many coming thread starts fail. A thousand is far more than the step's
        // helpers need, and 0 lets them all start.
        platform::failThreadStarts(noThreads ? 1000 : 0);
        const Integer r = fnMotochoXmlSakusei(d.doc, d.data, chosen, sql1, sql2, zeiKbn, start, end);
        // Switched off at once, since the setting would otherwise carry over to later runs in the
        // same process.
        platform::failThreadStarts(0);
        EXPECT_FALSE(tr.Active()) << "the step commits the transaction it started";
        EXPECT_EQ(tr.Params, QStringList({"read_committed", "rec_version", "nowait"}))
            << "the snapshot it started with leaves the transaction's own parameters";
        return r;
    }

    // An account as the XML shows it, with amounts kept as text so that an empty zero can be told
    // from a written one. Each line holds eight texts: voucher number, date, own sub-account name,
    // counter account, its sub-account, description, amount and running balance.
    struct AccountNode {
        QString name, group, opening, closing;
        std::vector<QStringList> lines;
    };
    // Also checks the layout while reading: the four heading elements come first in each account
    // and the eight fields of a line stand in a fixed order, so the tests can address the texts by
    // index.
    static std::vector<AccountNode> read(const DataDoc& d) {
        std::vector<AccountNode> r;
        const XmlElement* root = d.data->child("HJ00780S");
        for (const XmlElement* a : children(root)) {
            AccountNode n{childText(a, "HJ00780S0010"), childText(a, "HJ00780S0020"),
                          childText(a, "HJ00780S0030"), childText(a, "HJ00780S0040"), {}};
            EXPECT_EQ(a->name(), "HJ00780S01");
            EXPECT_EQ(childNames(a).mid(0, 4),
                      QStringList({"HJ00780S0010", "HJ00780S0020", "HJ00780S0030", "HJ00780S0040"}));
            for (const XmlElement* l : children(a)) {
                // The heading elements are children of the account as well, and only the line
                // elements go on from here.
                if (l->name() != "HJ00780S02")
                    continue;
                QStringList texts;
                for (const XmlElement* f : children(l))
                    texts << f->text();
                EXPECT_EQ(childNames(l), QStringList({"HJ00780S0050", "HJ00780S0060", "HJ00780S0070",
                                                      "HJ00780S0080", "HJ00780S0090", "HJ00780S0100",
                                                      "HJ00780S0110", "HJ00780S0120"}));
                n.lines.push_back(texts);
            }
            r.push_back(n);
        }
        return r;
    }
    // The ledger leaves a zero opening balance empty, so an empty text has to count as 0 in the
    // sums.
    static qint64 num(const QString& s) { return s.isEmpty() ? 0 : s.toLongLong(); }

    struct Sums {
        qint64 karNuk = 0, karTax = 0, kasNuk = 0, kasTax = 0;
    };
    QMap<QString, int> dac_;
    QMap<QString, qint64> openings_;
    // Keyed by account and period, as the rows of KAMOKU_MS are.
    QMap<std::pair<QString, int>, Sums> sums_;
    // Keyed by tax kind and period, holding the debit and the credit tax.
    QMap<std::pair<int, int>, std::pair<qint64, qint64>> tax_;
};

TEST_F(LedgerTest, AccountsInOrderWithBalancesAndEveryLine) {
    DataDoc d;
    ASSERT_EQ(ledger(d, 0), 1);
    const auto accounts = read(d);
    QStringList heads;
    for (const AccountNode& a : accounts)
        heads << a.name + "|" + a.group + "|" + a.opening + "|" + a.closing;
    // Cash runs 5000 + 1100 - 550 + 300 - 100 - 200 + 50 + 70 - 10 = 5660. Account 600 has no
    // lines and 999 is the sundry account, so neither appears, and the tax accounts have no lines
    // of their own in this mode.
    EXPECT_EQ(heads, QStringList({"現金|流動資産|5000|5660", "減価償却累計額|固定資産|-1000|-1200",
                                  "自己株式|純資産|-300|-450", "売上高|売上||1100", "仕入高|仕入||550"}))
        << "sundry account and accounts without lines left out; deducted sides negated";

    const AccountNode& cash = accounts[0];
    // Nine journals touch cash and the deleted one is left out. The size is asserted because the
    // checks below index into the lines.
    ASSERT_EQ(cash.lines.size(), 8u) << "every valid line, also the one whose counter account is gone";
    EXPECT_EQ(cash.lines[0], QStringList({"101", "令和06年04月05日", "補100", "相手400", "相補400", "売上 A社",
                                          "1100", "6100"}));
    EXPECT_EQ(cash.lines[1][6], "-550");
    // The journal row itself does carry a name for 888, yet the ledger shows none. The sub-account
    // name beside it is still taken from the row.
    EXPECT_EQ(cash.lines[6][3], "") << "a counter account missing from the account table has no name";
    EXPECT_EQ(cash.lines[6][4], "相補888");
    EXPECT_EQ(cash.lines[7][1], "令和07年03月31日");
    // The text has 60 wide characters of two units each, so 30 of them fill the limit and the
    // emoji at the end is far beyond it.
    EXPECT_EQ(cash.lines[7][5], QString(30, QChar(u'長'))) << "the description is cut to 60 display units";

    // For every account the lines lead from the shown opening to the shown closing balance.
    for (const AccountNode& a : accounts) {
        // Holds for deducted accounts too, because lines and balances share one sign: account 150
        // goes -1000, -1300, -1200.
        qint64 balance = num(a.opening), sum = 0;
        for (const QStringList& l : a.lines) {
            sum += num(l[6]);
            balance += num(l[6]);
            EXPECT_EQ(num(l[7]), balance) << a.name.toStdString();
        }
        EXPECT_EQ(balance, num(a.closing)) << a.name.toStdString();
        EXPECT_EQ(sum, num(a.closing) - num(a.opening)) << a.name.toStdString();
    }
    const AccountNode& depreciation = accounts[1];
    ASSERT_EQ(depreciation.lines.size(), 2u);
    EXPECT_EQ(depreciation.lines[0][6], "-300") << "a credit raises the deducted balance, shown negative";
    EXPECT_EQ(depreciation.lines[1][6], "100");
}

TEST_F(LedgerTest, TaxExcludedModeGivesTheTaxAccountsTheTaxParts) {
    DataDoc d;
    ASSERT_EQ(ledger(d, 1), 1);
    const auto accounts = read(d);
    QMap<QString, const AccountNode*> byName;
    for (const AccountNode& a : accounts)
        byName[a.name] = &a;
    // Asserted before use, since operator[] on a missing name would insert a null pointer that is
    // then dereferenced.
    ASSERT_TRUE(byName.contains("仮受消費税"));
    ASSERT_TRUE(byName.contains("仮払消費税"));
    const AccountNode& received = *byName["仮受消費税"];
    // Account 210 belongs to group 21, which has no row in ACCDEF3. The account is listed all the
    // same, with an empty group name.
    EXPECT_EQ(received.group, "");
    EXPECT_EQ(received.closing, "100");
    ASSERT_EQ(received.lines.size(), 1u);
    // The tax of journal 1, split from the 1100 of the sales side: 1000 stays with account 400 and
    // 100 becomes a line here.
    EXPECT_EQ(received.lines[0][6], "100");
    EXPECT_EQ(received.lines[0][7], "100");
    EXPECT_EQ(byName["仮払消費税"]->lines.size(), 1u);
    EXPECT_EQ(byName["仮払消費税"]->closing, "50");
    EXPECT_EQ(byName["売上高"]->closing, "1000");
    EXPECT_EQ(byName["売上高"]->lines[0][6], "1000") << "tax-excluded lines carry the amount without tax";

    // A fresh document, because the first one already holds the ledger of the other tax mode.
    DataDoc included;
    ASSERT_EQ(ledger(included, 0), 1);
    for (const AccountNode& a : read(included))
        EXPECT_NE(a.name, "仮受消費税") << "tax-included: the tax accounts list only their own lines";
}

TEST_F(LedgerTest, PeriodRangeStartsFromTheBalanceBeforeIt) {
    DataDoc d;
    // The range counts from 0, so 1 to 2 selects the journals of periods 2 and 3. Cash opens with
    // 5000 + 1100 = 6100 and closes at 6100 - 550 + 300 - 100 = 5750.
    ASSERT_EQ(ledger(d, 0, 1, 2), 1); // periods 2 and 3
    const auto accounts = read(d);
    ASSERT_FALSE(accounts.empty());
    EXPECT_EQ(accounts[0].name, "現金");
    EXPECT_EQ(accounts[0].opening, "6100");
    EXPECT_EQ(accounts[0].closing, "5750");
    EXPECT_EQ(accounts[0].lines.size(), 3u);
    for (const AccountNode& a : accounts)
        EXPECT_NE(a.name, "売上高") << "no lines in the range";
}

// Descriptions are cut from the bytes the database hands over, as fnCutDisplayWidthLeft cuts the
// decoded text: widths of every kind of character, a wide character or a surrogate pair across
// the limit, blanks and controls at either end, markup characters.
TEST_F(LedgerTest, DescriptionsAreCutAsTheDisplayWidthCutDoes) {
    // The long ones sit right at the limit of 60 units. With 59 narrow letters a wide character
    // would end at 61 and must go whole, while with 58 letters there are still two units left for
    // what follows.
    const QString texts[] = {QString(),
                             QStringLiteral("  前後に空白 \t"),
                             QString(61, QChar(u'a')),
                             QString(59, QChar(u'a')) + QStringLiteral("長"),
                             QString(70, QChar(u'ｶ')),
                             QStringLiteral("\tタブ\x01制御\x7F"),
                             QString(58, QChar(u'a')) + QStringLiteral("😀b"),
                             QString(59, QChar(u'a')) + QStringLiteral("😀"),
                             QString(29, QChar(u'長')) + QStringLiteral(" xy"),
                             QStringLiteral("A&B <c> \"q\" 'x' ①髙﨑"),
                             QStringLiteral("　全角空白　"),
                             QString(60, QChar(u' ')) + QStringLiteral("x")};
    // Starts above the journals of SetUp, so neither record keys nor voucher numbers collide.
    int swkrec = 20;
    // These come after flush(), so the summaries leave them out. That is enough here, as only the
    // descriptions are compared and no balances.
    for (const QString& text : texts)
        journal(swkrec++, QDate(2024, 10, 1), 7, {"100", 1}, {"400", 1}, text);
    DataDoc d;
    ASSERT_EQ(ledger(d, 0), 1);
    QMap<QString, QString> cut; // by voucher number
    const auto accounts = read(d);
    ASSERT_EQ(accounts[0].name, "現金");
    for (const QStringList& l : accounts[0].lines)
        cut[l[0]] = l[5];
    // Rewound so that each text meets the voucher number it was written under: the first is 120.
    swkrec = 20;
    // The expected text is cut first and converted for XML afterwards. In the other order the
    // characters added by the conversion would count towards the 60 units.
    for (const QString& text : texts)
        EXPECT_EQ(cut.value(QString::number(100 + swkrec++)),
                  TXmlSaveDoc::fnXmlConvKinsokuWord(fnCutDisplayWidthLeft(text, 60, 1)))
            << text.toStdString();
}

TEST_F(LedgerTest, NotChosenWritesNothingAndFailuresGiveTheLedgerError) {
    DataDoc d;
    // Not being chosen is a success with no ledger element, which is different from a ledger
    // without accounts.
    EXPECT_EQ(ledger(d, 0, 0, 15, 0), 1);
    EXPECT_EQ(d.data->child("HJ00780S"), nullptr);

    // Without the group table the ledger's statements fail in the database. The error has to reach
    // the caller in the same form whether it arises with helper threads or with their work done in
    // turn.
    exec("DROP TABLE ACCDEF3");
    for (const bool noThreads : {false, true}) {
        // Cleared so that the message checked below belongs to this round and not to the one
        // before.
        messages_->texts.clear();
        DataDoc broken;
        EXPECT_EQ(ledger(broken, 0, 0, 15, 1, noThreads), MotochoFailed) << "without threads: " << noThreads;
        ASSERT_FALSE(messages_->texts.isEmpty());
        EXPECT_TRUE(messages_->texts.last().startsWith("例外エラー（総勘定元帳の作成）"));
        // The engine's error with its code and its Japanese explanation.
        EXPECT_TRUE(messages_->texts.last().contains("ACCDEF3")) << messages_->texts.last().toStdString();
        EXPECT_TRUE(messages_->texts.last().contains("IBXエラーコード:")) << messages_->texts.last().toStdString();
    }
}

// The one pass over the journal writes the file the statements per account write: lines on the
// same keys in the journal's order with the account's own line before a tax part, nulls first,
// codes without their trailing blanks, a line without account or of the sundry account giving
// its tax part, the tax accounts' own lines not taken twice; in both tax modes, over several
// period ranges, in memory and spilled line by line, and for a journal without lines.
TEST_F(LedgerTest, OneScanWritesTheStatementsFile) {
    int rec = 1000;
    // Writes one bare journal row with the next record key and no counterpart or summary. The
    // balances therefore do not cover these lines, which is no matter when two outputs are
    // compared with each other.
    const auto line = [&](const QString& values) {
        exec(QStringLiteral("INSERT INTO SIWAKE (REC,SWKNO,DELFLG,TAISHAKU,HIZUKE,MNUM,KESSAN,DNUM,SCODE,SDAYNUM,"
                            "KCODE,HNAME,TAXUH,NUK,ZEI,R_KCODE,R_KNAME,R_HNAME,TEKTEXT) VALUES (%1,%2)")
                 .arg(rec++)
                 .arg(values));
    };
    // Equal keys: the second line written comes second, whatever its record key says.
    rec = 1100;
    line("50,0,1,'2024-08-01',5,0,502,'',0,'100','h',0,10,0,'400','n','r','後に書いた行'");
    rec = 1050;
    line("50,0,1,'2024-08-01',5,0,501,'',0,'100','h',0,11,0,'400','n','r','先に書いた行は後'");
    // Moves past both keys used above, so the fifteen rows that follow get 1200 to 1214 without a
    // clash.
    rec = 1200;
    // Most rows share their date and number with a neighbour, so that one property decides the
    // order. In number 54 the row of account 400 is written first and gives account 210 a tax part
    // of 4, yet account 210's own line from the later row has to come before it.
    for (const char* values : {
             "51,0,1,'2024-08-02',5,0,510,'B',0,'100 ','h',0,1,0,'400','n','r','空白付きの科目'",
             "51,0,1,'2024-08-02',5,0,511,'B ',0,'100','h',0,2,0,'400','n','r','空白付きの部門'",
             "51,0,1,'2024-08-02',5,0,512,NULL,0,'100','h',0,3,0,'400','n','r','部門なし'",
             "51,0,1,'2024-08-02',5,0,513,'A',0,'100','h',0,4,0,'400','n','r','部門A'",
             "51,0,1,'2024-08-02',5,NULL,514,'A',0,'100','h',0,5,0,'400','n','r','決算区分なし'",
             "NULL,0,NULL,'2024-08-02',5,0,515,'A',NULL,'100','h',0,6,0,'400','n','r','番号なし'",
             "52,0,1,NULL,5,0,NULL,'',0,'100',NULL,0,7,0,NULL,NULL,NULL,NULL",
             "53,0,1,'2024-08-03',5,0,530,'',0,NULL,'h',1,100,7,'400','n','r','科目なしの税'",
             "53,0,2,'2024-08-03',5,0,531,'',0,'999','h',2,100,3,'100','n','r','諸口の税'",
             "53,0,1,'2024-08-03',5,0,532,'',0,'400','h',1,100,-5,'100','n','r','負の税'",
             "53,0,1,'2024-08-03',5,0,533,'',0,'400','h',NULL,100,9,'100','n','r','区分なしの税'",
             "54,0,2,'2024-08-04',5,0,540,'',0,'400','h',1,40,4,'210','n','r','税の行が先'",
             "54,0,2,'2024-08-04',5,0,541,'',0,'210','h',1,4,0,'400','n','r','自科目の行が後'",
             "55,0,2,'2024-08-05',5,0,550,'',0,'210 ','h',1,2,2,'400','n','r','税科目の自分の行'",
             "56,1,1,'2024-08-06',5,0,560,'',0,'100','h',1,99,9,'400','n','r','削除済み'",
         })
        line(QString::fromUtf8(values));

    struct Case {
        Integer zeiKbn, start, end;
        std::size_t budget;
    };
    // The last two cases allow a budget of one byte, which forces the lines out to the spill file.
    // The others run with the normal budget and must give the same ledger.
    const Case cases[] = {{0, 0, 15, MotochoMemoryBudget}, {1, 0, 15, MotochoMemoryBudget},
                          {1, 0, 7, MotochoMemoryBudget},  {0, 3, 9, MotochoMemoryBudget},
                          {0, 0, 15, 1},                   {1, 0, 15, 1}};
    const auto file = [&](const Case& c, TMotochoRoad road) {
        return ledgerFile(*dm_, dir_.file(QStringLiteral("ledger.xml")), c.zeiKbn, c.start, c.end, road, c.budget);
    };
    // Taken before the first run, hidden entries included, so that a file left by any of the runs
    // shows up in the comparison at the end.
    const QStringList temp = QDir(SysDef.TEMP).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const Case& c : cases) {
        // The ledger made by the statements per account is the reference for the single pass and
        // for each of its runs with failing threads.
        const QByteArray expected = file(c, TMotochoRoad::Statements);
        // Keeps the comparison meaningful, as two files with hardly any lines would agree too
        // easily.
        EXPECT_GT(expected.count("<HJ00780S02>"), c.start == 0 && c.end == 15 ? 25 : 10);
        EXPECT_TRUE(file(c, TMotochoRoad::OneScan) == expected)
            << "tax mode " << c.zeiKbn << ", periods " << c.start << "-" << c.end << ", budget " << c.budget;
        // The journal's fetch, the writing or all of the helpers done in turn where their threads
        // cannot start.
        for (const int failing : {1, 2, 3, 1000}) {
            // With 1, 2 or 3 only the first starts fail, so some helpers run as threads and others
            // in turn. With 1000 none starts.
            const QByteArray inTurn = ledgerFile(*dm_, dir_.file(QStringLiteral("ledger.xml")), c.zeiKbn, c.start,
                                                 c.end, TMotochoRoad::OneScan, c.budget, failing);
            EXPECT_TRUE(inTurn == expected) << failing << " thread starts failing, tax mode " << c.zeiKbn
                                            << ", periods " << c.start << "-" << c.end << ", budget " << c.budget;
        }
    }
    EXPECT_EQ(QDir(SysDef.TEMP).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), temp)
        << "the spill leaves nothing behind";

    // Opening balances and summaries stay in place. An account with a balance but no lines must
    // still not be listed.
    exec("DELETE FROM SIWAKE");
    const QByteArray none = file(cases[1], TMotochoRoad::OneScan);
    EXPECT_TRUE(none == file(cases[1], TMotochoRoad::Statements));
    EXPECT_FALSE(none.contains("<HJ00780S01>"));
}

// The lines kept beyond the memory budget come back from their spill file merged in order with
// their texts whole, and the file is never seen in the folder; a folder that cannot take it is
// an error, not a short ledger.
TEST(LedgerLines, SpilledLinesComeBackInOrder) {
    testsupport::TempDir dir;
    // A fixed seed, so a failure comes back with the same lines on the next run.
    QRandomGenerator random(40);
    // Keeps the characters of a line's five texts beside it, so they stay available while the
    // sorter works and for the comparison afterwards.
    struct Owned {
        ledgerlines::Line line;
        std::string texts[5];
    };
    std::vector<Owned> lines(3000);
    // Uses three letters only, so short texts are often equal. The length may be 0, which brings
    // in empty texts as well.
    const auto text = [&](int longest) {
        std::string t(std::size_t(random.bounded(longest + 1)), 'x');
        for (char& c : t)
            c = char('a' + random.bounded(3));
        return t;
    };
    for (std::uint32_t i = 0; i < lines.size(); ++i) {
        ledgerlines::Line& l = lines[i].line;
        // The narrow ranges are deliberate: account, day, Kessan, SDayNum and SwkNo give 4 * 3 * 2
        // * 2 * 5 = 240 combinations for 3000 lines, so many lines tie on them and the remaining
        // fields must decide.
        l.Account = random.bounded(4);
        l.Seq = i;
        l.Day = random.bounded(3);
        l.Kessan = random.bounded(2);
        l.SDayNum = random.bounded(2);
        l.SwkNo = random.bounded(5);
        l.Taishaku = 1 + random.bounded(2);
        // Unique to each line, so it identifies the line when it comes back from the sorter.
        l.DNum = int(i);
        l.Amount = std::int64_t(random.bounded(1000000)) - 500000;
        l.Nulls = std::uint8_t(random.bounded(8) == 0 ? random.bounded(64) : 0);
        l.Source = std::uint8_t(random.bounded(2));
        // Half the codes get a trailing blank, which must survive the spill.
        lines[i].texts[0] = text(3) + (random.bounded(2) ? " " : "");
        for (int k = 1; k < 4; ++k)
            lines[i].texts[k] = text(k == 2 ? 400 : 30);
        lines[i].texts[4] = text(240);
    }
    for (Owned& o : lines) {
        o.line.SCode = o.texts[0];
        o.line.HName = o.texts[1];
        o.line.RKName = o.texts[2];
        o.line.RHName = o.texts[3];
        o.line.TekText = o.texts[4];
    }

    std::vector<const Owned*> expected;
    for (const Owned& o : lines)
        expected.push_back(&o);
    // compare() defines the expected order, so this checks that the sorter follows it, not that
    // the rule itself is right.
    std::sort(expected.begin(), expected.end(),
              [](const Owned* a, const Owned* b) { return ledgerlines::compare(a->line, b->line) < 0; });
    // The texts alone come to roughly 350 bytes a line, about a megabyte in all, so a budget of 64
    // KiB is exceeded many times over and several sorted parts have to be merged.
    ledgerlines::Sorter sorter(dir.path(), 64 * 1024);
    for (const Owned& o : lines)
        sorter.add(o.line);
    EXPECT_TRUE(sorter.spilled());
    // Looked at while the sorter still holds its spilled lines, which shows that the file has no
    // visible name even during use.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    ledgerlines::Line l;
    std::size_t n = 0;
    for (; sorter.next(l); ++n) {
        ASSERT_LT(n, expected.size());
        const Owned& e = *expected[n];
        // Stops at the first line out of place, since each one after it would probably differ too.
        ASSERT_EQ(l.DNum, e.line.DNum) << "line " << n;
        EXPECT_EQ(l.Amount, e.line.Amount);
        EXPECT_EQ(l.Nulls, e.line.Nulls);
        EXPECT_EQ(std::string(l.SCode), e.texts[0]);
        EXPECT_EQ(std::string(l.RKName), e.texts[2]);
        EXPECT_EQ(std::string(l.TekText), e.texts[4]);
    }
    // The loop alone would not notice lines lost at the end.
    EXPECT_EQ(n, lines.size());

    // With a budget of one byte the sorter has to spill, and the folder does not exist. The whole
    // loop is inside the check because the error may come from any of the calls to add.
    ledgerlines::Sorter nowhere(dir.file(QStringLiteral("missing")), 1);
    EXPECT_THROW(
        {
            for (const Owned& o : lines)
                nowhere.add(o.line);
        },
        EFileError);
}

// The order holds at the edges of what the sort's packed keys can tell apart: negative and very
// large numbers, nulls among them, section codes that differ only past their first bytes or in
// their trailing blanks, and more distinct section codes than a key has room for; kept in memory
// and spilled alike.
TEST(LedgerLines, TheOrderHoldsAtTheEdgesOfTheSortKeys) {
    testsupport::TempDir dir;
    QRandomGenerator random(46);
    // Reaches from the smallest to the largest 32-bit value, with a cluster around zero and
    // another just below and at 1 << 22 = 4194304.
    const std::int32_t numbers[] = {INT32_MIN, -5, -1, 0, 1, 2, 3, 4, 5, 6, (1 << 22) - 5, (1 << 22) - 4,
                                    (1 << 22) - 3, (1 << 22) - 2, (1 << 22), INT32_MAX};
    const auto pick = [&] { return numbers[random.bounded(int(std::size(numbers)))]; };
    // Has neighbours such as "A" and "A ", or "ABC" and "ABD", and bytes above 0x7F, which would
    // sort before the letters if taken as signed. The draw below relies on there being ten
    // entries.
    const std::string fewSections[] = {"", " ", "A", "A ", "AB", "ABC", "ABD", "AB\x01", "\xE9\x83\xA8", "\xFF"};
    struct Case {
        int lines;
        bool manySections; // a code of its own for every line
        std::size_t budget;
    };
    // In turn: few codes in memory, the same with a spill, and 140000 lines with very many codes
    // in 64 MiB of memory.
    for (const Case& c : {Case{4000, false, std::size_t(64) << 20}, Case{4000, false, 64 * 1024},
                          Case{140000, true, std::size_t(64) << 20}}) {
        SCOPED_TRACE(c.lines);
        std::vector<ledgerlines::Line> lines(std::size_t(c.lines));
        std::vector<std::string> codes(lines.size());
        for (std::uint32_t i = 0; i < lines.size(); ++i) {
            ledgerlines::Line& l = lines[i];
            l.Account = random.bounded(3);
            l.Seq = i;
            l.Day = random.bounded(2);
            l.Kessan = pick();
            l.SDayNum = pick();
            l.SwkNo = pick();
            l.Taishaku = 1 + random.bounded(2);
            l.DNum = std::int32_t(i);
            // A quarter of the lines get a random set of null marks, but never the one for the
            // day.
            l.Nulls = std::uint8_t(random.bounded(4) == 0 ? random.bounded(64) & ~ledgerlines::Line::NullDay : 0);
            l.Source = std::uint8_t(random.bounded(2));
            // Drawn from a million numbers, so nearly all of the 140000 codes differ, though a few
            // may repeat.
            codes[i] = c.manySections ? std::to_string(random.bounded(1000000)) : fewSections[random.bounded(10)];
        }
        for (std::size_t i = 0; i < lines.size(); ++i)
            lines[i].SCode = codes[i];
        ledgerlines::Sorter sorter(dir.path(), c.budget);
        for (const ledgerlines::Line& l : lines)
            sorter.add(l);
        // Only the case with 64 KiB may spill. This makes sure that both ways are really taken.
        EXPECT_EQ(sorter.spilled(), c.budget < 1024 * 1024);
        // Sorts a copy, so that the sorter is fed the lines in their original order.
        std::vector<ledgerlines::Line> expected = lines;
        std::sort(expected.begin(), expected.end(), [](const ledgerlines::Line& a, const ledgerlines::Line& b) {
            return ledgerlines::compare(a, b) < 0;
        });
        ledgerlines::Line l;
        std::size_t n = 0;
        for (; sorter.next(l); ++n) {
            ASSERT_LT(n, expected.size());
            ASSERT_EQ(l.DNum, expected[n].DNum) << "line " << n;
        }
        EXPECT_EQ(n, lines.size());
    }
}


TEST(LedgerSign, OneConventionPerAccount) {
    // Balances keep the statements' side rule; lines move the shown balance.
    struct Case {
        Integer dac, taishaku;
        qint64 line;
    };
    // Accounts of kind 1 and 2 rise with a debit, the others with a credit. A credit of 10 on a
    // deducted account of kind 2 gives -10, because its balance is shown negative and moves
    // further down.
    const Case cases[] = {{1, 1, 10}, {1, 2, -10}, {2, 1, 10}, {2, 2, -10}, {3, 1, -10},
                          {3, 2, 10}, {4, 1, -10}, {4, 2, 10}, {0, 1, -10}, {0, 2, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(fnMotochoFugou(10, c.dac, true, c.taishaku), Currency(c.line)) << c.dac << "/" << c.taishaku;
    // With the third argument false the amount is a balance: the deducted kinds 2 and 4 turn
    // negative and kind 3 keeps its sign.
    EXPECT_EQ(fnMotochoFugou(10, 2, false, 0), Currency(-10));
    EXPECT_EQ(fnMotochoFugou(10, 4, false, 1), Currency(-10));
    EXPECT_EQ(fnMotochoFugou(10, 3, false, 0), Currency(10));
    EXPECT_EQ(fnMotochoFugou(10, 1, true, 0), Currency(10)) << "a line of no side is kept";
}

} // namespace
