// The recorded working time through the real protocol: one live entry per
// person and day and one live close per person and month, approval only by
// administrators, and an approved month's days written only by them.
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// The tests write entries and month closes as two people: the fixture's token acts as
// administrator, receptionistToken as a receptionist of the same practice. All rows belong to one
// therapist, so the rules per person and day or month apply between them. Helpers build the rows
// and send them; insert and patch hand back the raw response, so a test can check a refusal as
// well as a success.
class WorkingTimeRulesTest : public BackendTest {
 protected:
  QString receptionistToken;
  qint64 therapistId = 0;

  // The base SetUp has to run first, as the lines after it use its practice and token.
  void SetUp() override {
    BackendTest::SetUp();
    const PracticeAccount receptionist = fx.backend().createUser(
        fx.officeId(), QStringLiteral("empfang@praxis-a.test"), QStringLiteral("passwort-e-123"),
        QStringLiteral("receptionist"));
    receptionistToken = fx.signIn(receptionist);
    therapistId = add("therapist", {{"first_name", "Tina"}}, token)["id"].get<qint64>();
  }
  HttpResult insert(const QString& table, const Json& row, const QString& tok) {
    return send("POST", "/rest/v1/" + table, row, tok);
  }
  // The row is chosen by a filter in the query: table working_time_entry and id 7 give
  // /rest/v1/working_time_entry?id=eq.7.
  HttpResult patch(const QString& table, qint64 id, const Json& fields, const QString& tok) {
    return send("PATCH", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table).arg(id), fields, tok);
  }
  Json entry(const char* day) const {
    return Json{{"therapist_id", therapistId}, {"work_date", day}, {"kind", "work"}, {"deleted", false},
                {"start_time", "09:00:00"}, {"end_time", "17:00:00"}, {"break_minutes", 30}};
  }
  // A month is written as its first day, so this close covers entries such as 2025-03-10 but not
  // 2025-04-01.
  Json close(const char* status) const {
    return Json{{"therapist_id", therapistId}, {"month", "2025-03-01"}, {"status", status}, {"deleted", false}};
  }
};

TEST_F(WorkingTimeRulesTest, ASecondLiveEntryOfTheDayIsRefusedADeletedOneDoesNotCount) {
  const Json first = add("working_time_entry", entry("2025-03-10"), receptionistToken);
  auto second = insert("working_time_entry", entry("2025-03-10"), receptionistToken);
  EXPECT_EQ(second.status, 409);
  // 23505 is PostgreSQL's code for a unique violation.
  EXPECT_EQ(second.json()["code"], "23505");
  EXPECT_EQ(insert("working_time_entry", entry("2025-03-11"), receptionistToken).status, 201);
  // The entry itself may change; once deleted, the day takes a new one.
  EXPECT_EQ(patch("working_time_entry", first["id"].get<qint64>(), {{"break_minutes", 45}}, receptionistToken).status, 200);
  // Deleting is a PATCH of the deleted flag, so the row stays stored and merely stops counting as
  // live.
  EXPECT_EQ(patch("working_time_entry", first["id"].get<qint64>(), {{"deleted", true}}, receptionistToken).status, 200);
  EXPECT_EQ(insert("working_time_entry", entry("2025-03-10"), receptionistToken).status, 201);
}

TEST_F(WorkingTimeRulesTest, OnlyAdministratorsApproveAMonthAndOneLiveCloseIsKept) {
  EXPECT_EQ(insert("working_time_month_close", close("approved"), receptionistToken).status, 403);
  const Json submitted = add("working_time_month_close", close("submitted"), receptionistToken);
  const qint64 id = submitted["id"].get<qint64>();
  EXPECT_EQ(patch("working_time_month_close", id, {{"status", "approved"}}, receptionistToken).status, 403);
  // Sent as administrator, so the 409 comes from the close already there and not from a missing
  // right.
  EXPECT_EQ(insert("working_time_month_close", close("submitted"), token).status, 409);  // a second live close
  EXPECT_EQ(patch("working_time_month_close", id, {{"status", "approved"}}, token).status, 200);
  // An approved month is not reopened by a receptionist.
  EXPECT_EQ(patch("working_time_month_close", id, {{"deleted", true}}, receptionistToken).status, 403);
}

TEST_F(WorkingTimeRulesTest, TheDaysOfAnApprovedMonthAreWrittenByAdministratorsOnly) {
  const Json kept = add("working_time_entry", entry("2025-03-10"), receptionistToken);
  // The administrator may insert a close as approved at once, without a submitted one before it.
  add("working_time_month_close", close("approved"), token);
  EXPECT_EQ(insert("working_time_entry", entry("2025-03-12"), receptionistToken).status, 403);
  EXPECT_EQ(patch("working_time_entry", kept["id"].get<qint64>(), {{"break_minutes", 0}}, receptionistToken).status, 403);
  EXPECT_EQ(insert("working_time_entry", entry("2025-04-01"), receptionistToken).status, 201);  // the next month is open
  // The receptionist's refused insert stored nothing for 2025-03-12, so the same day is still free
  // for the administrator.
  EXPECT_EQ(insert("working_time_entry", entry("2025-03-12"), token).status, 201);
}

}  // namespace
