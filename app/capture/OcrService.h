#pragma once
// The client of the host's text recognition: the lines of an image with
// their boxes as fractions of its width and height, in reading order. A
// device without recognition answers none; a recognition error is an
// OcrException. UI thread only.

#include "scanreading/OcrText.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvane {
class NativeChannels;
}

namespace tolvane::capture {

inline const QString kOcrChannel = QStringLiteral("de.velmor.praxis/ocr");
inline constexpr const char* kOcrFailedText = "Texterkennung fehlgeschlagen.";

using scanreading::OcrLine;
using scanreading::OcrResult;

class OcrException : public std::runtime_error {
 public:
  explicit OcrException(QString message) : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

class OcrService {
 public:
  explicit OcrService(NativeChannels& channels) : channels_(&channels) {}
  // None when the device offers no text recognition.
  QCoro::Task<std::optional<OcrResult>> recognizeOnDevice(QByteArray image,
                                                          QStringList languages = {QStringLiteral("de-DE"),
                                                                                   QStringLiteral("en-US")});

 private:
  NativeChannels* channels_;
};

}  // namespace tolvane::capture
