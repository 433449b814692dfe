// The prescription scan's way through the practice's engine: values from
// the device, the question before the AI reading, the picture alone when
// the user keeps it, and the flipped picture the form keeps.

#include "capture/PrescriptionScanFlow.h"
#include "core/NativeChannels.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "ui/KitServices.h"
#include "ui/feedback/Dialog.h"
#include "ui/guide/TolHint.h"

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using tolvane::testing::await;

// Sends a small picture through scanPrescriptionImage with the device reader, the AI caller and
// the question each replaced by a script. The scripts give different last names, "Muster" from the
// device and "Ki" from the AI, so the result shows which path was taken. The OcrService, the call
// counters and the flags live in the test and are reached by pointer or reference, so they must
// outlast the awaited scan. Further tests answer the real question dialog from a timer and record
// what the guide is told. The picture is dark on its left half, which makes a flip visible in one
// pixel.
QByteArray picture() {
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter(&image).fillRect(0, 0, 200, 200, Qt::black);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// Gives the same lines for any picture, mirrored or not, so a page of just "x" stays implausible
// on both sides. The lines are copied into the handler, and the caller's list need not survive.
NativeChannels recognising(const QStringList& lines) {
  NativeChannels c;
  c.registerChannel(kOcrChannel, ownedCoroutine([lines](ChannelCall) -> QCoro::Task<ChannelReply> {
                      QVariantList out;
                      double top = 0.05;
                      for (const QString& t : lines) {
                        out << QVariantMap{{"text", t}, {"left", 0.05}, {"top", top}, {"width", 0.6}, {"height", 0.02}};
                        top += 0.05;
                      }
                      co_return ChannelReply::success(QVariantMap{{"lines", out}});
                    }));
  return c;
}

// Complete enough for the device reading to be accepted, so the flow neither asks nor calls the AI
// in that case.
const QStringList kPrescription = {"Heilmittelverordnung Muster 13", "Krankenkasse bzw. Kostenträger AOK",
                                   "Name, Vorname des Versicherten", "Muster, Erika", "geb. am 12.05.1961",
                                   "Heilmittel: Krankengymnastik 6", "Diagnose: Lumbalgie", "Datum 10.06.2025"};

// The counter is raised through the pointer on each call, so it must outlive the returned caller.
FunctionCaller aiAnswering(bool mirrored, int* calls) {
  return ownedCoroutine([mirrored, calls](QString name, Json) -> QCoro::Task<FunctionResponse> {
    ++*calls;
    FunctionResponse r;
    r.status = 200;
    // Two functions are told apart by name: the mirror check gets the flag, any other gets the
    // read values. One AI reading therefore counts as two calls.
    r.data.json = name == u"gemini_detect_mirror" ? Json{{"mirrored", mirrored}} : Json{{"data", {{"last_name", "Ki"}}}};
    co_return r;
  });
}

TEST(PrescriptionScanFlow, TheEngineTheQuestionAndThePictureKept) {
  struct Case {
    const char* name;
    PrescriptionScanEngine engine;
    QStringList page;
    bool agree;
    bool mirrored;
    const char* lastName;  // "" for none
    bool imageOnly;
    // 0 when the device reading is used or the user declines, otherwise 2: the mirror check and
    // the reading itself.
    int aiCalls;
    bool asked;
  };
  const QList<Case> cases = {
      {"the device reads it", PrescriptionScanEngine::ocr, kPrescription, false, false, "Muster", false, 0, false},
      {"the user keeps the picture", PrescriptionScanEngine::ocr, {"x"}, false, false, "", true, 0, true},
      {"the user lets the AI read it", PrescriptionScanEngine::ocr, {"x"}, true, false, "Ki", false, 2, true},
      {"the AI engine asks nothing", PrescriptionScanEngine::ai, kPrescription, false, false, "Ki", false, 2, false},
  };
  for (const Case& c : cases) {
    NativeChannels channels = recognising(c.page);
    OcrService ocr(channels);
    int aiCalls = 0;
    bool asked = false;
    PrescriptionScanParts parts;
    parts.ocr = &ocr;
    parts.ai = aiAnswering(c.mirrored, &aiCalls);
    const bool agree = c.agree;
    // The outer lambda notes the question and passes the answer on as a parameter. The coroutine
    // then keeps its own copy in its frame instead of reaching into the closure.
    parts.askFallback = [&asked, agree](PrescriptionScanStatus status) -> QCoro::Task<bool> {
      asked = true;
      // Recognition exists in these cases and returns text, so an implausible page is the one
      // reason for asking.
      EXPECT_EQ(status, PrescriptionScanStatus::ocrImplausible);
      return [](bool a) -> QCoro::Task<bool> { co_return a; }(agree);
    };
    const PrescriptionReadResult r = await(scanPrescriptionImage(picture(), c.engine, std::move(parts)));
    // Absent values and an absent last name both become an empty string, which is what the cases
    // write for none.
    EXPECT_EQ(r.values ? r.values->value("last_name", std::string()) : std::string(), c.lastName) << c.name;
    EXPECT_EQ(r.imageOnly, c.imageOnly) << c.name;
    EXPECT_EQ(aiCalls, c.aiCalls) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    // Whatever the outcome, the picture comes back for the form to keep.
    EXPECT_FALSE(r.image.isEmpty()) << c.name;
  }
}

TEST(PrescriptionScanFlow, AFlippedPictureTravelsWithTheValues) {
  int calls = 0;
  PrescriptionScanParts parts;
  // Only the AI is supplied. This engine needs neither the device reader nor the question.
  parts.ai = aiAnswering(true, &calls);
  const QByteArray original = picture();
  const PrescriptionReadResult r = await(scanPrescriptionImage(original, PrescriptionScanEngine::ai, std::move(parts)));
  ASSERT_TRUE(r.values);
  // The flipped picture is also put among the values under this key, so code that receives the
  // values alone still gets it.
  ASSERT_TRUE(r.values->contains("_scan_image_bytes"));
  EXPECT_NE(r.image, original);
  const QImage flipped = QImage::fromData(r.image);
  EXPECT_GT(qGray(flipped.pixel(5, 100)), 150);  // the dark half is on the right now
}

TEST(PrescriptionScanFlow, WithoutAnAiServiceThePictureAloneRemains) {
  // With no AI caller set, the AI engine ends as a picture without values instead of a failure.
  PrescriptionScanParts none;
  const PrescriptionReadResult noService = await(scanPrescriptionImage(picture(), PrescriptionScanEngine::ai, none));
  EXPECT_TRUE(noService.imageOnly);
  PrescriptionScanParts failing;
  failing.ai = ownedCoroutine([](QString, Json) -> QCoro::Task<FunctionResponse> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and surfaces when it is awaited, not at the call.
    throw std::runtime_error("not_available");
    co_return FunctionResponse{};
  });
  const PrescriptionReadResult failed = await(scanPrescriptionImage(picture(), PrescriptionScanEngine::ai, failing));
  EXPECT_FALSE(failed.values);
  // The exception does not leave the scan; it is turned into a failure the caller can show.
  EXPECT_EQ(failed.failure, PrescriptionAiScanFailure::serviceError);
  // Only the opening words are compared, which is enough to tell the two reasons apart.
  EXPECT_TRUE(aiFallbackText(PrescriptionScanStatus::ocrUnsupported).startsWith(QStringLiteral("Auf diesem Gerät gibt es keine Texterkennung.")));
  EXPECT_TRUE(aiFallbackText(PrescriptionScanStatus::ocrImplausible).startsWith(QStringLiteral("Die Texterkennung hat")));
}

// The question before the AI reads a picture: its texts, and only a confirm
// counts as yes.
TEST(PrescriptionScanFlow, TheQuestionBeforeTheAiReads) {
  // Confirmed, declined, and closed without an answer: the empty optional has to count as no.
  for (const auto& [answer, expected] : {std::pair{std::optional<bool>(true), true},
                                         std::pair{std::optional<bool>(false), false},
                                         std::pair{std::optional<bool>(), false}}) {
    QWidget window;
    window.resize(900, 600);
    window.show();
    // Set up before the question is awaited, since the await does not return until a dialog is
    // answered. The window as context cancels the timer if it is destroyed first, and the answer
    // is copied into the closure.
    QTimer::singleShot(50, &window, [&window, answer = answer] {
      for (ui::AppDialog* dialog : window.findChildren<ui::AppDialog*>()) {
        // The picture is written only when the variable names a directory. Each round uses the
        // same file name, so the last one remains.
        if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty())
          window.grab().save(QString::fromLocal8Bit(qgetenv("TOLVANE_SCREEN_IMAGE_DIR")) + QStringLiteral("/ai_fallback.png"));
        dialog->closeWith(answer);
      }
    });
    EXPECT_EQ(await(askAiFallback(&window, PrescriptionScanStatus::ocrImplausible)), expected);
  }
  QWidget hidden;
  // No timer answers here: with a window that was never shown, the question must come back as no
  // by itself instead of waiting.
  EXPECT_FALSE(await(askAiFallback(&hidden, PrescriptionScanStatus::ocrUnsupported)));
}

// The guide's record of what the user found.
class FoundFeatures : public ui::TolHintService {
 public:
  bool show(const ui::TolHint&) override { return false; }
  void countWarning() override {}
  QString addressed(const QString& informal, const QString&) const override { return informal; }
  // The interface hands out references, so the lists have to be members that live as long as the
  // service.
  QList<ui::LockedTap>& recentLockedTaps() override { return taps_; }
  QList<ui::RecentSearch>& recentSearches() override { return searches_; }
  // Repeated keys are kept, which lets the test count how often a reading was reported.
  void markFeatureUsed(const QString& key) override { found << key; }
  QStringList found;

 private:
  QList<ui::LockedTap> taps_;
  QList<ui::RecentSearch> searches_;
};

// Every reading, on the device or by the AI, tells the guide that the scan
// was found, so its tip to scan instead of typing does not come back.
TEST(PrescriptionScanFlow, EveryReadingTellsTheGuideTheScanWasFound) {
  struct Case {
    const char* name;
    PrescriptionScanEngine engine;
    QStringList page;
    bool agree;
    // One mark for each reading that ran, whatever it found: the device followed by the AI gives
    // 2.
    int marks;
  };
  const QList<Case> cases = {
      {"the device reads it", PrescriptionScanEngine::ocr, kPrescription, false, 1},
      {"the user keeps the picture", PrescriptionScanEngine::ocr, {"x"}, false, 1},
      {"the device, then the AI", PrescriptionScanEngine::ocr, {"x"}, true, 2},
      {"the AI alone", PrescriptionScanEngine::ai, kPrescription, false, 1},
  };
  for (const Case& c : cases) {
    auto hints = std::make_shared<FoundFeatures>();
    // Named so that it lasts to the end of the round; an unnamed temporary would be gone before
    // the scan starts.
    ui::KitServicesScope kit({.hints = hints});
    NativeChannels channels = recognising(c.page);
    OcrService ocr(channels);
    int aiCalls = 0;
    PrescriptionScanParts parts;
    parts.ocr = &ocr;
    parts.ai = aiAnswering(false, &aiCalls);
    const bool agree = c.agree;
    parts.askFallback = [agree](PrescriptionScanStatus) -> QCoro::Task<bool> {
      return [](bool a) -> QCoro::Task<bool> { co_return a; }(agree);
    };
    await(scanPrescriptionImage(picture(), c.engine, std::move(parts)));
    // Builds the expected list by repetition: marks of 2 gives the key twice, so an extra mark or
    // another key fails as well.
    EXPECT_EQ(hints->found, QStringList(QList<QString>(c.marks, QStringLiteral("prescription_scan")))) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::capture
