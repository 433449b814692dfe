// The AI reading of a document picture: the request bodies, the reply
// shapes and their failures over a scripted function, and the local
// backend, which has no AI service and whose refusal becomes each call's
// failure result.

#include "../../data/tests/RepositoryFixture.h"
#include "capture/AiDocumentScan.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using tolvane::testing::await;

// Real PNG bytes, since the scan has to decode them; the size is what the tests later compare with
// the picture that was sent.
QByteArray picture(int w = 400, int h = 300) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

FunctionResponse reply(int status, Json body) {
  FunctionResponse r;
  r.status = status;
  r.data.kind = FunctionData::Kind::Json;
  r.data.json = std::move(body);
  return r;
}

// Stands in for the function service: it notes each call and replies with `answer`. The callers
// hold a pointer to it, so it must outlive them.
struct Scripted {
  std::function<FunctionResponse(const QString&, const Json&)> answer;
  QList<std::pair<QString, Json>> calls;
  FunctionCaller caller() {
    return ownedCoroutine([this](QString name, Json body) -> QCoro::Task<FunctionResponse> {
      // Noted before the answer is asked for, so a call whose answer throws is counted as well.
      calls << std::pair{name, body};
      // Reads `answer` at the time of the call, so a test can change it under a service already
      // built. An exception from it reaches the one who awaits the task.
      co_return answer(name, body);
    });
  }
};

TEST(AiDocumentScan, PrescriptionRepliesAndTheirFailures) {
  struct Case {
    const char* name;
    std::function<FunctionResponse()> answer;
    // None stands for success; the data must then be present, and in the failure cases absent.
    std::optional<PrescriptionAiScanFailure> failure;
    const char* message;
  };
  // The answer " No " shows that blanks and capitals do not matter. Status 202 fails although it
  // is a success code in HTTP, and the text of a thrown exception becomes the message.
  const QList<Case> cases = {
      {"values", [] { return reply(200, Json{{"data", {{"last_name", "Muster"}}}}); }, std::nullopt, ""},
      {"no data", [] { return reply(200, Json{{"ok", true}}); }, PrescriptionAiScanFailure::serviceError,
       "gemini_scan: Antwort ohne Daten"},
      {"not a prescription", [] { return reply(200, Json{{"data", {{"is_prescription", " No "}}}}); },
       PrescriptionAiScanFailure::notAPrescription, ""},
      {"another status", [] { return reply(202, Json::object()); }, PrescriptionAiScanFailure::serviceError,
       "gemini_scan status 202"},
      {"a failed request", []() -> FunctionResponse { throw std::runtime_error("offline"); },
       PrescriptionAiScanFailure::serviceError, "offline"},
  };
  for (const Case& c : cases) {
    // New for each case, so the count of one call below also proves that a failure is not tried
    // again.
    Scripted s;
    s.answer = [&c](const QString&, const Json&) { return c.answer(); };
    const PrescriptionAiScanOutcome out = await(scanPrescriptionWithAi(s.caller(), picture(), QStringLiteral("p-1")));
    EXPECT_EQ(out.failure, c.failure) << c.name;
    EXPECT_EQ(out.message, QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(out.data.has_value(), !c.failure) << c.name;
    // Must stop the test when it fails, because the next lines read `calls[0]`.
    ASSERT_EQ(s.calls.size(), 1) << c.name;
    EXPECT_EQ(s.calls[0].first, QStringLiteral("gemini_scan"));
    EXPECT_EQ(s.calls[0].second["type"], "prescription");
    EXPECT_EQ(s.calls[0].second["public_office_id"], "p-1");
    // Decodes the picture from the request again: at 400 x 300 it must arrive in its own size.
    const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(s.calls[0].second["image_base64"])));
    EXPECT_EQ(sent.size(), QSize(400, 300)) << c.name;
  }
  // The boolean false and the text "FALSE" mean no; true, the number 0 and "nein" do not, so the
  // check does not go by what merely looks false.
  for (const auto& [value, notOne] : {std::pair{Json(false), true}, std::pair{Json("FALSE"), true},
                                      std::pair{Json(true), false}, std::pair{Json(0), false}, std::pair{Json("nein"), false}})
    EXPECT_EQ(isNotAPrescription(Json{{"is_prescription", value}}), notOne) << value.dump();
  // A reply that lacks the field is not taken for a refusal.
  EXPECT_FALSE(isNotAPrescription(Json::object()));
}

TEST(AiDocumentScan, TheUnifiedScanAndTheMirrorTest) {
  Scripted s;
  // One script serves both functions: the name decides between the mirror reply and the scan
  // reply.
  s.answer = [](const QString& name, const Json&) {
    if (name == u"gemini_detect_mirror") return reply(200, Json{{"mirrored", "true"}});
    return reply(200, Json{{"data", {{"first_name", "Erika"}}}});
  };
  DocumentScanService service(s.caller());
  const auto result = await(service.scanDocument(picture(4000, 3000)));
  ASSERT_TRUE(result);
  // The reply names no type, and the result has to say so with "unknown" rather than fail.
  EXPECT_EQ(result->type, QStringLiteral("unknown"));
  // The longer side is brought down to 1600 with the proportions kept: 4000 x 3000 times 0.4 gives
  // 1600 x 1200.
  EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(s.calls[0].second["image_base64"]))).size(),
            QSize(1600, 1200));
  // A text "true" is no boolean: the picture stays as it was.
  const QByteArray original = picture();
  EXPECT_EQ(await(correctMirroring(s.caller(), original)), original);
  // The last call is the mirror test, made through a second caller that writes to the same list;
  // its picture keeps the width of 400.
  EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(s.calls.last().second["image_base64"]))).width(),
            400);

  // Takes effect in the existing `service`, whose caller looks the answer up at each call.
  s.answer = [](const QString&, const Json&) { return reply(200, Json::object()); };
  EXPECT_EQ(await(service.scanDocument(picture())), std::nullopt);
  EXPECT_EQ(service.lastError(), std::optional<QString>(QStringLiteral("gemini_scan: Antwort ohne data")));
  // Bytes that are no picture throw, while a useless reply gives an empty result and sets
  // lastError().
  EXPECT_THROW(await(service.scanDocument(QByteArray("kein Bild"))), std::runtime_error);
}

class AiDocumentScanBackendTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override { signIn(); }
};

// Uses the fixture's client in place of a script. The refusal must not escape as an exception:
// each call turns it into its own failure result.
TEST_F(AiDocumentScanBackendTest, WithoutAnAiServiceEveryCallEndsInItsFailureResult) {
  const FunctionCaller call = functionCallerOf(&client);
  DocumentScanService service(call);
  EXPECT_EQ(await(service.scanDocument(picture())), std::nullopt);
  EXPECT_TRUE(service.lastError().has_value());
  const PrescriptionAiScanOutcome prescription = await(scanPrescriptionWithAi(call, picture()));
  EXPECT_EQ(prescription.failure, PrescriptionAiScanFailure::serviceError);
  EXPECT_EQ(await(scanPatientId(call, picture())), std::nullopt);
  const QByteArray original = picture();
  // For the mirror test the failure result is the unchanged picture, so a scan can go on with it.
  EXPECT_EQ(await(correctMirroring(call, original)), original);
}

}  // namespace
}  // namespace tolvane::capture
