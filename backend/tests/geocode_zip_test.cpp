// The procedure geocode_zip: the first locality of a five-digit postal code
// from the address data, null for anything else, and only for a signed-in
// caller.
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;

namespace {

const QString kGeocodeData = QStringLiteral(TOLVANE_TEST_DATA "/address_lookup_small.json");

// Sends the parameters as one JSON object; an empty token makes the call anonymous.
HttpResult geocode(LocalBackendFixture& fx, const Json& params, const QString& token) {
  return fx.request("POST", "/rest/v1/rpc/geocode_zip", jsonText(params).toUtf8(), token);
}

TEST(GeocodeZip, AnswersTheFirstLocalityOfAFiveDigitCode) {
  LocalBackendFixture fx{AuthOptions{}, kGeocodeData};
  const QString token = fx.signIn(fx.admin());
  struct Case {
    // Held as Json rather than as a string, so that a number or null can be sent too.
    Json zip;
    Json answer;
  };
  // Blanks around the code are trimmed, and 99999 is well formed but has no locality in the data.
  // The number 12345 is not taken for the string. Unknown or malformed input is an answer with
  // status 200, not an error.
  for (const Case& c : {Case{"12345", "Oberdorf"}, Case{" 12345 ", "Oberdorf"}, Case{"99999", nullptr},
                        Case{"1234", nullptr}, Case{"12a45", nullptr}, Case{12345, nullptr}, Case{nullptr, nullptr}}) {
    const HttpResult r = geocode(fx, Json{{"p_zip", c.zip}}, token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json(), c.answer) << c.zip.dump();
  }
}

TEST(GeocodeZip, WithoutDataEveryCodeIsUnknown) {
  LocalBackendFixture fx;
  const HttpResult r = geocode(fx, Json{{"p_zip", "12345"}}, fx.signIn(fx.admin()));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json(), Json(nullptr));
}

// Uses the data and code that give Oberdorf above, so the missing token is what makes the call
// fail.
TEST(GeocodeZip, NeedsASignedInCaller) {
  LocalBackendFixture fx{AuthOptions{}, kGeocodeData};
  const HttpResult r = geocode(fx, Json{{"p_zip", "12345"}}, QString());
  EXPECT_GE(r.status, 400);
}

}  // namespace
