// A therapist unlocked by PIN on a device whose account lacks the right to
// manage therapists (here the therapist's own account): through the real
// protocol, with the server's proof of the unlock, the therapist changes
// what their own row leaves to them, and nothing of a colleague's row or of
// their own row's managed columns; without the proof, nothing.

#include "backend_fixture.h"
#include "core/PinHash.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Tina's account and her therapist row are separate records. Both therapist rows carry the same
// practice e-mail, which is not the account's, so nothing in the data ties the account to a row:
// the proof of the unlock alone does.
class OwnTherapistRowTest : public BackendTest {
 protected:
  PracticeAccount account;
  QString own;  // the therapist account's token
  QByteArray proof;  // the server's proof of Tina's unlock on that session
  // Ids in the therapist table, not profile ids of accounts.
  qint64 mine = 0, colleague = 0;

  // The proof needs a signed-in session and a row with a stored PIN, hence the order. If it comes
  // back empty, the fatal assertion keeps the test body from running, so later refusals cannot
  // pass for the wrong reason.
  void SetUp() override {
    BackendTest::SetUp();
    account = fx.backend().createUser(fx.officeId(), QStringLiteral("tina@praxis-a.test"),
                                      QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
    own = fx.signIn(account);
    mine = therapist("Tina", "1357");
    colleague = therapist("Karla", "2468");
    proof = unlockProof(mine, "1357", own);
    ASSERT_FALSE(proof.isEmpty());
  }

  // Writes the row straight to the store with the PIN's salted hash. The salt is built from the
  // first name, so the two rows differ in salt as well as PIN. Colour 1 and 28 vacation days are
  // the starting values that the refused changes must leave alone.
  qint64 therapist(const char* firstName, const char* pin) {
    const QString salt = QStringLiteral("salt-of-") + QString::fromUtf8(firstName);
    return fx.backend()
        .insertRow(QStringLiteral("therapist"), Json{{"office_id", fx.officeId()},
                                                     {"first_name", firstName},
                                                     {"last_name", "Test"},
                                                     {"email", "praxis@praxis-a.test"},
                                                     {"color", 1},
                                                     {"vacation_days", 28},
                                                     {"unlock_pin_hash", toStd(hashUnlockPin(QString::fromUtf8(pin), salt))},
                                                     {"unlock_pin_salt", toStd(salt)},
                                                     {"active", true},
                                                     {"deleted", false}})
        .at("id")
        .get<qint64>();
  }
  // An empty result stands for a refusal, and also for a reply without a proof. The token matters
  // as much as the PIN, because the proof holds for that session.
  QByteArray unlockProof(qint64 therapistId, const char* pin, const QString& tok) {
    const HttpResult r = send("POST", QStringLiteral("/functions/v1/prove_therapist_unlock"),
                              Json{{"therapist_id", therapistId}, {"pin", pin}}, tok);
    if (r.status != 200) return {};
    return QByteArray::fromStdString(r.json().value("proof", std::string()));
  }
  QList<QPair<QByteArray, QByteArray>> unlocked() const { return withProof(proof); }
  // The proof travels in a request header beside the session token and does not replace it. The
  // Prefer header asks for the written row in the reply.
  static QList<QPair<QByteArray, QByteArray>> withProof(const QByteArray& p) {
    return {{"Prefer", "return=representation"}, {"x-therapist-unlock", p}};
  }
  // Reads past the access rules, so the stored state can be checked whatever the last request was
  // allowed to do.
  Json stored(const QString& table, qint64 id) {
    for (const Json& r : fx.backend().rows(table))
      if (r["id"].get<qint64>() == id) return r;
    return Json(nullptr);
  }
  // Sends Tina's token and her valid proof even when the row is the colleague's, so a refusal
  // there is about the row and not about a missing unlock.
  int patch(qint64 therapistId, const Json& fields) {
    return send("PATCH", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(therapistId), fields, own, unlocked())
        .status;
  }
  // The rows name no therapist; the target is p_therapist_id alone, and the right has to be
  // checked against it.
  int saveHours(qint64 therapistId) {
    const Json rows = Json::array({Json{{"week_index", 0}, {"weekday", 1}, {"start_time", "08:00:00"},
                                        {"end_time", "12:00:00"}}});
    return send("POST", QStringLiteral("/rest/v1/rpc/save_working_hours"),
                Json{{"p_therapist_id", therapistId}, {"p_rotation_weeks", 1}, {"p_anchor", nullptr}, {"p_rows", rows}},
                own, unlocked())
        .status;
  }
  // This function is told its table and parent column by the caller, so the server must work out
  // from p_parent_id whose row is being changed.
  int replaceShifts(qint64 therapistId) {
    const Json rows = Json::array({Json{{"office_id", fx.officeId()}, {"date", "2026-03-02"},
                                        {"start_time", "08:00:00"}, {"end_time", "12:00:00"}}});
    return send("POST", QStringLiteral("/rest/v1/rpc/replace_child_rows"),
                Json{{"p_table", "therapist_shifts"},
                     {"p_parent_column", "therapist_id"},
                     {"p_parent_id", therapistId},
                     {"p_rows", rows}},
                own, unlocked())
        .status;
  }
};

TEST_F(OwnTherapistRowTest, TheOwnRowTakesTheColumnsLeftToItAndNoOther) {
  struct Case {
    const char* what;
    Json fields;
    int status;
  };
  const QList<Case> cases = {
      {"name", Json{{"first_name", "Tine"}, {"last_name", "Neu"}}, 200},
      {"gender and phone", Json{{"gender", "female"}, {"phone_number", "030 123456"}}, 200},
      {"service blocks", Json{{"service_block_ids", "3,4"}}, 200},
      {"calendar feed", Json{{"calendar_feed_token", "feed-token-of-tina"}}, 200},
      {"rotation", Json{{"rotation_weeks", 2}, {"rotation_anchor_date", "2026-03-02"}}, 200},
      {"e-mail", Json{{"email", "andere@praxis-a.test"}}, 403},
      {"colour", Json{{"color", 4}}, 403},
      {"roles", Json{{"roles", "heilpraktiker"}}, 403},
      {"holiday allowance", Json{{"vacation_days", 40}}, 403},
      {"default room", Json{{"default_room_id", 1}}, 403},
      {"activity", Json{{"active", false}}, 403},
      {"deletion", Json{{"deleted", true}}, 403},
      {"a free column beside a managed one", Json{{"first_name", "Tini"}, {"color", 5}}, 403},
  };
  // The cases share one row and build on each other, so the state is read anew before each. When
  // the mixed case runs, the first name is already "Tine", and that is what must remain.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json before = stored(QStringLiteral("therapist"), mine);
    EXPECT_EQ(patch(mine, c.fields), c.status);
    const Json after = stored(QStringLiteral("therapist"), mine);
    for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
      const Json now = after.value(it.key(), Json(nullptr));
      if (c.status == 200)
        EXPECT_EQ(now, it.value()) << it.key();
      else
        EXPECT_EQ(now, before.value(it.key(), Json(nullptr))) << it.key();
    }
  }
  // The colleague's row stays theirs, even for the columns of one's own.
  EXPECT_EQ(patch(colleague, Json{{"first_name", "Karl"}}), 403);
  EXPECT_EQ(str(stored(QStringLiteral("therapist"), colleague), "first_name"), "Karla");
  // Removing the row is refused like setting its deleted column above, so the DELETE route is no
  // way around that column.
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(mine), {}, own, unlocked()).status,
            403);
}

TEST_F(OwnTherapistRowTest, WorkingHoursAndShiftsOfTheOwnRowOnly) {
  EXPECT_EQ(saveHours(mine), 200);
  EXPECT_EQ(saveHours(colleague), 403);
  EXPECT_EQ(replaceShifts(mine), 200);
  EXPECT_EQ(replaceShifts(colleague), 403);
  qint64 mineHours = 0, colleagueRows = 0;
  // The store is read to show the effect of the four calls: a row of Tina's hours must exist, and
  // the refused call must have left none for the colleague.
  for (const Json& r : fx.backend().rows(QStringLiteral("therapist_working_hours"))) {
    if (r["therapist_id"].get<qint64>() == mine) mineHours = r["id"].get<qint64>();
    if (r["therapist_id"].get<qint64>() == colleague) ++colleagueRows;
  }
  ASSERT_NE(mineHours, 0);
  EXPECT_EQ(colleagueRows, 0);
  // An own row is not handed to a colleague, nor a colleague's row added.
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/therapist_working_hours?id=eq.%1").arg(mineHours),
                 Json{{"therapist_id", colleague}}, own, unlocked())
                .status,
            403);
  // This insert goes to the table directly and not through the function, and names the right
  // practice, so the therapist id is the one thing to refuse.
  EXPECT_EQ(send("POST", QStringLiteral("/rest/v1/therapist_working_hours"),
                 Json{{"office_id", fx.officeId()}, {"therapist_id", colleague}, {"week_index", 0}, {"weekday", 2},
                      {"start_time", "08:00:00"}, {"end_time", "12:00:00"}},
                 own, unlocked())
                .status,
            403);
  // The refused change of therapist_id must not have moved the row.
  EXPECT_EQ(stored(QStringLiteral("therapist_working_hours"), mineHours)["therapist_id"].get<qint64>(), mine);
}

TEST_F(OwnTherapistRowTest, OnlyTheServersProofForThisSessionMakesTheRowOwn) {
  // No proof, a wrong PIN, a proof of another session, a forged one: nothing.
  const auto patchWith = [&](const QByteArray& header, const QString& tok) {
    return send("PATCH", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(mine), Json{{"first_name", "Tine"}}, tok,
                withProof(header))
        .status;
  };
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(mine), Json{{"first_name", "Tine"}}, own)
                .status,
            403);
  EXPECT_TRUE(unlockProof(mine, "9999", own).isEmpty());
  // Tina's PIN with Karla's id: the PIN is tested against the named row, so a valid PIN of someone
  // else yields no proof.
  EXPECT_TRUE(unlockProof(colleague, "1357", own).isEmpty());
  const QString otherSession = fx.signIn(account);
  // The same account signed in again. The proof is bound to the session in which the PIN was
  // entered, not to the person.
  EXPECT_EQ(patchWith(proof, otherSession), 403);
  QByteArray forged = proof;
  // Overwrites as many leading bytes as Tina's id has digits with Karla's id. With ids 7 and 8,
  // for example, the first byte becomes 8 and the rest stays as issued. The server must notice
  // that the remainder no longer fits.
  forged.replace(0, QByteArray::number(mine).size(), QByteArray::number(colleague));
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(colleague), Json{{"first_name", "Karl"}},
                 own, withProof(forged))
                .status,
            403);
  EXPECT_EQ(str(stored(QStringLiteral("therapist"), mine), "first_name"), "Tina");
  // The control for the refusals above: the same change with the same proof succeeds on its own
  // session, so the request itself was not at fault.
  EXPECT_EQ(patchWith(proof, own), 200);
  // With the right granted the role changes every therapist's managed columns, unproven.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                         Json{{"role_permissions", {{"therapist", {{"manage_therapists", true}}}}}});
  // Colour and vacation days were refused on Tina's own row even with proof; now they pass on a
  // colleague's row without one. The token is the old one, so the grant takes effect without a new
  // sign-in.
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(colleague),
                 Json{{"color", 6}, {"vacation_days", 30}}, own)
                .status,
            200);
}

}  // namespace
