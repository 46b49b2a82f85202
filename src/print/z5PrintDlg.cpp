/*
 * Asks for colour mode, start page and two-sided margins before a report is printed, and records
 * whether preview, copy or print was chosen. SetPrepare lays out the window and loads the report's
 * saved colours and options from the STYLECOLOR table into DefaultPrintRec, which has to be filled
 * with defaults beforehand. The accepting buttons copy the controls into that record, and closing
 * the dialog writes its colours and options back to the table. Options travel as keyed lines in
 * one text, colours in columns of their own. Without a record, loading, saving and the accepting
 * buttons do nothing, while Cancel still closes.
 */
#include "print/z5PrintDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <exception>

#include "controls/ControlTypes.h"
#include "controls/xCheckBox.h"
#include "controls/xEdit.h"
#include "controls/xRadioButton.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/z5StringList2.h"
#include "print/z5PrnColorSet.h"

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

const QString kKeyPrefix = QStringLiteral("020-");
constexpr Integer kKeyLength = 40;
constexpr Integer kClientWidth = 457;

// The list's text: every line followed by CR LF, as the stored texts of the product are.
QString linesText(const QStringList& ALines) {
    // The last line gets its CR LF too, so "C010=1" and "C020=1" give "C010=1\r\nC020=1\r\n". An
    // empty list gives an empty text.
    QString text;
    for (const QString& line : ALines) text += line + QStringLiteral("\r\n");
    return text;
}

void reportError(const std::exception& AError, const QString& AContext, const QString& AMessage) {
    // Database errors take their own route, which also receives the context; for other exceptions
    // the context is not used and what() supplies the detail.
    if (const auto* ib = dynamic_cast<const EIBError*>(&AError))
        HandleDbError(*ib, AContext, AMessage, true);
    else
        pcShowErrorDetail(AMessage, QString::fromUtf8(AError.what()), mtError);
}

} // namespace

QString TPrintDlgBox::SonotaValue(const QStringList& ALines, const QString& AKey) {
    return TDM::GetExField_Value(linesText(ALines), AKey);
}

QString TPrintDlgBox::SonotaText(const QStringList& ALines) { return linesText(ALines); }

TPrintDlgBox::TPrintDlgBox(QWidget* AParent) : TBSDI(AParent, bsDialog) {
    setObjectName(QStringLiteral("PrintDlgBox"));
    setWindowTitle(QStringLiteral("印刷"));

    lblMain = new QLabel(QStringLiteral("メッセージ"), this);
    lblMain->setObjectName(QStringLiteral("lblMain"));
    lblMain->setWordWrap(true);
    lblMain->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblMain->setGeometry(RowLeft, 8, kClientWidth - 2 * RowLeft, 40);

    lblColor = new QLabel(QStringLiteral("色指定:"), this);
    grpColor = new QWidget(this);
    grpColor->setObjectName(QStringLiteral("grpColor"));
    btnMono = new TxRadioButton(grpColor);
    btnMono->setObjectName(QStringLiteral("btnMono"));
    btnMono->setText(QStringLiteral("白黒印刷"));
    btnMono->setGeometry(0, 4, 100, 22);
    btnColor = new TxRadioButton(grpColor);
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnColor->setText(QStringLiteral("カラー印刷"));
    btnColor->setGeometry(108, 4, 110, 22);
    // Monochrome is the starting state that restoring relies on: HozonFukugen checks btnColor when
    // a saved option asks for it and never checks btnMono.
    btnMono->setChecked(true);
    btnColorSelect = new QToolButton(this);
    btnColorSelect->setObjectName(QStringLiteral("btnColorSelect"));
    btnColorSelect->setText(QStringLiteral("色選択"));

    lblStartPage = new QLabel(QStringLiteral("開始ﾍﾟｰｼﾞ:"), this);
    txtStartPage = new TxEdit(this);
    txtStartPage->setObjectName(QStringLiteral("txtStartPage"));
    txtStartPage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtStartPage->setImeMode(imDisable);
    txtStartPage->setText(QStringLiteral("1"));

    chkBoth = new TxCheckBox(this);
    chkBoth->setObjectName(QStringLiteral("chkBoth"));
    chkBoth->setText(QStringLiteral("両面印刷用に余白を調整する"));

    HintArea = new QLabel(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setWordWrap(true);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    HintArea->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btnPreview = new QPushButton(QStringLiteral("プレビュー"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnCopy = new QPushButton(QStringLiteral("コピー"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnPreview, btnCopy, btnOK, btnCancel}) {
        // Without this, QDialog could treat a push button as the default and press it when Enter
        // is typed in the start page field.
        b->setAutoDefault(false);
        // The click handlers just set FModalResult; finishButton then closes the dialog if a
        // result was set. The button is captured by value because the loop variable is gone by the
        // time a click arrives.
        QObject::connect(b, &QPushButton::clicked, this, [this, b] {
            if (b == btnCancel) btnCancelClick();
            else btnOKClick(b);
            finishButton();
        });
    }
    QObject::connect(btnColorSelect, &QToolButton::clicked, this, [this] { btnColorSelectClick(); });

    // A plain dialog: no menu minimising, no second copy, no remembered size, no zoom.
    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = HintArea;
    // The caller frees the dialog; closing only hides it.
    ManualFree = true;
    // The base height without optional areas. InitDisplay may raise it, and ArrangeControls treats
    // it as a minimum.
    FFormHeight = 181;
    ArrangeControls();
    InitFlg = true;
}

TPrintDlgBox::~TPrintDlgBox() = default;

// Gives a record its starting values. The colours come from the operator's settings, the same ones
// PutStyleColorRec compares with, so a record left unchanged is stored as "no own colours".
void TPrintDlgBox::InitDefRecord(TDefaultPrintRec& APrintRec) {
    APrintRec.PrintName.clear();
    APrintRec.ColorKbn = 0;
    APrintRec.StartPage = 1;
    APrintRec.Both = false;
    APrintRec.PrintFontType = 0;
    APrintRec.TitleFontSize = 16;
    APrintRec.HeaderFontSize = 9;
    APrintRec.DetailFontSize = 10;
    APrintRec.LineColor1 = SysDef.LineColor1;
    APrintRec.LineColor2 = SysDef.LineColor2;
    APrintRec.NetColor1 = SysDef.NetColor1;
    APrintRec.NetColor2 = SysDef.NetColor2;
    APrintRec.Sonota.clear();
}

QString TPrintDlgBox::StyleColorKey(const QString& APrintName) {
    // Loading and saving both build their key here, so they address the same row. Upper case makes
    // names that differ in case share one key.
    return fnCopyLeftChars(kKeyPrefix + APrintName.toUpper(), kKeyLength, 1);
}

void TPrintDlgBox::SetPrepare(bool AValue) {
    // The value is kept but not tested: true and false both refresh the display. FirstTimeFlg is
    // cleared last because InitDisplay chooses the form height while it is still set.
    FPrepare = AValue;
    InitHint();
    InitDisplay();
    FirstTimeFlg = false;
}

void TPrintDlgBox::InitDisplay() {
    // Resets the answer of an earlier run, so a dialog that is then cancelled reports mqprNone.
    FPrintResult = mqprNone;
    setWindowTitle(WindowTitle);
    lblMain->setText(MainCaption);
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, colorFromTColor(MainCaptionColor));
    lblMain->setPalette(pal);

    lblColor->setVisible(ColorArea);
    grpColor->setVisible(ColorArea);
    btnColorSelect->setVisible(ColorArea);
    lblStartPage->setVisible(StartPageArea);
    txtStartPage->setVisible(StartPageArea);
    chkBoth->setVisible(BothArea);
    btnPreview->setVisible(PreviewButton);
    btnCopy->setVisible(CopyButton);

    // Later assignments win: the colour area alone gives 250, and a start page or two-sided area
    // gives 300 with or without it. On later calls the height stays as first chosen, though
    // ArrangeControls can still enlarge the window to fit its rows.
    if (FirstTimeFlg) {
        if (ColorArea) FFormHeight = 250;
        if (StartPageArea) FFormHeight = 300;
        if (BothArea) FFormHeight = 300;
    }
    ArrangeControls();

    // Loading must come first, because it fills rec.Sonota, the text from which the restore step
    // reads the options.
    GetStyleColorRec();
    HozonFukugen(QStringLiteral("Fukugen"));
}

void TPrintDlgBox::InitHint() {
    SetControlHint(btnMono, QStringLiteral("白黒で印刷する場合に選択します。|白黒で印刷する場合に選択します。"));
    SetControlHint(btnColor, QStringLiteral("色付きで印刷する場合に選択します。|色付きで印刷する場合に選択します。\r\n"
                                            "「色選択」ﾎﾞﾀﾝを押すと好みの色に変更できます。"));
    SetControlHint(btnColorSelect, QStringLiteral("「色選択」画面を開きます。|「色選択」画面を開きます。\r\n"
                                                  "「ｶﾗｰ印刷」を行う場合の色を指定します。"));
    SetControlHint(txtStartPage, QStringLiteral("1ﾍﾟｰｼﾞ目のﾍﾟｰｼﾞ番号を指定します。|1ﾍﾟｰｼﾞ目のﾍﾟｰｼﾞ番号を指定します。"));
    SetControlHint(chkBoth, QStringLiteral(
        "偶数ﾍﾟｰｼﾞの余白を右側に取る場合にﾁｪｯｸします。|偶数ﾍﾟｰｼﾞの余白を右側に取る場合にﾁｪｯｸします。\r\n"
        "両面への印刷は「印刷」ﾎﾞﾀﾝ押下後に表示する「印刷」画面で「ﾌﾟﾛﾊﾟﾃｨ」ﾎﾞﾀﾝを押して設定します。"));
    SetControlHint(btnPreview, QStringLiteral("帳票の印刷ｲﾒｰｼﾞを画面に表示します。|帳票の印刷ｲﾒｰｼﾞを画面に表示します。"));
    SetControlHint(btnCopy, QStringLiteral("帳票の情報をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。|帳票の情報をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。\r\n"
                                           "ｺﾋﾟｰした情報はﾜｰﾌﾟﾛｿﾌﾄ、表計算ｿﾌﾄで貼り付けられます。"));
    SetControlHint(btnOK, QStringLiteral("帳票を印刷します。|帳票を印刷します。"));
    SetControlHint(btnCancel, QStringLiteral("印刷を取り止めます。|印刷を取り止めます。"));
}

// Converts between the record's options and their text form: "Hozon" writes the text and "Fukugen"
// reads it back. Upper and lower case are treated alike, and another mode does nothing.
void TPrintDlgBox::HozonFukugen(const QString& AMode) {
    if (!DefaultPrintRec) return;
    TDefaultPrintRec& rec = *DefaultPrintRec;
    if (AMode.compare(QLatin1String("HOZON"), Qt::CaseInsensitive) == 0) {
        // The list is rebuilt from empty, so an option that is off, or whose area is not shown,
        // has no line. Colour on and two-sided off gives just "C010=1" with its CR LF.
        FSonotaList.clear();
        if (ColorArea && rec.ColorKbn == 1) FSonotaList.append(QStringLiteral("C010=1"));
        if (BothArea && rec.Both) FSonotaList.append(QStringLiteral("C020=1"));
        rec.Sonota = linesText(FSonotaList);
    } else if (AMode.compare(QLatin1String("FUKUGEN"), Qt::CaseInsensitive) == 0) {
        // Restoring can switch an option on but not off. Where a line is missing or its value is
        // not "1", the record and the control keep their state.
        FSonotaList = StringListLines(rec.Sonota);
        if (ColorArea && SonotaValue(FSonotaList, QStringLiteral("C010")) == QLatin1String("1")) {
            rec.ColorKbn = 1;
            btnColor->setChecked(true);
        }
        if (BothArea && SonotaValue(FSonotaList, QStringLiteral("C020")) == QLatin1String("1")) {
            rec.Both = true;
            chkBoth->setChecked(true);
        }
    }
}

// Decides whether colours are kept per operator and report at all. The record pointer is tested
// before its name is read, and the data module must exist because the callers dereference it.
bool TPrintDlgBox::UsesStyleColor() const {
    return UserColorUse && DefaultPrintRec && !DefaultPrintRec->PrintName.isEmpty() && DM;
}

// FRecordKey must be set before this call, as GetStyleColorRec does just before opening its query.
void TPrintDlgBox::bindStyleKey(TIBSQL& AQuery) const {
    AQuery.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
    AQuery.ParamByName(QStringLiteral("STYLENAME")).setString(FRecordKey);
}

void TPrintDlgBox::GetStyleColorRec() {
    if (!UsesStyleColor()) return;
    TDefaultPrintRec& rec = *DefaultPrintRec;
    FRecordKey = StyleColorKey(rec.PrintName);
    TIBTransaction& tr = DM->IBTransactionDEF;
    try {
        // Declared ahead of the query, so on every way out the query is destroyed before the
        // transaction scope.
        platform::ibx::TransactionScope scope(tr);
        TIBSQL q(&DM->IBDatabaseDEF, &tr);
        q.SetSQL(QStringLiteral("SELECT LINECOLOR1,LINECOLOR2,NETCOLOR1,NETCOLOR2,SSTR FROM STYLECOLOR "
                                "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        bindStyleKey(q);
        // When the operator has no row for this report the loop body does not run, and the record
        // keeps the colours and options it came with.
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            auto take = [&q](const char* AColumn, TColor& AColour) {
                // Null and -1 both mean "no own colour" and leave the record's value in place.
                // PutStyleColorRec writes that same -1 for a colour equal to the operator's.
                const auto& f = q.FieldByName(QLatin1String(AColumn));
                if (!f.IsNull() && f.AsInteger() != -1) AColour = TColor(f.AsInteger());
            };
            take("LINECOLOR1", rec.LineColor1);
            take("LINECOLOR2", rec.LineColor2);
            take("NETCOLOR1", rec.NetColor1);
            take("NETCOLOR2", rec.NetColor2);
            rec.Sonota = q.FieldByName(QStringLiteral("SSTR")).AsString();
        }
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TPrintDlgBox.GetStyleColorRec"),
                    QStringLiteral("ユーザー別帳票色情報の取得に失敗しました。"));
    }
}

void TPrintDlgBox::PutStyleColorRec() {
    if (!UsesStyleColor()) return;
    const TDefaultPrintRec& rec = *DefaultPrintRec;
    FRecordKey = StyleColorKey(rec.PrintName);
    TIBTransaction& tr = DM->IBTransactionDEF;
    try {
        platform::ibx::TransactionScope scope(tr);
        TIBSQL q(&DM->IBDatabaseDEF, &tr);
        // Only colours that differ from the operator's own are stored, so a later change of the
        // operator's colours shows through the others.
        const auto own = [](TColor AColour, TColor AOperators) { return AColour != AOperators ? Integer(AColour) : -1; };
        // The order must match the members of TStyleColors: two line colours, three slots this
        // dialog does not set, two net colours. If the operator's colour is 0, a record colour of
        // 255 is stored as 255 and one of 0 as -1.
        const TStyleColors colours{own(rec.LineColor1, SysDef.LineColor1), own(rec.LineColor2, SysDef.LineColor2), -1, -1, -1,
                                   own(rec.NetColor1, SysDef.NetColor1), own(rec.NetColor2, SysDef.NetColor2)};
        PutStyleColorRow(q, SysDef.OPCODE, FRecordKey, colours, rec.Sonota);
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TPrintDlgBox.PutStyleColorRec"),
                    QStringLiteral("ユーザー別帳票色情報の更新に失敗しました。"));
    }
}

void TPrintDlgBox::SetOKButtonToF12() { Child_OKButton = btnOK; }

void TPrintDlgBox::btnOKClick(QObject* Sender) {
    // With no record to fill, FModalResult stays 0, so finishButton leaves the dialog open.
    if (!DefaultPrintRec) return;
    TDefaultPrintRec& rec = *DefaultPrintRec;
    rec.ColorKbn = btnColor->isChecked() ? 1 : 0;
    bool ok = false;
    const Integer page = txtStartPage->text().trimmed().toInt(&ok);
    // Empty text, text that is not a number and "0" all become page 1; " 5 " is trimmed and gives
    // 5.
    rec.StartPage = ok && page != 0 ? page : 1;
    rec.Both = chkBoth->isChecked();
    // Must follow the assignments to ColorKbn and Both, since the option text is built from the
    // record and not from the controls.
    HozonFukugen(QStringLiteral("Hozon"));
    if (Sender == btnPreview) FPrintResult = mqprPreview;
    else if (Sender == btnCopy) FPrintResult = mqprCopy;
    else FPrintResult = mqprPrint;
    FModalResult = mrOk;
}

void TPrintDlgBox::btnCancelClick() { FModalResult = mrCancel; }

void TPrintDlgBox::finishButton() {
    // The result is taken and cleared before done() runs, so it cannot linger and close the dialog
    // on a later click. Zero means the handler did not ask to close.
    const Integer result = FModalResult;
    FModalResult = 0;
    if (result != 0) done(result);
}

void TPrintDlgBox::btnColorSelectClick() {
    if (!DefaultPrintRec) return;
    TDefaultPrintRec& rec = *DefaultPrintRec;
    TPrnColorSetBox box(this);
    box.SetProcType(UserColorUse ? 1 : 0);
    box.SetLineColor1(rec.LineColor1);
    box.SetLineColor2(rec.LineColor2);
    box.SetNetColor1(rec.NetColor1);
    box.SetNetColor2(rec.NetColor2);
    box.SetDaialogShowPlace(x(), y(), width(), height(), dsOwnerCenter);
    box.SetPrepare(true);
    // Cancelling the colour dialog leaves the record and the stored row as they were.
    if (box.exec() != mrOk) return;
    rec.LineColor1 = box.LineColor1();
    rec.LineColor2 = box.LineColor2();
    rec.NetColor1 = box.NetColor1();
    rec.NetColor2 = box.NetColor2();
    // Saves the new colours at once, whichever button closes the print dialog afterwards. The
    // row's option text is the one last loaded or accepted, without ticks changed since then.
    PutStyleColorRec();
}

// Stacks the rows that are not hidden, pins the hint area and buttons to the bottom, and sizes the
// window to fit. ARowsBelow reserves space for additional rows, and the returned y is where the
// first of them starts.
Integer TPrintDlgBox::ArrangeControls(Integer ARowsBelow) {
    constexpr Integer fieldHeight = 24;
    Integer top = 56;
    auto row = [&top](QWidget* ALabel, QWidget* AField, Integer AFieldWidth) {
        // isHidden is true for a control that was hidden explicitly, while isVisible would be
        // false for every control until the dialog itself is shown. A skipped row takes no space,
        // so later rows move up.
        if (AField->isHidden()) return;
        if (ALabel) ALabel->setGeometry(RowLeft, top + 4, FieldLeft - RowLeft - 4, fieldHeight - 4);
        AField->setGeometry(ALabel ? FieldLeft : RowLeft, top, AFieldWidth, fieldHeight + 4);
        top += RowHeight;
    };
    row(lblColor, grpColor, 220);
    // Placed after the colour row, because it takes its y from the position grpColor has just been
    // given.
    if (!btnColorSelect->isHidden()) btnColorSelect->setGeometry(FieldLeft + 228, grpColor->y() + 2, 80, fieldHeight);
    row(lblStartPage, txtStartPage, 60);
    row(nullptr, chkBoth, kClientWidth - 2 * RowLeft);
    const Integer further = top;
    top += ARowsBelow * RowHeight;

    constexpr Integer hintHeight = 54;
    constexpr Integer buttonHeight = 30;
    const Integer needed = top + 6 + hintHeight + 8 + buttonHeight + 10;
    // With no rows shown or reserved, top is 56 and needed is 56 + 108 = 164, so the base height
    // of 181 stands. More rows push needed past it, and the window grows.
    const Integer height = qMax(FFormHeight, needed);
    setFixedSize(kClientWidth, height);
    // Measured from the bottom: a height of 181 puts the buttons at 141 and the hint area from 79
    // to 133, 8 above them.
    const Integer buttonTop = height - buttonHeight - 10;
    HintArea->setGeometry(RowLeft, buttonTop - 8 - hintHeight, kClientWidth - 2 * RowLeft, hintHeight);
    Integer right = kClientWidth - RowLeft;
    // Runs from right to left, so Cancel is rightmost. A button takes 100 in all, 92 of width and
    // 4 on either side, and a hidden one leaves no gap.
    for (QPushButton* b : {btnCancel, btnOK, btnCopy, btnPreview}) {
        if (b->isHidden()) continue;
        right -= 96;
        b->setGeometry(right, buttonTop, 92, buttonHeight);
        right -= 4;
    }
    return further;
}

void TPrintDlgBox::showEvent(QShowEvent* AEvent) {
    TBSDI::showEvent(AEvent);
    // A dialog whose creation failed says so and closes itself (the menu's open-process check
    // is not this dialog's).
    fnShowDisplayCheck(istShow);
}

// Puts the focus on OK when it can be used, then undoes Qt's override cursors one by one until
// none is left, so a wait cursor set before the dialog opened does not stay over it.
void TPrintDlgBox::FormActivate(QObject* Sender) {
    TBSDI::FormActivate(Sender);
    if (btnOK->isVisible() && btnOK->isEnabled()) btnOK->setFocus();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// The row is written from the record as it stands. Controls reach the record through btnOKClick,
// so a cancelled dialog writes the earlier options along with any colours picked in the colour
// dialog.
void TPrintDlgBox::FormDone(int AResult) {
    // Every way of closing keeps the report's choices, Cancel included.
    PutStyleColorRec();
    TBSDI::FormDone(AResult);
}
