#pragma once
// The box that tells the operator why a data set cannot be used: the reason, the data folder and
// the operator who holds the data.
#include <QString>

#include "core/uAccRecord.h"

struct TDataInfomationRec;

// Shows the box (a single OK) titled ATitle with ACaption in red, followed by the folder and the
// plain code (plainOpCode) and name of the operator that AInfo names.
void ShowDataStateBox(const QString& ATitle, const QString& ACaption, const QString& AFolder,
                      const TDataInfomationRec& AInfo);
