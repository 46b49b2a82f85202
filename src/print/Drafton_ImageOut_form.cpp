// Form files: the field and total definitions that field fills are placed through.
#include "print/Drafton_ImageOut.h"

std::array<std::array<TDataField, FieldSlotCount>, FormPageCount> DataFieldTable;
std::array<std::array<TTotalField, FieldSlotCount>, FormPageCount> TotalFieldTable;
Integer FormLastPage = 0;
double FormVersion = 0.5;

bool HensuuYomikomi(const QString&, Integer, Integer, double, double) { return true; }
Integer FindDataField(Integer, const QString&) { return 0; }
void ReadFormVersion(const QString&) {}
