#pragma once
// A scanned prescription picture turned into form values: read on the
// device first where the practice chose that, the AI reading only after the
// user agreed to send the picture; the answer says what the form gets.
// UI thread only.

#include "capture/AiDocumentScan.h"
#include "capture/OcrService.h"
#include "model/FeatureEnums.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::capture {

inline constexpr const char* kAiFallbackTitle = "Mit KI auswerten?";
inline constexpr const char* kAiFallbackConfirm = "Mit KI auswerten";
inline constexpr const char* kAiFallbackCancel = "Nur Bild übernehmen";
// The question's text for a device without recognition, and for a reading
// that found nothing usable.
QString aiFallbackText(PrescriptionScanStatus status);

// The question; false when the screen is gone or it is not confirmed.
QCoro::Task<bool> askAiFallback(QPointer<QWidget> context, PrescriptionScanStatus status);

struct PrescriptionReadResult {
  std::optional<Json> values;  // the form's values (the AI's keys)
  bool imageOnly = false;      // only the picture remains
  std::optional<PrescriptionAiScanFailure> failure;
  QString message;
  QByteArray image;  // the picture the form keeps (prepared or flipped where it was)
};

struct PrescriptionScanParts {
  OcrService* ocr = nullptr;  // none: no on-device reading
  FunctionCaller ai;          // none: no AI reading
  std::function<QCoro::Task<bool>(PrescriptionScanStatus)> askFallback;
};

// The fields of a prescription reading that came back empty, by their
// German names, in the order of the form ("Vorname", "Nachname",
// "Geburtsdatum", "Kostenträger", "Versichertennummer", "Ausstellungsdatum",
// "ICD-10-Code", "Heilmittel", "Anzahl der Behandlungen").
QStringList unreadPrescriptionFields(const Json& values);
// The fields a reading holds nothing for: all nine of them.
inline constexpr int kPrescriptionFieldCount = 9;
// What the "KI-Scanner" says after reading on the device because no AI
// provider is set up for the practice: that, and what the reading on the
// device still gave (a prescription, part of one with what it missed, or
// nothing, to be entered by hand).
QString onDeviceReadingText(PrescriptionScanStatus status, const QStringList& unread);

QCoro::Task<PrescriptionReadResult> scanPrescriptionImage(QByteArray bytes, PrescriptionScanEngine engine,
                                                          PrescriptionScanParts parts);

}  // namespace tolvane::capture
