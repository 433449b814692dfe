// Questionnaire links for a patient's phone and the practice's printed QR
// code bound to one of them, through the real protocol.
#include "functions/forms/FormSessions.h"

#include "backend_fixture.h"

#include <QDateTime>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

// Runs against a backend of its own with a web app address set, since without one the token
// function answers 503. The helpers go through HTTP as a client would, while sessions() reads the
// table directly.
class FormSessionsTest : public ::testing::Test {
 protected:
  // The address ends in a slash on purpose of the URL check below, which expects the same link as
  // for the address without it.
  LocalBackendFixture fx{[](LocalBackendOptions& o) { o.patientWebAppUrl = QStringLiteral("https://app.example.test/"); }};
  QString token;

  void SetUp() override {
    token = fx.signIn(fx.admin());
    patient = add("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Eva"}}, token)["id"].get<qint64>();
  }
  HttpResult get(const QString& pathAndQuery, const QString& tok) { return fx.request("GET", pathAndQuery, {}, tok); }
  // A null body is sent as no body at all, as the DELETE case needs; jsonText would otherwise
  // write out the null.
  HttpResult send(const QByteArray& method, const QString& path, const Json& body, const QString& tok) {
    return fx.request(method, path, body.is_null() ? QByteArray() : jsonText(body).toUtf8(), tok);
  }
  // The Accept header asks for a single object instead of a list, so callers can read ["id"] from
  // the result directly.
  Json add(const QString& table, const Json& row, const QString& tok) {
    const HttpResult r = fx.request("POST", QStringLiteral("/rest/v1/%1?select=*").arg(table), jsonText(row).toUtf8(), tok,
                                    {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json();
  }
  HttpResult createToken(const Json& body, const QString& tok) {
    return send("POST", "/functions/v1/create_form_token", body, tok);
  }
  // Without a prescription the field is sent as an explicit null, not left out.
  Json requestBody(std::optional<qint64> prescription = std::nullopt) const {
    return Json{{"patient_id", patient},
                {"purpose", "questionnaire"},
                {"appointment_type", "physiotherapie"},
                {"prescription_id", prescription ? Json(*prescription) : Json(nullptr)}};
  }
  // A fresh link token of the first practice.
  QString freshToken() {
    const HttpResult r = createToken(requestBody(), token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return fromStd(r.json().value("token", std::string()));
  }
  // Expects 200 whatever the outcome: these procedures report a refusal as "ok": false in the
  // body, not through the HTTP status.
  Json rpc(const char* name, const Json& params, const QString& tok) {
    const HttpResult r = send("POST", QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(name), params, tok);
    EXPECT_EQ(r.status, 200) << name << ": " << r.body.toStdString();
    return r.json();
  }
  // Binds a link token to the practice's printed code for one device. The practice is not a
  // parameter; it follows from the signed-in token.
  Json claim(const QString& linkToken, const char* device, const char* name, const QString& tok) {
    return rpc("claim_form_qr_session", Json{{"p_token", toStd(linkToken)}, {"p_device_key", device}, {"p_device_name", name}},
               tok);
  }
  Json sessions() { return fx.backend().rows(QStringLiteral("office_form_qr_session")); }
  qint64 patient = 0;
};

// The link token appears in the answer alone. The database gets its hash, by which a later claim
// can still find the row.
TEST_F(FormSessionsTest, TokenIsRandomStoredOnlyAsItsHashWithItsExpiry) {
  const HttpResult r = createToken(requestBody(), token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json a = r.json();
  ASSERT_EQ(a.value("ok", false), true);
  const QString linkToken = fromStd(a.at("token").get<std::string>());
  EXPECT_GE(linkToken.size(), 43);  // 256 bits in base64url
  EXPECT_EQ(fromStd(a.at("url").get<std::string>()), formTokenUrl(QStringLiteral("https://app.example.test"), linkToken));
  // This asks for a second token, which is why two rows are expected next; the first one belongs
  // to linkToken.
  EXPECT_NE(freshToken(), linkToken);

  const Json stored = fx.backend().rows(QStringLiteral("patient_form_token"));
  ASSERT_EQ(stored.size(), 2u);
  const Json row = stored.at(0);
  EXPECT_EQ(row.at("token_hash"), toStd(formTokenHash(linkToken)));
  EXPECT_EQ(row.at("patient_id"), patient);
  EXPECT_EQ(row.at("office_id"), fx.officeId());
  EXPECT_EQ(row.at("appointment_type"), "physiotherapie");
  EXPECT_TRUE(row.at("prescription_id").is_null());
  // Searches the whole row as text, so the token would be found in whatever column it had ended
  // up.
  EXPECT_EQ(row.dump().find(linkToken.toStdString()), std::string::npos) << "the token itself is not stored";
  const QDateTime expires = QDateTime::fromString(fromStd(row.at("expires_at").get<std::string>()), Qt::ISODateWithMs);
  // daysTo counts changes of date. If midnight passes between creating the token and this line,
  // the result is one day less, hence the range of two values.
  const qint64 days = QDateTime::currentDateTimeUtc().daysTo(expires);
  EXPECT_GE(days, kFormTokenLifetimeDays - 1);
  EXPECT_LE(days, kFormTokenLifetimeDays);
}

// Patients and prescriptions of another practice answer 404, as if they didn't exist, while values
// outside the allowed ones answer 400. The own prescription comes first as the case that must
// work.
TEST_F(FormSessionsTest, TokenRequestsOutsideThePracticeOrMalformedAreRefused) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  // Created with the other practice's own sign-in, so the records are real and the refusals below
  // come from whose they are.
  const qint64 otherPatient =
      add("patient", Json{{"office_id", other.officeId}, {"first_name", "Udo"}}, otherToken)["id"].get<qint64>();
  const qint64 otherPrescription =
      add("prescription", Json{{"office_id", other.officeId}, {"patient_id", otherPatient}}, otherToken)["id"].get<qint64>();
  const qint64 ownPrescription =
      add("prescription", Json{{"office_id", fx.officeId()}, {"patient_id", patient}}, token)["id"].get<qint64>();
  Json foreignPatient = requestBody();
  foreignPatient["patient_id"] = otherPatient;
  Json badType = requestBody();
  badType["appointment_type"] = "massage";
  Json badPurpose = requestBody();
  badPurpose["purpose"] = "booking";
  struct Case {
    const char* name;
    Json body;
    QString tok;
    int status;
  };
  const std::vector<Case> cases = {
      {"own prescription", requestBody(ownPrescription), token, 200},
      {"patient of another practice", foreignPatient, token, 404},
      {"prescription of another practice", requestBody(otherPrescription), token, 404},
      {"unknown appointment type", badType, token, 400},
      {"other purpose", badPurpose, token, 400},
      {"signed out", requestBody(), QString(), 401},
  };
  for (const Case& c : cases) EXPECT_EQ(createToken(c.body, c.tok).status, c.status) << c.name;
  // Of the six requests just the first succeeded, so one row shows that no refused request stored
  // a token.
  EXPECT_EQ(fx.backend().rows(QStringLiteral("patient_form_token")).size(), 1u);
}

TEST(FormTokenFunction, AnswersItsErrorWithoutAWebApp) {
  // Builds its own backend because the web app address is an option given at the start, and
  // FormSessionsTest sets one.
  LocalBackendFixture fx([](LocalBackendOptions& o) { o.patientWebAppUrl.clear(); });
  const QString tok = fx.signIn(fx.admin());
  const qint64 patient = fx.backend().insertRow(QStringLiteral("patient"), Json{{"office_id", fx.officeId()}})["id"].get<qint64>();
  const HttpResult r = fx.request(
      "POST", "/functions/v1/create_form_token",
      jsonText(Json{{"patient_id", patient}, {"purpose", "questionnaire"}, {"appointment_type", "heilpraktiker"}}).toUtf8(), tok);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.json(), (Json{{"ok", false}, {"error", "patient_app_not_configured"}}));
  // The request fails before anything is stored, so no token is left that nobody was given a link
  // for.
  EXPECT_TRUE(fx.backend().rows(QStringLiteral("patient_form_token")).empty());
}

// Follows the one session through two devices: device-a claims it, device-b is turned away while
// the heartbeat is fresh, takes over once it is old, and finally releases it.
TEST_F(FormSessionsTest, ClaimHeartbeatAndReleaseKeepOneSessionPerPractice) {
  const QString linkToken = freshToken();
  EXPECT_EQ(claim(QStringLiteral("no-such-token"), "device-a", "Tresen", token),
            (Json{{"ok", false}, {"error", "invalid_token"}}));
  EXPECT_TRUE(sessions().empty());

  EXPECT_EQ(claim(linkToken, "device-a", "Tresen", token), (Json{{"ok", true}}));
  ASSERT_EQ(sessions().size(), 1u);
  Json row = sessions().at(0);
  // The session keeps the hash of the link token, like the token table, and not the token itself.
  EXPECT_EQ(row.at("token"), toStd(formTokenHash(linkToken)));
  EXPECT_EQ(row.at("device_key"), "device-a");
  EXPECT_EQ(row.at("device_name"), "Tresen");
  EXPECT_TRUE(row.at("scanned_at").is_null());

  // A second device of the practice is told who holds the live session.
  EXPECT_EQ(claim(freshToken(), "device-b", "Tablet", token),
            (Json{{"ok", false}, {"error", "active_elsewhere"}, {"device_name", "Tresen"}}));
  // Once the holder stopped its heartbeat, the session is free.
  const qint64 id = row.at("id").get<qint64>();
  // An old heartbeat stands in for a device that went silent. scanned_at is filled as well, so
  // that the later claim has a scan to forget.
  fx.backend().updateRow(QStringLiteral("office_form_qr_session"), id,
                         Json{{"heartbeat_at", "2026-01-01T10:00:00.000Z"}, {"scanned_at", "2026-01-01T10:01:00.000Z"}});
  // A stale session isn't handed over by a heartbeat: device-b must claim it, and its call leaves
  // the old time as it is.
  EXPECT_EQ(rpc("heartbeat_form_qr_session", Json{{"p_device_key", "device-b"}}, token), (Json{{"ok", false}}));
  EXPECT_EQ(sessions().at(0).at("heartbeat_at"), "2026-01-01T10:00:00.000Z");
  // The former holder can still revive its session as long as no other device has claimed it.
  EXPECT_EQ(rpc("heartbeat_form_qr_session", Json{{"p_device_key", "device-a"}}, token), (Json{{"ok", true}}));
  EXPECT_NE(sessions().at(0).at("heartbeat_at"), "2026-01-01T10:00:00.000Z");
  // The heartbeat just renewed the session, so it has to be aged again before device-b can take
  // it.
  fx.backend().updateRow(QStringLiteral("office_form_qr_session"), id, Json{{"heartbeat_at", "2026-01-01T10:00:00.000Z"}});
  // The same link token is claimed a second time: a claim doesn't use it up.
  EXPECT_EQ(claim(linkToken, "device-b", "Tablet", token), (Json{{"ok", true}}));
  row = sessions().at(0);
  EXPECT_EQ(row.at("device_key"), "device-b");
  EXPECT_TRUE(row.at("scanned_at").is_null()) << "a new claim forgets the earlier scan";

  // After the takeover device-a is no longer the holder, so its late release must not end the
  // session of device-b.
  EXPECT_EQ(rpc("release_form_qr_session", Json{{"p_device_key", "device-a"}}, token), (Json{{"ok", false}}));
  EXPECT_EQ(sessions().size(), 1u);
  EXPECT_EQ(rpc("release_form_qr_session", Json{{"p_device_key", "device-b"}}, token), (Json{{"ok", true}}));
  EXPECT_TRUE(sessions().empty());
}

TEST_F(FormSessionsTest, AnotherPracticeCannotTouchTheSessionNorWriteTheTables) {
  const QString linkToken = freshToken();
  ASSERT_EQ(claim(linkToken, "device-a", "Tresen", token), (Json{{"ok", true}}));
  // The full rows are kept, heartbeat time included, so even a renewed heartbeat would show as a
  // difference.
  const Json before = sessions();
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);

  // The other practice's calls, even with the same device key and the
  // first practice's token, change nothing of the first practice's session.
  EXPECT_EQ(claim(linkToken, "device-a", "Fremd", otherToken), (Json{{"ok", false}, {"error", "invalid_token"}}));
  // The session is looked up within the caller's practice, so an equal device key elsewhere finds
  // nothing and answers "ok": false.
  EXPECT_EQ(rpc("heartbeat_form_qr_session", Json{{"p_device_key", "device-a"}}, otherToken), (Json{{"ok", false}}));
  EXPECT_EQ(rpc("release_form_qr_session", Json{{"p_device_key", "device-a"}}, otherToken), (Json{{"ok", false}}));
  EXPECT_EQ(sessions(), before);

  // Members read the session but only the procedures write it.
  const qint64 id = before.at(0).at("id").get<qint64>();
  struct Write {
    const char* name;
    QByteArray method;
    QString path;
    Json body;
    QString tok;
  };
  const std::vector<Write> writes = {
      // (the second practice has no session yet, so no unique key collides)
      {"insert", "POST", QStringLiteral("/rest/v1/office_form_qr_session"),
       Json{{"office_id", other.officeId}, {"token", "x"}, {"device_key", "k"}}, otherToken},
      {"update", "PATCH", QStringLiteral("/rest/v1/office_form_qr_session?id=eq.%1").arg(id), Json{{"device_key", "mine"}},
       token},
      {"delete", "DELETE", QStringLiteral("/rest/v1/office_form_qr_session?id=eq.%1").arg(id), Json(), token},
      {"token insert", "POST", QStringLiteral("/rest/v1/patient_form_token"),
       Json{{"office_id", fx.officeId()}, {"patient_id", patient}, {"token_hash", "x"}}, token},
  };
  // Direct writes get a plain 403, for the practice's own member too, and not a success that
  // touches no rows.
  for (const Write& w : writes) EXPECT_EQ(send(w.method, w.path, w.body, w.tok).status, 403) << w.name;
  EXPECT_EQ(sessions(), before);
  const HttpResult read = get(QStringLiteral("/rest/v1/office_form_qr_session?select=device_name"), token);
  EXPECT_EQ(read.json(), (Json::array({Json{{"device_name", "Tresen"}}})));
  // The other practice gets an empty list, so it doesn't learn that a session exists.
  EXPECT_EQ(get(QStringLiteral("/rest/v1/office_form_qr_session?select=id"), otherToken).json(), Json::array());
}

TEST_F(FormSessionsTest, AnExpiredTokenCannotBeClaimed) {
  const QString linkToken = freshToken();
  const Json row = fx.backend().rows(QStringLiteral("patient_form_token")).at(0);
  // Just the expiry is moved into the past; the token is otherwise valid and of the right
  // practice. The answer is the same invalid_token as for an unknown one.
  fx.backend().updateRow(QStringLiteral("patient_form_token"), row.at("id").get<qint64>(),
                         Json{{"expires_at", "2026-01-01T00:00:00.000Z"}});
  EXPECT_EQ(claim(linkToken, "device-a", "Tresen", token), (Json{{"ok", false}, {"error", "invalid_token"}}));
  EXPECT_TRUE(sessions().empty());
}

}  // namespace

namespace {

// The questionnaire PIN of the practice is the administrators' to set.
TEST(QuestionnairePinColumns, OnlyAnAdministratorWritesThem) {
  LocalBackendFixture fx;
  const QString admin = fx.signIn(fx.admin());
  const QString receptionist = fx.signIn(fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis-a.test"),
                                                                 QStringLiteral("passwort-e-123"), QStringLiteral("receptionist")));
  const QString therapist = fx.signIn(fx.backend().createUser(fx.officeId(), QStringLiteral("therapeut@praxis-a.test"),
                                                              QStringLiteral("passwort-t-123"), QStringLiteral("therapist")));
  // Both may change the practice's settings, yet not its questionnaire PIN.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                         Json{{"role_permissions", Json{{"receptionist", Json{{"office_settings", true}}},
                                                        {"therapist", Json{{"office_settings", true}}}}}});
  const QString path = QStringLiteral("/rest/v1/office?id=eq.%1").arg(fx.officeId());
  // The last case is the counterpart: the receptionist may write another office column, so her 403
  // answers come from the PIN columns and not from a missing right to the settings.
  const struct {
    const char* who;
    QString tok;
    const char* column;
    int status;
  } cases[] = {
      {"receptionist", receptionist, "questionnaire_pin_hash", 403}, {"receptionist", receptionist, "questionnaire_pin_salt", 403},
      {"therapist", therapist, "questionnaire_pin_hash", 403},       {"therapist", therapist, "questionnaire_pin_salt", 403},
      {"admin", admin, "questionnaire_pin_hash", 204},               {"admin", admin, "questionnaire_pin_salt", 204},
      {"receptionist", receptionist, "patient_salutation", 204},
  };
  for (const auto& c : cases) {
    // The value carries the role's name, so a value written by one role can't be mistaken for the
    // write of another.
    const std::string value = std::string(c.who) + "-value";
    const HttpResult r = fx.request("PATCH", path, jsonText(Json{{c.column, value}}).toUtf8(), c.tok);
    EXPECT_EQ(r.status, c.status) << c.who << " " << c.column << ": " << r.body.toStdString();
    // Read from the database after each request, with null for an absent column. The value must be
    // there exactly when the answer was 204, so a refusal that wrote all the same would fail.
    const Json stored = fx.backend().row(QStringLiteral("office"), fx.officeId()).value(c.column, Json(nullptr));
    EXPECT_EQ(stored == Json(value), c.status == 204) << c.who << " " << c.column;
  }
}

}  // namespace
