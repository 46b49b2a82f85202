#pragma once
// Moving an entry below a data root into the user's trash by descriptor: the entry is named in the
// folder its door holds, so a link put on the way to that folder leads nowhere, and what is moved
// is the entry itself (a link there is moved as a link, never what it points to). The trash is the
// one of the entry's file system, as the desktop's trash does it: the home trash on the home's
// file system, else "<mount point>/.Trash-<uid>"; an entry on another file system than its trash
// is refused (EXDEV), never copied.
#include <QString>

namespace platform {

class DataRoot;

// Moves `name` (one name) in the folder `folder` into the trash, with its ".trashinfo" naming
// `shownPath` as where it came from. Only the entry looked at goes: one that took its name before
// the move (another user's link) is put back and refused. `folderOnly`: anything but a folder at
// the name is refused too. False with `error` (a sentence for the operator).
bool moveToTrashAt(const DataRoot& folder, const QString& name, const QString& shownPath, QString* error = nullptr,
                   bool folderOnly = false);

} // namespace platform
