/*
 * Sends a picture to the host's text recognition, parses the returned lines as a prescription and
 * scores them. readPrescriptionImage drives the rest: it prepares the picture, has scoreImage read
 * it, and tries the mirror image when the first reading is not plausible. recognizeOnDevice throws
 * on a recognition error; scoreImage catches that and answers none, so one failed side does not
 * stop the other from being tried.
 */
#include "capture/OcrService.h"

#include "capture/PrescriptionScanFlow.h"
#include "capture/ScanImages.h"
#include "core/Log.h"
#include "core/NativeChannels.h"
#include "ui/guide/TolHint.h"

namespace tolvane::capture {

QCoro::Task<std::optional<OcrResult>> OcrService::recognizeOnDevice(QByteArray image, QStringList languages) {
  QCoro::Task<ChannelReply> calling =
      channels_->invoke(kOcrChannel, QStringLiteral("recognize"),
                        QVariantMap{{QStringLiteral("image"), image}, {QStringLiteral("languages"), languages}});
  const ChannelReply reply = co_await std::move(calling);
  // A host without this method is no error here: the empty answer becomes an attempt marked
  // unsupported in scoreImage.
  if (reply.isNotImplemented()) co_return std::nullopt;
  if (reply.isError()) {
    const QString message = reply.message.trimmed();
    throw OcrException(message.isEmpty() ? QString::fromUtf8(kOcrFailedText) : message);
  }
  OcrResult result = scanreading::ocrResultFromAnswer(reply.value);
  co_return result;
}

// There are three answers to tell apart: none for a failed reading, an attempt without a parse but
// marked unsupported, and an attempt with a parse, whether plausible or not.
QCoro::Task<std::optional<OcrAttempt>> OcrService::scoreImage(QByteArray image) {
  try {
    QCoro::Task<std::optional<OcrResult>> recognizing = recognizeOnDevice(std::move(image));  // named: GCC 12
    const std::optional<OcrResult> lines = co_await std::move(recognizing);
    if (!lines) co_return OcrAttempt{std::nullopt, true};
    scanreading::PrescriptionOcrResult parsed = scanreading::parsePrescriptionOcr(*lines);
    log(QStringLiteral("OCR: score %1, plausible %2, keywords %3")
            .arg(parsed.score)
            .arg(parsed.plausible ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(parsed.keywords.join(QStringLiteral(", "))));
    co_return OcrAttempt{std::move(parsed), false};
  } catch (const OcrException& e) {
    log(QStringLiteral("OCR failed: ") + e.message());
  } catch (const std::exception& e) {
    log(QStringLiteral("OCR failed: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

void markPrescriptionScanUsed() {
  if (ui::TolHintService* hints = ui::tolHintServiceOrNull()) hints->markFeatureUsed(QStringLiteral("prescription_scan"));
}

QCoro::Task<PrescriptionOcrOutcome> OcrService::readPrescriptionImage(QByteArray image) {
  // Counted before the picture is decoded, so an unreadable picture marks the feature as used too.
  markPrescriptionScanUsed();
  const std::optional<QByteArray> prepared = prepareJpeg(image, 2000, 90);
  if (!prepared) {
    log(QStringLiteral("OCR: image not decodable"));
    co_return PrescriptionOcrOutcome{PrescriptionScanStatus::failed, Json(), image};
  }
  QCoro::Task<std::optional<OcrAttempt>> scoringFirst = scoreImage(*prepared);
  const std::optional<OcrAttempt> first = co_await std::move(scoringFirst);
  // A failed first reading still tries the mirror image: a picture the host
  // could not read one way may read the other.
  if (first && first->parsed && first->parsed->plausible)
    co_return PrescriptionOcrOutcome{PrescriptionScanStatus::recognized, first->parsed->values, *prepared};

  const std::optional<QByteArray> mirrored = mirrorImage(*prepared);
  std::optional<OcrAttempt> second;
  if (mirrored) {
    QCoro::Task<std::optional<OcrAttempt>> scoringSecond = scoreImage(*mirrored);
    second = co_await std::move(scoringSecond);
  }
  // A side without a parse counts as -1, so a score of 0 on the other side still beats it. The
  // comparison is strict: with 5 against 5 the mirror image does not win, even when it is
  // plausible.
  const int a = first && first->parsed ? first->parsed->score : -1;
  const int b = second && second->parsed ? second->parsed->score : -1;
  if (second && second->parsed && second->parsed->plausible && b > a) {
    log(QStringLiteral("OCR: mirrored image wins (%1 > %2)").arg(b).arg(a));
    co_return PrescriptionOcrOutcome{PrescriptionScanStatus::recognized, second->parsed->values, *mirrored};
  }
  // Failed is reported only when neither side gave an attempt; a mirror image that could not be
  // made counts like a failed one.
  if (!first && !second) co_return PrescriptionOcrOutcome{PrescriptionScanStatus::failed, Json(), *prepared};
  const bool unsupported = first && first->unsupported && (!second || second->unsupported);
  if (unsupported) co_return PrescriptionOcrOutcome{PrescriptionScanStatus::ocrUnsupported, Json(), *prepared};
  // No whole prescription, but what the better side read (a name, a date)
  // goes along, with the picture it came from when that is the mirror image.
  const auto readSomething = [](const std::optional<OcrAttempt>& attempt) {
    return attempt && attempt->parsed &&
           unreadPrescriptionFields(attempt->parsed->values).size() < kPrescriptionFieldCount;
  };
  // The mirror image must have read at least one field, and either score higher or face a first
  // side that read none. With scores 4 and 2 the mirror is still taken if the first side has no
  // field filled.
  const bool fromMirror = readSomething(second) && (b > a || !readSomething(first));
  const Json values = fromMirror ? second->parsed->values : readSomething(first) ? first->parsed->values : Json();
  co_return PrescriptionOcrOutcome{PrescriptionScanStatus::ocrImplausible, values,
                                   fromMirror && mirrored ? *mirrored : *prepared};
}

}  // namespace tolvane::capture
