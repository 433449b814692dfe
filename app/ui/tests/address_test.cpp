// The address lookup service: requests counted and held by a fake function,
// then once against the local backend with the shipped data file.
#include "UiTestSupport.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "ui/address/AddressService.h"
#include "ui/feedback/TextController.h"

#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace std::chrono_literals;
using tolvane::ui::testing::waitUntil;

namespace {

// A held request waits for its gate to open (a change of its text).
struct Gate {
  TextController signal;
  void open() { signal.setText(QStringLiteral("open")); }
};

// Plays the backend for AddressService. Each call is recorded first, then held if hold is set,
// then answered through answer. The invoker keeps a pointer to this object, so the fake has to
// outlive the service that uses it.
class FakeLookup {
 public:
  // Request bodies in the order of the calls. They are added before a call can be held, so the
  // count includes requests that are still unanswered.
  QList<Json> bodies;
  bool hold = false;
  // One gate for each held call, in call order. The unique_ptr keeps a gate at the same address
  // when the vector grows, because a suspended call waits on the signal inside it.
  std::vector<std::unique_ptr<Gate>> gates;
  // The answer to a body; default: one result that names the body.
  std::function<FunctionData(const Json&)> answer = [](const Json& body) {
    FunctionData d;
    if (body["type"] == "locality") {
      d.json = Json{{"ok", true},
                    {"results", Json::array({Json{{"postalCode", body["postal_code"]},
                                                  {"name", "Ort " + body["postal_code"].get<std::string>()},
                                                  {"municipality", Json{{"key", "1"}}}}})}};
    } else {
      d.json = Json{{"ok", true},
                    {"results", Json::array({Json{{"name", body["locality"].get<std::string>() + " / " +
                                                               body["query"].get<std::string>()}}})}};
    }
    return d;
  };
  FunctionInvoker invoker() {
    // The function name is dropped, so a test can tell calls apart only by their body. A missing
    // body becomes a null Json.
    return [this](QString, std::optional<Json> body) { return call(this, body.value_or(Json())); };
  }

 private:
  // A static coroutine with its arguments passed by value: they live in the coroutine's own frame
  // and so survive the wait at the gate. Captures of a lambda coroutine would stay in the lambda
  // object instead.
  static QCoro::Task<FunctionResponse> call(FakeLookup* self, Json body) {
    self->bodies.append(body);
    // hold is read once per call, so changing it later affects only calls that start afterwards.
    if (self->hold) {
      self->gates.push_back(std::make_unique<Gate>());
      Gate* gate = self->gates.back().get();
      co_await qCoro(&gate->signal, &TextController::changed);
    }
    // answer runs after the wait, so a held call uses the function that is set when its gate
    // opens. An answer that throws makes the awaited task throw.
    co_return FunctionResponse{200, self->answer(body)};
  }
};

FunctionData jsonData(const char* text) {
  FunctionData d;
  d.json = Json::parse(text);
  return d;
}

// The member order matters. The service comes last because it takes its invoker from fake and logs
// its first line while it is constructed, when logs must already be capturing. Members are
// destroyed in reverse, so the service also goes before the fake it calls.
struct AddressServiceTest : ::testing::Test {
  FakeLookup fake;
  LogCapture logs;
  AddressService service{fake.invoker(), 1ms};
};

TEST_F(AddressServiceTest, ConstructionLogsItsLine) {
  EXPECT_TRUE(logs.contains(QStringLiteral("AddressService initialized (Supabase edge proxy).")));
}

TEST_F(AddressServiceTest, OnlyFiveDigitCodesReachTheBackendTrimmed) {
  const QList<PostalLocality> got = tolvane::testing::await(service.localities(QStringLiteral(" 10115 ")));
  ASSERT_EQ(fake.bodies.size(), 1);
  EXPECT_EQ(fake.bodies[0], Json::parse(R"({"type": "locality", "postal_code": "10115"})"));
  EXPECT_EQ(got, (QList<PostalLocality>{{QStringLiteral("10115"), QStringLiteral("Ort 10115")}}));
  // Four digits, six digits and a letter among the digits are each turned away. The log line gives
  // only the length, for example 4 for 1011, not the text that was typed.
  for (const char* code : {"1011", "101155", "1011a", ""}) {
    logs.clear();
    EXPECT_TRUE(tolvane::testing::await(service.localities(QString::fromUtf8(code))).isEmpty());
    EXPECT_TRUE(logs.contains(
        QStringLiteral("Address search query of %1 characters is not a 5-digit postal code. Operation skipped.")
            .arg(qstrlen(code))))
        << code;
  }
  // Still the one request from the valid code above: the rejected codes were stopped before the
  // invoker.
  EXPECT_EQ(fake.bodies.size(), 1);
}

TEST_F(AddressServiceTest, UnexpectedAnswersGiveAnEmptyListAndTheLine) {
  // All four are valid JSON of the wrong shape: ok is false, ok is missing, the top level is an
  // array, the top level is a string.
  const char* answers[] = {R"({"ok": false, "results": []})", R"({"results": []})", R"([1, 2])", R"("text")"};
  for (const char* a : answers) {
    fake.answer = [a](const Json&) { return jsonData(a); };
    logs.clear();
    EXPECT_TRUE(tolvane::testing::await(service.localities(QStringLiteral("10115"))).isEmpty()) << a;
    EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ lookup_address (locality) unexpected payload: "))) << a;
    // Cleared again so that the streets line is looked for among the lines of the streets call
    // alone.
    logs.clear();
    EXPECT_TRUE(tolvane::testing::await(service.streets({QStringLiteral("10115"), QStringLiteral("Berlin")},
                                                        QStringLiteral("Tor")))
                    .isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ lookup_address (streets) unexpected payload: "))) << a;
  }
  fake.answer = [](const Json&) { return jsonData(R"({"ok": true})"); };  // no results: none found
  logs.clear();
  EXPECT_TRUE(tolvane::testing::await(service.localities(QStringLiteral("10115"))).isEmpty());
  // With ok true, a missing results list is a normal answer, so no line is expected at all, unlike
  // for the payloads above.
  EXPECT_TRUE(logs.lines().isEmpty());
}

TEST_F(AddressServiceTest, FailuresAndMalformedResultsAreLoggedNotThrown) {
  // The return type has to be written out: the body only throws, so it would otherwise be deduced
  // as void and not fit the answer function.
  fake.answer = [](const Json&) -> FunctionData { throw FunctionException(503, FunctionData{}); };
  EXPECT_TRUE(tolvane::testing::await(service.localities(QStringLiteral(" 10115"))).isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ lookup_address (locality) failed for a postal code: ")));
  // The log is not cleared before this call, so the loop below searches the lines of both failures
  // for parts of the address.
  EXPECT_TRUE(tolvane::testing::await(service.streets({QStringLiteral("10115"), QStringLiteral("Berlin")},
                                                      QStringLiteral("Tor")))
                  .isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ lookup_address (streets) failed for a query of 3 characters: ")));
  // Street, postal code and locality may be a patient's address.
  for (const char* part : {"Tor", "10115", "Berlin"}) EXPECT_FALSE(logs.contains(QString::fromUtf8(part))) << part;
  // The municipality key is a number here, while the fake's default answer sends a string. The
  // envelope is well formed, so this is logged as a failed lookup and not as an unexpected
  // payload.
  fake.answer = [](const Json&) {
    return jsonData(R"({"ok": true, "results": [{"postalCode": "10115", "name": "Berlin", "municipality": {"key": 7}}]})");
  };
  logs.clear();
  EXPECT_TRUE(tolvane::testing::await(service.localities(QStringLiteral("10115"))).isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ lookup_address (locality) failed for a postal code: ")));
  EXPECT_FALSE(logs.contains(QStringLiteral("10115")));
}

// The second 10115 must cause neither a request nor another list. The different code that follows
// proves it: once its list arrives, two lists and two requests are all there may be.
TEST_F(AddressServiceTest, TheSameCodeTwiceAsksOnce) {
  QList<QList<PostalLocality>> got;
  auto sub = service.watchSuggestions().listen([&](const QList<PostalLocality>& l) { got.append(l); });
  service.postalCodeInput().add(QStringLiteral("10115"));
  service.postalCodeInput().add(QStringLiteral("10115"));
  ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
  service.postalCodeInput().add(QStringLiteral("80331"));
  ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(fake.bodies.size(), 2);
  EXPECT_EQ(got[1], (QList<PostalLocality>{{QStringLiteral("80331"), QStringLiteral("Ort 80331")}}));
}

TEST_F(AddressServiceTest, AnOlderSlowAnswerNeverReplacesANewerOne) {
  fake.hold = true;
  QList<QList<PostalLocality>> got;
  auto sub = service.watchSuggestions().listen([&](const QList<PostalLocality>& l) { got.append(l); });
  service.postalCodeInput().add(QStringLiteral("11111"));
  // Waiting for the gate makes sure the first request is really under way before the next code is
  // typed. Only then do two answers compete.
  ASSERT_TRUE(waitUntil([&] { return fake.gates.size() == 1; }));
  service.postalCodeInput().add(QStringLiteral("22222"));
  ASSERT_TRUE(waitUntil([&] { return fake.gates.size() == 2; }));
  // The gates open in reverse: 22222 is answered first, then the older 11111.
  fake.gates[1]->open();
  ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
  fake.gates[0]->open();
  // The late answer should produce nothing, so there is no condition to wait for. Draining the
  // events gives a wrong emission the chance to show up before the count is checked.
  tolvane::ui::testing::drainEvents();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0][0].postalCode, QStringLiteral("22222"));
}

TEST_F(AddressServiceTest, StreetsNeedALocalityAndTextAndFollowLocalityChanges) {
  QList<QList<StreetSuggestion>> got;
  auto sub = service.streetSuggestionStream().listen([&](const QList<StreetSuggestion>& l) { got.append(l); });
  service.streetQueryInput().add(QStringLiteral("Tor"));
  ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
  EXPECT_TRUE(got[0].isEmpty());  // no locality yet: no request
  EXPECT_TRUE(fake.bodies.isEmpty());

  // Choosing a locality is enough to start the request: the text typed earlier is remembered and
  // sent along.
  service.selectLocality(PostalLocality{QStringLiteral("10115"), QStringLiteral("Berlin")});
  ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
  ASSERT_EQ(fake.bodies.size(), 1);
  EXPECT_EQ(fake.bodies[0], Json::parse(R"({"type": "streets", "postal_code": "10115", "locality": "Berlin",
                                             "query": "Tor", "page_size": 50})"));
  EXPECT_EQ(got[1], QList<StreetSuggestion>{{QStringLiteral("Berlin / Tor")}});

  // The postal code stays the same and only the name differs, which already counts as another
  // locality.
  service.selectLocality(PostalLocality{QStringLiteral("10115"), QStringLiteral("Berlin-Mitte")});
  ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(fake.bodies.size(), 2);  // same text, new locality: asked again
  EXPECT_EQ(got[2], QList<StreetSuggestion>{{QStringLiteral("Berlin-Mitte / Tor")}});

  service.streetQueryInput().add(QString());
  ASSERT_TRUE(waitUntil([&] { return got.size() == 4; }));
  EXPECT_TRUE(got[3].isEmpty());
  EXPECT_EQ(fake.bodies.size(), 2);  // cleared: empty at once, no request
}

TEST(AddressServiceBackendTest, LooksUpTheShippedSampleThroughTheLocalBackend) {
  // The shipped file of this source tree, whatever TOLVANE_ASSETS_DIR says.
  backend::LocalBackendFixture fx{
      backend::AuthOptions{}, QDir::cleanPath(QStringLiteral(TOLVANE_TEST_DATA "/../../../../assets/data/address_lookup.json"))};
  BackendClient client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  tolvane::testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  AddressService service(functionInvoker(FunctionsClient(&client)));
  const QList<PostalLocality> localities = tolvane::testing::await(service.localities(QStringLiteral("10115")));
  ASSERT_EQ(localities, (QList<PostalLocality>{{QStringLiteral("10115"), QStringLiteral("Berlin")}}));
  // One lower-case letter is enough to find both streets, so the match ignores case. The expected
  // list also fixes their order.
  const QList<StreetSuggestion> streets = tolvane::testing::await(service.streets(localities[0], QStringLiteral("t")));
  EXPECT_EQ(streets, (QList<StreetSuggestion>{{QStringLiteral("Tieckstraße")}, {QStringLiteral("Torstraße")}}));
}

// The locality is applied only if the typed code, trimmed, is the locality's own code and the
// stored code, also trimmed, is a different one or absent. The last case fails the first
// condition: 10117 was typed, but the answer is for 10115.
TEST(ShouldApplyLocalityTest, Table) {
  const PostalLocality berlin{QStringLiteral("10115"), QStringLiteral("Berlin")};
  struct Case {
    const char* typed;
    std::optional<QString> stored;
    bool apply;
  };
  const Case cases[] = {
      {"10115", std::nullopt, true},
      {" 10115 ", QStringLiteral(""), true},
      {"10115", QStringLiteral(" 10115"), false},  // the record's own code: keep its city
      {"10115", QStringLiteral("80331"), true},
      {"10117", QStringLiteral("80331"), false},    // answer for another code
  };
  for (const Case& c : cases)
    EXPECT_EQ(shouldApplyLocality(berlin, QString::fromUtf8(c.typed), c.stored), c.apply) << c.typed;
}

}  // namespace
