#pragma once
// What the main form's topic files share among themselves.
#include <QStringList>

#include "core/uAccMessage.h"

// The typed message box with the given lines: kind 2 information (one Yes button), kind 3 a
// confirmation with OK and Cancel.
inline Integer ShowMessageLines(Byte AKind, const QStringList& ALines) {
    TMessage2InfoRec rec;
    InitMessage2InfoRec(AKind, rec);
    for (int i = 0; i < ALines.size() && i < Message2LineCount; ++i) rec.Caption[size_t(i)].Text = ALines.at(i);
    return ShowMessageBox2(rec);
}
