/*
 * Carries messages and input prompts from the core to whichever services are installed, and
 * answers by itself when there are none. A short text becomes a filled record, which goes through
 * ShowMessageBox2 to the message service or, failing that, to the error output with the default
 * button's result. The password prompt runs through ShowInputDlg in the same way. The service
 * pointers are shared by the whole program, so a replaced service takes effect with the next
 * message or prompt.
 */
#include "core/uAccMessage.h"

#include "core/uAccFunction.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "platform/signals/ending_signals.h"

#include <cstdio>

namespace {

// Null means that no service is installed. Constant initialisation sets these pointers before any
// dynamic initialiser runs, so a message sent during start-up finds null, not an unset pointer.
IMessageService* g_messageService = nullptr;
IInputService* g_inputService = nullptr;
IBrowseProvider* g_browseProvider = nullptr;

// Without a message service (a tool on the command line) nobody sees a box: the message alone
// goes to the error output, one line per line of the box, after the program's name.
void logToStderr(const QString& title, const QString& text, const QString&) {
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty()) program = title;
    // Cut at "\r" because MessageText and ShowMessageBox join their lines with it. Blank lines at
    // the end are then dropped, while blank lines in the middle stay.
    QStringList lines = QString(text).split(QLatin1Char('\r'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    const QString out = (program.isEmpty() ? QString() : program + QStringLiteral(": ")) +
                        lines.join(QStringLiteral("\n  ")) + QLatin1Char('\n');
    std::fputs(out.toLocal8Bit().constData(), stderr);
}

} // namespace

QString MsgDlgButtonCaption(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return QStringLiteral("はい(&Y)");
    case mbNo: return QStringLiteral("いいえ(&N)");
    case mbOK: return QStringLiteral("OK(&O)");
    case mbCancel: return QStringLiteral("ｷｬﾝｾﾙ(&C)");
    case mbAbort: return QStringLiteral("中断(&A)");
    case mbRetry: return QStringLiteral("再試行(&R)");
    case mbIgnore: return QStringLiteral("無視(&I)");
    case mbAll: return QStringLiteral("すべて(&A)");
    case mbNoToAll: return QStringLiteral("すべていいえ");
    case mbYesToAll: return QStringLiteral("すべてはい");
    case mbHelp: return QStringLiteral("ヘルプ(&H)");
    case mbClose: return QStringLiteral("閉じる(&S)");
    }
    return QString();
}

Integer MsgDlgButtonResult(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone;
    case mbClose: return mrClose;
    }
    return mrNone;
}

void InitMessage2InfoRec(Byte AKind, TMessage2InfoRec& ARec) {
    // The whole record is replaced, so captions, focus and agreement text set earlier are lost.
    // Callers fill in their own values after this call.
    ARec = TMessage2InfoRec{};
    switch (AKind) {
    case 0:
        ARec.DlgType = mtWarning;
        ARec.DlgButtons = {mbYes};
        ARec.Title = QStringLiteral("警告");
        break;
    case 1:
        ARec.DlgType = mtError;
        ARec.DlgButtons = {mbYes};
        ARec.Title = QStringLiteral("エラー");
        break;
    case 2:
        ARec.DlgType = mtInformation;
        ARec.DlgButtons = {mbYes};
        ARec.Title = QStringLiteral("情報");
        break;
    case 3:
        ARec.DlgType = mtConfirmation;
        ARec.DlgButtons = {mbOK, mbCancel};
        ARec.Title = QStringLiteral("確認");
        break;
    default:
        ARec.DlgType = mtCustom;
        ARec.DlgButtons = {mbYes};
        break;
    }
}

QList<TMsgDlgBtn> ShownButtons(const TMessage2InfoRec& ARec) {
    QList<TMsgDlgBtn> shown;
    // Walks the button kinds in enum order, so the order in which a caller lists them has no
    // effect. A set of Help, Cancel, No and Yes gives Yes, No, Cancel; Help is the fourth and is
    // left out. The cast relies on the enum having no gaps.
    for (int b = mbYes; b <= mbClose && shown.size() < 3; ++b) {
        if (ARec.DlgButtons.contains(TMsgDlgBtn(b))) shown.append(TMsgDlgBtn(b));
    }
    return shown;
}

TMsgDlgBtn DefaultButton(const TMessage2InfoRec& ARec) {
    const QList<TMsgDlgBtn> shown = ShownButtons(ARec);
    if (shown.isEmpty()) return mbYes;
    // The index counts the shown buttons, not the kinds. For OK and Cancel, index 1 gives Cancel;
    // index 5 or -1 falls back to OK.
    const int idx = ARec.DlgButtonFocusIdx;
    return (idx >= 0 && idx < shown.size()) ? shown.at(idx) : shown.first();
}

QString MessageText(const TMessage2InfoRec& ARec) {
    QStringList lines;
    for (const TMessage2CaptionRec& line : ARec.Caption) {
        if (!line.Text.isEmpty()) lines.append(line.Text);
    }
    return lines.join(QLatin1Char('\r'));
}

Integer ShowMessageBox2(TMessage2InfoRec& ARec) {
    // Once the program ends (a signal, a close request), what fails is the work the end stopped,
    // and nothing is asked: a box that is no information is neither shown nor written, and answers
    // as a dismissed box does.
    if (ARec.DlgType != mtInformation && platform::stopSignal() != 0) return mrNone;
    if (g_messageService) return g_messageService->showMessageBox2(ARec);
    // The focused button stands in for the operator's answer: a confirmation with focus index 0
    // answers mrOk, with index 1 mrCancel.
    const TMsgDlgBtn def = DefaultButton(ARec);
    logToStderr(ARec.Title, MessageText(ARec), MsgDlgButtonCaption(def));
    return MsgDlgButtonResult(def);
}

Integer ShowMessageText(Byte AKind, const QString& AText, TMsgDlgButtons AButtons,
                        Integer AFocusIdx, const QString& ATitle) {
    TMessage2InfoRec rec;
    InitMessage2InfoRec(AKind, rec);
    if (!AButtons.empty()) rec.DlgButtons = AButtons;
    rec.DlgButtonFocusIdx = AFocusIdx;
    if (!ATitle.isEmpty()) rec.Title = ATitle;
    // "\r\n" must come first in the pattern, or it would count as two breaks. "a\r\nb\r\n" splits
    // into "a", "b" and an empty part, which is then removed, leaving two lines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = AText.split(lineBreak);
    // A text that ends with a line break does not make an extra empty line.
    while (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    // The record has a fixed number of lines; text beyond the fifteenth is dropped without notice.
    for (int i = 0; i < lines.size() && i < Message2LineCount; ++i) {
        rec.Caption[std::size_t(i)].Text = lines.at(i);
    }
    return ShowMessageBox2(rec);
}

void InitMessageBoxRec(TMessageInfoRec& ARec) {
    ARec = TMessageInfoRec{};
}

Integer ShowMessageBox(TMessageInfoRec& ARec) {
    if (g_messageService) return g_messageService->showMessageBox(ARec);
    // ProcType 0, 2 and 3 show OK and Cancel with the focus on Cancel; 1 shows a single OK.
    const bool single = ARec.MessageType == 1;
    // The main caption is always the first line, even when empty. The parentheses make one list
    // before the join.
    const QString text = (QStringList{ARec.MainCaption} + ARec.MessageCaption).join(QLatin1Char('\r'));
    logToStderr(ARec.WindowTitle, text, single ? QStringLiteral("OK") : QStringLiteral("Cancel"));
    return single ? mrOk : mrCancel;
}

// Without a service the request is left unchanged, so its input text still holds what the caller
// put there.
Integer ShowInputDlg(TInputDlgRequest& ARequest) {
    if (g_inputService) return g_inputService->showInputDlg(ARequest);
    logToStderr(ARequest.WindowTitle, ARequest.MainCaption, QStringLiteral("Cancel"));
    return mrCancel;
}

bool AskPasswordThreeTimes(const QString& AWindowTitle, const QString& AMainCaption,
                           const QString& AHint, const QString& AExpected) {
    TInputDlgRequest request;
    request.ProcType = 1;
    request.WindowTitle = AWindowTitle;
    request.MainCaption = AMainCaption;
    request.MainCaptionColor = clWindowText;
    request.InputMaxLength = 8;
    request.InputImeMode = imDisable;
    request.InputType = 30;
    request.InputHint = AHint;
    request.Position = poScreenCenter;

    // The first round shows the caller's caption; rounds two and three replace it, since they are
    // reached only after a wrong entry.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1) {
            request.MainCaption = QStringLiteral("正しいパスワードを入力して下さい。");
            request.MainCaptionColor = clRed;
        }
        // The text field carries values both ways, so without this the last wrong entry would be
        // handed back to the dialog.
        request.InputText.clear();
        // Any result but mrOk ends the prompt at once, whatever attempts remain. With no input
        // service the first round therefore already answers false.
        if (ShowInputDlg(request) != mrOk) return false;
        // Only the entry is trimmed; AExpected is compared as given.
        if (fnTrimZenkaku(request.InputText) == AExpected) return true;
    }
    return false;
}

// The returned pointer lets a temporary service put the earlier one back: keep the result when
// installing, and pass it in again when done.
IMessageService* SetMessageService(IMessageService* service) {
    IMessageService* old = g_messageService;
    g_messageService = service;
    return old;
}

IInputService* SetInputService(IInputService* service) {
    IInputService* old = g_inputService;
    g_inputService = service;
    return old;
}

IBrowseProvider* SetBrowseProvider(IBrowseProvider* provider) {
    IBrowseProvider* old = g_browseProvider;
    g_browseProvider = provider;
    return old;
}

IMessageService* MessageService() { return g_messageService; }

// Without a service the first operand settles the answer as false, so the null pointer is not
// called.
bool MessagesShownInBoxes() { return g_messageService && g_messageService->showsBoxes(); }
IInputService* InputService() { return g_inputService; }
IBrowseProvider* BrowseProvider() { return g_browseProvider; }
