#pragma once
// The device clients in the service locator: the host's channel registry
// (handed in by the program, which owns it), CardReaderService,
// ScannerService and OcrService, each created at its first use.

namespace tolvane {
class NativeChannels;
}

namespace tolvane::capture {

void installCaptureRegistrations(NativeChannels* hostChannels);

}  // namespace tolvane::capture
