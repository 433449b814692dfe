// A stored mail shown as HTML fetches nothing: a loopback listener that
// stands in for a remote host gets no request, a file address is not read,
// and scripts are dropped; only data images and the handed-over logo load.
// Links open on a click and only for http(s), mailto and tel. The sent
// message's view model starts in the HTML view and reads the body once.

#include "communication/preview/SafeMailBrowser.h"
#include "communication/preview/SentEmailDetail.h"
#include "ui/tests/support/PngBytes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

QString pngDataUrl() {
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(testing::pngBytes(image).toBase64());
}

TEST(SafeMailBrowser, AMailWithScriptsAndRemoteImagesFetchesAndRunsNothing) {
  QTcpServer remote;
  ASSERT_TRUE(remote.listen(QHostAddress::LocalHost));
  QTemporaryDir dir;
  const QString localFile = dir.filePath(QStringLiteral("secret.png"));
  QImage(4, 4, QImage::Format_RGB32).save(localFile, "PNG");
  const QString remoteUrl = QStringLiteral("http://127.0.0.1:%1/pixel.png").arg(remote.serverPort());
  const QString logoUrl = QStringLiteral("https://backend.example/storage/v1/object/public/branding/7/logo.png");

  SafeMailBrowser view;
  QImage logo(3, 3, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  view.setLogo(QUrl(logoUrl), logo);
  view.setMailHtml(QStringLiteral("<p>Hallo</p><script>document.write('eingeschleust')</script>"
                                  "<img src=\"%1\"><img src=\"file://%2\"><img src=\"%3\"><img src=\"%4\">"
                                  "<link rel=\"stylesheet\" href=\"%1.css\">")
                       .arg(remoteUrl, localFile, pngDataUrl(), logoUrl));
  view.resize(400, 300);
  // Laying the document out and painting it loads every image it names.
  QImage canvas(400, 300, QImage::Format_RGB32);
  QPainter painter(&canvas);
  view.document()->setTextWidth(400);
  view.document()->drawContents(&painter);
  painter.end();
  QCoreApplication::processEvents();

  EXPECT_FALSE(remote.hasPendingConnections());
  EXPECT_FALSE(remote.waitForNewConnection(0));
  EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("eingeschleust")));
  EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("document.write")));
  QTextDocument* doc = view.document();
  auto image = [doc](const QString& url) { return doc->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>(); };
  // A refused image is one transparent pixel: no content, no broken-image mark.
  for (const QString& refused : {remoteUrl, QStringLiteral("file://") + localFile}) {
    const QImage shown = image(refused);
    EXPECT_EQ(shown.size(), QSize(1, 1)) << refused.toStdString();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0) << refused.toStdString();
  }
  EXPECT_EQ(image(pngDataUrl()).size(), QSize(2, 2));
  EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl(logoUrl)).value<QImage>(), logo);
}

TEST(SafeMailBrowser, OnlyWebMailAndPhoneLinksOpen) {
  SafeMailBrowser view;
  QList<QUrl> opened;
  view.setLinkOpener([&opened](const QUrl& url) { opened << url; });
  for (const char* link : {"https://praxis.example/a", "http://praxis.example", "mailto:info@praxis.example",
                           "tel:+49731", "javascript:alert(1)", "file:///etc/passwd", "ftp://x.example/f",
                           "data:text/html,hi"})
    Q_EMIT view.anchorClicked(QUrl(QString::fromLatin1(link)));
  EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://praxis.example/a")),
                                 QUrl(QStringLiteral("http://praxis.example")),
                                 QUrl(QStringLiteral("mailto:info@praxis.example")), QUrl(QStringLiteral("tel:+49731"))}));
}

TEST(SentEmailDetail, StartsInTheHtmlViewAndReadsTheBodyOnce) {
  QFile sample(QStringLiteral(TOLVANE_TEST_DATA "/branded_email.html"));
  ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
  SentEmail branded;
  branded.body = QString::fromUtf8(sample.readAll());
  SentEmailDetailViewModel model(branded, QStringLiteral("Eva Roth"));
  EXPECT_FALSE(model.showsPlainText());
  ASSERT_TRUE(model.preview().has_value());
  EXPECT_EQ(&*model.preview(), &*model.preview());  // kept, not read again
  EXPECT_TRUE(model.plainText().startsWith(QStringLiteral("Guten Tag,\n\nIhre Termine haben sich geändert:")));
  EXPECT_TRUE(model.plainText().contains(QStringLiteral("—\nPraxis Sonne\nTelefon 0731 123 45 67")));
  EXPECT_TRUE(model.setPlainText(1));
  EXPECT_FALSE(model.setPlainText(1));
  EXPECT_TRUE(model.showsPlainText());
  EXPECT_TRUE(model.setPlainText(0));
  EXPECT_FALSE(model.setPlainText(7));

  SentEmail plain;
  plain.body = QStringLiteral("<p>Hallo</p><table><tr><td>a</td></tr></table>");
  SentEmailDetailViewModel other(plain, QString());
  EXPECT_FALSE(other.preview().has_value());
  EXPECT_EQ(other.plainText(), QStringLiteral("Hallo\na"));
  EXPECT_EQ(other.rendererHtml(), QStringLiteral("<p>Hallo</p><div><div><div>a</div></div></div>"));
}

}  // namespace
}  // namespace tolvane::communication
