// ovren-rendo-operated: the program as ovren-rendo starts it (the same entry and libraries), with
// its operator played through the entry's message-loop seam, so that a test can run the whole
// program as another user: the logon answered with the demo operator, the data set in the folder
// OVREN_OPERATED_DATA chosen in the data selection, every page passed with Next, the output file
// OVREN_OPERATED_OUTPUT named and Finish pressed. Every other dialog it meets is written to
// standard error and answered with its default button. The exit status is the program's.
//
// With OVREN_OPERATED_HOLD set, the operator stops at a point and "operated: holding" on standard
// output says so: a test then ends the program from outside. The points: "rest" the wizard after
// the logon, no box open; "busy" the first box after the data set was picked in the data
// selection (the data-state box over a data set another user holds); "cancel" (or any other
// value) the data set chosen and the cancel button pressed, its question open; "busy-walk" as
// "busy", but the operator walks the whole wizard (and ends its run with QCoreApplication::quit()
// as the walk returns); "export" the wizard walked to Finish, its export's progress window open
// and the export held at its progress point until the program is told to end; "copy" the menu
// program instead of the wizard (as ovren-host --menu), the data set copied in the data selection
// (process type 1) and waiting for its paste. In the menu's data selection too, with the data set
// in OVREN_OPERATED_TARGET: "paste" the copy pasted there, "restore" the backup file in the
// folder OVREN_OPERATED_BACKUP restored there; the hold comes once the step writes (its working
// folder exists), and the step waits there until the program is told to end, so a signal always
// lands inside it. "paste-close" as "paste", but the operator closes the window there instead
// (the close box) and the paste goes on. "restore-wmclose" as "restore", but the step goes on once
// the data selection has taken a close from the window manager (a test sends it) and waits with it
// for the step. The holding line ends with "window=" and the X window of the data selection (the
// step holds) or of the wizard's main window (the others), for a test to close or destroy it.
//
// Holds at a dialog that stays open (the holding line names the dialog's own window): "select"
// the wizard's data selection; "color" the report colour dialog, opened over the wizard after the
// logon; "comm" the communication form's cloud-slot choice on the data set chosen; "print" the data list's print
// dialog and "shared" the shared-data selection (for the empty row in OVREN_OPERATED_TARGET), from
// the menu's data selection; once the shared selection has closed (the test answers it through
// the display) and the data selection shows again, "operated: back: row=" with the focused row's
// folder, " name=" with its data name and " window=" with the data selection's window says what
// the operator sees. "choice" walks the wizard to its data selection and picks the data set there:
// the holding line comes just before the pick (its window is the wizard's), the operator answers
// every box with its default meanwhile (the cancel's question too) and "operated: chosen: rows=N"
// follows once the choice has returned, N the lines of the data set's facts. "service" walks the
// wizard as a whole and holds once a wait of the communication (its step list) shows: the data
// set has a cloud slot and the service never answers. "logon-cancel" cancels the logon. Under a
// host (a command-line argument), the program takes it as the wizard does.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include "app/Logon.h"
#include "app/MenuHost.h"
#include "app/Program.h"
#include "app/main.h"
#include "comm/CommLibrary.h"
#include "comm/z5DataTusin.h"
#include "comm/z5WaitMess.h"
#include "controls/xAnimeProgressDialog.h"
#include "controls/z5FileOperationDlg.h"
#include "consolidation/ConsolidationLibrary.h"
#include "datamgmt/DataListGrid.h"
#include "datamgmt/print/z5DataSentakuPrintDlg.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/signals/ending_signals.h"
#include "print/PrintLibrary.h"
#include "print/z5PrintDlg.h"
#include "print/z5PrnColorSet.h"

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

TForm1* shownForm() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* f = dynamic_cast<TForm1*>(top); f && f->isVisible()) return f;
    return nullptr;
}

bool focusRow(TDataSentakuBox& ABox, const QString& AFolder) {
    for (int row = 0; row < ABox.Grid().rowCount(); ++row)
        if (QDir::cleanPath(ABox.GetRowDataPath(row)) == QDir::cleanPath(AFolder)) {
            ABox.Grid().setCurrentCell(row, 0);
            return true;
        }
    err() << "operated: no row for " << AFolder << Qt::endl;
    return false;
}

// A step that replaces data writes into a working folder beside or in its target.
bool stepWrites(const QString& ATarget) {
    const QString target = QDir::cleanPath(ATarget);
    for (const QString& folder : {target, QFileInfo(target).absolutePath()})
        if (!QDir(folder).entryList({QStringLiteral(".~work-*")}, QDir::Dirs | QDir::Hidden).isEmpty()) return true;
    return false;
}

void pickData(TDataSentakuBox& ABox, const QString& AFolder) {
    for (int row = 0; row < ABox.Grid().rowCount(); ++row)
        if (QDir::cleanPath(ABox.GetRowDataPath(row)) == QDir::cleanPath(AFolder)) {
            ABox.Grid().setCurrentCell(row, 0);
            ABox.F12->click();
            return;
        }
    err() << "operated: no row for " << AFolder << Qt::endl;
    ABox.ESC->click();
}

// A message or other dialog: its texts to standard error, then its default button.
void answerDefault(QWidget* ADialog) {
    QStringList texts;
    for (const QLabel* l : ADialog->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
    err() << "operated: " << ADialog->metaObject()->className() << ": " << texts.join(QLatin1Char('|')) << Qt::endl;
    for (QPushButton* b : ADialog->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible()) {
            b->click();
            return;
        }
    if (auto* d = qobject_cast<QDialog*>(ADialog)) d->accept();
    else ADialog->close();
}

// The wizard from its first page to Finish.
void walk(TForm1& AForm, const QString& AOutput) {
    for (int step = 0; step < 12; ++step) {
        const QString page = AForm.CurrentPageName();
        if (page == QLatin1String("page2") && AForm.listDataInfo->rowCount() == 0) {
            AForm.btnDataSentaku->click(); // the data selection is answered by the pump
            continue;
        }
        if (page == QLatin1String("page4")) AForm.Edit4a->setText(AOutput);
        const bool finish = page == QLatin1String("page5");
        AForm.Button2->click();
        if (finish) return;
    }
    err() << "operated: the wizard did not reach its last page" << Qt::endl;
}

} // namespace

// The wizard up to its data: the data set chosen (and connected), then the cancel button, whose
// question stays open.
void walkToCancel(TForm1& AForm, bool& AHolding) {
    for (int step = 0; step < 4 && AForm.CurrentPageName() != QLatin1String("page2"); ++step) AForm.Button2->click();
    AForm.btnDataSentaku->click(); // the data selection is answered by the pump
    if (AForm.listDataInfo->rowCount() == 0) {
        err() << "operated: no data was chosen" << Qt::endl;
        return;
    }
    AHolding = true;
    AForm.btnCancel->click();
}

void sayHolding(QWidget* ABox, QWidget* AWindow = nullptr) {
    QStringList texts;
    for (const QLabel* l : ABox->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
    QWidget* window = AWindow ? AWindow : shownForm();
    QTextStream(stdout) << "operated: holding: " << texts.join(QLatin1Char('|'))
                        << " window=" << (window ? quint64(window->winId()) : 0) << Qt::endl;
}

TDataSentakuBox* dataSelection() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<TDataSentakuBox*>(top); box && box->isVisible()) return box;
    return nullptr;
}

int main(int argc, char* argv[]) {
    const QString data = qEnvironmentVariable("OVREN_OPERATED_DATA");
    const QString holdAt = qEnvironmentVariable("OVREN_OPERATED_HOLD");
    const bool hold = qEnvironmentVariableIsSet("OVREN_OPERATED_HOLD");
    const QString output = qEnvironmentVariable("OVREN_OPERATED_OUTPUT");
    const QString target = qEnvironmentVariable("OVREN_OPERATED_TARGET");
    const QString backup = qEnvironmentVariable("OVREN_OPERATED_BACKUP");
    const bool restore = holdAt == QLatin1String("restore") || holdAt == QLatin1String("restore-wmclose");
    const bool step = holdAt == QLatin1String("paste") || restore || holdAt == QLatin1String("paste-close");
    const bool menu = holdAt == QLatin1String("copy") || holdAt == QLatin1String("print") ||
                      holdAt == QLatin1String("shared") || step;
    // The dialog a hold at an open dialog keeps open.
    const auto heldDialog = [&](QWidget* AModal) {
        if (holdAt == QLatin1String("select")) return dynamic_cast<TDataSentakuBox*>(AModal) != nullptr;
        if (holdAt == QLatin1String("print")) return dynamic_cast<TPrintDlgBox*>(AModal) != nullptr;
        if (holdAt == QLatin1String("shared")) return dynamic_cast<TServerSentakuBox*>(AModal) != nullptr;
        if (holdAt == QLatin1String("color")) return dynamic_cast<TPrnColorSetBox*>(AModal) != nullptr;
        if (holdAt == QLatin1String("comm")) return dynamic_cast<TfmDataTusin*>(AModal) != nullptr;
        return false;
    };
    const auto libraries = [] {
        InstallPrintLibrary();
        InstallDataSentakuPrintDlg();
        InstallCommunication();
        InstallConsolidation();
    };
    QTimer pump;
    QList<QPointer<QWidget>> answered;
    bool walked = false;
    bool holding = false;
    bool picked = false;
    bool back = false;
    const bool choice = holdAt == QLatin1String("choice");
    // Every box answered, but the one the hold point keeps open.
    const auto answerModal = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (holdAt == QLatin1String("service") && !holding) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* wait = dynamic_cast<TWaitMessFrame*>(top); wait && wait->isVisible()) {
                    holding = true;
                    sayHolding(wait);
                }
        }
        if (heldDialog(modal)) {
            if (!holding) {
                holding = true;
                sayHolding(modal, modal);
            }
            return true;
        }
        if (step && dynamic_cast<TxProgressForm*>(modal)) {
            // The progress window of the step is left alone; the hold comes once the step writes.
            if (holding || !stepWrites(target)) return true;
            holding = true;
            TDataSentakuBox* box = dataSelection();
            sayHolding(modal, box);
            if (holdAt == QLatin1String("paste-close")) {
                if (box) box->close();
                return true;
            }
            const bool wmClose = holdAt == QLatin1String("restore-wmclose");
            const auto closeKept = [&] { return box && box->property(platform::ClosesAfterCommand).toBool(); };
            QElapsedTimer waited;
            waited.start();
            while (!platform::programEnding() && !(wmClose && closeKept()) && waited.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return true;
        }
        // The data selection back after the shared selection: what the operator sees there.
        if (auto* box = dynamic_cast<TDataSentakuBox*>(modal);
            box && box->isVisible() && holdAt == QLatin1String("shared") && holding && !back) {
            back = true;
            const int row = box->Grid().currentRow();
            QTextStream(stdout) << "operated: back: row=" << box->GetRowDataPath(row)
                                << " name=" << box->Grid().text(row, dscol::Name).trimmed()
                                << " window=" << quint64(box->winId()) << Qt::endl;
            return true;
        }
        // A progress window stays until its work is done.
        if ((choice || holdAt == QLatin1String("shared")) && dynamic_cast<TxProgressForm*>(modal)) return true;
        if (!modal || answered.contains(QPointer<QWidget>(modal)) || !modal->isVisible()) return modal != nullptr;
        answered << modal;
        if (auto* logon = dynamic_cast<TLogonBox*>(modal)) {
            logon->txtOpCode->setText(QStringLiteral("10"));
            (holdAt == QLatin1String("logon-cancel") ? logon->CancelBtn : logon->OKBtn)->click();
        } else if (auto* files = dynamic_cast<TFileOperationBox*>(modal); files && !backup.isEmpty()) {
            // The restore's folder dialog: the backup's folder, then OK.
            files->cmbFileSelect->insertItem(0, backup);
            files->cmbFileSelect->setCurrentIndex(0);
            files->btnOK->click();
        } else if (auto* box = dynamic_cast<TDataSentakuBox*>(modal)) {
            if (holdAt == QLatin1String("print")) {
                QTimer::singleShot(0, box, [box] { box->F[8]->click(); });
            } else if (holdAt == QLatin1String("shared")) {
                QTimer::singleShot(0, box, [&, box] {
                    if (focusRow(*box, target)) box->btnKyoyuDataDown->click();
                });
            } else if (step) {
                QTimer::singleShot(0, box, [&, box] {
                    if (!restore) {
                        if (!focusRow(*box, data)) return;
                        box->F[2]->click();
                    }
                    if (!focusRow(*box, target)) return;
                    box->F[restore ? 7 : 2]->click();
                });
            } else if (holdAt == QLatin1String("copy")) {
                QTimer::singleShot(0, box, [&, box] {
                    for (int row = 0; row < box->Grid().rowCount(); ++row)
                        if (QDir::cleanPath(box->GetRowDataPath(row)) == QDir::cleanPath(data)) box->Grid().setCurrentCell(row, 0);
                    box->F[2]->click();
                    holding = true;
                    sayHolding(box, box);
                });
            } else {
                picked = true;
                // Not from inside the pump: a box the choice opens is the pump's to answer.
                QTimer::singleShot(0, box, [&, box] {
                    if (choice) {
                        QWidget* form = shownForm();
                        QTextStream(stdout) << "operated: holding: choice window=" << (form ? quint64(form->winId()) : 0)
                                            << Qt::endl;
                    }
                    pickData(*box, data);
                });
            }
        } else if (holdAt == QLatin1String("export") && !modal->findChildren<QLabel*>().isEmpty() &&
                   modal->findChildren<QLabel*>().constFirst()->text().contains(QStringLiteral("連動データの作成中"))) {
            // Inside the export's progress point: the export waits here until the program is told
            // to end, so the end always comes while it runs, at any size.
            holding = true;
            sayHolding(modal);
            QElapsedTimer waited;
            waited.start();
            while (!platform::programEnding() && waited.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        } else if ((holding && !step) || ((holdAt == QLatin1String("busy") || holdAt == QLatin1String("busy-walk")) && picked)) {
            holding = true;
            sayHolding(modal);
        } else {
            answerDefault(modal);
        }
        return true;
    };
    if (menu) {
        QObject::connect(&pump, &QTimer::timeout, [&] { answerModal(); });
        return RunProgramStartup(argc, argv, "ovren-rendo-operated", libraries, [&] {
            pump.start(20);
            const TMenuHostAnswer answer = RunMenuHost();
            pump.stop();
            return answer.Result == 1 ? 0 : 1;
        });
    }
    ProgramSeams().RunMessageLoop = [&] {
        QObject::connect(&pump, &QTimer::timeout, [&] {
            if (answerModal()) return;
            TForm1* form = shownForm();
            if (walked || !form || !form->FLogOn) return;
            walked = true;
            if (holdAt == QLatin1String("rest")) {
                holding = true;
                sayHolding(form);
            } else if (holdAt == QLatin1String("color")) {
                QTimer::singleShot(0, form, [form] {
                    TPrnColorSetBox colors(form);
                    colors.SetPrepare(true);
                    colors.exec();
                });
            } else if (holdAt == QLatin1String("comm")) {
                QTimer::singleShot(0, form, [form, data] {
                    // On the chosen data set, as the communication works.
                    for (int step = 0; step < 4 && form->CurrentPageName() != QLatin1String("page2"); ++step)
                        form->Button2->click();
                    form->btnDataSentaku->click(); // the data selection is answered by the pump
                    auto* communication = new TfmDataTusin(form);
                    communication->Cloud_Sentaku(data);
                });
            } else if (choice) {
                QTimer::singleShot(0, [form] {
                    for (int step = 0; step < 4 && form->CurrentPageName() != QLatin1String("page2"); ++step)
                        form->Button2->click();
                    form->btnDataSentaku->click(); // the data selection is answered by the pump
                    QTextStream(stdout) << "operated: chosen: rows=" << form->listDataInfo->rowCount() << Qt::endl;
                });
            } else if (holdAt == QLatin1String("busy") || holdAt == QLatin1String("select")) {
                QTimer::singleShot(0, [&, form] {
                    for (int step = 0; step < 4 && form->CurrentPageName() != QLatin1String("page2"); ++step)
                        form->Button2->click();
                    form->btnDataSentaku->click();
                });
            } else if (hold && holdAt != QLatin1String("export") && holdAt != QLatin1String("busy-walk") &&
                       holdAt != QLatin1String("service")) {
                QTimer::singleShot(0, [&, form] { walkToCancel(*form, holding); });
            } else {
                QTimer::singleShot(0, [&, form] {
                    walk(*form, output);
                    QCoreApplication::quit();
                });
            }
        });
        pump.start(20);
        return QApplication::exec();
    };
    return RunProgramMain(argc, argv, libraries);
}
