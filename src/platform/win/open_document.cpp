#include "platform/win/open_document.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

bool openDocument(const QString& path, QString* error) {
    const QFileInfo document(path); // check-sources: outside data roots
    if (path.isEmpty() || !document.exists()) {
        if (error)
            *error = QStringLiteral("document not found: %1").arg(path);
        return false;
    }
    // The absolute path keeps a name that begins with '-' from reading as an option.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {document.absoluteFilePath()})) { // check-sources: outside data roots
        if (error)
            *error = QStringLiteral("cannot start xdg-open for %1").arg(path);
        return false;
    }
    return true;
}

} // namespace platform
