// The statement of changes in net assets: assignment lists, the working settings file, the
// equity-statement step and its sub-tree.
#include "SubtreeTestSupport.h"

#include "core/uAccFunction.h"
#include "export/ComDataExp.h"
#include "platform/codec/codec.h"
#include "platform/ini/IniFile.h"

using namespace subtreetest;

namespace {

using Settings = THojinZeiKabunusiSihonHendouKeisansyo;

// Runs the equity-statement settings and the step that turns statement rows into net-asset items
// against a small company database. SetUp stores statement lines, accounts, reasons and movements
// whose numbers the tests rely on; assignAll then builds both lists from them, gives each row an
// index and writes the working file. The step reads its choices and assignments from that file
// rather than from a settings object, so a test that expects items has to call assignAll before
// run. Later tests feed the items to the XML writer, break the lists or the assignments on
// purpose, and move the settings between the store and the working file.
class EquityTest : public CompanyDbTest {
protected:
    void SetUp() override {
        CompanyDbTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the inserts below would still run on a company that was not opened.
        if (HasFatalFailure())
            return;
        // Statement lines of the equity groups and their accounts.
        line(301, "3100", 0, "資本金");
        line(302, "3300", 0, "利益準備金");
        line(303, "3300", 5, "　 ");          // blank caption: an account lends its name
        line(304, "3340", 0, "繰越利益剰余金");
        line(305, "3340", 1, "");              // no named account at all: left out
        line(306, "3340", 2, "その他");
        // The spaces inside the caption are deliberate: the list is expected to hold 自己株式, without
        // them, and only that form can match a table entry by name in assignAll.
        line(307, "3400", 0, "自 己 株 式");
        line(399, "4100", 0, "売上高");        // outside the equity range
        account("K301", "資本金", 301, 1);
        account("K302", "利益準備金", 302, 1);
        account("K303a", "　", 303, 1);
        account("K303b", "別途 積立金", 303, 0); // not in use, still lends its name
        account("K304", "繰越利益剰余金", 304, 1);
        account("K305", " ", 305, 1);
        account("K306", "その他剰余金", 306, 1);
        account("K307", "自己株式", 307, 1);
        account("K399", "売上高", 399, 1);
        reason(1, 1, "新株の発行");
        reason(4, 4, "当期純利益");
        reason(5, 5, "剰余金の配当");
        // A reason without text: the list is expected to leave it out, so code 7 becomes the
        // fourth entry, at position 3.
        reason(6, 6, "");
        reason(7, 7, "自社独自の事由");
        // REC 4 gets no movement here. Its amount in the expected items comes from the net income
        // row instead, which is why the retained earnings show two reasons though only one is
        // stored.
        movement(5, "3340", 0, -300);
        movement(1, "3300", 0, 30);
        movement(7, "3400", 0, -50);
    }

    // The REC given here is what account() stores in EXT1_KS, so an account belongs to the line
    // whose number it is given. KGROUP and SUBREC together tell the lines of one group apart.
    void line(int rec, const char* kgroup, int subrec, const char* name) {
        exec("INSERT INTO EXTERKS (REC,KGROUP,SUBREC,KNAME1) VALUES (:R,:G,:S,:N)", [&](auto& q) {
            q.ParamByName("R").setInteger(rec);
            q.ParamByName("G").setString(kgroup);
            q.ParamByName("S").setInteger(subrec);
            q.ParamByName("N").setString(QString::fromUtf8(name));
        });
    }
    // USERCODE takes the same parameter as KCODE, and DAC is 3 for all accounts, so tests vary
    // only the name, the line and the in-use mark.
    void account(const char* kcode, const char* name, int ks, int use) {
        exec("INSERT INTO KAMOKUMST (KCODE,USERCODE,KNAME,DAC,USE,EXT1_KS) VALUES (:K,:K,:N,3,:U,:E)",
             [&](auto& q) {
                 q.ParamByName("K").setString(kcode);
                 q.ParamByName("N").setString(QString::fromUtf8(name));
                 q.ParamByName("U").setInteger(use);
                 q.ParamByName("E").setInteger(ks);
             });
    }
    void reason(int rec, int sortkey, const char* name) {
        exec("INSERT INTO KES_HENDOUKEISAN (REC,SORTKEY,JIYUU) VALUES (:R,:S,:J)", [&](auto& q) {
            q.ParamByName("R").setInteger(rec);
            q.ParamByName("S").setInteger(sortkey);
            q.ParamByName("J").setString(QString::fromUtf8(name));
        });
    }
    // REC names the reason, and GROUPM1 with SUBREC names the statement line the amount belongs
    // to.
    void movement(int rec, const char* group, int subrec, qint64 amount) {
        exec("INSERT INTO KES_HENDOUKAMOKU (REC,GROUPM1,SUBREC,KINGAKU) VALUES (:R,:G,:S,:K)", [&](auto& q) {
            q.ParamByName("R").setInteger(rec);
            q.ParamByName("G").setString(group);
            q.ParamByName("S").setInteger(subrec);
            // Currency values are integers scaled by four decimal places, so an amount of 30 is
            // passed as 300000 and reads back as 30.
            q.ParamByName("K").setCurrency(amount * 10000);
        });
    }

    // Assigns every listed row by name, the rows the tables do not know to the own item or
    // reason, and writes the working file with both switches.
    void assignAll(int statement = 1, int ledger = 1) {
        Settings s;
        // A failed ASSERT leaves only this helper, before the file is written; the calling test
        // carries on and then fails on its own checks.
        ASSERT_TRUE(s.fnSetKamokuList());
        ASSERT_TRUE(s.fnSetHendouJiyuuList());
        const auto assign = [](auto& rows, const auto& table) {
            for (THojinZeiWariateItem& r : rows) {
                // The last entry is set first and stays if no name matches. The loop does not stop
                // at a match, so among equal names the later entry would win.
                r.Index = Integer(table.size()) - 1;
                for (std::size_t i = 0; i < table.size(); ++i)
                    if (table[i] == r.ZNQ4Name)
                        r.Index = Integer(i);
            }
        };
        assign(s.SihonnobuItem, HendouKamokuNames);
        assign(s.HendouJiyuuItem, HendouJiyuuNames);
        // Must follow the assignment by name, which would otherwise overwrite it. Two rows sharing
        // one index is what lets the tests see the amounts of two lines added into one item.
        for (THojinZeiWariateItem& r : s.SihonnobuItem)
            if (r.ZNQ4Name == QStringLiteral("別途積立金"))
                r.Index = 5; // both 3300 lines into 利益準備金
        s.HendouKeisansyoSakusei = statement;
        s.MotochoSakusei = ledger;
        s.pcWriteIniFile();
    }

    // Statement rows: fixed lines 0..50 (the net income in StLine45), account rows after them,
    // keys in row order.
    struct Rows {
        // Account rows start at 51, so 60 rows leave room for nine calls of add, at 51 to 59. add
        // does not check this; a longer table needs a larger vector.
        std::vector<TBALANCE> rows = std::vector<TBALANCE>(60);
        std::vector<TQSORT> keys;
        void add(const char* group, qint64 opening, qint64 closing) {
            TBALANCE& r = rows[51 + keys.size()];
            r.KAMOKU.GROUPM1 = QString::fromLatin1(group);
            r.WNUM1 = opening;
            r.WNUM4 = closing;
            // The index is worked out before the key is appended, so it names the row just filled:
            // the first call fills row 51 and stores 51, the second 52.
            keys.push_back({QString::fromLatin1(group), Integer(51 + keys.size())});
        }
    };
    // The rows carry a group but no SUBREC, so lines of one group are told apart by their order:
    // the second 3340 row is expected to come out as その他, the second listed line of that group.
    // The retained earnings are made to agree with the reasons: 5000 - 300 + 800 = 5500.
    static Rows companyRows() {
        Rows r;
        r.rows[StatementLineTable.StLine45].WNUM4 = 800;
        r.add("3100", 1000, 1000);
        r.add("3300", 200, 300);
        r.add("3300", 50, 50);
        r.add("3340", 5000, 5500);
        r.add("3340", 10, 10);
        r.add("3400", -100, -150);
        r.add("4100", 0, 9999); // not an equity group
        return r;
    }

    // Sets both choices itself, so what a caller put in them has no effect; after the call they
    // hold what the step took from the working file. The result is 1 on success or
    // KabunusiSisanMismatch.
    Integer run(Rows& r, std::vector<THojinZeiKabunusiSisanItemValue>& items, Integer& statement,
                Integer& ledger) {
        statement = 1;
        ledger = 0;
        return fnKabunusiSisanSakusei(r.rows, r.keys, statement, ledger, items);
    }
};

TEST_F(EquityTest, AccountGroupsAndReasonsAreListedFromTheCompanyData) {
    Settings s;
    ASSERT_TRUE(s.fnSetKamokuList());
    ASSERT_TRUE(s.fnSetHendouJiyuuList());
    QStringList groups;
    for (const THojinZeiWariateItem& r : s.SihonnobuItem) {
        groups << r.ZNQ4Code + "/" + r.ZNQ4Code2 + "/" + r.ZNQ4Name + "/" + r.GCODE + "/" +
                      QString::number(r.SubRec) + "/" + QString::number(r.Index) + "/" + r.Item;
    }
    // Each text is code, running code, name, group, SUBREC, index and item. The code ends in the
    // SUBREC and the running code in the position within the group: SUBREC 5 of 3300 gives 33005
    // and 33002, as it is the second line listed. An index of -1 means not yet assigned.
    EXPECT_EQ(groups, QStringList({"31000/31001/資本金/3100/0/-1/", "33000/33001/利益準備金/3300/0/-1/",
                                   "33005/33002/別途積立金/3300/5/-1/",
                                   "33400/33401/繰越利益剰余金/3340/0/-1/",
                                   "33402/33402/その他/3340/2/-1/", "34000/34001/自己株式/3400/0/-1/"}))
        << "blank captions take an account's name; a group without one is left out and the "
           "running number of its KGROUP does not skip";
    QStringList reasons;
    for (const THojinZeiWariateItem& r : s.HendouJiyuuItem)
        reasons << r.ZNQ4Code + "/" + r.ZNQ4Name;
    EXPECT_EQ(reasons, QStringList({"1/新株の発行", "4/当期純利益", "5/剰余金の配当", "7/自社独自の事由"}));
    EXPECT_FALSE(dm_->IBTransactionDAT.Active()) << "the builders commit what they started";
}

TEST_F(EquityTest, WorkingFileRoundTripKeepsUnassignedKeysAndIgnoresUnknownTexts) {
    Settings s;
    ASSERT_TRUE(s.fnSetKamokuList());
    ASSERT_TRUE(s.fnSetHendouJiyuuList());
    EXPECT_EQ(Settings::IniFilePath(), QDir(SysDef.TEMP).filePath("OvRendo.ini"));

    // A missing file is no error: both switches fall back to 1 and the rows stay unassigned.
    s.pcReadIniFile(); // no file yet
    EXPECT_EQ(s.HendouKeisansyoSakusei, 1);
    EXPECT_EQ(s.MotochoSakusei, 1);
    for (const THojinZeiWariateItem& r : s.SihonnobuItem)
        EXPECT_EQ(r.Index, -1);

    {
        platform::IniFile ini(Settings::IniFilePath());
        ini.writeString(OvRendoSectionHendou, "SakuseiKubun", "x");
        // The number in the key is the row's code made of group and SUBREC, not its running code,
        // and the value is the text of the table entry rather than its index.
        ini.writeString(OvRendoSectionHendou, "HJ21_Kamoku_31000", "資本金");
        ini.writeString(OvRendoSectionHendou, "HJ21_Kamoku_33000", "知らない科目");
        ini.writeString(OvRendoSectionHendou, "HJ21_Jiyuu_7", "※※　独自事由　※※");
        ini.writeString(OvRendoSectionMotocho, "SakuseiKubun", "0");
        ASSERT_TRUE(ini.updateFile());
    }
    s.pcReadIniFile();
    EXPECT_EQ(s.HendouKeisansyoSakusei, 1) << "no number reads as 1";
    EXPECT_EQ(s.MotochoSakusei, 0);
    EXPECT_EQ(s.SihonnobuItem[0].Index, 0);
    EXPECT_EQ(s.SihonnobuItem[0].Item, QStringLiteral("資本金"));
    EXPECT_EQ(s.SihonnobuItem[1].Index, -1) << "a text of no table entry leaves the row unassigned";
    // Position 3 holds the reason with code 7, because the nameless reason 6 is not in the list.
    EXPECT_EQ(s.HendouJiyuuItem[3].Index, 14);

    s.HendouKeisansyoSakusei = 0;
    s.MotochoSakusei = 1;
    // Item and Index are made to disagree so that the value written shows which of the two counts.
    s.SihonnobuItem[0].Item = QStringLiteral("ignored");
    s.SihonnobuItem[0].Index = 2;
    s.pcWriteIniFile();
    const platform::IniFile after(Settings::IniFilePath());
    EXPECT_EQ(after.readString(OvRendoSectionHendou, "SakuseiKubun"), "0");
    EXPECT_EQ(after.readString(OvRendoSectionHendou, "HJ21_Kamoku_31000"), "資本準備金")
        << "the table's text at Index is written, not Item";
    EXPECT_EQ(after.readString(OvRendoSectionHendou, "HJ21_Kamoku_33000"), "知らない科目")
        << "an unassigned row leaves its earlier key alone";
    EXPECT_EQ(after.readString(OvRendoSectionMotocho, "SakuseiKubun"), "1");
    QFile raw(Settings::IniFilePath());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains(platform::codec::toCp932(QStringLiteral("資本準備金"))))
        << "the working file is in code page 932";
}

TEST_F(EquityTest, StepFillsItemsWithReasonsAndTheNetIncome) {
    assignAll(1, 0);
    Rows r = companyRows();
    std::vector<THojinZeiKabunusiSisanItemValue> items;
    Integer statement = 0, ledger = 0;
    ASSERT_EQ(run(r, items, statement, ledger), 1);
    EXPECT_EQ(statement, 1);
    EXPECT_EQ(ledger, 0) << "the stored ledger choice replaces the builder's";
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());

    QStringList got;
    for (const auto& e : items) {
        // The last five values go into one arg call, which replaces them in a single pass, so a
        // percent sign in a name could not be taken for a placeholder.
        QString s = QStringLiteral("%1|%2|%3|%4|%5|%6").arg(e.OUTPUT).arg(e.KAMOKU, e.VEMMER_KAMOKU, e.KISYUZAN,
                                                              e.KITYUUHENDOUGOKEI, e.KIMATUZAN);
        for (const auto& m : e.HENDOUJIYUU)
            s += "|" + m.JIYUU + "=" + m.KINGAKU + "(" + m.VEMMER_JIYUU + ")";
        got << s;
    }
    // The change is the sum of the movements, not closing less opening: 利益準備金 opens at 200 + 50 =
    // 250 and closes at 300 + 50 = 350, yet shows 30. For the retained earnings -300 + 800 gives
    // 500. The net income has no stored movement behind it, so its bracket is empty.
    EXPECT_EQ(got, QStringList({
                       "1|資本金|資本金|1000|0|1000",
                       // two lines of one item add up; the second has no reasons of its own
                       "1|利益準備金|別途積立金|250|30|350|新株の発行=30(新株の発行)",
                       // the period's net income goes to the reason of REC 4, once
                       "1|繰越利益剰余金|繰越利益剰余金|5000|500|5500|剰余金の配当=-300(剰余金の配当)"
                       "|当期純利益=800()",
                       "1|その他|その他|10|0|10",
                       "1|自己株式|自己株式|-100|-50|-150|自社独自の事由=-50(自社独自の事由)",
                   }));
}

TEST_F(EquityTest, ZeroItemsStayOutAndZeroFormatsDiffer) {
    assignAll();
    Rows r;
    r.add("3100", 0, 0);
    r.add("3300", 0, 700);
    std::vector<THojinZeiKabunusiSisanItemValue> items;
    Integer statement = 0, ledger = 0;
    ASSERT_EQ(run(r, items, statement, ledger), 1);
    // The all-zero item stays in the list and is only marked as not for output; it is the writer
    // that leaves it out, as the single ChangesNetAssetsItem below shows.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].OUTPUT);
    EXPECT_EQ(items[0].KISYUZAN, "0") << "an opening of 0 reads \"0\"";
    EXPECT_EQ(items[0].KIMATUZAN, "") << "a closing of 0 is empty";
    EXPECT_TRUE(items[1].OUTPUT);

    DataDoc d;
    writeStatementChangesNetAssets(d.doc, d.stack, items);
    const XmlElement* statementNode = d.data->child("StatementChangesNetAssets");
    ASSERT_TRUE(statementNode);
    EXPECT_EQ(childNames(statementNode), QStringList({"Select", "ChangesNetAssetsItem"}));
    EXPECT_EQ(childText(statementNode, "Select"), "1");
    const XmlElement* item = statementNode->child("ChangesNetAssetsItem");
    EXPECT_EQ(childNames(item),
              QStringList({"AccountList", "BalanceEndPreviousPeriod", "ChangesItemsDuringPeriod",
                           "BalanceEndCurrentPeriod"}));
    EXPECT_EQ(childText(item, "AccountList"), "利益準備金");
    EXPECT_EQ(childText(item, "BalanceEndPreviousPeriod"), "0");
    // Opening 0 and closing 700 would suggest 700, but only the stored movement of 30 counts.
    EXPECT_EQ(childText(item->child("ChangesItemsDuringPeriod"), "TotalChangesItemsDuringPeriod"), "30");
    EXPECT_EQ(childText(item, "BalanceEndCurrentPeriod"), "700");
}

TEST_F(EquityTest, MovementsAreWrittenAsChangesItems) {
    assignAll();
    Rows r = companyRows();
    std::vector<THojinZeiKabunusiSisanItemValue> items;
    Integer statement = 0, ledger = 0;
    ASSERT_EQ(run(r, items, statement, ledger), 1);
    DataDoc d;
    writeStatementChangesNetAssets(d.doc, d.stack, items);
    const auto entries = children(d.data->child("StatementChangesNetAssets"));
    // Select comes first, then five items: the six equity rows of companyRows less one, since both
    // 3300 rows share an item. The retained earnings are therefore at position 3.
    ASSERT_EQ(entries.size(), 6u);
    const XmlElement* retained = entries[3];
    EXPECT_EQ(childText(retained, "AccountList"), "繰越利益剰余金");
    const XmlElement* changes = retained->child("ChangesItemsDuringPeriod");
    EXPECT_EQ(childNames(changes),
              QStringList({"TotalChangesItemsDuringPeriod", "ChangesItem", "ChangesItem"}));
    const auto change = children(changes);
    // Position 0 holds the total and position 1 the dividend, so the net income, added after the
    // stored movements, is at 2.
    EXPECT_EQ(childText(change[2], "Reason"), "当期純利益");
    EXPECT_EQ(childText(change[2], "Amount"), "800");
}

TEST_F(EquityTest, StoredChoiceOffLeavesTheListEmpty) {
    assignAll(0, 1);
    Rows r = companyRows();
    // One element is put in beforehand so that a step that cleared or filled the list would be
    // noticed. Both switches also start opposite to the stored ones, which shows that the file's
    // values win.
    std::vector<THojinZeiKabunusiSisanItemValue> items(1);
    Integer statement = 1, ledger = 0;
    EXPECT_EQ(fnKabunusiSisanSakusei(r.rows, r.keys, statement, ledger, items), 1);
    EXPECT_EQ(statement, 0);
    EXPECT_EQ(ledger, 1);
    EXPECT_EQ(items.size(), 1u) << "the step ends before it touches the list";
}

TEST_F(EquityTest, UnassignedRowsOrReasonsStopWithTheMismatchResult) {
    Rows r = companyRows();
    std::vector<THojinZeiKabunusiSisanItemValue> items;
    Integer statement = 0, ledger = 0;

    // No working file: the statement is chosen (default) but nothing is assigned.
    EXPECT_EQ(run(r, items, statement, ledger), KabunusiSisanMismatch);
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());

    // Every account assigned, one reason cleared.
    assignAll();
    {
        platform::IniFile ini(Settings::IniFilePath());
        // assignAll has just written a key for every row, so this leaves exactly one reason
        // without an assignment. The next assignAll writes the key again, which keeps the last
        // case independent of this one.
        ini.deleteKey(OvRendoSectionHendou, "HJ21_Jiyuu_5");
        ASSERT_TRUE(ini.updateFile());
    }
    EXPECT_EQ(run(r, items, statement, ledger), KabunusiSisanMismatch);

    // A statement line the equity list does not hold.
    assignAll();
    // 3150 lies among the equity groups, but SetUp stores no line for it, so the row has no entry
    // to be assigned through.
    r.add("3150", 1, 1);
    EXPECT_EQ(run(r, items, statement, ledger), KabunusiSisanMismatch);
}

TEST_F(EquityTest, MoreGroupsThanTheListHoldsStopWithTheMismatchResult) {
    // One line more than the limit overflows the list by itself, whatever SetUp added. Each line
    // has its own SUBREC and a named account, so none is left out for want of a name.
    for (int i = 0; i < Settings::MaxSihonnobuItems + 1; ++i) {
        line(1000 + i, "3500", 10 + i, "評価差額");
        account(qPrintable(QStringLiteral("E%1").arg(i)), "評価差額", 1000 + i, 1);
    }
    countRollbacks();
    const int before = rollbacks();
    Settings s;
    EXPECT_FALSE(s.fnSetKamokuList());
    EXPECT_EQ(s.LastListError(), Settings::TListError::Overflow);
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());
    EXPECT_EQ(rollbacks(), before + 1) << "the failed list's transaction is rolled back, not committed";
    ASSERT_FALSE(messages_->texts.isEmpty());
    EXPECT_TRUE(messages_->texts.last().startsWith(QStringLiteral("例外エラー\r")));

    Rows r = companyRows();
    std::vector<THojinZeiKabunusiSisanItemValue> items;
    Integer statement = 0, ledger = 0;
    // An overflowing list ends in the mismatch result, whereas a database error while reading a
    // list is expected to throw, as the next test checks.
    EXPECT_EQ(run(r, items, statement, ledger), KabunusiSisanMismatch);
}

TEST_F(EquityTest, UnreadableReasonListIsAFailureNotAMismatch) {
    exec("DROP TABLE KES_HENDOUKEISAN");
    Settings s;
    EXPECT_FALSE(s.fnSetHendouJiyuuList());
    EXPECT_EQ(s.LastListError(), Settings::TListError::Database);
    ASSERT_FALSE(messages_->texts.isEmpty());
    EXPECT_TRUE(messages_->texts.last().startsWith(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r")));

    Rows r = companyRows();
    std::vector<THojinZeiKabunusiSisanItemValue> items;
    Integer statement = 0, ledger = 0;
    try {
        // The result is not looked at, because the step must leave by the exception. FAIL is
        // reached only if it returns, and an exception of another type passes the handler and
        // fails the test.
        run(r, items, statement, ledger);
        FAIL() << "expected an export error";
    } catch (const EDataExportError& e) {
        EXPECT_EQ(e.ErrorCode(), DataExportCode::Summary);
        EXPECT_FALSE(e.IsInformation());
    }
}

TEST_F(EquityTest, SettingsMoveBetweenTheStoreAndTheWorkingFile) {
    // Older data keep the settings in the branch master: they move into the store once.
    exec("INSERT INTO SISETUMST (SCODE,SNAME,XSTR7) VALUES (' ','本社',:X)", [](auto& q) {
        q.ParamByName("X").setString(QStringLiteral("[HJ_株主資本等変動計算書]\nSakuseiKubun=0\n"
                                                    "HJ21_Kamoku_31000=資本金\n"));
    });
    pcOvRendoIniFromStore();
    Settings s;
    ASSERT_TRUE(s.fnSetKamokuList());
    s.pcReadIniFile();
    EXPECT_EQ(s.HendouKeisansyoSakusei, 0);
    EXPECT_EQ(s.SihonnobuItem[0].Index, 0);
    QVariant stored;
    ReadAccRegBlob("Ovren連動", "設定情報", "メモ", stored);
    // The text went in with bare line feeds and is expected in the store with CR LF.
    EXPECT_TRUE(stored.toString().contains("HJ21_Kamoku_31000=資本金\r\n"));

    // The export's choices go back into the store; the old place stays empty.
    s.HendouKeisansyoSakusei = 1;
    // 0 differs from the default of 1, so reading it back at the end proves that it came from the
    // store and not from a missing file.
    s.MotochoSakusei = 0;
    s.pcWriteIniFile();
    pcOvRendoIniToStore();
    // Without the working file the values read below can only have come through the store. Had the
    // branch master's text been used again, the statement switch would read 0 instead of 1.
    QFile::remove(Settings::IniFilePath());
    pcOvRendoIniFromStore();
    // No lists are built for this object, so only the two switches are of interest.
    Settings again;
    again.pcReadIniFile();
    EXPECT_EQ(again.HendouKeisansyoSakusei, 1);
    EXPECT_EQ(again.MotochoSakusei, 0);
}

// With the temporary folder full, the working file keeps the operator's choice, and the failure is
// reported: a silently emptied file would make the next export write the statement turned off.
TEST_F(EquityTest, AWorkingFileThatCannotBeWrittenKeepsTheOperatorsChoice) {
    const QString before = QStringLiteral("[HJ_株主資本等変動計算書]\r\nSakuseiKubun=0\r\n");
    {
        QFile f(Settings::IniFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(platform::codec::toCp932(before));
    }
    // The stored settings are larger than the limit, the database file smaller: only the working
    // file meets the limit.
    const qint64 database = QFileInfo(dm_->IBDatabaseDAT.DatabaseName).size();
    ASSERT_GT(database, 0);
    QString stored = before;
    // Each round adds 204 characters, all ASCII and so one byte each in code page 932. The text
    // ends at least 1 MiB above the database size, while the limit below is only 512 KiB above it,
    // so the write must fail partway.
    while (stored.size() < database + (1 << 20))
        stored += QStringLiteral("; ") + QString(200, QLatin1Char('x')) + QStringLiteral("\r\n");
    WriteAccRegBlob("Ovren連動", "設定情報", "メモ", stored);
    {
        // The limit object lives only in this block, so the checks after it run without the limit.
        const testsupport::FileSizeLimit full(quint64(database) + (1 << 19));
        EXPECT_THROW(pcOvRendoIniFromStore(), std::runtime_error);
    }
    QFile f(Settings::IniFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), platform::codec::toCp932(before));
    // Hidden files are listed too, so a partly written temporary file left beside the working file
    // would fail the test.
    EXPECT_EQ(QDir(SysDef.TEMP).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("OvRendo.ini")});
}

} // namespace
