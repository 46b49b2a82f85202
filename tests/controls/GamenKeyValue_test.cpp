// Saved screen values on a fresh definition database: the row key, the cut of long texts, one row
// per operator and key, operator 0, clearing, and a failing save.
#include <gtest/gtest.h>

#include "../core/DataModule_company_fixture.h"
#include "controls/uAccClasses_gamenvalue.h"

namespace {

// Drives the save, restore and clear calls of TGamenKeyValue and then reads STYLECOLOR directly,
// so that what is stored is judged apart from what the class returns. `stored` looks at operator
// 10010 alone, while `rows` counts across all operators, which is how a stray or duplicate row
// shows up. The last test makes inserts fail by a trigger and watches the message boxes and the
// state of the definition transaction.
class GamenKeyValue : public dmtest::CompanyFixture {
protected:
    QString stored(const QString& key) {
        return defValue(QStringLiteral("SELECT SSTR FROM STYLECOLOR WHERE OPCODE=10010 AND STYLENAME='%1'")
                            .arg(key))
            .toString();
    }
    int rows() { return defValue(QStringLiteral("SELECT COUNT(*) FROM STYLECOLOR")).toInt(); }
};

TEST_F(GamenKeyValue, SaveUpdateAndRestoreUnderTheFormsKey) {
    TGamenKeyValue v;
    EXPECT_TRUE(v.ValueFukugen(QStringLiteral("DataSentakuPrintDlg")).isEmpty()); // no row yet
    // Blanks are trimmed at both ends, half-width in front and full-width behind, while the
    // carriage return inside the text stays.
    v.ValueHozon(QStringLiteral("DataSentakuPrintDlg"), QStringLiteral("  Orientation=1\rCopies=2　"));
    EXPECT_EQ(QStringLiteral("020-DATASENTAKUPRINTDLG"), v.RecordID());
    EXPECT_EQ(QStringLiteral("Orientation=1\rCopies=2"), stored(QStringLiteral("020-DATASENTAKUPRINTDLG")));
    EXPECT_EQ(-1, defValue(QStringLiteral("SELECT LINECOLOR1 FROM STYLECOLOR")).toInt());
    // The same key again must overwrite the row, not add a second one.
    v.ValueHozon(QStringLiteral("DataSentakuPrintDlg"), QStringLiteral("Orientation=2"));
    EXPECT_EQ(1, rows());
    EXPECT_EQ(QStringLiteral("Orientation=2"), v.ValueFukugen(QStringLiteral("DataSentakuPrintDlg")));
    EXPECT_TRUE(v.ItemValue().isEmpty()); // a restore empties the last saved text
}

TEST_F(GamenKeyValue, KeysAreCutTo40CharactersAndTextsTo1024) {
    TGamenKeyValue v;
    // The prefix "020-" takes 4 of the 40 characters, which leaves 36 for the name: the A's fit
    // exactly and BCDEFG falls away.
    const QString longName = QStringLiteral("A").repeated(36) + QStringLiteral("BCDEFG");
    EXPECT_EQ(QStringLiteral("020-") + QStringLiteral("A").repeated(36), v.MakeKey(longName));
    // Two forms whose keys agree in the first 40 characters share one row.
    v.ValueHozon(longName, QStringLiteral("one"));
    v.ValueHozon(QStringLiteral("A").repeated(36) + QStringLiteral("XYZ"), QStringLiteral("two"));
    EXPECT_EQ(1, rows());
    // 1030 characters: the first 1024 end in a full-width blank, which the second trim takes.
    const QString text = QStringLiteral("あ").repeated(1023) + QStringLiteral("　いうえおかき");
    ASSERT_EQ(1030, text.size());
    v.ValueHozon(QStringLiteral("Long"), text);
    EXPECT_EQ(QStringLiteral("あ").repeated(1023), stored(QStringLiteral("020-LONG")));
    // The object keeps the text as it was stored, after the cut and both trims.
    EXPECT_EQ(QStringLiteral("あ").repeated(1023), v.ItemValue());
}

TEST_F(GamenKeyValue, OperatorZeroReadsAndWritesNothing) {
    SysDef.OPCODE = 0;
    TGamenKeyValue v;
    v.ValueHozon(QStringLiteral("Dlg"), QStringLiteral("x"));
    EXPECT_EQ(0, rows());
    EXPECT_TRUE(v.ValueFukugen(QStringLiteral("Dlg")).isEmpty());
    TGamenKeyValue named;
    named.ValueHozon(QString(), QStringLiteral("x")); // no identifier: nothing either
    EXPECT_EQ(0, rows());
}

TEST_F(GamenKeyValue, ClearRecordDeletesOnlyTheOperatorsScreenValues) {
    def({"INSERT INTO STYLECOLOR(OPCODE,STYLENAME,SSTR) VALUES(10010,'REPORTCOLOR1','c')",
         "INSERT INTO STYLECOLOR(OPCODE,STYLENAME,SSTR) VALUES(10020,'020-DLG','other')"});
    TGamenKeyValue v;
    v.ValueHozon(QStringLiteral("Dlg"), QStringLiteral("mine"));
    v.ClearRecord();
    // Three rows stood before the clear: two of operator 10010 and one of 10020. An absent row
    // reads as empty text below, so this count is what proves the deletion.
    EXPECT_EQ(2, rows());
    EXPECT_TRUE(stored(QStringLiteral("020-DLG")).isEmpty());
    EXPECT_EQ(QStringLiteral("c"), stored(QStringLiteral("REPORTCOLOR1")));
}

TEST_F(GamenKeyValue, FailingSaveIsReportedAlsoInsideTheCallersTransaction) {
    def({"CREATE EXCEPTION E_NO_STYLE 'kept'",
         "CREATE TRIGGER STYLECOLOR_NO FOR STYLECOLOR BEFORE INSERT AS BEGIN EXCEPTION E_NO_STYLE; END"});
    TGamenKeyValue v;
    v.ValueHozon(QStringLiteral("Dlg"), QStringLiteral("x"));
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("画面値の保存に失敗しました。")));
    // The save had to start its own transaction here, so it also ends it after the failure.
    EXPECT_FALSE(dm->IBTransactionDEF.Active());

    dm->IBTransactionDEF.StartTransaction();
    v.ValueHozon(QStringLiteral("Dlg"), QStringLiteral("x"));
    EXPECT_EQ(2, messages.boxes.size());
    EXPECT_TRUE(dm->IBTransactionDEF.Active()); // left to its owner
    // The test started this transaction, so the test must end it.
    dm->IBTransactionDEF.Rollback();
}

} // namespace
