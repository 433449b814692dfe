// Resolving availability wishes: the rule-based ranges, which texts go to
// the AI, and the AI client against the local backend and a scripted one.
#include "planning/AppointmentWishService.h"

#include "data/client/BackendClient.h"
#include "core/tests/TaskWait.h"

#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

// Shared between the fixture and the client's callback: a test fills `replies` beforehand and
// reads `calls` and `bodies` afterwards.
struct Script {
  QList<FunctionResponse> replies;  // taken in turn; status 500 after the last
  int calls = 0;
  QList<Json> bodies;
};

// Parameters are taken by value because a coroutine keeps its own copies, while references could
// dangle once it suspends. The call is counted before the reply is looked up, so failing calls
// count too. With no replies at all, the first call already throws, and the exception reaches
// whoever awaits the task.
QCoro::Task<FunctionResponse> scripted(std::shared_ptr<Script> script, QString, Json body) {
  script->bodies << body;
  const int i = script->calls++;
  if (i < script->replies.size()) co_return script->replies[i];
  throw FunctionException(500, FunctionData{});
}

FunctionResponse textReply(const char* text) {
  FunctionResponse r;
  r.status = 200;
  r.data.json = Json{{"text", text}};
  return r;
}

struct Pauses {
  QList<std::chrono::milliseconds> taken;
};
// Notes the length and returns at once, so the retry tests do not really wait.
QCoro::Task<void> recordPause(std::shared_ptr<Pauses> pauses, std::chrono::milliseconds ms) {
  pauses->taken << ms;
  co_return;
}

// A function: the time zone is set when the tests start, after static initialisation.
DateTime kNowAt() { return DateTime::local(2025, 3, 10, 8, 0); }

// Members are initialised in declaration order: `script` and `pauses` must exist before `ai`
// captures them, and `parser` and `ai` before `service` is built from them.
class WishResolution : public ::testing::Test {
 protected:
  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::shared_ptr<Pauses> pauses = std::make_shared<Pauses>();
  AvailabilityTextParser parser;
  AiAvailabilityClient ai{[s = script](QString n, Json b) { return scripted(s, std::move(n), std::move(b)); },
                          [] { return kNowAt(); },
                          [p = pauses](std::chrono::milliseconds ms) { return recordPause(p, ms); }};
  AppointmentWishService service{parser, ai, [] { return kNowAt(); }};

  // `weeks` limits how far a weekly wish is spread: "Mo 14-16" with 2 gives two ranges.
  std::optional<QList<TimeRange>> resolve(const char* text, int weeks = 20) {
    return testing::await(service.resolve(QString::fromUtf8(text), weeks));
  }
};

// Spelling matters: "außer" goes to the AI, "ausser" stays with the rules. "nächste Woche" goes,
// "jede Woche" does not. "Mail an Patient" goes as well, though it names no time.
TEST_F(WishResolution, WhichTextsGoToTheAi) {
  for (const char* text : {"nächste Woche Dienstag", "nicht montags", "ab Mai", "Mail an Patient", "in 3 Wochen",
                           "Mo-Fr außer Mi", "mit Pause", "Juni", "Dez."})
    EXPECT_TRUE(AppointmentWishService::needsAi(QString::fromUtf8(text))) << text;
  for (const char* text : {"2x pro Woche nachmittags", "wöchentlich Mo 9-12", "jede Woche", "Mo-Fr ausser Mi", ""})
    EXPECT_FALSE(AppointmentWishService::needsAi(QString::fromUtf8(text))) << text;
}

TEST_F(WishResolution, RuleBasedTextsNeverAskTheBackend) {
  // An empty text gives no result, a blank one gives a result with no ranges; callers can tell the
  // two apart.
  EXPECT_EQ(resolve(""), std::nullopt);
  EXPECT_EQ(resolve("   "), QList<TimeRange>{});
  // The clock stands on Monday, 10 March 2025, 8:00, so today's window is still ahead and counts
  // as the first of the two.
  const auto r = resolve("Mo 14-16", 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 2);
  EXPECT_EQ(script->calls, 0);
}

TEST_F(WishResolution, AFencedAnswerGivesItsRanges) {
  // The code fence around the JSON has to be stripped before parsing.
  script->replies << textReply("```json\n[{\"start\": \"2025-03-14T09:00:00\", \"end\": \"2025-03-14T10:00:00\"}]\n```");
  const auto r = resolve("nicht montags");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1);
  EXPECT_EQ((*r)[0], (TimeRange{DateTime::local(2025, 3, 14, 9), DateTime::local(2025, 3, 14, 10)}));
  const Json& body = script->bodies.value(0);
  EXPECT_EQ(body["operation"], "fetch_availability");
  EXPECT_EQ(body["input"], "nicht montags");
  // The clock is sent as local wall time with milliseconds and without a zone.
  EXPECT_EQ(body["now"], "2025-03-10 08:00:00.000");
}

TEST_F(WishResolution, AnswersOfTheWrongShapeGiveNone) {
  // `ranges` 0 means a readable answer without slots; nullopt means the answer could not be used.
  struct Case {
    const char* reply;
    std::optional<qsizetype> ranges;
  };
  // In the last case four ranges come in: one ends before it starts and one lies before 10 March,
  // which leaves 2.
  const QList<Case> cases = {
      {R"({"slots": []})", 0},
      {R"({"other": []})", std::nullopt},
      {R"([1, 2])", std::nullopt},
      {R"([{"start": "gestern", "end": "2025-03-14T10:00:00"}])", std::nullopt},
      {R"([{"start": "2025-03-14T09:00:00"}])", std::nullopt},
      {R"(kein JSON)", std::nullopt},
      // Hardened: ends before starts, past ranges are dropped; zones become local time; sorted.
      {R"([{"start": "2025-03-15T10:00:00", "end": "2025-03-15T09:00:00"},
           {"start": "2025-03-01T09:00:00", "end": "2025-03-01T10:00:00"},
           {"start": "2025-03-14T08:00:00Z", "end": "2025-03-14T09:00:00Z"},
           {"start": "2025-03-12T09:00:00", "end": "2025-03-12T10:00:00"}])",
       2},
  };
  for (const Case& c : cases) {
    script->replies = {textReply(c.reply)};
    // `scripted` picks its reply by the call count. Without the reset, the second case would run
    // past its single reply, get status 500 and come back as none whatever the answer says.
    script->calls = 0;
    const auto r = resolve("nicht montags");
    EXPECT_EQ(r ? std::optional<qsizetype>(r->size()) : std::nullopt, c.ranges) << c.reply;
  }
  // 08:00Z is 09:00 in the tests' time zone on that March day. The later range is listed first, so
  // the order check below proves the sorting.
  const auto r = readAiRanges(QStringLiteral(R"([{"start": "2025-03-14T08:00:00Z", "end": "2025-03-14T09:00:00Z"},
                                                 {"start": "2025-03-12T09:00:00", "end": "2025-03-12T10:00:00"}])"),
                              kNowAt());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2);
  EXPECT_EQ((*r)[0].start, DateTime::local(2025, 3, 12, 9));
  EXPECT_EQ((*r)[1].start, DateTime::local(2025, 3, 14, 9));
  EXPECT_FALSE((*r)[1].start.isUtc());
}

TEST_F(WishResolution, TwoFailuresGiveTwoRequestsOneSecondApartThenNone) {
  // No replies are scripted, so both requests fail. The pause lies between them; none follows the
  // second.
  EXPECT_EQ(resolve("nicht montags"), std::nullopt);
  EXPECT_EQ(script->calls, 2);
  EXPECT_EQ(pauses->taken, (QList<std::chrono::milliseconds>{1000ms}));
}

// The same rule of two requests and one pause, this time through the real client and the local
// backend. The wrapper counts calls before passing them on, and the QPointer becomes null if the
// client is destroyed first.
TEST(AiClientOnTheLocalBackend, TheUnavailableFunctionIsAskedTwiceThenNone) {
  backend::LocalBackendFixture fx;
  BackendClient client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  auto calls = std::make_shared<int>(0);
  auto pauses = std::make_shared<Pauses>();
  AiAvailabilityClient ai(
      [calls, c = QPointer<BackendClient>(&client)](QString name, Json body) {
        ++*calls;
        return invokeEdgeFunction(c, std::move(name), std::move(body));
      },
      [] { return kNowAt(); }, [pauses](std::chrono::milliseconds ms) { return recordPause(pauses, ms); });
  EXPECT_EQ(testing::await(ai.fetchAvailability(QStringLiteral("nicht montags"))), std::nullopt);
  EXPECT_EQ(*calls, 2);
  EXPECT_EQ(pauses->taken.size(), 1);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(WishResolutionOnAMonday, TheRunningWindowCountsUntilItEnds) {
  AvailabilityTextParser parser;
  DateTime now = DateTime::local(2026, 12, 14, 15, 0);
  // The rules can read this text alone, so the request callback is only a stub.
  AiAvailabilityClient ai([](QString, Json) -> QCoro::Task<FunctionResponse> { co_return FunctionResponse{}; },
                          [&now] { return now; });
  // Both clocks read `now` by reference, so the test moves time on by assigning to it, without
  // building a new service.
  AppointmentWishService service(parser, ai, [&now] { return now; });
  auto r = testing::await(service.resolve(QStringLiteral("Montag 14-16 Uhr")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 20);
  // At 15:00 the 14-16 window is half over: it still counts as one of the 20, but starts now and
  // not at 14:00.
  EXPECT_EQ(r->first().start, now);
  now = DateTime::local(2026, 12, 14, 16, 0);
  r = testing::await(service.resolve(QStringLiteral("Montag 14-16 Uhr")));
  ASSERT_TRUE(r);
  // At 16:00 today's window has ended. It drops out and no further week is added at the far end,
  // so 19 remain.
  EXPECT_EQ(r->size(), 19);
}

}  // namespace
}  // namespace tolvane
