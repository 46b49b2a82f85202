/*
 * Drives the wizard's main form for the tests by the clicks an operator would make. A Wizard
 * builds the form on the demo data; logOn, choose, next and back then press its buttons and let
 * events run. A modal dialog holds its caller until it is closed, so its answer is registered
 * through apptest::whenModal before the click or show that opens it. The handler returns false for
 * a window of another type and true once it has dealt with the dialog.
 */
#include "WizardTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/Logon.h"
#include "controls/xWizard.h"
#include "core/DataModule.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/ibx/ibx.h"

namespace wizardtest {

namespace {

QString dataFolder(const char* area) {
    return QDir(apptest::demoRoot()).filePath(QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data/") +
                                              QString::fromLatin1(area));
}

} // namespace

QString companyFolder() { return dataFolder("0001"); }
QString medicalFolder() { return dataFolder("0002"); }
QString sharedFolder() { return dataFolder("0005"); }

// A failed connection ends this helper through ASSERT_TRUE before a transaction is started; the
// calling test goes on unless it checks for the failure.
void execCompany(const QString& folder, const QString& sql) {
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), folder, false));
    {
        // The inner block destroys the query before the database it points to is disconnected.
        DM->IBTransactionDAT.StartTransaction();
        platform::ibx::TIBSQL q(&DM->IBDatabaseDAT, &DM->IBTransactionDAT);
        q.SetSQL(sql);
        q.ExecQuery();
        DM->IBTransactionDAT.Commit();
    }
    DM->fnAccDatDisConnected(folder, false, false, false);
}

// The limit counts rounds, not time: processEvents returns early when nothing is pending. The last
// check catches a condition met in the final round.
bool runUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200000; ++i) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

Wizard::Wizard(const QStringList& args) {
    oldTemp_ = qgetenv("TEMP");
    qputenv("TEMP", QFile::encodeName(temp.path()));
    root_ = std::make_unique<apptest::RootScope>(apptest::demoRoot());
    form_ = std::make_unique<TForm1>();
    form_->LogonOnFirstShow = false;
    form_->FormCreate(args);
    EXPECT_TRUE(form_->InitForm());
}

// The form goes first, while the demo root and TEMP it was made with still hold. form_ is already
// null here after destroyForm.
Wizard::~Wizard() {
    if (form_) {
        form_->close();
        form_.reset();
    }
    apptest::tearDown();
    root_.reset();
    qputenv("TEMP", oldTemp_);
}

void answerLogon() {
    apptest::whenModal([](QWidget* w) {
        auto* logon = dynamic_cast<TLogonBox*>(w);
        if (!logon) return false;
        logon->txtOpCode->setText(QStringLiteral("10"));
        logon->OKBtn->click();
        return true;
    });
}

std::vector<platform::HostWindowMessage> drain(platform::HostWindowServer& AHost) {
    std::vector<platform::HostWindowMessage> all;
    while (auto m = AHost.receive(50)) all.push_back(*m);
    return all;
}

void Wizard::logOn() {
    answerLogon();
    form_->LogonOnFirstShow = true;
    form_->show();
    ASSERT_TRUE(runUntil([this] { return form_->FLogOn && !QApplication::activeModalWidget(); }));
}

void whenDataSentaku(const std::function<void(QWidget*)>& action) {
    apptest::whenModal([action](QWidget* w) {
        if (!dynamic_cast<TDataSentakuBox*>(w)) return false;
        action(w);
        return true;
    });
}

void pickRow(QWidget* dialog, const QString& folder) {
    auto* box = dynamic_cast<TDataSentakuBox*>(dialog);
    ASSERT_TRUE(box);
    if (folder.isEmpty()) {
        box->ESC->click();
        return;
    }
    for (int row = 0; row < box->Grid().rowCount(); ++row)
        if (QDir::cleanPath(box->GetRowDataPath(row)) == QDir::cleanPath(folder)) {
            box->Grid().setCurrentCell(row, 0);
            box->F12->click();
            return;
        }
    // An unmatched folder still has to close the dialog, or the click that opened it would not
    // return.
    ADD_FAILURE() << "no row for " << folder.toStdString();
    box->ESC->click();
}

void Wizard::choose(const QString& folder) {
    whenDataSentaku([folder](QWidget* w) { pickRow(w, folder); });
    form_->btnDataSentaku->click();
}

QString Wizard::next() {
    form_->Button2->click();
    return form_->CurrentPageName();
}

QString Wizard::back() {
    form_->Button1->click();
    return form_->CurrentPageName();
}

QString driverPath() {
    // Resolves the link to the running test binary: from /b/tests/app/x the driver is
    // /b/tools/exportdriver/ovren-export.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(self).absolutePath() + QStringLiteral("/../../tools/exportdriver/ovren-export"));
}

} // namespace wizardtest
