// Screens of the print preview: the margins dialog (with and without the spacing group).
#include "Screens.h"

#include "print/Drafton_yohaku.h"

#include <QGroupBox>

namespace {

using namespace screens;

QImage yohakuFull(ScreenContext&)
{
    Tfmyohaku dlg;
    dlg.SetTOPMargin(20);
    dlg.SetLEFTMargin(-10);
    dlg.SetTATEHOSEI(1005);
    dlg.SetYOKOHOSEI(1000);
    dlg.SetHeight(320);
    return grabWindow(&dlg);
}

QImage yohakuMarginsOnly(ScreenContext&)
{
    Tfmyohaku dlg;
    dlg.GroupBox3->hide();
    dlg.SetHeight(220);
    return grabWindow(&dlg);
}

} // namespace

void registerPrintPreviewScreens(ScreenRegistry& registry)
{
    registry.add(QStringLiteral("print-yohaku"), yohakuFull);
    registry.add(QStringLiteral("print-yohaku-marginsonly"), yohakuMarginsOnly);
}
