// ovren-progressanim FILE: writes the program's progress animation (a GIF of our own, which the
// progress dialog recognises by its content) to FILE. The build runs it to put "progress.avi"
// beside the program.
#include <QGuiApplication>
#include <QTextStream>

#include "controls/xAnimeProgressDialog.h"
#include "platform/files/replacing_file.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: ovren-progressanim FILE" << Qt::endl;
        return 2;
    }
    QString error;
    if (!platform::replaceFileContents(args[1], ProgressAnimationGif(), &error)) {
        QTextStream(stderr) << "ovren-progressanim: " << error << Qt::endl;
        return 1;
    }
    return 0;
}
