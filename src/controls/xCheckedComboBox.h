#pragma once
// A combo box whose dropped list has a check box per item, so that several items can be chosen at
// once. The text area shows how many items are checked ("%d件選択") or the checked items; the
// checked texts come back quoted for a query condition or cut to their key (the code before ":").
#include <QStringList>
#include <QWidget>

#include "controls/VemmerEditLib.h"

class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QFrame;

enum TCHBQuoteStyle : Byte { qsNone, qsSingle, qsDouble };
enum TCHBDispStyle : Byte { dsKensu, dsItems };

class TxCheckedComboBox : public QWidget {
    Q_OBJECT
public:
    explicit TxCheckedComboBox(QWidget* parent = nullptr);
    ~TxCheckedComboBox() override;

    const QStringList& Items() const { return FItems; }
    void setItems(const QStringList& value);
    const QString& CapSelectAll() const { return FCapSelAll; }
    void setCapSelectAll(const QString& value) { FCapSelAll = value; }
    const QString& CapDeSelectAll() const { return FCapDeselAll; }
    void setCapDeSelectAll(const QString& value) { FCapDeselAll = value; }
    bool Sorted() const { return FSorted; }
    void setSorted(bool value);
    TCHBQuoteStyle QuoteStyle() const { return FQuoteStyle; }
    void setQuoteStyle(TCHBQuoteStyle value) { FQuoteStyle = value; }
    int Columns() const { return FColumns; }
    void setColumns(int value);
    int DropDownLines() const { return FDropDownLines; }
    // Only 1 to 20; other values are ignored.
    void setDropDownLines(int value);
    const QString& EmptyValue() const { return FEmptyValue; }
    void setEmptyValue(const QString& value);
    bool SortDisplay() const { return FSortDisplay; }
    void setSortDisplay(bool value);
    int DropDownWidth() const { return FDropDownWidth; }
    void setDropDownWidth(int value) { FDropDownWidth = value; }
    TCHBDispStyle DispStyle() const { return FDispStyle; }
    void setDispStyle(TCHBDispStyle value);
    const QString& KensuValueFormat() const { return FKensuValueFormat; }
    void setKensuValueFormat(const QString& value);
    bool KeyUse() const { return FKeyUse; }
    void setKeyUse(bool value) { FKeyUse = value; }
    int KeyLength() const { return FKeyLength; }
    void setKeyLength(int value) { FKeyLength = value; }
    const QString& KeyDelimiter() const { return FKeyDelimiter; }
    void setKeyDelimiter(const QString& value) { FKeyDelimiter = value; }
    const QString& Version() const { return FVersion; }
    void setVersion(const QString&) {} // the version is the control's own
    bool MultiSelect() const { return FMultiSelect; }
    void setMultiSelect(bool value);
    int TopItemIndex() const { return FTopItemIndex; }
    void setTopItemIndex(int value);

    int CheckedCount() const { return FCheckedCount; }
    // The checked items in list order, each cut to its key when KeyUse is on.
    const QStringList& CheckedItems();
    // The checked texts in check order, quoted by QuoteStyle and joined by ",". A quote inside an
    // item is doubled, so it never ends the literal early.
    QString GetText() const;
    // The checked texts in check order, as kept.
    const QStringList& CheckedTexts() const { return FChecked; }
    // What the text area shows.
    const QString& DisplayText() const { return FDisplayText; }

    bool IsChecked(int Index) const;
    bool GetChecked(int Index) const { return IsChecked(Index); }
    void SetChecked(int Index, bool Checked);
    void SetCheckedAll(QObject* Sender = nullptr);
    void SetUnCheckedAll(QObject* Sender = nullptr);
    void Clear();

    // Drops the list down as a click on the button does (also OnButtonClick).
    void DropDown();
    void CloseUp();
    bool DroppedDown() const;
    QWidget* DropDownWindow() const;
    QListWidget* DropDownList() const { return FListBox; }
    QMenu* PopupMenu() const { return FPopup; }
    QRect ButtonRect() const;
    QRect TextRect() const;
    int DropDownLinesReal() const { return FDropDownLinesReal; }

    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnCloseUp;
    TNotifyEvent OnClickCheck;
    TNotifyEvent OnPanelClick;
    TNotifyEvent OnButtonClick;
    TNotifyEvent OnClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class DropDownFrame;
    enum class ButtonLook { Normal, Hot, Press, Gray };

    void refillList();
    void renewDisplayText();
    void listItemChanged(QListWidgetItem* item);
    void popupClosed();
    void fitHeightToFont();
    bool addChecked(const QString& text);
    bool removeChecked(const QString& text);
    void paintButton(class QPainter& p, const QRect& r) const;
    ButtonLook buttonLook() const;

    QString FCapSelAll = QStringLiteral("&全て選択");
    QString FCapDeselAll = QStringLiteral("&選択解除");
    QStringList FItems;
    DropDownFrame* FPrivForm = nullptr;
    QListWidget* FListBox = nullptr;
    QMenu* FPopup = nullptr;
    QAction* FSelectAll = nullptr;
    QAction* FDeSelectAll = nullptr;
    bool FSorted = false;
    TCHBQuoteStyle FQuoteStyle = qsNone;
    int FCheckedCount = 0;
    int FColumns = 0;
    bool FSortDisplay = false;
    int FDropDownLines = 15;
    int FDropDownLinesReal = 0;
    int FDropDownWidth = 120;
    QString FEmptyValue = QStringLiteral("未選択");
    QStringList FChecked; // the checked texts in check order
    QString FVersion = QStringLiteral("1.0.3");
    TCHBDispStyle FDispStyle = dsKensu;
    QString FKensuValueFormat = QStringLiteral("%d件選択");
    bool FKeyUse = false;
    int FKeyLength = 0;
    QString FKeyDelimiter = QStringLiteral(":");
    QStringList FCheckedItems;
    int FTopItemIndex = 0;
    bool FMultiSelect = true;
    QString FDisplayText;
    bool FButtonHot = false;
    bool FButtonPressed = false;
    bool FUpdatingList = false;
};
