// The slot-list request against a local HTTPS responder, the name keys and the time lines.
#include <gtest/gtest.h>

#include "CoreTestServices.h"
#include "DataModuleFixture.h"
#include "ServiceReplies.h"
#include "TestServers.h"
#include "comm/z5DataTusin.h"
#include "core/uAccFunction2.h"
#include "platform/net/curl_cause.h"
#include "platform/net/tls_lines.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <curl/curl.h>


#include <functional>
#include <vector>

namespace {

using namespace commtest;

// Fixture that runs a communication form against a local HTTPS responder. SetUp fixes the globals
// that go into the request and points the settings at the responder. A test then queues a reply,
// sets FProcType, calls the form and checks three places: the form's arrays, the recorded message
// boxes and the raw request bytes.
class WebServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These values come back in the request checks: SERIAL as sSno=SER123 and WEB_HOLDER as
        // sFName=ID001. NengoSwitch and OemEdition start at 0, so a test that needs era dates or
        // the edition key sets them itself before it asks for the list.
        SysDef.SERIAL = QStringLiteral("SER123");
        SysDef.NengoSwitch = 0;
        AccInf.WEB_HOLDER = QStringLiteral("ID001");
        OemEdition = 0;
        root.write(QStringLiteral("communication.ini"),
                   QStringLiteral("[WebService]\r\nHost=localhost\r\nPort=%1\r\nCAFile=%2\r\n")
                       .arg(service.port())
                       .arg(service.caFile())
                       .toUtf8());
        // Made after communication.ini is written, so the responder's port and CA file are already
        // in place for the form's service settings.
        form = std::make_unique<TfmDataTusin>();
    }
    // The newest request the responder has recorded, or an empty array when none has arrived.
    // After a loop of requests it therefore shows the last case, and an expectation on it fails
    // cleanly instead of reading an empty list.
    QByteArray request() const {
        const QList<QByteArray> r = service.requests();
        return r.isEmpty() ? QByteArray() : r.last();
    }

    // The order of the members matters. saved is built before SetUp changes the globals and is
    // destroyed last; form is destroyed first, while the responder, the message recorder and the
    // settings root still exist.
    dmtest::SavedGlobals saved;
    coretest::ScopedSettingsRoot root;
    coretest::MessageRecorder messages;
    commtest::HttpsResponder service;
    std::unique_ptr<TfmDataTusin> form;
};

// The reply gets two line breaks in front of its list, which the reader has to pass over. Array
// index is slot number minus one: "/01" is entry 0. Times lose their seconds on the way, so
// "2026/05/12 18:05:00" becomes "2026/05/12 18:05".
TEST_F(WebServiceTest, RelaySlotListIsReadFromTheFirstNonEmptyLine) {
    Slot used = slot("/01", QStringLiteral("東西商事 本社"));
    used.down = "2026/05/12 18:05:00"; // later than the send: shown
    Slot empty = slot("/02", QString());
    Slot older = slot("/03", QStringLiteral("北"));
    older.down = "2026/05/01 10:00:00"; // not later than the send: "-"
    service.queueReply(slotListReply("000", {used, empty, older}, false, "\r\n\r\n"));
    form->FProcType = 1;

    ASSERT_EQ(1, form->Chukei_Jyouhou());
    EXPECT_TRUE(messages.boxes.isEmpty());
    // The whole request is compared byte for byte, so the order of the keys and headers and the
    // closing blank line are all fixed here. FProcType 1 asks with Scode 1721.
    EXPECT_EQ(QByteArray("GET /request.php?Scode=1721&sSno=SER123&sFName=ID001 HTTP/1.0\r\n"
                         "Host: localhost\r\nUser-Agent: Tevalon\r\nConnection: Close\r\n\r\n"),
              request());
    EXPECT_FALSE(service.alpnOffered) << "the hand-written HTTP/1.0 request must not meet HTTP/2";
    EXPECT_EQ(QStringLiteral("127.0.0.1"), form->Ftp_Add);
    EXPECT_EQ(QStringLiteral("ftp-secret"), form->Ftp_Pass);

    EXPECT_EQ(QStringLiteral("/01"), form->Fol_Name[0]);
    EXPECT_EQ(QStringLiteral("東西商事 本社"), form->Data_Name[0]);
    EXPECT_EQ(QStringLiteral("2026"), form->Kaikei_Nend[0]);
    EXPECT_EQ(QStringLiteral("2026/04/01 00:00"), form->Sta_Kikan[0]);
    EXPECT_EQ(QStringLiteral("2027/03/31 00:00"), form->End_Kikan2[0]);
    EXPECT_EQ(QStringLiteral("2026/05/10 09:30"), form->Up_Day[0]);
    EXPECT_EQ(QStringLiteral("2026/05/10 09:30"), form->Up_Day2[0]);
    EXPECT_EQ(QStringLiteral("pw01"), form->Pas_Word[0]);
    EXPECT_EQ(QStringLiteral("1700"), form->Data_Ver[0]);
    EXPECT_EQ(QStringLiteral("2026/05/12 18:05"), form->Dn_Day2[0]);
    EXPECT_TRUE(form->Wp_Day[0].isEmpty()) << "seconds are kept in cloud work only";

    // An empty data name keeps only its folder.
    EXPECT_EQ(QStringLiteral("/02"), form->Fol_Name[1]);
    EXPECT_TRUE(form->Data_Name[1].isEmpty());
    EXPECT_TRUE(form->Kaikei_Nend[1].isEmpty());
    EXPECT_TRUE(form->Sta_Kikan[1].isEmpty());
    EXPECT_TRUE(form->Pas_Word[1].isEmpty());
    EXPECT_TRUE(form->Data_Ver[1].isEmpty());

    // Received on 05/01 but sent on 05/10 09:30, so the data has not been fetched since it was
    // last sent. The display column shows "-", while Dn_Day itself stays empty.
    EXPECT_EQ(QStringLiteral("-"), form->Dn_Day2[2]);
    EXPECT_TRUE(form->Dn_Day[2].isEmpty());
    // Three slots were queued, yet the tenth entry has its folder: the list runs to "/10" at index
    // 9.
    EXPECT_EQ(QStringLiteral("/10"), form->Fol_Name[9]);
}

// Cloud work (FProcType 20) asks with Scode 1726 and adds sRendou from bRendou. Its list also
// carries the share state, the holder's name and the computer's name, and the send time is kept a
// second time with its seconds in Wp_Day.
TEST_F(WebServiceTest, CloudSlotListCarriesShareLinesAndSeconds) {
    Slot inUse = slot("/01", QStringLiteral("データA"));
    inUse.down = "2026/01/01 08:00:00"; // earlier than the use start, still shown in cloud work
    inUse.share = "2";
    inUse.opName = QStringLiteral("  12山田");
    inUse.pcName = QStringLiteral("PC-07");
    Slot free = slot("/02", QStringLiteral("データB"));
    free.opName = QStringLiteral("ignored");
    service.queueReply(slotListReply("000", {inUse, free}, true));
    form->FProcType = 20;
    form->bRendou = true;

    ASSERT_EQ(1, form->Chukei_Jyouhou());
    EXPECT_TRUE(request().startsWith("GET /request.php?Scode=1726&sSno=SER123&sFName=ID001&sRendou=1 HTTP/1.0\r\n"));
    EXPECT_EQ(QStringLiteral("2026/05/10 09:30:15"), form->Wp_Day[0]);
    EXPECT_EQ(QStringLiteral("2026/01/01 08:00"), form->Dn_Day2[0]);
    EXPECT_EQ(QStringLiteral("2"), form->Data_Share[0]);
    // The leading blanks belong to the value: 12 is padded to four characters in front of the
    // name. Trimming the line would lose that width.
    EXPECT_EQ(QStringLiteral("  12山田"), form->Op_Name[0]);
    EXPECT_EQ(QStringLiteral("PC-07"), form->Pc_Name[0]);
    EXPECT_EQ(QStringLiteral("1"), form->Data_Share[1]);
    EXPECT_TRUE(form->Op_Name[1].isEmpty()) << "the holder is named only for a slot in use";
    EXPECT_EQ(QStringLiteral("-"), form->Dn_Day2[1]) << "a receive time of year 0000 is never";
}

// Pins which query keys go with which kind of work. Kinds 25 and 26 use Scode 1726 and kind 2 uses
// 1721. With OemEdition 1 the query ends in sTRKubn=10; for kind 26 this stands where sRendou
// would be, although bRendou is true. The " HTTP" at the end of each expected text proves that no
// further key follows.
TEST_F(WebServiceTest, RequestKeysByKindAndEdition) {
    struct Case {
        Integer procType;
        bool rendou;
        Byte oem;
        const char* expected;
    };
    const Case cases[] = {
        {2, false, 0, "Scode=1721&sSno=SER123&sFName=ID001 HTTP"},
        {2, false, 1, "Scode=1721&sSno=SER123&sFName=ID001&sTRKubn=10 HTTP"},
        {25, false, 0, "Scode=1726&sSno=SER123&sFName=ID001&sRendou=0 HTTP"},
        {26, true, 1, "Scode=1726&sSno=SER123&sFName=ID001&sTRKubn=10 HTTP"},
    };
    // Queued once for four requests: the loop relies on the responder giving the same reply again.
    service.queueReply(slotListReply("000", {}, true));
    for (const Case& c : cases) {
        form->FProcType = c.procType;
        form->bRendou = c.rendou;
        OemEdition = c.oem;
        EXPECT_EQ(1, form->Chukei_Jyouhou()) << c.expected;
        EXPECT_TRUE(request().contains(c.expected)) << request().constData();
    }
}

// A status other than "000" makes the call return 0 with exactly one error box. 920 has a text of
// its own, while 123 stands for the codes that are shown as a number in the general server error.
TEST_F(WebServiceTest, StatusCodesOtherThanDoneAreShown) {
    const struct {
        const char* status;
        QString text;
    } cases[] = {
        {"920", QStringLiteral("サーバーに接続出来ません、通信IDを確認して下さい。")},
        {"123", QStringLiteral("サーバーエラー(123)")},
    };
    form->FProcType = 1;
    for (const auto& c : cases) {
        messages.boxes.clear();
        service.queueReply(slotListReply(c.status, {}, false));
        EXPECT_EQ(0, form->Chukei_Jyouhou());
        ASSERT_EQ(1, messages.boxes.size());
        EXPECT_EQ(mtError, messages.boxes.first().DlgType);
        EXPECT_TRUE(messages.lastText().contains(c.text)) << messages.lastText().toStdString();
        // The service did answer, so the keys stay on. The test for a service that cannot be
        // reached expects them off, and this is what tells the two kinds of failure apart.
        EXPECT_TRUE(form->F5Enabled && form->F12Enabled);
    }
}

TEST_F(WebServiceTest, UntrustedOrMissingServiceCannotBeReachedAndTurnsTheKeysOff) {
    form->FProcType = 1;
    // The service's certificate is trusted only through the CA setting: without it the handshake
    // must fail, verification is never switched off.
    form->FService.CAFile.clear();
    EXPECT_EQ(0, form->Chukei_Jyouhou());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("サーバーに接続出来ません。")));
    EXPECT_FALSE(form->F5Enabled);
    EXPECT_FALSE(form->F12Enabled);

    // A reply that ends inside the slot list is a lost connection.
    messages.boxes.clear();
    form->FService.CAFile = service.caFile();
    // The CA file is back, so the handshake succeeds and the failure has to come from reading: the
    // reply stops after 200 bytes, inside the list. The operator sees the same text as for a
    // service that was not reached.
    service.queueReply(slotListReply("000", {}, false).left(200));
    EXPECT_EQ(0, form->Chukei_Jyouhou());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("サーバーに接続出来ません。")));

    // A kind of work without a slot list of its own fails at once instead of waiting.
    messages.boxes.clear();
    form->FProcType = 23;
    EXPECT_EQ(0, form->Chukei_Jyouhou());
    EXPECT_EQ(1, messages.boxes.size());
}

// With NengoSwitch on, the display columns (Sta_Kikan2, Up_Day2, Dn_Day2) hold era dates, while
// Sta_Kikan keeps the western date and time. Send and receive times are the era date followed by a
// blank and hours and minutes, without seconds.
TEST_F(WebServiceTest, EraDisplayShowsEraDatesAndTheTimeOfSendAndReceive) {
    SysDef.NengoSwitch = 1;
    Slot s = slot("/01", QStringLiteral("和暦"));
    s.down = "2026/06/01 07:45:00";
    service.queueReply(slotListReply("000", {s}, false));
    form->FProcType = 1;
    ASSERT_EQ(1, form->Chukei_Jyouhou());
    const QString start = fnDateToText(QStringLiteral("yy/mm/dd"), 2, EncodeDate(2026, 4, 1));
    // Guards the comparisons below: if fnDateToText gave the western date here, they would pass
    // without any era date being shown.
    ASSERT_NE(QStringLiteral("2026/04/01"), start);
    EXPECT_EQ(start, form->Sta_Kikan2[0]);
    EXPECT_EQ(QStringLiteral("2026/04/01 00:00"), form->Sta_Kikan[0]);
    EXPECT_EQ(fnDateToText(QStringLiteral("yy/mm/dd"), 2, EncodeDate(2026, 5, 10)) + QStringLiteral(" 09:30"),
              form->Up_Day2[0]);
    EXPECT_EQ(fnDateToText(QStringLiteral("yy/mm/dd"), 2, EncodeDate(2026, 6, 1)) + QStringLiteral(" 07:45"),
              form->Dn_Day2[0]);
}

// "+" and "=" are the base64 characters with a meaning of their own in a query, and they become
// %2b and %3d in lower case. "/" stays as it is, as do letters and digits.
TEST(DataTusinKeys, EscapeBase64Param) {
    EXPECT_EQ(QStringLiteral("ab%2b/c%3d%3d"), EscapeBase64Param(QStringLiteral("ab+/c==")));
    EXPECT_EQ(QStringLiteral("plain/Text09"), EscapeBase64Param(QStringLiteral("plain/Text09")));
}

// The operator key is the code followed by the name, without padding in front or blanks behind:
// "佐藤 " with 1234 gives "1234佐藤". A code of five digits keeps its last four, so 98765 becomes
// 8765. fOpNameM holds the plain text; fOpName holds the same text as UTF-8, then base64, then
// escaped for the query.
TEST_F(WebServiceTest, MakeOpPcNameBuildsTheOperatorAndComputerKeys) {
    const struct {
        Integer code;
        QString name;
        QString expected;
    } cases[] = {
        {7, QStringLiteral("山田"), QStringLiteral("7山田")},
        {1234, QStringLiteral("佐藤 "), QStringLiteral("1234佐藤")},
        {98765, QStringLiteral("鈴木"), QStringLiteral("8765鈴木")},
    };
    for (const auto& c : cases) {
        SysDef.OPCODE = c.code;
        SysDef.OPNAME = c.name;
        ASSERT_TRUE(form->MakeOpPcName());
        EXPECT_EQ(c.expected, form->fOpNameM);
        EXPECT_EQ(EscapeBase64Param(QString::fromLatin1(c.expected.toUtf8().toBase64())), form->fOpName);
        EXPECT_FALSE(form->fOpName.contains(QLatin1Char('=')));
        EXPECT_FALSE(form->fOpName.contains(QLatin1Char('+')));
    }
    // The code field is four characters wide. The literal with three blanks and a 7 serves for its
    // length alone, since the last case left 8765 in the form.
    EXPECT_EQ(QStringLiteral("   7").size(), form->fOpCode.size());
    EXPECT_LE(form->fPcNameM.size(), 15);
    // Undoes the encoding step by step: escapes, base64, UTF-8. The result must equal fPcNameM,
    // which shows that the name is cut to 15 characters before it is encoded. replace() changes
    // fPcName in place, so the field is no longer in its query form afterwards.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(
                  form->fPcName.replace(QStringLiteral("%3d"), QStringLiteral("=")).replace(QStringLiteral("%2b"), QStringLiteral("+")).toLatin1())),
              form->fPcNameM);
}

// Two layouts lead to the same pair of fields. 1834 takes a date and time joined by "T"; 1824
// takes 14 digits, so 20261231235958 is read as 2026/12/31 23:59:58. sWHizuke gets the text and
// tHizuke the date value, with the day as the whole part and the time as the fraction.
TEST_F(WebServiceTest, TimeLinesOfTheRequestsBecomeServiceTimes) {
    ASSERT_TRUE(form->SetHizuke1834(QStringLiteral("2026-05-06T07:08:09")));
    EXPECT_EQ(QStringLiteral("2026/05/06 07:08:09"), form->sWHizuke);
    EXPECT_DOUBLE_EQ(EncodeDate(2026, 5, 6) + EncodeTime(7, 8, 9, 0), form->tHizuke);
    ASSERT_TRUE(form->SetHizuke1824(QStringLiteral("20261231235958")));
    EXPECT_EQ(QStringLiteral("2026/12/31 23:59:58"), form->sWHizuke);
    EXPECT_DOUBLE_EQ(EncodeDate(2026, 12, 31) + EncodeTime(23, 59, 58, 0), form->tHizuke);
    // Seven digits are too short. The call reports failure and sets tHizuke to 0, so the time of
    // the previous call cannot be taken for a new one.
    EXPECT_FALSE(form->SetHizuke1824(QStringLiteral("2026123")));
    EXPECT_EQ(0.0, form->tHizuke);
}

// Where the status stands depends on the code asked for. 1824 and 1821 carry a time after seven
// characters of the first line and the status after ten characters of the next. 1831 has its first
// line passed over, so the 123 in it is not taken for the status. 1752 has no such line, and its
// status comes at once.
TEST_F(WebServiceTest, RepliesAreReadByTheirCodesLayout) {
    const QByteArray head = "HTTP/1.1 200 OK\r\na\r\nb\r\nc\r\n";
    const struct {
        const char* scode;
        QByteArray rest;
        const char* status;
    } cases[] = {
        {"1824", "#######20261231235958\r\n##########000\r\n", "000"},
        {"1821", "#######2026/08/09 10:11\r\n##########000\r\n", "000"},
        {"1831", "####not read##123\r\n##########000\r\n", "000"},
        {"1752", "##########456\r\n", "456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scode);
        service.queueReply(head + c.rest);
        form->Tusin_Connect();
        // The last argument adds one more blank line after the headers, as the check on the end of
        // the request shows. The query says slot 3 while Tusin_ReadReply gets index 2, the same
        // slot counted from 0.
        form->Tusin_WriteRequest(QString::fromLatin1(c.scode), QStringLiteral("ID001"),
                                 QStringLiteral("&fSname=") + TfmDataTusin::Tusin_SlotParam(3), true);
        EXPECT_EQ(QString::fromLatin1(c.status), form->Tusin_ReadReply(QString::fromLatin1(c.scode), 2));
        form->Tusin_FreeClient();
        // Freeing must leave the pointer null. Each case connects anew, so nothing of one reply is
        // left for the next.
        EXPECT_EQ(nullptr, form->IdTCPClient);
    }
    EXPECT_TRUE(request().endsWith("Connection: Close\r\n\r\n\r\n"));
    EXPECT_TRUE(request().contains("Scode=1752&sSno=SER123&sFName=ID001&fSname=03 HTTP/1.0"));
    EXPECT_EQ(QStringLiteral("2026/12/31 23:59:58"), form->sWHizuke) << "from 1824, the last with a time";
    // The time from 1821 becomes the send time of the slot. Data just sent has not been received
    // by anyone, so both receive columns are set to "-".
    EXPECT_EQ(QStringLiteral("2026/08/09 10:11"), form->Up_Day[2]);
    EXPECT_EQ(QStringLiteral("-"), form->Dn_Day[2]);
    EXPECT_EQ(QStringLiteral("-"), form->Dn_Day2[2]);

    // The start of use of a cloud slot: its time, or a reply too short to hold one.
    service.queueReply(head + "#######2026/07/08 09:10:11\r\n##########000\r\n");
    form->Tusin_Connect();
    // Starts with the opposite of the expected answer, so the check below passes only if the call
    // really writes it. The second call works the same way, as the flag is false by then.
    bool timeless = true;
    EXPECT_EQ(QStringLiteral("000"), form->Tusin_Request1834(4, false, &timeless));
    EXPECT_FALSE(timeless);
    EXPECT_EQ(QStringLiteral("2026/07/08 09:10:11"), form->sWHizuke);
    EXPECT_TRUE(request().contains("Scode=1834&sSno=SER123&sFName=" + AccInf.WEB_HOLDER.toUtf8() + "&fSname=04&fOpName="));
    // The text searched for begins at "Connection", so this tells one blank line from the two that
    // the call with true sends.
    EXPECT_TRUE(request().endsWith("Connection: Close\r\n\r\n"));
    // Seven characters and no time, and no status line after it: the status comes back empty and
    // timeless is set.
    service.queueReply(head + "#######\r\n");
    form->Tusin_Connect();
    EXPECT_EQ(QString(), form->Tusin_Request1834(4, true, &timeless));
    EXPECT_TRUE(timeless);
    EXPECT_TRUE(request().endsWith("Connection: Close\r\n\r\n\r\n"));
    form->Tusin_FreeClient();
}

// Slots are padded to two digits, and dates are written as year, month, day, hour and minute
// without separators. Versions are two digits each, so 17 and 2 give 1702. Names lose their outer
// blanks before they are encoded.
TEST(DataTusinKeys, QueryValues) {
    EXPECT_EQ(QStringLiteral("01"), TfmDataTusin::Tusin_SlotParam(1));
    EXPECT_EQ(QStringLiteral("10"), TfmDataTusin::Tusin_SlotParam(10));
    EXPECT_EQ(QStringLiteral("202604010000"), TfmDataTusin::Tusin_DateParam(EncodeDate(2026, 4, 1)));
    EXPECT_EQ(QStringLiteral("1702"), TfmDataTusin::Tusin_VersionParam(17, 2));
    EXPECT_EQ(QStringLiteral("0000"), TfmDataTusin::Tusin_VersionParam(0, 0));
    EXPECT_EQ(EscapeBase64Param(QString::fromLatin1(QStringLiteral("東西商事").toUtf8().toBase64())),
              TfmDataTusin::Tusin_NameParam(QStringLiteral(" 東西商事 ")));
}

} // namespace

namespace {

// The reader of the service's replies against peers that never end a line or a reply.
TEST(TlsLines, EndlessLinesAndRepliesAreBoundedInSizeAndTime) {
    commtest::HttpsResponder peer;
    using platform::net::NetError;
    using platform::net::TlsLineConnection;
    // Two limits apply: the time-out given to a single connect or read, and deadlineMs for the
    // whole request. The cases below set them apart on purpose, so that it is clear which limit
    // ended the reading.
    const auto ask = [&peer](TlsLineConnection& c, qint64 deadlineMs) {
        c.connect(QStringLiteral("localhost"), peer.port(), 5000, platform::net::TlsSettings{peer.caFile()}, deadlineMs);
        c.write("GET / HTTP/1.0\r\n\r\n");
    };
    QElapsedTimer clock;

    // One line of 20 MB: given up at the line cap, not read to its end.
    peer.queueReply(QByteArray(20 << 20, 'a'));
    {
        TlsLineConnection c;
        ask(c, 60000);
        clock.start();
        EXPECT_THROW(c.readLine(5000), NetError);
        // Far below the 60 second deadline, so it was not the deadline that stopped the line.
        EXPECT_LT(clock.elapsed(), 5000);
    }

    // Many short lines beyond the reply cap.
    QByteArray lines;
    // 200000 lines of 100 bytes make 20,000,000 bytes. The reply cap of 4 << 20, or 4,194,304
    // bytes, is reached after about 41,900 of them, while each line alone is far too short for the
    // line cap.
    for (int i = 0; i < 200000; ++i) lines += QByteArray(99, 'b') + '\n';
    peer.queueReply(lines);
    {
        TlsLineConnection c;
        c.maxReplyBytes = 4 << 20;
        ask(c, 60000);
        int read = 0;
        EXPECT_THROW(
            for (;;) {
                EXPECT_EQ(99, c.readLine(5000).size());
                ++read;
            },
            NetError);
        // The lower bound shows that reading did not stop well before the cap, the upper one that
        // it did not run through the whole reply.
        EXPECT_GT(read, 30000);
        EXPECT_LT(read, 200000);
    }

    // One byte every 20 ms never times out a read, but the request's deadline ends it.
    peer.queueReply("HTTP/1.0 200 OK\r\n" + QByteArray(1000, 'c') + "\r\n");
    peer.trickleMs = 20;
    {
        TlsLineConnection c;
        ask(c, 2000);
        clock.start();
        // The status line with its line break is 17 bytes, about 340 ms at this pace, and fits
        // into the deadline of 2000 ms. The 1000 bytes that follow would need some 20 seconds.
        EXPECT_EQ(QByteArray("HTTP/1.0 200 OK"), c.readLine(5000));
        EXPECT_THROW(c.readLine(5000), NetError);
        // Less than the read time-out of 5000 ms as well, so the deadline has to cut into a read
        // that is still getting bytes.
        EXPECT_LT(clock.elapsed(), 4000);
    }
    peer.trickleMs = 0;
}

} // namespace

namespace {

// The operator's text of a failure: no English left of the library's or the system's words.
bool readsJapanese(const QString& AText) {
    // The class name and " error , with message" are English by design, so the check begins after
    // the first " : ".
    const QString message = AText.mid(AText.indexOf(QStringLiteral(" : ")) + 3);
    // Two Latin letters in a row count as a foreign word; a single letter is let through.
    return !message.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

// Each network failure, caused for real where loopback can cause it, reaches the operator's box
// (class name, " error , with message : ", the message) in Japanese and names its cause.
TEST(TlsLines, NetworkFailuresReachTheOperatorInJapaneseWithTheirCause) {
    using platform::net::NetError;
    using platform::net::TlsLineConnection;
    using platform::net::TlsSettings;
    commtest::HttpsResponder peer;
    // The first port refuses connections; the second accepts them and stays silent. The cases hold
    // references to both and to peer, so all three are declared before them.
    const commtest::SilentPort closed(false), silent(true);
    const auto connectTo = [](const QString& host, int port, int timeoutMs, const TlsSettings& tls) {
        TlsLineConnection c;
        c.connect(host, port, timeoutMs, tls, 10000);
    };
    struct Case {
        const char* what;
        // Runs the failing step and is expected to throw NetError. A normal return is reported as
        // a failure by the loop.
        std::function<void()> fail;
        QString cause;
    };
    const std::vector<Case> cases{
        {"refused", [&] { connectTo(QStringLiteral("127.0.0.1"), closed.port(), 10000, {}); }, QStringLiteral("拒否")},
        {"time-out", [&] { connectTo(QStringLiteral("127.0.0.1"), silent.port(), 300, {}); },
         QStringLiteral("時間内にサーバーから応答がありません")},
        // A name lookup would leave loopback: the library's code for it, as the connection throws it.
        {"name not found", [] { throw NetError(platform::net::netFailure("接続", CURLE_COULDNT_RESOLVE_HOST)); },
         QStringLiteral("サーバー名が見つかりません")},
        {"TLS refused", [&] { connectTo(QStringLiteral("localhost"), peer.port(), 10000, {}); },
         QStringLiteral("証明書を確認できません")},
        {"reply ended early",
         [&] {
             // An empty reply: the handshake and the request succeed, then the connection ends
             // before a single line has come.
             peer.queueReply(QByteArray());
             TlsLineConnection c;
             c.connect(QStringLiteral("localhost"), peer.port(), 10000, TlsSettings{peer.caFile()}, 10000);
             c.write("GET / HTTP/1.0\r\n\r\n");
             c.readLine(5000);
         },
         QStringLiteral("サーバーが接続を切りました")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.fail();
            ADD_FAILURE() << "no failure";
        } catch (const NetError& e) {
            const QString text = TusinExceptionText(e);
            EXPECT_TRUE(text.contains(c.cause)) << text.toStdString();
            EXPECT_TRUE(readsJapanese(text)) << text.toStdString();
        }
    }
}

// The class is named as it is written in C++, with its namespace, not by the raw name that typeid
// gives with some compilers. The message passes through unchanged, "read timed out" included, so
// Japanese wording has to be put in where the exception is made.
TEST(DataTusinKeys, ExceptionsAreNamedReadably) {
    EXPECT_EQ(QStringLiteral("std::runtime_error error , with message : 接続が切れました"),
              TusinExceptionText(std::runtime_error("接続が切れました")));
    EXPECT_EQ(QStringLiteral("platform::net::NetError error , with message : read timed out"),
              TusinExceptionText(platform::net::NetError("read timed out")));
}

} // namespace
