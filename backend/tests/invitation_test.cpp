// The acceptance of a practice invitation by the signed-in account: it
// joins with the invited role and names; nothing else changes, and a second
// call changes nothing.

#include "backend_fixture.h"

namespace tolvane::backend::testing {
namespace {

// The helpers set up invitations and read rows in the store directly, while the acceptance itself
// goes over HTTP, so its checks run as they would for a client.
class InvitationTest : public BackendTest {
 protected:
  // The call names no invitation: the body is an empty object, so the server can only go by the
  // account behind `tok`. An empty `tok` is the anonymous caller, who gets 401.
  HttpResult accept(const QString& tok) {
    return fx.request("POST", QStringLiteral("/rest/v1/rpc/accept_office_invitation_by_email"), "{}", tok,
                      {{"Content-Type", "application/json"}});
  }
  Json invite(qint64 office, const char* email, const char* role = "therapist") {
    return fx.backend().insertRow(QStringLiteral("office_invitation"),
                                  Json{{"office_id", office}, {"email", email}, {"role", role},
                                       {"first_name", "Mira"}, {"last_name", "Sommer"}});
  }
  // A missing row comes back as JSON null. `value()` throws on null, so the checks that
  // `accepted_at` is still null cannot pass for a row that is gone.
  Json row(const QString& table, qint64 id) {
    for (const Json& r : fx.backend().rows(table))
      if (r.value("id", Json()) == Json(id)) return r;
    return nullptr;
  }
  // Returns a list and not the first match, so that a second profile for the same account shows up
  // in the size.
  QList<Json> profilesOf(const QString& userId) {
    QList<Json> out;
    for (const Json& r : fx.backend().rows(QStringLiteral("user_profile")))
      if (r.value("uuid", Json()) == Json(userId.toStdString())) out << r;
    return out;
  }
  // app_metadata.office_id of a fresh session's user.
  Json officeOfNewSession(const PracticeAccount& account) {
    // Signs in again because the practice is expected in the session that follows the acceptance,
    // not in the one that made the call.
    const Json reply = fx.signInReply(account.email, account.password);
    return reply["user"]["app_metadata"].value("office_id", Json(nullptr));
  }
};

TEST_F(InvitationTest, AConfirmedInvitedAccountJoinsWithTheInvitedRoleAndItsNextSessionCarriesThePractice) {
  // Blanks and capitals around an otherwise equal address: the match must trim and ignore case.
  // The role differs from the helper's default, "therapist".
  const Json invitation = invite(fx.officeId(), "  Mira.Sommer@Example.TEST ", "receptionist");
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // An open invitation for another address; it must survive both calls below.
  const Json foreign = invite(other.officeId, "someone@example.test");
  const PracticeAccount mira = fx.backend().createAccount(QStringLiteral("mira.sommer@example.test"),
                                                          QStringLiteral("geheim-123"));
  const QString miraToken = fx.signIn(mira);

  const HttpResult first = accept(miraToken);
  ASSERT_LT(first.status, 300) << first.body.toStdString();

  const QList<Json> profiles = profilesOf(mira.userId);
  ASSERT_EQ(profiles.size(), 1);
  EXPECT_EQ(profiles[0]["office_id"], Json(fx.officeId()));
  EXPECT_EQ(profiles[0]["role"], Json("receptionist"));
  EXPECT_EQ(profiles[0]["first_name"], Json("Mira"));
  EXPECT_EQ(profiles[0]["last_name"], Json("Sommer"));
  EXPECT_TRUE(row(QStringLiteral("office_invitation"), invitation["id"].get<qint64>())["accepted_at"].is_string());
  EXPECT_EQ(officeOfNewSession(mira), Json(fx.officeId()));

  // A second call, and the other practice's invitation, stay as they are.
  const Json acceptedAt = row(QStringLiteral("office_invitation"), invitation["id"].get<qint64>())["accepted_at"];
  // `acceptedAt` was read before this call, so a stamp written anew would show as a difference.
  ASSERT_LT(accept(miraToken).status, 300);
  EXPECT_EQ(profilesOf(mira.userId).size(), 1);
  EXPECT_EQ(row(QStringLiteral("office_invitation"), invitation["id"].get<qint64>())["accepted_at"], acceptedAt);
  EXPECT_TRUE(row(QStringLiteral("office_invitation"), foreign["id"].get<qint64>()).value("accepted_at", Json(nullptr)).is_null());
}

TEST_F(InvitationTest, AMemberOfAPracticeAndAnAnonymousCallerChangeNothing) {
  // The administrator already belongs to a practice: an invitation of the
  // same address elsewhere stays open.
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const Json invitation = invite(other.officeId, "admin@praxis-a.test");
  // Having nothing to accept is no error: the call succeeds and leaves the profile alone, unlike
  // the anonymous one below.
  ASSERT_LT(accept(token).status, 300);
  EXPECT_EQ(profilesOf(fx.admin().userId).size(), 1);
  EXPECT_EQ(officeOfNewSession(fx.admin()), Json(fx.officeId()));

  EXPECT_EQ(accept(QString()).status, 401);
  // Read after both calls, so it covers the member and the anonymous caller.
  EXPECT_TRUE(row(QStringLiteral("office_invitation"), invitation["id"].get<qint64>()).value("accepted_at", Json(nullptr)).is_null());
}

}  // namespace
}  // namespace tolvane::backend::testing
