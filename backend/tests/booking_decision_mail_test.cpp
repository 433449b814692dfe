// The answer to a patient's online booking requests once the practice has
// decided them, and the practice's counter QR address, through the real
// protocol.
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

// Follows a booking request from its insertion as requested, over the practice's decision by REST,
// to the prepared mail, which the tests read from the sent_email rows. The fixture gives each test
// one therapist and one patient, and its helpers each perform one step of that path. Order
// matters: the function has nothing to answer until a request is decided, and a held mail keeps
// taking in later decisions until its status is sent. The counter QR test stands apart and starts
// its own backends, because it varies the configured web app address.
class BookingDecisionMailTest : public BackendTest {
 protected:
  // The base class provides fx and token, so its SetUp has to run before the first add().
  void SetUp() override {
    BackendTest::SetUp();
    // The first name returns in the mail, where the first test looks for lines ending in "bei
    // Tina".
    therapist = add("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"}, {"active", true}}, token)["id"]
                    .get<qint64>();
    patient = add("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Eva"}, {"email", "eva@example.org"}},
                  token)["id"]
                  .get<qint64>();
  }
  // A request as the patient's online booking leaves it.
  qint64 requested(const char* start, const char* end) {
    // Written straight into the table, without the practice's token and without the REST path that
    // decide() takes.
    return fx.backend()
        .insertRow(QStringLiteral("appointment"), Json{{"office_id", fx.officeId()},
                                                       {"patient_id", patient},
                                                       {"therapist_id", therapist},
                                                       {"start", start},
                                                       {"end", end},
                                                       {"status", "requested"}})["id"]
        .get<qint64>();
  }
  // The practice's decision, written as the application writes it.
  int decide(qint64 id, bool confirm) {
    // A refusal also writes an empty status_reason, while a confirmation changes the status alone.
    const Json fields = confirm ? Json{{"status", "planned"}} : Json{{"status", "canceledByOffice"}, {"status_reason", ""}};
    // The status filter makes the write conditional: a row that has already left requested no
    // longer matches. Only the HTTP status is returned, so callers check for 200 or 409
    // themselves.
    return send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1&status=eq.requested").arg(id), fields, token)
        .status;
  }
  // The token is a parameter so that a test can call as another practice, or with an empty one as
  // nobody.
  HttpResult answer(qint64 patientId, const QString& tok) {
    return fx.request("POST", "/functions/v1/prepare_booking_decision_email",
                      jsonText(Json{{"patient_id", patientId}}).toUtf8(), tok);
  }
  // Returns the booking answers whatever their status, sent ones included; a caller that wants the
  // open mail has to filter for pending.
  QList<Json> held() {
    QList<Json> out;
    // The is_object() test comes first because value() throws on JSON that is not an object, and
    // rows of other mails may have no such metadata.
    for (const Json& r : fx.backend().openedRows(QStringLiteral("sent_email")))
      if (r["metadata"].is_object() && r["metadata"].value("hold_kind", "") == std::string("booking_decision")) out << r;
    return out;
  }

  qint64 therapist = 0;
  qint64 patient = 0;
};

TEST_F(BookingDecisionMailTest, DecidedRequestsGetOneHeldAnswerThatIsBroughtUpToDate) {
  // The two skip reasons are distinct: no_requests while the patient has none, nothing_decided
  // once requests exist but are all still open.
  EXPECT_EQ(answer(patient, token).json(), (Json{{"ok", true}, {"skipped", "no_requests"}}));
  const qint64 confirmed = requested("2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  const qint64 declined = requested("2099-03-03T09:00:00Z", "2099-03-03T09:30:00Z");
  EXPECT_EQ(answer(patient, token).json(), (Json{{"ok", true}, {"skipped", "nothing_decided"}}));

  // The decisions are answered one at a time on purpose. The second call must return the first
  // call's sent_email_id, which shows that the held mail was extended and no second one was
  // created.
  ASSERT_EQ(decide(confirmed, true), 200);
  HttpResult first = answer(patient, token);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json()["held"], Json(true));
  ASSERT_EQ(decide(declined, false), 200);
  const HttpResult second = answer(patient, token);
  EXPECT_EQ(second.json()["sent_email_id"], first.json()["sent_email_id"]);

  const QList<Json> mails = held();
  ASSERT_EQ(mails.size(), 1);
  EXPECT_EQ(mails[0]["status"], Json("pending"));
  EXPECT_EQ(mails[0]["patient_id"], Json(patient));
  EXPECT_EQ(mails[0]["metadata"]["confirmed_appointment_ids"], Json::array({confirmed}));
  EXPECT_EQ(mails[0]["metadata"]["declined_appointment_ids"], Json::array({declined}));
  const QString text = fromStd(mails[0]["metadata"]["body_text"].get<std::string>());
  // The lines read like every appointment mail's: "- 02.03.2099, 10:00 Uhr bei Tina".
  const QRegularExpression line(QStringLiteral("^- \\d{2}\\.\\d{2}\\.\\d{4}, \\d{2}:\\d{2} Uhr bei Tina$"),
                                QRegularExpression::MultilineOption);
  // One line for each of the two appointments. The pattern fixes the form and the name but accepts
  // any date and hour.
  EXPECT_EQ(text.count(line), 2) << text.toStdString();
  // Position stands for grouping here: the confirmed date follows the confirming words, and the
  // declined date follows "nicht anbieten".
  EXPECT_LT(text.indexOf(QStringLiteral("bestätigt")), text.indexOf(QStringLiteral("02.03.2099")));
  EXPECT_GT(text.indexOf(QStringLiteral("03.03.2099")), text.indexOf(QStringLiteral("nicht anbieten")));

  // Once released, the answered decisions are not answered again.
  fx.backend().updateRow(QStringLiteral("sent_email"), mails[0]["id"].get<qint64>(), Json{{"status", "sent"}});
  EXPECT_EQ(answer(patient, token).json(), (Json{{"ok", true}, {"skipped", "nothing_decided"}}));
}

TEST_F(BookingDecisionMailTest, TheAnswerSpeaksAsThePracticeAddressesItsPatients) {
  // start must open the mail text, whereas confirmedLine and closing may stand anywhere in it.
  struct Case {
    const char* salutation;
    const char* start;
    const char* confirmedLine;
    const char* closing;
  };
  const Case cases[] = {
      {"formal", "Guten Tag,\n\nvielen Dank für Ihre Terminanfrage.", "Diese Termine haben wir für Sie bestätigt:",
       "Mit freundlichen Grüßen\n"},
      {"informal", "Hallo,\n\nvielen Dank für deine Terminanfrage.", "Diese Termine haben wir für dich bestätigt:",
       "Viele Grüße\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    fx.backend().updateRow("office", fx.officeId(), Json{{"patient_salutation", c.salutation}});
    // Without this step the second pass would find the first pass's mail still pending, and its
    // decision would go into that text.
    for (const Json& m : held())  // the earlier answer went out
      fx.backend().updateRow(QStringLiteral("sent_email"), m["id"].get<qint64>(), Json{{"status", "sent"}});
    // Each pass gets its own day, 2099-05-01 and then 2099-05-02, so the second confirmation
    // cannot overlap the first for the same therapist. The single appended digit leaves room for
    // nine cases.
    const std::string day = "2099-05-0" + std::to_string(++n);
    const qint64 id = requested((day + "T09:00:00Z").c_str(), (day + "T09:30:00Z").c_str());
    ASSERT_EQ(decide(id, true), 200);
    ASSERT_EQ(answer(patient, token).status, 200) << c.salutation;
    // In the second pass held() also returns the mail already marked sent, so only the pending one
    // is taken.
    QList<Json> mails;
    for (const Json& m : held())
      if (m["status"] == Json("pending")) mails << m;
    ASSERT_EQ(mails.size(), 1) << c.salutation;
    const std::string text = mails[0]["metadata"]["body_text"].get<std::string>();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with c.start.
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.salutation << ": " << text;
    EXPECT_NE(text.find(c.confirmedLine), std::string::npos) << text;
    EXPECT_NE(text.find(c.closing), std::string::npos) << text;
  }
}

TEST_F(BookingDecisionMailTest, TheCallerMustBeOfThePatientsPracticeAndNameAPatient) {
  // A decided request exists, so the refusals below cannot come from a lack of anything to answer.
  const qint64 id = requested("2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  ASSERT_EQ(decide(id, true), 200);
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // Another practice's patient gets the same 404 as an id that does not exist, so the reply does
  // not tell the two apart.
  EXPECT_EQ(answer(patient, fx.signIn(other)).status, 404);
  EXPECT_EQ(answer(987654, token).status, 404);
  EXPECT_EQ(answer(patient, {}).status, 401);  // without a sign-in
  EXPECT_EQ(fx.request("POST", "/functions/v1/prepare_booking_decision_email", "{}", token).status, 400);
  EXPECT_TRUE(held().isEmpty());
}

TEST_F(BookingDecisionMailTest, AConfirmationThatWouldOverlapIsRefusedAndLeavesTheRequest) {
  add("appointment",
      Json{{"office_id", fx.officeId()}, {"therapist_id", therapist}, {"start", "2099-03-02T09:00:00Z"},
           {"end", "2099-03-02T10:00:00Z"}, {"status", "planned"}, {"blocker", true}},
      token);
  // The request covers the second half of the blocker from 09:00 to 10:00. It can be stored while
  // it is only requested; the conflict arises on confirmation.
  const qint64 id = requested("2099-03-02T09:30:00Z", "2099-03-02T10:00:00Z");
  EXPECT_EQ(decide(id, true), 409);
  EXPECT_EQ(fx.backend().row(QStringLiteral("appointment"), id)["status"], Json("requested"));
  EXPECT_EQ(answer(patient, token).json(), (Json{{"ok", true}, {"skipped", "nothing_decided"}}));
}

TEST(PracticeQrFunction, AnswersItsErrorWithoutAWebAppAndTheLinkWithOne) {
  {
    // The inner block ends this backend before the second one is started with an address.
    LocalBackendFixture fx([](LocalBackendOptions& o) { o.patientWebAppUrl.clear(); });
    const HttpResult r =
        fx.request("POST", "/functions/v1/practice_qr", R"({"action":"info"})", fx.signIn(fx.admin()));
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.json(), (Json{{"ok", false}, {"error", "patient_app_not_configured"}}));
  }
  LocalBackendFixture fx([](LocalBackendOptions& o) { o.patientWebAppUrl = QStringLiteral("https://app.example.test/"); });
  const QString token = fx.signIn(fx.admin());
  const QString publicId = fromStd(fx.backend().row(QStringLiteral("office"), fx.officeId())["public_id"].get<std::string>());
  // With an empty id the comparison below would accept a link that names no practice.
  ASSERT_FALSE(publicId.isEmpty());
  const HttpResult r = fx.request("POST", "/functions/v1/practice_qr", R"({"action":"info"})", token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // The configured address already ends in a slash, and the query follows it directly with the
  // office's public_id, not its numeric id.
  EXPECT_EQ(r.json(), (Json{{"ok", true}, {"url", toStd(QStringLiteral("https://app.example.test/?office=") + publicId)}}));
  EXPECT_EQ(fx.request("POST", "/functions/v1/practice_qr", R"({"action":"other"})", token).status, 400);
  EXPECT_EQ(fx.request("POST", "/functions/v1/practice_qr", R"({"action":"info"})", {}).status, 401);
}

}  // namespace
