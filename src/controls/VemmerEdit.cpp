/*
 * Turns keystrokes, programmatic text and focus changes into one line of text that obeys an input
 * style, a display format, a value range and a length limit. A key is first offered to keyDown for
 * focus moves; what it leaves goes as a character to keyChar, which may replace it, drop it or
 * pass it to the inherited handling. Text changes, setText included, fire textChanged and land in
 * changeHandling, which corrects the text and then reports it. Both stages share FCommaOut, set by
 * keyDown and used up by the live re-format, while FAutoNextCtls_Result collects the advance
 * signals for the owner to read.
 */
#include "controls/VemmerEdit.h"

#include "core/uAccFunction2.h"
#include "platform/codec/codec.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>

#include <cmath>

using VemmerEditLib::fnAnsiByteLength;

namespace {

// Caps the stored reading together with the piece being added; addKanaPiece drops whatever lies
// beyond it.
constexpr int kMaxKanaChars = 1024;

// A decimal text of `value` rounded half away from zero to `decimals` places.
QString fixedDigits(double value, int decimals) {
    const long double scale = std::pow(10.0L, decimals);
    const long double rounded = std::round(std::fabs(static_cast<long double>(value)) * scale);
    // Only the magnitude is used, so the caller has to put the sign back. For 0.05 with two
    // decimals the scaled value is 5, the padding makes it "005", and the split gives "0.05".
    QString digits = QString::number(static_cast<qulonglong>(rounded));
    if (decimals == 0) return digits;
    while (digits.size() <= decimals) digits.prepend(QLatin1Char('0'));
    return digits.left(digits.size() - decimals) + QLatin1Char('.') + digits.right(decimals);
}

} // namespace

QString formatFloatPattern(const QString& pattern, double value) {
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPattern = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPattern = dot < 0 ? QString() : pattern.mid(dot + 1);
    const bool thousands = intPattern.contains(QLatin1Char(','));
    // '0' places are the minimum digits and '#' places only raise the maximum. "0.0#" gives
    // minFrac 1 and maxFrac 2, so 1.5 becomes "1.50" and then loses one zero to read "1.5".
    const int minInt = int(intPattern.count(QLatin1Char('0')));
    const int minFrac = int(fracPattern.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPattern.count(QLatin1Char('#')));

    const QString fixed = fixedDigits(value, maxFrac);
    QString intDigits = maxFrac > 0 ? fixed.left(fixed.indexOf(QLatin1Char('.'))) : fixed;
    QString fracDigits = maxFrac > 0 ? fixed.mid(fixed.indexOf(QLatin1Char('.')) + 1) : QString();
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0'))) fracDigits.chop(1);
    // '#' shows no leading zero; '0' places keep them.
    intDigits.remove(QRegularExpression(QStringLiteral("^0+")));
    while (intDigits.size() < minInt) intDigits.prepend(QLatin1Char('0'));
    if (thousands) {
        // Runs from right to left so that an inserted comma does not shift the places still to
        // come: "1234567" gets one at 4, then at 1, giving "1,234,567".
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3) intDigits.insert(i, QLatin1Char(','));
    }
    QString out = intDigits;
    if (!fracDigits.isEmpty()) out += QLatin1Char('.') + fracDigits;
    // The sign depends on the digits shown, not on the value: -0.001 under "0.00" reads "0.00",
    // without a minus.
    const bool zero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (value < 0 && !zero) out.prepend(QLatin1Char('-'));
    return out;
}

TVemmerEdit::TVemmerEdit(QWidget* parent) : TCustomKeyEdit(parent) {
    // textChanged also fires for setText, so text set by the program gets the same range and
    // byte-limit treatment as typed text.
    connect(this, &QLineEdit::textChanged, this, [this] { changeHandling(); });
}

QString TVemmerEdit::withoutCommas(const QString& t) {
    QString s = t;
    s.remove(QLatin1Char(','));
    return s;
}

int TVemmerEdit::commaCount(const QString& t) {
    return int(t.count(QLatin1Char(',')));
}

QChar TVemmerEdit::zeroKeyChar(TZeroKey key) {
    switch (key) {
    case zkDot: return QLatin1Char('.');
    case zkPlus: return QLatin1Char('+');
    case zkMinus: return QLatin1Char('-');
    case zkAsterisk: return QLatin1Char('*');
    case zkSlash: return QLatin1Char('/');
    case zkNone: break;
    }
    // The null character means that no key is assigned; keyChar tests for it before comparing,
    // because a character it has dropped is null too.
    return QChar();
}

void TVemmerEdit::setZero2Key(TZeroKey value) {
    FZero2Key = value;
    FZero2KeyChar = zeroKeyChar(value);
}

void TVemmerEdit::setZero3Key(TZeroKey value) {
    FZero3Key = value;
    FZero3KeyChar = zeroKeyChar(value);
}

void TVemmerEdit::setBrush(const QBrush& value) {
    FBrush = value;
    QPalette pal = palette();
    // Qt::NoBrush becomes a transparent base colour in the palette, while FBrush itself keeps the
    // style it was given.
    pal.setBrush(QPalette::Base, FBrush.style() == Qt::NoBrush ? QBrush(Qt::transparent) : FBrush);
    setPalette(pal);
    update();
}

void TVemmerEdit::setTransparent(bool value) {
    FTransparent = value;
    QBrush b = FBrush;
    // Only the style changes, so the colour survives in FBrush while the field is transparent and
    // comes back with the solid pattern. Any other pattern is not restored.
    b.setStyle(value ? Qt::NoBrush : Qt::SolidPattern);
    if (!value && b.color() == QColor()) b.setColor(palette().color(QPalette::Base));
    setBrush(b);
}

void TVemmerEdit::setComma(bool value) {
    FComma = value;
    // ApplyOutputFormat may have raised the window limit to make room for separators; this puts
    // the plain limit back.
    if (!value) maxLengthChanged();
}

void TVemmerEdit::setMaxLengthB(int value) {
    FMaxLengthB = value;
    maxLengthChanged();
}

void TVemmerEdit::maxLengthChanged() {
    // A byte limit is counted by the control; the window's character limit would cut in.
    setWindowLimit(FMaxLengthB > 0 ? 0 : MaxLength());
}

double TVemmerEdit::NumericValue() const {
    if (!isNumeric()) return 0;
    bool ok = false;
    const double v = withoutCommas(text()).trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// The length that the limits are compared with: bytes when a byte limit is set, characters
// otherwise. With FComma on, "1,234" counts as 4, because the separators are added by the control
// and not by the user.
int TVemmerEdit::countedLength(const QString& t) const {
    const QString s = FComma ? withoutCommas(t) : t;
    return FMaxLengthB > 0 ? fnAnsiByteLength(s) : int(s.size());
}

bool TVemmerEdit::filterKey(QChar ch) const {
    const char16_t c = ch.unicode();
    // Backspace, Tab and Esc must pass, since keyChar acts on them after this filter. Enter is not
    // listed because keyChar treats it as navigation and does not filter it.
    const bool common = c == u'\b' || c == u'\t' || c == 0x1B || (c >= u'0' && c <= u'9');
    switch (FEditStyle) {
    case esNone: return true;
    case esNumeric: return common;
    case esFloat: return common || c == u'.';
    case esNumericMinus: return common || c == u'-';
    case esFloatMinus: return common || c == u'-' || c == u'.';
    }
    return true;
}

QString TVemmerEdit::ApplyOutputFormat(const QString& T) {
    if (!isNumeric() || FOutputFormat.isEmpty()) return T;
    // A blank text stays blank only with FAllowBlank; otherwise it fails to parse below and is
    // formatted as 0.
    if (T.isEmpty() && FAllowBlank) return T;
    bool ok = false;
    double v = withoutCommas(T).trimmed().toDouble(&ok);
    if (!ok) v = 0;
    const qsizetype dot = FOutputFormat.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : int(FOutputFormat.size() - dot - 1);
    // Cuts the value before formatting, so the display does not round up: 1.239 under "0.00" is
    // cut to 1.23. The helper keeps one decimal fewer than its first argument, hence the + 1.
    const double cut = double(VemmerEditLib::fnFloorDecimal(std::int16_t(decimals + 1), v));
    const QString out = formatFloatPattern(FOutputFormat, cut);
    // The separators do not use up the character limit.
    if (MaxLength() > 0) setWindowLimit(MaxLength() + commaCount(out));
    return out;
}

// Setting an equal text would still clear the selection and the undo history and move the caret to
// the end, so it is skipped.
void TVemmerEdit::setTextKeepingLimit(const QString& t) {
    if (t != text()) setText(t);
}

void TVemmerEdit::changeHandling() {
    // The steps below call setText, which fires textChanged again. The flag turns those nested
    // calls away, so one outer change runs the steps once and calls OnChange once, with the final
    // text.
    if (FInChange) return;
    FInChange = true;
    // 1. Range.
    if (isNumeric() && !(FNumericMax == 0 && FNumericMin == 0) && !FOutputFormat.isEmpty()) {
        const double v = NumericValue();
        const bool above = v > FNumericMax;
        const bool below = v < FNumericMin;
        if (above || below) {
            const double bound = above ? FNumericMax : FNumericMin;
            setTextKeepingLimit(ApplyOutputFormat(formatFloatPattern(FOutputFormat, bound)));
            deselect();
            setCursorPosition(int(text().size()));
        }
    }
    // 2. Live re-format while typing.
    if (FComma && FCommaOut && text() != QLatin1String("-")) {
        FCommaOut = false;
        const QString before = text();
        // The caret moves with the separator that appears or goes. Typing 4 after "123" leaves the
        // caret at 4; the text becomes "1,234" and the caret goes to 5.
        int caret = cursorPosition();
        const QString after = ApplyOutputFormat(before);
        if (after != before) {
            setText(after);
            const int oldCommas = commaCount(before);
            const int newCommas = commaCount(after);
            if (before.isEmpty() || newCommas > oldCommas) ++caret;
            else if (newCommas < oldCommas) --caret;
            setCursorPosition(std::clamp(caret, 0, int(after.size())));
        }
    }
    // 3. Byte limit: cut by whole characters (never half of a double-byte one).
    if (FMaxLengthB > 0 && fnAnsiByteLength(text()) > FMaxLengthB) {
        const QString t = text();
        QString cut;
        int bytes = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            int n = 1;
            // A surrogate pair is measured and copied as one piece, so the cut cannot leave half
            // of it behind. With a limit of 5, three full-width characters (6 bytes) are cut to
            // two (4 bytes).
            if (t.at(i).isHighSurrogate() && i + 1 < t.size()) n = 2;
            const QString piece = t.mid(i, n);
            const int b = fnAnsiByteLength(piece);
            if (bytes + b > FMaxLengthB) break;
            bytes += b;
            cut += piece;
            i += n - 1;
        }
        setText(cut);
        deselect();
        setCursorPosition(int(cut.size()));
    }
    FInChange = false;
    if (OnChange) OnChange(this);
}

void TVemmerEdit::InsertText(const QString& S) {
    // With a selection the insertion point is its start, whichever end the caret is on, because
    // the selected text is removed first.
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLength = int(selectedText().size());
    const int commasBefore = commaCount(text());
    QString work = text();
    work.remove(caret, selLength);
    // Cut S so that the text stays within the limit.
    QString s = S;
    // Separators count neither in the old text nor in S, so a formatted amount does not lose room
    // to its own commas.
    const QString workCounted = withoutCommas(work);
    if (FMaxLengthB > 0) {
        while (!s.isEmpty() && fnAnsiByteLength(workCounted + withoutCommas(s)) > FMaxLengthB) s.chop(1);
    } else if (MaxLength() > 0) {
        while (!s.isEmpty() && int(workCounted.size() + withoutCommas(s).size()) > MaxLength()) s.chop(1);
    }
    const QString newText = work.left(caret) + s + work.mid(caret);
    // Signals that the limit has been reached for the owner to read; the focus is not moved from
    // here.
    const int limit = FMaxLengthB > 0 ? FMaxLengthB : MaxLength();
    if (limit > 0 && countedLength(newText) >= limit) {
        FAutoNextCtls_Result.insert(acMaxLength);
        if (FAutoNextCtls.contains(acSendEnter)) FAutoNextCtls_Result.insert(acSendEnter);
    }
    setText(newText); // runs the change handling
    // The change handling may have added or removed separators. With live commas, "00" typed after
    // "1234" gives "123,400": 4 + 2 + 1 puts the caret at 7, the end.
    const int shift = commaCount(text()) - commasBefore;
    setCursorPosition(std::clamp(caret + int(s.size()) + shift, 0, int(text().size())));
}

bool TVemmerEdit::event(QEvent* event) {
    // The field takes Tab itself (as an advance signal or to move the focus in its own way).
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            // QWidget::event would turn Tab into a focus move before keyPressEvent saw it, hence
            // the early call. If the key comes back ignored, the standard navigation below still
            // gets it.
            if (key->isAccepted()) return true;
        }
    }
    return TCustomKeyEdit::event(event);
}

// Key-down handling; true when the key was consumed.
bool TVemmerEdit::keyDown(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = modifierKeys(event->modifiers());
    int key = event->key();
    if (key == Qt::Key_Backtab) key = Qt::Key_Tab;
    const bool navigation = key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter ||
                            key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                            key == Qt::Key_Down;
    // Arms the live re-format in changeHandling for the edit this key may cause. Navigation keys
    // disarm it.
    FCommaOut = !navigation;

    auto move = [this, event](TNextDlgCtl direction) {
        // Without a form there is nowhere to go, so the key is not consumed and runs on through
        // the rest of the handling.
        if (!findParentForm(this)) return false;
        sendNextDlgCtl(this, direction);
        event->accept();
        return true;
    };
    const int len = int(text().size());
    switch (key) {
    case Qt::Key_Tab:
        // With acTabKey set, a plain Tab must not move the focus here; it goes on to keyChar,
        // which records it as an advance signal.
        if ((mods == Qt::NoModifier && !FAutoNextCtls.contains(acTabKey)) && move(dcNext)) return true;
        if ((mods == Qt::ShiftModifier) && move(dcPrevious)) return true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if ((FKeyStyles.contains(ksEnter)) && move(dcNext)) return true;
        break;
    case Qt::Key_Up:
        if ((FKeyStyles.contains(ksUp)) && move(dcPrevious)) return true;
        break;
    case Qt::Key_Down:
        // acDownKey takes precedence over ksDown: the key is only reported in the result set and
        // the focus stays.
        if (mods == Qt::NoModifier && FAutoNextCtls.contains(acDownKey)) {
            FAutoNextCtls_Result.insert(acDownKey);
            FAutoNextCtls_Result.insert(acSendEnter);
            event->accept();
            return true;
        }
        if ((FKeyStyles.contains(ksDown)) && move(dcNext)) return true;
        break;
    case Qt::Key_Left:
        // Left and Right leave the field only from its edge and with nothing selected; elsewhere
        // they keep their caret movement.
        if (FKeyStyles.contains(ksLeft) && !hasSelectedText() && cursorPosition() == 0 &&
            move(dcPrevious))
            return true;
        break;
    case Qt::Key_Right:
        if (FKeyStyles.contains(ksRight) && !hasSelectedText() && cursorPosition() == len &&
            move(dcNext))
            return true;
        break;
    default: break;
    }
    int k = event->key();
    // The handler is called only for keys that did not move the focus or raise the Down signal
    // above, and it consumes a key by setting it to 0.
    if (OnKeyDown) OnKeyDown(this, k, keyShiftState(event));
    if (k == 0) {
        event->accept();
        return true;
    }
    return false;
}

void TVemmerEdit::keyPressEvent(QKeyEvent* event) {
    // The order matters: a refused paste key goes no further, and keyDown must see focus keys
    // before they are turned into characters.
    if (refusePasteKey(event)) return;
    if (keyDown(event)) return;
    QChar typed = keyEventChar(event);
    if (event->key() == Qt::Key_Backtab) typed = QChar();
    // Keys without a character, such as the arrows, Home or shortcuts, go straight to the
    // inherited handling.
    if (typed.isNull()) {
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
            event->accept(); // Shift+Tab with acTabKey on types nothing
            return;
        }
        TCustomKeyEdit::keyPressEvent(event);
        return;
    }
    keyChar(event, typed);
}

// Character handling of one typed character.
void TVemmerEdit::keyChar(QKeyEvent* event, QChar typed) {
    update();
    if (FKanaMode != kmNone && !imeComposing() && typed.unicode() >= 32) addKanaPiece(QString(typed));

    const bool tabSignal = typed == QLatin1Char('\t') && FAutoNextCtls.contains(acTabKey);
    // A Tab that is no signal is ignored rather than accepted, so that event passes it on to the
    // standard focus navigation.
    if (typed == QLatin1Char('\t') && !tabSignal) {
        event->ignore();
        return;
    }
    if (tabSignal && (event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        return;
    }
    const bool navigation = typed == QLatin1Char('\r') || tabSignal;
    QChar ch = typed;
    bool zeroFired = false;
    if (!navigation && isNumeric()) {
        // If the "00" key is also the decimal point or minus sign that this style needs, both zero
        // keys are off and the character keeps its ordinary meaning.
        const bool zeroKeysOff = (FZero2Key == zkDot && isFloat()) || (FZero2Key == zkMinus && isMinus());
        if (!zeroKeysOff) {
            if (!FZero2KeyChar.isNull() && ch == FZero2KeyChar) {
                ch = QChar();
                InsertText(QStringLiteral("00"));
                zeroFired = true;
            } else if (!FZero3KeyChar.isNull() && ch == FZero3KeyChar) {
                ch = QChar();
                InsertText(QStringLiteral("000"));
                zeroFired = true;
            }
        }
        // Runs after the zero keys, because characters such as '+' or '*' can be assigned to them
        // and would be refused here.
        if (!ch.isNull() && !filterKey(ch)) ch = QChar();
        if (ch == QLatin1Char('-') && isMinus()) {
            // '-' toggles the sign of an amount; on 0, nothing or no number it is typed.
            Currency value;
            if (Currency::tryParse(withoutCommas(text()), value) && value.raw() != 0) {
                // The new text already carries the sign, so the typed '-' is dropped below.
                // "1,234" becomes "-1234"; the change handling may then put the comma back.
                setText((-value).toString());
                setCursorPosition(int(text().size()));
                ch = QChar();
            }
        }
        if (ch == QLatin1Char('.') && isFloat()) {
            const qsizetype dot = text().indexOf(QLatin1Char('.'));
            // There is at most one decimal point. In "12.50" a typed '.' only moves the caret to
            // 3, just behind the existing point; in an empty field it is dropped.
            if (dot >= 0 || text().isEmpty()) {
                deselect();
                setCursorPosition(dot >= 0 ? int(dot) + 1 : 0);
                ch = QChar();
            }
        }
    }

    // zeroFired lets a zero key reach the automatic advance although its character has already
    // been replaced by the inserted zeros.
    if (!ch.isNull() || zeroFired) {
        const char16_t c = ch.unicode();
        if (c == u'\b' || c == 0x1B || c == 0x30FB) FAutoNextCtls_Result.clear();
        if (c == 0x1B) {
            ch = QChar();
        } else if (c == u'\b') {
            // The decimal point is never deleted by Backspace: the caret steps over it.
            if (isFloat() && !hasSelectedText() && cursorPosition() > 0 &&
                text().at(cursorPosition() - 1) == QLatin1Char('.')) {
                setCursorPosition(cursorPosition() - 1);
                ch = QChar();
            }
        } else if (c == u'\t') {
            FAutoNextCtls_Result.insert(acTabKey);
            FAutoNextCtls_Result.insert(acSendEnter);
        } else {
            // Dropping the carriage return here keeps it from reaching the beep further down.
            if (FEnterKeyNoBeep && c == u'\r') ch = QChar();
            if (FMaxLengthB > 0 && !ch.isNull() && c != u'\r') {
                setWindowLimit(0);
                const int sel = int(selectedText().size());
                // With everything selected the character replaces the whole text in one change.
                // Otherwise the selection is removed first, so that its bytes do not count against
                // the limit.
                if (sel > 0 && sel == text().size()) {
                    setText(QString(ch));
                    setCursorPosition(1);
                    ch = QChar();
                } else {
                    removeSelection();
                    if (!fitsOwnLimit(text() + ch, ch)) ch = QChar();
                }
            }
            // Automatic advance when this character fills the field.
            FAutoNextCtls_Result.remove(acMaxLength);
            FAutoNextCtls_Result.remove(acSendEnter);
            if (FAutoNextCtls.contains(acMaxLength)) {
                const int selCounted = countedLength(selectedText());
                bool full = false;
                // The + 1 stands for the character about to be typed and the selection is deducted
                // because it will be replaced: with a limit of 5, four characters and no selection
                // count as full.
                if (FMaxLengthB > 0) full = countedLength(text()) - selCounted + 1 >= FMaxLengthB;
                else if (MaxLength() > 0)
                    full = countedLength(text()) - int(selectedText().size()) + 1 >= MaxLength();
                if (full) {
                    FAutoNextCtls_Result.insert(acMaxLength);
                    if (FAutoNextCtls.contains(acSendEnter)) {
                        FAutoNextCtls_Result.insert(acSendEnter);
                    } else {
                        // The character must be in the text before the focus leaves, because
                        // losing the focus formats the text. It is then cleared so that the
                        // inherited handling does not type it a second time.
                        if (!ch.isNull() && ch != QLatin1Char('\r')) InsertText(QString(ch));
                        ch = QChar();
                        sendNextDlgCtl(this, dcNext);
                    }
                }
            }
        }
    }

    // The inherited handling with what is left of the character.
    if (finishTypedChar(event, typed, ch)) return;
    // Accepting the Tab signal makes event return at once, so the focus stays and the owner can
    // act on the result set.
    if (ch == QLatin1Char('\t')) {
        event->accept();
        return;
    }
    // A single-line edit answers Enter with the beep (EnterKeyNoBeep swallows it above).
    if (ch == QLatin1Char('\r')) QApplication::beep();
    TCustomKeyEdit::keyPressEvent(event);
}

bool TVemmerEdit::fitsOwnLimit(const QString& textWithChar, QChar) const {
    // A byte limit of 0 or less means that there is none.
    return FMaxLengthB <= 0 || countedLength(textWithChar) <= FMaxLengthB;
}

void TVemmerEdit::addKanaPiece(const QString& piece) {
    QString kana = (FKana + piece).left(kMaxKanaChars);
    QString mapped;
    // The whole reading is mapped again with each piece, first to katakana; the half-width form is
    // then made from that result.
    pcLCMapString(LCMAP_KATAKANA, kana, mapped);
    if (FKanaMode == kmHankaku) {
        QString half;
        pcLCMapString(LCMAP_HALFWIDTH, mapped, half);
        mapped = half;
    }
    FKana = mapped;
}

void TVemmerEdit::imeStarted() {
    FImeOnFlg = true;
    if (OnImeStatusChange) OnImeStatusChange(this);
}

void TVemmerEdit::imeEnded(const QString& reading) {
    // The reading is added before the flag and the event, so that an OnImeStatusChange handler
    // already finds it in Kana.
    if (FKanaMode != kmNone && !reading.isEmpty()) addKanaPiece(reading);
    FImeOnFlg = false;
    if (OnImeStatusChange) OnImeStatusChange(this);
}

void TVemmerEdit::imeTyped(const QString& text) {
    if (FKanaMode != kmNone) addKanaPiece(text);
}

void TVemmerEdit::focusInEvent(QFocusEvent* event) {
    TCustomKeyEdit::focusInEvent(event);
    FAutoNextCtls_Result.clear();
    if (!isFieldFocusChange(event)) return;
    // Separators are taken out for editing unless they are kept live; focusOutEvent puts them
    // back.
    if (isNumeric() && !FOutputFormat.isEmpty() && !FComma) {
        setTextKeepingLimit(withoutCommas(text()));
        selectAll();
    }
    // Taken after the separators are removed, so OldText has the same form as the text being
    // edited.
    FOldText = text();
    if (OnEnter) OnEnter(this);
}

void TVemmerEdit::focusOutEvent(QFocusEvent* event) {
    TCustomKeyEdit::focusOutEvent(event);
    if (!isFieldFocusChange(event)) return;
    // The text is formatted before OnExit runs, so the handler reads the display form. The advance
    // signals are already cleared by then.
    setTextKeepingLimit(ApplyOutputFormat(text()));
    FAutoNextCtls_Result.clear();
    if (OnExit) OnExit(this);
}

void TVemmerEdit::resizeEvent(QResizeEvent* event) {
    TCustomKeyEdit::resizeEvent(event);
    // Runs with or without the focus; a text already in display form is left untouched, caret
    // included.
    setTextKeepingLimit(ApplyOutputFormat(text()));
}

void TVemmerEdit::enterEvent(QEnterEvent* event) {
    TCustomKeyEdit::enterEvent(event);
    if (OnMouseEnter) {
        const QPoint pos = event->position().toPoint();
        OnMouseEnter(this, currentShiftState(), pos.x(), pos.y());
    }
}
