#pragma once
// The start-up registrations of the libraries above the shell (print and preview, the data
// list's print dialog, communication, consolidation), in one place for every program that shows
// the product's windows; they pass it to RunProgramStartup (app/Program.h).
void InstallProgramLibraries();
