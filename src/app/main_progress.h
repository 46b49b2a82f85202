#pragma once
// The progress dialog of a step of the main form, shown for the scope of the step and hidden on
// every path out of it.
#include <QString>

#include "controls/xAnimeProgressDialog.h"
#include "core/uAccRecord.h"

class TProgressScope {
public:
    TProgressScope(QWidget* AForm, TxAnimeProgressDialog* ADialog, const QString& ACaption, const QString& AText)
        : FDialog(ADialog) {
        FDialog->SetCaption(ACaption);
        FDialog->SetInfoLabel(AText);
        FDialog->SetAviFile(ProgressAnimationFile());
        FDialog->SetCancelBtnShow(false);
        FDialog->Execute(AForm);
        FShown = true;
    }
    ~TProgressScope() { hide(); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

    void stopAnimation() {
        if (FShown) FDialog->AnimationActive(false);
    }
    void hide() {
        if (!FShown) return;
        FShown = false;
        FDialog->Hide();
    }

private:
    TxAnimeProgressDialog* FDialog;
    bool FShown = false;
};
