#pragma once
// The preview window of the print library: one page of a print data file at a time, over its
// form file, with zoom, paging, page jump, margins, printing and the previous / next report
// buttons; and the hint window of the library's start-up.
#include "core/uAccRecord.h"

struct TPDPVDEF;

// Opens the modal preview of the document that the record names and answers how the user left
// it: -1 previous report, 0 aborted (or nothing shown), 1 next report or closed normally.
Integer StartPreview(TPDPVDEF& PDPVPARA);

// The library's start-up: hints are shown in the larger hint window of the library.
void InstallBigHintWindow();

// Display zoom of the preview in tenths (5..20, 10 = 100 %).
extern Integer PreviewZoom;
// Set while a page is painted and while a preview is saved or loaded; no paint runs meanwhile.
extern bool PaintBusy;
