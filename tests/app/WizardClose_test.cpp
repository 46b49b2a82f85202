// Finish and closing: the outcomes of the export, the cancel button, a close request from
// outside (the window system or SIGTERM) and the report to the host, exactly once.
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "WizardTestSupport.h"
#include "app/AppStartup.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "export/ComDataExp.h"
#include "export/hj21.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/host_window.h"

namespace {

using platform::HostWindowMessage;
using Kind = HostWindowMessage::Kind;

constexpr platform::WindowHandle HostHandle = 6121;
constexpr int HostMessage = 32801;

QString hostArg(const QString& path, int function = 2) {
    return QStringLiteral("%1,%2,%3,%4").arg(HostHandle).arg(HostMessage).arg(function).arg(path);
}

// The export object of a run whose data node stops first with the given code.
class StoppingExport : public THojinZeiDataExport {
public:
    using THojinZeiDataExport::THojinZeiDataExport;
    int stops = 1;
    Integer code = 16;
    void SetDataNode(TXmlSaveDoc& doc) override {
        if (stops-- > 0) throw EDataExportError(QStringLiteral("停止しました。"), QStringLiteral("テスト"), code);
        THojinZeiDataExport::SetDataNode(doc);
    }
};

StoppingExport& useStoppingExport(TForm1& form, Integer code) {
    auto exp = std::make_unique<StoppingExport>(ProgramFileInSettingsRoot(RendoProgramName), form.ExpFilePath,
                                                form.FunctionID);
    exp->ObjectInit();
    exp->code = code;
    StoppingExport& ref = *exp;
    form.DataExpInfo = std::move(exp);
    return ref;
}

void walkToLastPage(wizardtest::Wizard& w, const QString& output) {
    w.logOn();
    ASSERT_EQ(w.next(), "page2");
    w.choose(wizardtest::companyFolder());
    ASSERT_EQ(w.next(), "page3");
    ASSERT_EQ(w.next(), "page9");
    if (w.form().PHandle == 0) {
        ASSERT_EQ(w.next(), "page4");
        w.form().Edit4a->setText(output);
    }
    ASSERT_EQ(w.next(), "page5");
}

TEST(WizardExport, AnInformationStopKeepsTheWizardAndALaterFinishReports0) {
    testsupport::TempDir out;
    // The host listens where the wizard's settings root puts the link.
    apptest::RootScope scope(apptest::demoRoot());
    platform::HostWindowServer host(HostHandle);
    wizardtest::Wizard w({hostArg(out.file(QStringLiteral("a.xml")), 0)});
    useStoppingExport(w.form(), 16);
    walkToLastPage(w, QString());
    w.form().Button2->click();
    EXPECT_EQ(w.form().EndState, int(esCancel));
    EXPECT_TRUE(w.form().isVisible());
    EXPECT_EQ(w.messages.lastText(), QStringLiteral("停止しました。\rテスト"));
    EXPECT_EQ(w.messages.boxes.last().DlgType, mtInformation);
    EXPECT_FALSE(QFile::exists(out.file(QStringLiteral("a.xml"))));

    w.form().Button2->click();
    EXPECT_EQ(w.form().EndState, int(esSakusei));
    EXPECT_FALSE(w.form().isVisible());
    EXPECT_TRUE(QFile::exists(out.file(QStringLiteral("a.xml"))));
    w.destroyForm();
    const auto got = wizardtest::drain(host);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].wParam, 0);
    EXPECT_EQ(got[3].lParam, 0);
}

TEST(WizardExport, AFailedExportShowsTheFailureAndLeavesAnEarlierFile) {
    testsupport::TempDir out;
    const QString earlier = out.file(QStringLiteral("keep.xml"));
    coretest::writeBytes(earlier, "old");
    wizardtest::Wizard w;
    useStoppingExport(w.form(), 1);
    walkToLastPage(w, earlier);
    w.messages.boxes.clear();
    w.form().Button2->click();
    ASSERT_EQ(w.messages.boxes.size(), 2);
    EXPECT_EQ(MessageText(w.messages.boxes[0]), QStringLiteral("停止しました。\rテスト"));
    EXPECT_EQ(w.messages.boxes[0].DlgType, mtError);
    EXPECT_EQ(MessageText(w.messages.boxes[1]), QStringLiteral("中間ファイルの作成に失敗しました。"));
    EXPECT_EQ(w.form().EndState, int(esSippai));
    EXPECT_FALSE(w.form().isVisible());
    EXPECT_EQ(coretest::fileBytes(earlier), QByteArray("old"));
}

TEST(WizardExport, AFailedSaveEndsWithTheFailureMessage) {
    testsupport::TempDir out;
    wizardtest::Wizard w;
    walkToLastPage(w, out.file(QStringLiteral("a.xml")));
    // The folder goes away after the page check.
    w.form().DataExpInfo->ExpFilePath = out.file(QStringLiteral("gone/a.xml"));
    w.messages.boxes.clear();
    w.form().Button2->click();
    ASSERT_GE(w.messages.boxes.size(), 2);
    EXPECT_EQ(MessageText(w.messages.boxes[0]), QStringLiteral("中間ファイルの作成に失敗しました。"));
    EXPECT_TRUE(MessageText(w.messages.boxes[1]).contains(QStringLiteral("gone/a.xml")));
    EXPECT_EQ(w.form().EndState, int(esSippai));
    EXPECT_FALSE(w.form().isVisible());
}

TEST(WizardClose, CancelAnsweredNoKeepsTheWizardYesEndsWith1) {
    wizardtest::Wizard w;
    w.form().show();
    w.messages.answers = {mrNo};
    w.form().btnCancel->click();
    EXPECT_TRUE(w.form().isVisible());
    EXPECT_EQ(w.form().EndState, int(esSippai));
    EXPECT_EQ(w.messages.lastText(),
              QStringLiteral("[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？"));
    w.messages.answers = {mrYes};
    w.form().btnCancel->click();
    EXPECT_FALSE(w.form().isVisible());
    EXPECT_EQ(w.form().EndState, int(esCancel));
}

TEST(WizardClose, CloseRequestsFromOutsideReport1Once) {
    testsupport::TempDir out;
    // The host listens where the wizard's settings root puts the link.
    apptest::RootScope scope(apptest::demoRoot());
    platform::HostWindowServer host(HostHandle);
    {
        wizardtest::Wizard w({hostArg(out.file(QStringLiteral("a.xml")))});
        w.logOn();
        w.form().close(); // the title bar or another program's close message
        EXPECT_EQ(w.form().EndState, int(esCancel));
        w.destroyForm();
        EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), 0);
    }
    auto got = wizardtest::drain(host);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, Kind::Disable);
    EXPECT_EQ(got[3].kind, Kind::Post);
    EXPECT_EQ(got[3].wParam, 2);
    EXPECT_EQ(got[3].lParam, 1);

    // A finished end leaves nothing behind: a later window of the process takes its own request
    // and runs its loops.
    for (int window = 0; window < 2; ++window) {
        SCOPED_TRACE(window);
        wizardtest::Wizard w({hostArg(out.file(QStringLiteral("a.xml")))});
        w.form().show();
        // The request ends the loops; the form lets go once they have returned, as the entry's end.
        ::kill(::getpid(), SIGTERM);
        ASSERT_TRUE(wizardtest::runUntil([&] { return platform::programEnding(); }));
        EXPECT_EQ(platform::endingSignal(), 0);
        EXPECT_EQ(w.form().EndState, int(esCancel));
        w.form().EndRun();
        platform::finishRequestedEnd();
        EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), 0);
        w.destroyForm();
        got = wizardtest::drain(host);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[3].lParam, 1);
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
        EXPECT_EQ(loop.exec(), 7);
    }
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Closing with the shared data set of area 5 taken out (its working copy in the area's folder,
// the row locked): it is disconnected and its row updated in every case, but stored back to the
// share only when the data was not found damaged.
TEST(WizardClose, ATakenOutSharedSetIsStoredBackUnlessDamaged) {
    const QString share = QDir(apptest::demoRoot()).filePath(QStringLiteral("Shares/S/vemmerzaimu2/sv0001/vmacc2.fdb"));
    const QString local = wizardtest::sharedFolder();
    ASSERT_TRUE(QFile::exists(share));
    for (const int damaged : {1, 0}) {
        SCOPED_TRACE(damaged);
        const bool hadFolder = QDir(local).exists();
        QDir().mkpath(local);
        QFile::remove(QDir(local).filePath(QStringLiteral("vmacc2.fdb")));
        ASSERT_TRUE(QFile::copy(share, QDir(local).filePath(QStringLiteral("vmacc2.fdb"))));
        const QByteArray before = fileHash(share);
        {
            wizardtest::Wizard w;
            w.logOn();
            apptest::execDef(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=1, NENDO=0 WHERE REC=5"));
            // The state after choosing the data set: received from the share and connected.
            SysDef.IBPATHDAT = local;
            SysDef.KyoyuDataAutoCopy = 1;
            SysDef.DataHasonFlg = damaged;
            ASSERT_TRUE(DM->fnAccDatConnected(SysDef.SERVERNAME, local, false));
            ASSERT_TRUE(DM->fnGetAccInfo());
            w.form().FDatConnected = true;
            w.form().close();
            EXPECT_FALSE(w.form().FDatConnected);
            EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
            EXPECT_GT(apptest::queryInt(QStringLiteral("SELECT NENDO FROM DATALIST WHERE REC=5")), 0);
            if (damaged) EXPECT_EQ(fileHash(share), before);
            else EXPECT_NE(fileHash(share), before);
            SysDef.DataHasonFlg = 0;
            SysDef.IBPATHDAT.clear();
            apptest::execDef(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC=5"));
        }
        if (!hadFolder) QDir(local).removeRecursively();
        else QFile::remove(QDir(local).filePath(QStringLiteral("vmacc2.fdb")));
    }
}

} // namespace
