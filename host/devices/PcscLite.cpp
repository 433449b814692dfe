// The system's PC/SC service through pcsclite.
#include "CardReader.h"

#include "PcscLibrary.h"
#include "core/LibraryOnDemand.h"

namespace tolvane::devices {

namespace {

// pcsclite is opened at the first call of the card reader channel instead
// of at every start of the program. Without the library (or with one
// lacking a function) every call answers as the service does when pcscd is
// not running.
struct PcscLibrary {
  decltype(&SCardEstablishContext) establishContext = nullptr;
  decltype(&SCardListReaders) listReaders = nullptr;
  decltype(&SCardFreeMemory) freeMemory = nullptr;
  decltype(&SCardConnect) connect = nullptr;
  decltype(&SCardTransmit) transmit = nullptr;
  decltype(&SCardDisconnect) disconnect = nullptr;
  const SCARD_IO_REQUEST* pciT0 = nullptr;
  const SCARD_IO_REQUEST* pciT1 = nullptr;

  bool usable() const { return establishContext != nullptr; }
};

const PcscLibrary& pcscLibrary() {
  static const PcscLibrary library = [] {
    PcscLibrary l;
    void* handle = openLibraryOnDemand(TOLVANE_PCSC_LIBRARY);
    if (!handle) return l;
    const bool all = resolveFromLibrary(handle, "SCardEstablishContext", l.establishContext) &&
                     resolveFromLibrary(handle, "SCardListReaders", l.listReaders) &&
                     resolveFromLibrary(handle, "SCardFreeMemory", l.freeMemory) &&
                     resolveFromLibrary(handle, "SCardConnect", l.connect) &&
                     resolveFromLibrary(handle, "SCardTransmit", l.transmit) &&
                     resolveFromLibrary(handle, "SCardDisconnect", l.disconnect) &&
                     resolveFromLibrary(handle, "g_rgSCardT0Pci", l.pciT0) &&
                     resolveFromLibrary(handle, "g_rgSCardT1Pci", l.pciT1);
    if (!all) l = {};
    return l;
  }();
  return library;
}

class PcscLite final : public PcscApi {
 public:
  // Every call but the context's needs a context, which only a usable
  // library gives.
  LONG establishContext(SCARDCONTEXT* context) override {
    if (!pcsc().usable()) return SCARD_E_NO_SERVICE;
    return pcsc().establishContext(SCARD_SCOPE_USER, nullptr, nullptr, context);
  }
  LONG listReaders(SCARDCONTEXT context, char** names, DWORD* length) override {
    if (!pcsc().usable()) return SCARD_E_NO_SERVICE;
    // With SCARD_AUTOALLOCATE the buffer argument carries the address of the pointer.
    return pcsc().listReaders(context, nullptr, reinterpret_cast<LPSTR>(names), length);
  }
  LONG freeMemory(SCARDCONTEXT context, const void* memory) override {
    if (!pcsc().usable()) return SCARD_E_NO_SERVICE;
    return pcsc().freeMemory(context, memory);
  }
  LONG connect(SCARDCONTEXT context, const char* reader, SCARDHANDLE* card, DWORD* protocol) override {
    if (!pcsc().usable()) return SCARD_E_NO_SERVICE;
    return pcsc().connect(context, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, card, protocol);
  }
  LONG transmit(SCARDHANDLE card, DWORD protocol, const BYTE* command, DWORD commandLength, BYTE* response,
                DWORD* responseLength) override {
    if (!pcsc().usable()) return SCARD_E_NO_SERVICE;
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? pcsc().pciT0 : pcsc().pciT1;
    return pcsc().transmit(card, pci, command, commandLength, nullptr, response, responseLength);
  }
  LONG disconnect(SCARDHANDLE card) override {
    if (!pcsc().usable()) return SCARD_E_NO_SERVICE;
    return pcsc().disconnect(card, SCARD_LEAVE_CARD);
  }

 private:
  // At the first call, not when the channel is made (at the start).
  static const PcscLibrary& pcsc() { return pcscLibrary(); }
};

}  // namespace

std::shared_ptr<PcscApi> systemPcscApi() { return std::make_shared<PcscLite>(); }

}  // namespace tolvane::devices
