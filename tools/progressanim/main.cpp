// ovren-progressanim FILE: writes the program's progress animation (a GIF of our own, which the
// progress dialog recognises by its content) to FILE. The build runs it to put "progress.avi"
// beside the program.
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

#include "controls/xAnimeProgressDialog.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: ovren-progressanim FILE" << Qt::endl;
        return 2;
    }
    QFile out(args[1] + QStringLiteral(".part"));
    const QByteArray gif = ProgressAnimationGif();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(gif) != gif.size()) {
        QTextStream(stderr) << "ovren-progressanim: cannot write " << out.fileName() << Qt::endl;
        return 1;
    }
    out.close();
    QFile::remove(args[1]);
    if (!QFile::rename(out.fileName(), args[1])) {
        QTextStream(stderr) << "ovren-progressanim: cannot write " << args[1] << Qt::endl;
        return 1;
    }
    return 0;
}
