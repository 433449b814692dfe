// A therapist signed in on their own account, without the right to manage
// therapists: through the real protocol the account changes what its own
// therapist row leaves to it (the row whose address is the account's),
// and nothing of a colleague's row or of its own row's managed columns.

#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

class OwnTherapistRowTest : public BackendTest {
 protected:
  PracticeAccount account;
  QString own;  // the therapist account's token
  qint64 mine = 0, colleague = 0;

  void SetUp() override {
    BackendTest::SetUp();
    account = fx.backend().createUser(fx.officeId(), QStringLiteral("tina@praxis-a.test"),
                                      QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
    own = fx.signIn(account);
    // The address as somebody typed it: the link reads it trimmed and in any case.
    mine = therapist("Tina", " Tina@Praxis-A.test ");
    colleague = therapist("Karla", "karla@praxis-a.test");
  }

  qint64 therapist(const char* firstName, const char* email) {
    return fx.backend()
        .insertRow(QStringLiteral("therapist"), Json{{"office_id", fx.officeId()},
                                                     {"first_name", firstName},
                                                     {"last_name", "Test"},
                                                     {"email", email},
                                                     {"color", 1},
                                                     {"vacation_days", 28},
                                                     {"active", true},
                                                     {"deleted", false}})
        .at("id")
        .get<qint64>();
  }
  Json stored(const QString& table, qint64 id) {
    for (const Json& r : fx.backend().rows(table))
      if (r["id"].get<qint64>() == id) return r;
    return Json(nullptr);
  }
  int patch(qint64 therapistId, const Json& fields) {
    return send("PATCH", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(therapistId), fields, own).status;
  }
  int saveHours(qint64 therapistId) {
    const Json rows = Json::array({Json{{"week_index", 0}, {"weekday", 1}, {"start_time", "08:00:00"},
                                        {"end_time", "12:00:00"}}});
    return send("POST", QStringLiteral("/rest/v1/rpc/save_working_hours"),
                Json{{"p_therapist_id", therapistId}, {"p_rotation_weeks", 1}, {"p_anchor", nullptr}, {"p_rows", rows}},
                own)
        .status;
  }
  int replaceShifts(qint64 therapistId) {
    const Json rows = Json::array({Json{{"office_id", fx.officeId()}, {"date", "2026-03-02"},
                                        {"start_time", "08:00:00"}, {"end_time", "12:00:00"}}});
    return send("POST", QStringLiteral("/rest/v1/rpc/replace_child_rows"),
                Json{{"p_table", "therapist_shifts"},
                     {"p_parent_column", "therapist_id"},
                     {"p_parent_id", therapistId},
                     {"p_rows", rows}},
                own)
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
      {"e-mail, the link to the account", Json{{"email", "andere@praxis-a.test"}}, 403},
      {"colour", Json{{"color", 4}}, 403},
      {"roles", Json{{"roles", "heilpraktiker"}}, 403},
      {"holiday allowance", Json{{"vacation_days", 40}}, 403},
      {"default room", Json{{"default_room_id", 1}}, 403},
      {"activity", Json{{"active", false}}, 403},
      {"deletion", Json{{"deleted", true}}, 403},
      {"a free column beside a managed one", Json{{"first_name", "Tini"}, {"color", 5}}, 403},
  };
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
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(mine), {}, own).status, 403);
}

TEST_F(OwnTherapistRowTest, WorkingHoursAndShiftsOfTheOwnRowOnly) {
  EXPECT_EQ(saveHours(mine), 200);
  EXPECT_EQ(saveHours(colleague), 403);
  EXPECT_EQ(replaceShifts(mine), 200);
  EXPECT_EQ(replaceShifts(colleague), 403);
  qint64 mineHours = 0, colleagueRows = 0;
  for (const Json& r : fx.backend().rows(QStringLiteral("therapist_working_hours"))) {
    if (r["therapist_id"].get<qint64>() == mine) mineHours = r["id"].get<qint64>();
    if (r["therapist_id"].get<qint64>() == colleague) ++colleagueRows;
  }
  ASSERT_NE(mineHours, 0);
  EXPECT_EQ(colleagueRows, 0);
  // An own row is not handed to a colleague, nor a colleague's row added.
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/therapist_working_hours?id=eq.%1").arg(mineHours),
                 Json{{"therapist_id", colleague}}, own)
                .status,
            403);
  EXPECT_EQ(send("POST", QStringLiteral("/rest/v1/therapist_working_hours"),
                 Json{{"office_id", fx.officeId()}, {"therapist_id", colleague}, {"week_index", 0}, {"weekday", 2},
                      {"start_time", "08:00:00"}, {"end_time", "12:00:00"}},
                 own)
                .status,
            403);
  EXPECT_EQ(stored(QStringLiteral("therapist_working_hours"), mineHours)["therapist_id"].get<qint64>(), mine);
}

TEST_F(OwnTherapistRowTest, TheLinkIsTheStoredAddressAndTheRightStillOpensEveryRow) {
  // A row that names the account only in the new state is not the account's.
  EXPECT_EQ(patch(colleague, Json{{"email", "tina@praxis-a.test"}, {"first_name", "Karla"}}), 403);
  // Once an administrator links the row, it is.
  ASSERT_EQ(send("PATCH", QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(colleague),
                 Json{{"email", "TINA@praxis-a.test"}}, token)
                .status,
            200);
  EXPECT_EQ(patch(colleague, Json{{"first_name", "Karl"}}), 200);
  // With the right granted the role changes every therapist's managed columns.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                         Json{{"role_permissions", {{"therapist", {{"manage_therapists", true}}}}}});
  const qint64 third = therapist("Uta", "uta@praxis-a.test");
  EXPECT_EQ(patch(third, Json{{"color", 6}, {"vacation_days", 30}}), 200);
  EXPECT_EQ(saveHours(third), 200);
}

}  // namespace
