#include "print/Drafton_Vdb.h"

#include "platform/printer/printer_host.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_Record.h"

#include <exception>

namespace {

constexpr int kCollateField = 0x8000;
constexpr int kUserPaperFields = 0x000E;
constexpr int kPaperLengthWidthFields = 0x000C;

// The device-settings block holds 16-bit fields: a value goes in truncated and comes out
// sign-extended.
int Short(int v)
{
    return static_cast<short>(static_cast<unsigned short>(v & 0xFFFF));
}

} // namespace

TVDBPrint::TVDBPrint(platform::PrinterHost* Host)
    : FHost(Host ? Host : &platform::PrinterHost::instance())
{
    FErrCnt = 0;
    FDefPrintErr = false;
    try {
        FHost->setPrinterIndex(-1);
        platform::DeviceSettings s = FHost->deviceSettings();
        s.ttOption = 1;
        FHost->setDeviceSettings(s);
    } catch (const std::exception& E) {
        if (QString::fromStdString(E.what()) == platform::noDefaultPrinterMessage())
            FDefPrintErr = true;
        LogException(QStringLiteral("Vdb.Create"), E);
    }
}

TVDBPrint::~TVDBPrint() = default;

int TVDBPrint::GetPaperSize()
{
    if (FDefPrintErr)
        return 9;
    try {
        return Short(FHost->deviceSettings().paperSize);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.GetPaper"), E);
        return 9;
    }
}

void TVDBPrint::SetPaperSize(int Value)
{
    if (FDefPrintErr)
        return;
    try {
        platform::DeviceSettings s = FHost->deviceSettings();
        s.paperSize = Short(Value);
        FHost->setDeviceSettings(s);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.SetPaper"), E);
    }
}

int TVDBPrint::GetTTOption()
{
    if (FDefPrintErr)
        return 0;
    try {
        return Short(FHost->deviceSettings().ttOption);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.GetTTOption"), E);
        return 0;
    }
}

void TVDBPrint::SetTTOption(int Value)
{
    if (FDefPrintErr)
        return;
    try {
        platform::DeviceSettings s = FHost->deviceSettings();
        s.ttOption = Short(Value);
        FHost->setDeviceSettings(s);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.SetTTOption"), E);
    }
}

int TVDBPrint::GetDuplex()
{
    if (FDefPrintErr)
        return 1;
    try {
        return Short(FHost->deviceSettings().duplex);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.GetDuplex"), E);
        return 1;
    }
}

void TVDBPrint::SetUserPaperSize(int Length, int Width)
{
    if (FDefPrintErr)
        return;
    try {
        platform::DeviceSettings s = FHost->deviceSettings();
        s.fields |= kUserPaperFields;
        s.paperLength = Short(Length);
        s.paperWidth = Short(Width);
        FHost->setDeviceSettings(s);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.SetUserPaperSize"), E);
    }
}

void TVDBPrint::ResetUserPaperSize()
{
    if (FDefPrintErr)
        return;
    try {
        platform::DeviceSettings s = FHost->deviceSettings();
        s.fields &= ~kPaperLengthWidthFields;
        s.paperLength = 0;
        s.paperWidth = 0;
        FHost->setDeviceSettings(s);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.ResetUserPaperSize"), E);
    }
}

void TVDBPrint::SetDevMode(const TPDPVDEF& PDPVPARA)
{
    if (FDefPrintErr)
        return;
    try {
        platform::DeviceSettings s = FHost->deviceSettings();
        s.fields |= kCollateField;
        s.scale = Short(PDPVPARA.Scale);
        s.copies = Short(PDPVPARA.Copies);
        if (PDPVPARA.Color != 0)
            s.color = Short(PDPVPARA.Color);
        if (PDPVPARA.Duplex != 0)
            s.duplex = Short(PDPVPARA.Duplex);
        s.collate = Short(PDPVPARA.Collate);
        if (PDPVPARA.PrintQuality != 0)
            s.printQuality = Short(PDPVPARA.PrintQuality);
        FHost->setDeviceSettings(s);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.SetDevMode"), E);
    }
}

void TVDBPrint::GetDevMode(TPDPVDEF& PDPVPARA)
{
    if (FDefPrintErr)
        return;
    try {
        const platform::DeviceSettings s = FHost->deviceSettings();
        TPDPVDEF r = PDPVPARA;
        r.DeviceName = s.deviceName.left(31);
        r.FormName = s.formName.left(31);
        r.PRINTERNUM = FHost->printerIndex();
        r.PaperLength = Short(s.paperLength);
        r.PaperWidth = Short(s.paperWidth);
        r.Orientation = Short(s.orientation) - 1;
        r.Scale = Short(s.scale);
        r.Copies = Short(s.copies);
        r.PrintQuality = Short(s.printQuality);
        r.Duplex = Short(s.duplex);
        r.Collate = Short(s.collate);
        r.BINNUM = Short(s.defaultSource);
        r.YResolution = Short(s.yResolution);
        r.Fields = static_cast<std::uint32_t>(s.fields);
        PDPVPARA = r;
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.GetDevMode"), E);
    }
}

int TVDBPrint::GetPaperNumber(const QString& PNAME, int PLength, int PWidth, int DEFNO)
{
    if (FDefPrintErr)
        return 0;
    QList<platform::PaperInfo> papers;
    try {
        papers = FHost->papers();
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.GetPaperNumber"), E);
        return 0;
    }
    try {
        if (!PNAME.isEmpty()) {
            for (const platform::PaperInfo& p : papers) {
                QString name = p.name.left(64);
                const qsizetype zero = name.indexOf(QChar(0));
                if (zero >= 0)
                    name.truncate(zero);
                if (name == PNAME)
                    return p.number;
            }
        }
        if (PLength > 0 && PWidth > 0) {
            // 1 mm either way, the bounds excluded.
            for (const platform::PaperInfo& p : papers)
                if (PLength - 10 < p.length && p.length < PLength + 10 && PWidth - 10 < p.width &&
                    p.width < PWidth + 10)
                    return p.number;
        }
        return DEFNO;
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.GetPaperNumber"), E);
        return DEFNO;
    }
}

void TVDBPrint::SetPdfName(const QString& PdfFileName)
{
    if (FDefPrintErr)
        return;
    try {
        // The output file is the PDF printer's port. Its other settings stay as the job set them
        // (orientation, paper): a fresh driver block would print landscape pages as portrait.
        if (FHost->isPdfPrinter())
            FHost->setPort(PdfFileName);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Vdb.SetPdfName"), E);
    }
}
