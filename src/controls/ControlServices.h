#pragma once
// Start-up registration of the widget layer: fills core's seams (message boxes, window and screen
// metrics, the installed fonts) with the real dialogs and Qt's answers. Called once by each
// program that shows widgets, after the QApplication exists; calling it again changes nothing.
// Later parts of the widget layer add their services to the same call.
void installControlServices();

// The common dialogs' part of it: the start-up date formats, the simpler message box, the input
// dialog and the folder and computer browse dialogs behind core's seams.
void installCommonDialogServices();

// Loads Qt's Japanese translation for Qt's own dialogs and menus; false when it is not installed.
// Called by the program and the screens tool after the QApplication exists.
bool installQtJapanese();
