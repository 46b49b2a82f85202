#include "print/Drafton_Vdb.h"

#include "platform/printer/printer_host.h"

TVDBPrint::TVDBPrint(platform::PrinterHost* Host)
    : FHost(Host ? Host : &platform::PrinterHost::instance())
{
}

TVDBPrint::~TVDBPrint() = default;

int TVDBPrint::GetPaperSize() { return 9; }
void TVDBPrint::SetPaperSize(int) {}
int TVDBPrint::GetTTOption() { return 0; }
void TVDBPrint::SetTTOption(int) {}
int TVDBPrint::GetDuplex() { return 1; }
void TVDBPrint::SetUserPaperSize(int, int) {}
void TVDBPrint::ResetUserPaperSize() {}
void TVDBPrint::SetDevMode(const TPDPVDEF&) {}
void TVDBPrint::GetDevMode(TPDPVDEF&) {}
int TVDBPrint::GetPaperNumber(const QString&, int, int, int DEFNO) { return DEFNO; }
void TVDBPrint::SetPdfName(const QString&) {}
