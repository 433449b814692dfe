// The maker's inbox `feedback`: anyone may drop a row in, the server names
// the sender, nobody but the service reads or changes a row.

#include "backend_fixture.h"

#include "rest/Tables.h"

namespace tolvane::backend::testing {
namespace {

class FeedbackTableTest : public BackendTest {
 protected:
  // An empty token posts as someone signed out. return=minimal asks for no row in the answer, as
  // the sender may not read it.
  HttpResult post(const Json& row, const QString& tok) {
    return send("POST", QStringLiteral("/rest/v1/feedback"), row, tok, {{"Prefer", "return=minimal"}});
  }
  // Reads with the service key, the one role that sees these rows. Ordering by id puts the first
  // message posted at index 0.
  Json stored() {
    auto r = fx.request("GET", QStringLiteral("/rest/v1/feedback?select=*&order=id"), {}, {},
                        {{"apikey", fx.serviceKey().toUtf8()}, {"Authorization", "Bearer " + fx.serviceKey().toUtf8()}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json();
  }
};

// Both posts claim an address. The signed-in one is replaced by the account's own; the signed-out
// one is dropped, even though it names an existing account.
TEST_F(FeedbackTableTest, TheSenderIsTheCallersAccountWhateverTheClientSays) {
  ASSERT_EQ(post({{"message", "Signed in"}, {"source", "praxis"}, {"user_email", "someone@else.test"},
                  {"office_id", fx.officeId()}, {"screen", "Profil"}},
                 token)
                .status,
            201);
  ASSERT_EQ(post({{"message", "Signed out"}, {"source", "praxis"}, {"user_email", "admin@praxis-a.test"}}, {}).status,
            201);
  const Json rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["user_email"], "admin@praxis-a.test");
  EXPECT_EQ(rows[0]["office_id"], fx.officeId());
  EXPECT_EQ(rows[0]["screen"], "Profil");
  EXPECT_TRUE(rows[1]["user_email"].is_null());
  // An office_id left out of the row and one stored as null both count as no practice.
  EXPECT_TRUE(!rows[1].contains("office_id") || rows[1]["office_id"].is_null());
}

TEST_F(FeedbackTableTest, RowsOutsideTheRulesAreRefused) {
  // A practice that really exists, so its case is refused for being foreign and not for an unknown
  // id.
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  struct Case {
    const char* what;
    Json row;
    bool signedIn;
  };
  const std::vector<Case> cases = {
      {"a foreign practice", {{"message", "x"}, {"office_id", other.officeId}}, true},
      {"a practice while signed out", {{"message", "x"}, {"office_id", fx.officeId()}}, false},
      {"a picture while signed out", {{"message", "x"}, {"image_url", "images/feedback/a.png"}}, false},
      {"blanks only", {{"message", "   "}}, false},
      {"no message", {{"source", "praxis"}}, true},
      {"an overlong message", {{"message", std::string(size_t(kInboxMessageLimit) + 1, 'a')}}, false},
  };
  for (const Case& c : cases) {
    const auto r = post(c.row, c.signedIn ? token : QString());
    EXPECT_GE(r.status, 400) << c.what;
  }
  // Exactly at the limit is accepted, while one character more was refused above. The single row
  // counted next shows that the refused posts left nothing behind.
  EXPECT_EQ(post(Json{{"message", std::string(size_t(kInboxMessageLimit), 'a')}}, {}).status, 201);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(FeedbackTableTest, OneShortMessagePerRequestAndAFewPerAddress) {
  // With the public key alone: one row per request, each text short.
  const Json many = Json::array({Json{{"message", "eins"}}, Json{{"message", "zwei"}}});
  EXPECT_EQ(send("POST", QStringLiteral("/rest/v1/feedback"), many, {}, {{"Prefer", "return=minimal"}}).status, 413);
  EXPECT_EQ(post(Json{{"message", "x"}, {"screen", std::string(size_t(kInboxFieldLimit) + 1, 's')}}, {}).status, 400);
  // The string inside the array is just at the limit, so wrapping a text in an array doesn't get
  // it past the length rule.
  EXPECT_EQ(post(Json{{"message", "x"}, {"screen", Json::array({std::string(size_t(kInboxFieldLimit), 's')})}}, {}).status,
            400);
  EXPECT_EQ(post(Json{{"message", "x"}, {"screen", std::string(size_t(kInboxFieldLimit), 's')}}, {}).status, 201);
  // Twenty messages an hour from one address, refused ones counted: the
  // four above and sixteen more; the next waits.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(post(Json{{"message", "noch eine"}}, {}).status, 201) << i;
  // Sent with a user's token and still refused: signing in doesn't start a new count for the
  // address.
  const HttpResult over = post(Json{{"message", "zu viele"}}, token);
  EXPECT_EQ(over.status, 429) << over.body.toStdString();
  // One row from the screen text at its limit and sixteen from the loop; the three refused
  // requests used up tries without storing anything.
  EXPECT_EQ(stored().size(), 17u);
}

// Reading gives an empty list and not an error. The answers to PATCH and DELETE aren't checked;
// what counts is that the row is unchanged at the end.
TEST_F(FeedbackTableTest, NobodyButTheServiceReadsChangesOrRemovesARow) {
  ASSERT_EQ(post({{"message", "Lesbar?"}, {"office_id", fx.officeId()}}, token).status, 201);
  const auto own = get(QStringLiteral("/rest/v1/feedback?select=*"), token);
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(own.json(), Json::array());
  const auto anonymous = get(QStringLiteral("/rest/v1/feedback?select=*"), {});
  EXPECT_EQ(anonymous.json(), Json::array());
  send("PATCH", QStringLiteral("/rest/v1/feedback?id=gt.0"), {{"message", "geändert"}}, token);
  send("DELETE", QStringLiteral("/rest/v1/feedback?id=gt.0"), Json::object(), token);
  // Names the id of the existing row and asks to merge duplicates, which would turn the insert
  // into a change of that row.
  const auto upsert = send("POST", QStringLiteral("/rest/v1/feedback"),
                           {{"id", stored()[0]["id"]}, {"message", "überschrieben"}, {"office_id", fx.officeId()}}, token,
                           {{"Prefer", "resolution=merge-duplicates,return=minimal"}});
  EXPECT_GE(upsert.status, 400);
  const Json rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["message"], "Lesbar?");
  // The audit log must not show the user an entry for the message either.
  const auto history = get(QStringLiteral("/rest/v1/audit_log?table_name=eq.feedback&select=id"), token);
  EXPECT_EQ(history.json(), Json::array());
}

}  // namespace
}  // namespace tolvane::backend::testing
