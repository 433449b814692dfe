// A therapist's weekly working hours and rotation columns saved in one
// transaction: both change together or neither does.

#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// A test starts with tina, a therapist of the fixture's practice without any working hours. Saves
// go through the HTTP procedure, while hoursOf and therapistRow read the stored tables directly,
// so a check doesn't rest on what the answer claims.
class SaveWorkingHoursTest : public BackendTest {
 protected:
  qint64 tina = 0;

  void SetUp() override {
    BackendTest::SetUp();
    tina = add("therapist", {{"first_name", "Tina"}}, token)["id"].get<qint64>();
  }
  // Carries an office_id of 999 and a created_at as a client might send them. The 999 lets the
  // first test see that the stored row takes its practice from the therapist, not from the
  // request.
  static Json window(int week, int weekday, const char* start, const char* end) {
    return Json{{"week_index", week}, {"weekday", weekday}, {"start_time", start}, {"end_time", end},
                {"created_at", "2025-03-05T09:00:00.000"}, {"office_id", 999}};
  }
  // Returns the answer unchecked, because the refusal tests need its status. An anchor of nullptr
  // travels as JSON null.
  HttpResult save(qint64 therapist, int weeks, Json anchor, Json rows, const QString& tok) {
    return send("POST", QStringLiteral("/rest/v1/rpc/save_working_hours"),
                Json{{"p_therapist_id", therapist}, {"p_rotation_weeks", weeks}, {"p_anchor", anchor}, {"p_rows", rows}},
                tok);
  }
  // The table holds the rows of all therapists, so they are narrowed to one here.
  std::vector<Json> hoursOf(qint64 therapist) {
    std::vector<Json> out;
    for (const Json& r : fx.backend().rows(QStringLiteral("therapist_working_hours")))
      if (r["therapist_id"].get<qint64>() == therapist) out.push_back(r);
    return out;
  }
  Json therapistRow(qint64 id) {
    for (const Json& r : fx.backend().rows(QStringLiteral("therapist")))
      if (r["id"].get<qint64>() == id) return r;
    return Json(nullptr);
  }
};

TEST_F(SaveWorkingHoursTest, RowsAndRotationChangeTogetherAndTheAnswerCarriesBoth) {
  // The first save leaves one row, so the second must replace it: two rows are expected after it,
  // where appending would give three.
  ASSERT_EQ(save(tina, 1, nullptr, Json::array({window(0, 0, "08:00:00", "12:00:00")}), token).status, 200);
  const HttpResult r = save(tina, 2, "2025-03-03",
                            Json::array({window(0, 1, "09:00:00", "12:00:00"), window(1, 4, "13:00:00", "18:00:00")}),
                            token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const std::vector<Json> rows = hoursOf(tina);
  ASSERT_EQ(rows.size(), 2u);
  for (const Json& row : rows) EXPECT_EQ(row["office_id"], therapistRow(tina)["office_id"]);  // forced to the practice's
  EXPECT_EQ(therapistRow(tina)["rotation_weeks"].get<qint64>(), 2);
  EXPECT_EQ(str(therapistRow(tina), "rotation_anchor_date"), "2025-03-03");
  EXPECT_EQ(r.json()["rows"].size(), 2u);
  EXPECT_EQ(r.json()["therapist"]["rotation_weeks"].get<qint64>(), 2);

  // Back to one week without any window: no rows, no anchor.
  ASSERT_EQ(save(tina, 1, nullptr, Json::array(), token).status, 200);
  EXPECT_TRUE(hoursOf(tina).empty());
  EXPECT_TRUE(therapistRow(tina)["rotation_anchor_date"].is_null());
}

TEST_F(SaveWorkingHoursTest, AnInvalidRowOrRotationWritesNeitherRowsNorColumns) {
  // A known state to fall back on: one row on weekday 0, one week, no anchor. A refused save must
  // leave exactly this.
  ASSERT_EQ(save(tina, 1, nullptr, Json::array({window(0, 0, "08:00:00", "12:00:00")}), token).status, 200);
  struct Case {
    const char* what;
    int weeks;
    Json anchor;
    Json rows;
  };
  // With two weeks the valid week indexes are 0 and 1, so index 2 is refused. Its valid neighbour
  // stands first in the list, so a row-by-row write without rollback would show. Weekdays run from
  // 0 to 6.
  const Case cases[] = {
      {"a row of a week beyond the rotation", 2, "2025-03-03",
       Json::array({window(0, 0, "09:00:00", "10:00:00"), window(2, 0, "09:00:00", "10:00:00")})},
      {"a weekday beyond Sunday", 2, "2025-03-03", Json::array({window(0, 7, "09:00:00", "10:00:00")})},
      {"a rotation without anchor", 2, nullptr, Json::array()},
      {"an anchor that is no date", 3, "2025-02-30", Json::array()},
      {"four weeks", 4, "2025-03-03", Json::array()},
  };
  for (const Case& c : cases) {
    const HttpResult r = save(tina, c.weeks, c.anchor, c.rows, token);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body.toStdString();
    const std::vector<Json> rows = hoursOf(tina);
    // An assertion, because the next line reads rows[0].
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0]["weekday"].get<qint64>(), 0) << c.what;
    const Json t = therapistRow(tina);
    EXPECT_TRUE(t["rotation_anchor_date"].is_null()) << c.what;
    // A rotation of one week may be stored as null or as 1; both mean that nothing changed.
    EXPECT_TRUE(t["rotation_weeks"].is_null() || t["rotation_weeks"].get<qint64>() == 1) << c.what;
  }
}

TEST_F(SaveWorkingHoursTest, AnotherPracticesTherapistIsRefused) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  // The same body is accepted with the fixture's token in the tests above, so the 403 comes from
  // the caller's practice alone.
  const HttpResult r = save(tina, 1, nullptr, Json::array({window(0, 0, "08:00:00", "12:00:00")}), otherToken);
  EXPECT_EQ(r.status, 403) << r.body.toStdString();
  EXPECT_TRUE(hoursOf(tina).empty());
}

}  // namespace
