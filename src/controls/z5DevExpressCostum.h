#pragma once
// The callout popup: a frameless window with a pointer that pops up over a control, holding one
// control of its own (the data-selection dialog's search box). The library's callout takes the
// activation when it shows; TdxCalloutPopup_Modal, and TdxCalloutPopup derived from it so that
// forms get the variant under the usual name, show without taking it.
#include <QFrame>
#include <QPointer>

class TdxCustomCalloutPopup : public QFrame {
public:
    explicit TdxCustomCalloutPopup(QWidget* AParent = nullptr);

    // The control shown inside the callout (owned by the callout once set).
    QWidget* PopupControl() const { return FPopupControl; }
    void SetPopupControl(QWidget* AControl);
    // Shows the callout with its pointer at the bottom centre of ARect (in AOwner's coordinates).
    void Popup(QWidget* AOwner, const QRect& ARect);
    void ClosePopup();
    bool IsPopupVisible() const { return isVisible(); }
    // Whether showing the window takes the activation (the library's default).
    bool ActivatesOnShow() const { return FActivate; }

protected:
    // Copies the popup's settings into its window before it shows.
    virtual void PrepareCalloutWindow();
    void paintEvent(QPaintEvent* e) override;
    bool FActivate = true;

private:
    QPointer<QWidget> FPopupControl;
};

class TdxCalloutPopup_Modal : public TdxCustomCalloutPopup {
public:
    using TdxCustomCalloutPopup::TdxCustomCalloutPopup;

protected:
    void PrepareCalloutWindow() override;
};

class TdxCalloutPopup : public TdxCalloutPopup_Modal {
public:
    using TdxCalloutPopup_Modal::TdxCalloutPopup_Modal;
};
