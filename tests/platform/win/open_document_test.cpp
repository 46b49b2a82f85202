/*
 * Checks that a document reaches the desktop's opener as one absolute path and that a missing one
 * is refused. A small script named xdg-open, put first in PATH, writes its arguments to a record
 * file, which the test waits for and compares.
 */
#include "platform/win/open_document.h"

#include "TestSupport.h"
#include "scoped_environment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A stand-in opener first in PATH that records its arguments, one per line.
void installRecordingOpener(const testsupport::TempDir& bin, const QString& record) {
    QFile script(bin.file("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to ".part" and renames it when done; the test polls for the final name and
    // would otherwise read half a record.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                 QFile::encodeName(record) + ".part\"\nmv \"" + QFile::encodeName(record) +
                 ".part\" \"" + QFile::encodeName(record) + "\"\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

TEST(OpenDocument, PassesTheAbsolutePathAsOneArgument) {
    testsupport::TempDir bin;
    testsupport::TempDir docs;
    const QString record = docs.file("opened.txt");
    installRecordingOpener(bin, record);
    // The old PATH stays behind the new folder because the script still needs mv.
    ScopedEnvironment path("PATH", bin.path() + ":" + qEnvironmentVariable("PATH"));

    // A name with a blank that starts like an option.
    const QString document = docs.file("-help page.html");
    QFile(document).open(QIODevice::WriteOnly);

    QString error;
    ASSERT_TRUE(platform::openDocument(document, &error)) << error.toStdString();
    QDeadlineTimer deadline(testsupport::ChildDeadlineMs);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the opener never ran";
    // Split at the blank, the path would have given two lines, the second being "page.html".
    EXPECT_EQ(QString::fromLocal8Bit(opened.readAll()), document + "\n");
}

TEST(OpenDocument, MissingDocumentIsRefused) {
    testsupport::TempDir docs;
    QString error;
    EXPECT_FALSE(platform::openDocument(docs.file("none.html"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(platform::openDocument(QString()));
}
