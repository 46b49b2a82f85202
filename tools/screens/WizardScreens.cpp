// Screens of the wizard with the demo data: page2 with the chosen company, page3, page9 with
// the assignment lists and with the notice of medical data, page4, page5 with its summary, the
// picker with both lists and the progress dialog of Finish.
#include "Screens.h"

#include <QDir>
#include <QLineEdit>
#include <QTreeWidget>

#include <memory>
#include <stdexcept>

#include "app/AppStartup.h"
#include "app/JiyuuList.h"
#include "app/main.h"
#include "app/main_progress.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/z5AppInfo.h"

namespace {

using namespace screens;

// The main form on the demo environment, logged on as the demo operator, with a company chosen
// as page2's button leaves it, on the page named.
class DemoWizard {
public:
    // Does by hand what an operator would do: start the form, log on, open the company in folder
    // `area`, then step to `page`. Each stage needs the one before, and a failure throws, which
    // marks the screen as failed.
    DemoWizard(ScreenContext& context, const QString& area, const QString& page) {
        // Called for its effect: it builds the demo environment if need be and sets the settings
        // root before the form is created.
        context.root();
        form = std::make_unique<TForm1>();
        // The logon is made below in code, so showing the form must not start one.
        form->LogonOnFirstShow = false;
        form->FormCreate({});
        if (!form->InitForm()) throw std::runtime_error("the wizard did not start");
        if (!DM->fnAccDefConnected(QString(), false)) throw std::runtime_error("no definition database");
        const TLogonAnswer answer = fnCallLogonProcedure(*DM, 10, QString());
        // The order matters: fnGetSYSDEF runs only once the logon has been applied.
        if (!pcApplyLogon(*DM, answer.LOGINCODE, answer.JOBLEVEL) || !DM->fnGetSYSDEF())
            throw std::runtime_error("the demo operator cannot log on");
        DM->SetGengoRecord();
        form->FDefConnected = true;
        SysDef.IBPATHDAT = QDir(SysDef.IBPATHDEF).filePath(area);
        form->FDatConnected = DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, true);
        if (!form->FDatConnected || !DM->fnGetAccInfo()) throw std::runtime_error("the demo company cannot be opened");
        form->pcShowDataInfo();
        form->pcWriteRendoIni();
        // Filled in before the pages are stepped through, since Button2 runs their checks.
        if (form->Edit4a) form->Edit4a->setText(QDir(form->FMyDoc).filePath(QStringLiteral("ovren-rendo.xml")));
        form->show();
        // Goes forward through the form's own button, so each page's checks and preparations run.
        // If a click leaves the page unchanged the loop throws; otherwise it would spin forever.
        while (form->CurrentPageName() != page) {
            const QString before = form->CurrentPageName();
            form->Button2->click();
            if (form->CurrentPageName() == before) throw std::runtime_error("a page check refused the demo data");
        }
    }
    // The form goes before the data module it works with. DM is nulled and the company path
    // cleared so that the next DemoWizard in this process starts afresh.
    ~DemoWizard() {
        form->close();
        form.reset();
        delete DM;
        DM = nullptr;
        SysDef.IBPATHDAT.clear();
    }
    std::unique_ptr<TForm1> form;
};

// The picture is taken before `w` is destroyed, as the return value is made first.
QImage page(ScreenContext& context, const char* area, const char* name) {
    DemoWizard w(context, QString::fromLatin1(area), QString::fromLatin1(name));
    return grabWindow(w.form.get());
}

QImage page2(ScreenContext& c) { return page(c, "0001", "page2"); }
QImage page3(ScreenContext& c) { return page(c, "0001", "page3"); }
QImage page9(ScreenContext& c) { return page(c, "0001", "page9"); }
// The second demo company, 0002, is what brings up the medical notice; the other pages use 0001.
QImage page9Medical(ScreenContext& c) { return page(c, "0002", "page9"); }
QImage page4(ScreenContext& c) { return page(c, "0001", "page4"); }
QImage page5(ScreenContext& c) { return page(c, "0001", "page5"); }

// Needs no wizard or demo data folder of its own. The entry is selected after the dialog is shown,
// and grabWindow then lets the change settle.
QImage picker(const QString& type, const QString& caption, const QString& selected) {
    TJiyuuSentakuDialog dialog(nullptr, type, caption);
    dialog.show();
    dialog.SetSelectItem(selected);
    return grabWindow(&dialog);
}

QImage pickerKamoku(ScreenContext&) {
    return picker(QStringLiteral("Kamoku"), QStringLiteral("資本金"), QStringLiteral("資本金"));
}
QImage pickerJiyuu(ScreenContext&) {
    return picker(QStringLiteral("Jiyuu"), QStringLiteral("当期純利益"), QStringLiteral("当期純利益"));
}

// The scope is declared after the wizard, so it ends first, while the form and its progress dialog
// still exist. The picture is of the progress window, not of the form behind it.
QImage finishProgress(ScreenContext& context) {
    DemoWizard w(context, QStringLiteral("0001"), QStringLiteral("page5"));
    TProgressScope progress(w.form.get(), w.form->xAnimeProgressDialog1, QStringLiteral("連動データの作成中"),
                            QStringLiteral("連動データの作成中です…"));
    settle();
    return grabWindow(w.form->xAnimeProgressDialog1->Form());
}

} // namespace

// Screens render in this order, but each page builds and tears down its own DemoWizard, so any one
// can be run alone with --only.
void registerWizardScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("app-wizard-page2"), page2);
    registry.add(QStringLiteral("app-wizard-page3"), page3);
    registry.add(QStringLiteral("app-wizard-page9"), page9);
    registry.add(QStringLiteral("app-wizard-page9-medical"), page9Medical);
    registry.add(QStringLiteral("app-wizard-page4"), page4);
    registry.add(QStringLiteral("app-wizard-page5"), page5);
    registry.add(QStringLiteral("app-wizard-picker-kamoku"), pickerKamoku);
    registry.add(QStringLiteral("app-wizard-picker-jiyuu"), pickerJiyuu);
    registry.add(QStringLiteral("app-wizard-progress"), finishProgress);
}
