#include "app/Program.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <memory>

#include "app/WebMenuL.h"
#include "app/main.h"
#include "balance/uAccZanCmp1.h"
#include "controls/ControlServices.h"
#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/win/named_mutex.h"

const QString MutexAccounting = QStringLiteral("TEVALON000");
const QString MutexTools = QStringLiteral("TEVALON2_TOOLS");
const QString MutexOwn = QStringLiteral("OVREN_RENDO");

namespace {

// The process-wide mutex of this program and the result of the form's initialisation.
platform::NamedMutex g_Mutex;
bool g_InitResult = false;

constexpr int ExitRefused = 2;

} // namespace

TProgramSeams& ProgramSeams() {
    static TProgramSeams seams{[] { return QApplication::exec(); }};
    return seams;
}

void InstallProgramServices() {
    InitializeAccRecord();
    installControlServices();
    InstallStatementTablesHook();
    InstallDataInfomationAccess();
    InstallDataListRowWriter();
    RegisterDataSentakuBox();
    RegisterWebMenuL();
}

int RunProgram(const QStringList& AArgs) {
    const auto refuse = [](const QString& text) {
        ShowMessageText(2, text, {mbOK});
        return ExitRefused;
    };
    if (platform::NamedMutex::exists(MutexAccounting))
        return refuse(QStringLiteral("Quorvix財務が起動しています。同時に起動することは出来ません。"));
    if (platform::NamedMutex::exists(MutexTools))
        return refuse(QStringLiteral("Quorvix財務ツールが起動しています。同時に起動することは出来ません。"));
    // Taken in one step, so of two copies started together exactly one runs.
    if (g_Mutex.tryAcquire(MutexOwn) == platform::NamedMutex::Result::AlreadyHeld)
        return refuse(QStringLiteral("アプリケーションは既に起動しています。"));

    QApplication::setApplicationDisplayName(QStringLiteral("連動ﾃﾞｰﾀの作成"));
    int exitCode = ExitRefused;
    {
        auto form = std::make_unique<TForm1>();
        try {
            form->FormCreate(AArgs);
            g_InitResult = form->InitForm();
            QCoreApplication::processEvents();
            if (g_InitResult) {
                form->show();
                ProgramSeams().RunMessageLoop();
            }
        } catch (const EProgramStop&) {
            g_InitResult = false;
        }
        g_Mutex.release();
        // The data module goes before the main form, whose destruction reports to the host.
        delete DM;
        DM = nullptr;
        exitCode = form->EndState;
        form.reset();
    }
    return exitCode;
}

int RunProgramMain(int argc, char* argv[], const std::function<void()>& AInstallLibraries) {
    QApplication app(argc, argv);
    for (const QString& family : {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                                  QStringLiteral("IPAGothic")}) {
        if (QFontDatabase::families().contains(family)) {
            QApplication::setFont(QFont(family, 9));
            break;
        }
    }
    InstallProgramServices();
    if (AInstallLibraries) AInstallLibraries();
    QStringList args = QApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    return RunProgram(args);
}
