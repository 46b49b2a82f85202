// Questions to the system, windows and the screen, numbers and colours, variant conversions.
#include "core/uAccFunction2.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QThread>

#include <cfenv>
#include <cmath>

#include "platform/win/system_info.h"

namespace {

// Shared by the window, scaling and text width functions below. It is null until SetWindowService
// is called, so its users test it and fall back to a fixed value or do nothing. Nothing here
// deletes it: whoever sets it keeps it alive and takes it out again before destroying it.
IWindowService* g_windowService = nullptr;

// Reads the digits at the start of a text: "12.5" gives 12. No leading digit, or a number too
// large for int, gives 0, which fnGetOSMajorVersion takes as "no version".
int leadingNumber(const QString& text) {
    int end = 0;
    while (end < text.size() && text.at(end).isDigit()) ++end;
    bool ok = false;
    const int v = text.left(end).toInt(&ok);
    return ok ? v : 0;
}

// Estimated text width without a display: half-width characters take half the font's pixel
// height, the others the full height.
Integer estimatedTextWidth(const QString& text, const TFontInfo& font) {
    // A negative Height is a height in pixels and is used directly. Otherwise Size is in points,
    // converted at 96 pixels per inch; adding 36, half the divisor, rounds to the nearest: 11
    // points give 1092 / 72 = 15 pixels. With neither, 16 is assumed.
    int pixelHeight = 16;
    if (font.Height < 0) pixelHeight = -font.Height;
    else if (font.Size > 0) pixelHeight = (font.Size * 96 + 36) / 72;
    int columns = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // The second half of a surrogate pair is skipped, so the pair counts as one full-width
        // character.
        if (QChar::isLowSurrogate(u)) continue;
        const bool half = (u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F);
        columns += half ? 1 : 2;
    }
    // Multiplied before halving, so an odd height loses at most half a pixel in total: 3 columns
    // at 15 pixels give 22, not 21.
    return columns * pixelHeight / 2;
}

// The text of a variant as the run-time's conversion gives it (null and empty give "").
QString variantText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Operating system and windows
// ---------------------------------------------------------------------------------------------

IWindowService* SetWindowService(IWindowService* service) {
    // The previous service is returned so that a caller can put it back later.
    IWindowService* old = g_windowService;
    g_windowService = service;
    return old;
}

IWindowService* WindowService() { return g_windowService; }

Integer fnGetOSMajorVersion() {
    // The distribution's release ("12" on Debian 12); the kernel's major version when the
    // distribution names none.
    const int product = leadingNumber(QSysInfo::productVersion());
    if (product > 0) return product;
    return leadingNumber(QSysInfo::kernelVersion());
}

void pcGetUserName(QString& Name) { Name = platform::userName(); }

void pcForceForegroundWindow(TWindowHandle Window) {
    if (g_windowService) g_windowService->forceForegroundWindow(Window);
}

void pcClearInputMessages(TWindowHandle Window) {
    if (g_windowService) g_windowService->clearInputMessages(Window);
}

// Keeps the application responsive while waiting, so event handlers can run, and call back into
// the caller's code, before this returns. A wait of zero or less returns at once without handling
// events. The wait can run longer than asked, by as much as a handler takes.
bool fnWaitMilliSec(Integer Milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Milliseconds) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        // Without this pause the loop would occupy a processor core for the whole wait.
        QThread::msleep(1);
    }
    return true;
}

TWindowHandle fnFindWindowHandle(const QString& ClassName, const QString& WindowName) {
    if (ClassName.isEmpty() && WindowName.isEmpty()) return 0;
    if (!g_windowService) return 0;
    // Only the name "desktop" is matched without regard to case and handed on in lower case; other
    // class names reach the service as written.
    const QString cls = ClassName.toLower() == QLatin1String("desktop") ? QStringLiteral("desktop")
                                                                       : ClassName;
    return g_windowService->findWindow(cls, WindowName);
}

void pcGetRegistryValue(platform::RegistryRoot Root, const QString& Key, const QString& Name,
                        QVariant& Value) {
    // Preset, so a value that does not exist reads as the number 0 and the caller cannot tell it
    // from a stored 0.
    Value = QVariant(Integer(0));
    if (Name.compare(QLatin1String("EnableLUA"), Qt::CaseInsensitive) == 0 &&
        fnGetOSMajorVersion() <= 5)
        return;
    const platform::Registry reg = platform::Registry::load();
    const std::optional<platform::RegistryValue> v = reg.value(Root, Key, Name);
    if (!v) return;
    // A registry value is handled as one of two kinds here, and the type of Value follows it: text
    // stays text, a number becomes an Integer.
    if (const QString* s = std::get_if<QString>(&*v)) Value = *s;
    else Value = QVariant(Integer(std::get<quint32>(*v)));
}

// An OldDPI of 0 stands for the current screen, or 96 without a window service. The product is
// formed in 64 bits and the division cuts off the fraction: 13 from 96 to 120 is 1560 / 96, which
// gives 16.
Integer fnScaleDPI(Integer Size, Integer NewDPI, Integer OldDPI) {
    if (OldDPI == 0) OldDPI = g_windowService ? g_windowService->pixelsPerInch() : 96;
    if (NewDPI == OldDPI || OldDPI == 0) return Size;
    return Integer(qint64(Size) * NewDPI / OldDPI);
}

// Sizes are laid out for a frame of 4 pixels on either side, 8 together; d is what the present
// frame takes beyond that. With a frame height of 8, d is 8, so a Size of 100 becomes 92 for Kind
// 0 and 84 for Kind 1. Thinner frames and other kinds change nothing.
Integer fnFrameAdjust(Integer Size, Byte Kind) {
    const int f = 2 * (g_windowService ? g_windowService->sizingFrameHeight() : 4);
    if (f <= 8) return Size;
    const int d = f - 8;
    if (Kind == 0) return Size - d;
    if (Kind == 1) return Size - 2 * d;
    return Size;
}

Integer fnTextWidth(const QString& Text, const TFontInfo& Font, double Factor) {
    const Integer w = g_windowService ? g_windowService->textWidth(Text, Font)
                                      : estimatedTextWidth(Text, Font);
    // The fraction is cut off after the factor is applied: a width of 15 with factor 1.5 gives 22.
    return Integer(std::trunc(w * Factor));
}

// ---------------------------------------------------------------------------------------------
// Numbers, dates and colours
// ---------------------------------------------------------------------------------------------

QString fnIntToComma(Integer Value) {
    // Widened first, because the smallest 32-bit value has no positive counterpart in 32 bits.
    const qint64 v = Value;
    QString digits = QString::number(v < 0 ? -v : v);
    // Works from the right, so the positions still to come do not move: "1234567" becomes
    // "1234,567", then "1,234,567". Stopping at 0 keeps "123" free of a leading comma.
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

double fnPower(double Exponent, double Base) {
    // Zero has no logarithm, so it is answered here, with 0 for any exponent. The formula below
    // needs a positive Base. Note the parameter order: the exponent comes first.
    if (Base == 0) return 0;
    return std::exp(Exponent * std::log(Base));
}

// Rounds toward minus infinity at a decimal place: Position 1 keeps whole numbers, 2 one decimal,
// 0 tens. 1.239 at Position 3 becomes 123.9, then 123, then 1.23.
double fnRoundDown(Word Position, double Value) {
    const double scale = std::pow(10.0, int(Position) - 1);
    const double v = Value * scale;
    // The small addition lifts products that binary fractions left just under a whole number. It
    // also serves the negative branch: -5 becomes -4.999999, cut to -4, less 1 gives -5 again,
    // while -5.3 gives -6.
    const double w = v + 0.000001;
    double r = 0;
    if (v > 0) r = std::trunc(w);
    else if (v < 0) r = std::trunc(w) - 1;
    return r * std::pow(10.0, 1 - int(Position));
}

// Accepts "-" and "." as date separators besides the configured one by replacing them before
// parsing. Text that is no date gives 0.
TDateTime fnTextToDate(const QString& Text) {
    QString text = Text;
    text.replace(QLatin1Char('-'), FormatSettings.DateSeparator);
    text.replace(QLatin1Char('.'), FormatSettings.DateSeparator);
    TDateTime out = 0;
    if (!TryStrToDateTime(text, out, FormatSettings)) return 0;
    return out;
}

// Replaces a colour by the average of its parts: pure red, 255 + 0 + 0, gives 85 in all three
// bytes, 0x555555. Red is the lowest byte.
TColor fnGrayColor(TColor Color) {
    if (Color == 0xFFFFFF || Color == 0) return Color;
    const int r = Color & 0xFF;
    const int g = (Color >> 8) & 0xFF;
    const int b = (Color >> 16) & 0xFF;
    // Halves go to the even neighbour, as the run-time's rounding does.
    const int saved = std::fegetround();
    // nearbyint follows the thread's rounding mode, so the mode is set for this one call and put
    // back for the code that runs after it.
    std::fesetround(FE_TONEAREST);
    const int avg = int(std::nearbyint((r + g + b) / 3.0));
    std::fesetround(saved);
    return TColor(avg * 0x010101);
}

void pcMulAddWord(Word& Result, Word A, Word B, Word C) {
    // Cannot wrap: even 65535 * 65535 + 65535 stays below 2^32, so the range check sees the true
    // value. Result is left untouched when it throws.
    const std::uint32_t v = std::uint32_t(A) * C + B;
    if (v > 0xFFFF) throw std::range_error("pcMulAddWord: result out of range");
    Result = Word(v);
}

// Bits are numbered from 1: N = 3 sets the value 4. Numbers outside 1 to 24 are ignored, while
// fnGetBitFlag reads up to 32.
void pcSetBitFlag(Integer& Flags, Integer N) {
    if (N >= 1 && N <= 24) Flags |= Integer(1u << (N - 1));
}

Integer fnGetBitFlag(Integer Flags, Integer N) {
    if (N < 1 || N > 32) return 0;
    // Shifted as unsigned, so that reading bit 32 does not depend on how a negative number is
    // shifted.
    return Integer((std::uint32_t(Flags) >> (N - 1)) & 1u);
}

// ---------------------------------------------------------------------------------------------
// Variants
// ---------------------------------------------------------------------------------------------

bool fnVarIsEmpty(const QVariant& V) {
    if (!V.isValid() || V.isNull()) return true;
    switch (V.metaType().id()) {
    case QMetaType::QString: return V.toString().isEmpty();
    case QMetaType::QByteArray: return V.toByteArray().isEmpty();
    case QMetaType::QChar: return V.toChar().isNull();
    // Numbers, false and dates are never empty, so a 0 does not give way to a default in
    // fnVarToStrDef.
    default: return false;
    }
}

QString fnVarToStrDef(const QVariant& V, const QString& Default) {
    if (fnVarIsEmpty(V)) return Default;
    return variantText(V);
}

// Converts by way of the text, not numerically: a variant holding 2.5 has the text "2.5", which is
// no integer, and gives Default rather than 2. Null and empty variants give Default as well.
Integer fnVarToIntDef(const QVariant& V, Integer Default) {
    const QString text = variantText(V);
    if (text.isEmpty()) return Default;
    int start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' ')) ++start;
    bool ok = false;
    const int v = text.mid(start).toInt(&ok);
    return ok ? v : Default;
}

Currency fnVarToCurrDef(const QVariant& V, Currency Default) {
    const QString text = variantText(V);
    if (text.isEmpty()) return Default;
    Currency out;
    if (!Currency::tryParse(text, out)) return Default;
    return out;
}

double fnVarToFloatDef(const QVariant& V, double Default) {
    const QString text = variantText(V);
    if (text.isEmpty()) return Default;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : Default;
}
