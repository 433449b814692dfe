// The tile "Rezeptscan": when the scan counts as a PDF, what a tap opens
// (the PDF viewer with its title, address and send action, or the image
// dialog with the bytes), and the image view's zoom limits.

#include "prescriptions/PrescriptionScanTile.h"
#include "shell/routing/RouteArgs.h"
#include "ui/feedback/Dialog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

QByteArray png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

TEST(RxScanTile, WhenTheScanIsAPdf) {
  struct Case {
    const char* name;
    std::optional<QString> path;
    std::optional<QByteArray> bytes;
    bool pdf;
  };
  const QList<Case> cases = {
      {"a stored PDF", QStringLiteral("1/7/rezept.pdf"), std::nullopt, true},
      {"capitals and a query", QStringLiteral("https://h/storage/1/7/REZEPT.PDF?token=a"), std::nullopt, true},
      {"bytes held win", QStringLiteral("https://h/storage/1/7/REZEPT.PDF?token=a"), png(4, 3), false},
      {"a stored picture", QStringLiteral("1/7/rezept.jpg"), std::nullopt, false},
      {"nothing", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) EXPECT_EQ(scanTileIsPdf(c.path, c.bytes), c.pdf) << c.name;
}

TEST(RxScanTile, ATapOpensTheViewerOrTheImage) {
  int sent = 0;
  QList<shell::RouteObject> routes;
  PrescriptionScanTile::Params pdf;
  pdf.storedPath = QStringLiteral("1/7/Rezept.PDF");
  pdf.onSendEmail = [&sent] { ++sent; };
  pdf.pushRoute = [&routes](shell::RouteObject r) { routes << r; };
  PrescriptionScanTile pdfTile(pdf);
  pdfTile.open();
  ASSERT_EQ(routes.size(), 1);
  const auto* args = routes[0].argsAs<shell::PdfViewerRouteArgs>();
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->title, QStringLiteral("Rezept-Scan"));
  EXPECT_EQ(args->url, QStringLiteral("1/7/Rezept.PDF"));
  ASSERT_TRUE(args->onSendEmail);
  args->onSendEmail();
  EXPECT_EQ(sent, 1);

  // Bytes without a stored path: shown and enlarged.
  QWidget window;
  window.resize(1000, 800);
  PrescriptionScanTile::Params held;
  held.bytes = png(40, 30);
  held.pushRoute = [&routes](shell::RouteObject r) { routes << r; };
  auto* tile = new PrescriptionScanTile(held, &window);
  tile->resize(340, 340);
  // A picture of the tile to look at, when TOLVANE_SCREENSHOTS names a folder.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    tile->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/rx_scan_tile.png"));
  EXPECT_EQ(tile->shownImage().size(), QSize(40, 30));
  tile->open();
  EXPECT_EQ(routes.size(), 1);
  auto* dialog = window.findChild<ui::AppDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* view = dialog->findChild<ZoomableImageView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->image().size(), QSize(40, 30));
}

TEST(RxScanTile, TheImageZoomsFromFittedToFourTimes) {
  ZoomableImageView view(QImage::fromData(png(80, 60)));
  view.resize(400, 300);
  view.zoomBy(0.5, QPointF(200, 150));
  EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
  view.zoomBy(3.0, QPointF(100, 100));
  EXPECT_DOUBLE_EQ(view.zoom(), 3.0);
  view.zoomBy(3.0, QPointF(100, 100));
  EXPECT_DOUBLE_EQ(view.zoom(), ZoomableImageView::kMaxZoom);
}

}  // namespace
}  // namespace tolvane
