// Help pages: where a page lies by its name and the product kind, and names that open nothing.
#include <gtest/gtest.h>

#include <QDir>

#include "controls/z5HtmlHelp.h"

namespace {

TEST(z5HtmlHelp, PagePathsAndRefusedNames) {
    // The help folder and the product kind are globals shared with other tests, so both are saved
    // here and put back at the end.
    const QString savedHelp = SysDef.HELP;
    const Byte savedKind = ProductKind;
    SysDef.HELP = QStringLiteral("/opt/ovren/help");
    QStringList opened;
    // The replacement only records the path, so no viewer starts during the test.
    const THelpOpenFunc old = SetHelpOpener([&](const QString& p) {
        opened.append(p);
        return true;
    });
    // The start pages lie in the help folder itself, other pages in a subfolder chosen by kind:
    // "jvw.files" for 0 and 2, "zuyjvw.files" for 3. An empty path means nothing may be opened, as
    // for kind 4, an empty name or one with a separator.
    struct { Byte kind; QString page; QString path; } cases[] = {
        {0, QStringLiteral("jvw.html"), QStringLiteral("/opt/ovren/help/jvw.html")},
        {3, QStringLiteral("zuyjvw.html"), QStringLiteral("/opt/ovren/help/zuyjvw.html")},
        {0, QStringLiteral("datasentaku.html"), QStringLiteral("/opt/ovren/help/jvw.files/datasentaku.html")},
        {2, QStringLiteral("tusin.html"), QStringLiteral("/opt/ovren/help/jvw.files/tusin.html")},
        {3, QStringLiteral("tusin.html"), QStringLiteral("/opt/ovren/help/zuyjvw.files/tusin.html")},
        {4, QStringLiteral("jvw.html"), QString()},
        {0, QString(), QString()},
        {0, QStringLiteral("../secret.html"), QString()},
        {0, QStringLiteral("sub/page.html"), QString()},
        {0, QStringLiteral("..\\page.html"), QString()},
        {0, QStringLiteral("/etc/passwd"), QString()},
    };
    for (const auto& c : cases) {
        ProductKind = c.kind;
        opened.clear();
        // The result is 0 for refused names too, so only the recorded list shows whether a page
        // was opened.
        EXPECT_EQ(0, OpenHtmlHelp(c.page));
        EXPECT_EQ(c.path.isEmpty() ? QStringList() : QStringList{c.path}, opened)
            << c.page.toStdString() << " kind " << int(c.kind);
    }
    SetHelpOpener(old);
    SysDef.HELP = savedHelp;
    ProductKind = savedKind;
}

} // namespace
