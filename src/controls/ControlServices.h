#pragma once
// Start-up registration of the widget layer: fills core's seams (message boxes, window and screen
// metrics, the installed fonts) with the real dialogs and Qt's answers. Called once by each
// program that shows widgets, after the QApplication exists; calling it again changes nothing.
// Later parts of the widget layer add their services to the same call.
void installControlServices();
