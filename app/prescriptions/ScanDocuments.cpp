/*
 * Turns scan bytes into the JPEG to store, a document name into a PDF file name, and a send call's
 * JSON answer into one of three outcomes. The functions keep no state and report trouble through
 * their return value.
 */
#include "prescriptions/ScanDocuments.h"

#include "model/DomainRules.h"
#include "ui/feedback/FileSaving.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// A number, or a text holding a whole number.
std::optional<qint64> wholeNumberOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  // The fraction is cut off, so 0.9 becomes 0 and does not count as sent.
  if (value.is_number_float()) return qint64(value.get<double>());
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

}  // namespace

QByteArray compressScanImage(const QByteArray& bytes) {
  QImage image;
  if (!image.loadFromData(bytes)) return bytes;
  // Only larger images are scaled: 3200 x 2400 becomes 1600 x 1200, while 800 x 600 keeps its
  // size.
  if (std::max(image.width(), image.height()) > kStoredScanMaxSide)
    image = image.scaled(kStoredScanMaxSide, kStoredScanMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 80)) return bytes;
  return out;
}

QString scanPrintFileName(const QString& documentName) {
  QString name = ui::sanitizeFileName(documentName);
  if (!name.toLower().endsWith(QLatin1String(".pdf"))) name += QStringLiteral(".pdf");
  return name;
}

HeldMailResponse heldMailResponseOf(const Json& result) {
  if (!result.is_object()) return HeldMailResponse::none;
  const auto ok = result.find("ok");
  // Only a JSON boolean counts here; the text "true" gives none.
  if (ok == result.end() || !ok->is_boolean() || !ok->get<bool>()) return HeldMailResponse::none;
  // Tested before the count, so an answer with both a held message and `sent` is held.
  if (sentEmailIdFromResult(result)) return HeldMailResponse::held;
  const auto sent = result.find("sent");
  const qint64 count = sent == result.end() ? 0 : wholeNumberOf(*sent).value_or(0);
  return count >= 1 ? HeldMailResponse::sentDirectly : HeldMailResponse::none;
}

}  // namespace tolvane
