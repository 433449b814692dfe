/*
 * Drives the card reader through asynchronous calls on one host channel and turns the card's
 * answers into insured-person data. A read lists the readers, connects to one, selects the
 * application, reads files 1 and 2, parses them and disconnects. Each command passes through
 * transmit, which resolves the length follow-ups, and below it transmitOnce, which turns channel
 * errors into CardReaderException. The connection is state held by the host, so the commands make
 * sense only between connect and disconnect.
 */
#include "capture/CardReaderService.h"

#include "capture/HealthCardParser.h"
#include "core/Log.h"
#include "core/NativeChannels.h"
#include "model/EnumInfo.h"

#include <array>

namespace tolvane::capture {

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error; each is cut to its
// low byte.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  out.reserve(qsizetype(values.size()));
  for (const int v : values) out.append(char(v & 0xFF));
  return out;
}

// The largest offset that fits the 15 bits readBinaryAt can encode.
constexpr int kMaxOffset = 32767;
// A card that keeps asking for more is not followed forever.
constexpr int kMaxFollowUps = 64;

// Codes other than the two named ones all count as a communication failure.
CardReaderError errorOfCode(const QString& code) {
  if (code == u"no_reader") return CardReaderError::noReader;
  if (code == u"no_card") return CardReaderError::noCard;
  return CardReaderError::communicationFailed;
}

// A channel reply as a value; errors become the mapped exception, a missing
// handler the platform's.
QVariant valueOf(const ChannelReply& reply) {
  if (reply.isNotImplemented()) throw CardReaderException(CardReaderError::unsupportedPlatform);
  if (reply.isError()) throw CardReaderException(errorOfCode(reply.code), reply.message);
  return reply.value;
}

}  // namespace

namespace apdu {
QByteArray healthCardSelect() { return bytes({0x00, 0xA4, 0x04, 0x0C, 0x06, 0xD2, 0x76, 0x00, 0x00, 0x01, 0x02}); }
// The high bit of the third byte marks the low five bits as a file identifier instead of an
// offset: file 1 gives 0x81, file 2 gives 0x82. The final 00 asks for up to 256 bytes.
QByteArray readBinaryBySfi(int sfi) { return bytes({0x00, 0xB0, 0x80 | (sfi & 0x1F), 0x00, 0x00}); }
// Offset 256 becomes 01 00 and 32767 becomes 7F FF. The mask keeps the high bit clear, so 32768
// would wrap to offset 0; callers must stop before that.
QByteArray readBinaryAt(int offset) { return bytes({0x00, 0xB0, (offset >> 8) & 0x7F, offset & 0xFF, 0x00}); }
QByteArray getResponse(int length) { return bytes({0x00, 0xC0, 0x00, 0x00, length}); }
// Correct only for a command whose last byte is Le; after any other command it would overwrite
// data.
QByteArray withLe(QByteArray command, int le) {
  if (!command.isEmpty()) command[command.size() - 1] = char(le & 0xFF);
  return command;
}
}  // namespace apdu

// A response under two bytes gives 0, which matches none of the status values tested here. The
// uchar casts matter because char may be signed: 90 00 must give 144 × 256 + 0 = 0x9000.
int statusWord(const QByteArray& response) {
  if (response.size() < 2) return 0;
  return uchar(response[response.size() - 2]) * 256 + uchar(response[response.size() - 1]);
}

QString cardReaderErrorText(CardReaderError error) {
  return QStringLiteral("CardReaderError.") + QString::fromLatin1(EnumInfo<CardReaderError>::names[size_t(error)]);
}

// The base class text holds just the error name; the host's own message is kept apart in message_.
CardReaderException::CardReaderException(CardReaderError error, std::optional<QString> message)
    : std::runtime_error(cardReaderErrorText(error).toStdString()), error_(error), message_(std::move(message)) {}

QString CardReaderException::toString() const {
  return QStringLiteral("CardReaderException(") + QString::fromLatin1(EnumInfo<CardReaderError>::names[size_t(error_)]) +
         QStringLiteral(": ") + message_.value_or(QStringLiteral("null")) + u')';
}

QCoro::Task<QStringList> CardReaderService::listReaders() {
  QCoro::Task<ChannelReply> calling = channels_->invoke(kCardReaderChannel, QStringLiteral("listReaders"));
  const ChannelReply reply = co_await std::move(calling);
  if (reply.isError()) {
    log(QStringLiteral("Kartenleser: listReaders fehlgeschlagen: ") + reply.message);
    co_return QStringList();
  }
  QStringList names;
  // Entries that are no strings are skipped, and a reply that holds no list leaves the names
  // empty.
  for (const QVariant& v : reply.value.toList())
    if (v.typeId() == QMetaType::QString) names << v.toString();
  co_return names;
}

QCoro::Task<QByteArray> CardReaderService::transmitOnce(QByteArray command) {
  QCoro::Task<ChannelReply> calling =
      channels_->invoke(kCardReaderChannel, QStringLiteral("transmit"), QVariantMap{{QStringLiteral("apdu"), command}});
  const ChannelReply reply = co_await std::move(calling);
  const QVariant value = valueOf(reply);
  const QByteArray response = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
  // Guarantees the two status bytes, so callers can subtract 2 from the size without a check.
  if (response.size() < 2) throw CardReaderException(CardReaderError::communicationFailed);
  co_return response;
}

QCoro::Task<QByteArray> CardReaderService::transmit(QByteArray command) {
  QCoro::Task<QByteArray> first = transmitOnce(command);  // named: GCC 12 frees co_await temporaries twice
  QByteArray response = co_await std::move(first);
  QByteArray data;
  // When the rounds run out, the last response is returned as it stands, and its status word tells
  // the caller that the exchange did not finish.
  for (int round = 0; round < kMaxFollowUps; ++round) {
    const int sw = statusWord(response);
    if ((sw >> 8) == 0x6C) {
      // Wrong length: the same command with the length the card names.
      command = apdu::withLe(command, sw & 0xFF);
      QCoro::Task<QByteArray> again = transmitOnce(command);
      response = co_await std::move(again);
      continue;
    }
    // Example: a response 61 10 leads to GET RESPONSE for 16 bytes; if those arrive with 90 00,
    // the result is 18 bytes. The intermediate status bytes are dropped, so the result carries one
    // status word, at its end.
    if ((sw >> 8) == 0x61) {
      // More data waits: fetch it and keep what came so far.
      data += response.left(response.size() - 2);
      QCoro::Task<QByteArray> rest = transmitOnce(apdu::getResponse(sw & 0xFF));
      response = co_await std::move(rest);
      continue;
    }
    break;
  }
  co_return data + response;
}

QCoro::Task<std::optional<QByteArray>> CardReaderService::readFile(int sfi) {
  // 0x6282 reports that the file ended before the requested length; the bytes delivered with it
  // are still good.
  const auto accepted = [](int sw) { return sw == 0x9000 || sw == 0x6282; };
  QCoro::Task<QByteArray> firstBlock = transmit(apdu::readBinaryBySfi(sfi));  // named: GCC 12
  QByteArray response = co_await std::move(firstBlock);
  int sw = statusWord(response);
  if (!accepted(sw)) {
    log(QStringLiteral("Kartenleser: Datei %1 nicht lesbar (SW 0x%2).").arg(sfi).arg(sw, 0, 16));
    co_return std::nullopt;
  }
  QByteArray file = response.left(response.size() - 2);
  qsizetype last = file.size();
  // A full block of 256 bytes suggests that more follows. A 600-byte file arrives as 256, 256 and
  // 88 bytes, and the short block ends the loop. The first read by identifier also made the file
  // current, which the reads by offset depend on.
  while (sw == 0x9000 && last == 256) {
    const qsizetype offset = file.size();
    if (offset > kMaxOffset) break;
    QCoro::Task<QByteArray> block = transmit(apdu::readBinaryAt(int(offset)));
    response = co_await std::move(block);
    sw = statusWord(response);
    // A refused later block ends the file without discarding it: at exactly 512 bytes the third
    // read starts at the end, and its refusal leaves the 512 bytes intact.
    if (!accepted(sw)) break;
    last = response.size() - 2;
    if (last == 0) break;
    file += response.left(last);
  }
  if (file.isEmpty()) co_return std::nullopt;
  co_return file;
}

QCoro::Task<InsuredPersonData> CardReaderService::readHealthCard() {
  if (!channels_->hasChannel(kCardReaderChannel)) throw CardReaderException(CardReaderError::unsupportedPlatform);
  QCoro::Task<QStringList> listing = listReaders();  // named: GCC 12 frees co_await temporaries twice
  const QStringList readers = co_await std::move(listing);
  if (readers.isEmpty()) throw CardReaderException(CardReaderError::noReader);

  // The first reader holding a card: practices often keep the institution
  // card in a second reader beside the patient's.
  bool connected = false;
  for (const QString& reader : readers) {
    QCoro::Task<ChannelReply> connecting =
        channels_->invoke(kCardReaderChannel, QStringLiteral("connect"), QVariantMap{{QStringLiteral("reader"), reader}});
    const ChannelReply reply = co_await std::move(connecting);
    const QVariant value = valueOf(reply);
    // Only a boolean true counts as connected; a reader that answers false is passed over.
    if (value.typeId() == QMetaType::Bool && value.toBool()) {
      connected = true;
      break;
    }
  }
  if (!connected) throw CardReaderException(CardReaderError::noCard);

  // A coroutine can't co_await inside a catch handler, so the exception is stored, the card is
  // released below, and the exception is thrown again afterwards.
  std::exception_ptr failure;
  std::optional<InsuredPersonData> data;
  try {
    QCoro::Task<QByteArray> selecting = transmit(apdu::healthCardSelect());
    const QByteArray selected = co_await std::move(selecting);
    if (statusWord(selected) != 0x9000) throw CardReaderException(CardReaderError::notAHealthCard);
    QCoro::Task<std::optional<QByteArray>> readingPersonal = readFile(1);
    const std::optional<QByteArray> personal = co_await std::move(readingPersonal);
    QCoro::Task<std::optional<QByteArray>> readingInsurance = readFile(2);
    const std::optional<QByteArray> insurance = co_await std::move(readingInsurance);
    data = parseCardFiles(personal, insurance);
    // One unreadable file is tolerated as long as the remaining data still identifies the person.
    if (!data || !data->hasIdentity()) throw CardReaderException(CardReaderError::unreadableData);
  } catch (...) {
    failure = std::current_exception();
  }
  QCoro::Task<ChannelReply> disconnecting = channels_->invoke(kCardReaderChannel, QStringLiteral("disconnect"));
  const ChannelReply released = co_await std::move(disconnecting);
  // A failed release is just logged, so it hides neither the data read nor the stored failure.
  if (released.isError()) log(QStringLiteral("Kartenleser: disconnect fehlgeschlagen: ") + released.message);
  if (failure) std::rethrow_exception(failure);
  // Without a stored failure data is set, because the try block throws when it is empty.
  co_return *data;
}

}  // namespace tolvane::capture
