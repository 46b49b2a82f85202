/*
 * Turns a help page name into a file path and hands it to an opener. HtmlHelpPath rejects
 * unsuitable names by returning an empty path, and OpenHtmlHelp stops on that. A function set
 * through SetHelpOpener takes precedence over the platform call.
 */
#include "controls/z5HtmlHelp.h"

#include <QDir>
#include <QStringList>

#include "platform/win/open_document.h"

namespace {

// A local static is built on first use, so the order of static initialisation does not matter.
THelpOpenFunc& opener() {
    static THelpOpenFunc f;
    return f;
}

const QStringList& topPages() {
    static const QStringList pages{QStringLiteral("jvw.html"), QStringLiteral("pxdjvw.html"),
                                   QStringLiteral("mkfjvw.html"), QStringLiteral("zuyjvw.html")};
    return pages;
}

// A page name names a file of the help folder and nothing else.
bool isPlainFileName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && !name.contains(QLatin1String(".."));
}

} // namespace

THelpOpenFunc SetHelpOpener(THelpOpenFunc AFunc) {
    THelpOpenFunc old = std::move(opener());
    opener() = std::move(AFunc);
    return old;
}

QString HtmlHelpPath(const QString& APage) {
    if (APage.isEmpty() || !isPlainFileName(APage) || ProductKind > 3) return QString();
    const QDir help(SysDef.HELP); // check-sources: names only
    // The match is case-sensitive: "JVW.html" is not a top page and is looked up in the page
    // folder.
    if (topPages().contains(APage)) return help.filePath(APage);
    const QString folder =
        ProductKind == 3 ? QStringLiteral("zuyjvw.files") : QStringLiteral("jvw.files");
    return QDir(help.filePath(folder)).filePath(APage);
}

Integer OpenHtmlHelp(const QString& APage) {
    const QString path = HtmlHelpPath(APage);
    if (path.isEmpty()) return 0;
    if (opener())
        opener()(path);
    else
        platform::openDocument(path);
    return 0;
}
