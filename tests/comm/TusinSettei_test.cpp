// The communication settings dialog on a company database: loading the ID, saving on close,
// cancelling, and the cloud-share modes with the area choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "DataModule_company_fixture.h"
#include "comm/z5DataTusin.h"
#include "comm/z5TusinSettei.h"
#include "controls/xEdit.h"
#include "controls/xMaskEdit.h"
#include "controls/xRadioButton.h"

namespace {

// Opens the settings dialog on rows that SetUp inserts and checks what each way of closing it
// writes back. A modal opening blocks the test, so `whenShown` first queues a step for the event
// loop, then the dialog is opened, and the step has to end in a click that closes it. CloudSetTest
// works with the company data closed and puts a hook in place of the data selection, which answers
// from the fixture's fields. Its tests therefore connect again before they read the database.
class TusinSetteiTest : public dmtest::CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.IBPATHDAT = dataDir;
        SysDef.DataSeigenNasi = 1;
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, SHOUGOU, "
                               "WEB_HOLDER, PASWORD, CLOUD_LINE) VALUES (1, 1, 1, 2026, '2026-04-01', "
                               "'2027-03-31', '2026-04-01', 99, '東西商事', 'abcd1234efgh', 'PW01', 0)"));
        // The cash book has its own table with its own ID, so a test can tell from the text shown
        // which of the two tables was read.
        execDat(QStringLiteral("INSERT INTO TUSIN_ID (REC, HOLDER, PASWORD) VALUES (1, 'cash0000book', 'CB1')"));
    }
    void TearDown() override {
        // The hook is static and may hold a lambda that points to this fixture, so it must be
        // cleared before the fixture goes; a later test would otherwise call into a destroyed
        // object.
        TfrmTusinSettei::SetSentakuHook(nullptr);
        CompanyFixture::TearDown();
    }
    // The column name goes into the SQL text as it is. A NULL comes back as an empty string, the
    // same as an empty value.
    QString accdef(const char* column) {
        return datValue(QStringLiteral("SELECT %1 FROM ACCDEF1 WHERE REC=1").arg(QLatin1String(column))).toString();
    }
    // Runs AStep once the modal dialog is up.
    static void whenShown(const std::function<void(TfrmTusinSettei&)>& AStep) {
        // With a delay of 0 the step runs as soon as an event loop turns, which is the modal
        // dialog's own. AStep is copied because whenShown has returned by then; locals that a step
        // captures by reference must live until the dialog call returns.
        QTimer::singleShot(0, [AStep] {
            auto* d = dynamic_cast<TfrmTusinSettei*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            AStep(*d);
        });
    }
    std::string shown() const {
        QStringList out;
        for (const auto& b : messages.boxes) out << MessageText(b);
        return out.join(QStringLiteral(" | ")).toStdString();
    }
    // Freed by the test, before the data module goes.
    static std::unique_ptr<TfrmTusinSettei> dialog() {
        // The unique_ptr owns the dialog, so the dialog must not delete itself when it closes.
        auto d = std::make_unique<TfrmTusinSettei>();
        d->ManualFree = true;
        return d;
    }
    // setText does not move the focus, so whatever the dialog does on leaving an edit is not set
    // off here.
    static void type(TfrmTusinSettei& d, const QString& id, const QString& password) {
        d.txtConID->setText(id);
        d.txtConPasswd->setText(password);
    }
};

TEST_F(TusinSetteiTest, StoredIdIsShownWithDashesOnlyWhenTwelveCharactersRemain) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"abcd1234efgh", "abcd-1234-efgh"},
                 {"abcd 1234\u3000efgh", "abcd-1234-efgh"},
                 {"abcd1234efg", "--"},
                 {"abcd1234efghi", "--"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        execDat(QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='%1' WHERE REC=1").arg(QString::fromUtf8(c.stored)));
        TfrmTusinSettei d;
        d.SetProcType(1);
        d.SetPrepare(true);
        EXPECT_EQ(QString::fromUtf8(c.shown), d.txtConID->text());
        EXPECT_EQ(QStringLiteral("PW01"), d.txtConPasswd->text());
    }
}

// F12 saves and ESC does not. The 14 characters typed lose their two dashes, so 12 are stored, and
// AccInf follows the database. The second dialog starts from the values the first one saved.
TEST_F(TusinSetteiTest, CloseSavesTheIdWithoutDashesAndEscChangesNothing) {
    auto d = dialog();
    d->SetOptions({QStringLiteral("SyoriType=1")});
    whenShown([](TfrmTusinSettei& s) {
        type(s, QStringLiteral("wxyz-9876-5432"), QStringLiteral("NEW9"));
        s.F12->click();
    });
    d->ShowDisplay(istShowModal);
    EXPECT_EQ(QStringLiteral("wxyz98765432"), accdef("WEB_HOLDER"));
    EXPECT_EQ(QStringLiteral("NEW9"), accdef("PASWORD"));
    EXPECT_EQ(QStringLiteral("wxyz98765432"), AccInf.WEB_HOLDER);
    EXPECT_TRUE(messages.boxes.isEmpty()) << shown();

    d = dialog();
    d->SetOptions({QStringLiteral("SyoriType=1")});
    whenShown([](TfrmTusinSettei& s) {
        type(s, QStringLiteral("zzzz-0000-1111"), QStringLiteral("X"));
        s.ESC->click();
    });
    d->ShowDisplay(istShowModal);
    EXPECT_EQ(QStringLiteral("wxyz98765432"), accdef("WEB_HOLDER"));
    EXPECT_EQ(QStringLiteral("NEW9"), accdef("PASWORD"));
}

TEST_F(TusinSetteiTest, ClosingWithAnEmptyIdAsksButHasAlreadySaved) {
    auto d = dialog();
    d->SetProcType(1);
    bool stillOpen = false;
    QString savedMeanwhile;
    // No for the first F12 and Yes for the second. The first leaves the dialog open, so the step
    // can look at the database in between and find the ID already emptied.
    messages.answers = {mrNo, mrYes};
    whenShown([&](TfrmTusinSettei& s) {
        type(s, QString(), QStringLiteral("PW01"));
        s.F12->click();
        stillOpen = s.isVisible();
        savedMeanwhile = accdef("WEB_HOLDER");
        s.F12->click();
    });
    d->ShowDisplay(istShowModal);
    EXPECT_TRUE(stillOpen) << shown();
    EXPECT_EQ(QString(), savedMeanwhile);
    ASSERT_EQ(2, messages.boxes.size());
    EXPECT_TRUE(MessageText(messages.boxes[0]).contains(QStringLiteral("通信設定を終了しますか？")));
}

TEST_F(TusinSetteiTest, AModelessOpeningLoadsBeforeItCanSave) {
    auto d = dialog();
    d->SetOptions({QStringLiteral("SyoriType=3")});
    // A modeless opening returns at once, so no queued step is needed. Nothing is typed before
    // F12: had the dialog not loaded its fields, the save would wipe the stored ID and password.
    EXPECT_EQ(1, d->ShowDisplay(istShow));
    EXPECT_EQ(QStringLiteral("abcd-1234-efgh"), d->txtConID->text());
    d->F12->click();
    EXPECT_EQ(QStringLiteral("abcd1234efgh"), accdef("WEB_HOLDER"));
    EXPECT_EQ(QStringLiteral("PW01"), accdef("PASWORD"));
}

TEST_F(TusinSetteiTest, CashBookModeUsesItsOwnTable) {
    auto d = dialog();
    d->SetOptions({QStringLiteral("SyoriType=2")});
    QString loaded;
    whenShown([&](TfrmTusinSettei& s) {
        loaded = s.txtConID->text();
        EXPECT_EQ(QStringLiteral("現金出納帳通信設定"), s.windowTitle());
        type(s, QStringLiteral("cash-1111-2222"), QStringLiteral("CB2"));
        s.F12->click();
    });
    d->ShowDisplay(istShowModal);
    EXPECT_EQ(QStringLiteral("cash-0000-book"), loaded);
    EXPECT_EQ(QVariant(QStringLiteral("cash11112222")), datValue(QStringLiteral("SELECT HOLDER FROM TUSIN_ID WHERE REC=1")));
    EXPECT_EQ(QVariant(QStringLiteral("CB2")), datValue(QStringLiteral("SELECT PASWORD FROM TUSIN_ID WHERE REC=1")));
    // The ID of the company data stays as it was; mode 2 writes to TUSIN_ID and to the second
    // entry of WEB_HOLDER2.
    EXPECT_EQ(QStringLiteral("abcd1234efgh"), accdef("WEB_HOLDER"));
    EXPECT_EQ(QStringLiteral("cash11112222"), AccInf.WEB_HOLDER2[1]);
}

class CloudSetTest : public TusinSetteiTest {
protected:
    void SetUp() override {
        TusinSetteiTest::SetUp();
        // The data-selection dialog asks with no company data open.
        ASSERT_TRUE(dm->fnAccDatDisConnected(dataDir, false, false, false));
        // Stands in for the selection dialog: it notes the mode and fills in the form's result. A
        // chosenLine of 0 means that nothing was chosen, and an empty chosenName that the area
        // holds no data.
        TfrmTusinSettei::SetSentakuHook([this](TfmDataTusin& f, Integer mode) {
            choices.append(mode);
            f.FSentaku = chosenLine > 0;
            f.FiLine = chosenLine;
            f.FShogou = chosenName;
        });
        box = dialog();
    }
    void TearDown() override {
        // The dialog goes first, while the data module still exists.
        box.reset();
        TusinSetteiTest::TearDown();
    }
    // Changes the stored data while the dialog's caller has it closed.
    void update(const QString& sql) {
        // Opens the data, changes it and closes it again, so that Cloud_Set still finds no company
        // data open.
        ASSERT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false));
        execDat(sql);
        ASSERT_TRUE(dm->fnAccDatDisConnected(dataDir, false, false, false));
    }
    Integer chosenLine = 0;
    QString chosenName;
    QList<Integer> choices;
    std::unique_ptr<TfrmTusinSettei> box;
};

TEST_F(CloudSetTest, ChoosingAnEmptyAreaStoresItAndReportsItEmpty) {
        // Area 3 with no name, so the dialog must report it empty through Kara().
        chosenLine = 3;
    whenShown([](TfrmTusinSettei& s) {
        EXPECT_EQ(QStringLiteral("クラウドシェア設定"), s.windowTitle());
        EXPECT_TRUE(s.RadioButton2->isChecked());
        s.RadioButton1->setChecked(true);
        type(s, QStringLiteral("abcd-1234-efgh"), QStringLiteral("PW01"));
        // Choosing an area is enough to store it and close the dialog; the step needs no F12.
        s.btnKyouyu->click();
    });
    EXPECT_EQ(0, box->Cloud_Set(dataDir));
    EXPECT_EQ(QList<Integer>{5}, choices);
    EXPECT_EQ(3, box->CLOUD_LINE());
    EXPECT_TRUE(box->Kara());
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected()) << "the dialog leaves no data open";
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false));
    EXPECT_EQ(QStringLiteral("3"), accdef("CLOUD_LINE"));
    EXPECT_TRUE(messages.boxes.isEmpty()) << shown();
}

// The three clicks fail one after another: cloud use not selected, ID too short, password blank. A
// single space counts as no password. The empty `choices` shows that the selection was never
// reached.
TEST_F(CloudSetTest, TheAreaButtonRefusesUntilUseIdAndPasswordAreGiven) {
        chosenLine = 2;
    whenShown([](TfrmTusinSettei& s) {
        s.btnKyouyu->click(); // "do not use" is selected
        s.RadioButton1->setChecked(true);
        type(s, QStringLiteral("abcd-12"), QStringLiteral("PW01"));
        s.btnKyouyu->click();
        type(s, QStringLiteral("abcd-1234-efgh"), QStringLiteral(" "));
        s.btnKyouyu->click();
        s.ESC->click();
    });
    // 9 is the result of a cancelled dialog, against 0 when the settings were stored.
    EXPECT_EQ(9, box->Cloud_Set(dataDir));
    EXPECT_TRUE(choices.isEmpty());
    QStringList texts;
    for (const auto& b : messages.boxes) texts << MessageText(b);
    ASSERT_GE(texts.size(), 3) << shown();
    EXPECT_EQ(QStringLiteral("「クラウドシェアを利用する」を選択してください。"), texts[0]);
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("通信ＩＤを設定する場合は")));
    EXPECT_EQ(QStringLiteral("「パスワード」が入力されていません。"), texts[2]);
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false));
    EXPECT_EQ(QStringLiteral("0"), accdef("CLOUD_LINE"));
}

TEST_F(CloudSetTest, CancelKeepsEverythingAndLeavingCloudSharingAsksFirst) {
    update(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4 WHERE REC=1"));
        whenShown([](TfrmTusinSettei& s) {
        EXPECT_TRUE(s.RadioButton1->isChecked());
        EXPECT_EQ(QStringLiteral("領域選択：　　 No. 4"), s.Label5->text());
        type(s, QStringLiteral("qqqq-1234-efgh"), QStringLiteral("ZZ"));
        // Leaving the edit with another ID drops the area.
        QFocusEvent left(QEvent::FocusOut);
        QApplication::sendEvent(s.txtConID, &left);
        EXPECT_EQ(QStringLiteral("領域選択：　　 No. --"), s.Label5->text());
        s.ESC->click();
    });
    EXPECT_EQ(9, box->Cloud_Set(dataDir));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false));
    EXPECT_EQ(QStringLiteral("4"), accdef("CLOUD_LINE"));
    EXPECT_EQ(QStringLiteral("abcd1234efgh"), accdef("WEB_HOLDER"));
    EXPECT_EQ(QStringLiteral("PW01"), accdef("PASWORD"));
    ASSERT_TRUE(dm->fnAccDatDisConnected(dataDir, false, false, false));

    // Leaving cloud sharing: No keeps the dialog open, Yes stores area 0.
    messages.answers = {mrNo, mrYes};
    bool openAfterNo = false;
    // The same dialog object is opened a second time and has to load the stored values again,
    // after the cancelled changes. Each F12 asks once, which makes two boxes.
    whenShown([&](TfrmTusinSettei& s) {
        s.RadioButton2->setChecked(true);
        s.F12->click();
        openAfterNo = s.isVisible();
        s.F12->click();
    });
    EXPECT_EQ(0, box->Cloud_Set(dataDir));
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(0, box->CLOUD_LINE());
    EXPECT_TRUE(box->Kara());
    ASSERT_EQ(2, messages.boxes.size());
    EXPECT_EQ(QStringLiteral("クラウドシェアを解除します。よろしいですか？"), MessageText(messages.boxes[0]));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false));
    EXPECT_EQ(QStringLiteral("0"), accdef("CLOUD_LINE"));
}

TEST_F(CloudSetTest, AnEmptyPathIsRefusedWithoutOpening) {
    // No step is queued, as the call must return 1 before a dialog opens; an open one would wait
    // here with nothing to close it.
    EXPECT_EQ(1, box->Cloud_Set(QString()));
    EXPECT_TRUE(messages.boxes.isEmpty()) << shown();
}

} // namespace
