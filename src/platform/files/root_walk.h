#pragma once
// The way from "/" to a root, and to a name an engine is given: walked one component at a time by
// descriptors, as systemd's chase() with CHASE_SAFE does. A link is followed only where nobody but
// root and this process's user (and an account named) can change it or the folder that holds it:
// the operator's own link to a second disk and an administrator's link are followed, a link
// another user could plant or turn leads nowhere. What the walk ends at is held by its descriptor,
// so a link that appears after it changes nothing.
#include <QByteArray>

#include <sys/types.h>

namespace platform {

// Who may change what lies on a way besides root and this process's user: none, or a database
// server on this computer, which holds the databases it serves anyway.
struct TrustedAccount {
    uid_t user = uid_t(-1);
    gid_t group = gid_t(-1);
};

enum class WayCheck {
    // Only links are asked about: one is followed where nobody but root, this user and `account`
    // can change the folder that holds it (or that folder is sticky) and it is one of theirs.
    Links,
    // Besides, every entry passed must be unchangeable (a name given to an engine, which resolves
    // it again later by itself).
    Everything,
};

// Walks `path` (absolute; a relative one from the working folder) and answers the entry it leads
// to as an O_PATH descriptor (the caller closes it), or -1 with errno: ELOOP for a link that may
// not be followed or too many links, EPERM for an entry others may change (WayCheck::Everything).
// Each entry is opened once, without following it, and judged by what was opened: a link put
// there a moment later is not met. ".." is taken from the folder the walk stands in, as the kernel
// takes it (inside a link's target too), never by cutting the name.
int walkFromRoot(const QByteArray& path, WayCheck check, const TrustedAccount& account = TrustedAccount());

} // namespace platform
