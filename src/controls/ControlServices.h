#pragma once
// Start-up registration of the widget layer: fills core's seams (message boxes, window and screen
// metrics, the installed fonts) with the real dialogs and Qt's answers. Called once by each
// program that shows widgets, after the QApplication exists; calling it again changes nothing.
// Later parts of the widget layer add their services to the same call.
void installControlServices();

// The common dialogs' part of it: the start-up date formats, the simpler message box, the input
// dialog and the folder and computer browse dialogs behind core's seams.
void installCommonDialogServices();

#include <QSize>

// Loads Qt's Japanese translation for Qt's own dialogs and menus, supplies the texts it lacks and
// opens Qt's file dialogs at least FileDialogSize large; false when the catalogue is not
// installed. Called by each program with widgets after the QApplication exists.
bool installQtJapanese();

// Makes Japanese the locale of Qt's dialogs (dates, sizes) whatever the shell's locale is. Called
// by each program with widgets before its QApplication is made.
void setJapaneseLocaleForQt();

extern const QSize FileDialogSize;
