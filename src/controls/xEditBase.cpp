/*
 * Adds input-method tracking, paste refusal and text limits to a Qt line edit. Each input-method
 * event first goes through a small state machine that tells whether a composition ended or began.
 * The committed text is then trimmed to what the derived field accepts and handed to Qt, and only
 * after that do the imeEnded, imeTyped and imeStarted hooks run, so they see the updated text.
 * Typed characters go through finishTypedChar instead, which reports whether the key is used up.
 */
#include "controls/xEditBase.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

bool TImeComposition::isAllKana(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hiragana = u >= 0x3041 && u <= 0x309F;
        const bool katakana = u >= 0x30A0 && u <= 0x30FF;
        const bool halfKatakana = u >= 0xFF65 && u <= 0xFF9F;
        if (!hiragana && !katakana && !halfKatakana) return false;
    }
    return true;
}

// The end is checked before the start, so one event can close a composition and open the next,
// with both flags set. For the preedits かんじ and 漢字 followed by the commit 漢字, the reading is かんじ,
// because the kanji preedit leaves lastKana_ alone.
TImeComposition::Step TImeComposition::feed(const QString& preedit, const QString& commit) {
    Step step;
    if (composing_ && (!commit.isEmpty() || preedit.isEmpty())) {
        step.ended = true;
        step.reading = !lastKana_.isEmpty() ? lastKana_ : (isAllKana(commit) ? commit : QString());
        composing_ = false;
        lastKana_.clear();
    } else if (!composing_ && !commit.isEmpty()) {
        // A commit without a composition: the input method typed the text directly.
        step.direct = commit;
    }
    if (!preedit.isEmpty()) {
        if (!composing_) {
            composing_ = true;
            step.started = true;
        }
        if (isAllKana(preedit)) lastKana_ = preedit;
    }
    return step;
}

TCustomKeyEdit::TCustomKeyEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(&FValidator);
}

void TCustomKeyEdit::setImeMode(TImeMode value) {
    FImeMode = value;
    setAttribute(Qt::WA_InputMethodEnabled, value != imDisable);
}

void TCustomKeyEdit::setMaxLength(int value) {
    FMaxLength = std::max(0, value);
    maxLengthChanged();
}

void TCustomKeyEdit::setWindowLimit(int limit) {
    FValidator.limit = std::max(0, limit);
}

bool TCustomKeyEdit::refusePasteKey(QKeyEvent* event) {
    if (!refusesPaste() || !event->matches(QKeySequence::Paste)) return false;
    event->accept();
    return true;
}

// Must run before the commit reaches the edit, as it measures against the present text less the
// selection that the commit replaces. It stops at the first character that does not fit, so the
// result is a prefix and later, narrower characters are not squeezed in.
QString TCustomKeyEdit::acceptCommit(const QString& commit) const {
    QString rest = text();
    if (hasSelectedText()) rest.remove(selectionStart(), selectedText().size());
    QString accepted;
    for (const QChar c : commit) {
        if (!fitsOwnLimit(rest + accepted + c, c)) break;
        accepted += c;
    }
    return accepted;
}

bool TCustomKeyEdit::finishTypedChar(QKeyEvent* event, QChar typed, QChar ch) {
    if (!ch.isNull() && OnKeyPress) OnKeyPress(this, ch);
    // Catches both a character that arrived already swallowed and one that the handler set to
    // null.
    if (ch.isNull()) {
        event->accept();
        return true;
    }
    if (ch != typed) {
        insert(QString(ch));
        event->accept();
        return true;
    }
    return false;
}

void TCustomKeyEdit::removeSelection() {
    if (!hasSelectedText()) return;
    // Read first, since setText drops the selection and moves the caret to the end.
    const int start = selectionStart();
    QString t = text();
    t.remove(start, selectedText().size());
    setText(t);
    setCursorPosition(start);
}

void TCustomKeyEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const TImeComposition::Step step = FComposition.feed(event->preeditString(), commit);
    const QString accepted = commit.isEmpty() ? commit : acceptCommit(commit);
    if (accepted != commit) {
        QInputMethodEvent changed(event->preeditString(), event->attributes());
        changed.setCommitString(accepted, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&changed);
    } else {
        QLineEdit::inputMethodEvent(event);
    }
    if (step.ended) imeEnded(step.reading);
    if (!step.direct.isEmpty()) {
        QString printable;
        for (const QChar c : accepted)
            if (c.unicode() >= 32) printable += c;
        if (!printable.isEmpty()) imeTyped(printable);
    }
    // Reported last, so that a commit which opens a new composition finishes the old one first.
    if (step.started) imeStarted();
}

void TCustomKeyEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (refusesPaste()) {
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

void TCustomKeyEdit::mousePressEvent(QMouseEvent* event) {
    // The right button opens the menu with Paste; the middle button pastes the selection.
    if (refusesPaste() && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TCustomKeyEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (refusesPaste() && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TCustomKeyEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (refusesPaste()) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void TCustomKeyEdit::dropEvent(QDropEvent* event) {
    if (refusesPaste()) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}
