// The base dialog form: creation, the check before showing and the refusal path, placement, the
// dialog keys, the hint area, right-button suppression, the menu-host and zoom hooks.
#include "controls/SDI.h"

#include "controls/DialogKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>

#include "controls/uAccClasses_gamenvalue.h"
#include "controls/xPlButton.h"
#include "controls/z5MessageDlg2.h"
#include "controls/z5HtmlHelp.h"
#include "controls/z5IMEstartEnd.h"
#include "core/uAccFunction2.h"
#include "core/uAccServices.h"
#include "platform/signals/ending_signals.h"

namespace {

// Dynamic property that keeps a control's whole hint, both sides of the bar; the tool tip holds
// only the part before it.
const char* const HintProperty = "ovrenHint";

// Override cursors form a stack and one restore removes only the top one, so the loop runs until
// none is left, including those set by other code.
void resetCursor() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// Reads the receivers of a button's click signal (a protected member of QObject).
struct ButtonPeek : QAbstractButton {
    static bool hasClickHandler(QAbstractButton* b) {
        // A pointer to the protected member may be formed only through the derived class, but its
        // type belongs to QObject, so it can be applied to a button that is not a ButtonPeek.
        const auto receivers = &ButtonPeek::receivers;
        return (b->*receivers)(SIGNAL(clicked(bool))) > 0;
    }
};

// The platform's virtual key of a Qt key (function keys, Esc, Enter; letters and digits keep
// their codes).
Word virtualKey(int key) {
    // The offset from F1 carries over: Key_F12 becomes VK_F1 + 11. This needs consecutive codes on
    // both sides.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return Word(TBSDI::VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape: return TBSDI::VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: break;
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == ' ') return Word(key);
    return Word(key & 0xFFFF);
}

} // namespace

// Notes, for one form, the keys whose press went to a widget of another window. A press that
// drops a list shut or closes a message box or a folder dialog leaves its release to the form's
// focused widget; without this the form would take that release as its own (Esc closing it).
// A filter of its own, installed after the form's, sees every press before the form's filter,
// which a derived form may end early.
class TBSDIKeyPressWatch final : public QObject {
public:
    explicit TBSDIKeyPressWatch(TBSDI* AForm) : QObject(AForm), FForm(AForm) {}

    // True (once) when the last press of the key went to another window.
    bool TakePressedElsewhere(int AKey) { return FElsewhere.remove(AKey); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* w = qobject_cast<QWidget*>(watched); // not the window object the event passes first
        if (!w) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A press inside the form clears an older note for the same key. Otherwise a press
        // elsewhere whose release never reached the form would swallow a later release that
        // belongs to it.
        if (w == FForm || w->window() == FForm) FElsewhere.remove(key);
        else FElsewhere.insert(key);
        return false;
    }

private:
    // The watch is a child of this form, so the pointer cannot outlive it.
    TBSDI* FForm;
    QSet<int> FElsewhere;
};

void SetControlHint(QWidget* AControl, const QString& AHint) {
    if (!AControl) return;
    AControl->setProperty(HintProperty, AHint);
    // With "Save|Stores the record" the tool tip shows "Save" and the hint area shows "Stores the
    // record".
    AControl->setToolTip(AHint.section(QLatin1Char('|'), 0, 0));
}

QString ControlHint(const QWidget* AControl) {
    if (!AControl) return QString();
    const QVariant v = AControl->property(HintProperty);
    // A hint set to an empty text is still a valid property, so it counts as "no hint" and does
    // not fall back to the tool tip.
    return v.isValid() ? v.toString() : AControl->toolTip();
}

// Finds the height that fits the tallest hint of all the form's child widgets, so the area need
// not change size as the focus moves between them.
int HintAreaHeight(const QLabel* AArea, const QWidget* AForm) {
    const int inner = AArea->contentsRect().width() - 2 * AArea->margin();
    int need = 0;
    for (const QWidget* w : AForm->findChildren<QWidget*>()) {
        QString hint = ControlHint(w);
        if (hint.isEmpty()) continue;
        const qsizetype bar = hint.indexOf(QLatin1Char('|'));
        hint = bar >= 0 ? hint.mid(bar + 1) : hint;
        // Measured as the label draws it: the same wrapping, the same fallback fonts.
        need = std::max(need, AArea->fontMetrics().boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, hint).height());
    }
    // Adds the margins, the frame and 4 spare pixels. A 30-pixel text with margin 2 and a frame of
    // 1 needs 30 + 4 + 2 + 4 = 40.
    return need + 2 * AArea->margin() + (AArea->height() - AArea->contentsRect().height()) + 4;
}

void CloseDialogOfHandle(qintptr AHandle) {
    // The timer calls this some time after the handle was stored, so a handle that leads to no
    // TBSDI form is ignored.
    if (auto* dlg = dynamic_cast<TBSDI*>(WidgetOfHandle(AHandle))) dlg->close();
}

void DismissDialogAtEnd(QDialog* ADialog) {
    // The result is set directly instead of through reject(), which would call done() and, at the
    // program's end, come straight back here.
    ADialog->setResult(QDialog::Rejected);
    // Hiding a dialog ends its modal loop.
    if (ADialog->isVisible()) ADialog->hide();
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------------------------

TBSDI::TBSDI(QWidget* AParent, TFormBorderStyle ABorderStyle)
    : QDialog(AParent), FBorderStyle(ABorderStyle) {
    setObjectName(QStringLiteral("BSDI"));
    resize(642, 384);
    setSizeGripEnabled(ABorderStyle == bsSizeable);
    if (ABorderStyle == bsDialog)
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    IBTransactionDAT.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                               QStringLiteral("nowait")};
    if (DM) IBTransactionDAT.SetDefaultDatabase(&DM->IBDatabaseDAT);
    setupStyles();
    // Closes the form after 100 ms when no data module exists to do it; armCloseTimer starts it.
    FOwnCloseTimer.setSingleShot(true);
    FOwnCloseTimer.setInterval(100);
    QObject::connect(&FOwnCloseTimer, &QTimer::timeout, this, [this] { close(); });
    InstallDialogKeys(this);
    // During construction the call reaches this class's version, never a derived form's override.
    // It comes last because it installs application-wide event filters, which may call into the
    // form from then on.
    FormCreate(this);
}

TBSDI::~TBSDI() {
    // The flag is set by FormDestroy itself, so a form that has already been through it is not
    // torn down twice.
    if (!FDestroyed) FormDestroy(this);
}

void TBSDI::FormCreate(QObject* /*Sender*/) {
    ShowHint = SysDef.ShowHint != 0;
    FParentHandle = 0;
    ParentTitle.clear();
    DataType = 0;
    MenuMin = false;
    const bool notDialog = FBorderStyle != bsDialog;
    // A bsDialog form starts with all five off: it writes no history row, stores no size, and is
    // refused a modal show while other processes are open, because MultiShow is false.
    HistAdd = MultiShow = FormSize = AccDefRead = Zoom = notDialog;
    ZoomRank = 0;
    // InitFlg starts false, and fnShowDisplayCheck refuses the form until it has been set to true.
    InitFlg = ShoweEventExecFlg = BtnExecFlg = ImeOnFlg = ManualFree = FGkitInit = LockMode = false;
    FirstTimeFlg = true;
    HintObject = nullptr;
    FLastKey = 0;
    GridReSize = SysDef.GridRsiz == 1;
    UpdateSiten = UpdateKamoku = UpdateHojo = UpdateBumon = UpdateKobetuGenka = false;
    FSizePar = TSize{};
    FSizePar.Scale = 100;
    // Without a stored font name FSizePar.Font stays empty. A stored size of 0 or less is raised
    // to 1.
    if (!SysDef.NowFont.Name.isEmpty())
        FSizePar.Font = std::make_shared<QFont>(SysDef.NowFont.Name, qMax(1, SysDef.NowFont.Size));
    FGamenKeyValue = std::make_unique<TGamenKeyValue>();
    GamenValue.clear();
    GamenMode = 0;
    MouseRButtonEnable = false;
    FREGGROUP.clear();
    REGLIST1.clear();
    REGLIST2.clear();
    REGLIST3.clear();
    Child_OKButton = nullptr;
    Child_OKButton_FocusMove = true;
    MessageBox2 = new TMessageBox2(this);
    MojiBunkatu = std::make_unique<TMojiBunkatu>();
    MojiBunkatu->Delimiter = QLatin1Char(',');
    DeactivateFlg = false;
    KikanPanelStno = 0;
    SetupKikanPanelsAndDateEdits();
    // The form is not its own owner: ParentHandle stays 0 until a caller sets a real owner.
    AddIMEStartEndNotify(this, [this](qintptr wnd, bool start) { IMEStartEndNotify(wnd, start); });
    // Key preview and the right-button filter see the events of every widget of the program.
    qApp->installEventFilter(this);
    FKeyPressWatch = new TBSDIKeyPressWatch(this);
    qApp->installEventFilter(FKeyPressWatch);
    FFocusConnection = QObject::connect(qApp, &QApplication::focusChanged, this,
                                        [this](QWidget* o, QWidget* n) { onFocusChanged(o, n); });
}

void TBSDI::FormDestroy(QObject* /*Sender*/) {
    FDestroyed = true;
    FreeControlSize();
    REGLIST1.clear();
    REGLIST2.clear();
    REGLIST3.clear();
    FGamenKeyValue.reset();
    MojiBunkatu.reset();
    delete MessageBox2;
    MessageBox2 = nullptr;
    RemoveIMEStartEndNotify(this);
    // A form destroyed after the application object has no filters left to remove.
    if (qApp) {
        qApp->removeEventFilter(this);
        qApp->removeEventFilter(FKeyPressWatch);
    }
    // Qt would drop this connection only in the QObject destructor. A focus change while the
    // widget is being torn down would then call into a form whose own members are already gone.
    QObject::disconnect(FFocusConnection);
    // The shared timer holds a single handle. It is cleared only if it still names this form, so a
    // close armed by another form in the meantime is kept.
    if (DM && DM->TimerFormClose.Tag == WindowHandleOf(this)) DM->TimerFormClose.Tag = 0;
}

void TBSDI::setupStyles() {
    // With hasColor false the background stays unset and the colour argument is ignored. Plain
    // numbers are $00BBGGRR: 33023 is $0080FF, so blue 0, green 128 and red 255, an orange.
    auto set = [](TcxStyle& s, const char* name, bool hasColor, TColor color, TColor text) {
        s.Name = QString::fromLatin1(name);
        if (hasColor) s.SetColor(color);
        s.SetTextColor(text);
    };
    set(cxStyleTitle, "cxStyleTitle", true, 16506297, clWindowText);
    set(cxStyleTitleTop, "cxStyleTitleTop", true, clWhite, clWindowText);
    set(cxStyleTitleEnd, "cxStyleTitleEnd", true, cl3DLight, clWindowText);
    set(cxStyleMeisai, "cxStyleMeisai", true, clWhite, clWindowText);
    set(cxStyleMeisaiOdd, "cxStyleMeisaiOdd", true, clWhite, clWindowText);
    set(cxStyleMeisaiEven, "cxStyleMeisaiEven", true, clInfoBk, clWindowText);
    set(cxStyleGokei, "cxStyleGokei", true, 13757694, clWindowText);
    set(cxStyleSelect, "cxStyleSelect", true, 33023, clWhite);
    set(cxStyleLine, "cxStyleLine", true, clWindowFrame, clWindowFrame);
    set(cxStyleHason, "cxStyleHason", true, clRed, clWindowText);
    set(cxStyleKinsi, "cxStyleKinsi", true, clWhite, clGrayText);
    set(cxStyleKinsiCell, "cxStyleKinsiCell", true, cl3DLight, clWindowText);
    set(cxStyleInactive, "cxStyleInactive", true, clGradientInactiveCaption, clWindowText);
    set(cxStyleTouka, "cxStyleTouka", true, clGreen, clWindowText);
    set(cxStyleTitleRow, "cxStyleTitleRow", true, 16776183, clWindowText);
    set(cxStyleKinsiFrame, "cxStyleKinsiFrame", true, clGrayText, clWindowText);
    set(cxStyleHighlight, "cxStyleHighlight", true, clSystemColorFlag | 13, clWhite);
    set(cxStyleMeisaiZenki, "cxStyleMeisaiZenki", false, 0, clWindowText);
    set(cxStyleMeisaiZZenki, "cxStyleMeisaiZZenki", false, 0, clWindowText);
}

QList<TcxStyle*> TBSDI::cxStyleRepoDef() {
    // The pointers lead to members of this form and are valid only as long as the form lives.
    return {&cxStyleTitle,     &cxStyleTitleTop,   &cxStyleTitleEnd,    &cxStyleMeisai,
            &cxStyleMeisaiOdd, &cxStyleMeisaiEven, &cxStyleGokei,       &cxStyleSelect,
            &cxStyleLine,      &cxStyleHason,      &cxStyleKinsi,       &cxStyleKinsiCell,
            &cxStyleInactive,  &cxStyleTouka,      &cxStyleTitleRow,    &cxStyleKinsiFrame,
            &cxStyleHighlight, &cxStyleMeisaiZenki, &cxStyleMeisaiZZenki};
}

// ---------------------------------------------------------------------------------------------
// Showing, activation, closing
// ---------------------------------------------------------------------------------------------

void TBSDI::showEvent(QShowEvent* e) {
    // Qt sends a show event each time the form appears, but FormShow's work belongs to the first
    // one only.
    if (!ShoweEventExecFlg) {
        try {
            FormShow(this);
        } catch (const std::exception&) {
            // Reported where it happened; the dialog shows all the same.
        }
    }
    if (Position == poScreenCenter || Position == poDesktopCenter) {
        // Done at show time, so it overrides an earlier move(). A 642 x 384 form in a 1920 x 1040
        // work area at the origin goes to (639, 328).
        const QRect wa = DesktopWorkArea();
        move(wa.x() + (wa.width() - width()) / 2, wa.y() + (wa.height() - height()) / 2);
    }
    QDialog::showEvent(e);
    HandleShowingChangedMessage();
}

void TBSDI::FormShow(QObject* /*Sender*/) {
    if (ShoweEventExecFlg) return;
    // Set before the work, so a step that throws is not repeated on the next show. FormClose also
    // reads it as the sign that the form was shown.
    ShoweEventExecFlg = true;
    if (HistAdd) {
        // Opens the history row that FormClose closes with the argument 1.
        PutProcRirekiInfo(0);
        SysDef.DataUpFlg = true;
    }
    if (AccDefRead && DM) DM->fnGetAccInfo();
    InitFormControlSizeChosei();
    SetFormControlSizeToFSizePar();
    SetFormControlSize();
    GetFormSize();
}

void TBSDI::HandleShowingChangedMessage() {
    if (isVisible()) {
        pcClearInputMessages(TWindowHandle(Handle()));
        SysDef.ZenkaiMenuWinState = wsNormal;
        if (pub_fnMenuQuery) {
            // A positive answer to query 10 means that other processes are open, the same test as
            // in fnShowDisplayCheck. MenuMin is then switched off and the menu is left as it is.
            if (MenuMin && pub_fnMenuQuery(10, QString()) > 0) MenuMin = false;
            if (MenuMin) {
                // The menu's state is asked for before query 4 is sent, so the value kept is the
                // one from before that call.
                SysDef.ZenkaiMenuWinState =
                    TWindowState(pub_fnMenuQuery(11, QStringLiteral("TevalonMenu")));
                pub_fnMenuQuery(4, QString());
            }
        }
    }
    resetCursor();
}

void TBSDI::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate(this);
        else
            FormDeactivate(this);
    }
    QDialog::changeEvent(e);
}

void TBSDI::FormActivate(QObject* /*Sender*/) { ZoomActive(); }

void TBSDI::FormDeactivate(QObject* /*Sender*/) { DeactivateFlg = true; }

void TBSDI::ZoomActive() {
    if (pub_pcFormZoom) pub_pcFormZoom(Zoom, ZoomRank);
}

void TBSDI::done(int AResult) {
    // While the program is ending, AResult is dropped and the dialog ends as rejected. FormDone is
    // skipped, so QDialog sends none of its finished, accepted or rejected signals.
    if (platform::programEnding()) {
        DismissDialogAtEnd(this);
        return;
    }
    FormDone(AResult);
}

void TBSDI::FormDone(int AResult) { QDialog::done(AResult); }

bool TBSDI::event(QEvent* e) {
    // Caught before closeEvent, so at the program's end FormClose does not run: no size is stored,
    // no history row is closed, and no handler can veto the close.
    if (e->type() == QEvent::Close && platform::programEnding()) {
        DismissDialogAtEnd(this);
        e->accept();
        return true;
    }
    return QDialog::event(e);
}

void TBSDI::closeEvent(QCloseEvent* e) {
    TCloseAction action = caHide;
    // FormClose may change the action; caNone keeps the form open.
    FormClose(this, action);
    if (action == caNone) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
    // QDialog ignores the event if the form is still visible after its reject, so the form is
    // freed only when it really closed. Deletion is deferred because handlers of this form may
    // still be on the call stack.
    if (action == caFree && e->isAccepted()) deleteLater();
}

void TBSDI::FormClose(QObject* /*Sender*/, TCloseAction& Action) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only a dialog that was shown has a size to keep and a history row to close.
    try {
        if (FormSize && !CreateCancelFlg && ShoweEventExecFlg) PutFormSize();
    } catch (const std::exception&) {
    }
    // A separate try block, so that a failure to store the size does not leave the history row
    // open.
    try {
        if (HistAdd && ShoweEventExecFlg) PutProcRirekiInfo(1);
    } catch (const std::exception&) {
    }
    SetWindowImeMode(Handle(), imClose);
    resetCursor();
    // By default a closed form deletes itself. A caller that owns the form, or reads it after the
    // close, must set ManualFree first.
    Action = ManualFree ? caHide : caFree;
}

// ---------------------------------------------------------------------------------------------
// The check before showing
// ---------------------------------------------------------------------------------------------

void TBSDI::armCloseTimer() {
    if (DM) {
        // The data module's timer closes through the window-close hook; a run without one closes
        // the form directly.
        if (!WindowCloseHook()) SetWindowCloseHook(CloseDialogOfHandle);
        // The timer has room for one handle, so a second form that arms it replaces the first.
        DM->TimerFormClose.Tag = Handle();
        DM->TimerFormClose.SetEnabled(true);
    } else {
        FOwnCloseTimer.start();
    }
}

void TBSDI::refuse(const QString& AText) {
    InitMessage2InfoRec(1, MessageInfoRec);
    MessageInfoRec.Caption[0].Text = AText;
    ShowMessageBox2(MessageInfoRec);
    // Armed only after the message call has returned, so the waiting time does not start before
    // that.
    armCloseTimer();
}

Integer TBSDI::fnShowDisplayCheck(TIShowType AShowType) {
    // Returns 1 when the form may be shown and -1 when it is refused. After -1 the close timer is
    // running and the close frees the form unless ManualFree is set, so the caller must neither
    // show it nor hold on to it.
    resetCursor();
    // A creation that was cancelled closes without a message.
    if (CreateCancelFlg) {
        armCloseTimer();
        return -1;
    }
    if (!InitFlg) {
        refuse(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()));
        return -1;
    }
    // Without a menu-query hook no other process can be open.
    if (AShowType == istShowModal && !MultiShow && pub_fnMenuQuery &&
        pub_fnMenuQuery(10, QString()) > 0) {
        refuse(QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"));
        return -1;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Placement and owner
// ---------------------------------------------------------------------------------------------

void TBSDI::SetDaialogShowPlace(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight,
                                TsdiDaialogShowPlace AShowPlace) {
    const QRect wa = DesktopWorkArea();
    const int right = wa.x() + wa.width();
    const int bottom = wa.y() + wa.height();
    // After the first time, a form whose top left corner lies inside the work area stays where it
    // is, so a place chosen by the operator is kept.
    if (!FirstTimeFlg && x() > 0 && x() < right && y() > 0 && y() < bottom) return;
    QWidget* main = MainForm();
    const bool mainShowing = main && main->isVisible();
    int left = 0, top = 0;
    switch (AShowPlace) {
    case dsCenter:
        if (mainShowing) {
            Position = poDesigned;
            // Centres the form in the given area inside the main window. With main x 100, frame 4,
            // ALeft 10, AWidth 800 and a form 642 wide, left is 100 + 4 + 10 + 79 = 193.
            left = main->x() + SysDef.FlameHeight + ALeft + (AWidth - width()) / 2;
            top = main->y() + SysDef.FlameHeight + SysDef.TittleHeight + SysDef.MenuBarHeight +
                  SysDef.ControlBarHeight + ATop + (AHeight - height()) / 2;
        } else {
            // The real position is worked out in showEvent; the 0, 0 that move() gets below is
            // only provisional.
            Position = poScreenCenter;
        }
        break;
    case dsOwnerCenter:
        if (mainShowing) {
            Position = poDesigned;
            left = main->x() + (main->width() - width()) / 2;
            top = main->y() + (main->height() - height()) / 2;
        } else {
            Position = poScreenCenter;
        }
        break;
    case dsFree:
    case dsScreenCenter:
        Position = poScreenCenter;
        break;
    }
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (left + width() > right) left = right - width();
    if (top + height() > bottom) top = bottom - height();
    // A form larger than the work area gets a negative position from the step above: 2000 wide in
    // 1920 gives -80. A dialog is put back to 0 so that its top left corner stays visible; other
    // forms keep the negative value.
    if (FBorderStyle == bsDialog) {
        if (left < 0) left = 0;
        if (top < 0) top = 0;
    }
    move(left, top);
}

void TBSDI::SetParentHandle(qintptr Value) {
    FParentHandle = Value;
    // Zero only resets the stored handle; the present owner and ParentTitle stay.
    if (Value == 0) return;
    QWidget* owner = WidgetOfHandle(Value);
    if (!owner || owner == this) {
        // No window of the program: nothing to own the form or to name.
        ParentTitle.clear();
        return;
    }
    const QPoint at = pos();
    // The flags are passed along because setParent with the owner alone would turn the form into
    // an embedded child. The call also hides the form and resets its position, so it belongs
    // before the showing and the position is saved around it.
    setParent(owner, windowFlags());
    move(at);
    ParentTitle = owner->windowTitle();
}

// ---------------------------------------------------------------------------------------------
// Keys, hints, focus and the right button
// ---------------------------------------------------------------------------------------------

bool TBSDI::isOwnWidget(QObject* AObject) const {
    auto* w = qobject_cast<QWidget*>(AObject);
    return w && (w == this || w->window() == this);
}

QWidget* TBSDI::ActiveControl() const {
    QWidget* f = QApplication::focusWidget();
    // While the focus is in another window, this falls back to the widget of the form that last
    // had it.
    return f && f->window() == this ? f : focusWidget();
}

void TBSDI::keyPressEvent(QKeyEvent* e) {
    // Esc closes on its release (FormKeyUp); a sizeable form is not closed by it at all.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TBSDI::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // A new press ends the previous release. A later event may be created at the same address
        // and would otherwise be taken for one already handled.
        if (isOwnWidget(watched)) FLastKeyEventSeen = nullptr;
        break;
    case QEvent::KeyRelease:
        // A release travels from the focused widget up to the form: handle it once.
        if (isOwnWidget(watched) && event != FLastKeyEventSeen) {
            FLastKeyEventSeen = event;
            // The stored address means something only while the event is being delivered, so it is
            // cleared as soon as control returns to the event loop.
            QTimer::singleShot(0, this, [this] { FLastKeyEventSeen = nullptr; });
            auto* k = static_cast<QKeyEvent*>(event);
            // A held key can send a release with each repeat; only the real one counts, and only
            // that one uses up a note in the key watch.
            if (k->isAutoRepeat()) break;
            if (FKeyPressWatch && FKeyPressWatch->TakePressedElsewhere(k->key())) break;
            Word key = virtualKey(k->key());
            // The handler gets a local copy of the key. Setting it to 0 does not stop the event,
            // which still goes on to the widget.
            FormKeyUp(watched, key, k->modifiers());
        }
        break;
    case QEvent::ToolTip:
        // Without the operator's hint setting the form's controls show no hints.
        if (!ShowHint && isOwnWidget(watched)) return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu: {
        bool handled = false;
        AppEventsBaseMessage(watched, event, handled);
        if (handled) return true;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TBSDI::FormKeyUp(QObject* /*Sender*/, Word& Key, Qt::KeyboardModifiers Shift) {
    const Qt::KeyboardModifiers held =
        Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // With a modifier or mouse button held nothing happens, and FLastKey keeps its old value. The
    // keypad flag is not in the mask, so it does not count as a modifier.
    if (held != Qt::NoModifier || QApplication::mouseButtons() != Qt::NoButton) return;
    if (FBorderStyle == bsDialog) {
        if (Key == VK_ESCAPE) {
            close();
        } else if (Key == VK_F12) {
            QWidget* ok = Child_OKButton.data();
            auto* button = qobject_cast<QAbstractButton*>(ok);
            auto* panel = dynamic_cast<TxPlButton*>(ok);
            // F12 presses the OK button only if something handles its click, either a connected
            // slot or a panel's OnClick. Otherwise the key is left unused.
            const bool handler = (button && ButtonPeek::hasClickHandler(button)) ||
                                 (panel && panel->OnClick);
            if (ok && ok->isVisible() && ok->isEnabled() && handler) {
                // Moving the focus first makes the field being edited lose it, so its leave
                // handling runs before the click.
                if (Child_OKButton_FocusMove) ok->setFocus();
                if (button) button->click();
                else panel->Click();
                Key = 0;
            }
        }
    } else if (Key == VK_F12) {
        close();
    }
    // Still valid after close() above, because closeEvent deletes the form only later, from the
    // event loop. A key used for the OK button is stored as 0.
    FLastKey = Key;
}

void TBSDI::onFocusChanged(QWidget* /*AOld*/, QWidget* ANow) {
    // Focus that leaves for another window, or for none, is ignored, so the hint area keeps its
    // last text.
    if (ANow && ANow->window() == this) HandleFocusChangedMessage();
}

void TBSDI::HandleFocusChangedMessage() {
    ImeOnFlg = false;
    if (HintObject) SetHint(ActiveControl(), HintObject);
}

void TBSDI::SetHint(QObject* AActiveObject, QObject* AHintObject) {
    auto* active = qobject_cast<QWidget*>(AActiveObject);
    auto* target = qobject_cast<QLabel*>(AHintObject);
    if (!active || !target) return;
    // The site of a grid (its view or viewport) shows the grid's hint.
    for (QWidget* w = active; w; w = w->parentWidget())
        if (auto* grid = dynamic_cast<TcxGrid*>(w)) {
            active = grid;
            break;
        }
    const QString hint = ControlHint(active);
    // A control without a hint leaves the previous text standing instead of clearing the area.
    if (hint.isEmpty()) return;
    const int bar = hint.indexOf(QLatin1Char('|'));
    target->setText(bar >= 0 ? hint.mid(bar + 1) : hint);
}

void TBSDI::AppEventsBaseMessage(QObject* AReceiver, QEvent* AMsg, bool& Handled) {
    if (MouseRButtonEnable) return;
    auto* w = qobject_cast<QWidget*>(AReceiver);
    // Only the form's child widgets are covered; right clicks on the form itself or in other
    // windows pass.
    if (!w || w == this || w->window() != this) return;
    bool right = false;
    // A context menu asked for by the keyboard still opens. The cast in the other branch relies on
    // eventFilter passing nothing but mouse button and context menu events.
    if (AMsg->type() == QEvent::ContextMenu)
        right = static_cast<QContextMenuEvent*>(AMsg)->reason() == QContextMenuEvent::Mouse;
    else
        right = static_cast<QMouseEvent*>(AMsg)->button() == Qt::RightButton;
    if (right) Handled = true;
}

// ---------------------------------------------------------------------------------------------
// Help, grid styles, IME
// ---------------------------------------------------------------------------------------------

Integer TBSDI::ShowHtmlHelp() { return OpenHtmlHelp(HelpFile); }

void TBSDI::SetGridViewStyles(TcxGridBandedTableView* AView, Integer AFlags) {
    if (!AView) return;
    TcxGridViewStyles& s = AView->Styles;
    // The view receives pointers to this form's own style members, so it must not use them after
    // the form is gone.
    s.Content = &cxStyleMeisai;
    s.ContentOdd = &cxStyleMeisaiOdd;
    s.ContentEven = &cxStyleMeisaiEven;
    s.Header = &cxStyleTitle;
    s.BandHeader = &cxStyleTitle;
    s.Selection = &cxStyleSelect;
    s.Inactive = &cxStyleInactive;
    s.Preview = &cxStyleSelect;
    // Bit 1 of AFlags swaps the two row styles, so the tinted background moves from the even rows
    // to the odd ones. It has no effect while the view's UseOddEven is off.
    if (AView->Options.UseOddEven && (AFlags & 1)) {
        s.ContentOdd = &cxStyleMeisaiEven;
        s.ContentEven = &cxStyleMeisaiOdd;
    }
    AView->viewport()->update();
}

void TBSDI::IMEStartEndNotify(qintptr /*AWnd*/, bool AStart) {
    // A composition anywhere in the program counts, not only in this form.
    ImeOnFlg = AStart;
}

Integer ImeConversionMode(TImeMode AMode) {
    // Returns -1 for a mode that prescribes no conversion. imDisable and imSAlpha share the value
    // 0 and differ only in the input method attribute that SetWindowImeMode sets.
    switch (AMode) {
    case imDisable:
    case imSAlpha: return 0;
    case imAlpha:
    case imHira: return 9;
    case imSKata: return 3;
    case imKata: return 11;
    default: return -1;
    }
}

void TBSDI::SetWindowImeMode(qintptr AWnd, TImeMode AMode) {
    QWidget* w = WidgetOfHandle(AWnd);
    if (!w) return;
    // Input method settings matter on the widget that has the focus, so they go to the window's
    // focused child if there is one, otherwise to the window itself.
    if (QWidget* f = w->focusWidget()) w = f;
    const Integer mode = ImeConversionMode(AMode);
    if (mode < 0) return; // open, close and "don't care" keep the conversion mode
    w->setAttribute(Qt::WA_InputMethodEnabled, AMode != imDisable);
    w->setProperty("ImeConversionMode", mode);
}
