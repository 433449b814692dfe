// The demo practice on the server: who may choose the demo start mode,
// leaving the demo (only an administrator of a demo practice, every data
// table emptied, people and the practice row kept) and the patients'
// review feedback written through its function only.
#include "backend_fixture.h"
#include "functions/demo/DemoFunctions.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

// Adds a receptionist to the practice of the base fixture. Tests send the same request with
// `token`, the administrator's, and with `receptionToken`, so a different answer comes from the
// role and not from the practice.
class DemoFunctionsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    reception = fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
    receptionToken = fx.signIn(reception);
  }
  // Calls a server function by name with a JSON body. An empty token stands for a caller who is
  // not signed in, which the tests expect to end in 401.
  HttpResult call(const QString& name, const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/" + name, jsonText(body).toUtf8(), tok);
  }
  // Changes the practice through the REST route, where the rules under test apply. Tests that just
  // need a starting state write it with updateRow instead, as a demo practice already set up could
  // not be reached through this route.
  HttpResult patchOffice(const Json& fields, const QString& tok) {
    return send("PATCH", QStringLiteral("/rest/v1/office?id=eq.%1").arg(fx.officeId()), fields, tok);
  }
  Json office() {
    for (const Json& r : fx.backend().rows("office"))
      if (r["id"] == Json(fx.officeId())) return r;
    return nullptr;
  }
  // Counts in the stored table, whoever may read it over HTTP. A row without office_id compares as
  // null and is not counted.
  int rowsOfOffice(const QString& table, qint64 officeId) {
    int n = 0;
    for (const Json& r : fx.backend().rows(table))
      if (r.value("office_id", Json()) == Json(officeId)) ++n;
    return n;
  }
  // Sends the right confirmation word and returns the body alone, so callers tell refusals apart
  // by the error code. A test of a wrong word has to use call() directly.
  Json leave(const QString& tok) {
    return call("leave_demo_practice", Json{{"confirm", kLeaveDemoConfirmWord}}, tok).json();
  }
  // A small demo practice: a therapist with hours, a patient with a
  // prescription, an appointment and a stored file.
  void fillPractice(qint64 officeId) {
    // The order follows the links: hours need the therapist's id, the prescription the patient's,
    // and the appointment all three. Rows are inserted straight into the backend, so a practice
    // can be filled without signing in to it.
    const qint64 therapist =
        fx.backend().insertRow("therapist", Json{{"office_id", officeId}, {"first_name", "Zuri"}})["id"].get<qint64>();
    fx.backend().insertRow("therapist_working_hours", Json{{"therapist_id", therapist}, {"office_id", officeId},
                                                           {"weekday", 0}, {"start_time", "08:00"}, {"end_time", "12:00"}});
    const qint64 patient =
        fx.backend().insertRow("patient", Json{{"office_id", officeId}, {"first_name", "Jonas"}})["id"].get<qint64>();
    const qint64 prescription =
        fx.backend().insertRow("prescription", Json{{"office_id", officeId}, {"patient_id", patient}})["id"].get<qint64>();
    fx.backend().insertRow("appointment", Json{{"office_id", officeId},
                                               {"patient_id", patient},
                                               {"therapist_id", therapist},
                                               {"prescription_id", prescription},
                                               {"start", "2026-03-02T09:00:00"},
                                               {"end", "2026-03-02T10:00:00"}});
  }

  PracticeAccount reception;
  QString receptionToken;
};

TEST_F(DemoFunctionsTest, TheDemoStartModeIsAnAdministratorsChoiceBeforeSetUpAndOnlyTwoValuesAreTaken) {
  EXPECT_EQ(patchOffice(Json{{"start_mode", "demo"}}, receptionToken).status, 403);
  // The administrator may choose the mode, so this 400 is about the value: "test" is not one that
  // is taken.
  EXPECT_EQ(patchOffice(Json{{"start_mode", "test"}}, token).status, 400);
  EXPECT_EQ(patchOffice(Json{{"start_mode", "own"}}, token).status, 200);
  // Has to follow the accepted change above: once the practice is marked as set up, the demo can
  // no longer be chosen, even by the administrator.
  EXPECT_EQ(patchOffice(Json{{"onboarding_completed_at", "2026-12-01T10:00:00Z"}}, token).status, 200);
  EXPECT_EQ(patchOffice(Json{{"start_mode", "demo"}}, token).status, 403) << "a practice already set up";
  // The refused change left the value from the earlier accepted one.
  EXPECT_EQ(office()["start_mode"], Json("own"));
}

TEST_F(DemoFunctionsTest, OnlyAnAdministratorReopensTheOnboarding) {
  // The mark is written directly, so the test begins with a finished set-up and both requests
  // below try to clear the same value.
  fx.backend().updateRow("office", fx.officeId(), Json{{"onboarding_completed_at", "2026-12-01T10:00:00Z"}});
  // With the right to change settings a member still may not clear the mark.
  fx.backend().updateRow("office", fx.officeId(),
                         Json{{"role_permissions", Json{{"receptionist", Json{{"office_settings", true}}}}}});
  EXPECT_EQ(patchOffice(Json{{"onboarding_completed_at", nullptr}}, receptionToken).status, 403);
  EXPECT_EQ(patchOffice(Json{{"onboarding_completed_at", nullptr}}, token).status, 200);
  EXPECT_TRUE(office()["onboarding_completed_at"].is_null());
}

TEST_F(DemoFunctionsTest, AnyMemberMarksThePracticeSetUpButChangesNoOtherSettingWithIt) {
  // The combined change is sent first, while the mark is still empty. The next request sends the
  // mark alone and passes, so it is the name that gets the whole change refused.
  EXPECT_EQ(patchOffice(Json{{"onboarding_completed_at", "2026-12-01T10:00:00Z"}, {"name", "Neu"}}, receptionToken).status,
            403);
  EXPECT_EQ(patchOffice(Json{{"onboarding_completed_at", "2026-12-01T10:00:00Z"}}, receptionToken).status, 200);
  EXPECT_EQ(office()["onboarding_completed_at"], Json("2026-12-01T10:00:00Z"));
  // For a receptionist the mark goes one way: it may be set but not cleared again.
  EXPECT_EQ(patchOffice(Json{{"onboarding_completed_at", nullptr}}, receptionToken).status, 403);
}

TEST_F(DemoFunctionsTest, TheSenderDomainAndTheBankLinkAreNotAvailableHereAndNeverAnswerSuccess) {
  const struct {
    const char* name;
    const char* error;
  } cases[] = {{"connect_email_domain", "not_available"},      {"email_domain_connect_url", "not_available"},
               {"setup_email_domain_cloudflare", "not_available"}, {"disconnect_email_domain", "not_available"},
               {"verify_email_domain", "not_available"},       {"connect_bank_account", "bank_api_not_configured"},
               {"disconnect_bank_account", "bank_api_not_configured"},
               {"fetch_bank_transactions", "bank_api_not_configured"}};
  for (const auto& c : cases) {
    // The administrator asks for the own practice, so neither role nor membership explains the
    // refusal. The status, the `ok` flag and the error code are all checked, since a client may
    // look at any of them.
    const HttpResult r = call(c.name, Json{{"office_id", fx.officeId()}, {"domain", "praxis.example"}}, token);
    EXPECT_EQ(r.status, 503) << c.name;
    EXPECT_EQ(r.json()["ok"], Json(false)) << c.name;
    EXPECT_EQ(r.json()["error"], Json(c.error)) << c.name;
    // Signed-in callers only.
    EXPECT_EQ(call(c.name, Json{{"office_id", fx.officeId()}}, QString()).status, 401) << c.name;
  }
}

TEST_F(DemoFunctionsTest, LeavingIsRefusedForAReceptionistAPracticeNotInDemoAndAWrongWord) {
  // The rows are there so that the counts at the end can show that three refused calls deleted
  // nothing.
  fillPractice(fx.officeId());
  // Asked before the practice is switched to demo, by an administrator with the right word, so the
  // mode is the one thing wrong.
  EXPECT_EQ(leave(token)["error"], Json("not_demo"));
  fx.backend().updateRow("office", fx.officeId(), Json{{"start_mode", "demo"}});
  EXPECT_EQ(leave(receptionToken)["error"], Json("admin_required"));
  // Administrator and demo mode are both right by now, which leaves the word as the reason for the
  // 400.
  EXPECT_EQ(call("leave_demo_practice", Json{{"confirm", "JA"}}, token).status, 400);
  EXPECT_EQ(rowsOfOffice("patient", fx.officeId()), 1);
  EXPECT_EQ(rowsOfOffice("appointment", fx.officeId()), 1);
}

TEST_F(DemoFunctionsTest, LeavingEmptiesEveryDataTableKeepsThePeopleAndOtherPracticesAndReopensTheWizard) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  fillPractice(fx.officeId());
  // The other practice gets the same rows, one in each table checked below, as a control: a delete
  // that ignored the practice would bring its counts to 0.
  fillPractice(other.officeId);
  const QString path = QStringLiteral("%1/therapists/zuri.png").arg(fx.officeId());
  // The upload must succeed, or the 404 expected after leaving would prove nothing.
  ASSERT_EQ(fx.request("POST", "/storage/v1/object/images/" + path, QByteArray("png"), token,
                       {{"Content-Type", "image/png"}})
                .status,
            200);
  // The set-up mark is filled in beforehand so that its clearing can be seen afterwards.
  fx.backend().updateRow("office", fx.officeId(),
                         Json{{"start_mode", "demo"}, {"onboarding_completed_at", "2026-12-01T10:00:00Z"}});

  // An empty `failed` object belongs to the expected answer, so a table reported there would fail
  // the test even with `ok` true.
  EXPECT_EQ(leave(token), (Json{{"ok", true}, {"failed", Json::object()}}));

  for (const char* table : {"therapist", "therapist_working_hours", "patient", "prescription", "appointment"}) {
    EXPECT_EQ(rowsOfOffice(table, fx.officeId()), 0) << table;
    EXPECT_EQ(rowsOfOffice(table, other.officeId), 1) << table;
  }
  // The two people are the administrator of the base fixture and the receptionist from SetUp.
  EXPECT_EQ(rowsOfOffice("user_profile", fx.officeId()), 2);
  EXPECT_EQ(get("/storage/v1/object/images/" + path, token).status, 404);
  EXPECT_EQ(office()["start_mode"], Json("own"));
  EXPECT_TRUE(office()["onboarding_completed_at"].is_null());
  // Leaving sets the mode to "own", so repeating the call is refused and cannot empty the
  // practice's new data.
  EXPECT_EQ(leave(token)["error"], Json("not_demo")) << "a second call finds no demo";
}

TEST_F(DemoFunctionsTest, LeavingReadsTheRowsOfTheCallersPracticeOnly) {
  // Another practice with many rows, of a practice table and of child
  // tables: leaving the demo costs the same whatever other practices hold.
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // Large against the handful of rows fillPractice adds, so that reading a whole table stands out
  // in the row counter.
  constexpr int kOtherRows = 300;
  Json patients = Json::array(), hours = Json::array();
  const qint64 therapist =
      fx.backend().insertRow("therapist", Json{{"office_id", other.officeId}, {"first_name", "Bo"}})["id"].get<qint64>();
  for (int i = 0; i < kOtherRows; ++i) {
    patients.push_back(Json{{"office_id", other.officeId}, {"first_name", "Ida"}});
    // The remainder keeps the weekday between 0 and 6 for all 300 rows.
    hours.push_back(Json{{"therapist_id", therapist}, {"office_id", other.officeId}, {"weekday", i % 7},
                         {"start_time", "08:00"}, {"end_time", "09:00"}});
  }
  fx.backend().insertRows("patient", patients);
  fx.backend().insertRows("therapist_working_hours", hours);
  fillPractice(fx.officeId());
  fx.backend().updateRow("office", fx.officeId(), Json{{"start_mode", "demo"}});

  // Taken after all the inserts, so the difference covers the call to leave and none of the
  // preparation.
  const quint64 before = fx.backend().rowsRead();
  EXPECT_EQ(leave(token), (Json{{"ok", true}, {"failed", Json::object()}}));
  // The patient table and the hours table hold 301 rows each, 300 of them from the other practice.
  // Reading either one in full would already break this bound, while the caller's own rows stay
  // far below it.
  EXPECT_LT(fx.backend().rowsRead() - before, quint64(kOtherRows));
  // These checks walk whole tables themselves, so they come after the counter has been compared.
  EXPECT_EQ(rowsOfOffice("patient", fx.officeId()), 0);
  EXPECT_EQ(rowsOfOffice("therapist_working_hours", fx.officeId()), 0);
  EXPECT_EQ(rowsOfOffice("patient", other.officeId), kOtherRows);
  EXPECT_EQ(rowsOfOffice("therapist_working_hours", other.officeId), kOtherRows);
}

TEST_F(DemoFunctionsTest, ReviewFeedbackIsStoredForTheCallersPracticeThroughTheFunctionOnly) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  struct Case {
    Json body;
    int status;
  };
  // One character above the limit, the shortest text that must be refused for its length.
  const QString tooLong(kReviewFeedbackLimit + 1, QLatin1Char('a'));
  // The receptionist sends all four. The first has a good text but names another practice, hence
  // 403; blank and overlong texts give 400. The accepted one has spaces around it to show that
  // they are trimmed before storing.
  for (const Case& c : {Case{Json{{"office_id", other.officeId}, {"message", "Gut"}}, 403},
                        Case{Json{{"office_id", fx.officeId()}, {"message", "   "}}, 400},
                        Case{Json{{"office_id", fx.officeId()}, {"message", toStd(tooLong)}}, 400},
                        Case{Json{{"office_id", fx.officeId()}, {"message", " Sehr freundlich "}}, 200}})
    EXPECT_EQ(call("submit_patient_review_feedback", c.body, receptionToken).status, c.status) << c.body.dump();
  const Json rows = get("/rest/v1/patient_review_feedback?select=office_id,message", receptionToken).json();
  // One row from four calls: the refused ones stored nothing.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["message"], Json("Sehr freundlich"));
  // Practice and text are fine and the caller is the administrator, so the 403 is about the route:
  // rows come in through the function.
  EXPECT_EQ(send("POST", "/rest/v1/patient_review_feedback",
                 Json{{"office_id", fx.officeId()}, {"message", "selbst"}}, token)
                .status,
            403);
}


// Feedback stays with its practice: another practice neither reads nor
// hides it, and a member only hides a row, changing nothing else of it.
TEST_F(DemoFunctionsTest, ReviewFeedbackIsHiddenByItsPracticeOnlyAndNothingElseIsWritten) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  ASSERT_EQ(call("submit_patient_review_feedback", Json{{"office_id", fx.officeId()}, {"message", "Sehr gut"}},
                 receptionToken)
                .status,
            200);
  // The feedback just sent is the single row of the table, so the first one is it.
  const qint64 id = fx.backend().rows("patient_review_feedback").at(0)["id"].get<qint64>();
  const QString byId = QStringLiteral("/rest/v1/patient_review_feedback?id=eq.%1").arg(id);
  // Reads the table anew at each use, so every check sees the state after the request before it.
  auto stored = [&] {
    for (const Json& r : fx.backend().rows("patient_review_feedback"))
      if (r["id"] == Json(id)) return r;
    return Json();
  };
  EXPECT_TRUE(get("/rest/v1/patient_review_feedback?select=id", otherToken).json().empty());
  // The answer's status is left open on purpose; what counts is that the stored row is unchanged.
  send("PATCH", byId, Json{{"deleted", true}}, otherToken);
  EXPECT_FALSE(stored().value("deleted", false)) << "another practice hid it";

  struct Case {
    const char* name;
    Json fields;
    int status;
  };
  // The second case joins a permitted field with a refused one: hiding must not carry a new text
  // along. The third would move the row to another practice.
  const Case refused[] = {
      {"the text", Json{{"message", "geändert"}}, 403},
      {"hidden and the text", Json{{"deleted", true}, {"message", "geändert"}}, 403},
      {"another practice", Json{{"office_id", other.officeId}}, 403},
  };
  // Sent by the same member who may hide the row below, so the fields decide and not the role.
  for (const Case& c : refused) EXPECT_EQ(send("PATCH", byId, c.fields, receptionToken).status, c.status) << c.name;
  EXPECT_EQ(stored()["message"], Json("Sehr gut"));
  EXPECT_EQ(stored()["office_id"], Json(fx.officeId()));
  const HttpResult hidden = send("PATCH", byId, Json{{"deleted", true}}, receptionToken);
  // Any status below 300 will do, as the answer may come with or without a body.
  EXPECT_LT(hidden.status, 300) << hidden.body.toStdString();
  EXPECT_TRUE(stored().value("deleted", false));
}

// The column guess of a patient import needs an outside service: here it
// says so, and the application falls back to its own guess.
TEST_F(DemoFunctionsTest, ThePatientImportColumnGuessIsNotAvailableHere) {
  // The call is signed in and carries headers to guess from, so 503 tells of the absent service
  // and not of a bad request.
  const HttpResult r = call("map_patient_import_columns", Json{{"headers", Json::array({"Name", "E-Mail"})}}, token);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.json()["error"], Json("not_available"));
}

TEST_F(DemoFunctionsTest, ReviewFeedbackIsLimitedPerPracticeAndOtherPracticesGoOn) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  const Json ours{{"office_id", fx.officeId()}, {"message", "Gern wieder"}};
  // Odd turns go to the administrator and even ones to the receptionist. Together they use up one
  // allowance, which shows that it is counted per practice and not per member. The repeated text
  // counts each time.
  for (int i = 0; i < kReviewFeedbackPerWindow; ++i)
    ASSERT_EQ(call("submit_patient_review_feedback", ours, i % 2 ? token : receptionToken).status, 200) << i;
  // The next one, by any member of the practice, waits for the window.
  const HttpResult refused = call("submit_patient_review_feedback", ours, token);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.json()["error"], Json("over_request_rate_limit"));
  EXPECT_EQ(call("submit_patient_review_feedback", ours, receptionToken).status, 429);
  // Comes after the first practice has used up its allowance; a limit shared by all practices
  // would refuse this one too.
  EXPECT_EQ(call("submit_patient_review_feedback", Json{{"office_id", other.officeId}, {"message", "Prima"}}, otherToken)
                .status,
            200);
  // The count equals the limit exactly: the two calls answered with 429 left no row.
  EXPECT_EQ(rowsOfOffice("patient_review_feedback", fx.officeId()), kReviewFeedbackPerWindow);
  EXPECT_EQ(rowsOfOffice("patient_review_feedback", other.officeId), 1);
}

}  // namespace
