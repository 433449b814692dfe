// The table of typed AI inputs: members add rows of their own practice and
// never see, change or remove them; only the service reads. And the AI
// function, which has no service behind it on this machine.

#include "backend_fixture.h"

namespace tolvane::backend::testing {
namespace {

// Writes as a member and checks as the service, since a member's own view of the table is empty
// and would prove nothing about what it holds.
class AiFieldInputTest : public BackendTest {
 protected:
  // By default asks for no row in return, as members have no right to read what they add.
  HttpResult post(const Json& row, const QString& tok, const QByteArray& prefer = "return=minimal") {
    return send("POST", QStringLiteral("/rest/v1/ai_field_input"), row, tok, {{"Prefer", prefer}});
  }
  // Reads with the service key and no user token, and so sees the rows of all practices. The order
  // by id keeps indexes such as stored()[0] stable.
  Json stored() {
    auto r = fx.request("GET", QStringLiteral("/rest/v1/ai_field_input?select=*&order=id"), {}, {},
                        {{"apikey", fx.serviceKey().toUtf8()}, {"Authorization", "Bearer " + fx.serviceKey().toUtf8()}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json();
  }
};

TEST_F(AiFieldInputTest, AMemberAddsRowsButNeverReadsChangesOrRemovesThem) {
  ASSERT_EQ(post({{"office_id", fx.officeId()}, {"source", "waitlist"}, {"input", "enc1:abc.def"}}, token).status, 201);
  // Reading isn't answered with an error: the member just gets an empty list, though the row
  // exists.
  EXPECT_EQ(get(QStringLiteral("/rest/v1/ai_field_input?select=*"), token).json(), Json::array());
  // The answers to this change and the delete after it aren't looked at; what counts is that
  // stored() still finds the row unchanged below.
  send("PATCH", QStringLiteral("/rest/v1/ai_field_input?id=gt.0"), {{"input", "geändert"}}, token);
  send("DELETE", QStringLiteral("/rest/v1/ai_field_input?id=gt.0"), Json::object(), token);
  // An upsert with the id of the existing row would be a change by way of an insert, so adding
  // rows must not open that path.
  const auto upsert = post({{"id", stored()[0]["id"]}, {"office_id", fx.officeId()}, {"source", "x"}, {"input", "y"}},
                           token, "resolution=merge-duplicates,return=minimal");
  EXPECT_GE(upsert.status, 400);
  const Json rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["input"], "enc1:abc.def");
  EXPECT_EQ(rows[0]["office_id"], fx.officeId());
  // The history must not show the row either, or members could learn of entries there that the
  // table hides from them.
  const auto history = get(QStringLiteral("/rest/v1/audit_log?table_name=eq.ai_field_input&select=id"), token);
  EXPECT_EQ(history.json(), Json::array());
}

TEST_F(AiFieldInputTest, RowsForAnotherPracticeOrWithoutSignInAreRefused) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // First a signed-in member naming another practice, then the right practice without a sign-in;
  // the empty table afterwards shows that neither left a row.
  EXPECT_GE(post({{"office_id", other.officeId}, {"source", "waitlist"}, {"input", "x"}}, token).status, 400);
  EXPECT_GE(post({{"office_id", fx.officeId()}, {"source", "waitlist"}, {"input", "x"}}, {}).status, 400);
  EXPECT_EQ(stored(), Json::array());
}

TEST_F(AiFieldInputTest, TheAiFunctionAnswersNotAvailable) {
  // A complete request from a signed-in member, so the 503 is about the absent service and not
  // about the input.
  const auto r = send("POST", QStringLiteral("/functions/v1/gemini_text"),
                      {{"operation", "fetch_availability"}, {"input", "Mo 9-12"}, {"now", "2026-12-15 10:00:00.000"}}, token);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.json()["error"], "not_available");
}

TEST_F(AiFieldInputTest, TheDocumentReadingFunctionsAnswerNotAvailableToMembersAndRefuseStrangers) {
  for (const char* name : {"gemini_scan", "gemini_detect_mirror"}) {
    const QString path = QStringLiteral("/functions/v1/") + QString::fromLatin1(name);
    const auto member = send("POST", path, {{"type", "prescription"}, {"image_base64", "AAAA"}}, token);
    EXPECT_EQ(member.status, 503) << name;
    EXPECT_EQ(member.json()["error"], "not_available") << name;
    EXPECT_EQ(member.json()["ok"], false) << name;
    // Without a sign-in the answer is 401 and not 503: the caller is checked before the function
    // says whether it is available.
    EXPECT_EQ(send("POST", path, {{"image_base64", "AAAA"}}, {}).status, 401) << name;
  }
}

}  // namespace
}  // namespace tolvane::backend::testing
