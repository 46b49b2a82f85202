// The preview window: paging, zoom, page jump, page orientation, margins, how it is left, and a
// document that may not be printed.
#include "PreviewTestSupport.h"

#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_yohaku.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_Edit.h"

#include <QApplication>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace previewtest;


TEST(Preview, PagingFollowsThePagesAndTheirOrientation)
{
    LibraryScope lib;
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    EXPECT_EQ(TotalPages, 2);
    EXPECT_EQ(form->WherePage->text(), QStringLiteral("1/2"));
    EXPECT_FALSE(lib.host.landscape());
    EXPECT_GT(form->PaperPanel->height(), form->PaperPanel->width());

    click(form->NextPage);
    EXPECT_EQ(form->WherePage->text(), QStringLiteral("2/2"));
    EXPECT_EQ(PrintPageNo, 2);
    EXPECT_TRUE(lib.host.landscape()); // page 2 is landscape: the sheet turns with it
    EXPECT_GT(form->PaperPanel->width(), form->PaperPanel->height());
    click(form->NextPage);
    EXPECT_EQ(PreviewPageNo, 2);
    click(form->PrevPage);
    EXPECT_EQ(form->WherePage->text(), QStringLiteral("1/2"));
    EXPECT_FALSE(lib.host.landscape());
    click(form->PrevPage);
    EXPECT_EQ(PreviewPageNo, 1);
    click(form->LastPage);
    EXPECT_EQ(form->WherePage->text(), QStringLiteral("2/2"));
    click(form->TopPage);
    EXPECT_EQ(form->WherePage->text(), QStringLiteral("1/2"));
    // Paging never disables a button.
    for (QToolButton* b : {form->TopPage, form->PrevPage, form->NextPage, form->LastPage}) EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(lib.messages.texts.isEmpty()) << lib.messages.texts.join(QLatin1Char('\n')).toStdString();
}

TEST(Preview, ZoomStepsWithinItsLimits)
{
    LibraryScope lib;
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    click(form->SpeedButton3);
    EXPECT_EQ(PreviewZoom, 10);
    EXPECT_EQ(form->DispZoom->text(), QStringLiteral("100%"));
    // A4 at 100 % on a 96-pixel-per-inch screen.
    ASSERT_EQ(form->logicalDpiX(), 96);
    EXPECT_EQ(form->PaperPanel->width(), 794);
    EXPECT_EQ(form->PaperPanel->height(), 1123);
    for (int i = 0; i < 12; ++i) click(form->ZoomInButton);
    EXPECT_EQ(PreviewZoom, 20);
    EXPECT_EQ(form->DispZoom->text(), QStringLiteral("200%"));
    EXPECT_EQ(form->PaperPanel->width(), 1587);
    for (int i = 0; i < 20; ++i) click(form->ZoomOutButton);
    EXPECT_EQ(PreviewZoom, 5);
    EXPECT_EQ(form->DispZoom->text(), QStringLiteral("50%"));

    // The whole sheet: the largest zoom whose sheet fits the scroll box.
    click(form->ZoomJustButton);
    const int boxW = form->ImagePaintScrollBox->width();
    const int boxH = form->ImagePaintScrollBox->height();
    auto fits = [&](int z) {
        return boxW >= qRound(96 * 210 / 25.4 * z / 10.0) + 15 && boxH >= qRound(96 * 297 / 25.4 * z / 10.0) + 15;
    };
    EXPECT_TRUE(fits(PreviewZoom));
    if (PreviewZoom < 20) {
        EXPECT_FALSE(fits(PreviewZoom + 1));
    }
}

TEST(Preview, TheFirstResizeAfterShowingFitsTheSheetAgain)
{
    // The window is fitted when it is activated, which may come before the window system gives
    // it its final size: the first resize after it is shown fits the sheet again.
    LibraryScope lib;
    PDPVDEF.Orientation = 1;
    auto form = openPreview(lib.writeDataFile(QStringLiteral("wide.tmp"), {QStringLiteral("LINE;0;0;2970;0;1;0;黒;")}));
    ASSERT_TRUE(form);
    ASSERT_TRUE(lib.host.landscape());
    const Integer before = PreviewZoom;
    form->resize(800, 600);
    EXPECT_LT(PreviewZoom, before);
    const QRect sheet(form->PaperPanel->mapTo(form->ImagePaintScrollBox, QPoint(0, 0)), form->PaperPanel->size());
    EXPECT_TRUE(form->ImagePaintScrollBox->rect().contains(sheet)) << "the sheet is cut";
    // Later resizes leave the zoom the user sees.
    click(form->ZoomInButton);
    const Integer chosen = PreviewZoom;
    form->resize(700, 500);
    EXPECT_EQ(PreviewZoom, chosen);
}

TEST(Preview, PageJumpAnswers)
{
    LibraryScope lib;
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    const struct {
        const char* answer; // nullptr: the box is cancelled
        int from;
        int to;
    } cases[] = {{"2", 1, 2}, {"abc", 2, 1}, {"0", 2, 2}, {"3", 1, 1}, {nullptr, 2, 1}, {" 2 ", 1, 2}};
    for (const auto& c : cases) {
        PreviewPageNo = PrintPageNo = c.from;
        onModal([&](QWidget* w) {
            auto* box = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("ページ指定"));
            EXPECT_EQ(box->labelText(), QStringLiteral("表示したいページ番号を入力してください"));
            EXPECT_EQ(box->textValue(), QStringLiteral("1"));
            if (!c.answer) {
                box->reject();
                return;
            }
            box->setTextValue(QString::fromLatin1(c.answer));
            box->accept();
        });
        click(form->PgJump);
        EXPECT_EQ(PreviewPageNo, c.to) << (c.answer ? c.answer : "cancel");
        EXPECT_EQ(form->WherePage->text(), QStringLiteral("%1/2").arg(PreviewPageNo));
        EXPECT_EQ(lib.host.landscape(), PreviewPageNo == 2);
    }
}

TEST(Preview, MarginsDialogSetsTheRecord)
{
    LibraryScope lib;
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    PDPVDEF.TMARGIN = 20;
    PDPVDEF.V_RATIO = 1010;
    onModal([&](QWidget* w) {
        auto* dlg = qobject_cast<Tfmyohaku*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->GroupBox3->isVisibleTo(dlg)); // the printer's paper is the document's
        EXPECT_EQ(dlg->ED_TOP->text(), QStringLiteral("20"));
        EXPECT_EQ(dlg->ED_ROW->text(), QStringLiteral("10"));
        dlg->ED_LEFT->setText(QStringLiteral("-30"));
        dlg->ED_COL->setText(QStringLiteral("-5"));
        dlg->Button1->click();
    });
    click(form->SB_MARGIN);
    EXPECT_EQ(PDPVDEF.TMARGIN, 20);
    EXPECT_EQ(PDPVDEF.LMARGIN, -30);
    EXPECT_EQ(PDPVDEF.V_RATIO, 1010);
    EXPECT_EQ(PDPVDEF.H_RATIO, 995);

    // Another paper in the printer: no spacing group, and the factors stay.
    PDPVDEF.PaperSize = 12;
    onModal([&](QWidget* w) {
        auto* dlg = qobject_cast<Tfmyohaku*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(dlg->GroupBox3->isVisibleTo(dlg));
        EXPECT_EQ(dlg->height(), 186);
        dlg->ED_TOP->setText(QStringLiteral("0"));
        dlg->Button1->click();
    });
    click(form->SB_MARGIN);
    EXPECT_EQ(PDPVDEF.TMARGIN, 0);
    EXPECT_EQ(PDPVDEF.H_RATIO, 995);
}

TEST(Preview, HowTheWindowIsLeft)
{
    const struct {
        bool reportButtons;
        int action; // 0 close button, 1 previous report, 2 next report, 3 the window's close box
        Integer result;
    } cases[] = {{false, 0, 0}, {true, 1, -1}, {true, 2, 1}, {true, 3, 0}, {false, 3, 1}};
    for (const auto& c : cases) {
        LibraryScope lib;
        PDPVDEF.DataFile = lib.twoPageFile();
        PDPVDEF.PrevPaperButton = c.reportButtons;
        PDPVDEF.NextPaperButton = c.reportButtons;
        onModal([&](QWidget* w) {
            auto* form = qobject_cast<TImageDispForm*>(w);
            ASSERT_NE(form, nullptr);
            ASSERT_EQ(form, ImageDispForm);
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            EXPECT_EQ(form->PrevPaper->isVisibleTo(form), c.reportButtons);
            switch (c.action) {
            case 0: click(form->CloseButton); break;
            case 1: click(form->PrevPaper); break;
            case 2: click(form->NextPaper); break;
            default: form->close(); break;
            }
        });
        EXPECT_EQ(StartPreview(PDPVDEF), c.result) << c.action;
        EXPECT_EQ(ImageDispForm, nullptr);
    }
}

TEST(Preview, NotPermittedOffersNoPrinting)
{
    LibraryScope lib;
    PDPVDEF.Permit = false;
    PDPVDEF.CurrentPage = false;
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->PrintButton->isEnabled());
    EXPECT_FALSE(form->PrintSetupButton->isEnabled());
    EXPECT_FALSE(form->CurrentPage->isEnabled());
    EXPECT_FALSE(form->CurrentPage->isVisibleTo(form.get()));
    form->PrintButtonClick();
    form->CurrentPageClick();
    EXPECT_TRUE(lib.host.documents().isEmpty());
}

TEST(Preview, MissingFilesAndTheLibraryNotReady)
{
    LibraryScope lib;
    PDPVDEF.DataFile = lib.file(QStringLiteral("none.tmp"));
    EXPECT_EQ(StartPreview(PDPVDEF), 0);
    ASSERT_EQ(lib.messages.texts.size(), 1);
    EXPECT_EQ(lib.messages.texts[0], QStringLiteral("<%1> が見つかりません。").arg(lib.file(QStringLiteral("none.tmp"))));

    PDPVDEF.DataFile = lib.twoPageFile();
    PDPVDEF.FormFile = lib.file(QStringLiteral("gone.dfr"));
    EXPECT_EQ(StartPreview(PDPVDEF), 0);
    ASSERT_EQ(lib.messages.texts.size(), 2);
    EXPECT_TRUE(lib.messages.texts[1].contains(QStringLiteral("gone.dfr")));

    LibraryReady = false;
    PDPVDEF.FormFile = QString();
    EXPECT_EQ(StartPreview(PDPVDEF), 0);
    EXPECT_EQ(lib.messages.texts.size(), 2);
}

TEST(Preview, RecordOfItsOwnIsCopiedAndNormalised)
{
    LibraryScope lib;
    TPDPVDEF own{};
    own.DataFile = lib.twoPageFile();
    own.Title = QStringLiteral("自分の帳票");
    own.Zoom = 25;
    own.Copies = 100;
    own.PaperName = QStringLiteral("A4");
    own.PaperLength = 2970;
    own.PaperWidth = 2100;
    own.Permit = true;
    own.PRINTERNUM = -1;
    std::unique_ptr<TImageDispForm> form(PreparePreview(own));
    ASSERT_TRUE(form);
    EXPECT_EQ(PDPVDEF.DataFile.str(), own.DataFile.str());
    EXPECT_EQ(PDPVDEF.Zoom, 10);
    EXPECT_EQ(PDPVDEF.Copies, 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("自分の帳票"));
    EXPECT_NE(PDPVDEF.PaperSize, 0); // found by name in the printer's papers
}

// Dark pixels the preview's paint box shows.
int inkOf(QWidget* box)
{
    const QImage shot = box->grab().toImage();
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ink += qGray(shot.pixel(x, y)) < 64;
    return ink;
}

TEST(Preview, DataFileGoneWhilePaintingIsToldOnceAfterThePaintAndLaterPagesStillPaint)
{
    LibraryScope lib;
    const QString data = lib.twoPageFile();
    const QByteArray content = [&] {
        QFile f(data);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto form = openPreview(data);
    ASSERT_TRUE(form);
    ASSERT_GT(inkOf(form->ImagePaintBox), 0);
    QFile::remove(data);
    form->ImagePaintBox->repaint();
    form->ImagePaintBox->repaint();
    // Never from inside the paint: the box comes once the paint is over.
    EXPECT_TRUE(lib.messages.texts.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(lib.messages.texts.size(), 1);
    EXPECT_EQ(lib.messages.texts[0], QStringLiteral("\"%1\"が見つかりません。").arg(data));
    EXPECT_FALSE(PaintBusy);

    // The file is back: the same window and a new one paint it again.
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    EXPECT_GT(inkOf(form->ImagePaintBox), 0);
    form.reset();
    auto again = openPreview(data);
    ASSERT_TRUE(again);
    EXPECT_GT(inkOf(again->ImagePaintBox), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(lib.messages.texts.size(), 1);
}

TEST(Preview, DraggingTheSheetScrollsIt)
{
    LibraryScope lib;
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    for (int i = 0; i < 12; ++i) click(form->ZoomInButton);
    QScrollBar* h = form->ImagePaintScrollBox->horizontalScrollBar();
    QScrollBar* v = form->ImagePaintScrollBox->verticalScrollBar();
    ASSERT_GT(h->maximum(), 100);
    ASSERT_GT(v->maximum(), 100);
    h->setValue(60);
    v->setValue(60);
    QWidget* box = form->ImagePaintBox;
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, box->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton);
    EXPECT_EQ(box->cursor().shape(), Qt::SizeAllCursor);
    send(QEvent::MouseMove, QPoint(260, 280), Qt::LeftButton);
    EXPECT_EQ(h->value(), 100);
    EXPECT_EQ(v->value(), 80);
    send(QEvent::MouseMove, QPoint(400, 400), Qt::LeftButton); // never below 0
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
    send(QEvent::MouseButtonRelease, QPoint(400, 400), Qt::NoButton);
    EXPECT_NE(box->cursor().shape(), Qt::SizeAllCursor);
}

TEST(Preview, TheSheetShowsThePageAtItsMargins)
{
    LibraryScope lib;
    PDPVDEF.TMARGIN = 100; // 10 mm further down
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    click(form->SpeedButton3);
    const QImage sheet = form->ImagePaintBox->grab().toImage();
    // The rule of page 1 runs from 20 mm to 180 mm at 30 mm from the page origin.
    int ruleRow = -1, ruleLength = 0;
    for (int y = 0; y < sheet.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < sheet.width(); ++x)
            if (qGray(sheet.pixel(x, y)) < 96) ++dark;
        if (dark > ruleLength) {
            ruleLength = dark;
            ruleRow = y;
        }
    }
    const double scale = 96 / 254.0;
    EXPECT_NEAR(ruleLength, 1600 * scale, 4);
    EXPECT_NEAR(ruleRow, (TopOffset + 300) * scale, 2);
    EXPECT_EQ(TopOffset, 100 - 10 * qRound((297 - lib.host.vertSizeMM()) / 2.0));
}

TEST(Preview, TheFormLiesUnderEveryPage)
{
    LibraryScope lib;
    const QString form = lib.file(QStringLiteral("one.dfr"));
    {
        QFile f(form);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("LINE;100;1000;2000;1000;5;0;赤;\r\n");
    }
    auto redRows = [](const QImage& sheet) {
        int rows = 0;
        for (int y = 0; y < sheet.height(); ++y) {
            const QColor c = sheet.pixelColor(sheet.width() / 2, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++rows;
        }
        return rows;
    };
    for (const bool formPrint : {true, false}) {
        PDPVDEF.FormFile = form;
        PDPVDEF.FORMPRINT = formPrint;
        auto win = openPreview(lib.twoPageFile());
        ASSERT_TRUE(win);
        // A one-page form serves both data pages; unprinted, it shows in light grey.
        for (int page = 1; page <= 2; ++page) {
            if (page == 2) click(win->NextPage);
            const QImage sheet = win->ImagePaintBox->grab().toImage();
            if (formPrint) EXPECT_GT(redRows(sheet), 0) << page;
            else EXPECT_EQ(redRows(sheet), 0) << page;
        }
    }
}

TEST(Preview, TheComponentsDocumentIsShownAndItsCloseIsReported)
{
    LibraryScope lib;
    TDrafton job;
    job.SetTitle(QStringLiteral("データリスト"));
    job.SetDataFile(lib.file(QStringLiteral("list.tmp")));
    job.SetNextPaperButton(true);
    ASSERT_TRUE(job.BeginDoc(true));
    job.NText(200, 200, QStringLiteral("一頁目"), QStringLiteral("ＭＳ 明朝"), 12, QString(), QStringLiteral("黒"),
              QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
    job.Ejectpage();
    job.NText(200, 200, QStringLiteral("二頁目"), QStringLiteral("ＭＳ 明朝"), 12, QString(), QStringLiteral("黒"),
              QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
    job.EndDoc();
    const QString data = job.DataFile();
    QString shown;
    onModal([&](QWidget* w) {
        auto* form = qobject_cast<TImageDispForm*>(w);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        shown = form->windowTitle() + QLatin1Char(' ') + form->WherePage->text();
        EXPECT_FALSE(form->PrevPaper->isEnabled());
        click(form->NextPaper);
    });
    EXPECT_TRUE(job.Preview());
    EXPECT_EQ(job.PreviewCloseNum(), 1);
    EXPECT_EQ(shown, QStringLiteral("データリスト 1/2"));
    EXPECT_FALSE(QFileInfo::exists(data)); // handed over and removed
}
