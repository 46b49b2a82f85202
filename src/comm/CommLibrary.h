#pragma once
// Start-up of the communication subsystem: the process names of its forms and the cloud-share
// service behind the data-selection dialogs' and the shell's seam.
void InstallCommunication();
