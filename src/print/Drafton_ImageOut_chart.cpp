// Chart slots: the renderer hands a "CHART" record's rectangle to whatever chart a client put
// into the holder.
#include "print/Drafton_ImageOut.h"

TChartHolder* ChartHolder = nullptr;

void PrintChartPartial(QPainter*, QRect, Integer) {}
void SaveChartMetafile(const QString&) {}
