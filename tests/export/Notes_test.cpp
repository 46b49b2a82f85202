// The notes linkage store: template, stored values, lists per output, value texts, the notes step
// and the ListNotesNonConsolidated sub-tree.
#include "SubtreeTestSupport.h"

#include <QSet>

#include "core/uAccFunction.h"
#include "export/ComDataExp.h"

using namespace subtreetest;

namespace {

// Puts rows into the notes table of a company database copied for each test, then checks what the
// notes code makes of them. Rows must be stored before Init, which loads those of one FRENDO_ID
// into a list whose make-up depends on the output kind; OutputValue then turns each record into
// text. The export tests go one step further: fnChukiSakusei fills the list, provided
// chooseLinkageTemplate ran first, and writeListNotesNonConsolidated hangs it under DATA.
// Positions come from the template, so a test names an item by key and not by number.
class NotesTest : public CompanyDbTest {
protected:
    // Inserts one raw row, in a transaction that exec commits, so a later Init can see it. Nothing
    // is checked against the template here, which lets a test store unknown keys or rows of
    // another FRENDO_ID.
    void store(int rendo, const QString& key, const QString& type, const QString& value, int row = 0) {
        exec("INSERT INTO KESSAN_CHUKIHYO_RENDO (FRENDO_ID,FXBRL_KEY,FROW_NO,FTYPE,FVALUE) "
             "VALUES (:R,:K,:N,:T,:V)",
             [&](auto& q) {
                 q.ParamByName("R").setInteger(rendo);
                 q.ParamByName("K").setString(key);
                 q.ParamByName("N").setInteger(row);
                 q.ParamByName("T").setString(type);
                 q.ParamByName("V").setString(value);
             });
    }
    // Linear search by key; gives the template's own RowNo, or -1 for a key the template lacks.
    static int rowOf(const QString& key) {
        for (const TChukihyoRendoRec& r : ChukihyoTemplate())
            if (r.Key == key)
                return r.RowNo;
        return -1;
    }
    // Takes type and row number from the template, so the stored row agrees with it. The key must
    // exist there: the -1 of rowOf would become a huge index. The lookup also relies on RowNo
    // being equal to the record's position in the template.
    void storeKey(const QString& key, const QString& value) {
        const TChukihyoRendoRec& r = ChukihyoTemplate()[std::size_t(rowOf(key))];
        store(1, key, r.ValType, value, r.RowNo);
    }
    static QStringList keys(const TChukihyoRendoIO& io) {
        QStringList r;
        for (Integer i = 0; i < io.ChukiCount(); ++i)
            r << io.ChukiRec(i).Key;
        return r;
    }
    void chooseLinkageTemplate() {
        QVariant v = ChukiRendoTemplateText;
        WriteAccReg("法人決算書", "個別注記表テンプレート", "文字", v);
    }

    // The day number of 31 March 2025.
    const QString march31 = QString::number(EncodeDate(2025, 3, 31), 'f', 0);
};

TEST(NotesTemplate, TreeIdentifiersLevelsAndKeys) {
    const auto& t = ChukihyoTemplate();
    EXPECT_EQ(t[0].ID, "ID-0");
    EXPECT_EQ(t[0].PID, "");
    EXPECT_EQ(t[12].ID, "ID-0-2-5-2-1");
    EXPECT_EQ(t[31].ID, "ID-0-3-10-1-2");
    // The parent is two rows up, so a parent cannot be taken to be the row just before its child.
    EXPECT_EQ(t[31].PID, t[29].ID);
    EXPECT_EQ(t[130].ID, "ID-0-5-4-3");
    EXPECT_EQ(t[131].ID, "ID-0-5-4-3-2") << "the children of ID-0-5-4-3 are numbered from 2";
    EXPECT_EQ(t[132].ID, "ID-0-5-4-3-3");
    EXPECT_EQ(t[140].ID, "ID-0-5-4-3-4");
    EXPECT_EQ(t[141].PID, t[140].ID);
    QSet<QString> seenKeys, seenIds;
    for (const TChukihyoRendoRec& r : t) {
        // The level follows from the identifier: ID-0 has one hyphen and is level 0, ID-0-5-4-3
        // has four and is level 3.
        EXPECT_EQ(r.NodeLv1, r.ID.count('-') - 1) << r.Key.toStdString();
        // rowOf stops at the first match, so a repeated key would make the later row unreachable.
        EXPECT_FALSE(seenKeys.contains(r.Key)) << r.Key.toStdString();
        EXPECT_FALSE(seenIds.contains(r.ID)) << r.ID.toStdString();
        seenKeys.insert(r.Key);
        seenIds.insert(r.ID);
    }
    EXPECT_EQ(t[167].Key, "TransactionAmount");
    // NodeLv2 is a level of its own beside NodeLv1; the written XML puts this item at the third
    // level below the notes.
    EXPECT_EQ(t[167].NodeLv2, 3);
}

TEST(NotesFloatText, GeneralFormOfNumbers) {
    // The cases sit on both sides of each switch to exponent form: 0.00001 stays plain while
    // 0.000001 becomes 1E-6, and a 15-digit whole number stays plain while 1e15 becomes 1E15. One
    // third shows the cut at 15 significant digits.
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"}, {0, "0"}, {-3, "-3"}, {0.1, "0.1"}, {100, "100"}, {0.00001, "0.00001"},
        {0.000001, "1E-6"}, {1e15, "1E15"}, {123456789012345.0, "123456789012345"}, {1.5e20, "1.5E20"},
        {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(fnFloatToStrGeneral(v), QString::fromLatin1(text)) << v;
}

TEST_F(NotesTest, LinkageListHoldsEachStoredItemWithTheHeadingsItNeeds) {
    storeKey("NotesGoingConcernAssumption", "一行目\r\n二行目\r\n");
    storeKey("DepreciationTangibleAssets", "1234567.5");
    storeKey("MonetaryReceivablesPayablesAffiliatesAmount", "abc");
    storeKey("RecordDateCashDividend", march31);
    storeKey("RatioVotingRightsOwnedCompanyTotalVotingRightsOwnedAllShareholdersRelatedParty", "12.5");
    storeKey("TransactionAmount", "-500");
    // Two rows that must not reach the list: a key the template does not know, and a known key
    // stored under FRENDO_ID 2 while Init asks for 1.
    store(1, "NoSuchItem", "文字", "x", 5);
    store(2, "NotesMaterialSubsequentEvents", "文字", "other kind", 174);

    TChukihyoRendoIO io;
    ASSERT_TRUE(io.Init(1, mqotRendoFile));
    EXPECT_EQ(keys(io), QStringList({
                            "NotesGoingConcernAssumption",
                            "DepreciationTangibleAssets", // level 1 alone: NoteBalanceSheet stays out
                            "MonetaryReceivablesPayablesAffiliatesDetails",
                            "MonetaryReceivablesPayablesAffiliatesAmount",
                            "RecordDateCashDividend",
                            "BreakdownRelatedPartyTransactions",
                            "RatioVotingRightsOwnedCompanyTotalVotingRightsOwnedAllShareholdersRelatedParty",
                            "TransactionAmountTransactionType",
                            "ItemsTransactions",
                            "TransactionAmount",
                        }));
    EXPECT_EQ(io.ChukiRec(2).Value, "") << "a heading brought in for its child has no value";
    QStringList values;
    for (Integer i = 0; i < io.ChukiCount(); ++i)
        values << io.OutputValue(io.ChukiRec(i));
    // 1234567.5 lies exactly halfway, and rounding half up or half to even both give 1234568, so
    // this value does not pin down how ties are rounded.
    EXPECT_EQ(values, QStringList({"一行目\r\n二行目\r\n", "1234568", "", "0", "2025-03-31", "", "12.5", "",
                                   "", "-500"}))
        << "amounts rounded, dates yyyy-mm-dd, ratios in the general form, no number counts 0";
    // Init only reads, yet it must end its transaction before it returns.
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());
}

TEST_F(NotesTest, DisplayAndFileTexts) {
    storeKey("DepreciationTangibleAssets", "1234567.5");
    storeKey("NumberSharesIssuanceNewOrdinaryShares-P", "12000");
    storeKey("RecordDateCashDividend", march31);
    storeKey("RatioVotingRightsOwnedCompanyTotalVotingRightsOwnedAllShareholdersRelatedParty", "12.5");
    TChukihyoRendoIO io;
    ASSERT_TRUE(io.Init(1, mqotDisplay));
    EXPECT_EQ(io.ChukiCount(), ChukihyoTemplateCount - 1) << "the display list is the template without its root";
    // The display list lacks the root, which is template row 0, so template row n stands at list
    // index n - 1.
    const auto text = [&](const char* key) { return io.OutputValue(io.ChukiRec(rowOf(key) - 1)); };
    EXPECT_EQ(text("DepreciationTangibleAssets"), "1,234,568円");
    EXPECT_EQ(text("NumberSharesIssuanceNewOrdinaryShares-P"), "12,000株");
    EXPECT_EQ(text("RecordDateCashDividend"), "令和 7年 3月 31日");
    EXPECT_EQ(text("RatioVotingRightsOwnedCompanyTotalVotingRightsOwnedAllShareholdersRelatedParty"), "12.5％");
    EXPECT_EQ(text("NotesGoingConcernAssumption"), "");

    // A second Init on the same object replaces the display list with the file list.
    ASSERT_TRUE(io.Init(1, mqotFile));
    EXPECT_EQ(io.ChukiRec(0).Key, "ListNotesNonConsolidated") << "file lists bring in every ancestor";
    // Takes effect on the list already loaded, since the date is put into words only when
    // OutputValue is called; no new Init is needed. 令和 7年 then reads 2025年.
    io.setPrintOutSeireki(true);
    // The file list holds only the stored items and their ancestors, so the n - 1 rule of the
    // display list does not apply and the position is looked up.
    const int date = int(keys(io).indexOf("RecordDateCashDividend"));
    ASSERT_GE(date, 0);
    EXPECT_EQ(io.OutputValue(io.ChukiRec(date)), "2025年 3月 31日");
}

TEST_F(NotesTest, StoredListRoundTripAndShareCountCheck) {
    TChukihyoRendoIO io;
    ASSERT_TRUE(io.Init(1, mqotDisplay));
    // Changes a copy of the record and hands it back through the setter. This touches only the
    // list in memory; the table changes with UpdateChukihyoList.
    const auto set = [&](const char* key, const QString& v) {
        const Integer i = rowOf(key) - 1;
        TChukihyoRendoRec r = io.ChukiRec(i);
        r.Value = v;
        io.ChukihyoRecSetter(i, r);
    };
    set("NumberSharesIssuanceNewOrdinaryShares-P", "1000");
    set("NumberSharesIncreasedDuringPeriodIssuanceNewOrdinaryShares", "200");
    set("NumberSharesDecreasedDuringPeriodIssuanceNewOrdinaryShares", "100");
    set("NumberSharesIssuanceNewOrdinaryShares", "1000");
    set("NotesGoingConcernAssumption", "ある'引用'と\"記号\"");
    ASSERT_TRUE(io.UpdateChukihyoList());

    QString message;
    // 1000 at the start + 200 - 100 gives 1100, but 1000 was entered as the closing count, so the
    // check fails.
    EXPECT_FALSE(io.IsCalcKomokuCheck(70, message));
    EXPECT_EQ(message, "当期末株式数（発行済普通株式）が不正です。（当期末株式数＝前期末株式数＋当期増加株式数－当期減少株式数）");
    set("NumberSharesIssuanceNewOrdinaryShares", "1100");
    EXPECT_TRUE(io.IsCalcKomokuCheck(70, message));
    // A number with no check behind it answers true and still fills the message, so a caller must
    // decide by the result and not by whether there is a message.
    EXPECT_TRUE(io.IsCalcKomokuCheck(1, message));
    EXPECT_EQ(message, "検査項目が特定できませんでした。");

    TChukihyoRendoIO back;
    ASSERT_TRUE(back.Init(1, mqotRendoFile));
    // Items come back in template order, although the going-concern note was set last, and the
    // items left without a value are absent.
    EXPECT_EQ(keys(back), QStringList({"NotesGoingConcernAssumption", "NumberSharesIssuanceNewOrdinaryShares-P",
                                       "NumberSharesIncreasedDuringPeriodIssuanceNewOrdinaryShares",
                                       "NumberSharesDecreasedDuringPeriodIssuanceNewOrdinaryShares",
                                       "NumberSharesIssuanceNewOrdinaryShares"}));
    EXPECT_EQ(back.ChukiRec(0).Value, "ある'引用'と\"記号\"");
    EXPECT_EQ(back.ChukiRec(4).Value, "1000") << "the stored list is what was written, not later changes";
}

TEST_F(NotesTest, StepWritesTheNotesAtTheirLevelsOnlyForTheLinkageTemplate) {
    storeKey("NotesGoingConcernAssumption", "一行目\r\n二行目\r\n");
    storeKey("MonetaryReceivablesPayablesAffiliatesAmount", "2500");
    storeKey("RecordDateCashDividend", march31);
    storeKey("TransactionAmount", "300");

    TChukihyoRendoIO io;
    QString templateText;
    // Having no linkage template is not a failure: the step answers 1, just as it does when there
    // are notes to write.
    EXPECT_EQ(fnChukiSakusei(templateText, io), 1);
    EXPECT_EQ(templateText, " ") << "an unset template reads as one blank";
    EXPECT_EQ(io.ChukiCount(), 0) << "no linkage template: no notes";

    chooseLinkageTemplate();
    EXPECT_EQ(fnChukiSakusei(templateText, io), 1);
    EXPECT_EQ(templateText, ChukiRendoTemplateText);

    DataDoc d;
    QStringList lines;
    writeListNotesNonConsolidated(d.doc, d.stack, io, lines);
    const XmlElement* notes = d.data->child("ListNotesNonConsolidated");
    ASSERT_TRUE(notes);
    EXPECT_EQ(childNames(notes), QStringList({"NotesGoingConcernAssumption",
                                              "MonetaryReceivablesPayablesAffiliatesDetails", "RecordDateCashDividend"}))
        << "level-1 items stand side by side";
    const auto going = children(notes->child("NotesGoingConcernAssumption"));
    // Text values are split at CR LF into one Line each, and the closing CR LF adds no empty third
    // Line.
    ASSERT_EQ(going.size(), 2u);
    EXPECT_EQ(going[0]->name(), "Line");
    EXPECT_EQ(going[0]->text(), "一行目");
    EXPECT_EQ(going[1]->text(), "二行目");
    const XmlElement* details = notes->child("MonetaryReceivablesPayablesAffiliatesDetails");
    EXPECT_EQ(childNames(details), QStringList({"MonetaryReceivablesPayablesAffiliatesAmount"}));
    EXPECT_EQ(childText(details->child("MonetaryReceivablesPayablesAffiliatesAmount"), "Line"), "2500\r\n")
        << "a value other than text is one Line with CR LF after each line";
    // Level-2 items go into the element of the latest level-1 item, level 3 into the latest level 2.
    const XmlElement* date = notes->child("RecordDateCashDividend");
    // The dividend date is the latest level-1 item when the two level-2 headings of
    // TransactionAmount arrive, so they land inside it, after its own Line.
    EXPECT_EQ(childNames(date), QStringList({"Line", "TransactionAmountTransactionType", "ItemsTransactions"}));
    EXPECT_EQ(childText(date, "Line"), "2025-03-31\r\n");
    EXPECT_EQ(childText(date->child("ItemsTransactions")->child("TransactionAmount"), "Line"), "300\r\n");
}

TEST_F(NotesTest, ItemWithoutAnElementAtItsParentLevelStaysInTheNotes) {
    storeKey("TransactionAmount", "300");
    chooseLinkageTemplate();
    TChukihyoRendoIO io;
    QString templateText;
    fnChukiSakusei(templateText, io);

    // An earlier statement left its elements in the stack.
    DataDoc d;
    d.stack.set(1, d.doc.fnXmlNewChildNode(d.data, "BalanceSheet", {}, {}));
    // Filled so that a writer trusting leftover entries would hang the level-2 headings under
    // Assets. With no level-1 item in the list, they must go directly into the notes element.
    d.stack.set(2, d.doc.fnXmlNewChildNode(d.stack.at(1), "Assets", {}, {}));
    QStringList lines;
    writeListNotesNonConsolidated(d.doc, d.stack, io, lines);
    EXPECT_TRUE(children(d.data->child("BalanceSheet")->child("Assets")).empty());
    const XmlElement* notes = d.data->child("ListNotesNonConsolidated");
    EXPECT_EQ(childNames(notes), QStringList({"TransactionAmountTransactionType", "ItemsTransactions"}));
    EXPECT_EQ(childText(notes->child("ItemsTransactions")->child("TransactionAmount"), "Line"), "300\r\n");
}

TEST_F(NotesTest, UnreadableStoreEndsTheExportWithAFailure) {
    // Needed for the step below to fail: without the linkage template it gives an empty list and
    // answers 1.
    chooseLinkageTemplate();
    exec("DROP TABLE KESSAN_CHUKIHYO_RENDO");
    TChukihyoRendoIO io;
    EXPECT_FALSE(io.Init(1, mqotRendoFile));
    EXPECT_FALSE(io.LoadErrorText().isEmpty());
    // The failed read must also give up its transaction.
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());
    QString templateText;
    try {
        // Init reports the unreadable table by returning false; the export step turns that into an
        // exception that counts as an error, not as information.
        fnChukiSakusei(templateText, io);
        FAIL() << "expected an export error";
    } catch (const EDataExportError& e) {
        EXPECT_EQ(e.ErrorCode(), DataExportCode::Summary);
        EXPECT_FALSE(e.IsInformation());
    }
}

} // namespace
