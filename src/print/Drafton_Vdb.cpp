/*
 * Reads and changes the selected printer's device settings through a host object. The constructor
 * selects the default printer and notes whether there was none; the operations on settings, papers
 * and port test that flag first and then give a fixed default or do nothing. Setters share one
 * fetch, edit and store round trip, and the single-value getters share one guarded read. No
 * settings are kept here, so an operation works on whatever printer the host has selected at that
 * moment.
 */
#include "print/Drafton_Vdb.h"

#include "platform/printer/printer_host.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_Record.h"

#include <exception>

namespace {

constexpr int kCollateField = 0x8000;
// The mask is 0x0002, 0x0004 and 0x0008 together. Setting a user size raises all three bits, while
// a reset clears the two in 0x000C, so the 0x0002 bit stays as it was.
constexpr int kUserPaperFields = 0x000E;
constexpr int kPaperLengthWidthFields = 0x000C;

// The device-settings block holds 16-bit fields: a value goes in truncated and comes out
// sign-extended.
int Short(int v)
{
    // -32768 to 32767 pass unchanged; beyond that the value wraps, so 40000 becomes -25536 and
    // 65535 becomes -1.
    return static_cast<short>(static_cast<unsigned short>(v & 0xFFFF));
}

// Runs one read of the printer; a failure is logged under the location and gives Default.
template <class Read>
int Guarded(const char* Location, int Default, Read read)
{
    try {
        return read();
    } catch (const std::exception& E) {
        LogException(QString::fromUtf8(Location), E);
        return Default;
    }
}

// Fetches the selected printer's settings, lets Edit change them and hands them back; a failure
// is logged under the location.
template <class Edit>
void ChangeSettings(platform::PrinterHost& Host, const char* Location, Edit edit)
{
    try {
        // The edit works on a local copy. If the fetch or the edit throws, the store is skipped
        // and the host keeps its settings.
        platform::DeviceSettings s = Host.deviceSettings();
        edit(s);
        Host.setDeviceSettings(s);
    } catch (const std::exception& E) {
        LogException(QString::fromUtf8(Location), E);
    }
}

} // namespace

TVDBPrint::TVDBPrint(platform::PrinterHost* Host)
    : FHost(Host ? Host : &platform::PrinterHost::instance())
{
    FErrCnt = 0;
    FDefPrintErr = false;
    try {
        // The selection must come before the read, because the settings fetched next are those of
        // the selected printer.
        FHost->setPrinterIndex(-1);
        platform::DeviceSettings s = FHost->deviceSettings();
        s.ttOption = 1;
        FHost->setDeviceSettings(s);
    } catch (const std::exception& E) {
        // A missing default printer is recognised by the exception's text alone, so the host has
        // to throw exactly this message. After another failure the flag stays false and later
        // operations still try the printer.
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
    return Guarded("Vdb.GetPaper", 9, [this] { return Short(FHost->deviceSettings().paperSize); });
}

void TVDBPrint::SetPaperSize(int Value)
{
    if (!FDefPrintErr)
        ChangeSettings(*FHost, "Vdb.SetPaper",
                       [Value](platform::DeviceSettings& s) { s.paperSize = Short(Value); });
}

int TVDBPrint::GetTTOption()
{
    if (FDefPrintErr)
        return 0;
    return Guarded("Vdb.GetTTOption", 0, [this] { return Short(FHost->deviceSettings().ttOption); });
}

void TVDBPrint::SetTTOption(int Value)
{
    if (!FDefPrintErr)
        ChangeSettings(*FHost, "Vdb.SetTTOption",
                       [Value](platform::DeviceSettings& s) { s.ttOption = Short(Value); });
}

int TVDBPrint::GetDuplex()
{
    if (FDefPrintErr)
        return 1;
    return Guarded("Vdb.GetDuplex", 1, [this] { return Short(FHost->deviceSettings().duplex); });
}

void TVDBPrint::SetUserPaperSize(int Length, int Width)
{
    if (!FDefPrintErr)
        ChangeSettings(*FHost, "Vdb.SetUserPaperSize", [=](platform::DeviceSettings& s) {
            s.fields |= kUserPaperFields;
            s.paperLength = Short(Length);
            s.paperWidth = Short(Width);
        });
}

void TVDBPrint::ResetUserPaperSize()
{
    if (!FDefPrintErr)
        ChangeSettings(*FHost, "Vdb.ResetUserPaperSize", [](platform::DeviceSettings& s) {
            // The bits go down together with the sizes, so the zeros are not marked as a valid
            // paper length and width.
            s.fields &= ~kPaperLengthWidthFields;
            s.paperLength = 0;
            s.paperWidth = 0;
        });
}

void TVDBPrint::SetDevMode(const TPDPVDEF& PDPVPARA)
{
    if (FDefPrintErr)
        return;
    ChangeSettings(*FHost, "Vdb.SetDevMode", [&PDPVPARA](platform::DeviceSettings& s) {
        s.fields |= kCollateField;
        s.scale = Short(PDPVPARA.Scale);
        s.copies = Short(PDPVPARA.Copies);
        // Zero means "keep the printer's value" for colour, duplex and print quality. Scale,
        // copies and collate are written even when they are zero.
        if (PDPVPARA.Color != 0)
            s.color = Short(PDPVPARA.Color);
        if (PDPVPARA.Duplex != 0)
            s.duplex = Short(PDPVPARA.Duplex);
        s.collate = Short(PDPVPARA.Collate);
        if (PDPVPARA.PrintQuality != 0)
            s.printQuality = Short(PDPVPARA.PrintQuality);
    });
}

void TVDBPrint::GetDevMode(TPDPVDEF& PDPVPARA)
{
    if (FDefPrintErr)
        return;
    try {
        const platform::DeviceSettings s = FHost->deviceSettings();
        // Filling a copy leaves the caller's record untouched if a host call throws halfway.
        // Starting from the caller's values also preserves members not read here, such as Color.
        TPDPVDEF r = PDPVPARA;
        r.DeviceName = s.deviceName.left(31);
        r.FormName = s.formName.left(31);
        r.PRINTERNUM = FHost->printerIndex();
        r.PaperLength = Short(s.paperLength);
        r.PaperWidth = Short(s.paperWidth);
        // The record counts orientation from 0 and the device settings from 1, so 1 there becomes
        // 0 here and 2 becomes 1.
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

// An exact name match wins over size, and the size match over DEFNO. If the paper list cannot be
// fetched the answer is 0, not DEFNO.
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
                // A name ends at its first null character or after 64 characters, so "A4" followed
                // by a null and leftover text still equals "A4". The comparison is case-sensitive.
                QString name = p.name.left(64);
                const qsizetype zero = name.indexOf(QChar(0));
                if (zero >= 0)
                    name.truncate(zero);
                if (name == PNAME)
                    return p.number;
            }
        }
        // With PLength 2970, lengths from 2961 to 2979 match and 2960 or 2980 do not. The first
        // paper in list order that fits is taken, not the closest, and length and width are not
        // swapped.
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
