#pragma once
// The pictures of the data module's image lists (the module itself, in core, knows only their
// sizes), and what an image editor of the module shows for a value.
#include <QPixmap>
#include <QString>
#include <QVariant>

#include "core/DataModule.h"

// Image AIndex of list AList; an empty picture of the list's size past its end.
const QPixmap& DataModuleImage(TcxImageListId AList, int AIndex);

// The image editor of that name: the data module's own, or the editor as designed while no
// module exists (a grid drawn for a test or a screen). Nullptr for a name no image editor has.
const TcxEditRepositoryItem* ImageEditor(const QString& AName);

// The picture AEditor shows for AValue; a null picture for a value it does not list.
QPixmap EditorImage(const TcxEditRepositoryItem& AEditor, const QVariant& AValue);
