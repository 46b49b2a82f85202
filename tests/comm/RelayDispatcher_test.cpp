// The relay dispatcher's preconditions for each kind of work, and the comparison of the data in
// use with a relay slot before a cash-book or master send.
#include <gtest/gtest.h>

#include "CommreqSupport.h"
#include "DataModule_company_fixture.h"
#include "ServiceReplies.h"
#include "TestServers.h"
#include "comm/z5DataTusin.h"
#include "comm/z5HikakuMess2.h"

namespace {

using commtest::Slot;
using commtest::slot;

// Each case sets the kind of work in FProcType, calls ShowDisplay and judges by the result, the
// last message and the number of requests how far the dispatcher went. The service is a local
// HTTPS responder that returns a prepared slot list. The comparison test skips the list: it fills
// the form's slot fields by hand and calls Chukei_SousinHikaku directly. Much of the input is
// program-wide state, such as AccInf and pub_fnMenuQuery, so resetData() has to run before every
// case.
class RelayDispatcherTest : public dmtest::CompanyFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, because dataDir and execDat below rely on what it sets up.
        CompanyFixture::SetUp();
        SysDef.IBPATHDAT = dataDir;
        SysDef.SERIAL = QStringLiteral("SER123");
        SysDef.NengoSwitch = 0;
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU) VALUES (1, '東西商事')"));
        form = std::make_unique<TfmDataTusin>();
        commreqtest::pointAtService(*form, service);
        resetData();
    }
    void TearDown() override {
        // The hook is global and would otherwise reach into the next test. The form is destroyed
        // before the base fixture takes down the company data.
        pub_fnMenuQuery = nullptr;
        form.reset();
        CompanyFixture::TearDown();
    }
    // Sets a state that passes the early checks, so that each row of the table spoils just one
    // thing. Unused answers are cleared too, or one left from an earlier row would answer the next
    // row's question.
    void resetData() {
        AccInf.SHOUGOU = QStringLiteral("東西商事");
        AccInf.KISHU = EncodeDate(2026, 4, 1);
        AccInf.KIMATU = EncodeDate(2027, 3, 31);
        AccInf.WEB_HOLDER = QStringLiteral("ID001");
        AccInf.PASWORD = QStringLiteral("pw01");
        // Index 1 holds the cash-book ID and password, which are separate from the main WEB_HOLDER
        // and PASWORD.
        AccInf.WEB_HOLDER2[1] = QStringLiteral("CASH01");
        AccInf.PASWORD2[1] = QStringLiteral("cpw9");
        AccInf.CLOUD_LINE = 0;
        AccInf.GassanDataKbn = 0;
        AppType = mqatSA;
        pub_fnMenuQuery = nullptr;
        messages.boxes.clear();
        messages.answers.clear();
    }
    // The relay list: slot i (0..2) holding the named data of the period start.
    void relayList(const QList<Slot>& AEntries) {
        // The reply is built once and captured by value, so every request gets the same list
        // whatever it asks.
        const QByteArray reply = commtest::slotListReply("000", AEntries, false);
        service.setHandler([reply](const QByteArray&) { return reply; });
    }
    // A slot that holds the data in use exactly as the cash-book side knows it.
    static Slot same(const QByteArray& folder) {
        Slot s = slot(folder, QStringLiteral("東西商事"));
        // This equals PASWORD2[1], not PASWORD, because a cash-book comparison uses the cash-book
        // password.
        s.password = "cpw9";
        return s;
    }

    commtest::HttpsResponder service;
    std::unique_ptr<TfmDataTusin> form;
};

TEST_F(RelayDispatcherTest, PreconditionsStopBeforeAnyTransfer) {
    Slot master = same("/03");
    // listAsked tells whether the refusal comes before or after the service is contacted. Most
    // refusals give -1, but the automatic receive without an ID and the receive with nothing to
    // fetch give 0.
    const struct {
        const char* name;
        Integer kind;
        std::function<void()> setup;
        Integer result;
        QString message;
        bool listAsked;
    } cases[] = {
        {"cloud data refuses a relay receive", 2, [] { AccInf.CLOUD_LINE = 3; }, -1,
         QStringLiteral("クラウドシェアデータでデータ受信は実行できません。"), false},
        {"no communication ID", 1, [] { AccInf.WEB_HOLDER = QStringLiteral(" "); }, -1,
         QStringLiteral("通信IDが設定されてません。"), false},
        {"no communication password", 2, [] { AccInf.PASWORD.clear(); }, -1,
         QStringLiteral("パスワードが設定されてません。"), false},
        {"other screens are open", 3, [] { pub_fnMenuQuery = [](Integer, const QString&) { return 1; }; }, -1,
         QStringLiteral("現在メニュー以外の画面を表示中なので、データ通信処理は行えません。"), false},
        {"no cash-book ID, automatic receive", 6, [] { AccInf.WEB_HOLDER2[1].clear(); }, 0,
         QStringLiteral("通信IDが設定されてません。"), false},
        {"consolidated data, cash-book send", 3, [] { AccInf.GassanDataKbn = 1; }, -1,
         QStringLiteral("合算データのため、現金出納帳の送信処理は行えません。"), false},
        {"consolidated data, cash-book receive", 4, [] { AccInf.GassanDataKbn = 2; }, -1,
         QStringLiteral("合算データのため、現金出納帳の受信処理は行えません。"), false},
        {"the send is declined", 3, [this] { messages.answers = {mrNo}; }, -1,
         QStringLiteral("中継サーバーにデータを送信します。"), false},
        {"unreceived master data of the same period", 3, [this, master] {
             // The yes gets past the send question, so that the refusal comes from the third slot
             // of the list and not from the user.
             messages.answers = {mrYes};
             relayList({Slot{}, Slot{}, master});
         }, -1, QStringLiteral("中継サーバーに未受信の全データが存在しますので送信できません。"), true},
        {"master send over unreceived cash-book data", 5, [this] {
             messages.answers = {mrYes};
             relayList({same("/01")});
         }, -1, QStringLiteral("受信処理を行ってから、マスター送信して下さい。"), true},
        {"cash-book receive of empty slots", 10, [this] { relayList({same("/01")}); }, 0,
         QStringLiteral("受信データがありません。"), true},
        {"cash-book receive with another password", 4, [this] {
             // Only the password differs from the data in use, so name and period cannot be what
             // stops the receive.
             Slot s = same("/01");
             s.password = "other";
             relayList({s});
         }, -1, QStringLiteral("パスワードが違います。"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetData();
        c.setup();
        // The responder keeps its requests across the rows, so only the growth since this point
        // belongs to the current row.
        const qsizetype before = service.requests().size();
        form->FProcType = c.kind;
        EXPECT_EQ(c.result, form->ShowDisplay(istShowModal));
        ASSERT_FALSE(messages.boxes.isEmpty());
        EXPECT_TRUE(messages.lastText().contains(c.message)) << messages.lastText().toStdString();
        EXPECT_EQ(c.listAsked, service.requests().size() > before);
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(RelayDispatcherTest, AFailedCashBookSendIsNeverReportedAsFinished) {
    for (const Integer kind : {3, 5}) { // the two roads of the dispatcher
        SCOPED_TRACE(kind);
        resetData();
        messages.answers = {mrYes};
        // An empty list holds no unreceived data, so the dispatcher gets past its checks and on to
        // the upload.
        relayList({}); // the relay's FTP address is nowhere, so the upload fails
        form->FProcType = kind;
        EXPECT_EQ(0, form->ShowDisplay(istShowModal));
        ASSERT_FALSE(messages.boxes.isEmpty());
        // Every box is searched, not just the last, because a false success message could be
        // followed by another one.
        for (const auto& box : messages.boxes)
            EXPECT_FALSE(MessageText(box).contains(QStringLiteral("送信処理が終了しました。"))) << MessageText(box).toStdString();
    }
}

TEST_F(RelayDispatcherTest, ComparisonBeforeASendAsksOnlyAboutWhatDiffers) {
    // Index 1 is filled as if slot 1 had been read from the service. The period strings carry a
    // time of 00:00, which has to compare equal to the plain dates in AccInf.
    form->Data_Name[1] = QStringLiteral("東西商事");
    form->Pas_Word[1] = QStringLiteral("cpw9");
    form->Sta_Kikan[1] = QStringLiteral("2026/04/01 00:00");
    form->End_Kikan[1] = QStringLiteral("2027/03/31 00:00");
    // The result is 2 when nothing differs, 1 when something differs and the user agrees, and -1
    // when the user declines.
    EXPECT_EQ(2, form->Chukei_SousinHikaku(1));
    EXPECT_TRUE(messages.boxes.isEmpty());

    // Only the password: a plain question.
    form->Pas_Word[1] = QStringLiteral("old");
    // The answers are used in order: no makes the first call return -1, yes makes the second
    // return 1.
    messages.answers = {mrNo, mrYes};
    EXPECT_EQ(-1, form->Chukei_SousinHikaku(1));
    EXPECT_EQ(1, form->Chukei_SousinHikaku(1));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("パスワードが違います。")));
    EXPECT_EQ(mtConfirmation, messages.boxes.last().DlgType);

    // Trade name and period: the box with both groups, one under the other, and no password line.
    form->Pas_Word[1] = QStringLiteral("cpw9");
    // With the password equal again, name and period are the only differences, which brings up the
    // larger box instead of the plain question.
    form->Data_Name[1] = QStringLiteral("南北商事");
    form->Sta_Kikan[1] = QStringLiteral("2025/04/01 00:00");
    form->End_Kikan[1] = QStringLiteral("2026/03/31 00:00");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // One call answers one dialog, so it is armed anew in each round before the comparison
        // blocks.
        commreqtest::answerModal([yes](QWidget* w) {
            auto* box = dynamic_cast<TfmHikakuMess2*>(w);
            ASSERT_NE(nullptr, box);
            EXPECT_TRUE(box->Label3->isHidden());
            EXPECT_EQ(QStringLiteral("中継サーバーの商号：　南北商事"), box->Label6->text());
            EXPECT_EQ(QStringLiteral("現在利用中の会計期間　：　2026/04/01 ～ 2027/03/31"), box->Label8->text());
            // The slot's 2025/04/01 00:00 is shown without its time.
            EXPECT_EQ(QStringLiteral("中継サーバーの会計期間：　2025/04/01 ～ 2026/03/31"), box->Label9->text());
            EXPECT_EQ(box->Label6->y() + box->Label6->height() + 2, box->Label7->y()) << "no gap between the groups";
            (yes ? box->Button1 : box->Button2)->click();
        });
        EXPECT_EQ(yes ? 1 : -1, form->Chukei_SousinHikaku(1));
    }
}

} // namespace
