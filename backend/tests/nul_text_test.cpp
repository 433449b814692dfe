// A NUL character in a text of a request: refused by the backend itself,
// with its own answer, on both engines, before any of it is stored (the
// PostgreSQL engine's JSON refuses to hold one).
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

// Sends the same NUL text through inserts, an update, an upsert and a procedure call, and expects
// one answer from each of them. A final read of the patient table then shows whether anything got
// through.
class NulTextTest : public BackendTest {};

TEST_F(NulTextTest, ATextWithANulIsRefusedWithTheBackendsOwnAnswerOnEveryPath) {
  // This valid row supplies the id for the update and the upsert, and is the only one expected at
  // the end.
  const HttpResult patient = send("POST", QStringLiteral("/rest/v1/patient"), Json{{"last_name", "Muster"}}, token,
                                  {{"Prefer", "return=representation"}});
  ASSERT_EQ(patient.status, 201) << patient.body.toStdString();
  const qint64 id = patient.json()[0]["id"].get<qint64>();
  // Put together from pieces because a plain literal would be cut off at the NUL when turned into
  // a string; this one keeps its 7 characters.
  const std::string nul = std::string("Mus") + '\0' + "ter";
  struct Case {
    const char* what;
    QByteArray method;
    QString path;
    Json body;
  };
  // The NUL sits in a value, a key or a nested list. Some bodies also carry the valid name "Gut",
  // which would show up below if part of a request were stored.
  const Case cases[] = {
      {"an insert", "POST", QStringLiteral("/rest/v1/patient"), Json{{"last_name", nul}}},
      {"an insert of many", "POST", QStringLiteral("/rest/v1/patient"),
       Json::array({Json{{"last_name", "Gut"}}, Json{{"first_name", nul}}})},
      {"a key", "POST", QStringLiteral("/rest/v1/patient"), Json{{"last_name", "Gut"}, {nul, "x"}}},
      {"a nested text", "POST", QStringLiteral("/rest/v1/patient"),
       Json{{"last_name", "Gut"}, {"notes", Json{{"a", Json::array({nul})}}}}},
      {"an update", "PATCH", QStringLiteral("/rest/v1/patient?id=eq.%1").arg(id), Json{{"first_name", nul}}},
      {"an upsert", "POST", QStringLiteral("/rest/v1/patient?on_conflict=id"), Json{{"id", id}, {"first_name", nul}}},
      {"a procedure", "POST", QStringLiteral("/rest/v1/rpc/geocode_zip"), Json{{"p_zip", nul}}},
  };
  for (const Case& c : cases) {
    const HttpResult r = send(c.method, c.path, c.body, token);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body.toStdString();
    EXPECT_EQ(r.json()["code"], Json("22P05")) << c.what << ": " << r.body.toStdString();
  }
  // Neither a "Gut" row nor a first name from the update or upsert may appear.
  const HttpResult stored = get(QStringLiteral("/rest/v1/patient?select=last_name,first_name&order=id"), token);
  EXPECT_EQ(stored.json(), (Json::array({Json{{"last_name", "Muster"}, {"first_name", nullptr}}})))
      << stored.body.toStdString();
}

}  // namespace
