#pragma once
// Help pages: HTML files in the help folder (SysDef.HELP), opened in the user's browser.
#include <QString>

#include <functional>

#include "core/uAccRecord.h"

// Opens the page; always 0. The four top pages lie in the help folder itself, every other page in
// the product kind's page folder ("jvw.files", or "zuyjvw.files" for kind 3). An empty name, a
// product kind above 3 and a name that is not a plain file name (a path separator or "..") open
// nothing. Failures of the opener are not reported.
Integer OpenHtmlHelp(const QString& APage);
// The path OpenHtmlHelp opens for a page; empty when it opens nothing.
QString HtmlHelpPath(const QString& APage);

// What opens a document (platform::openDocument by default); tests replace it. Returns the one
// it replaced; an empty function restores the default.
using THelpOpenFunc = std::function<bool(const QString& APath)>;
THelpOpenFunc SetHelpOpener(THelpOpenFunc AFunc);
