// Server functions through the backend client against the local backend.
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"

#include "rest/Functions.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

namespace tolvane {
namespace {

using backend::FunctionCall;
using backend::FunctionEntry;
using backend::FunctionRegistry;
using backend::HttpReply;

// Runs four server functions inside the test process and calls them through BackendClient at the
// fixture's URL. The echo function sends back what it received, so a test can see the request as
// the server saw it; the others give a fixed reply that the client must decode or turn into a
// FunctionException. The echo and refuses handlers count their runs in the fixture, which tells
// how often a request really reached them.
class FunctionsClientTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so fx must stay above client: the
  // client's settings take their URL and key from it.
  FunctionsClientTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    auto& f = fx.backend().functions();
    f.add("echo", FunctionEntry{[this](const FunctionCall& c) {
                                  ++calls;
                                  Json headers = Json::object();
                                  // Only the actor headers go back, under lower-case names, so the
                                  // lookups in the test hold whatever case the names arrive in.
                                  for (const auto& [k, v] : c.headers)
                                    if (k.toLower().startsWith("x-actor")) headers[k.toLower().toStdString()] = v.toStdString();
                                  return FunctionRegistry::jsonReply(200, Json{{"body", c.body}, {"headers", headers}});
                                },
                                true});
    f.add("refuses", FunctionEntry{[this](const FunctionCall&) {
                                     ++calls;
                                     return FunctionRegistry::jsonReply(
                                         422, Json{{"ok", false}, {"error", "messaging_disabled"}, {"message", "aus"}});
                                   },
                                   true});
    f.add("text", FunctionEntry{[](const FunctionCall&) {
                                  return HttpReply{200, {{"Content-Type", "text/plain; charset=utf-8"}}, "Grüße"};
                                },
                                true});
    // The length 3 is given because the data starts with a zero byte: built from the bare literal,
    // the array would end there and be empty.
    f.add("bytes", FunctionEntry{[](const FunctionCall&) {
                                   return HttpReply{200, {{"Content-Type", "application/octet-stream"}},
                                                    QByteArray("\x00\x01\x02", 3)};
                                 },
                                 true});
  }
  backend::LocalBackendFixture fx;
  BackendClient client;
  int calls = 0;
};

TEST_F(FunctionsClientTest, PostsTheBodyWithTheGlobalHeaders) {
  HeaderMap h = client.globalHeaders();
  h.insert("x-actor-role", "therapist");
  // Base64 keeps the header value plain ASCII: the UTF-8 bytes of Änne become w4RubmU=, which
  // fromLatin1 takes over without loss.
  h.insert("x-actor-name-b64", QString::fromLatin1(QByteArray("Änne").toBase64()));
  client.setGlobalHeaders(h);
  const FunctionResponse r = testing::await(invokeEdgeFunction(&client, "echo", Json{{"n", 3}}));
  EXPECT_EQ(r.status, 200);
  ASSERT_EQ(r.data.kind, FunctionData::Kind::Json);
  EXPECT_EQ(r.data.json["body"], (Json{{"n", 3}}));
  EXPECT_EQ(r.data.json["headers"]["x-actor-role"], "therapist");
  EXPECT_EQ(r.data.json["headers"]["x-actor-name-b64"], QByteArray("Änne").toBase64().toStdString());

  // Without a body argument the function sees null, not an empty object.
  const FunctionResponse none = testing::await(client.functions().invoke("echo"));
  EXPECT_TRUE(none.data.json["body"].is_null());
}

TEST_F(FunctionsClientTest, RepliesAreDecodedByContentType) {
  const auto text = testing::await(client.functions().invoke("text"));
  EXPECT_EQ(text.data.kind, FunctionData::Kind::Text);
  EXPECT_EQ(text.data.text, QStringLiteral("Grüße"));
  const auto bytes = testing::await(client.functions().invoke("bytes"));
  EXPECT_EQ(bytes.data.kind, FunctionData::Kind::Bytes);
  EXPECT_EQ(bytes.data.bytes, QByteArray("\x00\x01\x02", 3));
}

TEST_F(FunctionsClientTest, ErrorsCarryStatusAndDataWithoutRetryOrFallback) {
  struct Case {
    QString name;
    int status;
    const char* error;
    int calls;
  };
  // The last number is how often a handler may run: once for refuses, so a 422 is not retried, and
  // not at all for the two 404s. Were the path a/../echo resolved, it would reach echo and count
  // 1.
  for (const Case& c : {Case{"refuses", 422, "messaging_disabled", 1}, Case{"missing", 404, "not_found", 0},
                        Case{"a/../echo", 404, "not_found", 0}}) {
    calls = 0;
    try {
      testing::await(invokeEdgeFunction(&client, c.name, Json::object()));
      ADD_FAILURE() << c.name.toStdString() << " must fail";
    } catch (const FunctionException& e) {
      EXPECT_EQ(e.status(), c.status) << c.name.toStdString();
      ASSERT_EQ(e.data().kind, FunctionData::Kind::Json);
      EXPECT_EQ(e.data().json["error"], c.error);
    }
    EXPECT_EQ(calls, c.calls) << c.name.toStdString();
  }
}

}  // namespace
}  // namespace tolvane
