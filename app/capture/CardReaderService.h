#pragma once
// Reading the electronic health card through the host's card-reader channel:
// SELECT of the health-insurance application, READ BINARY of the personal
// and the insurance data by short file identifier, the parse, and always the
// card's release afterwards. The commands are data (CardApdus below) so the
// tests compare them byte for byte. T=0 answers are followed up: 6Cxx sends
// the command again with the length the card asks for, 61xx fetches the
// rest with GET RESPONSE. UI thread only; one read at a time (the host holds
// one card connection for the process).

#include "capture/InsuredPersonData.h"
#include "model/FeatureEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvane {
class NativeChannels;
}

namespace tolvane::capture {

inline const QString kCardReaderChannel = QStringLiteral("de.velmor.praxis/card_reader");

namespace apdu {
// SELECT by application identifier D2 76 00 00 01 02, no response data.
QByteArray healthCardSelect();
// READ BINARY of a short file identifier from offset 0, up to 256 bytes.
QByteArray readBinaryBySfi(int sfi);
// READ BINARY of the selected file at an offset (at most 32767).
QByteArray readBinaryAt(int offset);
// GET RESPONSE of `length` bytes (0 = 256).
QByteArray getResponse(int length);
// The command with its last byte (Le) replaced.
QByteArray withLe(QByteArray command, int le);
}  // namespace apdu

// SW1 × 256 + SW2 of a response's last two bytes.
int statusWord(const QByteArray& response);
// "CardReaderError.noCard".
QString cardReaderErrorText(CardReaderError error);

class CardReaderException : public std::runtime_error {
 public:
  explicit CardReaderException(CardReaderError error, std::optional<QString> message = std::nullopt);
  CardReaderError error() const { return error_; }
  const std::optional<QString>& message() const { return message_; }
  QString toString() const;

 private:
  CardReaderError error_;
  std::optional<QString> message_;
};

class CardReaderService {
 public:
  explicit CardReaderService(NativeChannels& channels) : channels_(&channels) {}

  // The card's data; fails only with CardReaderException (and with
  // unexpected runtime failures, after the card is released).
  QCoro::Task<InsuredPersonData> readHealthCard();
  // Reader names; empty when the service or the readers are missing.
  QCoro::Task<QStringList> listReaders();
  // The response with its status bytes, after the T=0 follow-ups.
  QCoro::Task<QByteArray> transmit(QByteArray command);
  // The file's bytes, none when it is unreadable or empty.
  QCoro::Task<std::optional<QByteArray>> readFile(int sfi);

 private:
  QCoro::Task<QByteArray> transmitOnce(QByteArray command);
  NativeChannels* channels_;
};

}  // namespace tolvane::capture
