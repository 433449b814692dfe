/*
 * Takes a prescription picture through the on-device reading, the question whether the AI may read
 * it, and the AI reading itself, and gathers the outcome in one result. The AI engine skips the
 * first two steps. Without a confirmed question after a failed on-device reading the picture is
 * not passed to the AI, and the result carries the image alone. The texts for the question and for
 * a practice without an AI provider are built here as well, from the status and the list of unread
 * fields.
 */
#include "capture/PrescriptionScanFlow.h"

#include "core/Log.h"
#include "ui/feedback/Dialog.h"

namespace tolvane::capture {

QString aiFallbackText(PrescriptionScanStatus status) {
  if (status == PrescriptionScanStatus::ocrUnsupported)
    return QStringLiteral("Auf diesem Gerät gibt es keine Texterkennung. Soll die KI das Rezept auslesen? Dabei wird "
                          "das Rezeptbild an den Server übertragen.");
  return QStringLiteral("Die Texterkennung hat auf dem Rezept nichts Brauchbares gefunden — auch nicht gespiegelt. Soll "
                        "die KI es auslesen? Dabei wird das Rezeptbild an den Server übertragen.");
}

QCoro::Task<bool> askAiFallback(QPointer<QWidget> context, PrescriptionScanStatus status) {
  // The pointer turns null when the screen is destroyed while a reading was running; a hidden
  // screen is not asked either.
  if (!context || !context->isVisible()) co_return false;
  ui::AppDialogParams params;
  params.title = QString::fromUtf8(kAiFallbackTitle);
  params.message = aiFallbackText(status);
  params.confirmLabel = QString::fromUtf8(kAiFallbackConfirm);
  params.cancelLabel = QString::fromUtf8(kAiFallbackCancel);
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(context, std::move(params));  // named: GCC 12
  const std::optional<bool> answer = co_await std::move(asking);
  // A dialog closed without an answer counts as a no, so nothing is sent by default.
  co_return answer.value_or(false);
}

QCoro::Task<PrescriptionReadResult> scanPrescriptionImage(QByteArray bytes, PrescriptionScanEngine engine,
                                                          PrescriptionScanParts parts) {
  PrescriptionReadResult result;
  // Set first, so the form has a picture on every way out, including a failed AI reading.
  result.image = bytes;
  if (engine == PrescriptionScanEngine::ocr) {
    // Without an on-device service the outcome stays at this starting value, and the question then
    // uses the text for a device without recognition.
    PrescriptionOcrOutcome outcome{PrescriptionScanStatus::ocrUnsupported, Json(), bytes};
    if (parts.ocr) {
      QCoro::Task<PrescriptionOcrOutcome> reading = parts.ocr->readPrescriptionImage(bytes);
      outcome = co_await std::move(reading);
    }
    result.image = outcome.image;
    if (outcome.status == PrescriptionScanStatus::recognized) {
      result.values = outcome.values;
      co_return result;
    }
    // Consent starts as false: without an askFallback callback the result is the picture only.
    bool agreed = false;
    if (parts.askFallback) {
      QCoro::Task<bool> asking = parts.askFallback(outcome.status);
      agreed = co_await std::move(asking);
    }
    if (!agreed) {
      result.imageOnly = true;
      co_return result;
    }
    // The AI continues with the picture the on-device reading settled on, prepared or mirrored,
    // not with the bytes first handed in.
    bytes = outcome.image;
  }
  if (!parts.ai) {
    result.imageOnly = true;
    co_return result;
  }
  // Both AI calls stand in one block: an exception from the mirror test ends as a service error
  // just like one from the scan, and values stays unset.
  try {
    QCoro::Task<QByteArray> correcting = correctMirroring(parts.ai, bytes);
    const QByteArray corrected = co_await std::move(correcting);
    QCoro::Task<PrescriptionAiScanOutcome> scanning = scanPrescriptionWithAi(parts.ai, corrected);
    PrescriptionAiScanOutcome outcome = co_await std::move(scanning);
    result.failure = outcome.failure;
    result.message = outcome.message;
    // Without data the result keeps its earlier image, even if the mirror test flipped the
    // picture; only the failure and message are filled.
    if (outcome.data) {
      // A picture the mirror test flipped is the one the form keeps.
      if (corrected != bytes) {
        (*outcome.data)["_scan_image_bytes"] =
            Json::binary(std::vector<std::uint8_t>(corrected.cbegin(), corrected.cend()));
        result.image = corrected;
      }
      result.values = std::move(outcome.data);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Rezept-Scan fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    result.failure = PrescriptionAiScanFailure::serviceError;
    result.message = QString::fromUtf8(e.what());
  }
  co_return result;
}

// A value that is no object leaves every field unread. In an object a missing key, null, blank
// text and an empty list or object count as unread, while a number counts as read even when it is
// 0: {"first_name": " ", "number_of_appointments": 0} gives eight names, all but the appointments.
QStringList unreadPrescriptionFields(const Json& values) {
  // The order here is the order of the answer, and the number of rows must equal
  // kPrescriptionFieldCount: callers take a smaller unread list as a sign that something was read.
  static const std::pair<const char*, const char*> fields[] = {
      {"first_name", "Vorname"},
      {"last_name", "Nachname"},
      {"birth_date", "Geburtsdatum"},
      {"insurance_company", "Kostenträger"},
      {"insurance_number", "Versichertennummer"},
      {"date", "Ausstellungsdatum"},
      {"icd10_code", "ICD-10-Code"},
      {"treatments", "Heilmittel"},
      {"number_of_appointments", "Anzahl der Behandlungen"},
  };
  QStringList unread;
  for (const auto& [key, label] : fields) {
    const auto it = values.is_object() ? values.find(key) : values.end();
    const bool empty = !values.is_object() || it == values.end() || it->is_null() ||
                       (it->is_string() && QString::fromStdString(it->get<std::string>()).trimmed().isEmpty()) ||
                       ((it->is_array() || it->is_object()) && it->empty());
    if (empty) unread << QString::fromUtf8(label);
  }
  return unread;
}

QString onDeviceReadingText(PrescriptionScanStatus status, const QStringList& unread) {
  const QString noProvider = QStringLiteral("Für diese Praxis ist kein KI-Anbieter eingerichtet.");
  const QString missed = QStringLiteral(" Nicht erkannt: ") + unread.join(QStringLiteral(", ")) +
                         QStringLiteral(" — bitte auf dem Rezept nachsehen und ergänzen.");
  // True for one to eight unread fields. An empty list is not partial, so a caller that passes {}
  // with a failed status gets the text for nothing recognised.
  const bool partlyRead = !unread.isEmpty() && unread.size() < kPrescriptionFieldCount;
  switch (status) {
    case PrescriptionScanStatus::recognized:
      if (unread.isEmpty())
        return noProvider + QStringLiteral(" Das Rezept wurde darum auf dem Gerät gelesen — bitte die Angaben prüfen.");
      return noProvider + QStringLiteral(" Das Rezept wurde darum auf dem Gerät gelesen.") + missed;
    case PrescriptionScanStatus::ocrUnsupported:
      return noProvider + QStringLiteral(" Auf diesem Gerät gibt es auch keine Texterkennung. Bitte die Angaben von "
                                         "Hand erfassen.");
    default:
      if (partlyRead)
        return noProvider + QStringLiteral(" Die Texterkennung auf dem Gerät hat das Rezept nur zum Teil gelesen.") +
               missed;
      return noProvider + QStringLiteral(" Die Texterkennung auf dem Gerät hat kein Rezept erkannt — auch nicht "
                                         "gespiegelt. Ausweise und Visitenkarten liest nur die KI. Bitte die Angaben "
                                         "von Hand erfassen.");
  }
}

}  // namespace tolvane::capture
