// Screens of the print dialogs: the print options dialog with every area, the report colour
// dialog for one report, and the data-list print options dialog.
#include "Screens.h"

#include "controls/xRadioButton.h"
#include "core/uAccRecord.h"
#include "datamgmt/print/z5DataSentakuPrintDlg.h"
#include "print/z5PrintDlg.h"
#include "print/z5PrnColorSet.h"

#include <QLabel>
#include <QPushButton>

namespace {

using namespace screens;

// The operator's report colours for one screen; the earlier ones come back afterwards.
struct ReportColours {
    // The default initializer of saved runs before this body, so saved already holds the earlier
    // settings when the colours are overwritten.
    ReportColours()
    {
        SysDef.LineColor1 = 0x7900;
        SysDef.LineColor2 = 0xC0C0C0;
        SysDef.NetColor1 = 0xD7FFD7;
        SysDef.NetColor2 = 0xFFE0C0;
    }
    // Puts back the whole of SysDef, not just the four colours, so any other change made to it
    // while the object lives is undone too.
    ~ReportColours() { SysDef = saved; }
    TSystemDef saved = SysDef;
};

QImage printOptions(ScreenContext&)
{
    // Declared ahead of the dialog, so the dialog is destroyed while these colours still apply and
    // the earlier ones return last.
    const ReportColours colours;
    TDefaultPrintRec rec;
    TPrintDlgBox::InitDefRecord(rec);
    rec.PrintName = QStringLiteral("ShisanHyo");
    TPrintDlgBox dlg;
    // The dialog gets the record's address, so rec is declared before dlg and outlives it.
    dlg.DefaultPrintRec = &rec;
    dlg.WindowTitle = QStringLiteral("残高試算表の印刷");
    dlg.MainCaption = QStringLiteral("残高試算表を印刷します。");
    dlg.SetPrepare(true);
    // Checked only after SetPrepare and before the grab, so the picture has the button in its
    // pressed state.
    dlg.btnColor->setChecked(true);
    QImage image = grabWindow(&dlg);
    dlg.hide();
    return image;
}

QImage reportColourDialog(ScreenContext&)
{
    const ReportColours colours;
    TPrnColorSetBox box;
    box.SetProcType(1);
    // Differs from the 0xFFE0C0 that ReportColours puts into SysDef.NetColor2, so the box starts
    // with a value of its own for this colour.
    box.SetNetColor2(0x80FFFF);
    box.SetPrepare(true);
    QImage image = grabWindow(&box);
    box.hide();
    return image;
}

QImage dataListPrintOptions(ScreenContext&)
{
    TDefaultPrintRec rec;
    TPrintDlgBox::InitDefRecord(rec);
    rec.PrintName = QStringLiteral("DataSentakuList");
    // One name=value entry, closed by its own CR LF.
    rec.Sonota = QStringLiteral("P010=1\r\n");
    TDataSentakuPrintDlg dlg;
    dlg.DefaultPrintRec = &rec;
    dlg.WindowTitle = QStringLiteral("データリストの印刷");
    dlg.MainCaption = QStringLiteral("データリストを印刷します。");
    dlg.CopyButton = false;
    dlg.SetPrepare(true);
    QImage image = grabWindow(&dlg);
    dlg.hide();
    return image;
}

} // namespace

void registerPrintScreensDialogs(ScreenRegistry& registry)
{
    registry.add(QStringLiteral("print-options-dialog"), printOptions);
    registry.add(QStringLiteral("print-report-colour-dialog"), reportColourDialog);
    registry.add(QStringLiteral("datamgmt-datalist-print-options"), dataListPrintOptions);
}
