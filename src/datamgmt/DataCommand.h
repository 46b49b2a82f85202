#pragma once
// The commands of the data-management dialogs run from buttons, keys, clicks and timers, that is
// from Qt's event loop. An exception that left one would end the program, so each command runs
// through RunDataCommand, which shows the error and lets the dialog go on.
#include <QEvent>
#include <QString>
#include <Qt>

#include <functional>

#include "core/uAccRecord.h"

class QDialog;
class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

// Runs ACommand; a database error goes to the central handler (AContext names the dialog), any
// other error to an error box with its own text. A step the program's end stopped
// (EndedBySignal) ends the command without a word.
void RunDataCommand(const QString& AContext, const std::function<void()>& ACommand);

// One command at a time in a dialog: a long step of a command lets the event loop run (a database
// check, a worker's wait), and a key or click that arrives then must not start a second command on
// top of it; a close that arrives then waits until the command returns.
class CommandGate {
public:
    // Runs ACommand through RunDataCommand unless a command runs already, then AAfter (the dialog's
    // clean-up), and closes ADialog when a close arrived meanwhile. True when the command ran and
    // the dialog stays shown (its key bar follows the state the command left).
    bool run(QDialog* ADialog, const QString& AContext, const std::function<void()>& ACommand,
             const std::function<void()>& AAfter = {});
    bool running() const { return FDepth > 0; }
    // Whether the dialog's own widgets drop AEvent: user input while a command runs (the boxes and
    // dialogs of the command are windows of their own).
    bool dropsInput(const QWidget* ADialog, QObject* AObject, const QEvent* AEvent) const;
    // A close of ADialog while a command runs is put off until the command returns: true then
    // (and AEvent, the close box's, is ignored).
    bool putOffClose(QWidget* ADialog, QEvent* AEvent = nullptr);
    // Key and mouse input a user gives.
    static bool isUserInput(QEvent::Type AType);

private:
    int FDepth = 0;
    bool FCloseAfter = false;
};

// The key handling the two selection dialogs (data and shared data) have in common. What differs
// between them comes in here: what Enter runs, which typed keys search, and the function keys.
struct SelectionKeys {
    QWidget* Dialog = nullptr; // only keys at the dialog's own widgets count
    const CommandGate* Commands = nullptr; // the dialog's own input waits while a command runs
    QObject* List = nullptr;   // the list view that takes Enter and the typed keys
    std::function<void()> Choose;                   // Enter in the list
    std::function<bool(const QKeyEvent&)> Searches; // a printable key that goes to the search
    std::function<void(const QString&)> Search;     // the typed text, to the incremental search
    std::function<bool(QObject*, QEvent*)> Base;    // the form's own event filter
};

// Drops the dialog's own input while a command runs; takes the list's Enter and typed keys, and the release of Esc, F1-F8 and F12 at the dialog's
// widgets: that release goes to the form's key handling once, at the focused widget, and no
// further, so a dialog its command opened cannot make it run again. Any other event goes to the
// form's own filter. Returns the event filter's answer.
bool SelectionKeyEvent(const SelectionKeys& AKeys, QObject* AObject, QEvent* AEvent);

// The form's key-up of a selection dialog: Esc and F12 run AEsc and AF12 when pressed without
// Shift, Ctrl, Alt or Meta and are cleared either way; a plain F1-F8 runs AFKey with 1 to 8.
void SelectionFormKeyUp(Word& AKey, Qt::KeyboardModifiers AShift, const std::function<void()>& AEsc,
                        const std::function<void()>& AF12, const std::function<void(int)>& AFKey);
