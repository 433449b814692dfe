// The AI text client against the project's local backend, whose
// "gemini_text" a test replaces with its own answers: the request bodies,
// the replies read, and failures that name the status but never the reply.

#include "BackendFunctionTest.h"
#include "core/Log.h"
#include "core/tests/TaskWait.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "examinations/AiTextClient.h"
#include "rest/Functions.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using backend::FunctionRegistry;
using backend::HttpReply;
using tolvane::testing::await;

// Tests that call answer() replace the backend's function with a fixed reply; without it the
// backend's own answer is tested.
class AiTextClientTest : public BackendFunctionTest {
 protected:
  void answer(HttpReply reply) { answerFunction("gemini_text", std::move(reply)); }
};

// No answer() here, so the backend itself replies with 503, which has to come out as an exception
// and a log entry.
TEST_F(AiTextClientTest, TheLocalBackendAnswersNotAvailableWhichIsAFailure) {
  const AiTextClient ai{QPointer<BackendClient>(&client)};
  // Created before the call, as it has to be listening when the failure is logged.
  LogCapture log;
  EXPECT_THROW(await(ai.therapyReport(QStringLiteral("Therapieform: Physiotherapie"))), AiTextFailure);
  EXPECT_TRUE(log.contains(QStringLiteral("gemini_text failed: 503")));
}

TEST_F(AiTextClientTest, TheRequestsCarryTheirOperationAndTheRepliesAreRead) {
  // One reply serves all three calls, to show how differently they read it: the first two drop the
  // code fence and the heading line and keep "Besser.", while the therapy report is returned
  // untouched.
  answer(FunctionRegistry::jsonReply(200, Json{{"text", "```markdown\nPhysiotherapiebericht\nBesser.\n```"}}));
  const AiTextClient ai{QPointer<BackendClient>(&client)};
  EXPECT_EQ(await(ai.improveReport(QStringLiteral("gut"), QStringLiteral(" M54.5 "))), QStringLiteral("Besser."));
  EXPECT_EQ(await(ai.examinationSummary(QStringLiteral("Bogen: Knie"))), QStringLiteral("Besser."));
  EXPECT_EQ(await(ai.therapyReport(QStringLiteral("Eingabe"))),
            QStringLiteral("```markdown\nPhysiotherapiebericht\nBesser.\n```"));
  ASSERT_EQ(bodies.size(), 3);
  // The finding was passed as " M54.5 " and is sent trimmed. The other two requests carry no
  // finding key at all.
  EXPECT_EQ(bodies[0], (Json{{"operation", "improve_report"}, {"input", "gut"}, {"finding", "M54.5"}}));
  EXPECT_EQ(bodies[1], (Json{{"operation", "examination_summary"}, {"input", "Bogen: Knie"}}));
  EXPECT_EQ(bodies[2], (Json{{"operation", "therapy_report"}, {"input", "Eingabe"}}));
}

TEST_F(AiTextClientTest, RepliesWithoutTextGiveNoneAndOtherBodiesFailTheSummary) {
  // A number under "text" counts as a reply without text, so the result is empty and nothing is
  // thrown.
  answer(FunctionRegistry::jsonReply(200, Json{{"text", 5}}));
  const AiTextClient ai{QPointer<BackendClient>(&client)};
  EXPECT_EQ(await(ai.improveReport(QStringLiteral("x"), {})), std::nullopt);
  EXPECT_EQ(await(ai.examinationSummary(QStringLiteral("x"))), std::nullopt);
  // Takes the place of the first reply. For a body that is an array the summary throws, while the
  // therapy report gives none.
  answer(HttpReply{200, {{"Content-Type", "application/json"}}, "[1,2]"});
  EXPECT_THROW(await(ai.examinationSummary(QStringLiteral("x"))), AiTextFailure);
  EXPECT_EQ(await(ai.therapyReport(QStringLiteral("x"))), std::nullopt);
}

TEST_F(AiTextClientTest, AFailureNamesTheStatusButNeverTheReply) {
  // The error body holds patient details on purpose: neither the exception's text nor the log may
  // repeat them, only the status 500.
  answer(FunctionRegistry::jsonReply(500, Json{{"error", "Patientin Eva Meier, Knie links"}}));
  const AiTextClient ai{QPointer<BackendClient>(&client)};
  LogCapture log;
  try {
    await(ai.improveReport(QStringLiteral("x"), {}));
    FAIL() << "no failure";
  } catch (const AiTextFailure& e) {
    EXPECT_STREQ(e.what(), "gemini_text failed: 500");
  }
  EXPECT_TRUE(log.contains(QStringLiteral("gemini_text failed: 500")));
  EXPECT_FALSE(log.contains(QStringLiteral("Meier")));
}

}  // namespace
}  // namespace tolvane::examinations
