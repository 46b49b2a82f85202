// ovren-screens --out DIR [--root DIR] [--only NAME]
//
// Renders every registered screen (or only the one named) to DIR/<name>.png on the offscreen
// platform with a Japanese font from Debian. Screens that need company data use the demo
// environment of --root, or one built in a temporary folder as the demo-data tool builds it.
//
// Exit status: 0 every screen written, 1 a screen failed, 2 bad command line, 128 + the signal
// that ended it (no picture of the screen it came in is written).
#include "Screens.h"

#include "app/Program.h"
#include "app/rendo/ProgramLibraries.h"
#include "platform/cli/command_line.h"
#include "platform/files/replacing_file.h"
#include "platform/signals/ending_signals.h"

#include <QFile>
#include <QBuffer>
#include <QTemporaryFile>

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <exception>

#define OVREN_SCREEN_SET(fn) void fn(screens::ScreenRegistry&);
#include "ScreenSets.def"
#undef OVREN_SCREEN_SET

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// The offscreen platform reports every window feature it lacks; that says nothing here.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    const QString line = qFormatLogMessage(type, context, message);
    if (!line.isEmpty()) err() << line << Qt::endl;
}

int render() {
    QCommandLineParser parser;
    const QCommandLineOption outOption(QStringLiteral("out"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption rootOption(QStringLiteral("root"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QString(), QStringLiteral("NAME"));
    parser.addOptions({outOption, rootOption, onlyOption});
    const QString usage = QStringLiteral("使い方: ovren-screens --out フォルダ [--root フォルダ] [--only 名前]\n"
                                         "\n"
                                         "プログラムの画面を PNG ファイルに描きます。\n"
                                         "終了状態: 0 すべて描けた、1 描けない画面があった、2 コマンドラインの誤り。\n"
                                         "\n"
                                         "  --out フォルダ   PNG ファイルのフォルダ\n"
                                         "  --root フォルダ  使うデモ環境（既定: 一時フォルダに作ります）\n"
                                         "  --only 名前      この画面だけを描きます。\n") +
                          platform::cli::helpAndVersionLines();
    if (const auto answered = platform::cli::parse(parser, QCoreApplication::arguments(), usage)) return *answered;
    const QString outDir = parser.value(outOption);
    if (outDir.isEmpty()) return platform::cli::refuse(QStringLiteral("--out フォルダを指定してください"), usage);
    const QString root = parser.value(rootOption);
    if (!root.isEmpty() && !QFileInfo(root).isDir())
        return platform::cli::refuse(QStringLiteral("デモ環境 %1 がありません").arg(root), usage);
    if (!QDir().mkpath(outDir)) {
        err() << "ovren-screens: " << QStringLiteral("フォルダを作れません: ") << outDir << Qt::endl;
        return 1;
    }

    if (ProgramFontFamily().isEmpty()) {
        err() << "ovren-screens: " << QStringLiteral("日本語のフォントがありません（fonts-noto-cjk を入れてください）")
              << Qt::endl;
        return 1;
    }

    screens::ScreenRegistry registry;
#define OVREN_SCREEN_SET(fn) fn(registry);
#include "ScreenSets.def"
#undef OVREN_SCREEN_SET

    const QString only = parser.value(onlyOption);
    bool found = only.isEmpty();
    int failures = 0;
    screens::ScreenContext context(root);
    for (const screens::ScreenRegistry::Entry& entry : registry.entries()) {
        if (!only.isEmpty() && entry.name != only) continue;
        if (platform::endingSignal() != 0) break;
        found = true;
        const QString file = QDir(outDir).filePath(entry.name + QStringLiteral(".png"));
        try {
            const QImage image = entry.render(context);
            // A signal that came in the screen dismissed its boxes: what it drew is not the screen.
            if (platform::endingSignal() != 0) break;
            if (image.isNull()) throw std::runtime_error("何も描けませんでした");
            // The picture appears only whole.
            QByteArray png;
            QBuffer buffer(&png);
            QString error;
            if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
                throw std::runtime_error("画像を PNG にできませんでした");
            if (!platform::replaceFileContents(file, png, &error)) throw std::runtime_error(error.toStdString());
            QTextStream(stdout) << file << Qt::endl;
        } catch (const platform::EndedBySignal&) {
            break;
        } catch (const std::exception& e) {
            if (platform::endingSignal() != 0) break;
            err() << "ovren-screens: " << entry.name << ": " << QString::fromUtf8(e.what()) << Qt::endl;
            ++failures;
        }
    }
    if (const int signal = platform::endingSignal()) {
        err() << "ovren-screens: " << QStringLiteral("シグナル %1 を受けて中断しました").arg(signal) << Qt::endl;
        return 1;
    }
    if (!found) {
        return platform::cli::refuse(QStringLiteral("%1 という画面はありません").arg(only), usage);
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

// The screens start as the program does (its font, Qt's Japanese dialogs, every library's
// services), so each picture shows what the program shows.
int main(int argc, char* argv[]) {
    // The offscreen platform's own screen is 800 x 600, smaller than the program's windows (the
    // data selection opens at 980 x 560 and would be cut to the screen): a desktop's screen.
    QTemporaryFile screenConfig(QDir::tempPath() + QStringLiteral("/ovren-screens-XXXXXX.json"));
    if (screenConfig.open()) {
        screenConfig.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screenConfig.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screenConfig.fileName()));
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietMessages);
    platform::cli::dropRuntimeFolderWarning();
    return RunProgramStartup(argc, argv, "ovren-screens", InstallProgramLibraries, render);
}
