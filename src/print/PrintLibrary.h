#pragma once
// Start-up of the print and preview library: the program's executable calls it once, after the
// application object exists and before the main window is created.

void InstallPrintLibrary();
