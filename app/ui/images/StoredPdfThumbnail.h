#pragma once
// The first page of a stored PDF as a small picture. Pages are rendered at
// 54 dpi on a worker thread and kept as PNG in the process's thumbnail cache
// (80 entries, first in first out; the logout step "Bild-Zwischenspeicher"
// empties it with the picture cache). A PDF that cannot be had leaves the
// placeholder, without a report.

#include "ui/images/SupabaseImage.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::ui {

class PdfThumbnailCache {
 public:
  static constexpr int kCapacity = 80;
  // No reordering: the oldest insertion goes first.
  std::optional<QByteArray> lookup(const QString& address) const;
  void insert(const QString& address, QByteArray png);
  void clear();
  int size() const { return int(order_.size()); }
  bool contains(const QString& address) const { return png_.contains(address); }

 private:
  QStringList order_;
  QHash<QString, QByteArray> png_;
};

PdfThumbnailCache& pdfThumbnailCache();

// The first page of `pdf` rendered at 54/72 of its point size, as PNG; none
// when the bytes are no readable PDF. Any thread (runs on workers).
std::optional<QByteArray> rasterPdfFirstPagePng(const QByteArray& pdf);
// The same at `dotsPerInch`.
std::optional<QByteArray> rasterPdfFirstPagePngAt(const QByteArray& pdf, double dotsPerInch);

class StoredPdfThumbnail : public QWidget {
  Q_OBJECT
 public:
  explicit StoredPdfThumbnail(QString address, ImageFit fit = ImageFit::cover, QWidget* parent = nullptr);

  // A rebuild: another address clears the picture at once and loads anew.
  void setAddress(const QString& address);
  QString address() const { return address_; }
  bool hasPicture() const { return !picture_.isNull(); }
  const QImage& picture() const { return picture_; }
  // The loader's hand-over: taken only while the element still shows `address`.
  void setPicture(const QString& address, const QByteArray& png);

 Q_SIGNALS:
  void pictureChanged();
  // A load ended (with or without a picture); for tests and diagnostics.
  void loadEnded();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString address_;
  ImageFit fit_;
  QImage picture_;
};

// Gives the element its picture: from the cache, else downloaded (envelope
// removed), rendered off the UI thread and cached under the address the
// load started with.
QCoro::Task<void> loadPdfThumbnail(QPointer<StoredPdfThumbnail> element);

}  // namespace tolvane::ui
