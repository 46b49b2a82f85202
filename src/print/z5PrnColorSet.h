#pragma once
// The report colour dialog: the four colours of printed reports (frame lines, grid lines, heading
// and total row shading), either for one report (ProcType 1: the print options dialog takes and
// saves them) or for the operator's environment (ProcType 0: OK writes them into the operator's
// settings). The colour picker's sixteen custom colours are kept per operator.
#include <QString>

#include <array>

#include "controls/SDI.h"
#include "core/uAccRecord.h"

class QColorDialog;
class QLabel;
class QPushButton;

class TPrnColorSetBox : public TBSDI {
public:
    explicit TPrnColorSetBox(QWidget* AParent = nullptr);
    ~TPrnColorSetBox() override;

    void SetPrepare(bool AValue);
    void SetProcType(Integer AValue) { FProcType = AValue; }
    TColor LineColor1() const { return FColors[0]; }
    TColor LineColor2() const { return FColors[1]; }
    TColor NetColor1() const { return FColors[2]; }
    TColor NetColor2() const { return FColors[3]; }
    void SetLineColor1(TColor AValue) { SetColor(0, AValue); }
    void SetLineColor2(TColor AValue) { SetColor(1, AValue); }
    void SetNetColor1(TColor AValue) { SetColor(2, AValue); }
    void SetNetColor2(TColor AValue) { SetColor(3, AValue); }

    // The colour a panel shows (changed by its "変更" button, taken by OK).
    TColor PanelColor(Integer AIndex) const;

    // "変更" of the panel with the button's tag (0 frame, 1 grid, 2 heading, 3 total).
    void btnColorClick(Integer ATag);
    void lblKankyoColorClick();
    void btnOKClick();
    void btnCancelClick();

    void FormActivate(QObject* Sender) override;

    QLabel* pnlLineColor1 = nullptr;
    QLabel* pnlLineColor2 = nullptr;
    QLabel* pnlNetColor1 = nullptr;
    QLabel* pnlNetColor2 = nullptr;
    QPushButton* btnLineColor1 = nullptr;
    QPushButton* btnLineColor2 = nullptr;
    QPushButton* btnNetColor1 = nullptr;
    QPushButton* btnNetColor2 = nullptr;
    QLabel* lblKankyoColor = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QColorDialog* ColorDialog1 = nullptr;

    // The picker's custom colours as saved: lines "ColorA=BBGGRR" to "ColorP=…" (the stored colour
    // value in six hexadecimal digits).
    static QString CustomColorsText();
    static void SetCustomColorsText(const QString& AText);

protected:
    void FormDone(int AResult) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void SetColor(Integer AIndex, TColor AValue);
    void PaintPanel(Integer AIndex, TColor AValue);
    void SaveCustomColors();

    bool FPrepare = false;
    Integer FProcType = 0;
    std::array<TColor, 4> FColors{};
    std::array<QLabel*, 4> FPanels{};
    std::array<TColor, 4> FPanelColors{};
};
