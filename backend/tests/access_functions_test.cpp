// The account and device functions and the PIN and device rules of the tables.
#include "backend_fixture.h"
#include "core/PinHash.h"

#include <QDirIterator>
#include <QFile>
#include <QTimeZone>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;
using tolvane::backend::testing::MachineZone;

namespace {

// Shared by every PIN in this test file, so the same digits give the same hash and a changed hash
// can only come from a changed PIN.
const QString kSalt = QStringLiteral("q3Vx-9_AbCdEfGhIjKlMnA==");

// Sets a receptionist beside the practice's admin, whose session is `token`. Most tests send the
// same request with both tokens, so that a different answer shows the rule for the role.
class AccessFunctionsTest : public BackendTest {
 protected:
  // The receptionist joins the admin's own practice (fx.officeId()), so a refusal in these tests
  // stems from the role and not from a foreign practice.
  void SetUp() override {
    BackendTest::SetUp();
    reception = fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
    receptionToken = fx.signIn(reception);
  }
  HttpResult call(const QString& name, const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/" + name, jsonText(body).toUtf8(), tok);
  }
  // Filters by row id alone and adds no practice, so whether the write lands is up to the server's
  // rules for the account behind `tok`.
  HttpResult patch(const QString& table, qint64 id, const Json& fields, const QString& tok) {
    return send("PATCH", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table).arg(id), fields, tok);
  }
  // The columns written directly to a row when a PIN is set. The hash is computed here, so this
  // path never sends the digits themselves; a PIN that can be revealed later needs the separate
  // "store" call as well.
  static Json pinFields(const QString& pin) {
    return Json{{"unlock_pin_hash", toStd(hashUnlockPin(pin, kSalt))},
                {"unlock_pin_salt", toStd(kSalt)},
                {"unlock_pin_updated_at", "2026-12-17T10:00:00.000Z"}};
  }
  // `kind` tells which table `id` belongs to: "user" goes with a user_profile id, "therapist" with
  // a therapist id. An empty pin leaves the key out altogether, which is the form "reveal" uses.
  static Json pinCall(const char* action, const char* kind, qint64 id, const QString& pin = {}) {
    Json body{{"action", action}, {"kind", kind}, {"id", id}};
    if (!pin.isEmpty()) body["pin"] = toStd(pin);
    return body;
  }
  // Writes a device row as an upsert on device key and practice: a second call with the same key
  // changes the existing row, and both cases answer 201. The created_at of the year 2000 is sent
  // on purpose, so that a test can see whether the server takes a client's date. For a refused
  // write pass the expected status; the result is then a null Json.
  Json device(const QString& key, const QString& uuid, const QString& tok, int expected = 201) {
    const auto r = send("POST", "/rest/v1/office_device?on_conflict=device_key,office_id",
                        Json{{"office_id", fx.officeId()}, {"user_uuid", toStd(uuid)}, {"device_key", toStd(key)},
                             {"platform", "Linux"}, {"created_at", "2000-01-01T00:00:00Z"}},
                        tok, {{"Prefer", "resolution=merge-duplicates,return=representation"}});
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // don't compile in a function that returns one.
    EXPECT_EQ(r.status, expected) << r.body.toStdString();
    return r.status == 201 ? r.json()[0] : Json();
  }

  // Carries two ids that must not be mixed up: profileId addresses the user_profile row, userId is
  // what a device row holds in user_uuid.
  PracticeAccount reception;
  QString receptionToken;
};

TEST_F(AccessFunctionsTest, AnAdminStoresAndRevealsAPinWhoseCopyIsEncryptedAtRest) {
  // The hash has to be in the row before the copy is stored, because "store" compares the PIN it
  // gets with the current hash and answers 409 when they differ.
  ASSERT_EQ(patch("user_profile", reception.profileId, pinFields("4821"), token).status, 200);
  ASSERT_EQ(call("unlock_pin", pinCall("store", "user", reception.profileId, "4821"), token).status, 200);
  const auto r = call("unlock_pin", pinCall("reveal", "user", reception.profileId), token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["pin"], "4821");

  // A therapist PIN the same way, with a PIN of six digits seen nowhere else.
  const Json therapist = add("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"}}, token);
  const qint64 tid = therapist["id"].get<qint64>();
  ASSERT_EQ(patch("therapist", tid, pinFields("582946"), token).status, 200);
  ASSERT_EQ(call("unlock_pin", pinCall("store", "therapist", tid, "582946"), token).status, 200);
  EXPECT_EQ(call("unlock_pin", pinCall("reveal", "therapist", tid), token).json()["pin"], "582946");

  // The backend stops before the scan, so the files aren't read while it is still writing to them.
  fx.backend().stop();
  // Looks through the whole data directory whatever the files are called, so a plain PIN would
  // also be found in a side file next to the database. The search is for the six digits because a
  // short number such as 4821 could turn up by chance in an id or a time.
  QDirIterator it(fx.dataDir(), QDir::Files, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    QFile f(it.next());
    // A file that can't be opened ends the test; skipping it would let an unread file pass for one
    // without the PIN.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("582946")) << f.fileName().toStdString();
    ++files;
  }
  // Guards against a wrong or empty directory, where the loop would check nothing and the test
  // would still pass.
  EXPECT_GT(files, 0);
}

// Setting the hash, storing the copy and revealing it are three separate rights. For the own
// profile a receptionist has the first two (200, 200) but not the third (403).
TEST_F(AccessFunctionsTest, AMemberStoresTheOwnPinButRevealsNothing) {
  ASSERT_EQ(patch("user_profile", reception.profileId, pinFields("4821"), receptionToken).status, 200);
  EXPECT_EQ(call("unlock_pin", pinCall("store", "user", reception.profileId, "4821"), receptionToken).status, 200);
  const auto own = call("unlock_pin", pinCall("reveal", "user", reception.profileId), receptionToken);
  EXPECT_EQ(own.status, 403);
  EXPECT_EQ(own.json()["error"], "admin_required");
  // Somebody else's PIN: neither stored nor revealed.
  ASSERT_EQ(patch("user_profile", fx.admin().profileId, pinFields("582946"), token).status, 200);
  // The digits match the hash the admin has just set, so the refusal comes from the caller's role
  // and not from the comparison with the hash.
  EXPECT_EQ(call("unlock_pin", pinCall("store", "user", fx.admin().profileId, "582946"), receptionToken).json()["error"],
            "admin_required");
  EXPECT_EQ(call("unlock_pin", pinCall("reveal", "user", fx.admin().profileId), receptionToken).status, 403);
  // The admin sees the receptionist's own copy.
  EXPECT_EQ(call("unlock_pin", pinCall("reveal", "user", reception.profileId), token).json()["pin"], "4821");
}

TEST_F(AccessFunctionsTest, ACopyIsKeptOnlyForTheCurrentHashAndRevealedOnlyWhileItMatches) {
  ASSERT_EQ(patch("user_profile", reception.profileId, pinFields("4821"), token).status, 200);
  // The row holds the hash of 4821, so a copy of 5930 doesn't fit and is turned away with 409.
  const auto wrong = call("unlock_pin", pinCall("store", "user", reception.profileId, "5930"), token);
  EXPECT_EQ(wrong.status, 409);
  // The refused call must leave no copy behind. A missing copy isn't an error for "reveal": its
  // answer simply has no "pin" key.
  EXPECT_FALSE(call("unlock_pin", pinCall("reveal", "user", reception.profileId), token).json().contains("pin"));

  ASSERT_EQ(call("unlock_pin", pinCall("store", "user", reception.profileId, "4821"), token).status, 200);
  // The PIN changes on another device without a new copy.
  ASSERT_EQ(patch("user_profile", reception.profileId, pinFields("5930"), token).status, 200);
  // The stored copy is still 4821 while the row now has the hash of 5930. Revealing the old digits
  // would mislead the admin, so the answer is 200 without a pin, as if no copy existed.
  const auto stale = call("unlock_pin", pinCall("reveal", "user", reception.profileId), token);
  EXPECT_EQ(stale.status, 200);
  EXPECT_FALSE(stale.json().contains("pin")) << stale.body.toStdString();
}

TEST_F(AccessFunctionsTest, APersonOfAnotherPracticeIsNotFound) {
  // The id belongs to a real profile, so the 404 comes from the practice boundary. Unlike a 403,
  // it doesn't disclose that the id exists elsewhere.
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  const auto r = call("unlock_pin", pinCall("reveal", "user", other.profileId), token);
  EXPECT_EQ(r.status, 404);
}

// The writes go straight to the tables and not through the unlock_pin function, so the rule has to
// hold at the table itself.
TEST_F(AccessFunctionsTest, PinColumnsOfOthersAndOfTherapistsAreForAdminsOnly) {
  const Json therapist = add("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"}}, token);
  EXPECT_EQ(patch("user_profile", fx.admin().profileId, pinFields("582946"), receptionToken).status, 403);
  const auto t = patch("therapist", therapist["id"].get<qint64>(), pinFields("4821"), receptionToken);
  EXPECT_EQ(t.status, 403) << t.body.toStdString();
  // A local user (no login of its own) is the admins' too.
  const Json local = fx.backend().insertRow("user_profile", Json{{"office_id", fx.officeId()}, {"role", "receptionist"}});
  const auto l = patch("user_profile", local["id"].get<qint64>(), pinFields("4821"), receptionToken);
  EXPECT_EQ(l.status, 403) << l.body.toStdString();
  // The patches refused above succeed with the admin's token, which shows that neither the fields
  // nor the ids caused the 403s.
  EXPECT_EQ(patch("user_profile", local["id"].get<qint64>(), pinFields("4821"), token).status, 200);
  EXPECT_EQ(patch("therapist", therapist["id"].get<qint64>(), pinFields("4821"), token).status, 200);
}

TEST_F(AccessFunctionsTest, DeviceRowsNameTheWritersOwnAccountAndOnlyAdminsDeleteThem) {
  const Json row = device("k1", reception.userId, receptionToken);
  // The date sent by device() was replaced by the server's own.
  EXPECT_NE(row["created_at"], "2000-01-01T00:00:00Z");
  // value() with a null default treats a column missing from the answer and a column that is null
  // alike.
  EXPECT_TRUE(row.value("sign_out_requested_at", Json()).is_null());
  // The receptionist's token with the admin's account in user_uuid: a session may not register a
  // device in someone else's name.
  device("k2", fx.admin().userId, receptionToken, 403);
  // Another account signing in on the same device takes the row over.
  const Json taken = device("k1", fx.admin().userId, token);
  // The same id and the same created_at show that the conflict on "k1" updated the row in place.
  // The upsert sent the year 2000 again, and that didn't overwrite the date either.
  EXPECT_EQ(taken["id"], row["id"]);
  EXPECT_EQ(taken["created_at"], row["created_at"]);
  // The request is the server's to set; clearing it is allowed.
  EXPECT_EQ(patch("office_device", row["id"].get<qint64>(), Json{{"sign_out_requested_at", "2026-12-17T10:00:00Z"},
                                                                 {"user_uuid", toStd(fx.admin().userId)}}, token)
                .status,
            403);
  // The receptionist tries first and the admin second, because the successful delete removes the
  // row that both requests need.
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/office_device?id=eq.%1").arg(row["id"].get<qint64>()), {},
                       receptionToken)
                .status,
            403);
  EXPECT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/office_device?id=eq.%1").arg(row["id"].get<qint64>()), {},
                       token)
                .status,
            204);
}

TEST_F(AccessFunctionsTest, RevokeSetsTheRequestAndClearsAnOldSignOutForAdminsOnly) {
  const Json row = device("k1", reception.userId, receptionToken);
  const qint64 id = row["id"].get<qint64>();
  // Puts an earlier sign-out into the row, so that the null checked further down is the work of
  // the revoke and not just the column's initial state.
  ASSERT_EQ(patch("office_device", id, Json{{"sign_out_at", "2026-12-01T10:00:00.000Z"}}, receptionToken).status, 200);
  // The device id travels as decimal text, not as a JSON number.
  const auto refused = call("revoke_device_session", Json{{"device_id", QString::number(id).toStdString()}}, receptionToken);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json()["error"], "admin_required");

  const auto r = call("revoke_device_session", Json{{"device_id", QString::number(id).toStdString()}}, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["ok"], true);
  // Reads the row back to check both effects together: the new request is set and the old sign-out
  // is gone. Were the old mark left, the device would look as if it had already obeyed the new
  // request.
  const Json stored = get(QStringLiteral("/rest/v1/office_device?id=eq.%1").arg(id), token).json()[0];
  EXPECT_TRUE(stored.value("sign_out_requested_at", Json()).is_string());
  EXPECT_TRUE(stored.value("sign_out_at", Json()).is_null());

  // A device whose row no session wrote (made by the service) keeps its
  // sessions: it learns of the request at its next heartbeat.
  const Json unknown = fx.backend().insertRow(
      QStringLiteral("office_device"),
      Json{{"office_id", fx.officeId()}, {"user_uuid", toStd(reception.userId)}, {"device_key", "k9"}});
  const auto told = call("revoke_device_session", Json{{"device_id", toStd(QString::number(unknown["id"].get<qint64>()))}},
                         token);
  ASSERT_EQ(told.status, 200) << told.body.toStdString();
  // Compares the whole answer: the call succeeds although no session ended, and sessions_revoked
  // is how the caller learns that.
  EXPECT_EQ(told.json(), (Json{{"ok", true}, {"sessions_revoked", false}}));
}

// A lost or stolen device: the sign-out ends the sessions that wrote its
// row at once, so that its tokens fetch neither the practice key nor the
// data, even if it never comes online to read the request. The account's
// sessions on other devices go on.
TEST_F(AccessFunctionsTest, RevokingADeviceEndsItsSessionsAtOnceAndNoOtherSession) {
  // A second sign-in of the account that receptionToken belongs to. Each session then writes a
  // device row of its own, so the test can tell ending one device's sessions from ending all of
  // the account's.
  const Json lost = fx.signInReply(reception.email, reception.password);
  const QString lostAccess = fromStd(lost["access_token"].get<std::string>());
  const QString lostRefresh = fromStd(lost["refresh_token"].get<std::string>());
  // Writing the row with lostAccess is what ties this session to the device; the revoke below
  // finds the session through that link.
  const qint64 id = device("verloren", reception.userId, lostAccess)["id"].get<qint64>();
  (void)device("daheim", reception.userId, receptionToken);
  auto rpc = [&](const char* name, const QString& tok) {
    return fx.request("POST", QStringLiteral("/rest/v1/rpc/") + QLatin1String(name), "{}", tok);
  };
  auto refresh = [&](const QString& refreshToken) {
    return fx.request("POST", "/auth/v1/token?grant_type=refresh_token",
                      jsonText(Json{{"refresh_token", toStd(refreshToken)}}).toUtf8());
  };
  // Shows that the token works before the revoke, so the 401 afterwards can only come from it.
  ASSERT_EQ(rpc("get_practice_key", lostAccess).status, 200);

  const auto r = call("revoke_device_session", Json{{"device_id", QString::number(id).toStdString()}}, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json(), (Json{{"ok", true}, {"sessions_revoked", true}}));

  // Its access token is refused at once; its refresh token says why.
  EXPECT_EQ(rpc("get_practice_key", lostAccess).status, 401);
  EXPECT_EQ(get("/rest/v1/patient?select=id", lostAccess).status, 401);
  const HttpResult again = refresh(lostRefresh);
  EXPECT_EQ(again.status, 400) << again.body.toStdString();
  EXPECT_EQ(again.json()["error_code"], "session_revoked");
  // The same refresh token once more: the reason must still be given on a repeat, since a device
  // may retry before it acts on the answer.
  EXPECT_EQ(refresh(lostRefresh).json()["error_code"], "session_revoked");
  // The device came back and clears its data; it cannot write its row any
  // more, so the server marks the request done for it.
  const auto signedOutAt = [&] {
    return get(QStringLiteral("/rest/v1/office_device?id=eq.%1").arg(id), token).json()[0].value("sign_out_at", Json());
  };
  // Polled and not read once, because the mark needn't be in the row yet when the refused refresh
  // has been answered.
  ASSERT_TRUE(tolvane::backend::testing::waitUntil([&] { return signedOutAt().is_string(); }));
  // The account's session on its other device goes on.
  EXPECT_EQ(rpc("get_practice_key", receptionToken).status, 200);
  // Both rows are still there: revoking a device ends its sessions but doesn't delete its row.
  EXPECT_EQ(get("/rest/v1/office_device?select=id", receptionToken).json().size(), 2u);
}

// A device online when it is signed out finds the request on its row's
// channel, clears its data and tries to mark its row with the session that
// just ended: the server marks it instead.
TEST_F(AccessFunctionsTest, AnOnlineDeviceSignedOutIsMarkedSignedOutWhenItsEndedSessionComesBack) {
  const qint64 id = device("k1", reception.userId, receptionToken)["id"].get<qint64>();
  const auto r = call("revoke_device_session", Json{{"device_id", QString::number(id).toStdString()}}, token);
  ASSERT_EQ(r.json()["sessions_revoked"], true) << r.body.toStdString();
  // This write is refused, so its date never reaches the row and a sign_out_at found below was set
  // by the server.
  EXPECT_EQ(patch("office_device", id, Json{{"sign_out_at", "2027-01-02T10:00:00.000Z"}}, receptionToken).status, 401);
  // Fetches the row anew on each call, with the admin's token, since the receptionist's session
  // has ended.
  const auto row = [&] { return get(QStringLiteral("/rest/v1/office_device?id=eq.%1").arg(id), token).json()[0]; };
  ASSERT_TRUE(tolvane::backend::testing::waitUntil([&] { return row().value("sign_out_at", Json()).is_string(); }));
  // The request stays beside the sign-out mark; the server's marking doesn't clear it.
  EXPECT_TRUE(row().value("sign_out_requested_at", Json()).is_string());
  // Signed in again there, the device's heartbeat clears both marks as after any sign-out.
  const QString back = fx.signIn(reception);
  // Written out and not sent through device(), because the two marks have to go along as explicit
  // nulls. It needs the token of the new sign-in, as the old session is refused.
  const HttpResult beat = send("POST", "/rest/v1/office_device?on_conflict=device_key,office_id",
                               Json{{"office_id", fx.officeId()}, {"user_uuid", toStd(reception.userId)},
                                    {"device_key", "k1"}, {"sign_out_requested_at", nullptr}, {"sign_out_at", nullptr}},
                               back, {{"Prefer", "resolution=merge-duplicates,return=representation"}});
  EXPECT_EQ(beat.status, 201) << beat.body.toStdString();
}

// The order of the three calls matters: the admin is refused while the receptionist is still
// there, the receptionist leaves, and only then can the admin go, which also requests the deletion
// of the practice.
TEST_F(AccessFunctionsTest, DeletingTheOwnAccountEndsItsSessionsAndRequestsThePracticesDeletionLast) {
  // The only admin may not leave the practice to the others.
  const auto last = call("delete_own_account", Json::object(), token);
  EXPECT_EQ(last.status, 409);
  EXPECT_EQ(last.json()["error"], "last_admin");

  const auto r = call("delete_own_account", Json::object(), receptionToken);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json(), (Json{{"ok", true}, {"office_deletion_requested", false}}));
  // The access token obtained before the deletion stops working at once, without waiting for it to
  // expire.
  EXPECT_EQ(get("/rest/v1/office?select=id", receptionToken).status, 401);
  EXPECT_THROW(fx.signIn(reception), BackendError);

  const auto alone = call("delete_own_account", Json::object(), token);
  ASSERT_EQ(alone.status, 200) << alone.body.toStdString();
  EXPECT_EQ(alone.json()["office_deletion_requested"], true);
  // Read from the backend directly, as no account is left to ask with. The office row has to exist
  // still for this to become true: the deletion is requested here, not carried out.
  bool requested = false;
  for (const Json& o : fx.backend().rows("office"))
    if (o["id"] == fx.officeId()) requested = o.value("deletion_requested_at", Json()).is_string();
  EXPECT_TRUE(requested);
  EXPECT_EQ(fx.backend().rows("user_profile").size(), 0u);
}

}  // namespace

namespace {

// Starts from UTC so that the expected day doesn't depend on the machine's zone, which the test
// below changes. For example, 22:30 UTC on 1 July is 00:30 in Berlin, which gives 2 July.
std::string berlinToday() {
  return QDateTime::currentDateTimeUtc()
      .toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Berlin")))
      .date()
      .toString(Qt::ISODate)
      .toStdString();
}

// The day of a first unlock is the practice's day in Berlin, on a machine
// whose clock runs in any zone: at every hour, one of these two lies on
// another calendar day than Berlin.
TEST_F(AccessFunctionsTest, TheFirstUnlockDayIsThePracticesWhateverTheMachinesZone) {
  // These zones are 14 hours ahead of UTC and 11 behind it. At 12:00 UTC in winter it is 13:00 in
  // Berlin but already 02:00 of the next day in Kiritimati; at 05:00 UTC it is 06:00 in Berlin and
  // still 18:00 of the day before in Pago Pago.
  for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    const MachineZone machine(zone);
    // A new therapist for each zone, because a second unlock of the same one on the same day would
    // record nothing.
    const qint64 tid = add("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"}}, token)["id"].get<qint64>();
    const HttpResult r =
        send("POST", "/rest/v1/rpc/record_therapist_first_unlock", Json{{"p_therapist_id", tid}}, token);
    ASSERT_EQ(r.status, 200) << zone << ": " << r.body.toStdString();
    // Stays empty when no row is found, so a missing record fails the comparison too. The filter
    // by therapist is needed because the second pass also sees the first one's row.
    std::string day;
    for (const Json& row : fx.backend().rows("therapist_first_unlock"))
      if (row["therapist_id"] == Json(tid)) day = row.value("day", std::string());
    EXPECT_EQ(day, berlinToday()) << zone;
  }
}

TEST_F(AccessFunctionsTest, TheFirstUnlockIsRecordedOncePerDayForMembersOfTheTherapistsPractice) {
  const Json therapist = add("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"}}, token);
  const qint64 tid = therapist["id"].get<qint64>();
  const auto rpc = [&](qint64 id, const QString& tok) {
    return send("POST", "/rest/v1/rpc/record_therapist_first_unlock", Json{{"p_therapist_id", id}}, tok);
  };
  const auto first = rpc(tid, receptionToken);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json(), Json(true));
  // A different member asks this time and still gets false: the day counts per therapist, not per
  // caller.
  EXPECT_EQ(rpc(tid, token).json(), Json(false));
  const Json rows = fx.backend().rows("therapist_first_unlock");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["therapist_id"], tid);
  EXPECT_EQ(rows[0]["day"], berlinToday());

  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  EXPECT_EQ(rpc(tid, fx.signIn(other)).status, 403);
  // The refused call of the other practice's admin left no row behind.
  EXPECT_EQ(fx.backend().rows("therapist_first_unlock").size(), 1u);
}

}  // namespace
