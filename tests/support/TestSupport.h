#pragma once
// Helpers shared by the test targets: a private temporary folder per test and the database target
// (embedded engine, or the private server that scripts/test starts).
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A temporary folder that is removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// True when this test binary runs its database tests against the private server.
bool onServer();

// The connection string for a database file at a local path: the path itself for the embedded
// engine, "host/port:path" for the server. Fails the test loudly when the server is asked for
// and scripts/test did not start one.
QString databaseName(const QString& localPath);
QString userName();
QString password();

// The project's source folder (for schema scripts and fixtures).
QString sourceDir();

} // namespace testsupport
