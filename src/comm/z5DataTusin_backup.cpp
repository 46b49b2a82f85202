// The transfers' backup of the open data before a send and restore of a received backup.
#include <QDir>

#include "comm/z5DataTusin.h"

void TfmDataTusin::Tusin_DataStatus(const QString&, Integer) {}

bool TfmDataTusin::Tusin_DataHozon(bool) { return false; }

bool TfmDataTusin::Tusin_DataFukugen(bool) { return false; }

QString TfmDataTusin::Tusin_DataFolder() const { return FProcType < 20 ? SysDef.IBPATHDAT : HIBPATHDAT; }

QString TfmDataTusin::Tusin_SendFolder() { return QDir(SysDef.TEMP).filePath(QStringLiteral("ComS")); }

QString TfmDataTusin::Tusin_RecvFolder() { return QDir(SysDef.TEMP).filePath(QStringLiteral("ComR")); }
