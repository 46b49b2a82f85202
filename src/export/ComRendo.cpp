#include "export/ComRendo.h"

#include <array>
#include <tuple>

#include "export/ComDataExp.h"

// ---------------------------------------------------------------------------------------------
// Installed product version check
// ---------------------------------------------------------------------------------------------

namespace {

using VersionKey = std::array<qint64, 3>;

// Major, minor and revision. Compared as numbers, not as a "%.2d%.2d%.2d" text: that text lets
// a part of 100 or more spill into the next one (16.100.0 would pass 17.0.0), and a version
// with a build number must not read as 0.0.0.
VersionKey versionKey(const QString& AText) {
    ComDataExp::TMojiBunkatu parts;
    parts.setDelimiter(QLatin1Char('.'));
    parts.Execute(AText);
    VersionKey key{0, 0, 0};
    if (parts.ItemCount() > 4) return key;
    for (int i = 0; i < 3 && i < parts.ItemCount(); ++i) {
        const QString piece = parts.ItemGetter(i);
        bool ok = !piece.isEmpty();
        for (QChar c : piece) ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const qint64 n = ok && piece.size() <= 9 ? piece.toLongLong() : 0;
        key[std::size_t(i)] = n;
    }
    return key;
}

} // namespace

bool fnCheckVersion(const QString& AVersion, const QString& APermitVersion) {
    const VersionKey installed = versionKey(AVersion);
    const VersionKey permit = versionKey(APermitVersion);
    return installed[0] > 0 && installed >= permit;
}

QString fnVersionRefusalText(const QString& AAppTitle, const QString& APermitVersion) {
    return QStringLiteral("このアプリケーションはインストールされている「") + AAppTitle +
           QStringLiteral("」のバージョンに対応していません。") + QStringLiteral("\r") +
           QStringLiteral("バージョン:") + APermitVersion +
           QStringLiteral("以降をインストールしてください。") + QStringLiteral("\r\r") +
           QStringLiteral("アプリケーションを強制終了します。");
}

// ---------------------------------------------------------------------------------------------
// End of the version check block
// ---------------------------------------------------------------------------------------------
