#pragma once
// A rename onto the one name armed here fails with EIO, as on a file system that refuses it at that
// moment; every other rename of the test program goes through to the C library. (As the superuser a
// test cannot make a rename fail by permissions, and a name made a mount point would refuse its
// removal too.) The name is compared as the call passes it: a whole path, or the last name for a
// rename relative to a folder's descriptor.
//
// The same hooks count the file steps a command takes below one folder: every rename, hard link and
// open that makes or writes a file (the engine's open of a database included) whose name lies below
// it, however the call names it (a whole path, a folder's descriptor, "/proc/self/fd/N/..."); the
// Nth of them fails with EIO, as a disk that refuses that one write.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace refusedrename {
void arm(const QByteArray& target);
void disarm();

// Counts the steps below `folder` from now on and fails the `nth` (1 for the first; 0 none).
void failNth(const QByteArray& folder, int nth);
void stopCounting();
// The steps counted since failNth, and whether the one to fail came.
int counted();
bool failedOne();
} // namespace refusedrename

// Arms the refused rename for one name while it lives.
class RefuseRenameOnto {
public:
    explicit RefuseRenameOnto(const QString& name) { refusedrename::arm(QFile::encodeName(name)); }
    ~RefuseRenameOnto() { refusedrename::disarm(); }
    RefuseRenameOnto(const RefuseRenameOnto&) = delete;
    RefuseRenameOnto& operator=(const RefuseRenameOnto&) = delete;
};

// Fails the Nth file step below a folder while it lives.
class FailNthStep {
public:
    FailNthStep(const QString& folder, int nth) { refusedrename::failNth(QFile::encodeName(folder), nth); }
    ~FailNthStep() { refusedrename::stopCounting(); }
    FailNthStep(const FailNthStep&) = delete;
    FailNthStep& operator=(const FailNthStep&) = delete;
    bool failed() const { return refusedrename::failedOne(); }
    int counted() const { return refusedrename::counted(); }
};
