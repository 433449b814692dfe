// Text recognition: the arguments, the language candidates, scaling, line
// boxes and reading order as pure functions, then Tesseract on German text
// drawn with QPainter.

#include "DeviceChannels.h"
#include "TextRecognition.h"

#include "../../../app/core/tests/TaskWait.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tolvane::devices {
namespace {

using testing::await;

// Builds the call as the channel would receive it, so that the parser can be tested without a
// channel or an engine.
ChannelCall recognize(QVariant arguments) { return {QStringLiteral("recognize"), std::move(arguments)}; }

// The first loop goes through the ways an image can be absent: no arguments, bare bytes instead of
// a map, an empty map, a text in place of the bytes, and empty bytes. Each gives no request at
// all.
TEST(RecognizeArguments, AnImageIsRequiredAndGermanIsTheDefaultLanguage) {
  for (const QVariant& arguments :
       {QVariant(), QVariant(QByteArray("x")), QVariant(QVariantMap{}),
        QVariant(QVariantMap{{QStringLiteral("image"), QStringLiteral("not bytes")}}),
        QVariant(QVariantMap{{QStringLiteral("image"), QByteArray()}})}) {
    EXPECT_FALSE(parseRecognizeArguments(recognize(arguments)).has_value());
  }
  const QByteArray image("\x89PNG", 4);
  // Four values that name no usable language: the key missing, an empty list, a list without any
  // text, and a text where a list is expected. Even "en-US" falls back to German in the last case,
  // because it is not inside a list.
  for (const QVariant& languages : {QVariant(), QVariant(QVariantList{}), QVariant(QVariantList{1, true}),
                                    QVariant(QStringLiteral("en-US"))}) {
    QVariantMap arguments{{QStringLiteral("image"), image}};
    // An invalid QVariant stands for "key missing", which is a different case from a key with an
    // empty list.
    if (languages.isValid()) arguments.insert(QStringLiteral("languages"), languages);
    const auto request = parseRecognizeArguments(recognize(arguments));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->image, image);
    EXPECT_EQ(request->languages, QStringList{QStringLiteral("de-DE")});
  }
  const auto kept = parseRecognizeArguments(recognize(QVariantMap{
      {QStringLiteral("image"), image},
      {QStringLiteral("languages"), QVariantList{QStringLiteral("en-US"), 7, QString(), QStringLiteral("en-US")}}}));
  ASSERT_TRUE(kept.has_value());
  // Entries that are not text are dropped, here the 7. The empty text and the repeated tag stay,
  // in their order; sorting out unusable tags is left to the later steps. German is not added,
  // since the list still has entries.
  EXPECT_EQ(kept->languages, (QStringList{QStringLiteral("en-US"), QString(), QStringLiteral("en-US")}));
}

TEST(RecognizeLanguages, CandidatesAndTheirLanguageData) {
  // Each tag is followed by its part before the hyphen, so that "de" can step in when "de-DE" is
  // not to be had. The order of the caller's languages is kept.
  EXPECT_EQ(engineCandidates({QStringLiteral("de-DE"), QStringLiteral("en-US")}),
            (QStringList{QStringLiteral("de-DE"), QStringLiteral("de"), QStringLiteral("en-US"), QStringLiteral("en")}));
  // "de" has no hyphen and adds nothing further. "-x" has nothing before its hyphen and adds an
  // empty text, which tesseractLanguage then turns down.
  EXPECT_EQ(engineCandidates({QStringLiteral("de"), QStringLiteral("-x")}),
            (QStringList{QStringLiteral("de"), QStringLiteral("-x"), QString()}));

  struct Case {
    const char* tag;
    const char* language;  // nullptr: skipped
  };
  // Case does not matter ("DE-at"), and the region does not change the result. An underscore, a
  // single letter or a hyphen with nothing after it make the tag unusable: "de-" is skipped, not
  // read as "de".
  const Case cases[] = {{"de-DE", "deu"}, {"de", "deu"},      {"DE-at", "deu"}, {"en-US", "eng"},
                        {"fr", "fra"},    {"zh-Hant-TW", nullptr}, {"", nullptr},    {"-x", nullptr},
                        {"de_DE", nullptr}, {"d", nullptr},   {"de-", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const auto language = tesseractLanguage(QString::fromLatin1(c.tag));
    if (c.language) {
      EXPECT_EQ(language, QString::fromLatin1(c.language));
    } else {
      EXPECT_FALSE(language.has_value());
    }
  }
}

TEST(RecognizeScaling, TheLargerSideIsBroughtToTheMaximum) {
  EXPECT_EQ(recognitionSize({1, 5000}, 2000), QSize(1, 2000));  // 0.4 rounds to 0, raised to 1
  // The larger side sets the factor for both: 2000 / 4000 = 0.5, so 3000 becomes 1500 and the
  // proportions stay.
  EXPECT_EQ(recognitionSize({4000, 3000}, 2000), QSize(2000, 1500));
  EXPECT_EQ(recognitionSize({2000, 1000}, 2000), QSize(2000, 1000));
  EXPECT_EQ(recognitionSize({3, 8000}, 2000), QSize(1, 2000));    // 0.75 → 1
  EXPECT_EQ(recognitionSize({10, 8000}, 2000), QSize(3, 2000));   // 2.5 → 3, away from zero
  // A maximum of 0 means no limit, so even a very large image keeps its size.
  EXPECT_EQ(recognitionSize({40000, 30000}, 0), QSize(40000, 30000));
}

TEST(RecognizeLines, TheBoxIsTheUnionOfTheWordsAsFractions) {
  // The words span x from 100 to 150 + 60 = 210 and y from 48 to 48 + 25 = 73. That is 110 × 25
  // pixels, or 0.11 of the width of 1000 and 0.05 of the height of 500.
  const auto line = lineFromWords(QStringLiteral("Zwei Worte"), {QRect(100, 50, 40, 20), QRect(150, 48, 60, 25)}, {1000, 500});
  ASSERT_TRUE(line.has_value());
  EXPECT_DOUBLE_EQ(line->left, 0.1);
  // The second word starts higher than the first, so the top comes from it: 48 / 500 = 0.096.
  EXPECT_DOUBLE_EQ(line->top, 0.096);
  EXPECT_DOUBLE_EQ(line->width, 0.11);
  EXPECT_DOUBLE_EQ(line->height, 0.05);
  // Without words there is no box to place, so the line is left out, even though it has a text.
  EXPECT_FALSE(lineFromWords(QStringLiteral("leer"), {}, {1000, 500}).has_value());
}

// Takes the values in the order that matters for sorting: top, height, left. The record itself
// wants left first, and the width is fixed at 0.1 because the ordering tests do not depend on it.
RecognizedLine at(const char* text, double top, double height, double left) {
  return {QString::fromLatin1(text), left, top, 0.1, height};
}

// Reduces the lines to their texts, so that an order can be compared as one list.
QStringList texts(const QList<RecognizedLine>& lines) {
  QStringList result;
  for (const auto& line : lines) result.append(line.text);
  return result;
}

// A line belongs to a row when its top is less than half a line height from the top of the row's
// first line; within a row the left edge decides. Measured against its neighbour B, C would be
// just 0.004 away and join the row, giving B, C, A. Measured against A it starts a row of its own.
TEST(RecognizeLines, ReadingOrderByRowsThenLeft) {
  // B joins A's row (0.010 > 0.008); C is compared with the row's first line (0.012 is not below 0.010).
  EXPECT_EQ(texts(orderLines({at("A", 0.100, 0.020, 0.5), at("B", 0.108, 0.030, 0.1), at("C", 0.112, 0.020, 0.3),
                              at("D", 0.140, 0.020, 0.0)})),
            (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
  // Exactly half the height apart: a new row (the test is strict).
  EXPECT_EQ(texts(orderLines({at("lower", 0.5, 0.5, 0.0), at("upper", 0.25, 0.5, 0.9)})),
            (QStringList{QStringLiteral("upper"), QStringLiteral("lower")}));
  // Equal top and left keep the engine's order.
  EXPECT_EQ(texts(orderLines({at("first", 0.3, 0.1, 0.2), at("second", 0.3, 0.1, 0.2)})),
            (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  EXPECT_TRUE(orderLines({}).isEmpty());
}

TEST(RecognizeLines, TheResultCarriesEveryKeyAndANullConfidence) {
  const QVariantMap result = recognitionResult({at("Zeile", 0.25, 0.5, 0.125)});
  const QVariantList lines = result.value(QStringLiteral("lines")).toList();
  ASSERT_EQ(lines.size(), 1);
  const QVariantMap line = lines.first().toMap();
  // QVariantMap keeps its keys sorted, so this compares the complete set of keys, not the order in
  // which they were inserted.
  EXPECT_EQ(line.keys(), (QStringList{QStringLiteral("confidence"), QStringLiteral("height"), QStringLiteral("left"),
                                      QStringLiteral("text"), QStringLiteral("top"), QStringLiteral("width")}));
  EXPECT_EQ(line.value(QStringLiteral("text")).toString(), QStringLiteral("Zeile"));
  EXPECT_EQ(line.value(QStringLiteral("left")).metaType().id(), QMetaType::Double);
  // value() also returns a null QVariant for a key that is missing. This line is what proves the
  // key is there and holds null.
  EXPECT_TRUE(line.contains(QStringLiteral("confidence")));
  EXPECT_TRUE(line.value(QStringLiteral("confidence")).isNull());
  EXPECT_EQ(recognitionResult({}).value(QStringLiteral("lines")).toList().size(), 0);
}

// German text drawn into a white image, with the places it was drawn at.
struct DrawnText {
  QByteArray png;
  // Measured from the font while drawing and kept in the same unit as the recognised boxes, so
  // that the two can be compared directly.
  QList<QRectF> places;  // fractions of the image
};

// Baselines are at 130, 290 and so on in steps of 160. The default height of 420 holds two lines;
// a third would sit at 450, below the edge, and needs a larger size.
DrawnText draw(const QStringList& lines, QSize size = {1400, 420}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(56);
  DrawnText drawn;
  {
    // The painter lives in a block of its own, so that it has finished with the image before the
    // image is saved.
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    int baseline = 130;
    for (const QString& line : lines) {
      painter.drawText(80, baseline, line);
      // The rectangle is measured from a text origin of (0, 0) on the baseline. Moving it by the
      // same 80 and baseline as drawText puts it over the drawn ink.
      const QRect ink = metrics.tightBoundingRect(line).translated(80, baseline);
      drawn.places.append(QRectF(double(ink.x()) / size.width(), double(ink.y()) / size.height(),
                                 double(ink.width()) / size.width(), double(ink.height()) / size.height()));
      baseline += 160;
    }
  }
  QBuffer buffer(&drawn.png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return drawn;
}

// Runs Tesseract through the real channel, with newly registered channels for each test.
class TesseractRecognition : public ::testing::Test {
 protected:
  void SetUp() override { registerDeviceChannels(channels_); }

  // Hands back the running task without waiting for it. The tests need this to see whether an
  // answer is there at once and to have two calls under way together.
  QCoro::Task<ChannelReply> start(const char* method, QVariant arguments) {
    return channels_.invoke(kOcrChannel, QString::fromLatin1(method), std::move(arguments));
  }
  static QVariantMap imageArguments(const QByteArray& image) {
    return {{QStringLiteral("image"), image},
            {QStringLiteral("languages"), QVariantList{QStringLiteral("de-DE"), QStringLiteral("en-US")}}};
  }
  // Gives an empty list also when the reply has no "lines" at all. A test that expects no lines
  // therefore has to check for the key separately.
  static QVariantList linesOf(const ChannelReply& reply) {
    return reply.value.toMap().value(QStringLiteral("lines")).toList();
  }

  NativeChannels channels_;
};

TEST_F(TesseractRecognition, UnusableArgumentsAreAnsweredAtOnce) {
  // The name is judged before the arguments: "Recognize" is unknown because of its capital letter,
  // whatever is passed with it.
  EXPECT_TRUE(await(start("Recognize", imageArguments(QByteArray("x")))).isNotImplemented());
  for (const QVariant& arguments : {QVariant(), QVariant(QVariantMap{{QStringLiteral("image"), QStringLiteral("x")}}),
                                    QVariant(QVariantMap{{QStringLiteral("image"), QByteArray()}})}) {
    auto task = start("recognize", arguments);
    // Has to be asked before the await, after which every task would be ready. It shows that the
    // arguments are checked in the call itself.
    EXPECT_TRUE(task.isReady());  // no job was started
    const auto reply = await(std::move(task));
    ASSERT_TRUE(reply.isError());
    EXPECT_EQ(reply.code, ocr::kInvalidImage);
    EXPECT_EQ(reply.message, ocr::kNoImage);
  }
}

TEST_F(TesseractRecognition, GermanTextComesBackInReadingOrderAroundItsPlaces) {
  const QStringList drawnLines{QStringLiteral("Heilmittelverordnung"), QStringLiteral("Krankengymnastik Müller")};
  const DrawnText drawn = draw(drawnLines);
  const auto reply = await(start("recognize", imageArguments(drawn.png)));
  ASSERT_TRUE(reply.isSuccess()) << reply.message.toStdString();
  const QVariantList lines = linesOf(reply);
  // Stops the test here if the count is wrong, because the loop reads both entries by index.
  ASSERT_EQ(lines.size(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QVariantMap line = lines[i].toMap();
    // The text has to match exactly, including the umlaut in the second line.
    EXPECT_EQ(line.value(QStringLiteral("text")).toString(), drawnLines[i]);
    const QRectF box(line.value(QStringLiteral("left")).toDouble(), line.value(QStringLiteral("top")).toDouble(),
                     line.value(QStringLiteral("width")).toDouble(), line.value(QStringLiteral("height")).toDouble());
    EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(box));
    const QRectF place = drawn.places[i];
    // Tesseract's box need not match the measured ink to the pixel. On this image of 1400 × 420
    // the tolerances are 28 pixels sideways (0.02) and 21 pixels up and down (0.05), far less than
    // the 160 between the lines.
    EXPECT_NEAR(box.left(), place.left(), 0.02);
    EXPECT_NEAR(box.right(), place.right(), 0.02);
    EXPECT_NEAR(box.top(), place.top(), 0.05);
    EXPECT_NEAR(box.bottom(), place.bottom(), 0.05);
    EXPECT_TRUE(line.value(QStringLiteral("confidence")).isNull());
  }
}

TEST_F(TesseractRecognition, AnEmptyPageHasNoLinesAndTextBytesAreNoImage) {
  // A white page is a success with an empty list; finding no text is not an error.
  const auto empty = await(start("recognize", imageArguments(draw({}).png)));
  ASSERT_TRUE(empty.isSuccess()) << empty.message.toStdString();
  EXPECT_TRUE(empty.value.toMap().contains(QStringLiteral("lines")));
  EXPECT_TRUE(linesOf(empty).isEmpty());

  auto task = start("recognize", imageArguments(QByteArray("Dies ist eine Textdatei, kein Bild.\n")));
  // The bytes are not empty, so they pass the check of the arguments. That they are no image shows
  // only when they are decoded, which happens on the worker.
  EXPECT_FALSE(task.isReady());  // the worker finds out
  const auto text = await(std::move(task));
  ASSERT_TRUE(text.isError());
  EXPECT_EQ(text.code, ocr::kInvalidImage);
  // The code is the same as for a missing image; the message tells the two apart.
  EXPECT_EQ(text.message, ocr::kUnreadableImage);
}

TEST_F(TesseractRecognition, TwoCallsAtOnceGetTheirOwnAnswers) {
  // Both calls are started before either is awaited, and the second is awaited first. Each task
  // must bring back the text of its own image, whichever recognition finishes earlier.
  auto first = start("recognize", imageArguments(draw({QStringLiteral("Heilmittelverordnung")}).png));
  auto second = start("recognize", imageArguments(draw({QStringLiteral("Krankengymnastik")}).png));
  const auto secondReply = await(std::move(second));
  const auto firstReply = await(std::move(first));
  // The counts are asserted first because the lines below read entry 0 of each list.
  ASSERT_EQ(linesOf(firstReply).size(), 1);
  ASSERT_EQ(linesOf(secondReply).size(), 1);
  EXPECT_EQ(linesOf(firstReply)[0].toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Heilmittelverordnung"));
  EXPECT_EQ(linesOf(secondReply)[0].toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Krankengymnastik"));
}

}  // namespace
}  // namespace tolvane::devices
