#pragma once
// The accounting product's menu program, played for reviewers and tests: the operator logs on as
// at the start of this program, and the data-selection dialog is started by its process name
// "MqDataSenkaku" in process type 1 (the main menu), modally, as the menu program starts it. Every
// command of the dialog is reachable there (the wizard's process type 3 leaves F1-F8 blank).
#include <QString>

#include "core/uAccRecord.h"

struct TMenuHostAnswer {
    bool LoggedOn = false;
    Integer Result = -1; // the dialog's modal result (1 chosen, 2 cancelled, 3 end the program)
    QString DataPath;    // SysDef IBPATHDAT after the dialog
    QString KyoyuDataPath;
    QString Error; // why it did not get as far as the dialog
};

// Runs inside an existing QApplication whose services are installed (InstallProgramServices and
// the libraries above the shell), on the current settings root.
TMenuHostAnswer RunMenuHost();

// The answer as lines for the terminal.
QString DescribeMenuHostAnswer(const TMenuHostAnswer& AAnswer);
