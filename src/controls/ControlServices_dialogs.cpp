// Core's message, input and browse seams answered by the common dialogs.
#include "controls/ControlServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>

#include "controls/VemmerDateEdit.h"
#include "controls/z5InputDlg.h"
#include "controls/z5MessageDlg.h"
#include "core/uAccMessage.h"

namespace {

// Shows the simpler message box; the typed message box stays with the service installed before.
class MessageBoxService final : public IMessageService {
public:
    // The message service that was current when this one was installed, not owned here. It may be
    // null, so showMessageBox2 checks it on every call.
    IMessageService* inner = nullptr;

    Integer showMessageBox2(TMessage2InfoRec& rec) override
    {
        if (inner)
            return inner->showMessageBox2(rec);
        // With no inner service nothing is shown: the caller gets the result of the box's default
        // button at once.
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override { return ShowMessageBoxDialog(rec); }
};

class InputDialogService final : public IInputService {
public:
    Integer showInputDlg(TInputDlgRequest& request) override { return ShowInputDlgBox(request); }
};

class DialogBrowseProvider final : public IBrowseProvider {
public:
    bool selectFolder(const QString& title, const QString& root, QString& folder) override
    {
        // The root is only the starting place when no folder is given; it does not keep the user
        // from browsing above it.
        QFileDialog dlg(QApplication::activeWindow(), title, folder.isEmpty() ? root : folder);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        // On cancel the caller's folder keeps its old value, so the result must be checked before
        // it is used.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return false;
        folder = dlg.selectedFiles().first();
        return true;
    }

    // There is no network neighbourhood to browse here: the operator names the computer.
    bool selectComputer(const QString& title, QString& computerName) override
    {
        QInputDialog dlg(QApplication::activeWindow());
        dlg.setWindowTitle(title);
        dlg.setLabelText(QStringLiteral("コンピュータ名:"));
        dlg.setTextValue(computerName);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // A blank entry confirmed with OK still returns true with an empty name; only cancelling
        // leaves computerName untouched.
        computerName = dlg.textValue().trimmed();
        return true;
    }
};

} // namespace

void installCommonDialogServices()
{
    SetStartupDateFormats(FormatSettings);

    static MessageBoxService messages;
    // On a repeated call this service may already be the current one. Taking it as its own inner
    // service would make showMessageBox2 call itself without end.
    if (MessageService() != &messages) {
        messages.inner = MessageService();
        SetMessageService(&messages);
    }
    static InputDialogService input;
    SetInputService(&input);
    static DialogBrowseProvider browse;
    SetBrowseProvider(&browse);
}
