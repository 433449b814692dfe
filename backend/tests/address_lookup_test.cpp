// The address lookup function: localities and streets from the data file,
// body checks, sign-in, and the missing file.
#include "backend_fixture.h"
#include "core/Log.h"
#include "reference/AddressLookup.h"

using namespace tolvane;
using namespace tolvane::backend;

namespace {

// TOLVANE_TEST_DATA has to be a string literal, since the compiler joins it to the file name.
const QString kSmallData = QStringLiteral(TOLVANE_TEST_DATA "/address_lookup_small.json");

class AddressLookupTest : public ::testing::Test {
 protected:
  // Must stay above `token`: members are initialised in the order of their declaration, and the
  // sign-in needs the running fixture.
  LocalBackendFixture fx{AuthOptions{}, kSmallData};
  QString token = fx.signIn(fx.admin());
  HttpResult call(const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/lookup_address", jsonText(body).toUtf8(), tok);
  }
  // Keeps the names in the order of the answer, so a comparison with a list checks the sorting as
  // well as the selection.
  QStringList streetNames(const Json& body) {
    const HttpResult r = call(body, token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    QStringList names;
    // Held in a variable because the loop runs over a part of it; iterating over
    // r.json()["results"] directly could leave a reference into a destroyed temporary.
    const Json answer = r.json();
    for (const Json& s : answer["results"]) names.append(fromStd(s["name"].get<std::string>()));
    return names;
  }
};

TEST_F(AddressLookupTest, LocalitiesInFileOrder) {
  const HttpResult r = call(Json{{"type", "locality"}, {"postal_code", "12345"}}, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json(), Json::parse(R"({"ok": true, "results": [
    {"postalCode": "12345", "name": "Oberdorf", "municipality": {"key": "01001001"}},
    {"postalCode": "12345", "name": "Unterdorf", "municipality": {"key": "01001002"}}]})"));
  // A well-formed postal code that isn't in the data is no error: the answer is 200 with an empty
  // list, whereas a malformed one gets 400.
  const HttpResult unknown = call(Json{{"type", "locality"}, {"postal_code", "99999"}}, token);
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.json(), Json::parse(R"({"ok": true, "results": []})"));
}

TEST_F(AddressLookupTest, StreetsByPrefixInGermanOrderAndCapped) {
  auto streets = [](const char* locality, const char* query) {
    return Json{{"type", "streets"}, {"postal_code", "12345"}, {"locality", locality}, {"query", query}};
  };
  // An empty query lists all streets of the locality. Umlauts sort with their base letters:
  // "Äußere Gasse" stands between "Am Bach" and "Bachstraße", where plain code point order would
  // put it after "Zollweg".
  EXPECT_EQ(streetNames(streets("Oberdorf", "")),
            (QStringList{"Ahornweg", "Am Bach", "Äußere Gasse", "Bachstraße", "Birkenweg", "Ölmühlenweg",
                         "Überlinger Straße", "Zollweg"}));
  // The locality is matched without regard to case as well.
  EXPECT_EQ(streetNames(streets("oberdorf", "b")), (QStringList{"Bachstraße", "Birkenweg"}));
  EXPECT_EQ(streetNames(streets("Oberdorf", "ä")), QStringList{"Äußere Gasse"});  // umlaut kept, case ignored
  // "Äußere Gasse" is missing here although it sorts among the A streets: the order ignores the
  // umlaut, the prefix match doesn't.
  EXPECT_EQ(streetNames(streets("Oberdorf", "a")), (QStringList{"Ahornweg", "Am Bach"}));
  EXPECT_EQ(streetNames(streets("Nirgendwo", "")), QStringList{});

  Json many{{"type", "streets"}, {"postal_code", "54321"}, {"locality", "Langstadt"}, {"query", "weg"}};
  EXPECT_EQ(streetNames(many).size(), 50);  // default and most
  many["page_size"] = 3;
  EXPECT_EQ(streetNames(many), (QStringList{"Weg 01", "Weg 02", "Weg 03"}));
  // A number out of range is brought to the nearest limit and not refused: 0 becomes 1 and 500
  // becomes 50. A page_size of the wrong type is an error, as the next test shows.
  many["page_size"] = 0;
  EXPECT_EQ(streetNames(many).size(), 1);
  many["page_size"] = 500;
  EXPECT_EQ(streetNames(many).size(), 50);
}

TEST_F(AddressLookupTest, BadBodiesAre400) {
  // One character over the limit; the request with 100 at the end of the test is the longest that
  // passes.
  const std::string longQuery(101, 'a');
  // Each body breaks one rule and is otherwise well formed, so a 400 can be traced to that rule. A
  // missing query is refused although an empty one is allowed, and a postal code must be text of
  // exactly five digits, with no blank around it.
  const Json bodies[] = {
      Json::array(),
      Json{{"postal_code", "12345"}},
      Json{{"type", "city"}, {"postal_code", "12345"}},
      Json{{"type", "locality"}, {"postal_code", "1234"}},
      Json{{"type", "locality"}, {"postal_code", "123456"}},
      Json{{"type", "locality"}, {"postal_code", "1234a"}},
      Json{{"type", "locality"}, {"postal_code", " 12345"}},
      Json{{"type", "locality"}, {"postal_code", 12345}},
      Json{{"type", "streets"}, {"postal_code", "12345"}, {"query", "a"}},
      Json{{"type", "streets"}, {"postal_code", "12345"}, {"locality", "  "}, {"query", "a"}},
      Json{{"type", "streets"}, {"postal_code", "12345"}, {"locality", "Oberdorf"}},
      Json{{"type", "streets"}, {"postal_code", "12345"}, {"locality", "Oberdorf"}, {"query", longQuery}},
      Json{{"type", "streets"}, {"postal_code", "12345"}, {"locality", "Oberdorf"}, {"query", "a"}, {"page_size", "5"}},
  };
  for (const Json& b : bodies) {
    const HttpResult r = call(b, token);
    EXPECT_EQ(r.status, 400) << b.dump();
    EXPECT_EQ(r.json()["ok"], false) << b.dump();
    EXPECT_EQ(r.json()["error"], "invalid_request") << b.dump();
  }
  const Json ok100{{"type", "streets"}, {"postal_code", "12345"}, {"locality", "Oberdorf"},
                   {"query", std::string(100, 'a')}};
  EXPECT_EQ(call(ok100, token).status, 200);
}

TEST_F(AddressLookupTest, AnonymousCallersAreRefused) {
  // The body is a valid one, so the 401 can only come from the missing sign-in.
  const HttpResult r = call(Json{{"type", "locality"}, {"postal_code", "12345"}}, QString());
  EXPECT_EQ(r.status, 401);
}

TEST(AddressLookupSetup, WithoutADataFileTheFunctionIsNotAvailable) {
  // The default fixture is given no address file. Caller and body are in order, so 503 speaks for
  // the function alone.
  LocalBackendFixture fx;
  const HttpResult r = fx.request("POST", "/functions/v1/lookup_address",
                                  R"({"type":"locality","postal_code":"12345"})", fx.signIn(fx.admin()));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.json()["error"], "not_available");
}

TEST(AddressLookupSetup, AnUnreadableFileIsNotAvailableAndLogged) {
  // Has to exist before the fixture: the file is loaded while the backend is being set up, and the
  // message would otherwise be missed.
  LogCapture logs;
  LocalBackendFixture fx{AuthOptions{}, QStringLiteral(TOLVANE_TEST_DATA "/no-such-file.json")};
  EXPECT_TRUE(logs.contains(QStringLiteral("address data not loaded")));
  const HttpResult r = fx.request("POST", "/functions/v1/lookup_address",
                                  R"({"type":"locality","postal_code":"12345"})", fx.signIn(fx.admin()));
  // A file that can't be loaded doesn't keep the backend from starting; sign-in works and only the
  // lookup is unavailable.
  EXPECT_EQ(r.status, 503);
}

TEST(AddressLookupSetup, TheShippedSampleLoads) {
  const auto data = loadAddressData(QStringLiteral(TOLVANE_TEST_DATA "/../../../assets/data/address_lookup.json"));
  // ASSERT, because first() on the empty list of a missing key would be undefined behaviour.
  ASSERT_TRUE(data.contains(QStringLiteral("10115")));
  EXPECT_EQ(data.value(QStringLiteral("10115")).first().name, QStringLiteral("Berlin"));
  for (const auto& localities : data)
    for (const AddressLocality& l : localities) EXPECT_FALSE(l.streets.isEmpty()) << l.name.toStdString();
}

}  // namespace
