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
#include "platform/ibx/ibx.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <filesystem>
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

int usage(const QString& message, const QCommandLineParser& parser) { return platform::cli::refuse(parser, message); }

bool isEmptyFolder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool renamePath(const QString& from, const QString& to, QString* error) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
    if (ec && error)
        *error = QString::fromLocal8Bit(ec.message().c_str());
    return !ec;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovren-demodata"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates a demo environment (settings root) for the program: application "
                       "settings, registry, local connection settings, the definition database with one "
                       "operator and the eras, and one demo company."));
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Folder of the environment."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption linesOption(QStringLiteral("journal-lines"),
                                         QStringLiteral("Journals of the demo company's year, besides its settlement entries (default 0: none)."),
                                         QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption forceOption(QStringLiteral("force"),
                                         QStringLiteral("Replace an existing demo environment."));
    parser.addOptions({rootOption, linesOption, forceOption});
    if (const auto answered = platform::cli::parse(parser, app.arguments())) return *answered;
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()), parser);
    if (parser.value(rootOption).trimmed().isEmpty())
        return usage(QStringLiteral("--root DIR is required"), parser);
    bool ok = false;
    demodata::Settings settings;
    settings.journalLines = parser.value(linesOption).toInt(&ok);
    if (!ok || settings.journalLines < 0)
        return usage(QStringLiteral("--journal-lines needs a whole number of 0 or more, not \"%1\"")
                         .arg(parser.value(linesOption)),
                     parser);
    const bool force = parser.isSet(forceOption);

    const QString root = QDir::cleanPath(QFileInfo(parser.value(rootOption)).absoluteFilePath());
    const QFileInfo rootInfo(root);
    if (rootInfo.isRoot())
        return fail(QStringLiteral("the root folder \"/\" cannot hold a demo environment"));
    const bool isDemo = QFileInfo::exists(QDir(root).filePath(QString::fromLatin1(demodata::kMarkerFile)));
    if (rootInfo.exists() || rootInfo.isSymLink()) {
        if (!rootInfo.isDir())
            return fail(QStringLiteral("%1 exists and is not a folder").arg(root));
        if (isDemo && !force) {
            out() << "The demo environment in " << root << " exists already (--force recreates it)." << Qt::endl;
            return 0;
        }
        if (!isDemo && !isEmptyFolder(root))
            return fail(QStringLiteral("%1 is not empty and holds no demo environment; nothing was changed").arg(root));
    }

    const QString parent = rootInfo.absolutePath();
    if (!QDir().mkpath(parent))
        return fail(QStringLiteral("cannot create the folder %1").arg(parent));
    QTemporaryDir staging(QDir(parent).filePath("." + rootInfo.fileName() + ".new-XXXXXX"));
    if (!staging.isValid())
        return fail(QStringLiteral("cannot create a work folder in %1: %2").arg(parent, staging.errorString()));

    demodata::Summary summary;
    try {
        // Progress on the error output, so that a long run is not silent and the summary stays
        // the only output.
        QElapsedTimer clock;
        clock.start();
        settings.progress = [&clock](const QString& step) {
            QTextStream(stderr) << QStringLiteral("ovren-demodata: %1 s: %2…")
                                       .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                                       .arg(step)
                                << Qt::endl;
        };
        summary = demodata::build(staging.path(), root, settings);
    } catch (const demodata::DemoError& e) {
        return fail(e.message());
    } catch (const platform::ibx::EIBError& e) {
        return fail(QStringLiteral("database error %1: %2").arg(e.IBErrorCode()).arg(e.Message()));
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }

    // Into place: an old environment is moved aside first and only removed once the new one is in.
    QString error;
    QString old;
    // (An empty folder is replaced by the rename itself.)
    if (rootInfo.exists() && isDemo) {
        old = QDir(parent).filePath(QStringLiteral(".%1.old-%2").arg(rootInfo.fileName()).arg(::getpid()));
        if (!renamePath(root, old, &error))
            return fail(QStringLiteral("cannot move the old environment %1 aside: %2").arg(root, error));
    }
    if (!renamePath(staging.path(), root, &error)) {
        if (!old.isEmpty())
            renamePath(old, root, nullptr);
        return fail(QStringLiteral("cannot move the new environment to %1: %2").arg(root, error));
    }
    staging.setAutoRemove(false);
    if (!old.isEmpty() && !QDir(old).removeRecursively())
        err() << "ovren-demodata: the old environment could not be removed completely: " << old << Qt::endl;

    out() << "Demo environment created in " << root << "\n"
          << "  log on with operator code " << summary.operatorCode << " (" << summary.operatorName
          << "), no password\n"
          << "  demo company: " << summary.companyFolder << Qt::endl;
    return 0;
}
