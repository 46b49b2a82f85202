// The cash-book and master send end to end: the backup of a company database, the archive, the
// upload into the kind's folder of the local FTP server and the 1810 report to the local service.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "CommreqSupport.h"
#include "DataModule_company_fixture.h"
#include "ServiceReplies.h"
#include "TestServers.h"
#include "comm/z5DataTusin.h"

namespace {

// Lets the form's send run its whole course against a local HTTPS responder and a local FTP
// responder whose stored files the test can look at. FProcType picks the remote folder, 5 for /03
// and 3 for /02. The report goes out only after a successful upload, and the time in its reply
// ends up in Up_Day[0]. After success and after failure alike the form's send folder must be
// empty. The values in the report come from SysDef and AccInf, which SetUp fills to match the
// database row.
class CashBookSendTest : public dmtest::CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.IBPATHDAT = dataDir;
        SysDef.SERIAL = QStringLiteral("SER123");
        SharedDataVer = {0, 0, 0};
        AccInf.SHOUGOU = QStringLiteral("東西商事");
        AccInf.ENTTEXT = QStringLiteral("東西商事 本社");
        AccInf.NENDO = 2026;
        AccInf.KISHU = EncodeDate(2026, 4, 1);
        AccInf.KIMATU = EncodeDate(2027, 3, 31);
        AccInf.PASWORD = QStringLiteral("pw01");
        AccInf.WEB_HOLDER = QStringLiteral("ID001");
        // Entry 1 is the login this send uses: the name appears as the FTP user and as sFName, the
        // password as fPa. WEB_HOLDER and PASWORD above hold other values on purpose, so that a
        // mix-up would show in the request.
        AccInf.WEB_HOLDER2[1] = QStringLiteral("CASH01");
        AccInf.PASWORD2[1] = QStringLiteral("cpw9");
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU, ENTTEXT, NENDO, KISHU, KIMATU) VALUES "
                               "(1, '東西商事', '東西商事 本社', 2026, '2026-04-01', '2027-03-31')"));
        // The form does not make remote folders. A missing one is an error, which the second test
        // relies on.
        for (const char* f : {"/01", "/02", "/03"}) ASSERT_TRUE(QDir().mkpath(relay.file(QString::fromLatin1(f))));
        form = std::make_unique<TfmDataTusin>();
        commreqtest::pointAtService(*form, service);
        form->Ftp_Add = QStringLiteral("127.0.0.1");
        // Must equal the password the relay member was built with.
        form->Ftp_Pass = QStringLiteral("ftp-secret");
        form->FtpPort = relay.port();
        // Accepts every request with the same time. The failure test replaces it to have the
        // report refused.
        service.setHandler([](const QByteArray&) { return commtest::timeReply("2026/08/09 10:11"); });
    }
    void TearDown() override {
        form.reset();
        CompanyFixture::TearDown();
    }
    // What is left of the backup and the archive in the local send folder. The tests expect
    // nothing there after each send.
    QStringList workFiles() const {
        return QDir(TfmDataTusin::Tusin_SendFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& b : messages.boxes) out << MessageText(b);
        return out;
    }

    commtest::HttpsResponder service;
    commtest::FtpResponder relay{QStringLiteral("CASH01"), QStringLiteral("ftp-secret")};
    std::unique_ptr<TfmDataTusin> form;
};

TEST_F(CashBookSendTest, EachKindSendsIntoItsFolderAndReportsTheTradeName) {
    const struct {
        Integer procType;
        const char* folder;
    } cases[] = {{5, "/03"}, {3, "/02"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procType);
        form->FProcType = c.procType;
        EXPECT_TRUE(form->Chukei_SousinGenkin());
        EXPECT_TRUE(messages.boxes.isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
        const QString stored = relay.file(QString::fromLatin1(c.folder) + QStringLiteral("/vmacc.wen3"));
        ASSERT_TRUE(QFile::exists(stored));
        EXPECT_GT(QFileInfo(stored).size(), 0);
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(',')).toStdString();

        // The report closes the send, so it is the last request.
        const QByteArray request = service.requests().last();
        // The order of the parameters is fixed along with their values. mid(1) drops the slash, so
        // /03 is reported as 03. The dates get a time of 0000 added: April 1, 2026 becomes
        // 202604010000. The name is SHOUGOU, not the longer ENTTEXT, passed through
        // Tusin_NameParam.
        const QByteArray expected = "GET /request.php?Scode=1810&sSno=SER123&sFName=CASH01&fSname=" +
                                    QByteArray(c.folder).mid(1) + "&fSg=" +
                                    TfmDataTusin::Tusin_NameParam(QStringLiteral("東西商事")).toLatin1() +
                                    "&fNe=2026&fKis=202604010000&fKie=202703310000&fPa=cpw9&fYobi=0000 HTTP/1.0\r\n";
        EXPECT_TRUE(request.startsWith(expected)) << request.constData();
        EXPECT_TRUE(request.endsWith("\r\n\r\n\r\n")) << "one more empty line after the header block";
        EXPECT_EQ(QStringLiteral("2026/08/09 10:11"), form->Up_Day[0]);
        EXPECT_EQ(QStringLiteral("0000"), form->Verwork);
        QFile::remove(stored);
    }
    EXPECT_TRUE(relay.commands().contains(QStringLiteral("USER CASH01")));
}

TEST_F(CashBookSendTest, FailuresAreShownLeaveNoWorkFileAndAnswerFalse) {
    form->FProcType = 3;
    // Takes away only the folder of kind 3. /03 stays for the second half, where the upload has to
    // succeed.
    QDir(relay.file(QStringLiteral("/02"))).removeRecursively();
    EXPECT_FALSE(form->Chukei_SousinGenkin());
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("転送先のディレクトリが存在しません。")));
    EXPECT_TRUE(workFiles().isEmpty());
    EXPECT_TRUE(service.requests().isEmpty()) << "nothing is reported after a failed upload";
    // The form must be usable again after an early end too.
    EXPECT_TRUE(form->isEnabled());

    messages.boxes.clear();
    form->FProcType = 5;
    // Now the upload goes through and the report is what fails. The status 810 of the reply has to
    // appear in the message.
    service.setHandler([](const QByteArray&) { return commtest::timeReply("2026/08/09 10:11", "810"); });
    EXPECT_FALSE(form->Chukei_SousinGenkin());
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("サーバーエラー(810)")));
    EXPECT_TRUE(workFiles().isEmpty());
    // Both connection objects must be gone after a failed run as well.
    EXPECT_EQ(nullptr, form->IdTCPClient);
    EXPECT_EQ(nullptr, form->IdFTP1);

    EXPECT_FALSE(form->Chukei_JyusinGenkin(2)) << "the cash-book receive is not offered";
}

} // namespace
