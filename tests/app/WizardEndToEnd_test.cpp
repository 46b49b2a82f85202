// The program's main road in-process on both demo companies, stand-alone and with a host that
// the test plays over the host link: the logon, the company chosen in the real data-selection
// dialog, every page walked and Finish; then the export driver, run as its own process with the
// same choices, writes the same bytes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "AppTestSupport.h"
#include "CoreTestServices.h"
#include "WizardTestSupport.h"
#include "app/Logon.h"
#include "app/Program.h"
#include "app/main.h"
#include "controls/xKikanPanel16.h"
#include "core/DataModule.h"
#include "platform/win/host_window.h"
#include "platform/win/named_mutex.h"

namespace {

using platform::HostWindowMessage;
using Kind = HostWindowMessage::Kind;

constexpr platform::WindowHandle HostHandle = 5813;
constexpr int HostMessage = 32790;

// The choices the wizard ended with, for the driver.
struct Choices {
    int edno = -1;
    bool taxExcluded = false;
    bool equity = false;
    bool ledger = false;
};

TForm1* shownForm() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* f = dynamic_cast<TForm1*>(top); f && f->isVisible()) return f;
    return nullptr;
}

class WizardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        oldTemp_ = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp.path()));
    }
    void TearDown() override {
        ProgramSeams().RunMessageLoop = [] { return QApplication::exec(); };
        apptest::tearDown();
        qputenv("TEMP", oldTemp_);
    }

    // One whole run of the program; the end state it answers.
    int runWizard(const QString& folder, const QStringList& args, const QString& standAloneOutput, Choices& choices) {
        bool walked = false;
        ProgramSeams().RunMessageLoop = [&] {
            wizardtest::answerLogon();
            // Polled by timers, not by a nested loop: the logon's own loop must be able to end.
            auto poll = std::make_shared<std::function<void()>>();
            *poll = [&, poll] {
                TForm1* form = shownForm();
                if (!form || !form->FLogOn || QApplication::activeModalWidget()) {
                    QTimer::singleShot(0, *poll);
                    return;
                }
                walk(*form, folder, standAloneOutput, choices);
                walked = true;
                QCoreApplication::quit();
            };
            QTimer::singleShot(0, *poll);
            return QApplication::exec();
        };
        const int endState = RunProgram(args);
        EXPECT_TRUE(walked);
        return endState;
    }

    void walk(TForm1& form, const QString& folder, const QString& output, Choices& choices) {
        const auto next = [&form] {
            form.Button2->click();
            return form.CurrentPageName();
        };
        ASSERT_EQ(next(), "page2");
        wizardtest::whenDataSentaku([folder](QWidget* w) { wizardtest::pickRow(w, folder); });
        form.btnDataSentaku->click();
        ASSERT_EQ(form.listDataInfo->rowCount(), 4) << messages.lastText().toStdString();
        ASSERT_EQ(next(), "page3");
        choices.edno = form.xKikanPanel3a->Edno();
        choices.taxExcluded = form.RadioButton3b->isChecked();
        ASSERT_EQ(next(), "page9");
        choices.equity = form.SakuseiCheck9->isChecked();
        choices.ledger = form.cboxMotochoSakusei->isChecked();
        if (form.PHandle == 0) {
            ASSERT_EQ(next(), "page4");
            form.Edit4a->setText(output);
        }
        ASSERT_EQ(next(), "page5");
        EXPECT_TRUE(form.Memo5b->toPlainText().contains(AccInf.SHOUGOU));
        form.Button2->click(); // Finish
        EXPECT_FALSE(form.isVisible());
    }

    QByteArray runDriver(const QString& folder, const QString& output, const Choices& c) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), temp.path());
        p.setProcessEnvironment(env);
        p.start(wizardtest::driverPath(), {QStringLiteral("--root"), apptest::demoRoot(), QStringLiteral("--operator"),
                               QStringLiteral("10"), QStringLiteral("--data"), folder, QStringLiteral("--to"),
                               QString::number(c.edno), QStringLiteral("--tax"),
                               c.taxExcluded ? QStringLiteral("excluded") : QStringLiteral("included"),
                               QStringLiteral("--equity"), c.equity ? QStringLiteral("yes") : QStringLiteral("no"),
                               QStringLiteral("--ledger"), c.ledger ? QStringLiteral("yes") : QStringLiteral("no"),
                               QStringLiteral("--output"), output});
        EXPECT_TRUE(p.waitForFinished(testsupport::ChildDeadlineMs));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return coretest::fileBytes(output);
    }

    testsupport::TempDir temp;
    testsupport::TempDir out;
    coretest::MessageRecorder messages;
    QByteArray oldTemp_;
};

class DriverParity : public WizardEndToEnd {};

// Both companies, each stand-alone and with a host: the same file, the host told once.
TEST_F(WizardEndToEnd, BothCompaniesStandAloneAndWithAHost) {
    apptest::RootScope scope(apptest::demoRoot());
    for (const QString& folder : {wizardtest::companyFolder(), wizardtest::medicalFolder()}) {
        SCOPED_TRACE(folder.toStdString());
        const QString standAlone = out.file(QFileInfo(folder).fileName() + QStringLiteral("-sa.xml"));
        Choices choices;
        messages.boxes.clear();
        EXPECT_EQ(runWizard(folder, {}, standAlone, choices), int(esSakusei));
        EXPECT_EQ(messages.lastText(), QStringLiteral("中間ファイルが作成されました。"));
        const QByteArray wizardBytes = coretest::fileBytes(standAlone);
        ASSERT_FALSE(wizardBytes.isEmpty());
        EXPECT_TRUE(wizardBytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));

        // With a host: no message at the end, the host hears disable first and the report last.
        const QString hosted = out.file(QFileInfo(folder).fileName() + QStringLiteral("-host.xml"));
        platform::HostWindowServer host(HostHandle);
        ASSERT_TRUE(host.isListening());
        Choices hostChoices;
        messages.boxes.clear();
        const QString arg = QStringLiteral("%1,%2,0,%3").arg(HostHandle).arg(HostMessage).arg(hosted);
        EXPECT_EQ(runWizard(folder, {arg}, QString(), hostChoices), int(esSakusei));
        for (const auto& box : messages.boxes)
            EXPECT_NE(MessageText(box), QStringLiteral("中間ファイルが作成されました。"));
        const std::vector<HostWindowMessage> got = wizardtest::drain(host);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].kind, Kind::Disable);
        EXPECT_EQ(got[1].kind, Kind::Activate);
        EXPECT_EQ(got[2].kind, Kind::Enable);
        EXPECT_EQ(got[3].kind, Kind::Post);
        EXPECT_EQ(got[3].message, quint32(HostMessage));
        EXPECT_EQ(got[3].wParam, 0); // function number 0 is posted as given
        EXPECT_EQ(got[3].lParam, 0);
        EXPECT_TRUE(coretest::fileBytes(hosted) == wizardBytes);
    }
    // The logon rows went at close.
    apptest::startUp();
    EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), 0);
    EXPECT_FALSE(platform::NamedMutex::exists(MutexOwn));
}

// The driver, run as its own process with the wizard's choices, writes the wizard's bytes.
TEST_F(DriverParity, TheDriverWritesTheWizardsFile) {
    apptest::RootScope scope(apptest::demoRoot());
    for (const QString& folder : {wizardtest::companyFolder(), wizardtest::medicalFolder()}) {
        SCOPED_TRACE(folder.toStdString());
        const QString wizardFile = out.file(QFileInfo(folder).fileName() + QStringLiteral("-wizard.xml"));
        Choices choices;
        EXPECT_EQ(runWizard(folder, {}, wizardFile, choices), int(esSakusei));
        const QByteArray wizardBytes = coretest::fileBytes(wizardFile);
        ASSERT_FALSE(wizardBytes.isEmpty());
        const QByteArray driverBytes =
            runDriver(folder, out.file(QFileInfo(folder).fileName() + QStringLiteral("-driver.xml")), choices);
        EXPECT_TRUE(driverBytes == wizardBytes) << "the driver's file differs from the wizard's";
    }
}

} // namespace
