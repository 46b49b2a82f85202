/*
 * Asks the user for one value in a modal dialog: a text, a password, a combo entry, an amount or a
 * pair of dates, chosen by FProcType. The setters store the request in fields, SetPrepare(true)
 * copies them into the controls and shows the matching panel, and OkClick checks the input and
 * writes it back into the fields before closing. ShowInputDlgBox runs this whole sequence for a
 * request structure and returns the results in it.
 */
#include "controls/z5InputDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpressionValidator>

#include "controls/ControlTypes.h"
#include "controls/VemmerExDateEdit.h"
#include "controls/z5MessageDlg.h"
#include "core/uAccFunction.h"

namespace {

void information(QWidget* AParent, const QString& AText)
{
    QMessageBox::information(AParent, AParent->windowTitle(), AText, QMessageBox::Ok);
}

// "#,##0" of the digits typed; text that is no number stays as it is.
QString groupedAmount(const QString& AText)
{
    // Commas are removed first, so text that is already grouped can be passed again. The sign is
    // taken off before grouping, as "-123" would otherwise become "-,123".
    QString digits = AText;
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok);
    if (!ok)
        return AText;
    QString s = QString::number(v < 0 ? -v : v);
    // Works from the right so that earlier insertions do not shift the later positions: "1234567"
    // gets a comma at 4 and then at 1, giving "1,234,567".
    for (int i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(','));
    return v < 0 ? QLatin1Char('-') + s : s;
}

} // namespace

TInputDlgBox::TInputDlgBox(QWidget* AParent)
    : TBSDI(AParent, bsDialog)
{
    setObjectName(QStringLiteral("InputDlgBox"));
    resize(427, 251);
    pnlClient = DialogPanel(this, QRect(0, 0, 427, 123));
    pnlBottom = DialogPanel(this, QRect(0, 123, 427, 128));
    PanelHint = DialogPanel(pnlBottom, QRect(0, 0, 427, 81));
    HintArea = DialogTextArea(PanelHint, QRect(16, 8, 394, 65), true);
    btnOK = DialogButton(QStringLiteral("OK"), pnlBottom, QRect(217, 88, 90, 26));
    btnCancel = DialogButton(QStringLiteral("キャンセル"), pnlBottom, QRect(321, 88, 90, 26));
    lblMain = DialogTextArea(pnlClient, QRect(16, 16, 393, 49));

    // The four input panels share the same place on the form; SetPrepare hides them and shows the
    // one that is needed.
    pnlText = DialogPanel(pnlClient, QRect(24, 72, 385, 25));
    txtInput = new QLineEdit(pnlText);
    txtInput->setObjectName(QStringLiteral("txtInput"));
    txtInput->setGeometry(0, 0, 250, 21);
    btnFuseji = new TxCheckBox(QStringLiteral("伏字にせず入力"), pnlText);
    btnFuseji->setGeometry(256, 2, 121, 17);
    // Clicking the box leaves the focus, and with it the typing position, in the edit.
    btnFuseji->setFocusPolicy(Qt::NoFocus);

    pnlCombo = DialogPanel(pnlClient, QRect(24, 72, 385, 25));
    cmbInput = new TxComboBox(pnlCombo);
    cmbInput->setGeometry(0, 0, 265, 22);
    cmbInput->setEditable(true);
    cmbInput->setMaxVisibleItems(16);
    // Typed text is taken as the value without being added to the list.
    cmbInput->setInsertPolicy(QComboBox::NoInsert);

    pnlKingaku = DialogPanel(pnlClient, QRect(24, 72, 385, 25));
    // The number edit: digits and a leading minus, grouped as typed, the keypad's point types
    // "000", and the length counts digits only (11 of them, whatever the commas add).
    txtKingaku = new TVemmerEdit(pnlKingaku);
    txtKingaku->setObjectName(QStringLiteral("txtKingaku"));
    txtKingaku->setText(QStringLiteral("0"));
    txtKingaku->setGeometry(0, 0, 120, 21);
    txtKingaku->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtKingaku->setEditStyle(esNumericMinus);
    txtKingaku->setOutputFormat(QStringLiteral("#,##0"));
    txtKingaku->setComma(true);
    txtKingaku->setZero3Key(zkDot);
    txtKingaku->setMaxLength(11);
    txtKingaku->setImeMode(imDisable);
    txtKingaku->setKeyStyles({ksEnter, ksUp});
    lblKingakuTani = new QLabel(QStringLiteral("円"), pnlKingaku);
    lblKingakuTani->move(128, 4);

    pnlDate = DialogPanel(pnlClient, QRect(24, 72, 385, 53));
    auto* from = new QLabel(QStringLiteral("(自)"), pnlDate);
    from->move(8, 3);
    auto* to = new QLabel(QStringLiteral("(至)"), pnlDate);
    to->move(8, 30);
    txtHizuke1 = new TVemmerExDateEdit(pnlDate);
    txtHizuke1->setObjectName(QStringLiteral("txtHizuke1"));
    txtHizuke1->move(44, 0);
    txtHizuke2 = new TVemmerExDateEdit(pnlDate);
    txtHizuke2->setObjectName(QStringLiteral("txtHizuke2"));
    // The second edit goes below the first whatever the font makes its height.
    txtHizuke2->move(44, std::max(27, txtHizuke1->height() + 2));
    // Follows the second edit, 3 pixels below its top like the first label. With edits 30 high the
    // second edit is at 32 and this label at 35; with 21 high they are at 27 and 30.
    to->move(8, txtHizuke2->y() + 3);
    // The panel clips its children, so it has to grow along with taller edits.
    pnlDate->resize(385, txtHizuke2->geometry().bottom() + 1);
    for (TVemmerExDateEdit* e : {txtHizuke1, txtHizuke2}) {
        e->SetEditStyle(desYearMonthDay);
        e->SetYeardigit(yddigit4);
        e->CanEmpty = true;
        e->DropDownKey = true;
        e->EnterNext = true;
    }

    QObject::connect(btnOK, &QPushButton::clicked, this, [this]() { OkClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this]() { done(mrCancel); });
    QObject::connect(btnFuseji, &QCheckBox::clicked, this, [this]() { ApplyMasking(); });
    // Routes the edit's events through eventFilter, which holds back pasting when PasteBlocked
    // says so.
    txtInput->installEventFilter(this);

    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = HintArea;
    Child_OKButton = btnOK;
    // Gives the caption the normal text colour of the palette until a caller sets another.
    FMainCaptionColor = tcolorFromColor(palette().color(QPalette::WindowText));
    SetupKikanPanelsAndDateEdits();
    InitFlg = true;
}

TInputDlgBox::~TInputDlgBox() = default;

void TInputDlgBox::SetInputType(Integer Value)
{
    FInputType = Value;
    ApplyKeyFilter();
}

void TInputDlgBox::SetKingakuTani(Integer Value)
{
    FKingakuTani = Value;
    // Changes the unit label and nothing else; the amount is not converted between yen and
    // thousands of yen.
    lblKingakuTani->setText(Value == 1 ? QStringLiteral("千円") : QStringLiteral("円"));
}

void TInputDlgBox::SetKinsiWords(const QString& Value)
{
    // "\r\n" stands first in the pattern so that it counts as one break, not two. "a\r\nb\r\n"
    // splits into "a", "b" and an empty entry, which is removed; left in, it would make OkClick
    // treat an empty input as a forbidden word.
    FKinsiWords = Value.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!FKinsiWords.isEmpty() && FKinsiWords.last().isEmpty())
        FKinsiWords.removeLast();
}

void TInputDlgBox::ApplyKeyFilter()
{
    // A validator refuses a change whether typed or pasted: a pasted text must not bring in a
    // character the keys would refuse.
    QString pattern;
    switch (FInputType) {
    // The patterns end in * so that the field can still be emptied while typing; whether an empty
    // value is accepted is decided in OkClick.
    case 10: pattern = QStringLiteral("[0-9.\\-]*"); break;
    case 20: pattern = QStringLiteral("[A-Za-z]*"); break;
    case 30: pattern = QStringLiteral("[0-9A-Za-z]*"); break;
    // Keeps out the characters that Windows does not allow in file names, and the comma and
    // semicolon as well.
    case 40: pattern = QStringLiteral("[^\"*,/:;<>?\\\\|]*"); break;
    default: break;
    }
    // Setting a new validator does not delete the one it replaces. As this method runs again on
    // each preparation, the old ones would pile up as children of the edit.
    const QValidator* old = txtInput->validator();
    txtInput->setValidator(pattern.isEmpty()
                               ? nullptr
                               : new QRegularExpressionValidator(QRegularExpression(pattern), txtInput));
    delete old;
}

void TInputDlgBox::ApplyMasking()
{
    // Masking applies to process type 1; the other types show plain text even though the box is
    // unchecked.
    const bool masked = FProcType == 1 && !btnFuseji->isChecked();
    txtInput->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

bool TInputDlgBox::PasteBlocked() const
{
    // An input mode that turns the input method off also rules out pasting. This is consulted for
    // the context menu and in eventFilter, both for txtInput.
    return FInputImeMode == imDisable || FInputImeMode == imClose;
}

void TInputDlgBox::SetPrepare(bool Value)
{
    FPrepare = Value;
    // False just records the state; the controls are filled on true.
    if (!Value)
        return;
    setWindowTitle(FWindowTitle);
    lblMain->setText(FMainCaption);
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, colorFromTColor(FMainCaptionColor));
    lblMain->setPalette(pal);

    for (QWidget* p : {pnlText, pnlCombo, pnlKingaku, pnlDate})
        p->hide();
    // A length of 0 or less means no limit of the caller's own: 32767 is QLineEdit's default. The
    // amount field falls back to 11 instead.
    const int maxLength = FInputMaxLength > 0 ? FInputMaxLength : 32767;
    const bool ime = FInputImeMode != imDisable && FInputImeMode != imClose;
    switch (FProcType) {
    case 2:
        pnlCombo->show();
        cmbInput->clear();
        cmbInput->addItems(FComboItems);
        // Set after the items are added, because filling an empty combo box selects its first
        // entry and would replace the text.
        cmbInput->setEditText(FInputText);
        SetControlHint(cmbInput, FInputHint);
        cmbInput->lineEdit()->setMaxLength(maxLength);
        cmbInput->setAttribute(Qt::WA_InputMethodEnabled, ime);
        break;
    case 3:
        pnlKingaku->show();
        // An amount field is not left empty: no text is shown as 0, the same value OkClick uses
        // for an empty one.
        txtKingaku->setText(FInputText.isEmpty() ? QStringLiteral("0") : FInputText);
        SetControlHint(txtKingaku, FInputHint);
        txtKingaku->setMaxLength(FInputMaxLength > 0 ? FInputMaxLength : 11);
        break;
    case 4:
        pnlDate->show();
        // Both edits are set up alike but have their own limits and start date; the hint is
        // shared.
        for (auto [edit, minDate, maxDate, date] :
             {std::tuple{txtHizuke1, FMinDate1, FMaxDate1, FInputDate1},
              std::tuple{txtHizuke2, FMinDate2, FMaxDate2, FInputDate2}}) {
            edit->SetEditGengo(true);
            edit->SetGengo(rsWareki);
            edit->SetMinDate(minDate);
            edit->SetMaxDate(maxDate);
            edit->SetDateTime(date);
            SetControlHint(edit, FInputHint);
            // The parts take the focus, so they carry the hint for the hint area.
            for (QWidget* part : edit->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                SetControlHint(part, FInputHint);
        }
        break;
    default:
        pnlText->show();
        txtInput->setText(FInputText);
        SetControlHint(txtInput, FInputHint);
        txtInput->setMaxLength(maxLength);
        txtInput->setAttribute(Qt::WA_InputMethodEnabled, ime);
        btnFuseji->hide();
        if (FProcType == 1) {
            // A password may not be empty whatever the caller asked for. The flag stays set if the
            // same dialog is later prepared for another type.
            FInputCheck = true;
            btnFuseji->show();
        }
        ApplyMasking();
        break;
    }
    // Removes the menu with its paste entry; eventFilter deals with the keyboard and the mouse
    // buttons.
    txtInput->setContextMenuPolicy(PasteBlocked() ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    ApplyKeyFilter();
    SetControlHint(btnFuseji, QStringLiteral("パスワードを伏字にせず入力します。|チェックを入れるとパスワードを伏字にしないで入力が行えます。"));
    SetControlHint(btnOK, QStringLiteral("内容を確定します。|内容を確定します。"));
    SetControlHint(btnCancel, QStringLiteral("画面を閉じます。|画面を閉じます。"));
    FirstTimeFlg = false;
}

void TInputDlgBox::showEvent(QShowEvent* e)
{
    TBSDI::showEvent(e);
    CommonDialogShown(this);
    // The focus is set here and not in SetPrepare because the controls can take it once the form
    // is visible. The cases must match the panels that SetPrepare shows.
    switch (FProcType) {
    case 2: cmbInput->setFocus(); break;
    case 3: txtKingaku->setFocus(); break;
    case 4: txtHizuke1->setFocus(); break;
    default: txtInput->setFocus(); break;
    }
}

bool TInputDlgBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtInput && PasteBlocked()) {
        // Returning true swallows the event. Presses of buttons other than the left are held back
        // as well, since on some platforms the middle button pastes the selection.
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return true;
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
    }
    return TBSDI::eventFilter(watched, event);
}

void TInputDlgBox::OkClick()
{
    // Clears an earlier result, so that a refused input leaves the dialog open with none set.
    setResult(0);
    switch (FProcType) {
    case 2: {
        const QString v = cmbInput->currentText();
        if (FInputCheck && fnTrimZenkaku(v).isEmpty()) {
            information(this, QStringLiteral("入力または選択してから[OK]ボタンを押して下さい。"));
            cmbInput->setFocus();
            return;
        }
        // The trimmed copy serves for the check; the text is stored as it was entered, spaces
        // included.
        FInputText = v;
        break;
    }
    case 3: {
        QString v = fnTrimZenkaku(txtKingaku->text());
        // The result carries commas, "1234567" coming back as "1,234,567", so a caller has to
        // remove them before converting it to a number.
        FInputText = v.isEmpty() ? QStringLiteral("0") : groupedAmount(v);
        break;
    }
    case 4:
        // A date the edit refuses has been reported there; the dialog stays open.
        if (!txtHizuke1->Validate() || !txtHizuke2->Validate())
            return;
        // Both dates are stored after both have passed, so a refused second date leaves the stored
        // pair unchanged.
        FInputDate1 = txtHizuke1->DateTime();
        FInputDate2 = txtHizuke2->DateTime();
        break;
    default: {
        const QString v = txtInput->text();
        const QString trimmed = fnTrimZenkaku(v);
        if (FInputCheck && trimmed.isEmpty()) {
            information(this, QStringLiteral("入力してから[OK]ボタンを押して下さい。"));
            txtInput->setFocus();
            return;
        }
        // The whole trimmed text is compared, with case: a forbidden "abc" stops " abc " but not
        // "ABC" or "abcd".
        if (FKinsiWords.contains(trimmed)) {
            information(this, FKinsiWordsMessage);
            txtInput->setFocus();
            return;
        }
        // Such a value names a folder or file inside the caller's path and must not leave it.
        if (FInputType == 40 && (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))) {
            // Without a message from the caller a general one is shown, as the box would otherwise
            // be empty.
            information(this, FKinsiWordsMessage.isEmpty()
                                  ? QStringLiteral("この名前は使用できません。")
                                  : FKinsiWordsMessage);
            txtInput->setFocus();
            return;
        }
        FInputText = v;
        break;
    }
    }
    done(mrOk);
}

void TInputDlgBox::FormDone(int r)
{
    // The input text and dates are kept, because ShowInputDlgBox reads them after the dialog has
    // closed. A caller that shows the dialog again has to set the combo items and forbidden words
    // anew.
    TBSDI::FormDone(r);
    // Emptied rather than released, so that a caller may show the same dialog again.
    FComboItems.clear();
    FKinsiWords.clear();
}

void TInputDlgBox::FormClose(QObject* Sender, TCloseAction& Action)
{
    TBSDI::FormClose(Sender, Action);
    // Set after the base call so that it overrides the action chosen there. Hiding keeps the
    // object alive, which ShowInputDlgBox relies on: its dialog is a local variable that is still
    // read after closing.
    Action = caHide;
}

// ARequest is both input and output. It is written back on mrOk alone, so after a cancel it still
// holds what the caller put in.
Integer ShowInputDlgBox(TInputDlgRequest& ARequest)
{
    TInputDlgBox dlg(QApplication::activeWindow());
    dlg.SetProcType(ARequest.ProcType);
    dlg.SetWindowTitle(ARequest.WindowTitle);
    dlg.SetMainCaption(ARequest.MainCaption);
    dlg.SetMainCaptionColor(ARequest.MainCaptionColor);
    dlg.SetInputText(ARequest.InputText);
    dlg.SetInputMaxLength(ARequest.InputMaxLength);
    dlg.SetInputImeMode(ARequest.InputImeMode);
    dlg.SetInputType(ARequest.InputType);
    dlg.SetInputHint(ARequest.InputHint);
    dlg.SetInputCheck(ARequest.InputCheck);
    dlg.SetComboItems(ARequest.ComboItems);
    dlg.SetKingakuTani(ARequest.KingakuTani);
    // SetKinsiWords splits the joined text again, so a word that contains a line break would turn
    // into several words.
    dlg.SetKinsiWords(ARequest.KinsiWords.join(QLatin1Char('\n')));
    dlg.SetKinsiWordsMessage(ARequest.KinsiWordsMessage);
    dlg.SetInputDate1(ARequest.InputDate1);
    dlg.SetMinDate1(ARequest.MinDate1);
    dlg.SetMaxDate1(ARequest.MaxDate1);
    dlg.SetInputDate2(ARequest.InputDate2);
    dlg.SetMinDate2(ARequest.MinDate2);
    dlg.SetMaxDate2(ARequest.MaxDate2);
    // Comes after the setters, because it copies their values into the controls; one called later,
    // such as SetInputText, would have to be followed by another preparation.
    dlg.SetPrepare(true);
    ApplyFormPosition(&dlg, ARequest.Position);
    const Integer result = dlg.exec();
    if (result == mrOk) {
        // The three values are copied whatever the type; those the dialog did not ask for come
        // back as they were passed in.
        ARequest.InputText = dlg.InputText();
        ARequest.InputDate1 = dlg.InputDate1();
        ARequest.InputDate2 = dlg.InputDate2();
    }
    return result;
}
