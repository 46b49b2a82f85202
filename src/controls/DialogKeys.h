#pragma once
// Keys and focus as the program's dialogs behave on the desktop platform. Their push buttons are
// not auto-default, so that Enter in a field moves on to the next field instead of pressing a
// button; Return on a focused button presses that button, and the focus frame shows from the
// first paint, not only after a Tab.
class QDialog;

// Installs both on ADialog (the base dialog does it for every form built on it).
void InstallDialogKeys(QDialog* ADialog);
