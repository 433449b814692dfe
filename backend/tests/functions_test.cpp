// Server functions of the local backend: the registry, its errors.
#include "Functions.h"
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

class FunctionsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    auto& f = fx.backend().functions();
    f.add("echo", FunctionEntry{[](const FunctionCall& c) {
                                  return FunctionRegistry::jsonReply(
                                      200, Json{{"body", c.body},
                                                {"office", c.caller.officeId ? Json(*c.caller.officeId) : Json()},
                                                {"actor", toStd(c.actor.name)}});
                                },
                                false});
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
  const auto r = fx.request("POST", "/functions/v1/echo", R"({"a":[1,2]})", token,
                            {{"x-actor-name-b64", QByteArray("Jörg").toBase64()}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["body"], Json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(r.json()["office"], fx.officeId());
  EXPECT_EQ(r.json()["actor"], "Jörg");
}

TEST_F(FunctionsTest, ErrorsAreJson) {
  struct Case {
    QByteArray method;
    QString name;
    QByteArray body;
    bool signedIn;
    int status;
    const char* error;
  };
  for (const Case& c : {Case{"POST", "nope", "{}", true, 404, "not_found"},
                        Case{"POST", "echo", "{}", false, 401, "unauthorized"},
                        Case{"POST", "echo", "{not json", true, 400, "invalid_json"},
                        Case{"GET", "echo", {}, true, 405, "method_not_allowed"},
                        Case{"POST", "explodes", "{}", false, 500, "internal"},
                        Case{"POST", "send-sms", "{}", true, 503, "not_available"},
                        Case{"POST", "a%2Fb", "{}", true, 404, "not_found"}}) {
    const auto r = fx.request(c.method, "/functions/v1/" + c.name, c.body, c.signedIn ? token : QString());
    EXPECT_EQ(r.status, c.status) << c.name.toStdString();
    EXPECT_EQ(r.json()["ok"], false) << c.name.toStdString();
    EXPECT_EQ(r.json()["error"], c.error) << c.name.toStdString();
    EXPECT_TRUE(r.json()["message"].is_string());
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
