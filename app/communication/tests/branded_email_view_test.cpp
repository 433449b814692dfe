// The preview drawn by pixels: the header filled with the derived primary
// colour (also for a white or an unreadable brand colour), the credit line
// under the card only when shown, an HTML block drawn as HTML that loads
// nothing remote, the footer note's link text in the link colour; the logo
// loads only from the practice's own storage.

#include "communication/preview/BrandedEmailView.h"
#include "communication/preview/EmailPalette.h"
#include "ui/images/StorageImageCache.h"

#include "../../data/tests/RequestRecorder.h"

#include <QFile>
#include <QPainter>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

BrandedEmailPreview sample() {
  QFile f(QStringLiteral(TOLVANE_TEST_DATA "/branded_email.html"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return parseBrandedEmail(QString::fromUtf8(f.readAll())).value_or(BrandedEmailPreview{});
}

QImage render(const BrandedEmailPreview& preview, int width = 640) {
  const int height = paintBrandedEmail(nullptr, preview, width);
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  paintBrandedEmail(&p, preview, width);
  p.end();
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/branded_email_view.png"));
  return image;
}

TEST(BrandedEmailView, TheHeaderIsFilledWithTheDerivedPrimary) {
  struct Case {
    const char* brand;
    QColor primary;
  };
  const Case cases[] = {{"#235b53", QColor(0x23, 0x5b, 0x53)},
                        {"#ffffff", QColor(0x6e, 0x73, 0x77)},
                        {"#ff9900", QColor(0x9f, 0x65, 0x0b)},
                        {"#fff", QColor(0x23, 0x5b, 0x53)},  // unreadable: the default colour
                        {"tomato", QColor(0x23, 0x5b, 0x53)}};
  for (const Case& c : cases) {
    BrandedEmailPreview preview = sample();
    preview.brandColor = QString::fromLatin1(c.brand);
    const QImage image = render(preview);
    // Inside the header, right of its texts: 16 below the top of the card, 20 left of its right edge.
    const QPoint inHeader(640 - 20 - 20, 16 + 12);
    EXPECT_EQ(QColor(image.pixel(inHeader)), c.primary) << c.brand;
    EXPECT_EQ(QColor(image.pixel(4, 4)), QColor(Qt::white)) << c.brand;  // the page around the card
  }
}

TEST(BrandedEmailView, TheCreditLineOnlyWhenShown) {
  BrandedEmailPreview preview = sample();
  ASSERT_TRUE(preview.showCredit);
  const QImage with = render(preview);
  preview.showCredit = false;
  const QImage without = render(preview);
  EXPECT_GT(with.height(), without.height());
  // The logo square of the credit row, in its colour, below the card.
  bool square = false;
  for (int y = without.height() - 16; y < with.height() && !square; ++y)
    for (int x = 0; x < with.width() && !square; ++x) square = QColor(with.pixel(x, y)) == QColor(0x23, 0x5b, 0x53);
  EXPECT_TRUE(square);
}

int countColor(const QImage& image, const QRect& area, const QColor& color) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += QColor(image.pixel(x, y)) == color;
  return n;
}

BrandedEmailPreview bare() {
  BrandedEmailPreview preview;
  preview.brandColor = QStringLiteral("#235b53");
  preview.heading = QStringLiteral("Betreff");
  preview.practiceName = QStringLiteral("Praxis Sonne");
  return preview;
}

TEST(BrandedEmailView, AnHtmlBlockIsDrawnAsHtmlAndLoadsNothingRemote) {
  QTcpServer remote;
  ASSERT_TRUE(remote.listen(QHostAddress::LocalHost));
  BrandedEmailPreview preview = bare();
  preview.blocks = {PreviewHtmlBlock{
      QStringLiteral("<p><b>Fett</b></p><script>document.write('x')</script>"
                     "<img src=\"http://127.0.0.1:%1/pixel.png\" width=\"200\" height=\"200\">")
          .arg(remote.serverPort()),
      QStringLiteral("Fett")}};
  const QImage image = render(preview);
  EXPECT_FALSE(remote.waitForNewConnection(50));
  // The body shows the bold word, not the markup (the tags as text would
  // run far wider), and no broken-image mark for the refused picture.
  int bodyTop = 17;
  while (bodyTop < image.height() && QColor(image.pixel(320, bodyTop)) != QColor(Qt::white)) ++bodyTop;
  int rightmost = 0;
  for (int y = bodyTop; y < bodyTop + 260 && y < image.height(); ++y)
    for (int x = 30; x < 600; ++x)
      if (QColor(image.pixel(x, y)).lightness() < 200) rightmost = std::max(rightmost, x);
  EXPECT_GT(rightmost, 44) << "the word is drawn";
  EXPECT_LT(rightmost, 44 + 80) << "only the word is drawn";
}

TEST(BrandedEmailView, TheFooterNotesLinkTextStandsOutInThePrimaryColour) {
  BrandedEmailPreview preview = bare();
  preview.blocks = {PreviewTextBlock{QStringLiteral("Hallo")}};
  const QColor primary(deriveEmailPalette(preview.brandColor).primary);
  auto footerPrimary = [&](std::optional<QString> link) {
    preview.footerNote = PreviewFooterNote{QStringLiteral("Sag ihn in der Tolvane-App ab."), link,
                                           QStringLiteral("https://app.example")};
    const QImage image = render(preview);
    // The note is the footer's last line, just above the card's bottom edge.
    return countColor(image, QRect(0, image.height() - 60, image.width(), 44), primary);
  };
  EXPECT_EQ(footerPrimary(std::nullopt), 0);
  EXPECT_EQ(footerPrimary(QStringLiteral("nicht darin")), 0);
  EXPECT_GT(footerPrimary(QStringLiteral("Tolvane-App")), 0);
}

TEST(BrandedEmailView, TheLogoLoadsOnlyFromThePracticesStorage) {
  tolvane::testing::RequestRecorder backend;
  tolvane::testing::RequestRecorder elsewhere;
  const std::shared_ptr<BackendClient> client = backend.client();
  ui::StorageImageCache::instance().clear();
  ui::StorageImageCache::instance().setClientProvider([client] { return QPointer<BackendClient>(client.get()); });
  struct Case {
    const char* name;
    QString url;
    bool asksBackend;
  };
  // A logo kept by an earlier start of the embedded backend: its loopback
  // host under another port. Only its storage path is taken over, so even
  // a loopback address of another server asks the practice's backend.
  QUrl earlierPort = backend.baseUrl();
  earlierPort.setPort(earlierPort.port() == 1 ? 2 : 1);
  const Case cases[] = {
      {"another host", QStringLiteral("https://cdn.example.com/storage/v1/object/public/branding/7/logo.png"), false},
      {"a local file", QStringLiteral("file:///etc/hostname"), false},
      {"the practice's storage",
       backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/branding/7/logo.png"), true},
      {"kept without host", QStringLiteral("/storage/v1/object/public/branding/7/logo-a.png"), true},
      {"an earlier port", earlierPort.toString() + QStringLiteral("/storage/v1/object/public/branding/7/logo-b.png"),
       true},
      {"another server's port",
       elsewhere.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/branding/7/logo-c.png"), true},
  };
  for (const Case& c : cases) {
    BrandedEmailPreview preview = bare();
    preview.logoUrl = c.url;
    {
      const qsizetype asked = backend.requests().size();
      BrandedEmailPreviewView built(preview);
      EXPECT_EQ(backend.requests().size(), asked) << c.name << ": building loads nothing";
    }
    const int loadsBefore = ui::StorageImageCache::instance().remoteLoadsStarted();
    BrandedEmailPreviewView view(preview);
    view.resize(640, 400);
    view.show();
    // A storage load signs and downloads through the practice's backend client.
    EXPECT_EQ(ui::StorageImageCache::instance().remoteLoadsStarted() - loadsBefore, c.asksBackend ? 1 : 0) << c.name;
    EXPECT_EQ(elsewhere.connections(), 0) << c.name;
  }
  ui::StorageImageCache::instance().setClientProvider({});
  ui::StorageImageCache::instance().clear();
}

}  // namespace
}  // namespace tolvane::communication
