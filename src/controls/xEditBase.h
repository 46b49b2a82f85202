#pragma once
// What the program's two single-line edits share: the input-method mode, refusing to paste while
// the input method is off, the edit window's own character limit, the input-method composition
// with the reading typed before converting, and the form-style events.
#include <QLineEdit>
#include <QValidator>

#include "controls/ControlTypes.h"
#include "core/uAccMessage.h"

// Follows one input-method composition. Linux input methods hand over no reading of the result,
// so the reading is the last preedit made only of kana before the commit (what was typed before
// converting).
class TImeComposition {
public:
    struct Step {
        bool ended = false;   // a composition ended with this event
        QString reading;      // its reading (empty when none is known)
        bool started = false; // a composition (re)started with this event
        QString direct;       // text the input method typed without a composition
    };
    Step feed(const QString& preedit, const QString& commit);
    bool composing() const { return composing_; }
    static bool isAllKana(const QString& text);

private:
    bool composing_ = false;
    QString lastKana_;
};

class TCustomKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomKeyEdit(QWidget* parent = nullptr);

    TImeMode ImeMode() const { return FImeMode; }
    // imDisable switches the input method off for the field; Linux input methods take no
    // conversion mode, so the other modes only leave it on.
    void setImeMode(TImeMode value);
    bool KillPaste() const { return FKillPaste; }
    void setKillPaste(bool value) { FKillPaste = value; }
    // The character limit the operator types against (the edit window's own limit; text the
    // program sets is not cut). 0: none. The field's validator keeps it: a form that installs a
    // validator of its own takes this limit over.
    int MaxLength() const { return FMaxLength; }
    void setMaxLength(int value);
    // True while an input-method composition is open.
    bool imeComposing() const { return FComposition.composing(); }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;

protected:
    // True while pasting and right clicks are refused.
    bool refusesPaste() const { return FKillPaste && FImeMode == imDisable; }
    // True (and the key swallowed) for a paste command that is refused.
    bool refusePasteKey(QKeyEvent* event);
    // The limit the edit window enforces itself; 0 lifts it.
    void setWindowLimit(int limit);
    int windowLimit() const { return FValidator.limit; }
    // Called when the input method starts or ends a composition (ending with its reading).
    virtual void imeStarted() {}
    virtual void imeEnded(const QString& reading) {}
    // Printable text the input method typed without composing (it reads as typed characters).
    virtual void imeTyped(const QString& text) {}
    // Whether the text with `c` appended still keeps the field's own limit (a byte or width
    // limit that the field counts itself); committed input-method text is held to it character
    // by character, as typed characters are.
    virtual bool fitsOwnLimit(const QString& textWithChar, QChar c) const { return true; }
    // The part of a committed input-method text that the field accepts.
    QString acceptCommit(const QString& commit) const;
    // The inherited handling of a typed character: the form's OnKeyPress with what is left of
    // it, then a swallowed character consumes the key and a replaced one is typed instead. True
    // when that finished the key; false when the edit is to handle the key as it arrived.
    bool finishTypedChar(QKeyEvent* event, QChar typed, QChar ch);
    // Removes the selection from the text and leaves the caret where it began (the character
    // typed next takes its place).
    void removeSelection();
    // Recomputes the edit window's limit after MaxLength changed.
    virtual void maxLengthChanged() { setWindowLimit(FMaxLength); }

    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Refuses edits that would pass the edit window's limit; the program's own setText is not
    // validated and so is never cut.
    class LimitValidator : public QValidator {
    public:
        int limit = 0;
        State validate(QString& input, int&) const override {
            return (limit > 0 && input.size() > limit) ? Invalid : Acceptable;
        }
    };

    TImeMode FImeMode = imDontCare;
    bool FKillPaste = false;
    int FMaxLength = 0;
    LimitValidator FValidator;
    TImeComposition FComposition;
};
