#pragma once
// The device clients in the service locator: the host's channel registry
// (handed in by the program, which owns it), CardReaderService,
// ScannerService and OcrService, each created at its first use; and the
// page of the scanner route (the "KI-Scanner" dialog).

namespace tolvane {
class NativeChannels;
}

namespace tolvane::capture {

void installCaptureRegistrations(NativeChannels* hostChannels);

}  // namespace tolvane::capture
