// The requests that move no file: the delete of a slot's data, the share flag of a cloud slot and
// the start of a cloud slot's use, against the local HTTPS responder.
#include <gtest/gtest.h>

#include "CommreqSupport.h"
#include "DataModule_company_fixture.h"
#include "ServiceReplies.h"
#include "TestServers.h"
#include "comm/z5DataTusin.h"
#include "comm/z5TusinSetteiPas.h"
#include "controls/xAnimeProgressDialog.h"

namespace {

using commtest::statusReply;
using commtest::timeReply;

// The fixture gives every value that goes into a request line a fixed content, so that the tests
// can compare whole lines instead of fragments. The form runs in the test's thread, while the
// responder answers from a thread of its own and keeps what it received for request().
class ServiceRequestsTest : public dmtest::CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.IBPATHDAT = dataDir;
        SysDef.SERIAL = QStringLiteral("SER123");
        AccInf.WEB_HOLDER = QStringLiteral("ID001");
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU) VALUES (1, '東西商事')"));
        execDat(QStringLiteral("UPDATE ACCVERSION SET MAJOR=17, MINOR1=2, MINOR2=0 WHERE REC=1"));
        form = std::make_unique<TfmDataTusin>();
        commreqtest::pointAtService(*form, service);
        // Both names are set with their padding already written as %3d. The expected request lines
        // repeat them character for character, so the form must pass them on as they are; encoding
        // them again would turn the percent sign into %25.
        form->fOpName = QStringLiteral("N3lhbWFkYQ%3d%3d");
        form->fPcName = QStringLiteral("UEMtMDc%3d");
    }
    void TearDown() override {
        // The form goes first, while the company data set up by the base fixture still exists.
        form.reset();
        CompanyFixture::TearDown();
    }
    // The latest request in full, or an empty array when none arrived. The responder records a
    // request before it answers, so a call that has received its reply finds its own request here.
    QByteArray request() const {
        const QList<QByteArray> r = service.requests();
        return r.isEmpty() ? QByteArray() : r.last();
    }
    // Every request is answered with this reply from now on.
    void answer(const QByteArray& reply) {
        // The reply is captured by value because the handler runs later, in the responder's
        // thread, when the argument of answer() is gone. A handler also takes precedence over
        // queued replies.
        service.setHandler([reply](const QByteArray&) { return reply; });
    }
    // Cuts the request at its first line end; with no request recorded the result is an empty
    // string.
    QString requestLine() const { return QString::fromLatin1(request().left(request().indexOf("\r\n"))); }

    commtest::HttpsResponder service;
    std::unique_ptr<TfmDataTusin> form;
};

// The status decides both the result and the message: 000 is silent success, 920 has a text of its
// own, and 731 is shown as a general error with its number. The slot is passed here as the service
// counts it, so 10 goes out as fSname=10.
TEST_F(ServiceRequestsTest, ShareFlagAnswersByStatusAndNamesTheSlotInTwoDigits) {
    const struct {
        QByteArray status;
        bool result;
        QString message;
    } cases[] = {
        {"000", true, QString()},
        {"920", false, QStringLiteral("サーバーに接続出来ません、通信IDを確認して下さい。")},
        {"731", false, QStringLiteral("サーバーエラー(731)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.constData());
        // Without this the box count below would include those of the previous case.
        messages.boxes.clear();
        answer(statusReply(c.status));
        EXPECT_EQ(c.result, form->Cloud_ShareKousin(10, 2));
        EXPECT_EQ(QStringLiteral("GET /request.php?Scode=1731&sSno=SER123&sFName=ID001&fSname=10&fShare=2"
                                 "&fOpName=N3lhbWFkYQ%3d%3d&fPcName=UEMtMDc%3d HTTP/1.0"),
                  requestLine());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.boxes.isEmpty());
        } else {
            ASSERT_EQ(1, messages.boxes.size());
            EXPECT_EQ(mtError, messages.boxes.first().DlgType);
            EXPECT_TRUE(messages.lastText().contains(c.message)) << messages.lastText().toStdString();
        }
        // The client lives only for one call; it has to be gone after a refused status just as
        // after success.
        EXPECT_EQ(nullptr, form->IdTCPClient);
    }
    // A one-digit slot is padded, 1 becoming 01, while the share value beside it stays a single
    // digit.
    form->Cloud_ShareKousin(1, 1);
    EXPECT_TRUE(requestLine().contains(QStringLiteral("&fSname=01&fShare=1&")));
}

// A status is answered with a box, but a connection that fails leaves the call as an exception,
// without a box. The client must still be released on that way out.
TEST_F(ServiceRequestsTest, ShareFlagLeavesALostConnectionToTheCaller) {
    form->FService.CAFile.clear(); // the responder is then not trusted
    EXPECT_THROW(form->Cloud_ShareKousin(3, 1), std::exception);
    EXPECT_EQ(nullptr, form->IdTCPClient);
    EXPECT_TRUE(messages.boxes.isEmpty());
}

// The time is on the fifth line of the reply and the status on the sixth. The slot is not an
// argument here: it comes from AccInf.CLOUD_LINE, so 4 is sent as fSname=04.
TEST_F(ServiceRequestsTest, UseStartStoresTheServiceTimeAsTheCloudTime) {
    AccInf.CLOUD_LINE = 4;
    answer(timeReply("2026/07/08 09:10:11", "000"));
    ASSERT_TRUE(form->Cloud_SiyouKaisi());
    EXPECT_EQ(QStringLiteral("GET /request.php?Scode=1834&sSno=SER123&sFName=ID001&fSname=04"
                             "&fOpName=N3lhbWFkYQ%3d%3d&fPcName=UEMtMDc%3d HTTP/1.0"),
              requestLine());
    // The responder goes on listening for up to 200 ms after the empty line, so a surplus one sent
    // by the form would be part of the recorded request and fail this check.
    EXPECT_TRUE(request().endsWith("Connection: Close\r\n\r\n")) << "no extra empty line";
    EXPECT_EQ(QStringLiteral("2026/07/08 09:10:11"), form->sWHizuke);
    // The same moment is kept twice: as the service's text in sWHizuke and as a real date and time
    // in the company's row.
    EXPECT_EQ(QDateTime(QDate(2026, 7, 8), QTime(9, 10, 11)),
              datValue(QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1")).toDateTime());
    EXPECT_TRUE(messages.boxes.isEmpty());
    EXPECT_EQ(nullptr, form->IdTCPClient);
}

// Three replies fail for different reasons: a refusing status beside a good time, a good status
// beside an unreadable time, and a reply cut off after the time. Each must end in false with
// exactly one box.
TEST_F(ServiceRequestsTest, UseStartFailuresAreShownAndAnswerFalse) {
    AccInf.CLOUD_LINE = 4;
    const struct {
        QByteArray reply;
        bool result;
        QString message;
    } cases[] = {
        {timeReply("2026/07/08 09:10:11", "834"), false,
         QStringLiteral("完了処理サーバーエラー(834)")},
        {timeReply("not a time at all"), false, QStringLiteral("受信完了処理エラー")},
        // The reply ends before its status line.
        {QByteArray("HTTP/1.1 200 OK\r\na\r\nb\r\nc\r\n") + commtest::field(7, "2026/07/08 09:10:11") + "\r\n", false,
         QStringLiteral("受信完了処理エラー")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        messages.boxes.clear();
        answer(c.reply);
        EXPECT_EQ(c.result, form->Cloud_SiyouKaisi());
        ASSERT_EQ(1, messages.boxes.size());
        EXPECT_TRUE(messages.lastText().contains(c.message)) << messages.lastText().toStdString();
    }
    // SetUp inserts the row without a CLOUD_TIME, so NULL here means that none of the three
    // replies wrote one, not even the refused reply whose time was readable.
    EXPECT_TRUE(datValue(QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1")).isNull());

    messages.boxes.clear();
    // Without the CA file the connection fails. Unlike Cloud_ShareKousin, this call catches the
    // failure itself and turns it into a message and false.
    form->FService.CAFile.clear();
    EXPECT_FALSE(form->Cloud_SiyouKaisi());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("サーバーに接続出来ません。(完了処理)")));
}

TEST_F(ServiceRequestsTest, UseStartWhoseTimeCannotBeStoredStillAnswersTrue) {
    AccInf.CLOUD_LINE = 4;
    // The path changes only after SetUp has filled the real data, so the service's part succeeds
    // and just the local update fails. The result stays true because the service has already
    // accepted the start.
    SysDef.IBPATHDAT = folder(QStringLiteral("nodata"));
    answer(timeReply("2026/07/08 09:10:11", "000"));
    EXPECT_TRUE(form->Cloud_SiyouKaisi());
    ASSERT_FALSE(messages.boxes.isEmpty());
    EXPECT_EQ(QStringLiteral("ローカルデータの最終更新日付更新エラー"), messages.lastText());
}

// The slot index counts from 0 here, unlike in Cloud_ShareKousin: index 9 is sent as fSname=10.
TEST_F(ServiceRequestsTest, RelayDeleteAsksFirstAndSendsNothingWithoutYes) {
    form->FProcType = 1;
    // An empty slot holds nothing to delete.
    EXPECT_FALSE(form->Chukei_SakujoSlot(2, QStringLiteral("  ")));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("選択したフォルダには、データは存在しません。")));
    EXPECT_EQ(mtInformation, messages.boxes.last().DlgType);

    // The answer has to be in place before the call, which asks its question and waits for it.
    // With No the call must end before it connects, hence the empty request list below.
    messages.answers = {mrNo};
    EXPECT_FALSE(form->Chukei_SakujoSlot(2, QStringLiteral("東西商事")));
    EXPECT_EQ(mtConfirmation, messages.boxes.last().DlgType);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("選択した中継サーバーのデータを削除します。実行しますか？")));
    EXPECT_TRUE(service.requests().isEmpty());

    const struct {
        QByteArray status;
        bool deleted;
        QString message;
    } cases[] = {
        {"000", true, QStringLiteral("中継サーバーのデータを削除しました。")},
        {"752", false, QStringLiteral("サーバーエラー(752)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.constData());
        // Set anew for each round, since every delete asks again.
        messages.answers = {mrYes};
        answer(statusReply(c.status));
        EXPECT_EQ(c.deleted, form->Chukei_SakujoSlot(9, QStringLiteral("東西商事")));
        EXPECT_EQ(QStringLiteral("GET /request.php?Scode=1752&sSno=SER123&sFName=ID001&fSname=10 HTTP/1.0"),
                  requestLine());
        EXPECT_TRUE(messages.lastText().contains(c.message)) << messages.lastText().toStdString();
        EXPECT_TRUE(form->F5Enabled) << "relay work keeps the delete key";
    }
    // Yes is given so that the false below comes from the failed connection and not from the
    // question.
    messages.answers = {mrYes};
    form->FService.CAFile.clear();
    EXPECT_FALSE(form->Chukei_SakujoSlot(0, QStringLiteral("東西商事")));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("サーバーに接続出来ません。")));
    EXPECT_EQ(nullptr, form->IdTCPClient);
}

TEST_F(ServiceRequestsTest, TheDeleteShowsTheFormsProgressDialogWhileTheRequestRuns) {
    form->FProcType = 1;
    ASSERT_NE(nullptr, form->xAnimeProgressDialog1);
    // Seen from the service while the form waits for its reply (the form's thread is blocked).
    bool shown = false;
    QString caption, info;
    // The handler runs in the responder's thread and writes the locals above by reference. They
    // are read only after the delete has returned, when the handler has finished.
    TxAnimeProgressDialog* dialog = form->xAnimeProgressDialog1;
    service.setHandler([&](const QByteArray&) {
        shown = dialog->Showing();
        caption = dialog->Caption();
        info = dialog->Label() ? dialog->Label()->text() : QString();
        return statusReply("000");
    });
    messages.answers = {mrYes};
    EXPECT_TRUE(form->Chukei_SakujoSlot(1, QStringLiteral("東西商事")));
    // The responder outlives this test body, so the handler must be removed before the locals it
    // refers to disappear.
    service.setHandler(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(QStringLiteral("削除中"), caption);
    EXPECT_EQ(QStringLiteral("データ削除中…"), info);
    EXPECT_FALSE(dialog->Showing()) << "hidden again before the result is shown";
    EXPECT_FALSE(dialog->CancelBtnShow());
}

// With FProcType 25 the password box takes the place of the yes/no question, and the request code
// is 1754 instead of 1752. Index 3 selects Pas_Word[3] and is sent as fSname=04.
TEST_F(ServiceRequestsTest, CloudDeleteNeedsTheSlotsPassword) {
    form->FProcType = 25;
    form->Pas_Word[3] = QStringLiteral("PW1234");
    answer(statusReply("000"));
    // Prepares the answer to the next modal box and must run before the delete, which blocks while
    // the box is open. A box that is still visible after OK did not accept the entry; it is closed
    // with ESC, or the delete would not return.
    const auto answerBox = [](bool tick, const QString& typed) {
        commreqtest::answerModal([tick, typed](QWidget* w) {
            auto* box = dynamic_cast<TfmTusinSettiPas*>(w);
            ASSERT_NE(nullptr, box);
            EXPECT_EQ(QStringLiteral("PW1234"), box->Label2->text());
            box->CheckBox1->setChecked(tick);
            box->txtConPasswd->setText(typed);
            box->btnOK->click();
            if (box->isVisible()) box->btnESC->click();
        });
    };
    // The entry differs from the password only in case, and that is enough to be refused.
    answerBox(true, QStringLiteral("pw1234"));
    EXPECT_FALSE(form->Chukei_SakujoSlot(3, QStringLiteral("共有データ")));
    EXPECT_TRUE(service.requests().isEmpty()) << "a wrong password sends nothing";
    EXPECT_TRUE(form->F5Enabled);

    answerBox(true, QStringLiteral("PW1234"));
    EXPECT_TRUE(form->Chukei_SakujoSlot(3, QStringLiteral("共有データ")));
    EXPECT_EQ(QStringLiteral("GET /request.php?Scode=1754&sSno=SER123&sFName=ID001&fSname=04 HTTP/1.0"),
              requestLine());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("クラウドシェアのデータを削除しました。")));
    // After a successful cloud delete F5 is off, whereas the relay delete leaves it on.
    EXPECT_FALSE(form->F5Enabled);

    // A blank data name is refused before the password is asked.
    messages.boxes.clear();
    // No box answer is prepared for this call. The one request counted below is that of the
    // successful delete above.
    EXPECT_FALSE(form->Chukei_SakujoSlot(5, QString()));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("選択したフォルダには、データは存在しません。")));
    EXPECT_EQ(1, service.requests().size());
}

} // namespace
