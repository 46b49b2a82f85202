/*
 * Holds two sets of four colours, the ones the panels show and the ones the getters answer. The
 * picker changes only the shown set, and OK copies it to the answered set and, for process type 0,
 * on into SysDef and through DM. The setters write both sets. SetPrepare repaints the panels from
 * the answered set and decides whether the link shows, so colours and process type have to be set
 * before it. The picker's custom colours sit in QColorDialog's static table, shared by the whole
 * application: SetPrepare fills it from the operator's saved text and FormDone writes it back.
 */
#include "print/z5PrnColorSet.h"

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>

#include "controls/ControlTypes.h"
#include "core/DataModule.h"
#include "core/uAccMessage.h"

namespace {

const QString kCustomColorKey = QStringLiteral("Pallet_CustomColor");
// Sets the range of letters in the saved text too: slot 0 is written as ColorA and slot 15 as
// ColorP.
constexpr int kCustomColorCount = 16;

// A label that acts on a left click (the link back to the environment colours).
class TLinkLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* AEvent) override {
        // A press that is dragged off the label before the release does not count as a click.
        // OnClick is tested because calling an empty std::function throws.
        if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()) && OnClick)
            OnClick();
        QLabel::mouseReleaseEvent(AEvent);
    }
};

void setLinkColour(QLabel* ALabel, const QColor& AColour) {
    QPalette pal = ALabel->palette();
    pal.setColor(QPalette::WindowText, AColour);
    ALabel->setPalette(pal);
}

} // namespace

TPrnColorSetBox::TPrnColorSetBox(QWidget* AParent) : TBSDI(AParent, bsDialog) {
    setObjectName(QStringLiteral("PrnColorSetBox"));
    setWindowTitle(QStringLiteral("帳票色の選択"));
    setFixedSize(333, 231);

    const QString captions[4] = {QStringLiteral("枠線:"), QStringLiteral("縦横線:"), QStringLiteral("見出し行:"),
                                 QStringLiteral("合計行:")};
    const char* panelNames[4] = {"pnlLineColor1", "pnlLineColor2", "pnlNetColor1", "pnlNetColor2"};
    const char* buttonNames[4] = {"btnLineColor1", "btnLineColor2", "btnNetColor1", "btnNetColor2"};
    QPushButton* buttons[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Rows are 40 pixels apart: the last one (i = 3) starts at 136 and its panel ends at 166,
        // above the buttons at 192 and the link at 196.
        const int top = 16 + i * 40;
        auto* label = new QLabel(captions[i], this);
        label->setGeometry(20, top + 4, 80, 22);
        auto* panel = new QLabel(this);
        panel->setObjectName(QLatin1String(panelNames[i]));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // PaintPanel shows a colour through the palette's Window role, which a plain label paints
        // only when it fills its own background.
        panel->setAutoFillBackground(true);
        panel->setGeometry(104, top, 120, 30);
        FPanels[size_t(i)] = panel;
        auto* button = new QPushButton(QStringLiteral("変更"), this);
        button->setObjectName(QLatin1String(buttonNames[i]));
        button->setGeometry(236, top + 1, 76, 28);
        button->setAutoDefault(false);
        // The tag leads the one handler to its panel.
        button->setProperty("Tag", i);
        QObject::connect(button, &QPushButton::clicked, this, [this, button] {
            btnColorClick(button->property("Tag").toInt());
        });
        buttons[i] = button;
    }
    pnlLineColor1 = FPanels[0];
    pnlLineColor2 = FPanels[1];
    pnlNetColor1 = FPanels[2];
    pnlNetColor2 = FPanels[3];
    btnLineColor1 = buttons[0];
    btnLineColor2 = buttons[1];
    btnNetColor1 = buttons[2];
    btnNetColor2 = buttons[3];

    auto* link = new TLinkLabel(QStringLiteral("環境設定の色に戻す"), this);
    link->setObjectName(QStringLiteral("lblKankyoColor"));
    link->setCursor(Qt::PointingHandCursor);
    link->setGeometry(20, 196, 126, 22);
    link->OnClick = [this] { lblKankyoColorClick(); };
    lblKankyoColor = link;

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(150, 192, 84, 30);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(240, 192, 84, 30);
    for (QPushButton* b : {btnOK, btnCancel}) b->setAutoDefault(false);
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    // The program's own picker, so the custom colours it shows are the ones kept here.
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog, true);

    MenuMin = MultiShow = FormSize = Zoom = false;
    Child_OKButton = btnOK;
    ManualFree = true;
    FPrepare = false;
    FProcType = 0;
    // A caller that sets no colours gets the operator's own. Both sets start equal, but the panels
    // are not painted until a setter or SetPrepare runs.
    FColors = {SysDef.LineColor1, SysDef.LineColor2, SysDef.NetColor1, SysDef.NetColor2};
    FPanelColors = FColors;
    InitFlg = true;
}

TPrnColorSetBox::~TPrnColorSetBox() = default;

// The index is not checked here; the four public setters pass the fixed values 0 to 3.
void TPrnColorSetBox::SetColor(Integer AIndex, TColor AValue) {
    FColors[size_t(AIndex)] = AValue;
    PaintPanel(AIndex, AValue);
}

// Changes only what is shown. The answered colour stays as it was until btnOKClick copies the
// shown set, which is how a picked colour is dropped on Cancel.
void TPrnColorSetBox::PaintPanel(Integer AIndex, TColor AValue) {
    FPanelColors[size_t(AIndex)] = AValue;
    QLabel* panel = FPanels[size_t(AIndex)];
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colorFromTColor(AValue));
    panel->setPalette(pal);
}

TColor TPrnColorSetBox::PanelColor(Integer AIndex) const { return FPanelColors[size_t(AIndex)]; }

// The work is done whatever AValue is. Shown colours that OK has not taken are overwritten by the
// answered ones, and the link turns blue again after an earlier use.
void TPrnColorSetBox::SetPrepare(bool AValue) {
    FPrepare = AValue;
    for (Integer i = 0; i < 4; ++i) PaintPanel(i, FColors[size_t(i)]);
    setLinkColour(lblKankyoColor, QColor(Qt::blue));
    QFont f = lblKankyoColor->font();
    f.setUnderline(true);
    lblKankyoColor->setFont(f);
    lblKankyoColor->setVisible(FProcType == 1);
    QString custom = DM ? DM->ZenkaiKeyValue(SysDef.OPCODE, kCustomColorKey) : QString();
    // With no data module or no saved text, sixteen lines from ColorA=FFFFFF to ColorP=FFFFFF
    // stand in, so the parser below handles both cases.
    if (custom.trimmed().isEmpty()) {
        QStringList white;
        for (int i = 0; i < kCustomColorCount; ++i)
            white.append(QStringLiteral("Color%1=FFFFFF").arg(QChar(u'A' + i)));
        custom = white.join(QStringLiteral("\r\n"));
    }
    SetCustomColorsText(custom);
    FirstTimeFlg = false;
}

QString TPrnColorSetBox::CustomColorsText() {
    QString text;
    for (int i = 0; i < kCustomColorCount; ++i) {
        const TColor c = tcolorFromColor(QColorDialog::customColor(i));
        // The mask drops anything above the three colour bytes, and the padding keeps six digits.
        // Pure red is the value 0x0000FF, so in slot 0 it is written as ColorA=0000FF.
        const QString hex = QStringLiteral("%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
        text += QStringLiteral("Color%1=%2\r\n").arg(QChar(u'A' + i)).arg(hex);
    }
    return text;
}

void TPrnColorSetBox::SetCustomColorsText(const QString& AText) {
    // Cleared first: a colour the text does not name stays white.
    for (int i = 0; i < kCustomColorCount; ++i) QColorDialog::setCustomColor(i, QColor(Qt::white));
    QString t = AText;
    // Turning CR into LF and skipping empty parts accepts lines ended by CR LF, CR or LF alike.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The equals sign must stand at position 6, after the five letters of Color and one slot
        // letter. ColorB=0000FF gives index 1 and the value 0xFF, which is red.
        if (eq != 6 || !line.startsWith(QLatin1String("Color"), Qt::CaseInsensitive)) continue;
        const int index = line.at(5).toUpper().unicode() - u'A';
        bool ok = false;
        const uint value = line.mid(eq + 1).trimmed().toUInt(&ok, 16);
        // A character before A gives a negative index (the digit 1 gives -16), so both ends are
        // checked. A rejected line is skipped and its slot stays white.
        if (!ok || index < 0 || index >= kCustomColorCount) continue;
        QColorDialog::setCustomColor(index, colorFromTColor(TColor(value & 0xFFFFFF)));
    }
}

void TPrnColorSetBox::btnColorClick(Integer ATag) {
    if (ATag < 0 || ATag > 3) return;
    // The picker opens on the colour the panel shows now, which may be an earlier pick not yet
    // taken by OK. Cancelling the picker leaves the panel unchanged.
    ColorDialog1->setCurrentColor(colorFromTColor(FPanelColors[size_t(ATag)]));
    if (ColorDialog1->exec() == QDialog::Accepted)
        PaintPanel(ATag, tcolorFromColor(ColorDialog1->currentColor()) & 0xFFFFFF);
}

void TPrnColorSetBox::lblKankyoColorClick() {
    if (ShowMessageText(3, QStringLiteral("帳票の色を環境設定の色に戻します。\r\nよろしいですか？"), {mbYes, mbNo}) != mrYes)
        return;
    // Purple marks the link as used, and only after the operator answered Yes.
    setLinkColour(lblKankyoColor, QColor(0x80, 0x00, 0x80));
    SetLineColor1(SysDef.LineColor1);
    SetLineColor2(SysDef.LineColor2);
    SetNetColor1(SysDef.NetColor1);
    SetNetColor2(SysDef.NetColor2);
}

void TPrnColorSetBox::btnOKClick() {
    FColors = FPanelColors;
    // For process type 1 nothing is stored here: the caller reads the getters after the mrOk
    // result. For type 0 SysDef must be filled before fnPutSysdef is called.
    if (FProcType == 0) {
        SysDef.LineColor1 = FColors[0];
        SysDef.LineColor2 = FColors[1];
        SysDef.NetColor1 = FColors[2];
        SysDef.NetColor2 = FColors[3];
        if (DM) DM->fnPutSysdef();
    }
    done(mrOk);
}

void TPrnColorSetBox::btnCancelClick() { done(mrCancel); }

void TPrnColorSetBox::SaveCustomColors() {
    if (DM) DM->KeyValueHozon(SysDef.OPCODE, kCustomColorKey, CustomColorsText());
}

void TPrnColorSetBox::showEvent(QShowEvent* AEvent) {
    TBSDI::showEvent(AEvent);
    fnShowDisplayCheck(istShow);
}

// Qt stacks override cursors and each restore removes one, so the loop runs until none is left and
// the dialog does not open under a wait cursor.
void TPrnColorSetBox::FormActivate(QObject* Sender) {
    TBSDI::FormActivate(Sender);
    btnOK->setFocus();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void TPrnColorSetBox::FormDone(int AResult) {
    // The custom colours are kept however the dialog ends, Cancel included.
    SaveCustomColors();
    TBSDI::FormDone(AResult);
}
