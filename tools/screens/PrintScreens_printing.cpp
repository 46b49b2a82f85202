// Screens of printing: the printing-progress dialog while a page is being printed, and the
// printer-setup dialog over the process's printers.
#include "Screens.h"

#include "platform/printer/printer_host.h"
#include "print/Drafton_PrintIng.h"

#include <QLabel>
#include <QTimer>

namespace {

using namespace screens;

QImage printingProgress(ScreenContext&)
{
    TNowPrintingdlg dialog;
    // Shown as it looks once the page loop is under way; the loop itself is not started.
    dialog.Timer->stop();
    dialog.PageMessage->setText(QStringLiteral("(Page=%1)").arg(2));
    return grabWindow(&dialog);
}

QImage printerSetup(ScreenContext&)
{
    platform::PrinterHost& host = platform::PrinterHost::instance();
    host.setPrinterIndex(-1);
    TPrinterSetupDlg dialog(host);
    return grabWindow(&dialog);
}

} // namespace

void registerPrintingScreens(ScreenRegistry& registry)
{
    registry.add(QStringLiteral("print-nowprinting"), printingProgress);
    registry.add(QStringLiteral("print-printersetup"), printerSetup);
}
