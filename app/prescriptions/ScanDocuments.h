#pragma once
// What the prescription page does with a scan's bytes and a few small
// values it shares with the invoice actions: an image ready to embed, the
// one-page A4 PDF of a scan, the name a printed scan gets, the change log of
// corrections in its stored JSON form, and the reading of a send call's
// answer. Pure, except that the PDF is written with Qt's PDF writer.

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/Result.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"

#include <QByteArray>
#include "documents/ImagePdf.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

inline constexpr int kStoredScanMaxSide = 1600;

// What a scan is stored as: a decodable image with its longer side at most
// 1600 px (scaled smoothly, proportions kept), written as JPEG at quality
// 80; bytes that are no decodable image (a PDF) come back unchanged.
QByteArray compressScanImage(const QByteArray& bytes);

// The document name with the characters a file name cannot hold replaced
// by "-", trimmed, with ".pdf" unless it ends so already (any case).
QString scanPrintFileName(const QString& documentName);

// One correction of a stored prescription's value.
struct PrescriptionCorrection {
  std::optional<QString> field;
  std::optional<QString> oldValue;
  std::optional<QString> newValue;
  DateTime at;
  QString by;
  bool consulted = false;
  bool operator==(const PrescriptionCorrection&) const = default;

  // "field", "old" and "new" only when set, "at" (UTC, ISO 8601), "by" only
  // when not empty, "consulted".
  Json toJson() const;
};

// The stored log read back: an absent, blank or unreadable text, or JSON
// that is no array, gives no entries; elements without a non-empty "field"
// or a readable "at" are skipped. "at" comes back in local time.
QList<PrescriptionCorrection> parsePrescriptionCorrections(const std::optional<QString>& text);

// None for no entries, else the JSON array text in list order.
std::optional<QString> encodePrescriptionChangeLog(const QList<PrescriptionCorrection>& entries);

// sentEmailIdFromResult: model/Communication.h.
// none unless the answer is a map with `ok` true; held with a held message;
// sentDirectly when `sent` (a number, or a text holding one) is 1 or more.
HeldMailResponse heldMailResponseOf(const Json& result);

}  // namespace tolvane
