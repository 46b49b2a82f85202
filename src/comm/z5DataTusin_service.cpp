// Requests of the communication form that move no file: deleting a slot's data, the share flag
// of a cloud slot and the start of the cloud slot's use.
#include "comm/z5DataTusin.h"

bool TfmDataTusin::Chukei_Sakujo() { return true; }

bool TfmDataTusin::Chukei_SakujoSlot(int, const QString&) { return false; }

bool TfmDataTusin::Cloud_ShareKousin(Integer, Integer) { return false; }

bool TfmDataTusin::Cloud_SiyouKaisi() { return false; }

bool TfmDataTusin::Chukei_DataClear(Integer) { return false; }
