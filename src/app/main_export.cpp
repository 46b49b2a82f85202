// The working file of the statement of changes in net assets around the data choice, and
// Finish: the export run under the progress dialog and the outcome that ends the wizard or
// keeps it open.
#include "app/main.h"

#include <optional>

#include "app/main_progress.h"
#include "app/main_rules.h"
#include "core/uAccFunction.h"
#include "export/hj21.h"
#include "platform/signals/ending_signals.h"

void TForm1::pcWriteRendoIni() {
    // A failure here does not stop the choice of data: the settings object then uses defaults.
    try {
        pcOvRendoIniFromStore();
    } catch (const std::exception& e) {
        pcShowErrorDetail(fnErrorText(e), QString(), mtError);
    }
}

void TForm1::pcReadRendoIni() { pcOvRendoIniToStore(); }

void TForm1::Wizard1NextClick(QObject*, bool FinalState) {
    if (!FinalState) return;
    std::optional<TProgressScope> progress;
    TExportHooks hooks;
    hooks.ShowProgress = [&] {
        progress.emplace(this, xAnimeProgressDialog1, QStringLiteral("連動データの作成中"),
                         QStringLiteral("連動データの作成中です…"));
        setCursor(Qt::WaitCursor);
    };
    hooks.StopAnimation = [&] {
        if (progress) progress->stopAnimation();
    };
    hooks.HideProgress = [&] {
        progress.reset();
        unsetCursor();
    };
    Integer result;
    {
        const CommandRuns command(*this);
        // A signal or the host's close request stops the export at its next progress point, as it
        // stops the headless export: no file is made and the earlier one stays.
        const platform::EndingStopsStep step;
        result = fnFinishExport(*DataExpInfo, PHandle == 0, hooks);
    }
    switch (result) {
    case erWritten:
        EndState = esSakusei;
        CloseByWizard();
        break;
    case erStopped:
        EndState = esCancel;
        break;
    case erFailed:
        EndState = esSippai;
        CloseByWizard();
        break;
    case erEnded:
        // The program ends: its end sets the status and lets go of the data.
        break;
    default:
        // The working file could not be written: nothing was done and the wizard stays open.
        break;
    }
    closeIfPutOff();
}
