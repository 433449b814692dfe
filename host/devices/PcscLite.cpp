// The system's PC/SC service through pcsclite.
#include "CardReader.h"

namespace tolvane::devices {

namespace {

class PcscLite final : public PcscApi {
 public:
  LONG establishContext(SCARDCONTEXT* context) override {
    return SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, context);
  }
  LONG listReaders(SCARDCONTEXT context, char** names, DWORD* length) override {
    // With SCARD_AUTOALLOCATE the buffer argument carries the address of the pointer.
    return SCardListReaders(context, nullptr, reinterpret_cast<LPSTR>(names), length);
  }
  LONG freeMemory(SCARDCONTEXT context, const void* memory) override { return SCardFreeMemory(context, memory); }
  LONG connect(SCARDCONTEXT context, const char* reader, SCARDHANDLE* card, DWORD* protocol) override {
    return SCardConnect(context, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, card, protocol);
  }
  LONG transmit(SCARDHANDLE card, DWORD protocol, const BYTE* command, DWORD commandLength, BYTE* response,
                DWORD* responseLength) override {
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    return SCardTransmit(card, pci, command, commandLength, nullptr, response, responseLength);
  }
  LONG disconnect(SCARDHANDLE card) override { return SCardDisconnect(card, SCARD_LEAVE_CARD); }
};

}  // namespace

std::shared_ptr<PcscApi> systemPcscApi() { return std::make_shared<PcscLite>(); }

}  // namespace tolvane::devices
