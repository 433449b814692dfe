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

bool isPng(const QByteArray& b) { return b.startsWith("\x89PNG\r\n\x1a\n"); }
bool isJpeg(const QByteArray& b) { return b.size() > 3 && b.startsWith("\xFF\xD8\xFF"); }

QByteArray pngOf(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return out;
}

std::optional<QByteArray> firstPdfPage(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return std::nullopt;
  const QSizeF points = document.pagePointSize(0);
  const QSize pixels(int(std::lround(points.width() * 150.0 / 72.0)), int(std::lround(points.height() * 150.0 / 72.0)));
  if (pixels.isEmpty()) return std::nullopt;
  const QImage page = document.render(0, pixels);
  if (page.isNull()) return std::nullopt;
  QByteArray png = pngOf(page);
  if (png.isEmpty()) return std::nullopt;
  return png;
}

// A number, or a text holding a whole number.
std::optional<qint64> wholeNumberOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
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
  if (std::max(image.width(), image.height()) > kStoredScanMaxSide)
    image = image.scaled(kStoredScanMaxSide, kStoredScanMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 80)) return bytes;
  return out;
}

std::optional<QByteArray> toEmbeddableImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  if (isPng(bytes) || isJpeg(bytes)) return bytes;
  if (containsPdfHeader(bytes)) return firstPdfPage(bytes);
  const QImage image = QImage::fromData(bytes);
  if (image.isNull()) return std::nullopt;
  QByteArray png = pngOf(image);
  if (png.isEmpty()) return std::nullopt;
  return png;
}

Result<QByteArray> scanImageToPdf(const QByteArray& bytes) {
  if (containsPdfHeader(bytes)) return bytes;
  const std::optional<QByteArray> embeddable = toEmbeddableImage(bytes);
  const QImage image = embeddable ? QImage::fromData(*embeddable) : QImage();
  if (image.isNull()) return Error::refused(QStringLiteral("Die Datei ist kein lesbares Bild."));

  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kA4WidthPt, kA4HeightPt), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter(&writer);
    // At 72 dpi one device unit is one point.
    const QRectF area(kScanPdfMarginPt, kScanPdfMarginPt, kA4WidthPt - 2 * kScanPdfMarginPt,
                      kA4HeightPt - 2 * kScanPdfMarginPt);
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target(area.left() + (area.width() - drawn.width()) / 2,
                        area.top() + (area.height() - drawn.height()) / 2, drawn.width(), drawn.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.end();
  }
  // Qt's writer rounds the page box to whole points; the exact A4 box has
  // the same length in the same notation, so the cross-reference offsets
  // stay valid.
  static const QByteArray rounded("/MediaBox [0 0 595.000000 842.000000]");
  static const QByteArray exact("/MediaBox [0 0 595.275600 841.889800]");
  static_assert(sizeof("/MediaBox [0 0 595.000000 842.000000]") == sizeof("/MediaBox [0 0 595.275600 841.889800]"));
  pdf.replace(rounded, exact);
  return pdf;
}

QString scanPrintFileName(const QString& documentName) {
  QString name = ui::sanitizeFileName(documentName);
  if (!name.toLower().endsWith(QLatin1String(".pdf"))) name += QStringLiteral(".pdf");
  return name;
}

Json PrescriptionCorrection::toJson() const {
  Json j = Json::object();
  if (field) j["field"] = field->toStdString();
  if (oldValue) j["old"] = oldValue->toStdString();
  if (newValue) j["new"] = newValue->toStdString();
  j["at"] = at.toUtc().toIso8601String().toStdString();
  if (!by.isEmpty()) j["by"] = by.toStdString();
  j["consulted"] = consulted;
  return j;
}

QList<PrescriptionCorrection> parsePrescriptionCorrections(const std::optional<QString>& text) {
  QList<PrescriptionCorrection> out;
  if (!text || text->trimmed().isEmpty()) return out;
  const std::optional<Json> parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_array()) return out;
  const auto textOf = [](const Json& v) -> std::optional<QString> {
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
  };
  for (const Json& e : *parsed) {
    if (!e.is_object()) continue;
    const std::optional<QString> field = textOf(e.value("field", Json()));
    const Json at = e.value("at", Json());
    if (!field || field->isEmpty() || !at.is_string()) continue;
    PrescriptionCorrection c;
    try {
      c.at = DateTime::parse(QString::fromStdString(at.get<std::string>())).toLocal();
    } catch (...) {
      continue;
    }
    c.field = field;
    c.oldValue = textOf(e.value("old", Json()));
    c.newValue = textOf(e.value("new", Json()));
    c.by = textOf(e.value("by", Json())).value_or(QString());
    c.consulted = e.value("consulted", Json()) == Json(true);
    out << c;
  }
  return out;
}

std::optional<QString> encodePrescriptionChangeLog(const QList<PrescriptionCorrection>& entries) {
  if (entries.isEmpty()) return std::nullopt;
  Json list = Json::array();
  for (const auto& e : entries) list.push_back(e.toJson());
  return jsonText(list);
}

HeldMailResponse heldMailResponseOf(const Json& result) {
  if (!result.is_object()) return HeldMailResponse::none;
  const auto ok = result.find("ok");
  if (ok == result.end() || !ok->is_boolean() || !ok->get<bool>()) return HeldMailResponse::none;
  if (sentEmailIdFromResult(result)) return HeldMailResponse::held;
  const auto sent = result.find("sent");
  const qint64 count = sent == result.end() ? 0 : wholeNumberOf(*sent).value_or(0);
  return count >= 1 ? HeldMailResponse::sentDirectly : HeldMailResponse::none;
}

}  // namespace tolvane
