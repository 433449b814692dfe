// Reading a prescription picture on the device over a scripted recognition
// channel: the picture and its mirror image, which reading wins, and the
// statuses for a device without recognition, a failed recognition and an
// undecodable upload.

#include "capture/OcrService.h"
#include "capture/ScanImages.h"
#include "core/NativeChannels.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using tolvane::testing::await;

// Dark on the left: the mirror image is light there.
QByteArray picture(int width = 400, int height = 200) {
  // With the default size, columns 0 to 199 are black and 200 to 399 white, so a single pixel
  // tells the picture from its mirror image.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  // The painter is a temporary that ends with this statement, so drawing is complete before the
  // image is saved.
  QPainter(&image).fillRect(0, 0, width / 2, height, Qt::black);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

bool darkOnTheLeft(const QByteArray& bytes) {
  const QImage image = QImage::fromData(bytes);
  // Samples column 5 at half height. The limit of 100 leaves room for the small shifts of JPEG
  // compression. Bytes that cannot be decoded give false, the same answer as a mirrored picture.
  return !image.isNull() && qGray(image.pixel(5, image.height() / 2)) < 100;
}

// Lays the texts out as recognised lines, one below the other in steps of 0.05: the first has its
// top at 0.05, the eighth at 0.40.
QVariantList pageLines(const QStringList& texts) {
  QVariantList lines;
  double top = 0.05;
  for (const QString& t : texts) {
    lines << QVariantMap{{"text", t}, {"left", 0.05}, {"top", top}, {"width", 0.6}, {"height", 0.02}};
    top += 0.05;
  }
  return lines;
}

// A page that passes as a whole prescription. The name line yields the last name "Muster" that the
// tests look for.
const QStringList kPrescription = {"Heilmittelverordnung Muster 13", "Krankenkasse bzw. Kostenträger AOK",
                                   "Name, Vorname des Versicherten", "Muster, Erika", "geb. am 12.05.1961",
                                   "Heilmittel: Krankengymnastik 6", "Diagnose: Lumbalgie", "Datum 10.06.2025"};
// Readable characters, but nothing a prescription could be recognised by.
const QStringList kNoise = {"x", "y z"};

// Answers the recognition channel by the picture it gets, one page for each side. The registered
// handler keeps a pointer to this object, so it must stay in place for as long as the channels are
// used.
struct Scripted {
  std::optional<QStringList> original;  // none: the recognition fails
  std::optional<QStringList> mirrored;
  int calls = 0;
  NativeChannels channels() {
    NativeChannels c;
    c.registerChannel(kOcrChannel, ownedCoroutine([this](ChannelCall call) -> QCoro::Task<ChannelReply> {
                        ++calls;
                        // The side is judged from the pixels sent, not from the order of the
                        // calls. A missing or undecodable image would get the mirrored page.
                        const std::optional<QStringList>& page =
                            darkOnTheLeft(call.bytes(QStringLiteral("image")).value_or(QByteArray())) ? original : mirrored;
                        if (!page) co_return ChannelReply::error(QStringLiteral("ocr_failed"), QStringLiteral("kaputt"));
                        co_return ChannelReply::success(QVariantMap{{"lines", pageLines(*page)}});
                      }));
    return c;
  }
};

TEST(PrescriptionReading, WhichReadingWins) {
  struct Case {
    const char* name;
    std::optional<QStringList> original, mirrored;
    PrescriptionScanStatus status;
    // The number of recognition calls: 1 shows that a good first reading saves the second, 2 that
    // the mirror image was tried.
    int calls;
    bool mirroredImage;
  };
  const QList<Case> cases = {
      {"a plausible first reading ends at once", kPrescription, kNoise, PrescriptionScanStatus::recognized, 1, false},
      {"the mirror image wins when plausible", kNoise, kPrescription, PrescriptionScanStatus::recognized, 2, true},
      {"a failed first reading loses to a plausible mirror", std::nullopt, kPrescription,
       PrescriptionScanStatus::recognized, 2, true},
      {"both implausible", kNoise, kNoise, PrescriptionScanStatus::ocrImplausible, 2, false},
      {"a failed first reading and an implausible mirror", std::nullopt, kNoise, PrescriptionScanStatus::ocrImplausible,
       2, false},
      {"both readings fail", std::nullopt, std::nullopt, PrescriptionScanStatus::failed, 2, false},
  };
  for (const Case& c : cases) {
    // Fills the two pages in order and leaves calls at 0, so each case counts afresh.
    Scripted scripted{c.original, c.mirrored};
    NativeChannels channels = scripted.channels();
    OcrService ocr(channels);
    const PrescriptionOcrOutcome outcome = await(ocr.readPrescriptionImage(picture()));
    EXPECT_EQ(outcome.status, c.status) << c.name;
    EXPECT_EQ(scripted.calls, c.calls) << c.name;
    // The picture handed back belongs to the reading that won. When neither side is plausible, or
    // both fail, the unmirrored one is kept.
    EXPECT_EQ(darkOnTheLeft(outcome.image), !c.mirroredImage) << c.name;
    if (c.status == PrescriptionScanStatus::recognized)
      EXPECT_EQ(outcome.values.at("last_name"), "Muster") << c.name;
  }
}

// No whole prescription, but the name was read: it goes along, from the
// side that read more, with that side's picture.
TEST(PrescriptionReading, AnImplausibleReadingKeepsWhatItRead) {
  const QStringList nameOnly = {"Name, Vorname des Versicherten", "Muster, Erika"};
  for (const bool mirroredSide : {false, true}) {
    // Puts the name on one side and noise on the other, then swaps them, so taking the same side
    // each time would fail one round.
    Scripted scripted{mirroredSide ? kNoise : nameOnly, mirroredSide ? nameOnly : kNoise};
    NativeChannels channels = scripted.channels();
    OcrService ocr(channels);
    const PrescriptionOcrOutcome outcome = await(ocr.readPrescriptionImage(picture()));
    EXPECT_EQ(outcome.status, PrescriptionScanStatus::ocrImplausible) << mirroredSide;
    // value() on JSON that is not an object throws, so this stops the test first. A missing name
    // then shows up as null in the comparison.
    ASSERT_TRUE(outcome.values.is_object()) << mirroredSide;
    EXPECT_EQ(outcome.values.value("last_name", Json()), Json("Muster")) << mirroredSide << outcome.values.dump();
    EXPECT_EQ(darkOnTheLeft(outcome.image), !mirroredSide);
  }
}

TEST(PrescriptionReading, NoRecognitionAndAnUndecodableUpload) {
  // With no recognition channel registered, even a good picture ends as ocrUnsupported.
  NativeChannels none;
  OcrService ocr(none);
  const PrescriptionOcrOutcome unsupported = await(ocr.readPrescriptionImage(picture()));
  EXPECT_EQ(unsupported.status, PrescriptionScanStatus::ocrUnsupported);
  const QByteArray text("das ist kein Bild");
  // The same service, still without a channel, reports failed here: undecodable bytes are noticed
  // ahead of the missing recognition, and they come back unchanged.
  const PrescriptionOcrOutcome failed = await(ocr.readPrescriptionImage(text));
  EXPECT_EQ(failed.status, PrescriptionScanStatus::failed);
  EXPECT_EQ(failed.image, text);
}

TEST(ScanImages, PreparedWithinTheLongestSide) {
  // The longer side goes from 4000 to 1600, a factor of 0.4, so 3000 becomes 1200.
  const std::optional<QByteArray> big = prepareJpeg(picture(4000, 3000), 1600, 80);
  ASSERT_TRUE(big);
  EXPECT_EQ(QImage::fromData(*big).size(), QSize(1600, 1200));
  // 1200 is already below the limit of 1600, so the size stays and the picture is not enlarged.
  const std::optional<QByteArray> small = prepareJpeg(picture(1200, 900), 1600, 80);
  ASSERT_TRUE(small);
  EXPECT_EQ(QImage::fromData(*small).size(), QSize(1200, 900));
  // FF D8 opens a JPEG file: the PNG input is converted even when it needs no scaling.
  EXPECT_TRUE(small->startsWith("\xFF\xD8"));
  EXPECT_FALSE(darkOnTheLeft(*mirrorImage(*small)));
  EXPECT_EQ(prepareJpeg(QByteArray("nope"), 1600, 80), std::nullopt);
}

}  // namespace
}  // namespace tolvane::capture
