/*
 * Answers the card reader channel's calls by driving PC/SC through a replaceable api object.
 * handle() picks the method by name; the context is made at the first call that needs one and then
 * kept. Listing and connecting share one recovery path: when the service reports the context dead,
 * context and card are dropped, a new context is made and the failed call is repeated once. A
 * transmit needs the card handle and protocol that a successful connect stored.
 */
#include "CardReader.h"

#include <QStringList>

namespace tolvane::devices {

namespace {

const QString kListReaders = QStringLiteral("listReaders");
const QString kConnect = QStringLiteral("connect");
const QString kTransmit = QStringLiteral("transmit");
const QString kDisconnect = QStringLiteral("disconnect");
const QString kReaderKey = QStringLiteral("reader");
const QString kApduKey = QStringLiteral("apdu");

// The answers pcsclite gives on a context that died with its daemon.
bool isLostService(LONG status) {
  return status == LONG(SCARD_E_INVALID_HANDLE) || status == LONG(SCARD_E_NO_SERVICE) ||
         status == LONG(SCARD_E_SERVICE_STOPPED);
}

// A multi-string: names ended by a null character, the list by an empty name.
QStringList splitNames(const char* buffer, DWORD length) {
  // Both loops also stop at `length`, so a list without its closing empty name still ends. For A,
  // null, B, null, null (length 5) `at` goes 0, 2, 4, and the null at 4 ends the list.
  QStringList names;
  DWORD at = 0;
  while (at < length && buffer[at] != '\0') {
    DWORD end = at;
    while (end < length && buffer[end] != '\0') ++end;
    names.append(QString::fromUtf8(buffer + at, qsizetype(end - at)));
    at = end + 1;
  }
  return names;
}

}  // namespace

CardReader::CardReader(std::shared_ptr<PcscApi> api) : api_(std::move(api)) {}

CardReader::~CardReader() = default;

bool CardReader::ensureContext() {
  if (context_) return true;
  SCARDCONTEXT context = 0;
  if (api_->establishContext(&context) != LONG(SCARD_S_SUCCESS)) return false;
  context_ = context;
  return true;
}

// True means a new context stands and the caller may repeat its call. After a lost service that
// stays away it returns false with `context_` empty, so callers must check before using it again.
bool CardReader::renewContextAfter(LONG status) {
  if (!isLostService(status)) return false;
  // The connection went with the daemon's old context.
  card_.reset();
  protocol_ = 0;
  context_.reset();
  return ensureContext();
}

// Needs a context. `names` stays untouched on failure; the buffer is allocated by PC/SC and must
// go back through the same context.
LONG CardReader::listInto(QStringList& names) {
  char* buffer = nullptr;
  DWORD length = SCARD_AUTOALLOCATE;
  const LONG status = api_->listReaders(*context_, &buffer, &length);
  if (status == LONG(SCARD_S_SUCCESS) && buffer) {
    names = splitNames(buffer, length);
    api_->freeMemory(*context_, buffer);
  }
  return status;
}

QStringList CardReader::listReaders() {
  QStringList names;
  if (!ensureContext()) return names;
  const LONG status = listInto(names);
  if (renewContextAfter(status)) listInto(names);
  return names;
}

void CardReader::disconnectCard() {
  if (card_) api_->disconnect(*card_);
  card_.reset();
  protocol_ = 0;
}

ChannelReply CardReader::connect(const ChannelCall& call) {
  if (!ensureContext()) return ChannelReply::error(card::kNoReader, card::kServiceUnreachable);
  // Listing first also probes the kept context, so one that died is usually renewed before the
  // connect below.
  const QStringList readers = listReaders();
  // The context may have been renewed and failed: the service is gone.
  if (!context_) return ChannelReply::error(card::kNoReader, card::kServiceUnreachable);
  if (readers.isEmpty()) return ChannelReply::error(card::kNoReader, card::kNoReaderFound);
  QString reader = readers.first();
  if (auto given = call.text(kReaderKey); given && !given->isEmpty()) reader = *given;
  // The old connection ends before the new attempt and stays ended if that attempt fails.
  disconnectCard();

  const QByteArray name = reader.toUtf8();
  SCARDHANDLE handle = 0;
  DWORD protocol = 0;
  LONG status = api_->connect(*context_, name.constData(), &handle, &protocol);
  if (renewContextAfter(status)) status = api_->connect(*context_, name.constData(), &handle, &protocol);
  if (status == LONG(SCARD_S_SUCCESS)) {
    card_ = handle;
    protocol_ = protocol;
    return ChannelReply::success(true);
  }
  // A reader without a card is a normal answer, false, not an error.
  if (status == LONG(SCARD_E_NO_SMARTCARD) || status == LONG(SCARD_W_REMOVED_CARD)) return ChannelReply::success(false);
  return ChannelReply::error(card::kConnectFailed, card::kCardNotResponding);
}

ChannelReply CardReader::transmit(const ChannelCall& call) {
  if (!card_) return ChannelReply::error(card::kNotConnected, card::kNoSession);
  const auto apdu = call.bytes(kApduKey);
  if (!apdu || apdu->isEmpty()) return ChannelReply::error(card::kBadArguments, card::kApduMissing);
  QByteArray response(qsizetype(card::kResponseBufferSize), '\0');
  DWORD received = card::kResponseBufferSize;
  const LONG status = api_->transmit(*card_, protocol_, reinterpret_cast<const BYTE*>(apdu->constData()),
                                     DWORD(apdu->size()), reinterpret_cast<BYTE*>(response.data()), &received);
  if (status != LONG(SCARD_S_SUCCESS) || received > card::kResponseBufferSize)
    return ChannelReply::error(card::kTransmitFailed, card::kTransmitFailedText);
  // The buffer starts at 4096 bytes; a two-byte answer cuts it to 2.
  response.truncate(qsizetype(received));
  return ChannelReply::success(response);
}

ChannelReply CardReader::handle(const ChannelCall& call) {
  if (call.method == kListReaders) return ChannelReply::success(listReaders());
  if (call.method == kConnect) return connect(call);
  if (call.method == kTransmit) return transmit(call);
  if (call.method == kDisconnect) {
    disconnectCard();
    return ChannelReply::success();
  }
  return ChannelReply::notImplemented();
}

}  // namespace tolvane::devices
