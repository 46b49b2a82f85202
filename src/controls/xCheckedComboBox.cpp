/*
 * Paints a one-line field with a drop-down button and keeps a list of checkable texts in a pop-up
 * window. The checked texts live twice, as check states in the list and as FChecked with its
 * count, and the methods that change one change the other and then rebuild the display text.
 * FUpdatingList is raised while code sets check states, so that listItemChanged reacts only to the
 * operator. Opening goes through DropDown; closing by any way ends in the pop-up's hide event,
 * which calls popupClosed.
 */
#include "controls/xCheckedComboBox.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

// The dropped-down window: a pop-up that tells its control when it closes. A click outside
// closes it and is not passed on, so a click on the control's button closes an open list
// instead of opening it again.
class TxCheckedComboBox::DropDownFrame : public QFrame {
public:
    explicit DropDownFrame(TxCheckedComboBox* owner) : QFrame(owner, Qt::Popup), owner_(owner) {
        setAttribute(Qt::WA_NoMouseReplay);
        setFrameShape(QFrame::NoFrame);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }

protected:
    // Runs for CloseUp as well as for a click outside that Qt turns into a close, so the control
    // restores its state in one place, popupClosed.
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        owner_->popupClosed();
    }

private:
    TxCheckedComboBox* owner_;
};

TxCheckedComboBox::TxCheckedComboBox(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the hot look of the
    // button would not follow the pointer.
    setMouseTracking(true);
    resize(120, 20);
    FPrivForm = new DropDownFrame(this);
    auto* layout = new QVBoxLayout(FPrivForm);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint); // the window is exactly as high as placed
    FListBox = new QListWidget(FPrivForm);
    FListBox->setMinimumSize(1, 1);
    FListBox->setFrameShape(QFrame::Box);
    FListBox->setAttribute(Qt::WA_InputMethodEnabled, false);
    FListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The open list has the keyboard focus, so its keys reach this control only through
    // eventFilter.
    FListBox->installEventFilter(this);
    layout->addWidget(FListBox);
    connect(FListBox, &QListWidget::itemChanged, this, &TxCheckedComboBox::listItemChanged);

    FPopup = new QMenu(this);
    FSelectAll = FPopup->addAction(FCapSelAll);
    FDeSelectAll = FPopup->addAction(FCapDeselAll);
    connect(FSelectAll, &QAction::triggered, this, [this] { SetCheckedAll(this); });
    connect(FDeSelectAll, &QAction::triggered, this, [this] { SetUnCheckedAll(this); });
    FListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the menu position in coordinates of its viewport, hence the mapping
    // from the viewport and not from the list itself.
    connect(FListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FPopup->popup(FListBox->viewport()->mapToGlobal(pos)); });
    fitHeightToFont();
    renewDisplayText();
}

TxCheckedComboBox::~TxCheckedComboBox() = default;

QSize TxCheckedComboBox::sizeHint() const {
    return QSize(120, height());
}

void TxCheckedComboBox::fitHeightToFont() {
    // As high as a single-line edit in this font.
    QLineEdit probe;
    probe.setFont(font());
    // Only the height follows the font; the width stays as the form or layout set it.
    resize(width(), probe.sizeHint().height());
}

QRect TxCheckedComboBox::ButtonRect() const {
    // A square with a margin of 2 pixels: in a control of 120 by 20 the side is 16 and the left
    // edge 120 - 16 - 2 = 102.
    const int side = height() - 4;
    return QRect(width() - side - 2, 2, side, side);
}

QRect TxCheckedComboBox::TextRect() const {
    // Ends where the button begins: with the same 120 by 20 control the width is 120 - 16 - 2 =
    // 102.
    return QRect(0, 0, width() - ButtonRect().width() - 2, height());
}

// ---------------------------------------------------------------------------------------------
// Checked texts
// ---------------------------------------------------------------------------------------------

bool TxCheckedComboBox::addChecked(const QString& text) {
    // A text stands in FChecked at most once, even when several items of the list carry it. The
    // result tells the caller whether to raise FCheckedCount.
    if (FChecked.contains(text)) return false;
    FChecked.append(text);
    return true;
}

bool TxCheckedComboBox::removeChecked(const QString& text) {
    return FChecked.removeOne(text);
}

void TxCheckedComboBox::refillList() {
    // The flag must cover the whole loop, because changing the flags or the check state of an item
    // already in the list emits itemChanged.
    FUpdatingList = true;
    FListBox->clear();
    for (const QString& text : FItems) {
        auto* item = new QListWidgetItem(text, FListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    FUpdatingList = false;
    // New items start unchecked, so earlier checks are lost even for texts that are in the new
    // list too. OnChange is not called for this.
    FChecked.clear();
    FCheckedCount = 0;
    renewDisplayText();
}

void TxCheckedComboBox::setItems(const QStringList& value) {
    FItems = value;
    if (FSorted) FItems.sort();
    refillList();
}

void TxCheckedComboBox::setSorted(bool value) {
    FSorted = value;
    // Sorting goes through setItems and therefore also clears the checks. Switching it off leaves
    // the items in their present order, since the order before sorting is not kept.
    if (value) setItems(FItems);
}

void TxCheckedComboBox::setColumns(int value) {
    FColumns = value;
}

void TxCheckedComboBox::setDropDownLines(int value) {
    // A value outside 1 to 20 is ignored and the previous one stays.
    if (value >= 1 && value <= 20) FDropDownLines = value;
}

void TxCheckedComboBox::setEmptyValue(const QString& value) {
    FEmptyValue = value;
    renewDisplayText();
}

void TxCheckedComboBox::setSortDisplay(bool value) {
    FSortDisplay = value;
    renewDisplayText();
}

void TxCheckedComboBox::setDispStyle(TCHBDispStyle value) {
    FDispStyle = value;
    renewDisplayText();
}

void TxCheckedComboBox::setKensuValueFormat(const QString& value) {
    FKensuValueFormat = value;
    renewDisplayText();
}

void TxCheckedComboBox::setMultiSelect(bool value) {
    FMultiSelect = value;
    // Only the menu entry is switched here; SetCheckedAll tests FMultiSelect itself, so a call
    // from code is refused as well.
    FSelectAll->setEnabled(value);
}

void TxCheckedComboBox::setTopItemIndex(int value) {
    // -1 means no change. Any other index outside the list falls back to the first item: with 5
    // items, 9 selects row 0.
    if (value == -1 || FItems.isEmpty()) return;
    const int index = (value < 0 || value >= FItems.size()) ? 0 : value;
    FListBox->setCurrentRow(index);
    FTopItemIndex = index;
}

// Must run after each change to FChecked, FCheckedCount or a display setting, because painting
// uses only the finished FDisplayText.
void TxCheckedComboBox::renewDisplayText() {
    QString shown;
    if (FCheckedCount <= 0) {
        shown = FEmptyValue;
    } else if (FDispStyle == dsKensu) {
        // The count goes in place of "%d"; the format is never handed to a printf.
        shown = FCheckedCount == 1 ? FChecked.value(0)
                                   : QString(FKensuValueFormat).replace(QStringLiteral("%d"),
                                                                        QString::number(FCheckedCount));
    } else if (FSortDisplay) {
        // Walking through FItems gives the order of the list instead of the order of checking:
        // with items A, B, C and C checked before A, the text is "A,C", where the unsorted branch
        // gives "C,A". A text that occurs twice among the items is shown once.
        QStringList inOrder;
        for (const QString& item : FItems)
            if (FChecked.contains(item) && !inOrder.contains(item)) inOrder.append(item);
        shown = inOrder.join(QLatin1Char(','));
    } else {
        shown = FChecked.join(QLatin1Char(','));
    }
    FDisplayText = shown;
    update();
}

const QStringList& TxCheckedComboBox::CheckedItems() {
    // The result is a reference to a member that is rebuilt here, so the next call changes what an
    // earlier caller still refers to. The order is that of the list, while GetText uses the order
    // of checking.
    FCheckedItems.clear();
    if (FCheckedCount <= 0) return FCheckedItems;
    for (int i = 0; i < FListBox->count(); ++i) {
        if (FListBox->item(i)->checkState() != Qt::Checked) continue;
        QString text = FListBox->item(i)->text();
        if (FKeyUse) {
            // The length cut comes first and the delimiter is sought in what remains. With length
            // 5 and delimiter ":", the text "12:Tokyo" becomes "12:To" and then "12"; a text
            // without the delimiter keeps its length cut.
            if (FKeyLength > 0) text = text.left(FKeyLength);
            if (!FKeyDelimiter.isEmpty()) {
                const qsizetype at = text.indexOf(FKeyDelimiter);
                if (at >= 0) text = text.left(at);
            }
        }
        FCheckedItems.append(text);
    }
    return FCheckedItems;
}

QString TxCheckedComboBox::GetText() const {
    if (FChecked.isEmpty()) return QString();
    if (FQuoteStyle == qsNone) return FChecked.join(QLatin1Char(','));
    const QString q = FQuoteStyle == qsSingle ? QStringLiteral("'") : QStringLiteral("\"");
    QStringList quoted;
    // The loop variable is a copy, so doubling the quotes leaves FChecked as it is. In
    // single-quote style O'Hara becomes 'O''Hara'.
    for (QString text : FChecked) quoted.append(q + text.replace(q, q + q) + q);
    return quoted.join(QLatin1Char(','));
}

bool TxCheckedComboBox::IsChecked(int Index) const {
    if (Index < 0 || Index >= FListBox->count()) return false;
    return FListBox->item(Index)->checkState() == Qt::Checked;
}

void TxCheckedComboBox::SetChecked(int Index, bool Checked) {
    if (Index < 0 || Index >= FListBox->count()) return;
    QListWidgetItem* item = FListBox->item(Index);
    const bool now = item->checkState() == Qt::Checked;
    // Setting the state an item already has ends here, without a call of OnChange.
    if (Checked == now) return;
    if (Checked) {
        // In single selection the old check has to go before the new one is counted.
        // SetUnCheckedAll calls OnChange itself, so a handler runs once with nothing checked and
        // again below with the new item.
        if (!FMultiSelect) SetUnCheckedAll(this);
        if (!addChecked(item->text())) return;
        ++FCheckedCount;
    } else {
        if (removeChecked(item->text())) --FCheckedCount;
    }
    // Count and FChecked are already up to date; without the flag setCheckState would enter
    // listItemChanged, which would call OnChange a second time and OnClickCheck as well.
    FUpdatingList = true;
    item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    FUpdatingList = false;
    renewDisplayText();
    if (OnChange) OnChange(this);
}

void TxCheckedComboBox::SetCheckedAll(QObject*) {
    if (!FMultiSelect) return;
    FUpdatingList = true;
    FChecked.clear();
    for (int i = 0; i < FListBox->count(); ++i) {
        FListBox->item(i)->setCheckState(Qt::Checked);
        addChecked(FListBox->item(i)->text());
    }
    FUpdatingList = false;
    // Taken from the size of FChecked rather than the number of rows, because addChecked leaves
    // out repeated texts.
    FCheckedCount = int(FChecked.size());
    renewDisplayText();
    if (OnChange) OnChange(this);
}

void TxCheckedComboBox::SetUnCheckedAll(QObject*) {
    FCheckedCount = 0;
    FUpdatingList = true;
    for (int i = 0; i < FListBox->count(); ++i) FListBox->item(i)->setCheckState(Qt::Unchecked);
    FUpdatingList = false;
    FChecked.clear();
    renewDisplayText();
    if (OnChange) OnChange(this);
}

void TxCheckedComboBox::Clear() {
    FItems.clear();
    refillList();
    FTopItemIndex = 0;
}

// A check box of the list clicked (or toggled with the keyboard).
void TxCheckedComboBox::listItemChanged(QListWidgetItem* item) {
    // The signal also comes for changes made by code; those callers keep the count and notify on
    // their own.
    if (FUpdatingList) return;
    const bool checked = item->checkState() == Qt::Checked;
    if (checked) {
        if (!FMultiSelect) {
            // Unchecking the other items emits this same signal again, so the flag keeps the
            // method from entering itself.
            FUpdatingList = true;
            for (int i = 0; i < FListBox->count(); ++i) {
                QListWidgetItem* other = FListBox->item(i);
                if (other != item && other->checkState() == Qt::Checked) {
                    other->setCheckState(Qt::Unchecked);
                    removeChecked(other->text());
                }
            }
            FUpdatingList = false;
            // The others are gone from FChecked now, so counting restarts and the clicked item
            // brings it to 1.
            FCheckedCount = 0;
        }
        if (addChecked(item->text())) ++FCheckedCount;
    } else if (removeChecked(item->text())) {
        --FCheckedCount;
    }
    renewDisplayText();
    if (OnChange) OnChange(this);
    // Comes after OnChange and only on this path, so a handler can tell a click in the list from a
    // change by SetChecked or the select-all methods.
    if (OnClickCheck) OnClickCheck(this);
}

// ---------------------------------------------------------------------------------------------
// Dropping down and closing
// ---------------------------------------------------------------------------------------------

QWidget* TxCheckedComboBox::DropDownWindow() const {
    return FPrivForm;
}

bool TxCheckedComboBox::DroppedDown() const {
    return FPrivForm->isVisible();
}

void TxCheckedComboBox::DropDown() {
    // The button looks pressed until popupClosed resets it, or until the check for an empty list
    // just below, in which case no window opens and OnClick is not called.
    FButtonPressed = true;
    setFocus(Qt::OtherFocusReason);
    update();
    if (FItems.isEmpty()) {
        FButtonPressed = false;
        update();
        return;
    }
    if (OnClick) OnClick(this);
    int lines = FDropDownLines;
    // One column shows no more lines than there are items. With several, the items are spread out:
    // 7 items in 3 columns need 7 / 3 + 1 = 3 lines. The clamp keeps both results within 1 to 20.
    if (FColumns < 2) lines = std::min(lines, int(FItems.size()));
    else lines = int(FItems.size()) / FColumns + 1;
    lines = std::clamp(lines, 1, 20);
    FDropDownLinesReal = lines;

    FPrivForm->setFont(font());
    FListBox->setFont(font());
    // The row height is measured next, and the style must have been applied to the list by then
    // for the measure to fit what is shown.
    FListBox->ensurePolished();
    const int itemHeight = std::max(FListBox->sizeHintForRow(0), QFontMetrics(font()).height());
    const int w = std::max(width(), FDropDownWidth);
    // The list's own frame comes on top of the lines (the platform's list counts it in its 4).
    const int h = lines * itemHeight + std::max(4, 2 * FListBox->frameWidth() + 2);
    if (FColumns >= 2) {
        FListBox->setFlow(QListView::TopToBottom);
        FListBox->setWrapping(true);
        // The grid splits the inner width evenly: a window of 124 pixels with 3 columns gives
        // cells of (124 - 4) / 3 = 40 pixels.
        FListBox->setGridSize(QSize((w - 4) / FColumns, itemHeight));
    } else {
        FListBox->setFlow(QListView::TopToBottom);
        FListBox->setWrapping(false);
        // An empty size turns the grid off again, in case an earlier drop-down used columns.
        FListBox->setGridSize(QSize());
    }
    // The captions are read at each opening, so the menu shows their current values and not those
    // from construction.
    FSelectAll->setText(FCapSelAll);
    FDeSelectAll->setText(FCapDeselAll);

    QPoint pos = mapToGlobal(QPoint(0, height()));
    const QScreen* scr = screen();
    const int screenHeight = scr ? scr->geometry().height() : 768;
    // Too close to the bottom, the list opens above the control. With a lower edge at 1000, a list
    // height of 84 and a screen height of 1080, 1084 exceeds 1060; a control 20 high then gets its
    // list at 896, ending at its own upper edge, 980.
    if (pos.y() + h > screenHeight - 20) pos.setY(pos.y() - h - height());
    FPrivForm->setGeometry(QRect(pos, QSize(w, h)));
    FPrivForm->show();
    FListBox->setFocus(Qt::PopupFocusReason);
    // Gives the arrow keys and the space bar a row to start from.
    if (FListBox->currentRow() < 0 && FListBox->count() > 0) FListBox->setCurrentRow(0);
    update();
}

void TxCheckedComboBox::CloseUp() {
    if (FPrivForm->isVisible()) FPrivForm->hide();
}

void TxCheckedComboBox::popupClosed() {
    FButtonPressed = false;
    // The focus returns to the control before OnCloseUp runs, so a handler that moves the focus
    // elsewhere has the last word.
    setFocus(Qt::PopupFocusReason);
    update();
    if (OnCloseUp) OnCloseUp(this);
}

bool TxCheckedComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FListBox && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = modifierKeys(key->modifiers());
        if (key->key() == Qt::Key_Escape) {
            CloseUp();
            return true;
        }
        const bool forward = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return ||
                              key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
        // Qt normally reports Shift+Tab as Key_Backtab; the second test covers a plain Tab key
        // with Shift.
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
        if (forward || back) {
            // Closing first puts the focus back on this control, and the move to the next or
            // previous field then starts from here. Returning true keeps the key from the list.
            CloseUp();
            sendNextDlgCtl(this, forward ? dcNext : dcPrevious);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Keys, mouse, focus and painting
// ---------------------------------------------------------------------------------------------

void TxCheckedComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 && modifierKeys(event->modifiers()) == Qt::NoModifier) {
        DropDown();
        // Runs after DropDown returns, and also when the list was empty and nothing opened.
        if (OnButtonClick) OnButtonClick(this);
        event->accept();
        return;
    }
    if (isEnterChar(event)) {
        sendNextDlgCtl(this, dcNext);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TxCheckedComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    if (DroppedDown()) {
        // A press that reaches the control while its list is open closes the list.
        CloseUp();
    } else if (ButtonRect().contains(pos)) {
        DropDown();
        if (OnButtonClick) OnButtonClick(this);
    } else if (TextRect().contains(pos)) {
        if (OnPanelClick) OnPanelClick(this);
    }
}

void TxCheckedComboBox::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
}

void TxCheckedComboBox::mouseMoveEvent(QMouseEvent* event) {
    const bool hot = ButtonRect().contains(event->position().toPoint());
    // Repaints only when the pointer crosses the edge of the button, not on every move.
    if (hot != FButtonHot) {
        FButtonHot = hot;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TxCheckedComboBox::leaveEvent(QEvent* event) {
    if (FButtonHot) {
        FButtonHot = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void TxCheckedComboBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    if (isFieldFocusChange(event) && OnEnter) OnEnter(this);
}

void TxCheckedComboBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
    if (isFieldFocusChange(event) && OnExit) OnExit(this);
}

void TxCheckedComboBox::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The control's height depends on the font, so it is measured anew before the repaint.
    if (event->type() == QEvent::FontChange) fitHeightToFont();
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
}

TxCheckedComboBox::ButtonLook TxCheckedComboBox::buttonLook() const {
    // The order decides: disabled beats pressed, and pressed beats hot.
    if (!isEnabled()) return ButtonLook::Gray;
    if (FButtonPressed) return ButtonLook::Press;
    if (FButtonHot && !DroppedDown()) return ButtonLook::Hot;
    return ButtonLook::Normal;
}

// The four pictures of the drop-down button, drawn: a down arrow on a small raised face.
void TxCheckedComboBox::paintButton(QPainter& p, const QRect& r) const {
    const QPalette pal = palette();
    const ButtonLook look = buttonLook();
    QColor face = pal.color(QPalette::Button);
    QColor arrow = pal.color(QPalette::ButtonText);
    if (look == ButtonLook::Hot) face = pal.color(QPalette::Highlight).lighter(180);
    if (look == ButtonLook::Press) face = pal.color(QPalette::Mid);
    if (look == ButtonLook::Gray) arrow = pal.color(QPalette::Disabled, QPalette::ButtonText);
    p.fillRect(r, face);
    // Pressed swaps the light and dark edges, which makes the face look sunken; the arrow moves by
    // one pixel to match.
    p.setPen(look == ButtonLook::Press ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(look == ButtonLook::Press ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const int off = look == ButtonLook::Press ? 1 : 0;
    const QPointF c = QRectF(r).center() + QPointF(off, off + 1);
    // Half the arrow's width, a fifth of the button but at least 2: a button of 16 pixels gives
    // 3.2, an arrow 6.4 wide and 3.2 high.
    const qreal s = std::max(2.0, r.width() / 5.0);
    QPolygonF tri{QPointF(c.x() - s, c.y() - s / 2), QPointF(c.x() + s, c.y() - s / 2),
                  QPointF(c.x(), c.y() + s / 2)};
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawPolygon(tri);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void TxCheckedComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    const QRect all = rect();
    QColor back = pal.color(QPalette::Base);
    QColor fore = pal.color(QPalette::Text);
    if (!isEnabled()) {
        back = pal.color(QPalette::Button);
        fore = pal.color(QPalette::Disabled, QPalette::Text);
    } else if (hasFocus() && !DroppedDown()) {
        back = pal.color(QPalette::Highlight);
        fore = Qt::white;
    }
    p.fillRect(all, pal.color(QPalette::Base));
    const QRect text = TextRect().adjusted(2, 2, 0, -2);
    p.fillRect(text, back);
    p.setPen(fore);
    p.drawText(text.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font()).elidedText(FDisplayText, Qt::ElideRight, text.width() - 4));
    p.setPen(pal.color(QPalette::Dark));
    // An outline one pixel wide is drawn on the far right and bottom edges of its rectangle, so it
    // is made one pixel smaller to stay inside the control.
    p.drawRect(all.adjusted(0, 0, -1, -1));
    paintButton(p, ButtonRect());
}
