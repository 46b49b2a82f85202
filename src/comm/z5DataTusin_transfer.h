#pragma once
// Small pieces the units of the communication form share: message boxes and the cursor, the
// hourglass of one transfer, the work files and the step list.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>

#include "comm/z5WaitMess.h"
#include "core/uAccMessage.h"

namespace tusin_transfer {

// The hourglass of one transfer: set as often as a step asks, taken away once at its end.
class Hourglass {
public:
    Hourglass() = default;
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
    ~Hourglass() { normal(); }
    void wait() {
        if (on_) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        on_ = true;
    }
    void normal() {
        if (!on_) return;
        QApplication::restoreOverrideCursor();
        on_ = false;
    }

private:
    bool on_ = false;
};

inline QString joined(const QString& AFolder, const QString& AName) { return QDir(AFolder).filePath(AName); }

// False when an old work file is there and stays.
inline bool removeOld(const QString& AFile) { return !QFileInfo::exists(AFile) || QFile::remove(AFile); } // check-sources: outside data roots

inline void removeQuietly(const QStringList& AFiles) {
    for (const QString& f : AFiles)
        if (QFileInfo::exists(f)) QFile::remove(f); // check-sources: outside data roots
}

inline void errorBox(const QString& AText, TMsgDlgButtons AButtons = {mbOK}) { ShowMessageText(1, AText, AButtons); }
inline void warningBox(const QString& AText, TMsgDlgButtons AButtons = {mbOK}) { ShowMessageText(0, AText, AButtons); }
inline void infoBox(const QString& AText, TMsgDlgButtons AButtons = {mbOK}) { ShowMessageText(2, AText, AButtons); }

// Every hourglass set on the way is taken away.
inline void normalCursor() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// The four-step list of a send or receive, owned by AOwner's window: the first step running,
// the others waiting under their captions, the fifth hidden.
inline std::unique_ptr<TfmWaitMess> makeStepForm(QWidget* AOwner, int AHeight, const QStringList& ACaptions) {
    WaitMessOwner = AOwner;
    auto f = std::make_unique<TfmWaitMess>(AOwner);
    f->resize(435, AHeight);
    f->CheckBox5->setVisible(false);
    f->SetStep(f->CheckBox1, ACaptions.value(0), wsRunning);
    f->SetStep(f->CheckBox2, ACaptions.value(1), wsPending);
    f->SetStep(f->CheckBox3, ACaptions.value(2), wsPending);
    f->SetStep(f->CheckBox4, ACaptions.value(3), wsPending);
    return f;
}

// Runs ABody, then AEnd on every path; AEnd(true) while an error passes on, which an error of
// AEnd's own does not replace.
template <class Body, class End>
void withEnd(Body&& ABody, End&& AEnd) {
    try {
        ABody();
    } catch (...) {
        try {
            AEnd(true);
        } catch (...) {
        }
        throw;
    }
    AEnd(false);
}

// One step over, shown at once: the running step done (grey), the next one running.
inline void nextStep(TfmWaitMess& AForm, QCheckBox* ADone, const QString& ADoneCaption, QCheckBox* ARunning,
                     const QString& ARunningCaption) {
    AForm.SetStep(ADone, ADoneCaption, wsDone);
    AForm.SetStep(ARunning, ARunningCaption, wsRunning);
    AForm.Refresh();
}

// A work file copied under its next name: the message of the failure, empty when done.
inline QString copyStep(const QString& AFrom, const QString& ATo, const QString& AMissing, const QString& AOldStays,
                        const QString& AFailed) {
    if (!QFileInfo::exists(AFrom)) return AMissing; // check-sources: outside data roots
    if (!removeOld(ATo)) return AOldStays;
    return QFile::copy(AFrom, ATo) ? QString() : AFailed; // check-sources: outside data roots
}

} // namespace tusin_transfer
