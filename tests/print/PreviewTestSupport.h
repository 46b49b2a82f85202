#pragma once
// What the preview tests share: a library state with a PDF printer of their own, a recorder of
// message boxes, small print data files and the answering of the window's dialogs.
#include "core/uAccMessage.h"
#include "platform/printer/printer_host.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_Vdb.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QToolButton;

#include <functional>
#include <memory>

namespace previewtest {

// Records each message box and answers it with its default button.
class MessageRecorder : public IMessageService {
public:
    MessageRecorder();
    ~MessageRecorder() override;
    Integer showMessageBox2(TMessage2InfoRec& rec) override;
    Integer showMessageBox(TMessageInfoRec& rec) override;
    QStringList texts;

private:
    IMessageService* previous_;
};

// For its life: the global print record at its start-up defaults, a shared printer over a PDF
// printer of its own, the library ready, and a temporary folder for the files.
class LibraryScope {
public:
    LibraryScope();
    ~LibraryScope();
    QString file(const QString& name) const { return dir.filePath(name); }
    // Writes a print data file (magic line, a short header, then the given records) as UTF-8
    // with CR LF line ends; answers its path.
    QString writeDataFile(const QString& name, const QStringList& records, const QString& formFile = QString());
    // Two pages; the second is landscape.
    QString twoPageFile();

    QTemporaryDir dir;
    platform::PrinterHost host;
    TVDBPrint printer;
    MessageRecorder messages;

private:
    TVDBPrint* previousPrinter_;
    bool previousReady_;
    QByteArray previousRoot_;
};

// The window as StartPreview makes it for the global record with DataFile, shown and active (not
// modal); nullptr when it did not open.
std::unique_ptr<TImageDispForm> openPreview(const QString& dataFile);
void click(QToolButton* button);

// Runs `answer` on the modal dialog that is active once the event loop turns.
void onModal(std::function<void(QWidget*)> answer);

} // namespace previewtest
