#pragma once
// The device clients in the service locator: the host's channel registry
// (handed in by the program, which owns it), CardReaderService,
// ScannerService and OcrService, each created at its first use; and the
// page of the scanner route (the "KI-Scanner" dialog).

#include "shell/AreaRegistration.h"

namespace tolvane {
class NativeChannels;
}

namespace tolvane::capture {

// The entry: the scanner route's page, and with the program's channel
// registry the device clients over it.
shell::AreaRegistration captureArea(NativeChannels* hostChannels);

}  // namespace tolvane::capture
