#pragma once
// The commands of the data-management dialogs run from buttons, keys, clicks and timers, that is
// from Qt's event loop. An exception that left one would end the program, so each command runs
// through RunDataCommand, which shows the error and lets the dialog go on.
#include <QString>

#include <functional>

// Runs ACommand; a database error goes to the central handler (AContext names the dialog), any
// other error to an error box with its own text.
void RunDataCommand(const QString& AContext, const std::function<void()>& ACommand);
