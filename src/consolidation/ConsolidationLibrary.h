#pragma once
// Start-up of the consolidation subsystem: installs the consolidation control behind the
// data-selection dialog's seam.
void InstallConsolidation();
