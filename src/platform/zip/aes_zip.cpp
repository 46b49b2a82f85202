#include "platform/zip/aes_zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <vector>

namespace platform::zip {

namespace {

QString zipErrorText(zip_t* za) {
    return za ? QString::fromUtf8(zip_strerror(za)) : QString();
}

// An entry name that stays inside the target folder: relative, no "..", no empty part.
bool safeEntryName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts.at(i);
        if (p == QLatin1String("..") || p == QLatin1String(".")) return false;
        if (p.isEmpty() && i != parts.size() - 1) return false; // only a folder entry ends with "/"
    }
    return true;
}

zip_t* openArchive(const QString& path, int flags, QString& error) {
    int err = 0;
    const QByteArray p = QFile::encodeName(path);
    zip_t* za = zip_open(p.constData(), flags, &err);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        error = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
    }
    return za;
}

} // namespace

struct AesZipWriter::Impl {
    zip_t* za = nullptr;
    std::vector<zip_uint64_t> added;
    zip_uint16_t method = ZIP_EM_AES_128;
    QByteArray password;
    ~Impl() {
        if (za) zip_discard(za);
    }
};

AesZipWriter::AesZipWriter() : d_(std::make_unique<Impl>()) {}
AesZipWriter::~AesZipWriter() = default;

bool AesZipWriter::create(const QString& archivePath) {
    d_->za = openArchive(archivePath, ZIP_CREATE | ZIP_TRUNCATE, error_);
    return d_->za != nullptr;
}

void AesZipWriter::setEncryption(AesKeyLength keyLength, const QString& password) {
    d_->method = keyLength == AesKeyLength::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_AES_128;
    d_->password = password.toUtf8();
}

bool AesZipWriter::appendFiles(const QString& pattern, bool recurse) {
    if (!d_->za) {
        error_ = QStringLiteral("no archive");
        return false;
    }
    const QFileInfo pi(pattern);
    const QDir base = pi.absoluteDir();
    const QString namePattern = pi.fileName();
    QStringList files;
    QDirIterator it(base.path(), {namePattern}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) files.append(it.next());
    files.sort();
    if (files.isEmpty()) {
        error_ = QStringLiteral("no file matches %1").arg(pattern);
        return false;
    }
    for (const QString& f : files) {
        const QByteArray local = QFile::encodeName(f);
        zip_source_t* src = zip_source_file(d_->za, local.constData(), 0, -1);
        if (!src) {
            error_ = zipErrorText(d_->za);
            return false;
        }
        const QByteArray entry = base.relativeFilePath(f).toUtf8();
        const zip_int64_t idx = zip_file_add(d_->za, entry.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            error_ = zipErrorText(d_->za);
            return false;
        }
        d_->added.push_back(zip_uint64_t(idx));
    }
    return true;
}

bool AesZipWriter::writeAndClose() {
    if (!d_->za) {
        error_ = QStringLiteral("no archive");
        return false;
    }
    for (zip_uint64_t idx : d_->added) {
        if (zip_file_set_encryption(d_->za, idx, d_->method, d_->password.constData()) < 0) {
            error_ = zipErrorText(d_->za);
            return false;
        }
    }
    if (zip_close(d_->za) < 0) {
        error_ = zipErrorText(d_->za);
        return false; // the handle stays for Impl to discard
    }
    d_->za = nullptr;
    return true;
}

struct AesZipReader::Impl {
    zip_t* za = nullptr;
    QByteArray password;
    ~Impl() {
        if (za) zip_discard(za);
    }
};

AesZipReader::AesZipReader() : d_(std::make_unique<Impl>()) {}
AesZipReader::~AesZipReader() = default;

bool AesZipReader::open(const QString& archivePath) {
    d_->za = openArchive(archivePath, ZIP_RDONLY | ZIP_CHECKCONS, error_);
    return d_->za != nullptr;
}

void AesZipReader::setPassword(const QString& password) { d_->password = password.toUtf8(); }

int AesZipReader::unzip(const QString& folder) {
    if (!d_->za) {
        error_ = QStringLiteral("no archive");
        return -1;
    }
    const QDir target(folder);
    if (!QDir().mkpath(target.path())) {
        error_ = QStringLiteral("cannot make the folder");
        return -1;
    }
    const zip_int64_t n = zip_get_num_entries(d_->za, 0);
    int written = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* rawName = zip_get_name(d_->za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        if (!safeEntryName(name)) {
            error_ = QStringLiteral("entry outside the folder: %1").arg(name);
            return -1;
        }
        const QString outPath = target.filePath(name);
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(outPath);
            continue;
        }
        QDir().mkpath(QFileInfo(outPath).path());
        zip_file_t* zf = zip_fopen_index_encrypted(d_->za, zip_uint64_t(i), 0, d_->password.constData());
        if (!zf) {
            error_ = zipErrorText(d_->za);
            return -1;
        }
        QSaveFile out(outPath);
        bool ok = out.open(QIODevice::WriteOnly);
        char buf[65536];
        while (ok) {
            const zip_int64_t got = zip_fread(zf, buf, sizeof buf);
            if (got < 0) {
                error_ = QString::fromUtf8(zip_file_strerror(zf));
                ok = false;
            } else if (got == 0) {
                break;
            } else if (out.write(buf, got) != got) {
                error_ = out.errorString();
                ok = false;
            }
        }
        zip_fclose(zf);
        if (!ok || !out.commit()) {
            if (error_.isEmpty()) error_ = out.errorString();
            return -1;
        }
        ++written;
    }
    return written;
}

} // namespace platform::zip
