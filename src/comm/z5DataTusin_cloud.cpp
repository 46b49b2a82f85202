// Cloud sharing: receiving a data set from its slot, sending it back, the slot's in-use flag and
// the slot choice.
#include "comm/z5DataTusin.h"

Integer TfmDataTusin::Cloud_Jyusin(const QString&, Integer, Integer) { return 1; }
Integer TfmDataTusin::Cloud_Jyusin2(const QString&, Integer) { return 1; }
Integer TfmDataTusin::Cloud_Sousin(const QString&, const QString&, Integer) { return 1; }
Integer TfmDataTusin::Cloud_Kousin(const QString&) { return 1; }
Integer TfmDataTusin::Cloud_Kousin2(const QString&) { return 1; }
Integer TfmDataTusin::Cloud_Sentaku(const QString&) { return 0; }
Integer TfmDataTusin::Cloud_Sentaku2(const QString&) { return 0; }
void TfmDataTusin::Cloud_SiyouchuMessage(int) {}
