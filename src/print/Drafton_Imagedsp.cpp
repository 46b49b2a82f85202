#include "print/Drafton_Imagedsp.h"

Integer PreviewZoom = 10;
bool PaintBusy = false;

Integer StartPreview(TPDPVDEF&)
{
    return 0;
}

void InstallBigHintWindow() {}
