// Saved previews: the rewritten data file and its copied files, a save and open round trip with
// the way back, and a file that is not a print data file.
#include "PreviewTestSupport.h"

#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Record.h"

#include "platform/codec/codec.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace previewtest;

namespace {

void touch(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SavedPreview, RecordsNameTheCopiesOfTheSet)
{
    LibraryScope lib;
    QDir(lib.dir.path()).mkpath(QStringLiteral("src"));
    QDir(lib.dir.path()).mkpath(QStringLiteral("out"));
    const QString src = lib.file(QStringLiteral("src"));
    touch(src + QStringLiteral("/a.dfr"), "form a");
    touch(src + QStringLiteral("/b.dfr"), "form b");
    touch(src + QStringLiteral("/logo.bmp"), "BMP");
    const QString D = lib.file(QStringLiteral("out"));
    const QStringList source{
        QStringLiteral("*DRAFTONX*"),
        QStringLiteral("*FORMFILE=/old/form.dfr"),
        QStringLiteral("*FORMFILE=/second/stays.dfr"),
        QStringLiteral("FORM;%1/a.dfr;TRUE;10;20;").arg(src),
        QStringLiteral("TEXT;1;2;FORM;ＭＳ 明朝;10;;黒;1;LEFT;0;0;"),
        QStringLiteral("FORM;%1/b.dfr;FALSE;x;5;").arg(src),
        // A picture named the Windows way keeps only its file name in the set.
        QStringLiteral("IMAGE;100;200;600;500;%1/logo.bmp;1;").arg(src),
        QStringLiteral("IMAGE;1;2;3;4;C:\\img\\photo.jpg;0;"),
        QStringLiteral("CHART;chart.wmf;10;20;30;40;0;"),
        QStringLiteral("CHART;chart.wmf;50;60;70;80;1;"),
    };
    QStringList failures;
    const QStringList out = RewriteSavedPreview(source, D, QStringLiteral("report"), true, &failures);
    ASSERT_EQ(out.size(), source.size());
    EXPECT_EQ(out[1], QStringLiteral("*FORMFILE=%1/report.dfr").arg(D));
    EXPECT_EQ(out[2], source[2]);
    EXPECT_EQ(out[3], QStringLiteral("FORM;%1/report_FORMAT-1.dfr;TRUE;10;20;").arg(D));
    EXPECT_EQ(out[4], source[4]);
    EXPECT_EQ(out[5], QStringLiteral("FORM;%1/report_FORMAT-2.dfr;FALSE;0;5;").arg(D));
    EXPECT_EQ(out[6], QStringLiteral("IMAGE;100;200;600;500;%1/report_logo.bmp;0;").arg(D));
    EXPECT_EQ(out[7], QStringLiteral("IMAGE;1;2;3;4;%1/report_photo.jpg;0;").arg(D));
    EXPECT_EQ(out[8], QStringLiteral("IMAGE;10;20;30;40;%1/report_CHART.WMF;0;").arg(D));
    EXPECT_EQ(out[9], source[9]); // only the first chart becomes a picture
    EXPECT_EQ(bytes(D + QStringLiteral("/report_FORMAT-1.dfr")), QByteArray("form a"));
    EXPECT_EQ(bytes(D + QStringLiteral("/report_FORMAT-2.dfr")), QByteArray("form b"));
    EXPECT_EQ(bytes(D + QStringLiteral("/report_logo.bmp")), QByteArray("BMP"));
    // A missing picture is not copied, but noted; the chart holder is empty: no picture written.
    EXPECT_FALSE(QFileInfo::exists(D + QStringLiteral("/report_photo.jpg")));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("photo.jpg"))) << failures[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(D + QStringLiteral("/report_CHART.WMF")));

    const QStringList noForm = RewriteSavedPreview(source, D, QStringLiteral("r2"), false);
    EXPECT_EQ(noForm[1], QStringLiteral("*FORMFILE="));
}

TEST(SavedPreview, ASetWithAFailedCopyIsReportedAndGetsNoIndex)
{
    LibraryScope lib;
    PDPVDEF.DataFile = lib.writeDataFile(QStringLiteral("list.tmp"),
                                         {QStringLiteral("IMAGE;1;2;3;4;%1;0;").arg(lib.file(QStringLiteral("gone.bmp")))});
    PDPVDEF.Title = QStringLiteral("list");
    std::unique_ptr<TImageDispForm> win(PreparePreview(PDPVDEF));
    ASSERT_TRUE(win);
    const QString saved = lib.file(QStringLiteral("kept.dpv"));
    onModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->selectFile(saved);
        static_cast<QDialog*>(dlg)->accept();
    });
    win->ImageSave_Click();
    EXPECT_FALSE(PaintBusy);
    EXPECT_FALSE(QFileInfo::exists(saved));
    ASSERT_EQ(lib.messages.texts.size(), 1);
    EXPECT_TRUE(lib.messages.texts[0].startsWith(QStringLiteral("印刷プレビューを保存できませんでした。")));
    EXPECT_TRUE(lib.messages.texts[0].contains(QStringLiteral("gone.bmp")));
}

TEST(SavedPreview, SaveOpenAndBack)
{
    LibraryScope lib;
    // A form file in Shift-JIS stays in Shift-JIS in the set.
    const QString form = lib.file(QStringLiteral("list.dfr"));
    touch(form, platform::codec::toCp932(QStringLiteral("TEXT;100;100;表;ＭＳ 明朝;10;;黒;1;LEFT;0;0;\r\n")));
    const QString data = lib.writeDataFile(QStringLiteral("list.tmp"),
                                           {QStringLiteral("TEXT;200;200;一頁目;ＭＳ 明朝;12;;黒;1;LEFT;0;0;"),
                                            QStringLiteral("E;"),
                                            QStringLiteral("TEXT;200;200;二頁目;ＭＳ 明朝;12;;黒;1;LEFT;0;0;")},
                                           form);
    PDPVDEF.FormFile = form;
    PDPVDEF.DataFile = data;
    PDPVDEF.Title = QStringLiteral("C:\\work\\list.txt");
    PDPVDEF.FORMPRINT = true;
    PDPVDEF.TMARGIN = 15;
    std::unique_ptr<TImageDispForm> win(PreparePreview(PDPVDEF));
    ASSERT_TRUE(win);
    win->show();
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));

    const QString saved = lib.file(QStringLiteral("kept.dpv"));
    onModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), QStringLiteral("SaveDialog1"));
        // The title's file name without its extension, in the user's documents folder.
        EXPECT_EQ(dlg->selectedFiles().value(0), lib.file(QStringLiteral("Documents/list.dpv")));
        dlg->selectFile(saved);
        static_cast<QDialog*>(dlg)->accept(); // the file dialog's own accept checks the name
    });
    win->ImageSave_Click();
    EXPECT_FALSE(PaintBusy);
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(bytes(lib.file(QStringLiteral("kept.dfr"))), bytes(form));
    const QByteArray savedBytes = bytes(saved);
    EXPECT_TRUE(savedBytes.startsWith(QByteArray("*DRAFTONX*") + QStringLiteral("\u25A1").toUtf8()));
    EXPECT_TRUE(savedBytes.contains(QStringLiteral("*FORMFILE=%1\r\n").arg(lib.file(QStringLiteral("kept.dfr"))).toUtf8()));
    EXPECT_TRUE(savedBytes.contains(QStringLiteral("二頁目").toUtf8()));

    // The set opens in place of the document, with its header's settings.
    onModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), QStringLiteral("OpenDialog1"));
        dlg->selectFile(saved);
        static_cast<QDialog*>(dlg)->accept(); // the file dialog's own accept checks the name
    });
    win->ImageOpen_Click();
    EXPECT_FALSE(PaintBusy);
    EXPECT_EQ(CurrentDataFile, saved);
    EXPECT_EQ(CurrentFormFile, lib.file(QStringLiteral("kept.dfr")));
    EXPECT_FALSE(PDPVDEF.FORMPRINT); // *FORMPRINT=FALSE
    EXPECT_EQ(PDPVDEF.TMARGIN, 0);   // no *TOPMARGIN= line
    EXPECT_EQ(PDPVDEF.OutPutPaper, 9);
    EXPECT_EQ(win->WherePage->text(), QStringLiteral("1/2"));
    EXPECT_TRUE(win->ImageOpenCancel->isEnabled());

    win->ImageOpenCancel_Click();
    EXPECT_FALSE(win->ImageOpenCancel->isEnabled());
    EXPECT_EQ(CurrentDataFile, data);
    EXPECT_EQ(CurrentFormFile, form);
    EXPECT_TRUE(PDPVDEF.FORMPRINT);
    EXPECT_EQ(PDPVDEF.TMARGIN, 15);
    EXPECT_TRUE(lib.messages.texts.isEmpty()) << lib.messages.texts.join(QLatin1Char('\n')).toStdString();
}

TEST(SavedPreview, OpeningRefusesOtherFilesAndKeepsTheDocument)
{
    LibraryScope lib;
    PDPVDEF.DataFile = lib.twoPageFile();
    std::unique_ptr<TImageDispForm> win(PreparePreview(PDPVDEF));
    ASSERT_TRUE(win);
    const QString data = CurrentDataFile;

    const QString plain = lib.file(QStringLiteral("plain.dpv"));
    touch(plain, "*DRAFTON*\r\nTEXT;1;1;a;b;10;;黒;1;LEFT;0;0;\r\n");
    win->OpenSavedPreview(plain);
    ASSERT_EQ(lib.messages.texts.size(), 1);
    EXPECT_EQ(lib.messages.texts[0], QStringLiteral("[DRAFTONX]印刷ファイルではありません。"));
    EXPECT_EQ(CurrentDataFile, data);

    // A set whose form file is gone is not opened, and nothing is said.
    const QString orphan = lib.writeDataFile(QStringLiteral("orphan.dpv"), {QStringLiteral("E;")},
                                             lib.file(QStringLiteral("missing.dfr")));
    win->OpenSavedPreview(orphan);
    EXPECT_EQ(lib.messages.texts.size(), 1);
    EXPECT_EQ(CurrentDataFile, data);
    EXPECT_FALSE(win->ImageOpenCancel->isEnabled());

    // A set whose form file is a FIFO is not opened either; that is said once.
    const QString fifo = lib.file(QStringLiteral("pipe.dfr"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    win->OpenSavedPreview(lib.writeDataFile(QStringLiteral("piped.dpv"), {QStringLiteral("E;")}, fifo));
    win->ImagePaintBox->grab();
    ASSERT_EQ(lib.messages.texts.size(), 2);
    EXPECT_EQ(lib.messages.texts[1], QStringLiteral("<%1> が見つかりません。").arg(fifo));
    EXPECT_EQ(CurrentDataFile, data);

    // While a page is painted nothing is saved or opened.
    PaintBusy = true;
    win->ImageSave_Click();
    win->ImageOpen_Click();
    PaintBusy = false;
    EXPECT_EQ(CurrentDataFile, data);
}

// An image record may name any file: only a regular picture file of the kinds the renderer draws
// is copied into a set; anything else is noted as no picture, and no copy is made.
TEST(SavedPreview, OnlyPictureFilesAreCopied)
{
    LibraryScope lib;
    QDir(lib.dir.path()).mkpath(QStringLiteral("out"));
    const QString D = lib.file(QStringLiteral("out"));
    touch(lib.file(QStringLiteral("logo.jpg")), "\xFF\xD8\xFF\xE0 picture");
    touch(lib.file(QStringLiteral("secret.txt")), "a secret");
    touch(lib.file(QStringLiteral("words.bmp")), "no picture");
    ASSERT_TRUE(QFile::link(lib.file(QStringLiteral("logo.jpg")), lib.file(QStringLiteral("linked.jpg"))));
    const struct {
        const char* name;
        QString source;
        bool copied;
    } cases[] = {
        {"a JPEG", lib.file(QStringLiteral("logo.jpg")), true},
        {"a text file", lib.file(QStringLiteral("secret.txt")), false},
        {"words named as a bitmap", lib.file(QStringLiteral("words.bmp")), false},
        {"a link to a picture", lib.file(QStringLiteral("linked.jpg")), false},
        {"a system file", QStringLiteral("/etc/passwd"), false},
    };
    for (const auto& c : cases) {
        QStringList failures;
        const QStringList out =
            RewriteSavedPreview({QStringLiteral("IMAGE;1;2;3;4;%1;0;").arg(c.source)}, D, QStringLiteral("s"), false, &failures);
        const QString copy = D + QStringLiteral("/s_") + QFileInfo(c.source).fileName();
        EXPECT_EQ(out.value(0), QStringLiteral("IMAGE;1;2;3;4;%1;0;").arg(copy)) << c.name;
        EXPECT_EQ(QFileInfo::exists(copy), c.copied) << c.name;
        EXPECT_EQ(failures.isEmpty(), c.copied) << c.name << ": " << failures.join(QLatin1Char('|')).toStdString();
        QFile::remove(copy);
    }
}
