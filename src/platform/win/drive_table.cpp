/*
 * Maps drive-letter paths to local folders through an ini file in the settings root. No function
 * here keeps the table between calls; each builds its own IniFile from the same path. Resolving
 * checks the path's form, looks up its letter and joins the remaining parts beneath the folder
 * found.
 */
#include "platform/win/drive_table.h"

#include <QDir>
#include <QStringList>

#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

namespace platform {

bool isDrivePath(const QString& path) {
    if (path.size() < 2 || path.at(1) != QLatin1Char(':')) return false;
    const QChar letter = path.at(0);
    // isLetter alone would also accept a letter such as "é"; the bound of 128 leaves A to Z in
    // either case.
    if (!(letter.isLetter() && letter.unicode() < 128)) return false;
    // "S:" and "S:/x" pass but "S:x" does not, so resolveDrivePath hands that one back unchanged.
    return path.size() == 2 || path.at(2) == QLatin1Char('/') || path.at(2) == QLatin1Char('\\');
}

QString driveFolder(QChar letter) {
    const QString root = settingsRoot();
    if (root.isEmpty()) return QString();
    const IniFile table(QDir(root).filePath(QString::fromLatin1(kDriveTableFile)));
    // The trimming below stops at one character, so a folder of "/" is not cut down to the empty
    // string that means no folder.
    QString folder = table.readString(QStringLiteral("Drives"), QString(letter.toUpper()), QString());
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

QStringList driveLetters() {
    const QString root = settingsRoot();
    if (root.isEmpty()) return {};
    const IniFile table(QDir(root).filePath(QString::fromLatin1(kDriveTableFile)));
    QStringList letters;
    for (const QString& key : table.readSection(QStringLiteral("Drives"))) {
        // Keys "s" and "S" both become "S" and are listed once; longer keys are skipped.
        const QString letter = key.trimmed().toUpper();
        if (letter.size() == 1 && letter.at(0) >= QLatin1Char('A') && letter.at(0) <= QLatin1Char('Z') &&
            !letters.contains(letter))
            letters.append(letter);
    }
    letters.sort();
    return letters;
}

bool setDriveFolder(QChar letter, const QString& folder) {
    const QChar upper = letter.toUpper();
    const QString root = settingsRoot();
    if (root.isEmpty() || upper < QLatin1Char('A') || upper > QLatin1Char('Z')) return false;
    QDir().mkpath(root); // check-sources: outside data roots
    IniFile table(QDir(root).filePath(QString::fromLatin1(kDriveTableFile)));
    table.writeString(QStringLiteral("Drives"), QString(upper), folder);
    return table.updateFile();
}

QString resolveDrivePath(const QString& path) {
    if (!isDrivePath(path)) return path;
    const QString folder = driveFolder(path.at(0));
    if (folder.isEmpty()) return QString();
    QString rest = path.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Refused wherever it stands: even "S:/a/../b", which would stay inside the folder, gives
        // an empty result.
        if (part == QLatin1String("..")) return QString();
        if (part != QLatin1String(".")) parts.append(part);
    }
    return parts.isEmpty() ? folder : folder + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace platform
