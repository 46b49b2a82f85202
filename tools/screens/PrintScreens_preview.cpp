// Screens of the print preview: the margins dialog (with and without the spacing group) and the
// preview window showing a small two-page list.
#include "Screens.h"

#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_yohaku.h"
#include "print/PrintLibrary.h"

#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

using namespace screens;

QImage yohakuFull(ScreenContext&)
{
    Tfmyohaku dlg;
    dlg.SetTOPMargin(20);
    dlg.SetLEFTMargin(-10);
    dlg.SetTATEHOSEI(1005);
    dlg.SetYOKOHOSEI(1000);
    // Tall enough for all groups; yohakuMarginsOnly, which hides GroupBox3, takes 220 instead.
    dlg.SetHeight(320);
    return grabWindow(&dlg);
}

QImage yohakuMarginsOnly(ScreenContext&)
{
    Tfmyohaku dlg;
    dlg.GroupBox3->hide();
    dlg.SetHeight(220);
    return grabWindow(&dlg);
}

// A list of data sets as the data-list print lays it out: a title, a ruled table, two pages.
QString writeDemoList(const QString& folder)
{
    TDraftonHeader h;
    h.Path = folder;
    h.Date = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    h.Title = QStringLiteral("印刷プレビュー");
    h.FormPrint = false;
    QStringList lines = DraftonHeaderLines(h);
    const QStringList names{QStringLiteral("株式会社デモ商事"), QStringLiteral("有限会社みどり工房"),
                            QStringLiteral("医療法人さくら会"), QStringLiteral("合同会社北斗システム"),
                            QStringLiteral("株式会社東西運輸"), QStringLiteral("一般社団法人青葉協会")};
    // Counts on across the pages: page 1 takes rows 0 to 2 and page 2 rows 3 to 5, which uses up
    // the six names exactly. More pages or more rows a page need more names, or names[row] runs
    // past the end.
    int row = 0;
    for (int page = 1; page <= 2; ++page) {
        // The E; record stands between pages only, so two pages get one and none follows the last.
        if (page > 1) lines << QStringLiteral("E;");
        // The page total in "%1/2" is fixed text and has to follow the loop's limit.
        lines << QStringLiteral("TEXT;1050;150;データリスト;ＭＳ ゴシック;16;B;黒;1;CENTER;0;0;")
              << QStringLiteral("TEXT;1900;250;%1/2 頁;ＭＳ 明朝;9;;黒;1;RIGHT;0;0;").arg(page)
              << QStringLiteral("FRECT;200;300;1900;360;薄網掛;0;")
              << QStringLiteral("BOX;200;300;1900;1500;3;0;黒;白;1;")
              << QStringLiteral("TEXT;230;315;No.;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;")
              << QStringLiteral("TEXT;400;315;会社名;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;")
              << QStringLiteral("TEXT;1450;315;決算期;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;")
              << QStringLiteral("LINE;370;300;370;1500;1;0;黒;")
              << QStringLiteral("LINE;1420;300;1420;1500;1;0;黒;");
        for (int i = 0; i < 3; ++i, ++row) {
            // The first row starts at 360, where the shaded heading band ends, and the next ones
            // at 420 and 480. Each row's texts sit 15 below its line, so at 375, 435 and 495.
            const int y = 360 + i * 60;
            // One arg call fills both %1 places, giving the line the same height at either end.
            // The number below is padded to four digits, so row 0 prints as 0001 and row 5 as
            // 0006.
            lines << QStringLiteral("LINE;200;%1;1900;%1;1;0;黒;").arg(y)
                  << QStringLiteral("TEXT;230;%1;%2;ＭＳ 明朝;10;;黒;1;LEFT;0;0;").arg(y + 15).arg(row + 1, 4, 10, QLatin1Char('0'))
                  << QStringLiteral("TEXT;400;%1;%2;ＭＳ 明朝;10;;黒;1;LEFT;0;0;").arg(y + 15).arg(names[row])
                  << QStringLiteral("TEXT;1450;%1;令和6年3月期;ＭＳ 明朝;10;;黒;1;LEFT;0;0;").arg(y + 15);
        }
    }
    const QString path = folder + QStringLiteral("/demo-list.tmp");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write the demo list");
    // join puts CR LF between the lines only, so the last one gets its own. The file is closed
    // when f goes out of scope on return, before the preview is prepared from the path.
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return path;
}

QImage previewWindow(ScreenContext&)
{
    // Installs the library only if no earlier step did. The flag is tested again afterwards
    // because it is what tells whether the start succeeded.
    if (!LibraryReady) InstallPrintLibrary();
    if (!LibraryReady) throw std::runtime_error("the print library did not start");
    // Declared before form, so the folder with the list is removed only after the preview window
    // is destroyed.
    QTemporaryDir dir;
    // A fresh job record, as the print-job component hands over: the screens before this one
    // leave theirs (a saved preview without net colours makes the heading band black).
    InitPDPVDEF(PDPVDEF);
    PDPVDEF.DataFile = writeDemoList(dir.path());
    PDPVDEF.FormFile = QString();
    PDPVDEF.Title = QStringLiteral("印刷プレビュー");
    PDPVDEF.Permit = true;
    // The unique_ptr takes ownership of the returned form and deletes it on every way out; a null
    // result is treated as a failed opening.
    std::unique_ptr<TImageDispForm> form(PreparePreview(PDPVDEF));
    if (!form) throw std::runtime_error("the preview did not open");
    form->resize(1024, 738);
    form->show();
    form->activateWindow();
    // The window is sized, shown and activated first, then given time to settle, so that the grab
    // finds it at 1024 by 738.
    settle();
    return grabWindow(form.get());
}

} // namespace

void registerPrintPreviewScreens(ScreenRegistry& registry)
{
    registry.add(QStringLiteral("print-yohaku"), yohakuFull);
    registry.add(QStringLiteral("print-yohaku-marginsonly"), yohakuMarginsOnly);
    registry.add(QStringLiteral("print-preview"), previewWindow);
}
