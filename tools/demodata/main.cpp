// ovren-demodata --root DIR [--journal-lines N] [--force]
//
// Creates a demo environment in DIR (used later as OVREN_SETTINGS_ROOT). An existing demo
// environment is kept (exit 0) unless --force asks for a new one. The environment is built in a
// hidden folder beside DIR and renamed into place, so DIR never holds a half-made environment;
// a folder that is not a demo environment is never touched.
//
// Exit status: 0 done (or already there), 1 failed, 2 bad command line.
#include "DemoEnvironment.h"

#include "platform/cli/command_line.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/ibx.h"
#include "platform/signals/ending_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTextStream>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

int fail(const QString& message) {
    err() << "ovren-demodata: " << message << Qt::endl;
    return 1;
}

bool isEmptyFolder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool renamePath(const QString& from, const QString& to, QString* error) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = platform::fileErrorCause(errno);
    return false;
}

// The hidden folder the environment is built in; removed with its content unless it was moved
// into place.
class StagingFolder {
public:
    StagingFolder(const QString& parent, const QString& prefix)
        : path_(platform::createPrivateTempFolder(parent, prefix)), error_(path_.isEmpty() ? errno : 0) {}
    ~StagingFolder() {
        if (!path_.isEmpty() && !kept_)
            platform::removeTreeNoFollow(path_);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const QString& path() const { return path_; }
    int error() const { return error_; }
    void keep() { kept_ = true; }

private:
    QString path_;
    int error_;
    bool kept_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    // A signal waits until the tool's handlers are in place (and in every thread started before).
    platform::holdEndingSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovren-demodata"));

    QCommandLineParser parser;
    const QCommandLineOption rootOption(QStringLiteral("root"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption linesOption(QStringLiteral("journal-lines"), QString(), QStringLiteral("N"),
                                         QStringLiteral("0"));
    const QCommandLineOption forceOption(QStringLiteral("force"));
    parser.addOptions({rootOption, linesOption, forceOption});
    const QString usage =
        QStringLiteral("使い方: ovren-demodata --root フォルダ [--journal-lines N] [--force]\n"
                       "\n"
                       "プログラムのデモ環境（設定のルート）を作ります: アプリケーションの設定、レジストリ、\n"
                       "ローカルの接続設定、オペレータ一人と元号の入った定義データベース、デモ会社一社。\n"
                       "終了状態: 0 作成した（またはすでにある）、1 失敗、2 コマンドラインの誤り。\n"
                       "\n"
                       "  --root フォルダ      環境のフォルダ\n"
                       "  --journal-lines N    デモ会社の年度の仕訳の数（決算仕訳のほか。既定 0: なし）\n"
                       "  --force              すでにあるデモ環境を作り直します。\n") +
        platform::cli::helpAndVersionLines();
    if (const auto answered = platform::cli::parse(parser, app.arguments(), usage)) return *answered;
    if (!parser.positionalArguments().isEmpty())
        return platform::cli::refuse(QStringLiteral("余分な引数です: %1").arg(parser.positionalArguments().first()), usage);
    if (parser.value(rootOption).trimmed().isEmpty())
        return platform::cli::refuse(QStringLiteral("--root フォルダを指定してください"), usage);
    bool ok = false;
    demodata::Settings settings;
    settings.journalLines = parser.value(linesOption).toInt(&ok);
    if (!ok || settings.journalLines < 0)
        return platform::cli::refuse(QStringLiteral("--journal-lines には 0 以上の整数を指定してください（\"%1\" ではなく）")
                                         .arg(parser.value(linesOption)),
                                     usage);
    platform::installEndingSignals(platform::EndingMode::Headless);
    const bool force = parser.isSet(forceOption);

    const QString root = QDir::cleanPath(QFileInfo(parser.value(rootOption)).absoluteFilePath());
    const QFileInfo rootInfo(root);
    if (rootInfo.isRoot())
        return fail(QStringLiteral("ルートフォルダ \"/\" にはデモ環境を作れません"));
    const bool isDemo = QFileInfo::exists(QDir(root).filePath(QString::fromLatin1(demodata::kMarkerFile)));
    if (rootInfo.exists() || rootInfo.isSymLink()) {
        if (!rootInfo.isDir())
            return fail(QStringLiteral("%1 はフォルダではありません").arg(root));
        if (isDemo && !force) {
            out() << QStringLiteral("%1 のデモ環境はすでにあります（--force で作り直します）。").arg(root) << Qt::endl;
            return 0;
        }
        if (!isDemo && !isEmptyFolder(root))
            return fail(QStringLiteral("%1 は空ではなく、デモ環境でもありません。何も変更していません").arg(root));
    }

    const QString parent = rootInfo.absolutePath();
    if (!QDir().mkpath(parent))
        return fail(QStringLiteral("フォルダ %1 を作れません").arg(parent));
    StagingFolder staging(parent, "." + rootInfo.fileName() + ".new-");
    if (staging.path().isEmpty())
        return fail(QStringLiteral("%1 に作業フォルダを作れません: %2").arg(parent, platform::fileErrorCause(staging.error())));

    demodata::Summary summary;
    try {
        // Progress on the error output, so that a long run is not silent and the summary stays
        // the only output.
        QElapsedTimer clock;
        clock.start();
        settings.progress = [&clock](const QString& step) {
            QTextStream(stderr) << QStringLiteral("ovren-demodata: %1 秒: %2…")
                                       .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                                       .arg(step)
                                << Qt::endl;
        };
        summary = demodata::build(staging.path(), root, settings);
    } catch (const demodata::DemoError& e) {
        return fail(e.message());
    } catch (const platform::ibx::EIBError& e) {
        return fail(QStringLiteral("データベースのエラー %1: %2").arg(e.IBErrorCode()).arg(e.Message()));
    } catch (const platform::EndedBySignal& e) {
        return platform::endingStatus(fail(QStringLiteral("シグナル %1 を受けて中断しました。何も変更していません").arg(e.Signal())));
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    // Into place: an old environment is moved aside first and only removed once the new one is in.
    QString error;
    QString old;
    // (An empty folder is replaced by the rename itself.)
    if (rootInfo.exists() && isDemo) {
        old = QDir(parent).filePath(QStringLiteral(".%1.old-%2").arg(rootInfo.fileName()).arg(::getpid()));
        if (!renamePath(root, old, &error))
            return fail(QStringLiteral("古い環境 %1 を退避できません: %2").arg(root, error));
    }
    if (!renamePath(staging.path(), root, &error)) {
        if (!old.isEmpty())
            renamePath(old, root, nullptr);
        return fail(QStringLiteral("新しい環境を %1 に移せません: %2").arg(root, error));
    }
    staging.keep();
    if (!old.isEmpty() && !QDir(old).removeRecursively())
        err() << "ovren-demodata: " << QStringLiteral("古い環境を消しきれませんでした: ") << old << Qt::endl;

    out() << QStringLiteral("%1 にデモ環境を作りました。\n").arg(root)
          << QStringLiteral("  オペレータコード %1（%2）でログオンします。パスワードはありません。\n")
                 .arg(summary.operatorCode)
                 .arg(summary.operatorName)
          << QStringLiteral("  デモ会社: %1").arg(summary.companyFolder) << Qt::endl;
    return 0;
}
