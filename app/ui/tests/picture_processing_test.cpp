// The processing of a user's picture before its upload: content types,
// scaling, the frame detection and the whole preparation.
#include "ui/images/BrandingImages.h"
#include "ui/images/PictureProcessing.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace tolvane::ui;

namespace {

// Writes into out through the buffer; a quality of -1 leaves the choice to the format's writer.
// The write is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value, so after a failed write the caller still gets whatever bytes there are.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  QImageWriter w(&b, format);
  w.setQuality(quality);
  EXPECT_TRUE(w.write(image));
  return out;
}

// A picture that does not compress well: every pixel its own colour.
QImage noise(int w, int h, int spread = 256, QImage::Format format = QImage::Format_RGB32) {
  // Each channel takes values from 0 to spread - 1, which steers the size of the encoded file: 256
  // gives eight random bits per channel, 16 only four. The tests use this to land under or over
  // kPictureSizeLimit.
  QImage image(w, h, format);
  // The fixed seed gives the same pixels on every run, so the file sizes the tests compare with
  // the limit stay put.
  QRandomGenerator rng(42);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(int(rng.bounded(spread)), int(rng.bounded(spread)), int(rng.bounded(spread))));
  return image;
}

// A square with a solid blue middle and a frame of equal width on all four sides: side 1000 and
// frame 40 leave a middle of 1000 - 2 * 40 = 920.
QImage framed(int side, int frame, QColor frameColour = Qt::white) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(frameColour);
  QPainter p(&image);
  p.fillRect(QRect(frame, frame, side - 2 * frame, side - 2 * frame), QColor(40, 90, 160));
  // The painter must let go of the image before it is returned.
  p.end();
  return image;
}

// The format is found from the bytes themselves. Bytes that cannot be decoded give 0 × 0, so a
// comparison with the expected size fails.
QSize sizeOf(const QByteArray& bytes) {
  QImage image;
  image.loadFromData(bytes);
  return image.size();
}

TEST(PictureProcessing, ContentTypesFollowTheLowerCasedExtension) {
  // An extension without a type of its own, such as tiff or none at all, falls back to image/png.
  const std::pair<const char*, const char*> cases[] = {{"JPG", "image/jpeg"}, {"jpeg", "image/jpeg"},
                                                       {"png", "image/png"},  {"WebP", "image/webp"},
                                                       {"gif", "image/gif"},  {"heic", "image/heic"},
                                                       {"tiff", "image/png"}, {"", "image/png"}};
  for (const auto& [ext, type] : cases)
    EXPECT_EQ(contentTypeForExtension(QString::fromLatin1(ext)), QString::fromLatin1(type)) << ext;
}

TEST(PictureProcessing, ResizingScalesTheLongerSideToNAndLeavesUndecodableBytesAlone) {
  // The shorter side follows the ratio and is rounded: 2000 * 1024 / 3000 = 682.67, so 683. FF D8
  // are the bytes a JPEG starts with.
  const QByteArray photo = resizeImageToJpeg(encoded(noise(3000, 2000, 32), "png"), 1024);
  EXPECT_TRUE(photo.startsWith("\xFF\xD8"));
  EXPECT_EQ(sizeOf(photo), QSize(1024, 683));
  // Small pictures are re-encoded as JPEG without scaling.
  const QByteArray small = resizeImageToJpeg(encoded(noise(300, 200), "png"), 1024);
  EXPECT_TRUE(small.startsWith("\xFF\xD8"));
  EXPECT_EQ(sizeOf(small), QSize(300, 200));
  // Undecodable bytes come back unchanged here, whereas preparePictureForUpload refuses them.
  const QByteArray junk("not a picture at all");
  EXPECT_EQ(resizeImageToJpeg(junk, 1024), junk);
}

TEST(PictureProcessing, AFrameIsFoundFromTwoPercentOfTheShorterSide) {
  struct Case {
    QImage image;
    std::optional<QRect> expected;
    const char* what;
  };
  QImage transparent(100, 100, QImage::Format_ARGB32);
  transparent.fill(Qt::transparent);
  QImage nearlyTransparent = framed(100, 10, QColor(0, 0, 0));
  // RGB32 keeps no alpha, so the image is converted before the rim gets its own. The rim's alpha
  // runs from 0 to 15 and its colours differ from pixel to pixel, which leaves low alpha as the
  // only thing that marks it as a frame.
  nearlyTransparent = nearlyTransparent.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (x < 10 || y < 10 || x >= 90 || y >= 90)
        nearlyTransparent.setPixel(x, y, qRgba((x * 37) % 256, (y * 53) % 256, 7, (x + y) % 16));
  nearlyTransparent.setPixel(0, 0, qRgba(0, 0, 0, 0));
  // Eight pixels a side is still examined. The single black pixel is all that is left inside the
  // frame, hence a 1 × 1 result at (3, 3).
  QImage eight(8, 8, QImage::Format_RGB32);
  eight.fill(Qt::white);
  eight.setPixel(3, 3, qRgb(0, 0, 0));
  // One pixel narrower than eight is not examined, however long the other side is and however
  // clear the frame.
  QImage seven(7, 100, QImage::Format_RGB32);
  seven.fill(Qt::white);
  seven.setPixel(3, 50, qRgb(0, 0, 0));
  // Two percent of 1000 is 20 pixels, so a frame of 40 is found and one of 10 is not. The last two
  // numbers of each rectangle are width and height, not a corner. A fully transparent picture has
  // no content to crop to and gives nothing.
  for (const Case& c : {Case{framed(1000, 40), QRect(40, 40, 920, 920), "40-pixel frame"},
                        Case{framed(1000, 10), std::nullopt, "10-pixel frame"},
                        Case{framed(1000, 40, QColor(250, 240, 245)), QRect(40, 40, 920, 920), "off-white frame"},
                        Case{transparent, std::nullopt, "fully transparent"},
                        Case{nearlyTransparent, QRect(10, 10, 80, 80), "transparent frame of any colour"},
                        Case{eight, QRect(3, 3, 1, 1), "8x8 examined"},
                        Case{seven, std::nullopt, "7x100 not examined"}}) {
    EXPECT_EQ(detectUniformBorder(c.image), c.expected) << c.what;
  }
}

TEST(PictureProcessing, PreparationTrimsScalesOrKeepsTheFile) {
  // Under the limit and without a frame: the very bytes.
  const QByteArray png = encoded(noise(600, 400, 16), "png");
  // These sizes are preconditions: outside them the call below would take another path, so the
  // test stops here.
  ASSERT_LT(png.size(), kPictureSizeLimit);
  ASSERT_GT(png.size(), 150000);
  auto same = preparePictureForUpload(png, QStringLiteral("png"));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->bytes, png);
  EXPECT_EQ(same->extension, QStringLiteral("png"));

  // A large photo becomes a JPEG of 1024 on the longer side.
  const QByteArray photo = encoded(noise(3000, 2000, 64), "png");
  ASSERT_GT(photo.size(), kPictureSizeLimit);
  auto large = preparePictureForUpload(photo, QStringLiteral("png"));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->extension, QStringLiteral("jpg"));
  EXPECT_EQ(sizeOf(large->bytes), QSize(1024, 683));

  // A framed portrait loses its frame, as JPEG since it has no alpha.
  auto portrait = preparePictureForUpload(encoded(framed(1000, 40), "png"), QStringLiteral("png"));
  // The plain colours compress to a small file, so it is the frame and not the size that causes
  // the new encoding. 920 is below 1024, so nothing is scaled after the trim.
  ASSERT_TRUE(portrait);
  EXPECT_EQ(portrait->extension, QStringLiteral("jpg"));
  EXPECT_EQ(sizeOf(portrait->bytes), QSize(920, 920));

  // What Qt cannot decode (HEIC here) is not uploaded.
  EXPECT_FALSE(preparePictureForUpload(QByteArray("\0\0\0\x18" "ftypheic", 12), QStringLiteral("heic")));
}

TEST(PictureProcessing, ThePhotoVectorsOfTheUpload) {
  // A 4000 × 3000 JPEG photo without a frame: 1024 × 768, JPEG.
  const QByteArray photo = encoded(noise(4000, 3000, 64), "jpg", 95);
  ASSERT_GT(photo.size(), kPictureSizeLimit);
  auto scaled = preparePictureForUpload(photo, QStringLiteral("jpg"));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(sizeOf(scaled->bytes), QSize(1024, 768));
  EXPECT_EQ(scaled->extension, QStringLiteral("jpg"));
  // The returned extension has to describe the new bytes, because the content type is derived from
  // it.
  EXPECT_EQ(contentTypeForExtension(scaled->extension), QStringLiteral("image/jpeg"));
  // A PNG of 800 × 600 over the limit is not scaled but becomes a JPEG.
  const QByteArray png = encoded(noise(800, 600), "png");
  ASSERT_GT(png.size(), kPictureSizeLimit);
  auto turned = preparePictureForUpload(png, QStringLiteral("png"));
  ASSERT_TRUE(turned);
  // The file is too large in bytes, but its longer side of 800 is within 1024, so only the format
  // changes.
  EXPECT_EQ(sizeOf(turned->bytes), QSize(800, 600));
  EXPECT_EQ(turned->extension, QStringLiteral("jpg"));
  // A small ".JPEG" keeps its kind, lower-cased.
  auto small = preparePictureForUpload(encoded(noise(200, 150, 8), "jpg", 80), QStringLiteral("JPEG"));
  ASSERT_TRUE(small);
  // Lower-casing is all that happens to the extension: jpeg does not become jpg, and both lead to
  // image/jpeg.
  EXPECT_EQ(small->extension, QStringLiteral("jpeg"));
  EXPECT_EQ(contentTypeForExtension(small->extension), QStringLiteral("image/jpeg"));
}

TEST(PictureProcessing, TheStoredExtensionIsNeverTakenAsTypedWhenItIsNoPlainWord) {
  const QByteArray png = encoded(noise(40, 30, 8), "png");
  struct Case {
    const char* typed;
    const char* stored;
  };
  // A short plain word is kept in lower case even when the bytes are of another kind, as webp
  // shows with PNG data. Anything with dots, slashes, blanks or other signs, too long or empty is
  // replaced by the kind found in the bytes.
  const Case cases[] = {
      {"PNG", "png"},         {"webp", "webp"},        {"../../x", "png"}, {"png/../a", "png"},
      {"verylong", "png"},    {"", "png"},             {"p g", "png"},     {"jpg;rm", "png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storedImageExtension(QString::fromUtf8(c.typed), png), QString::fromUtf8(c.stored)) << c.typed;
  // With neither a usable word nor a known picture kind the answer is empty.
  EXPECT_EQ(storedImageExtension(QStringLiteral("a.b"), QByteArray("%PDF-1.4 not a picture")), QString());
  // Bytes that only start like a PNG are refused.
  QByteArray broken = png.left(40);
  // The first 40 bytes hold the PNG signature (8) and the whole header chunk (25) but no complete
  // pixel data, so recognising the start is not enough: the picture must decode.
  EXPECT_FALSE(preparePictureForUpload(broken, QStringLiteral("png")));
  EXPECT_FALSE(preparePictureForUpload(QByteArray("%PDF-1.4 not a picture"), QStringLiteral("pdf")));
}

TEST(PictureProcessing, OnlyPicturesOfThePracticesBrandingFolderAreDeleted) {
  // Matched by the storage path: as rows keep it now (no host), on the
  // backend itself, and under an earlier port of the embedded backend.
  const QUrl backend(QStringLiteral("http://127.0.0.1:5"));
  const QString base = QStringLiteral("http://127.0.0.1:5/storage/v1/object/public/branding/");
  const QString stored = QStringLiteral("/storage/v1/object/public/branding/");
  struct Case {
    QString url;
    std::optional<QString> path;
  };
  // The name is judged after percent-decoding: %20 becomes a blank and is fine, while %2E%2E
  // becomes two dots and %2F a slash, which would lead out of the folder or deeper into it. The
  // query is dropped. Another port on the loopback host is accepted, another host is not, even
  // with the right path.
  const Case cases[] = {
      {base + QStringLiteral("7/abc.png"), QStringLiteral("7/abc.png")},
      {base + QStringLiteral("7/a%20b.jpg?v=2"), QStringLiteral("7/a b.jpg")},
      {stored + QStringLiteral("7/abc.png"), QStringLiteral("7/abc.png")},
      {QStringLiteral("http://127.0.0.1:44825/storage/v1/object/public/branding/7/abc.png"), QStringLiteral("7/abc.png")},
      {base + QStringLiteral("8/abc.png"), std::nullopt},        // another practice
      {base + QStringLiteral("7/sub/abc.png"), std::nullopt},    // deeper
      {base + QStringLiteral("7/%2E%2E"), std::nullopt},
      {base + QStringLiteral("7/a%2Fb.png"), std::nullopt},
      {stored + QStringLiteral("7/"), std::nullopt},
      {QStringLiteral("https://elsewhere.test/7/abc.png"), std::nullopt},
      {QStringLiteral("https://elsewhere.test/storage/v1/object/public/branding/7/abc.png"), std::nullopt},
      {QStringLiteral("http://127.0.0.1:5/storage/v1/object/public/logos/7/abc.png"), std::nullopt},
      {QStringLiteral("/storage/v1/object/sign/branding/7/abc.png"), std::nullopt},
  };
  // The 7 is the practice whose folder must come first in the path; the result keeps that folder
  // but not the bucket's name.
  for (const Case& c : cases) EXPECT_EQ(brandingObjectPath(c.url, backend, 7), c.path) << c.url.toStdString();
}

}  // namespace
