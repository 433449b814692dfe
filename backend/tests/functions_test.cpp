// Server functions of the local backend: the registry, its errors.
#include "backend_fixture.h"
#include "rest/Functions.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

// Adds three functions to the base fixture's backend for the tests below: one that answers, one
// that throws and one that is registered as unavailable.
class FunctionsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    auto& f = fx.backend().functions();
    // Hands back what the handler was given, so a test can compare it. A caller without an office
    // yields a JSON null, since officeId may be unset. The closing false means a sign-in is
    // needed: without a token the call ends in 401.
    f.add("echo", FunctionEntry{[](const FunctionCall& c) {
                                  return FunctionRegistry::jsonReply(
                                      200, Json{{"body", c.body},
                                                {"office", c.caller.officeId ? Json(*c.caller.officeId) : Json()},
                                                {"actor", toStd(c.actor.name)}});
                                },
                                false});
    // The return type has to be spelled out, because a lambda that just throws would deduce void.
    // The closing true lets a call without a token reach the handler, which is why the case below
    // sees 500 and not 401.
    f.add("explodes", FunctionEntry{[](const FunctionCall&) -> HttpReply {
                                      throw std::runtime_error("secret detail");
                                    },
                                    true});
    f.addUnavailable("send-sms", "SMS delivery is not available on this machine");
  }
  HttpResult call(const QString& name, const QByteArray& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/" + name, body, tok);
  }
};

TEST_F(FunctionsTest, CallsTheNamedFunctionAsTheCaller) {
  // The name travels as Base64 of its UTF-8 bytes, as a header is no place for a raw umlaut; the
  // handler must see it decoded.
  const auto r = fx.request("POST", "/functions/v1/echo", R"({"a":[1,2]})", token,
                            {{"x-actor-name-b64", QByteArray("Jörg").toBase64()}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // The handler receives the body already parsed, so it comes back as a JSON object and not as a
  // string.
  EXPECT_EQ(r.json()["body"], Json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(r.json()["office"], fx.officeId());
  EXPECT_EQ(r.json()["actor"], "Jörg");
}

// A refusal keeps the protocol's status and code, which clients rely on;
// its message is German, as a client may show it as it is.
TEST_F(FunctionsTest, ErrorsAreJsonWithTheirCodeAndAGermanMessage) {
  // A user of the same practice as the administrator, so the 403 below comes from the role and not
  // from a foreign practice.
  const PracticeAccount therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("therapeut@praxis-a.test"),
                                                            QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  const QString therapistToken = fx.signIn(therapist);
  struct Case {
    QByteArray method;
    QString name;
    QByteArray body;
    QString tok;
    int status;
    const char* error;
    const char* message;
  };
  // Each row differs from a working call in one respect. The encoded slash in a%2Fb must end as an
  // unknown name, and the text given to addUnavailable comes back unchanged.
  const Case cases[] = {
      {"POST", "nope", "{}", token, 404, "not_found", "Diese Funktion gibt es auf dem Server nicht."},
      {"POST", "echo", "{}", QString(), 401, "unauthorized", "Dafür ist eine Anmeldung nötig."},
      {"POST", "echo", "{not json", token, 400, "invalid_json", "Die Anfrage ist kein gültiges JSON."},
      {"GET", "echo", {}, token, 405, "method_not_allowed", "Diese Funktion wird mit POST aufgerufen."},
      {"POST", "explodes", "{}", QString(), 500, "internal", "Die Funktion ist fehlgeschlagen."},
      {"POST", "send-sms", "{}", token, 503, "not_available", "SMS delivery is not available on this machine"},
      {"POST", "a%2Fb", "{}", token, 404, "not_found", "Diese Funktion gibt es auf dem Server nicht."},
      {"POST", "send_payment_reminder", R"({"invoice_id":1})", therapistToken, 403, "forbidden",
       "Keine Berechtigung: der Rolle fehlt das Recht backoffice_tabs (Aufruf von send_payment_reminder)."},
      {"POST", "send_payment_reminder", "{}", token, 400, "invalid_request", "Keine Rechnung angegeben."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const auto r = fx.request(c.method, "/functions/v1/" + c.name, c.body, c.tok);
    EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    EXPECT_EQ(r.json()["ok"], false);
    EXPECT_EQ(r.json()["error"], c.error);
    EXPECT_EQ(r.json()["message"], c.message);
    // The text of the exception thrown by explodes must stay on the server; the client gets the
    // general message instead.
    EXPECT_FALSE(r.body.contains("secret detail"));
  }
}

// The local backend carries no PDF library: flattening a form says so
// instead of answering with the unchanged bytes.
TEST_F(FunctionsTest, FlatteningAPdfAnswersNotAvailable) {
  const auto r = call("flatten_pdf", R"({"pdf_base64":"JVBERi0xLjQK"})", token);
  EXPECT_EQ(r.status, 503) << r.body.toStdString();
  EXPECT_EQ(r.json()["error"], "not_available");
}

}  // namespace
