// The examination screens' AI calls end to end: the application's clients,
// the backend's real functions and an AI service on loopback that answers
// from a script (only the model is replaced).

#include "FakeAiService.h"
#include "core/tests/TaskWait.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "examinations/AiTextClient.h"
#include "examinations/recording/ExaminationFill.h"
#include "examinations/reports/TherapyReportText.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using backend::FakeAiService;
using tolvane::testing::await;

// Runs a real client against a local backend whose AI address points at the scripted service, so a
// test steers the model's answers with setScript() alone.
class AiServiceTest : public ::testing::Test {
 protected:
  AiServiceTest()
      : fx([this](backend::LocalBackendOptions& o) {
          o.ai.url = service.url();
          o.ai.textModel = QStringLiteral("text");
          o.ai.speechModel = QStringLiteral("speech");
        }),
        client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    // The AI calls below go out as the signed-in administrator.
    await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  // Declared before fx, whose set-up reads service.url(); the client in turn needs the URL and key
  // of fx. Members are built in this order, so moving one breaks the constructor.
  FakeAiService service;
  backend::LocalBackendFixture fx;
  BackendClient client;
};

TEST_F(AiServiceTest, ATherapyReportsSectionsReachTheReportPageAsItReadsThem) {
  // The three keys are the sections the parser looks for. The line break and the arrow check that
  // text passes through each layer unchanged.
  service.setScript([](const FakeAiService::Request&) {
    return FakeAiService::chatJson({{"lead_symptoms", "Lumbalgie"},
                                    {"treatment_status", "Schmerz 6/10 → 2/10.\nKraft gebessert."},
                                    {"treatment_result", "Beschwerdearm."}});
  });
  const AiTextClient ai{QPointer<BackendClient>(&client)};
  const std::optional<QString> text = await(ai.therapyReport(QStringLiteral("Termin 1: KG. Termin 6: KG.")));
  ASSERT_TRUE(text);
  const ParsedReportSections sections = parseAiReportSections(*text);
  EXPECT_EQ(sections.leadSymptoms, QStringLiteral("Lumbalgie"));
  EXPECT_EQ(sections.treatmentStatus, QStringLiteral("Schmerz 6/10 → 2/10.\nKraft gebessert."));
  EXPECT_EQ(sections.treatmentResult, QStringLiteral("Beschwerdearm."));
}

TEST_F(AiServiceTest, ADictationComesBackAsValuesTranscriptAndUsageAndABusyServiceAsRateLimited) {
  // One dictation makes two kinds of request: the audio path gets the transcript, and the other
  // gets the values as JSON. The key "a" matches the id of the field below.
  service.setScript([](const FakeAiService::Request& r) {
    if (r.path.endsWith(QLatin1String("/audio/transcriptions")))
      return FakeAiService::transcription(QStringLiteral("Beweglichkeit frei."));
    return FakeAiService::chatJson({{"values", {{"a", "frei"}}}, {"unassigned", ""}});
  });
  AnamnesisField f;
  f.id = QStringLiteral("a");
  f.label = QStringLiteral("Beweglichkeit");
  f.type = AnamnesisFieldType::text;
  const ExaminationFillService fill{QPointer<BackendClient>(&client)};
  const ExaminationFillResult result = await(
      fill.fillExaminationForm(QByteArray("audio"), 3000, {f}, QStringLiteral("Befund"), QStringLiteral("audio/mp4")));
  EXPECT_EQ(result.values, Json({{"a", "frei"}}));
  EXPECT_EQ(result.transcript, QStringLiteral("Beweglichkeit frei."));
  EXPECT_TRUE(result.usage.has_value());

  // Replaces the script for the second call. The service's 429 has to travel through the backend
  // and arrive as rateLimited, not as a general failure.
  service.setScript([](const FakeAiService::Request&) { return FakeAiService::Answer{429, "{}", 0}; });
  try {
    await(fill.fillExaminationForm(QByteArray("audio"), 3000, {f}, QStringLiteral("Befund"), QStringLiteral("audio/mp4")));
    // Reached only if the call returns normally; an exception of another type leaves the handler
    // below and fails the test too.
    FAIL() << "the fill succeeded";
  } catch (const ExaminationFillFailure& failure) {
    EXPECT_EQ(failure.kind(), ExaminationFillErrorKind::rateLimited);
  }
}

}  // namespace
}  // namespace tolvane::examinations
