// Screens of the controls and common dialogs: the typed message box in its kinds, the panel
// button's styles, every edit control of the program on one form, and the checked combo box
// with its list dropped down.
#include "Screens.h"

#include "controls/VemmerEdit.h"
#include "controls/xCheckBox.h"
#include "controls/xCheckedComboBox.h"
#include "controls/xComboBox.h"
#include "controls/xEdit.h"
#include "controls/xMaskEdit.h"
#include "controls/xPlButton.h"
#include "controls/xRadioButton.h"
#include "controls/z5MessageDlg2.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>

#include <QDialog>
#include <QLabel>
#include <QPainter>

namespace {

using namespace screens;

// A small picture for the picture button: a folder drawn in two colours.
QPixmap folderPicture() {
    // Draws the folder as two outlined boxes, a body and a tab that share the edge at y 3. They
    // cover x 1 to 18 and y 1 to 14, so they stay clear of the bottom-left pixel.
    QPixmap pm(20, 16);
    pm.fill(Qt::magenta); // the bottom-left pixel is the transparent colour
    QPainter p(&pm);
    p.setPen(QColor(0x80, 0x60, 0x00));
    p.setBrush(QColor(0xF0, 0xC0, 0x40));
    p.drawRect(1, 3, 17, 11);
    p.drawRect(1, 1, 7, 2);
    // The painter has to be finished before the pixmap is converted, since it is still active on
    // it until then.
    p.end();
    QImage img = pm.toImage();
    // Sets the key pixel, at row 15 of 16, once more on the image, so that it holds exactly the
    // colour that stands for transparent.
    img.setPixelColor(0, 15, Qt::magenta);
    return QPixmap::fromImage(img);
}

// Lays out the buttons by fixed coordinates: one row with a button per style, then two rows of
// special cases, then a label that lists those cases in the same order.
QImage plButtonGallery(ScreenContext&) {
    QDialog form;
    form.setWindowTitle(QStringLiteral("ボタン"));
    form.resize(670, 220);
    const struct {
        TxPlButtonStyle style;
        const char* name;
    } styles[] = {{bsNormal, "bsNormal"}, {bsFlat, "bsFlat"}, {bsFlatNoFrame, "bsFlatNoFrame"},
                  {bsRoundRect, "bsRoundRect"}, {bsRoundRectNoFrame, "bsRoundRectNoFrame"}};
    int x = 10;
    for (const auto& s : styles) {
        auto* label = new QLabel(QString::fromLatin1(s.name), &form);
        label->move(x, 8);
        label->adjustSize();
        auto* b = new TxPlButton(&form);
        b->setGeometry(x, 28, 105, 30);
        b->setButtonStyle(s.style);
        b->setGradEndColor(0xB6B6B6);
        b->CaptionA().setCaption(QStringLiteral("OK"));
        // A button is 105 wide and the step 125, leaving 20 between them. The fifth starts at 510
        // and ends at 615, within the form's 670; a sixth would need a wider form.
        x += 125;
    }

    auto* twoLines = new TxPlButton(&form);
    // 44 high instead of 30, to make room for the second caption line.
    twoLines->setGeometry(10, 80, 120, 44);
    twoLines->CaptionA().setCaption(QStringLiteral("F12:選択"));
    twoLines->CaptionB().setCaption(QStringLiteral("（確定）"));

    auto* even = new TxPlButton(&form);
    even->setGeometry(140, 80, 120, 30);
    even->CaptionA().setCaption(QStringLiteral("選択"));
    // Even spacing spreads the characters between the two margins, here over 120 - 10 - 10 = 100
    // pixels.
    even->CaptionA().setAlignment(taEven);
    even->CaptionA().setLeft(10);
    even->CaptionA().setRight(10);

    auto* disabled = new TxPlButton(&form);
    disabled->setGeometry(270, 80, 120, 30);
    disabled->CaptionA().setCaption(QStringLiteral("ESC:ｷｬﾝｾﾙ"));
    disabled->setEnabled(false);

    auto* disabledGray = new TxPlButton(&form);
    disabledGray->setGeometry(400, 80, 110, 30);
    disabledGray->CaptionA().setCaption(QStringLiteral("F1:ヘルプ"));
    // Apart from place, width and caption, this call is what sets the button apart from the
    // disabled one before it. The note at the bottom names the two looks as engraved and grey.
    disabledGray->setHasFocus(false);
    disabledGray->setEnabled(false);

    auto* picture = new TxPlButton(&form);
    picture->setGeometry(10, 140, 140, 30);
    picture->setGradEndColor(0xB6B6B6);
    picture->Image().setBitmap(folderPicture());
    picture->Image().setLeft(4);
    // The picture is 16 high in a button of 30, so a top of 7 centres it. It spans x 4 to 24, and
    // the caption's left of 30 leaves a gap of 6.
    picture->Image().setTop(7);
    picture->Image().setTransParent(true);
    picture->CaptionA().setCaption(QStringLiteral("データ選択"));
    picture->CaptionA().setAlignment(taLeft);
    picture->CaptionA().setLeft(30);
    picture->setCaptionTop(8);

    auto* plain = new TxPlButton(&form);
    plain->setGeometry(160, 140, 140, 30);
    // The gradient is switched off so that the button shows the single colour set next; the note
    // calls it the plain-colour case.
    plain->setGradation(false);
    plain->setColor(0xE0F0FF);
    plain->setButtonStyle(bsFlat);
    plain->setFlatFrameType(bffBump);
    plain->CaptionA().setCaption(QStringLiteral("右寄せ"));
    plain->CaptionA().setAlignment(taRight);
    plain->CaptionA().setRight(6);

    auto* focused = new TxPlButton(&form);
    focused->setGeometry(310, 140, 120, 30);
    focused->CaptionA().setCaption(QStringLiteral("フォーカス"));

    auto* note = new QLabel(QStringLiteral("2行・均等割付・無効（彫り込み／灰色）・画像・単色・フォーカス"), &form);
    note->setGeometry(10, 190, 500, 20);

    form.show();
    // Set after show(), so that this button and no other has the focus in the picture.
    focused->setFocus();
    return grabWindow(&form);
}

// The typed message box as ShowMessageBox2 shows it, without waiting for an answer.
QImage messageBox2(TMessage2InfoRec rec) {
    TMessageBox2 box;
    box.setProcType(rec.MessageType);
    box.setMessageRec(rec);
    box.setPrepare(true);
    return grabWindow(&box);
}

// Fills a record with the defaults of the given kind and then writes the lines over its captions
// from the first on. Captions beyond the last line keep their defaults.
TMessage2InfoRec kindMessage(Byte kind, std::initializer_list<const char16_t*> lines) {
    TMessage2InfoRec rec;
    InitMessage2InfoRec(kind, rec);
    int i = 0;
    // Each line goes to the next caption slot, so there must not be more lines than slots; the
    // longest message here has five. fromUtf16() reads up to the terminating zero, so no length is
    // needed.
    for (const char16_t* line : lines) rec.Caption[std::size_t(i++)].Text = QString::fromUtf16(line);
    return rec;
}

QImage messageWarning(ScreenContext&) {
    // The kinds used by these screens are 0 for a warning, 1 for an error, 2 for information and 3
    // for a confirmation.
    return messageBox2(kindMessage(0, {u"この場所に保存するアクセス許可がありません。",
                                       u"保存先を「ドキュメント」フォルダに変更しますか？"}));
}

QImage messageError(ScreenContext&) {
    return messageBox2(kindMessage(1, {u"データベースに接続できませんでした。",
                                       u"サーバーの設定を確認してください。"}));
}

QImage messageInformation(ScreenContext&) {
    return messageBox2(kindMessage(2, {u"連動データの作成が終了しました。"}));
}

QImage messageConfirmation(ScreenContext&) {
    return messageBox2(kindMessage(3, {u"選択したデータを削除します。", u"よろしいですか？"}));
}

QImage messageLines(ScreenContext&) {
    TMessage2InfoRec rec = kindMessage(2, {u"データの共有を開始しました。",
                                           u"注意）共有中のデータは他のパソコンから更新できません。",
                                           u"詳しくは次のページをご覧ください。",
                                           u"https://example.com/help/share.html",
                                           u"続けてデータを送信しますか？"});
    // Captions count from 0, so index 1 is the second line and index 3 the fourth, the one whose
    // text is the address. Adding or moving a line means adjusting both.
    rec.Caption[1].Color = clRed;
    rec.Caption[3].LinkURL = QStringLiteral("https://example.com/help/share.html");
    rec.DlgButtons = {mbYes, mbNo, mbCancel};
    // Three captions for the three buttons, listed in the same order: send, send later, cancel.
    rec.DlgButtonCaption = {QStringLiteral("送信する(&S)"), QStringLiteral("後で送信(&L)"),
                            QStringLiteral("ｷｬﾝｾﾙ(&C)")};
    return messageBox2(rec);
}

QImage messageAgree(ScreenContext&) {
    TMessage2InfoRec rec = kindMessage(3, {u"データを最新の形式に更新します。",
                                           u"更新後のデータは以前のプログラムでは使用できません。",
                                           u"更新前に必ずバックアップを行ってください。"});
    // Turns on the consent option; its wording is the caption set next.
    rec.Agree = 1;
    rec.AgreeCaption = QStringLiteral("バックアップを行ったことを確認しました");
    return messageBox2(rec);
}

QImage message4112(ScreenContext&) {
    TMessage2InfoRec rec;
    InitMessage2InfoRec(0, rec);
    // Overwrites the kind after the record was filled with the defaults of kind 0. No lines are
    // written here, so whatever text appears is not from this function.
    rec.MessageType = 4112;
    return messageBox2(rec);
}

// Shared by the three checked combo boxes below. SetChecked takes positions in this list, so index
// 0 is "001:総務" and index 2 is "003:営業"; reordering it changes which entries are checked.
const QStringList kTanto{QStringLiteral("001:総務"), QStringLiteral("002:経理"), QStringLiteral("003:営業"),
                         QStringLiteral("004:製造"), QStringLiteral("005:管理")};

// Every control of the dialogs on one form, with sample values.
QImage editsGallery(ScreenContext&) {
    QDialog form;
    form.setWindowTitle(QStringLiteral("入力項目"));
    auto* grid = new QGridLayout(&form);
    grid->setHorizontalSpacing(12);
    int row = 0;
    // Puts a caption and a field into the next grid row. It captures row by reference, so the
    // calls fill the form from top to bottom and row ends up as the first free one.
    auto addRow = [&](const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption, &form), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };

    auto* code = new TxEdit(&form);
    code->setText(QStringLiteral("0123"));
    code->setMaxLengthB(8);
    addRow(QStringLiteral("データコード"), code);

    auto* name = new TVemmerEdit(&form);
    name->setMaxLength(40);
    name->setText(QStringLiteral("株式会社サンプル商事　令和６年度"));
    addRow(QStringLiteral("データ名称"), name);

    auto* amount = new TVemmerEdit(&form);
    amount->setEditStyle(esNumericMinus);
    amount->setOutputFormat(QStringLiteral("#,##0"));
    amount->setComma(true);
    amount->setZero3Key(zkDot);
    amount->setMaxLength(11);
    amount->setAlignment(Qt::AlignRight);
    amount->setText(QStringLiteral("12000"));
    // setText() is given the bare digits, and the format is applied as a separate step: "12000"
    // with "#,##0" becomes "12,000". The format has to be set before this.
    amount->setText(amount->ApplyOutputFormat(amount->text()));
    addRow(QStringLiteral("金額"), amount);

    auto* negative = new TVemmerEdit(&form);
    negative->setEditStyle(esFloatMinus);
    negative->setOutputFormat(QStringLiteral("#,##0.00"));
    negative->setAlignment(Qt::AlignRight);
    // The sample has three decimals while the format has two, so the field shows a shortened
    // number with a thousands comma.
    negative->setText(negative->ApplyOutputFormat(QStringLiteral("-1234.567")));
    addRow(QStringLiteral("小数"), negative);

    auto* mask = new TxMaskEdit(&form);
    // A Delphi edit mask in three parts: the pattern, 1 to keep the literal dashes in the text,
    // and the underscore for blanks. The sample has eight characters for twelve places.
    mask->setEditMask(QStringLiteral("aaaa-aaaa-aaaa;1;_"));
    mask->setText(QStringLiteral("AB12CD34"));
    addRow(QStringLiteral("接続ID"), mask);

    auto* combo = new TxComboBox(&form);
    combo->addItems({QStringLiteral("01:現金"), QStringLiteral("02:当座預金"), QStringLiteral("03:普通預金")});
    combo->setItemIndex(1);
    addRow(QStringLiteral("勘定科目"), combo);

    auto* checked = new TxCheckedComboBox(&form);
    checked->setEmptyValue(QStringLiteral("選択なし"));
    checked->setItems(kTanto);
    // The items must be set before any is checked by index. The order here is 2 then 0, not that
    // of the list. The empty text set above does not apply while something is checked.
    checked->SetChecked(2, true);
    checked->SetChecked(0, true);
    checked->setMinimumWidth(160);
    addRow(QStringLiteral("担当者"), checked);

    auto* items = new TxCheckedComboBox(&form);
    items->setItems(kTanto);
    items->setDispStyle(dsItems);
    // This box is also checked in reverse, 1 then 0, but with sorted display on, unlike the box
    // before it.
    items->setSortDisplay(true);
    items->SetChecked(1, true);
    items->SetChecked(0, true);
    items->setMinimumWidth(160);
    addRow(QStringLiteral("部門"), items);

    auto* options = new QWidget(&form);
    auto* optionsLayout = new QVBoxLayout(options);
    // Without margins the nested layout lines up with the plain fields in the other rows; the
    // radio button row does the same.
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    auto* equity = new TxCheckBox(QStringLiteral("株主資本等変動計算書を作成する"), options);
    equity->setChecked(true);
    optionsLayout->addWidget(equity);
    optionsLayout->addWidget(new TxCheckBox(QStringLiteral("総勘定元帳を作成する"), options));
    addRow(QStringLiteral("作成する帳票"), options);

    auto* places = new QWidget(&form);
    auto* placesLayout = new QHBoxLayout(places);
    placesLayout->setContentsMargins(0, 0, 0, 0);
    auto* local = new TxRadioButton(QStringLiteral("このコンピュータ"), places);
    local->setChecked(true);
    placesLayout->addWidget(local);
    placesLayout->addWidget(new TxRadioButton(QStringLiteral("データサーバー"), places));
    auto* disabledRadio = new TxRadioButton(QStringLiteral("クラウド"), places);
    disabledRadio->setEnabled(false);
    placesLayout->addWidget(disabledRadio);
    addRow(QStringLiteral("データの場所"), places);

    auto* buttons = new QWidget(&form);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 8, 0, 0);
    buttonsLayout->addStretch();
    for (const QString& caption : {QStringLiteral("F12:選択"), QStringLiteral("ESC:ｷｬﾝｾﾙ")}) {
        auto* b = new TxPlButton(buttons);
        b->setGradEndColor(0xB6B6B6);
        b->CaptionA().setCaption(caption);
        b->setFixedSize(100, 28);
        buttonsLayout->addWidget(b);
    }
    // row already points past the last field, and the button bar spans both columns.
    grid->addWidget(buttons, row, 0, 1, 2);
    // The height is asked for after all rows are in the layout, so it fits them; the width is
    // fixed.
    form.resize(460, form.sizeHint().height());
    form.show();
    combo->setFocus();
    return grabWindow(&form);
}

// Shows the list dropped down over a small dialog. The form is shown and settled first, so that
// the box has its final place on screen when the list opens.
QImage checkedComboDropped(ScreenContext&) {
    QDialog form;
    form.setWindowTitle(QStringLiteral("データの検索"));
    form.resize(360, 200);
    auto* label = new QLabel(QStringLiteral("担当者"), &form);
    label->setGeometry(16, 20, 80, 22);
    auto* combo = new TxCheckedComboBox(&form);
    combo->setEmptyValue(QStringLiteral("選択なし"));
    combo->setDropDownWidth(180);
    combo->setItems(kTanto);
    combo->SetChecked(0, true);
    combo->SetChecked(2, true);
    combo->setGeometry(100, 20, 160, combo->height());
    form.show();
    settle();
    combo->DropDown();
    // The list window needs its own turn to appear. It is asked for after DropDown() and handed to
    // the grab along with the form, because it is a window apart from the dialog.
    settle();
    return grabWithPopups(&form, {combo->DropDownWindow()});
}

} // namespace

// The names are the keys by which the screens are registered, so each must differ from the others,
// also from those registered elsewhere.
void registerControlsScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("controls-messagebox2-warning"), messageWarning);
    registry.add(QStringLiteral("controls-messagebox2-error"), messageError);
    registry.add(QStringLiteral("controls-messagebox2-information"), messageInformation);
    registry.add(QStringLiteral("controls-messagebox2-confirmation"), messageConfirmation);
    registry.add(QStringLiteral("controls-messagebox2-lines"), messageLines);
    registry.add(QStringLiteral("controls-messagebox2-agree"), messageAgree);
    registry.add(QStringLiteral("controls-messagebox2-4112"), message4112);
    registry.add(QStringLiteral("controls-edits-gallery"), editsGallery);
    registry.add(QStringLiteral("controls-checkedcombo-dropped"), checkedComboDropped);
    registry.add(QStringLiteral("controls-plbutton-gallery"), plButtonGallery);
}
