#pragma once
// What the wizard's tests share: the main form made as the entry makes it on the demo
// environment, logged on as the demo operator, with a private temporary folder; the choice of a
// data set through the real data-selection dialog; the pages walked with Next.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "CoreTestServices.h"
#include "TestSupport.h"
#include "app/main.h"
#include "platform/win/host_window.h"

namespace wizardtest {

// The demo's company data sets.
QString companyFolder();
QString medicalFolder();
QString sharedFolder(); // area 5: shared on the demo share, not taken out

// A statement on the company database of a folder, committed (through DM).
void execCompany(const QString& folder, const QString& sql);

// Runs events until `done` answers true (at most a few seconds of rounds); its answer.
bool runUntil(const std::function<bool()>& done);

class Wizard {
public:
    // A form on the demo environment (created and initialised, not shown, not logged on).
    explicit Wizard(const QStringList& args = {});
    ~Wizard();

    // The logon dialog answered with the demo operator at the first showing.
    void logOn();
    // Opens the data-selection dialog with page2's button and picks the row of `folder`;
    // an empty folder cancels the dialog.
    void choose(const QString& folder);
    // Next on the current page; the name of the page afterwards.
    QString next();
    QString back();

    TForm1& form() { return *form_; }
    // Destroys the form (its destruction reports to a host).
    void destroyForm() { form_.reset(); }
    coretest::MessageRecorder messages;
    testsupport::TempDir temp;

private:
    QByteArray oldTemp_;
    std::unique_ptr<apptest::RootScope> root_;
    std::unique_ptr<TForm1> form_;
};

// The export driver of this build tree.
QString driverPath();

// Answers the logon dialog with the demo operator as soon as it is shown.
void answerLogon();

// Every operation the host has received, until none follows within 50 milliseconds.
std::vector<platform::HostWindowMessage> drain(platform::HostWindowServer& AHost);

// Calls `action` on the data-selection dialog as soon as it is shown.
void whenDataSentaku(const std::function<void(QWidget*)>& action);
// Picks the row of `folder` in a shown data-selection dialog (F12); cancels it (Esc) when empty.
void pickRow(QWidget* dialog, const QString& folder);

} // namespace wizardtest
