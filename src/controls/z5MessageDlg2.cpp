/*
 * Shows a message box of up to a fixed number of lines, each with its own colour and optional web
 * link, with at most three buttons and an optional agreement check box. ExecMessageBox2 hands the
 * record to the form, where a nonzero message type replaces its content with a predefined message;
 * layoutForm then sizes the form from its texts, and setPrepare adds the agreement row. The button
 * pressed decides the result, and the check box state goes back into the record. The function that
 * opens links is shared by all boxes and can be exchanged.
 */
#include "controls/z5MessageDlg2.h"

#include "controls/ControlTypes.h"
#include "controls/WaitWindows.h"
#include "controls/xCheckBox.h"
#include "core/uAccFunction2.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <utility>

// ---------------------------------------------------------------------------------------------
// Predefined messages
// ---------------------------------------------------------------------------------------------

namespace {

// Holds a pointer to a string literal, which lives as long as the program, so no text is copied
// until a message is applied.
struct PredefinedLine {
    const char16_t* text;
    TColor color;
};

// The list refers to an array that lives only as long as the table entry, so entries must stay
// static. A message may not have more lines than the record has captions, as they are copied
// without a bounds check.
struct PredefinedMessage {
    Integer type;
    TMsgDlgType kind;
    TMsgDlgButtons buttons;
    const char16_t* title;
    std::initializer_list<PredefinedLine> lines;
};

const PredefinedMessage* findPredefined(Integer type) {
    static const PredefinedMessage table[] = {
        {4112, mtConfirmation, {mbOK, mbCancel}, u"確認",
         {{u"このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています。", clBlack},
          {u"データを使用するにはプログラムのバージョンアップが必要となります。", clBlack},
          {u"続行してもよろしいですか？", clBlack},
          {u"（ウィルス対策ソフトをご利用中の場合は、該当ソフトを終了してください。）", clBlack}}},
        {4113, mtInformation, {mbOK}, u"情報",
         {{u"このデータは「データの更新」処理を行うことが禁止されています。", clBlack},
          {u"データを選択したい場合は、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を開き", clBlack},
          {u"[データの更新: 禁止する]項目のチェックを外してください。", clBlack},
          {u"または、過去バージョンのプログラムを起動し選択してください。", clBlack}}},
        {4114, mtInformation, {mbOK}, u"情報",
         {{u"このデータは「仕訳の入力」が禁止されています。", clBlack},
          {u"仕訳を入力するには、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を開き", clBlack},
          {u"[仕訳の入力: 禁止する]項目のチェックを外してください。", clBlack}}},
        {4128, mtInformation, {mbOK}, u"情報",
         {{u"このデータは現金出納帳システムと通信しています。マスター情報の変更は、事前に現金出納帳システムから", clBlack},
          {u"送られた最新のデータを受信し、現金出納帳システム側の処理をストップさせてから行ってください。", clBlack},
          {u"マスター情報の変更後には必ず「現金出納帳マスター送信」を実行してください。", clBlack}}},
        {4144, mtConfirmation, {mbOK}, u"エラー",
         {{u"データ使用後検証の結果、このデータは破損している恐れがあります。", clBlack},
          {u"データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。", clBlack},
          {u"ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。", clBlack}}},
        {8212, mtInformation, {mbOK}, u"情報",
         {{u"過年度明細の取り込みが行われていません。", clBlack},
          {u"このデータに対して過年度明細を取り込むには以下の方法があります。", clBlack},
          {u"１）「過年度残高登録」の[仕訳取込]より過年度明細を取り込みます。", clBlack},
          {u"２）「繰越残高調整」で過年度明細を繰り越します。（前期のみ）", clBlack}}},
        {0x10001010, mtInformation, {mbOK}, u"情報",
         {{u"振替形式で作成された仕訳のため、訂正・削除を行うことはできません。", clBlack}}},
        {0x10001011, mtInformation, {mbOK}, u"情報",
         {{u"この仕訳は他処理で作成された自動仕訳のため、自科目訂正を行うことはできません。", clBlack}}},
        {0x10001012, mtInformation, {mbOK}, u"情報",
         {{u"振替形式で作成された仕訳が含まれているため、訂正・削除を行うことはできません。", clBlack}}},
        {0x10002010, mtConfirmation, {mbOK, mbCancel}, u"確認",
         {{u"会計データと連動する項目を「上書き入力」に切り替えます。", clBlack},
          {u"よろしいですか？", clBlack}}},
        {0x10002011, mtConfirmation, {mbOK, mbCancel}, u"確認",
         {{u"会計データと連動する項目を「自動取得」に切り替えます。", clBlack},
          {u"よろしいですか？", clBlack},
          {u"注意）上書き入力した項目は、会計データの集計値により書き換えられます。", clRed}}},
        {0x10003010, mtConfirmation, {mbOK, mbCancel}, u"内訳書の削除",
         {{u"選択行の内訳を削除します。よろしいですか？", clBlack}}},
        {0x10003011, mtConfirmation, {mbOK, mbCancel}, u"内訳書の削除",
         {{u"選択行の内訳を削除します。よろしいですか？", clBlack},
          {u"注意）削除を行うと、内訳に記述してある名称などの情報は科目情報を取り込んでも記述されません。", clRed},
          {u"一時的に内訳書より削除したい場合は、残高を0円に訂正して印刷方法の[0円の明細を省略する]にチェックを", clRed},
          {u"入れてください。", clRed}}},
        {0x10003020, mtConfirmation, {mbOK, mbCancel}, u"付属明細表の削除",
         {{u"選択行の明細を削除します。よろしいですか？", clBlack}}},
        {0x10004010, mtInformation, {mbOK}, u"情報",
         {{u"「基本設定」の「消費税＞一括税抜処理区分」に[処理する]が選択されているため、消費税処理区分を[税込]へは変更出来ません。", clBlack}}},
    };
    // A plain search in table order: if a type were entered twice, the first entry would win.
    for (const PredefinedMessage& m : table)
        if (m.type == type) return &m;
    return nullptr;
}

// Returned by reference so that SetLinkOpener can replace the stored function. The default passes
// the address as one argument, with no shell in between, and its true means that the process
// started, not that a page was shown.
TMessageBox2::TLinkOpener& linkOpener() {
    static TMessageBox2::TLinkOpener opener = [](const QUrl& url) {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}); // check-sources: outside data roots (a web address)
    };
    return opener;
}

// Only web addresses are opened: a path or another scheme could start a program.
bool isWebAddress(const QUrl& url) {
    // The host test also turns away an address such as "http:page", which has the right scheme but
    // names no server.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Design coordinates of the form at 96 dots per inch.
constexpr int kClientWidth = 500;
constexpr int kBottomHeight = 38;
constexpr int kAgreeHeight = 32;
constexpr int kLabelLeft = 80;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// Starting positions only: placeButtons moves each shown button sideways afterwards, while the top
// and size given with them remain.
constexpr int kButtonLefts[3] = {165, 261, 357};

// The first twelve lines are 24 apart, from 24 to 288; the thirteenth starts at 320, a step of 32,
// and the 24 spacing goes on from there.
int labelTop(int index) {
    return index < 12 ? 24 * (index + 1) : 320 + 24 * (index - 12);
}

} // namespace

// Type 0 answers false and leaves the caller's record as it is. Any other type resets the record
// first, so texts, links and buttons the caller filled in do not survive.
bool ApplyPredefinedMessage(Integer AType, TMessage2InfoRec& ARec) {
    if (AType == 0) return false;
    InitMessage2InfoRec(2, ARec);
    // Written after the reset so that the record still carries the type it was made for.
    ARec.MessageType = AType;
    const PredefinedMessage* m = findPredefined(AType);
    if (!m) return true; // an unknown type leaves an empty information message
    ARec.DlgType = m->kind;
    ARec.DlgButtons = m->buttons;
    ARec.Title = QString::fromUtf16(m->title);
    int i = 0;
    for (const PredefinedLine& line : m->lines) {
        ARec.Caption[std::size_t(i)].Text = QString::fromUtf16(line.text);
        ARec.Caption[std::size_t(i)].Color = line.color;
        ++i;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------------------------

TMessageBox2::TLinkOpener TMessageBox2::SetLinkOpener(TLinkOpener opener) {
    // Hands back the previous opener, so a caller can put it back later; the change applies to
    // every box, including those already open.
    return std::exchange(linkOpener(), std::move(opener));
}

TMessageBox2::TMessageBox2(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("MessageBox2"));
    setWindowTitle(QStringLiteral("警告"));
    setFont(QApplication::font("QMessageBox"));

    pnlClient = new QWidget(this);
    pnlAgree = new QWidget(this);
    pnlBottom = new QWidget(this);
    Image1 = new QLabel(pnlClient);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (int i = 0; i < Message2LineCount; ++i) {
        auto* label = new QLabel(pnlClient);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setTextFormat(Qt::PlainText);
        // Labels have no click signal, so eventFilter watches their mouse releases; on the buttons
        // and the check box it catches keys.
        label->installEventFilter(this);
        FLabelCtl[std::size_t(i)] = label;
    }
    btnAgree = new TxCheckBox(QStringLiteral("同意する"), pnlAgree);
    btnAgree->setKeyStyles({ksEnter});
    btnAgree->installEventFilter(this);
    connect(btnAgree, &QCheckBox::clicked, this, [this] {
        // Only agreement type 1 ties the first button to the tick; other types leave the buttons
        // alone.
        if (FAgreeType == 1) FButtonCtl[0]->setEnabled(btnAgree->isChecked());
    });
    // Placeholders until layoutForm gives each shown button its caption from the record.
    const QString designed[3] = {QStringLiteral("はい(&Y)"), QStringLiteral("ｷｬﾝｾﾙ(&C)"),
                                 QStringLiteral("ｷｬﾝｾﾙ(&C)")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(designed[i], pnlBottom);
        b->setObjectName(QStringLiteral("btnButton%1").arg(i + 1));
        b->installEventFilter(this);
        // The index is captured by value, so each button keeps its own slot, the one used to look
        // up its result.
        connect(b, &QPushButton::clicked, this, [this, i] { buttonClicked(i); });
        FButtonCtl[std::size_t(i)] = b;
    }
    // An explicit hide keeps the row from appearing together with the form, and layoutForm then
    // leaves its height out.
    pnlAgree->hide();
    layoutForm();
}

// Without a window service the resolution is taken as 96, the same as the design, so sizes stay as
// designed.
int TMessageBox2::scaled(int designPixels) const {
    IWindowService* service = WindowService();
    const int ppi = service ? service->pixelsPerInch() : 96;
    return fnScaleDPI(designPixels, ppi, 96);
}

void TMessageBox2::applyPredefined(Integer type) {
    // Remembered because setPrepare applies the same type again before the box is shown.
    FProcType = type;
    ApplyPredefinedMessage(type, FMessageRec);
}

void TMessageBox2::setMessageRec(const TMessage2InfoRec& value) {
    FMessageRec = value;
    // The type goes in by value; the reset inside overwrites the record it was read from. A
    // nonzero type therefore wins over the texts just copied.
    applyPredefined(FMessageRec.MessageType);
    layoutForm();
}

// Can run again for the same form, so each pass starts from cleared labels and hidden buttons. The
// order matters: the texts give the width and height, these give the window size, and the buttons
// are centred on that.
void TMessageBox2::layoutForm() {
    // 1, 2: labels back to plain text; caption and icon.
    for (QLabel* label : FLabelCtl) {
        label->clear();
        label->unsetCursor();
        label->setPalette(QPalette());
        QFont f = font();
        f.setUnderline(false);
        label->setFont(f);
        // Without this a label that was a link in an earlier layout would still open its old
        // address.
        label->setProperty("link", QVariant());
    }
    setWindowTitle(FMessageRec.Title);
    Image1->setGeometry(scaled(24), scaled(16), scaled(41), scaled(41));
    // Stands for "no icon" here; mtCustom leaves it unchanged and the image is cleared.
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (FMessageRec.DlgType) {
    case mtWarning: icon = QStyle::SP_MessageBoxWarning; break;
    case mtError: icon = QStyle::SP_MessageBoxCritical; break;
    case mtInformation: icon = QStyle::SP_MessageBoxInformation; break;
    case mtConfirmation: icon = QStyle::SP_MessageBoxQuestion; break;
    case mtCustom: break;
    }
    if (icon == QStyle::SP_CustomBase) Image1->clear();
    else Image1->setPixmap(style()->standardIcon(icon).pixmap(scaled(32), scaled(32)));

    // 3: lines, and the widest of them.
    int widest = scaled(kClientWidth);
    int lowest = -1;
    for (int i = 0; i < Message2LineCount; ++i) {
        const TMessage2CaptionRec& line = FMessageRec.Caption[std::size_t(i)];
        QLabel* label = FLabelCtl[std::size_t(i)];
        label->setText(line.Text);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, colorFromTColor(line.Color));
        // A link is blue and underlined whatever colour its line asks for; the address is kept on
        // the label, where openLink finds it.
        if (!line.LinkURL.isEmpty()) {
            label->setCursor(Qt::PointingHandCursor);
            pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
            QFont f = label->font();
            f.setUnderline(true);
            label->setFont(f);
            label->setProperty("link", line.LinkURL);
        }
        label->setPalette(pal);
        label->move(scaled(kLabelLeft), scaled(labelTop(i)));
        label->adjustSize();
        // Qt's right() is left + width - 1, so 1 is added to get the true edge.
        widest = std::max(widest, label->geometry().right() + 1);
        if (!line.Text.isEmpty()) lowest = i;
    }

    // 4: the height reaches the lowest filled line, so no line is cut off even when lines above
    // it are empty; a box without text keeps the height of one line.
    const int clientHeight = scaled(36) + scaled(labelTop(std::max(lowest, 0)));
    // At 96 dots per inch three filled lines give a height of 36 + 72 = 108, and short texts give
    // a width of 30 + 500 = 530. The 30 is the margin to the right of the widest line.
    const int clientWidth = scaled(30) + widest;
    // Kept so that setPrepare can work out the height again when it adds the agreement row.
    FClientHeight = clientHeight;
    pnlClient->setGeometry(0, 0, clientWidth, clientHeight);

    // 5: buttons by kind in set order, at most three.
    for (QPushButton* b : FButtonCtl) b->hide();
    int shown = 0;
    // Captions and results go by the slot among the shown buttons, not by kind: the second own
    // caption belongs to the second button shown, whichever kind that is. Kinds after the third
    // are dropped.
    for (int kind = mbYes; kind <= mbClose && shown < 3; ++kind) {
        if (!FMessageRec.DlgButtons.contains(TMsgDlgBtn(kind))) continue;
        QPushButton* b = FButtonCtl[std::size_t(shown)];
        const QString& own = FMessageRec.DlgButtonCaption[std::size_t(shown)];
        b->setText(own.isEmpty() ? MsgDlgButtonCaption(TMsgDlgBtn(kind)) : own);
        FButtonResult[std::size_t(shown)] = MsgDlgButtonResult(TMsgDlgBtn(kind));
        int w = scaled(kButtonWidth);
        if (!own.isEmpty()) {
            // The caption's width times 1.3, as the text-width routine measures it.
            const int textWidth = int(QFontMetrics(b->font()).horizontalAdvance(own) * 1.3);
            // An own caption can only widen the button: 80 pixels of text give 104, while 50 give
            // 65 and leave the 75.
            w = std::max(w, textWidth);
        }
        b->setGeometry(scaled(kButtonLefts[shown]), scaled(3), w, scaled(kButtonHeight));
        // An agreement in an earlier layout may have disabled this button.
        b->setEnabled(true);
        b->show();
        ++shown;
    }

    // 7: the agreement fields.
    FAgreeType = FMessageRec.Agree;
    FAgreeCaption = FMessageRec.AgreeCaption;
    FAgreeCheck = FMessageRec.AgreeCheck;

    // Asks isHidden rather than isVisible, which would be false for all children while the form
    // itself is not shown yet.
    const int height = scaled(kBottomHeight) + clientHeight +
                       (!pnlAgree->isHidden() ? scaled(kAgreeHeight) : 0);
    setFixedSize(clientWidth, height);
    pnlAgree->setGeometry(0, clientHeight, clientWidth, scaled(kAgreeHeight));
    pnlBottom->setGeometry(0, height - scaled(kBottomHeight), clientWidth, scaled(kBottomHeight));

    // 6: buttons placed on the window's outer width (frame included).
    placeButtons(clientWidth + (frameGeometry().width() - geometry().width()));
}

// Centres the row of shown buttons and changes only their horizontal positions. With a width of
// 530 and buttons of 75, one button goes to 227, two go to 180 and 275, and three go to 142, 227
// and 312.
void TMessageBox2::placeButtons(int outerWidth) {
    QList<QPushButton*> shown;
    for (QPushButton* b : FButtonCtl)
        if (!b->isHidden()) shown.append(b);
    const int g = scaled(10);
    const int W = outerWidth;
    auto centred = [W](QPushButton* b) { return (W - b->width()) / 2; };
    if (shown.size() == 1) {
        shown[0]->move(centred(shown[0]), shown[0]->y());
    } else if (shown.size() == 2) {
        // Half the width, a half rounded to the even neighbour.
        int h = W / 2;
        // A width of 531 has the half 265.5, which becomes 266; 533 has 266.5, which also becomes
        // 266.
        if (W % 2 != 0 && h % 2 != 0) ++h;
        shown[0]->move(h - g - shown[0]->width(), shown[0]->y());
        shown[1]->move(h + g, shown[1]->y());
    } else if (shown.size() == 3) {
        // The middle button is centred and the others are set beside it, so with unequal widths
        // the row as a whole may be off centre.
        const int mid = centred(shown[1]);
        shown[1]->move(mid, shown[1]->y());
        shown[0]->move(mid - g - shown[0]->width(), shown[0]->y());
        shown[2]->move(mid + shown[1]->width() + g, shown[2]->y());
    }
}

void TMessageBox2::setPrepare(bool value) {
    FPrepare = value;
    if (!value) return;
    applyPredefined(FProcType);
    // Hidden before the layout so that its height is not counted there; it is added once below if
    // the row is needed.
    pnlAgree->hide();
    layoutForm();
    // A blank caption switches the agreement off, otherwise type 1 would wait for a tick in a row
    // that has no text.
    if (FAgreeCaption.trimmed().isEmpty()) FAgreeType = 0;
    if (FAgreeType != 0) {
        pnlAgree->show();
        btnAgree->setGeometry(scaled(82), scaled(3), scaled(375), btnAgree->sizeHint().height());
        btnAgree->setText(FAgreeCaption);
        btnAgree->setChecked(FAgreeCheck);
        // setChecked does not emit clicked, so the button's first state has to follow the tick
        // here.
        if (FAgreeType == 1) FButtonCtl[0]->setEnabled(btnAgree->isChecked());
        // For the three-line example this is 38 + 108 + 32 = 178: the agreement row runs from 108
        // to 140 and the buttons' panel starts at 140.
        const int height = scaled(kBottomHeight) + FClientHeight + scaled(kAgreeHeight);
        setFixedSize(width(), height);
        pnlBottom->move(0, height - scaled(kBottomHeight));
    }
    // Esc closes with the current result, so this makes it answer mrNone as long as no button has
    // been pressed.
    setResult(mrNone);
}

bool TMessageBox2::AgreeCheck() const {
    return btnAgree->isChecked();
}

void TMessageBox2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The tick has to come first here, as the first button is disabled until it is set.
    if (FAgreeType == 1 && !pnlAgree->isHidden()) {
        btnAgree->setFocus();
        return;
    }
    QList<QPushButton*> shown;
    for (QPushButton* b : FButtonCtl)
        if (!b->isHidden()) shown.append(b);
    if (shown.isEmpty()) return;
    // A focus index outside the shown buttons focuses the first one.
    const int idx = FMessageRec.DlgButtonFocusIdx;
    QPushButton* target = (idx >= 0 && idx < shown.size()) ? shown.at(idx) : shown.first();
    // A disabled button cannot take the focus, so the first one is tried instead.
    if (!target->isEnabled()) target = shown.first();
    target->setDefault(true);
    target->setFocus();
}

void TMessageBox2::buttonClicked(int index) {
    const Integer result = FButtonResult[std::size_t(index)];
    setResult(result);
    // A button whose kind has the result mrNone leaves the box open.
    if (result != mrNone) done(result);
}

void TMessageBox2::openLink(int line) {
    QLabel* label = FLabelCtl[std::size_t(line)];
    const QString target = label->property("link").toString();
    if (target.isEmpty()) return;
    // Strict parsing makes a malformed address invalid instead of repairing it, and isWebAddress
    // then refuses it.
    const QUrl url(target, QUrl::StrictMode);
    // The opener is called only for an accepted address, and the label gets the visited colour
    // only if the opener reports success.
    if (!isWebAddress(url) || !linkOpener()(url)) return;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x80)); // visited
    label->setPalette(pal);
}

void TMessageBox2::copyToClipboard() const {
    const QString rule = QStringLiteral("---------------------------");
    const QString crlf = QStringLiteral("\r\n");
    QString text = rule + crlf + FMessageRec.Title + crlf + rule + crlf;
    // Unused labels are included, so each of them adds an empty line at its place.
    for (const QLabel* label : FLabelCtl) text += label->text() + crlf;
    QGuiApplication::clipboard()->setText(text);
}

void TMessageBox2::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = modifierKeys(event->modifiers());
    if (event->key() == Qt::Key_C && mods == Qt::ControlModifier) {
        copyToClipboard();
        return;
    }
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        // Handled here because QDialog would call reject() and answer with its own Rejected value.
        done(result());
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TMessageBox2::eventFilter(QObject* watched, QEvent* event) {
    // The form sees keys before its controls.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = modifierKeys(key->modifiers());
        if ((key->key() == Qt::Key_C && mods == Qt::ControlModifier) ||
            (key->key() == Qt::Key_Escape && mods == Qt::NoModifier)) {
            // Handled directly, and true keeps the control from seeing the key, so one press is
            // not acted on twice.
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        for (int i = 0; i < Message2LineCount; ++i) {
            QLabel* label = FLabelCtl[std::size_t(i)];
            // The position is relative to the label, so a press that is dragged off the label
            // before release opens nothing. A plain line also gets this far, but openLink ignores
            // it for want of an address.
            if (watched == label && mouse->button() == Qt::LeftButton &&
                label->rect().contains(mouse->position().toPoint())) {
                openLink(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

Integer ExecMessageBox2(TMessage2InfoRec& ARec) {
    // The pointer turns null if the box is destroyed while it runs, for instance together with its
    // owner; then the answer is mrNone and the record keeps its old tick.
    QPointer<TMessageBox2> box = new TMessageBox2(BoxOwner());
    // The box is still read after exec returns, so closing must not delete it; it is deleted
    // below.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setProcType(ARec.MessageType);
    box->setMessageRec(ARec);
    // Follows setMessageRec, since it works on the stored record, and precedes the placing, since
    // it may make the form higher.
    box->setPrepare(true);
    if (const QScreen* screen = box->screen()) {
        // The available area leaves out panels and docks, so the box is centred in the space that
        // is really free.
        const QRect area = screen->availableGeometry();
        box->move(area.center() - QPoint(box->width() / 2, box->height() / 2));
    }
    const int result = box->exec();
    Integer answer = mrNone;
    if (box) {
        // Written back whatever the answer is, so the caller has to look at the result before
        // relying on the tick.
        ARec.AgreeCheck = box->AgreeCheck();
        answer = result;
        delete box;
    }
    return answer;
}
