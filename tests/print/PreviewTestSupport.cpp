/*
 * Sets up and takes down the global print state that the preview tests run in, and drives the
 * preview window. LibraryScope swaps in its own printer, settings folder and message recorder, and
 * its destructor puts the earlier ones back. Within that scope a test writes a data file and
 * passes its path to openPreview, which goes through the global PDPVDEF. Dialogs are answered by a
 * callback queued with onModal before the action that opens them.
 */
#include "PreviewTestSupport.h"

#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace previewtest {

MessageRecorder::MessageRecorder() : previous_(SetMessageService(this)) {}

MessageRecorder::~MessageRecorder()
{
    // Puts back what SetMessageService returned on construction, so nested recorders must end in
    // reverse order.
    SetMessageService(previous_);
}

Integer MessageRecorder::showMessageBox2(TMessage2InfoRec& rec)
{
    texts << MessageText(rec);
    return MsgDlgButtonResult(DefaultButton(rec));
}

Integer MessageRecorder::showMessageBox(TMessageInfoRec& rec)
{
    // A caption of several lines becomes one entry with its lines joined by CR.
    texts << rec.MessageCaption.join(QLatin1Char('\r'));
    return mrOk;
}

// The printer takes the address of host, so host has to be declared before it. The old globals are
// saved here, before the body replaces them.
LibraryScope::LibraryScope()
    : host(QList<platform::PrinterEntry>{{QStringLiteral("PDF"), true, true}}),
      printer(&host),
      previousPrinter_(SharedPrinter),
      previousReady_(LibraryReady),
      previousRoot_(qgetenv("OVREN_SETTINGS_ROOT"))
{
    // The shell folders (the documents folder of the save dialog and of the error log) lie in
    // the test's own folder.
    qputenv("OVREN_SETTINGS_ROOT", QFile::encodeName(dir.path()));
    InitPDPVDEF(PDPVDEF);
    SharedPrinter = &printer;
    LibraryReady = true;
}

LibraryScope::~LibraryScope()
{
    // qgetenv gives an empty array for an unset variable, so empty is restored as unset. The body
    // runs before the members are destroyed, so SharedPrinter no longer points at printer when
    // that goes.
    if (previousRoot_.isEmpty()) qunsetenv("OVREN_SETTINGS_ROOT");
    else qputenv("OVREN_SETTINGS_ROOT", previousRoot_);
    SharedPrinter = previousPrinter_;
    LibraryReady = previousReady_;
    CurrentFormFile.clear();
    CurrentDataFile.clear();
    PaintBusy = false;
    InitPDPVDEF(PDPVDEF);
}

QString LibraryScope::writeDataFile(const QString& name, const QStringList& records, const QString& formFile)
{
    QStringList lines{QStringLiteral("*DRAFTONX*") + QChar(0x25A1) + QString(60, QLatin1Char('*')),
                      QStringLiteral("*[SETTING]"),
                      QStringLiteral("*TITLE=テスト一覧"),
                      QStringLiteral("*FORMFILE=") + formFile,
                      QStringLiteral("*PAPERSIZE=9"),
                      QStringLiteral("*ORIENTATION=0"),
                      QStringLiteral("*FORMPRINT=FALSE"),
                      QString(61, QLatin1Char('*')) + QStringLiteral("DRAFTONX*")};
    lines << records;
    const QString path = file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return path;
}

QString LibraryScope::twoPageFile()
{
    // The header's *ORIENTATION=0 holds for the first page; the ORIENTATION record after "E;"
    // changes the second.
    return writeDataFile(QStringLiteral("two.tmp"),
                         {QStringLiteral("TEXT;200;200;一頁目;ＭＳ 明朝;12;;黒;1;LEFT;0;0;"),
                          QStringLiteral("LINE;200;300;1800;300;2;0;黒;"), QStringLiteral("E;"),
                          QStringLiteral("ORIENTATION;1;"),
                          QStringLiteral("TEXT;200;200;二頁目;ＭＳ 明朝;12;;黒;1;LEFT;0;0;")});
}

std::unique_ptr<TImageDispForm> openPreview(const QString& dataFile)
{
    PDPVDEF.DataFile = dataFile;
    std::unique_ptr<TImageDispForm> form(PreparePreview(PDPVDEF));
    // No failure is recorded for a null form, so the caller has to check the result.
    if (!form) return form;
    form->resize(1000, 1300);
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
}

void click(QToolButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void onModal(std::function<void(QWidget*)> answer)
{
    // Queue this before the call that opens the dialog, since a modal exec blocks its caller; the
    // timer then fires inside the dialog's own loop. It fires once, and if no modal widget is up
    // by then the test fails and the answer is not run.
    QTimer::singleShot(0, qApp, [answer] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        answer(modal);
    });
}

} // namespace previewtest
