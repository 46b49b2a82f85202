// Version texts: "11.1.0", "12.0.0.3" and their comparison.
#include "core/uAccFunction2.h"

#include <QRegularExpression>

namespace {

// A part as the run-time's integer conversion reads it: leading blanks allowed, the rest must be
// a 32-bit integer, anything else is 0.
qint64 partValue(const QString& part) {
    int start = 0;
    while (start < part.size() && part.at(start) == QLatin1Char(' ')) ++start;
    bool ok = false;
    const int v = part.mid(start).toInt(&ok);
    return ok ? v : 0;
}

std::uint32_t toUnsigned(qint64 v) {
    if (v < 0) throw std::range_error("version part out of range");
    return static_cast<std::uint32_t>(v);
}

std::uint32_t versionKey(const TVersionRec& r) {
    // The parts are not masked: a minor above 255 carries into the major, and a key that needs
    // more than 32 bits is an overflow, as the original's checked arithmetic raises it.
    const std::uint64_t limit = 0xFFFFFFFFull;
    std::uint64_t k = std::uint64_t(r.Major) * 256u;
    if (k > limit) throw std::overflow_error("version key overflow");
    k += r.Minor;
    if (k > limit) throw std::overflow_error("version key overflow");
    k *= 256u;
    if (k > limit) throw std::overflow_error("version key overflow");
    k += r.Revision;
    if (k > limit) throw std::overflow_error("version key overflow");
    return static_cast<std::uint32_t>(k);
}

} // namespace

void StrToVersionRec(const QString& Text, TVersionRec& Rec) {
    Rec.Major = Rec.Minor = Rec.Revision = Rec.Build = 0;
    Rec.StringVersion = QStringLiteral("0.0.0.0");

    // Every dot becomes a line break, and the text is read as lines (a trailing empty line does
    // not count, as a string list reads it).
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString lines = Text;
    lines.replace(QLatin1Char('.'), QLatin1Char('\n'));
    QStringList parts = lines.split(lineBreak);
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();

    std::uint32_t* fields[] = {&Rec.Major, &Rec.Minor, &Rec.Revision, &Rec.Build};
    for (int i = 0; i < parts.size() && i < 4; ++i) *fields[i] = toUnsigned(partValue(parts.at(i)));
    Rec.StringVersion = Text;
}

bool VersionRecIsGreater(const TVersionRec& A, const TVersionRec& B) {
    return versionKey(A) > versionKey(B);
}

bool VersionRecIsLess(const TVersionRec& A, const TVersionRec& B) {
    return versionKey(A) < versionKey(B);
}

bool fnIsNewVersion(const QString& A, const QString& B) {
    TVersionRec a, b;
    StrToVersionRec(A, a);
    StrToVersionRec(B, b);
    return VersionRecIsGreater(a, b);
}

bool fnIsVersionOrLater(const QString& A, const QString& B) {
    TVersionRec a, b;
    StrToVersionRec(A, a);
    StrToVersionRec(B, b);
    return !VersionRecIsLess(a, b);
}
