#pragma once
// The client of the host's text recognition: the lines of an image with
// their boxes as fractions of its width and height, in reading order. A
// device without recognition answers none; a recognition error is an
// OcrException. UI thread only.

#include "core/Json.h"
#include "model/FeatureEnums.h"
#include "scanreading/OcrText.h"
#include "scanreading/PrescriptionTextParser.h"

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

// The reading of one image: the parse, or none; unsupported when the device
// has no text recognition at all.
struct OcrAttempt {
  std::optional<scanreading::PrescriptionOcrResult> parsed;
  bool unsupported = false;
};

struct PrescriptionOcrOutcome {
  PrescriptionScanStatus status = PrescriptionScanStatus::failed;
  Json values;       // with recognized only
  QByteArray image;  // the picture the status is about (prepared, mirrored, or as given)
};

// Tells the guide that the user found the prescription scan, so its tip to
// scan instead of typing stops; without a guide nothing happens.
void markPrescriptionScanUsed();

class OcrService {
 public:
  explicit OcrService(NativeChannels& channels) : channels_(&channels) {}
  // The image's lines parsed as a prescription, with a log line of the
  // score; none when the recognition failed.
  QCoro::Task<std::optional<OcrAttempt>> scoreImage(QByteArray image);
  // The picture prepared (2000 px, JPEG 90) and read; when that reading is
  // not plausible its mirror image is read too and wins only when plausible
  // and scoring higher. Never fails: the outcome's status says what became.
  QCoro::Task<PrescriptionOcrOutcome> readPrescriptionImage(QByteArray image);
  // None when the device offers no text recognition.
  QCoro::Task<std::optional<OcrResult>> recognizeOnDevice(QByteArray image,
                                                          QStringList languages = {QStringLiteral("de-DE"),
                                                                                   QStringLiteral("en-US")});

 private:
  NativeChannels* channels_;
};

}  // namespace tolvane::capture
