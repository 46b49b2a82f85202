// ovren-progressanim FILE: writes the program's progress animation (a GIF of our own, which the
// progress dialog recognises by its content) to FILE. The build runs it to put "progress.avi"
// beside the program.
#include <QGuiApplication>
#include <QTextStream>

#include "controls/xAnimeProgressDialog.h"
#include "platform/cli/command_line.h"
#include "platform/files/replacing_file.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString usage = QStringLiteral("Usage: ovren-progressanim FILE\n"
                                         "Writes the progress window's animation to FILE.\n"
                                         "\n"
                                         "  --help     Displays this help.\n"
                                         "  --version  Displays version information.\n");
    if (const auto answered = platform::cli::answer(args, usage)) return *answered;
    if (args.size() != 2)
        return platform::cli::refuse(platform::cli::programName(args.first()), QStringLiteral("give one FILE"), usage);
    QString error;
    if (!platform::replaceFileContents(args[1], ProgressAnimationGif(), &error)) {
        QTextStream(stderr) << "ovren-progressanim: " << error << Qt::endl;
        return 1;
    }
    return 0;
}
