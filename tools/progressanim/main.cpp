// ovren-progressanim FILE: writes the program's progress animation (a GIF of our own, which the
// progress dialog recognises by its content) to FILE. The build runs it to put "progress.avi"
// beside the program.
#include <QGuiApplication>
#include <QTextStream>

#include "controls/xAnimeProgressDialog.h"
#include "platform/cli/command_line.h"
#include "platform/files/replacing_file.h"
#include "platform/signals/ending_signals.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::cli::dropRuntimeFolderWarning();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString usage = QStringLiteral("使い方: ovren-progressanim ファイル\n"
                                         "進行状況ウィンドウのアニメーションをファイルに書きます。\n"
                                         "\n") +
                          platform::cli::helpAndVersionLines();
    if (const auto answered = platform::cli::answer(args, usage)) return *answered;
    if (args.size() != 2)
        return platform::cli::refuse(platform::cli::programName(args.first()),
                                     QStringLiteral("ファイルを一つ指定してください"), usage);
    platform::installEndingSignals(platform::EndingMode::Headless);
    QString error;
    if (!platform::replaceFileContents(args[1], ProgressAnimationGif(), &error)) {
        QTextStream(stderr) << platform::cli::programName(args.first()) << ": " << error << Qt::endl;
        return 1;
    }
    return platform::endingStatus(0);
}
