#pragma once
// The smart-card reader channel on PC/SC Lite: list the readers, connect to
// the card in one, exchange command and response APDUs, disconnect. The
// application's card client builds the health-card commands; this side
// sends them unchanged and never reads status words.
//
// There is at most one card connection; it belongs to whoever connected
// last. `CardReader` is not thread-safe: the channel runs every call on one
// worker thread.

#include "core/NativeChannels.h"

#include <PCSC/winscard.h>

#include <memory>
#include <optional>

namespace tolvane::devices {

// Exactly the PC/SC calls the channel makes, so that its table of answers
// can be tested against a scripted service. DWORD and LONG are 64-bit on
// amd64: lengths stay in DWORD.
class PcscApi {
 public:
  virtual ~PcscApi() = default;
  // SCardEstablishContext(SCARD_SCOPE_USER, …).
  virtual LONG establishContext(SCARDCONTEXT* context) = 0;
  // SCardListReaders with SCARD_AUTOALLOCATE: `names` receives a buffer of
  // UTF-8 names, each ended by a null character, the list by an empty name.
  virtual LONG listReaders(SCARDCONTEXT context, char** names, DWORD* length) = 0;
  virtual LONG freeMemory(SCARDCONTEXT context, const void* memory) = 0;
  // SCardConnect shared, with T=0 or T=1.
  virtual LONG connect(SCARDCONTEXT context, const char* reader, SCARDHANDLE* card, DWORD* protocol) = 0;
  // SCardTransmit with the control block of `protocol`; `responseLength`
  // holds the buffer's size and receives the answer's length.
  virtual LONG transmit(SCARDHANDLE card, DWORD protocol, const BYTE* command, DWORD commandLength, BYTE* response,
                        DWORD* responseLength) = 0;
  // SCardDisconnect with SCARD_LEAVE_CARD.
  virtual LONG disconnect(SCARDHANDLE card) = 0;
};

// The system's PC/SC service (pcscd).
std::shared_ptr<PcscApi> systemPcscApi();

namespace card {
inline const QString kNoReader = QStringLiteral("no_reader");
inline const QString kServiceUnreachable = QStringLiteral("Smartcard-Dienst nicht erreichbar");
inline const QString kNoReaderFound = QStringLiteral("Kein Kartenlesegeraet gefunden");
inline const QString kConnectFailed = QStringLiteral("connect_failed");
inline const QString kCardNotResponding = QStringLiteral("Karte nicht ansprechbar");
inline const QString kNotConnected = QStringLiteral("not_connected");
inline const QString kNoSession = QStringLiteral("Keine Kartensitzung");
inline const QString kBadArguments = QStringLiteral("bad_arguments");
inline const QString kApduMissing = QStringLiteral("apdu fehlt");
inline const QString kTransmitFailed = QStringLiteral("transmit_failed");
inline const QString kTransmitFailedText = QStringLiteral("Uebertragung zur Karte gescheitert");
// The receive buffer of one exchange: the longest answer a card may give.
inline constexpr DWORD kResponseBufferSize = 4096;
}  // namespace card

class CardReader {
 public:
  explicit CardReader(std::shared_ptr<PcscApi> api);
  ~CardReader();  // leaves an open connection (and the card) as it is
  CardReader(const CardReader&) = delete;
  CardReader& operator=(const CardReader&) = delete;

  // One channel call: `listReaders`, `connect`, `transmit`, `disconnect`.
  ChannelReply handle(const ChannelCall& call);

  QStringList listReaders();
  bool isConnected() const { return card_.has_value(); }

 private:
  ChannelReply connect(const ChannelCall& call);
  ChannelReply transmit(const ChannelCall& call);
  void disconnectCard();
  bool ensureContext();
  // After pcscd restarts, the old context is dead: establish a new one once.
  bool renewContextAfter(LONG status);
  LONG listInto(QStringList& names);

  std::shared_ptr<PcscApi> api_;
  std::optional<SCARDCONTEXT> context_;
  std::optional<SCARDHANDLE> card_;
  DWORD protocol_ = 0;
};

}  // namespace tolvane::devices
