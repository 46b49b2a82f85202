#pragma once
// A rename onto the one name armed here fails with EIO, as on a file system that refuses it at that
// moment; every other rename of the test program goes through to the C library. (As the superuser a
// test cannot make a rename fail by permissions, and a name made a mount point would refuse its
// removal too.) The name is compared as the call passes it: a whole path, or the last name for a
// rename relative to a folder's descriptor.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace refusedrename {
void arm(const QByteArray& target);
void disarm();
} // namespace refusedrename

// Arms the refused rename for one name while it lives.
class RefuseRenameOnto {
public:
    explicit RefuseRenameOnto(const QString& name) { refusedrename::arm(QFile::encodeName(name)); }
    ~RefuseRenameOnto() { refusedrename::disarm(); }
    RefuseRenameOnto(const RefuseRenameOnto&) = delete;
    RefuseRenameOnto& operator=(const RefuseRenameOnto&) = delete;
};
