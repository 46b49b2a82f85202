#pragma once
// Opening a document (a help page, a saved file) with the desktop's default program, as the
// shell's "open" verb does on Windows.
#include <QString>

namespace platform {

// Starts "xdg-open" with the document's absolute path as its only argument, without waiting.
// False (with `error`) when the document does not exist or the opener cannot be started.
bool openDocument(const QString& path, QString* error = nullptr);

} // namespace platform
