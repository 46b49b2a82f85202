#include "print/PrintLibrary.h"

void InstallPrintLibrary() {}
