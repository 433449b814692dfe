// The practice's people and rights: local users, deleting members,
// invitations, and the table rules on roles, pictures, the rights document
// and the invitation rows. Each admin action is refused for a member who is
// no administrator and for the administrator of another practice.
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

// Each test starts with three signed-in callers: the administrator behind the base class's token,
// a receptionist of the same practice, and the administrator of a second practice. The
// receptionist lacks the role and the second administrator lacks the practice, so a refusal can be
// pinned to one cause at a time.
class OfficeFunctionsTest : public BackendTest {
 protected:
  // The receptionist is created inside fx.officeId(), while createPractice opens a practice of its
  // own. Both tokens are fetched here, before a test changes roles or rights, so later tests can
  // show what a session from before the change may do.
  void SetUp() override {
    BackendTest::SetUp();
    reception = fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
    receptionToken = fx.signIn(reception);
    other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
    otherToken = fx.signIn(other);
  }
  // Functions under this path report a refusal as an "error" string in the body, which errorOf
  // reads. The table routes used by patch answer with a "code" instead.
  HttpResult call(const QString& name, const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/" + name, jsonText(body).toUtf8(), tok);
  }
  // Arguments of these database functions carry the prefix p_, as in p_rows. The practice is not
  // among them in these tests: it follows from the caller's token.
  HttpResult rpc(const QString& name, const Json& body, const QString& tok) {
    return fx.request("POST", "/rest/v1/rpc/" + name, jsonText(body).toUtf8(), tok,
                      {{"Content-Type", "application/json"}});
  }
  // Several tests ignore the returned status for a refused caller and read the row back instead,
  // because there the unchanged row is the proof.
  HttpResult patch(const QString& table, qint64 id, const Json& fields, const QString& tok) {
    return send("PATCH", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table).arg(id), fields, tok);
  }
  // Reads the store directly and not over HTTP, so no token narrows what it finds. A null result
  // stands for "no such row", which is how the tests assert that something was deleted.
  Json row(const QString& table, qint64 id) {
    for (const Json& r : fx.backend().rows(table))
      if (r.value("id", Json()) == Json(id)) return r;
    return nullptr;
  }
  // A row without the key is compared as null, so passing a null value also collects rows that
  // lack the column. The comparison respects the JSON type: the number 1 does not match the text
  // "1".
  QList<Json> rowsWhere(const QString& table, const char* key, const Json& value) {
    QList<Json> out;
    for (const Json& r : fx.backend().rows(table))
      if (r.value(key, Json()) == value) out << r;
    return out;
  }
  // An office of 0 stands for the fixture's own practice; pass other.officeId to name the foreign
  // one. The blanks around the first name are deliberate, since a later test expects "Mira" to be
  // stored without them.
  Json invitationBody(const char* email, const char* role = "therapist", qint64 office = 0) {
    return Json{{"email", email},      {"office_id", office ? office : fx.officeId()},
                {"first_name", " Mira "}, {"last_name", "Sommer"},
                {"role", role}};
  }
  // Gives an empty string when the body is no object or holds no text under "error". A call that
  // succeeds by mistake therefore fails the comparison with the expected code instead of throwing.
  QString errorOf(const HttpResult& r) {
    const Json j = r.json();
    return j.is_object() && j.contains("error") && j["error"].is_string() ? fromStd(j["error"].get<std::string>())
                                                                          : QString();
  }
  // The two callers every admin action refuses.
  std::vector<std::pair<const char*, QString>> refusedCallers() {
    // The text in each pair is only a label for failure messages. The tokens are read at the time
    // of the call, so this must run after SetUp.
    return {{"receptionist", receptionToken}, {"admin of another practice", otherToken}};
  }

  // Its profileId is the row the admin actions aim at, and its e-mail and password serve to sign
  // in a second device.
  PracticeAccount reception;
  QString receptionToken;
  // Its officeId doubles as the foreign practice's id wherever a test has to name one.
  PracticeAccount other;
  QString otherToken;
};

// ---- table rules ---------------------------------------------------------------

TEST_F(OfficeFunctionsTest, OnlyAnAdminOfThePracticeChangesARoleAndOnlyToOneOfTheThreeRoles) {
  for (const auto& [who, tok] : refusedCallers()) {
    // The receptionist tries to raise their own role here, so owning the profile must not be
    // enough.
    patch("user_profile", reception.profileId, Json{{"role", "admin"}}, tok);
    EXPECT_EQ(row("user_profile", reception.profileId)["role"], Json("receptionist")) << who;
  }
  struct Case {
    Json role;
    int status;
  };
  // The accepted role stands last because the check after the loop expects it to be the stored
  // one. "Admin" is refused for its capital letter, and null is refused too, so a profile cannot
  // be left without a role.
  for (const Case& c : {Case{"superuser", 400}, Case{nullptr, 400}, Case{"Admin", 400}, Case{"therapist", 200}}) {
    const HttpResult r = patch("user_profile", reception.profileId, Json{{"role", c.role}}, token);
    EXPECT_EQ(r.status, c.status) << c.role.dump() << r.body.toStdString();
    if (c.status == 400) {
      // 23514 is PostgreSQL's code for a violated check constraint. It shows that the value was
      // rejected, not the caller, whose missing right would be 42501.
      EXPECT_EQ(r.json()["code"], Json("23514")) << c.role.dump();
    }
  }
  EXPECT_EQ(row("user_profile", reception.profileId)["role"], Json("therapist"));
}

TEST_F(OfficeFunctionsTest, APictureAddressIsWrittenByAnAdminOrByTheProfilesOwnAccount) {
  const qint64 adminProfile = fx.admin().profileId;
  // The receptionist holds no admin role, so this write passes only because the profile belongs to
  // the calling account.
  EXPECT_EQ(patch("user_profile", reception.profileId, Json{{"image_url", "https://x.test/own.png"}}, receptionToken).status,
            200);
  // Two writes to the administrator's profile, one from a colleague and one from outside the
  // practice. The picture was not set before in this test, so a null afterwards means that neither
  // got through.
  patch("user_profile", adminProfile, Json{{"image_url", "https://x.test/evil.png"}}, receptionToken);
  patch("user_profile", adminProfile, Json{{"image_url", "https://x.test/evil.png"}}, otherToken);
  EXPECT_TRUE(row("user_profile", adminProfile)["image_url"].is_null());
  // The administrator may also clear a picture that a member has set; null is the way to remove
  // it.
  EXPECT_EQ(patch("user_profile", reception.profileId, Json{{"image_url", nullptr}}, token).status, 200);
  EXPECT_TRUE(row("user_profile", reception.profileId)["image_url"].is_null());
}

TEST_F(OfficeFunctionsTest, TheRightsDocumentIsTheAdminsAndMustBeRoleObjectsOfBooleans) {
  // The accepted shape has two levels: a role name, then a right with true or false. A role may
  // list just some rights, as the therapist does here with one.
  const Json valid{{"receptionist", {{"finance_statistics", true}, {"delete_records", false}}},
                   {"therapist", {{"view_history", true}}}};
  for (const auto& [who, tok] : refusedCallers()) {
    patch("office", fx.officeId(), Json{{"role_permissions", valid}}, tok);
    // The fallback makes an absent column and a stored null count alike as "no document yet".
    EXPECT_TRUE(row("office", fx.officeId()).value("role_permissions", Json()).is_null()) << who;
  }
  // Each value breaks one level of the shape: an array and a text instead of an object, a role
  // holding a bare boolean, a right holding the text "no", and a role name that is not known. The
  // last is refused even though its object is empty.
  for (const Json& bad : {Json::array(), Json("text"), Json{{"receptionist", true}},
                          Json{{"receptionist", {{"delete_records", "no"}}}}, Json{{"guest", Json::object()}}}) {
    const HttpResult r = patch("office", fx.officeId(), Json{{"role_permissions", bad}}, token);
    EXPECT_EQ(r.status, 400) << bad.dump();
    EXPECT_EQ(r.json()["code"], Json("23514")) << bad.dump();
  }
  EXPECT_EQ(patch("office", fx.officeId(), Json{{"role_permissions", valid}}, token).status, 200);
  EXPECT_EQ(row("office", fx.officeId())["role_permissions"], valid);
  // An empty object is a valid document, and null takes the document away again. Both must stay
  // accepted beside the strict shape check.
  EXPECT_EQ(patch("office", fx.officeId(), Json{{"role_permissions", Json::object()}}, token).status, 200);
  EXPECT_EQ(patch("office", fx.officeId(), Json{{"role_permissions", nullptr}}, token).status, 200);
  EXPECT_TRUE(row("office", fx.officeId())["role_permissions"].is_null());
}

TEST_F(OfficeFunctionsTest, PracticeSettingsNeedTheOfficeSettingsRight) {
  const Json setting{{"appointment_slot_length", 15}};
  // 42501 is PostgreSQL's code for insufficient privilege. The receptionist belongs to the
  // practice, so what is missing is the right and not access to the row.
  const HttpResult refused = patch("office", fx.officeId(), setting, receptionToken);
  EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
  EXPECT_EQ(refused.json()["code"], Json("42501"));
  // The outsider's status is left open; what counts is that 15 did not arrive in the practice's
  // row.
  patch("office", fx.officeId(), setting, otherToken);
  EXPECT_NE(row("office", fx.officeId()).value("appointment_slot_length", Json()), Json(15));

  // The receptionist's token dates from SetUp, before this grant, and still works with the new
  // right below. Rights must therefore be looked up at each request and not be fixed when the
  // session begins.
  ASSERT_EQ(patch("office", fx.officeId(), Json{{"role_permissions", {{"receptionist", {{"office_settings", true}}}}}}, token).status,
            200);
  EXPECT_EQ(patch("office", fx.officeId(), Json{{"brand_color", "#0B6E4F"}, {"insurance_scope", "both"}}, receptionToken).status,
            200);
  EXPECT_EQ(row("office", fx.officeId())["brand_color"], Json("#0B6E4F"));
  // The document now names the receptionist alone, and the administrator still writes settings:
  // that role needs no entry.
  EXPECT_EQ(patch("office", fx.officeId(), setting, token).status, 200);
  EXPECT_EQ(row("office", fx.officeId())["appointment_slot_length"], Json(15));
}

TEST_F(OfficeFunctionsTest, BillingLetterAndFeatureSwitchesAreSettingsOfTheAdminOrOfAGrantedRole) {
  // Each entry is sent as one PATCH. A value added here must differ from what a fresh practice
  // already holds, or the check after the refused write fails although nothing was written.
  const Json settings[] = {
      Json{{"show_weekends", true}},
      Json{{"room_management_enabled", true}},
      Json{{"insurance_scope", "private_only"}, {"gkv_enabled", false}},
      Json{{"no_show_fee_mode", "fixed"}, {"no_show_fee_cents", 1250}, {"no_show_fee_percent", nullptr}},
      Json{{"home_visit_travel_minutes", 20}},
      Json{{"gkv_billing_phase", "live"}},
      // The patient-mail and online booking settings.
      Json{{"messaging_enabled", false}},
      Json{{"auto_send_invoice_mails", false}, {"birthday_greeting_enabled", false}},
      Json{{"review_request_enabled", true}, {"review_request_after_days", 5}, {"recall_after_days", 21}},
      Json{{"online_booking_max_per_week", 2}, {"first_appointment_from", "08:00"}},
  };
  for (const Json& setting : settings) {
    SCOPED_TRACE(setting.dump());
    // The refused write has to come before the administrator's, because afterwards the row holds
    // the very values that must be absent here.
    const HttpResult refused = patch("office", fx.officeId(), setting, receptionToken);
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    // Nulls are skipped since the column may be null from the start. For no_show_fee_percent, "not
    // equal to null" would then fail without a write having happened.
    for (auto it = setting.begin(); it != setting.end(); ++it)
      if (!it.value().is_null()) {
        EXPECT_NE(row("office", fx.officeId()).value(it.key(), Json()), it.value()) << it.key();
      }
    EXPECT_EQ(patch("office", fx.officeId(), setting, token).status, 200);
    // After the accepted write nulls are compared as well; a column missing from the row counts as
    // null through the fallback.
    for (auto it = setting.begin(); it != setting.end(); ++it)
      EXPECT_EQ(row("office", fx.officeId()).value(it.key(), Json()), it.value()) << it.key();
  }
}

TEST_F(OfficeFunctionsTest, APracticeCatalogueIsReplacedInOneStepOrNotAtAll) {
  // Counts the practice's rows that are not marked deleted, read from the store and not through a
  // caller's token. A row without the mark counts as live.
  const auto live = [this](qint64 office) {
    int n = 0;
    for (const Json& r : fx.backend().rows(QStringLiteral("health_insurer")))
      if (r.value("office_id", Json()) == Json(office) && r.value("deleted", Json(false)) != Json(true)) ++n;
    return n;
  };
  const Json two{{"p_table", "health_insurer"},
                 {"p_rows", Json::array({Json{{"ik", "101"}, {"name", "AOK"}}, Json{{"ik", "102"}, {"name", "BKK"}}})}};
  HttpResult r = rpc("replace_practice_catalogue", two, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["inserted"].size(), 2u);
  // Sending the same two rows again retires the first two and inserts two new ones. The live count
  // stays at 2, where a plain insert would give 4.
  r = rpc("replace_practice_catalogue", two, token);
  EXPECT_EQ(r.json()["retired"].size(), 2u);
  EXPECT_EQ(live(fx.officeId()), 2);

  // A row that is refused takes the retirement back with it.
  const Json broken{{"p_table", "health_insurer"}, {"p_rows", Json::array({Json{{"ik", "103"}, {"name", "IKK"}}, Json(7)})}};
  EXPECT_EQ(rpc("replace_practice_catalogue", broken, token).status, 400);
  // The first row of the broken call is valid and the second is the number 7. Had the retirement
  // stayed, the count would be 0, or 1 if the first new row had been kept as well; 2 shows that
  // both were undone.
  EXPECT_EQ(live(fx.officeId()), 2);
  // The table name comes from the caller, so it must be held to the catalogues. Without that limit
  // this call could retire a practice's patients.
  EXPECT_EQ(rpc("replace_practice_catalogue", Json{{"p_table", "patient"}, {"p_rows", Json::array({Json::object()})}}, token).status,
            400);
  EXPECT_EQ(rpc("replace_practice_catalogue", two, receptionToken).status, 403);
  // Another practice's call replaces only its own rows.
  ASSERT_EQ(rpc("replace_practice_catalogue", two, otherToken).status, 200);
  // Both practices hold the same two insurers under the same numbers, so the replacement must go
  // by practice and not by "ik".
  EXPECT_EQ(live(fx.officeId()), 2);
  EXPECT_EQ(live(other.officeId), 2);
}

TEST_F(OfficeFunctionsTest, APracticeImportsItsOwnFeeCatalogueRowsUnderTheSettingsRight) {
  // Reads over REST with the caller's token, unlike the count in the test before, so it shows what
  // that practice can see. The codes come in the order of the reply and the comparisons depend on
  // it: "11" before "1", as imported.
  const auto seen = [this](const QString& tok) {
    const HttpResult r = fx.request("GET", QStringLiteral("/rest/v1/default_heilpraktiker_service?deleted=eq.false"), {}, tok);
    QStringList codes;
    for (const Json& row : r.json()) codes << fromStd(row.value("code", std::string()));
    return codes;
  };
  // The second row leaves out both prices, so an import must not demand them.
  const Json rows{{"p_table", "default_heilpraktiker_service"},
                  {"p_rows", Json::array({Json{{"type", "GebüH"}, {"code", "11"}, {"name", "Injektion"},
                                               {"price_min_cents", 500}, {"price_max_cents", 900}},
                                          Json{{"type", "GOÄ"}, {"code", "1"}, {"name", "Beratung"}}})}};
  ASSERT_EQ(rpc("replace_practice_catalogue", rows, token).status, 200);
  // The first result is the control for the next check: the rows exist and are visible to their
  // own practice, so the other practice's empty list comes from separation and not from a failed
  // import.
  EXPECT_EQ(seen(token), (QStringList{QStringLiteral("11"), QStringLiteral("1")}));
  // Another practice neither sees them nor can change them; its own import stays its own.
  EXPECT_EQ(seen(otherToken), QStringList());
  const Json one{{"p_table", "default_heilpraktiker_service"},
                 {"p_rows", Json::array({Json{{"type", "GebüH"}, {"code", "12"}, {"name", "Blutentnahme"}}})}};
  ASSERT_EQ(rpc("replace_practice_catalogue", one, otherToken).status, 200);
  EXPECT_EQ(seen(otherToken), QStringList{QStringLiteral("12")});
  // The other practice's import has retired nothing here, although both went to the same table.
  EXPECT_EQ(seen(token), (QStringList{QStringLiteral("11"), QStringLiteral("1")}));
  // Without the settings right: neither the import nor a row of one's own.
  EXPECT_EQ(rpc("replace_practice_catalogue", one, receptionToken).status, 403);
  // A plain insert into the table is a second way to the same rows. It must ask for the same
  // right, or the check on the import could be passed by.
  EXPECT_EQ(send("POST", "/rest/v1/default_heilpraktiker_service", Json{{"type", "GOÄ"}, {"code", "2"}, {"name", "x"}},
                 receptionToken)
                .status,
            403);
  EXPECT_EQ(seen(token), (QStringList{QStringLiteral("11"), QStringLiteral("1")}));
}

TEST_F(OfficeFunctionsTest, InvitationsAreNotWrittenOverRestAndOnlyAnAdminOfThePracticeDeletesOne) {
  // The row is put straight into the store, because the REST route refuses to create one, even for
  // the administrator, as the next check shows.
  const Json invitation = fx.backend().insertRow(
      QStringLiteral("office_invitation"), Json{{"office_id", fx.officeId()}, {"email", "neu@example.test"}});
  const qint64 id = invitation["id"].get<qint64>();
  EXPECT_EQ(send("POST", "/rest/v1/office_invitation", Json{{"email", "x@example.test"}}, token).status, 403);
  EXPECT_EQ(patch("office_invitation", id, Json{{"email", "anders@example.test"}}, token).status, 403);
  for (const auto& [who, tok] : refusedCallers()) {
    // The status of the refused deletions is not checked. The row must outlast both, since the
    // administrator's own deletion below needs it.
    fx.request("DELETE", QStringLiteral("/rest/v1/office_invitation?id=eq.%1").arg(id), {}, tok);
    EXPECT_FALSE(row("office_invitation", id).is_null()) << who;
  }
  // Below 300 admits a success with or without a body.
  EXPECT_LT(fx.request("DELETE", QStringLiteral("/rest/v1/office_invitation?id=eq.%1").arg(id), {}, token).status, 300);
  EXPECT_TRUE(row("office_invitation", id).is_null());
}

// ---- local users -------------------------------------------------------------------

TEST_F(OfficeFunctionsTest, AnAdminCreatesALocalReceptionistWithoutAddressAndWithAUuidOfNoAccount) {
  // The request asks for the admin role and the reply must say receptionist, so this route cannot
  // be used to create an administrator. The padded first name comes back trimmed, and an empty
  // last name is allowed.
  const HttpResult r =
      rpc("create_local_office_user", Json{{"p_first_name", "  Lena "}, {"p_last_name", ""}, {"p_role", "admin"}}, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json created = r.json();
  EXPECT_EQ(created["office_id"], Json(fx.officeId()));
  EXPECT_EQ(created["email"], Json(""));
  EXPECT_EQ(created["role"], Json("receptionist"));
  EXPECT_EQ(created["first_name"], Json("Lena"));
  EXPECT_EQ(created["last_name"], Json(""));
  const QString uuid = fromStd(created["uuid"].get<std::string>());
  // 36 characters are 32 hex digits and 4 hyphens. Qt's default text form of a UUID adds braces
  // and would give 38.
  EXPECT_EQ(uuid.size(), 36);
  EXPECT_NE(uuid, fx.admin().userId);
  // The reply alone is not enough: the profile must also be in the store under the returned id.
  EXPECT_FALSE(row("user_profile", created["id"].get<qint64>()).is_null());

  EXPECT_EQ(rpc("create_local_office_user", Json{{"p_first_name", "Max"}}, receptionToken).status, 403);
  // Another practice's admin can only create users in its own practice.
  const HttpResult foreign = rpc("create_local_office_user", Json{{"p_first_name", "Max"}}, otherToken);
  ASSERT_EQ(foreign.status, 200);
  EXPECT_EQ(foreign.json()["office_id"], Json(other.officeId));
  // The three are the administrator, the receptionist from SetUp and Lena. Had one of the two
  // calls for Max landed in this practice, there would be more.
  EXPECT_EQ(rowsWhere(QStringLiteral("user_profile"), "office_id", Json(fx.officeId())).size(), 3);
}

TEST_F(OfficeFunctionsTest, DeletingAMemberIsRefusedForNonAdminsOtherPracticesAndOneself) {
  for (const auto& [who, tok] : refusedCallers()) {
    // The target is the administrator's profile, so for the receptionist it lies in their own
    // practice and for the other caller in a foreign one. Both get the same answer.
    const HttpResult r = call("delete_office_user", Json{{"user_id", fx.admin().profileId}}, tok);
    EXPECT_EQ(r.status, 403) << who;
    EXPECT_EQ(errorOf(r), QStringLiteral("admin_required")) << who;
  }
  // The caller has the right here, so a separate code tells this refusal from a missing role. It
  // keeps an administrator from removing their own access.
  const HttpResult self = call("delete_office_user", Json{{"user_id", fx.admin().profileId}}, token);
  EXPECT_EQ(errorOf(self), QStringLiteral("self_delete_forbidden"));
  EXPECT_FALSE(row("user_profile", fx.admin().profileId).is_null());
}

TEST_F(OfficeFunctionsTest, DeletingALocalUserAndAnAccountRemovesTheProfileAndTheAccountWithItsSessions) {
  // A local user has a profile but no account behind it, so the deletion must not depend on
  // finding one. Giving just a last name is enough to create the user.
  const Json local = rpc("create_local_office_user", Json{{"p_last_name", "Lokal"}}, token).json();
  const HttpResult r1 = call("delete_office_user", Json{{"user_id", local["id"]}}, token);
  ASSERT_EQ(r1.status, 200) << r1.body.toStdString();
  EXPECT_EQ(r1.json()["success"], Json(true));
  EXPECT_TRUE(row("user_profile", local["id"].get<qint64>()).is_null());

  // The member's other device, signed in with a session of its own.
  const Json otherDevice = fx.signInReply(reception.email, reception.password);
  // The other device has to be signed in before this call, as the member can no longer sign in
  // afterwards.
  const HttpResult r2 = call("delete_office_user", Json{{"user_id", reception.profileId}}, token);
  ASSERT_EQ(r2.status, 200) << r2.body.toStdString();
  EXPECT_TRUE(row("user_profile", reception.profileId).is_null());
  // The access tokens of both devices were issued before the deletion and are refused right after
  // it. The server must not wait for them to run out.
  EXPECT_EQ(get("/rest/v1/patient?select=id", receptionToken).status, 401);
  EXPECT_EQ(rpc("get_practice_key", Json::object(), fromStd(otherDevice["access_token"].get<std::string>())).status, 401);
  EXPECT_THROW(fx.signIn(reception), BackendError);
  // Each of the member's devices learns at its next refresh that the
  // practice ended its access, as a device signed out by the practice does.
  const HttpResult refreshed = fx.request("POST", "/auth/v1/token?grant_type=refresh_token",
                                          jsonText(Json{{"refresh_token", otherDevice["refresh_token"]}}).toUtf8());
  EXPECT_EQ(refreshed.status, 400);
  EXPECT_EQ(refreshed.json()["error_code"], "session_revoked");
  // The deleting admin is untouched.
  EXPECT_EQ(get("/rest/v1/patient?select=id", token).status, 200);
}

// ---- invitations -------------------------------------------------------------------

TEST_F(OfficeFunctionsTest, InvitingIsRefusedForNonAdminsAnotherPracticeAndBadRoles) {
  // Both callers name the practice fx.officeId(), the outsider included, so the id in the body
  // must be checked against the caller's own practice.
  for (const auto& [who, tok] : refusedCallers()) {
    const HttpResult r = call("invite_user_to_office", invitationBody("neu@example.test"), tok);
    EXPECT_EQ(errorOf(r), QStringLiteral("admin_required")) << who;
  }
  // An admin naming another practice is refused as well.
  EXPECT_EQ(errorOf(call("invite_user_to_office", invitationBody("neu@example.test", "admin", other.officeId), token)),
            QStringLiteral("admin_required"));
  // A role outside the known ones is a bad request from an entitled caller, so it gets 400 and not
  // the admin_required code.
  EXPECT_EQ(call("invite_user_to_office", invitationBody("neu@example.test", "owner"), token).status, 400);
  // None of the four refused calls may leave a row behind.
  EXPECT_TRUE(fx.backend().rows(QStringLiteral("office_invitation")).empty());
}

TEST_F(OfficeFunctionsTest, AnAddressOfThisPracticeIsRefusedAndOneOfAnotherPracticeAnsweredLikeAnyAddress) {
  const Json local = fx.backend().insertRow(
      QStringLiteral("user_profile"),
      Json{{"office_id", fx.officeId()}, {"uuid", "00000000-0000-4000-8000-00000000abcd"}, {"email", "lokal@praxis-a.test"},
           {"role", "therapist"}});
  (void)local;
  struct Case {
    const char* email;
    const char* error;
  };
  // The first address differs from the receptionist's by capitals and a trailing blank, so it must
  // be normalised before the comparison. The second belongs to a profile inserted without an
  // account, so profiles have to be searched and not just accounts.
  for (const Case& c : {Case{"EMPFANG@praxis-a.test ", "already_member"}, Case{"lokal@praxis-a.test", "already_member"}}) {
    const HttpResult r = call("invite_user_to_office", invitationBody(c.email), token);
    EXPECT_EQ(r.status, 409) << c.email;
    EXPECT_EQ(errorOf(r), QString::fromLatin1(c.error)) << c.email;
  }
  EXPECT_TRUE(fx.backend().rows(QStringLiteral("office_invitation")).empty());
  // Another practice's administrator and a free address get the same answer.
  const HttpResult member = call("invite_user_to_office", invitationBody("chef@praxis-b.test"), token);
  const HttpResult free = call("invite_user_to_office", invitationBody("frei@example.test"), token);
  // A different answer for the first address would tell the inviter that it is in use at another
  // practice.
  EXPECT_EQ(member.status, 200) << member.body.toStdString();
  EXPECT_EQ(member.status, free.status);
  EXPECT_EQ(member.json().contains("error"), free.json().contains("error"));
}

TEST_F(OfficeFunctionsTest, AnInvitationIsOneOpenRowPerAddressWithAMailWithoutLinkAndTheInviteeJoinsWithItsRole) {
  ASSERT_EQ(call("invite_user_to_office", invitationBody("Mira@Example.test", "therapist"), token).status, 200);
  // The same address in other capitals and with another role. The call must renew the open
  // invitation instead of adding a second one.
  const HttpResult again = call("invite_user_to_office", invitationBody("mira@example.test", "receptionist"), token);
  ASSERT_EQ(again.status, 200) << again.body.toStdString();

  // The lookup uses the lower-case form, so finding the row also shows that the address was stored
  // that way, although the first call sent capitals.
  const QList<Json> rows = rowsWhere(QStringLiteral("office_invitation"), "email", Json("mira@example.test"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["office_id"], Json(fx.officeId()));
  EXPECT_EQ(rows[0]["role"], Json("receptionist"));
  EXPECT_EQ(rows[0]["first_name"], Json("Mira"));
  EXPECT_EQ(rows[0]["last_name"], Json("Sommer"));

  QList<OutboxMail> mails;
  for (const OutboxMail& m : fx.outbox())
    if (m.kind == QLatin1String("invitation")) mails << m;
  // Each of the two calls sends its mail, even though they share one row.
  ASSERT_EQ(mails.size(), 2);
  EXPECT_EQ(mails.last().to, QStringLiteral("mira@example.test"));
  EXPECT_TRUE(mails.last().link.isEmpty());
  EXPECT_TRUE(mails.last().body.contains(QStringLiteral("mira@example.test")));

  // The invitee's confirmed account joins with the invited role.
  const PracticeAccount mira = fx.backend().createAccount(QStringLiteral("mira@example.test"), QStringLiteral("geheim-123"));
  const QString miraToken = fx.signIn(mira);
  // The body is empty: the invitation is found through the address of the signed-in account, so
  // nobody can name another person's invitation here.
  ASSERT_LT(rpc("accept_office_invitation_by_email", Json::object(), miraToken).status, 300);
  const QList<Json> profiles = rowsWhere(QStringLiteral("user_profile"), "uuid", Json(toStd(mira.userId)));
  ASSERT_EQ(profiles.size(), 1);
  // The role comes from the second call; the first had asked for therapist.
  EXPECT_EQ(profiles[0]["role"], Json("receptionist"));
  // Accepting stamps the invitation and keeps it, so the row can still be read by its id.
  EXPECT_TRUE(row("office_invitation", rows[0]["id"].get<qint64>())["accepted_at"].is_string());
  // Now a member: a new invitation of the address is refused.
  EXPECT_EQ(errorOf(call("invite_user_to_office", invitationBody("mira@example.test"), token)),
            QStringLiteral("already_member"));
}

// A device that was given only the server's address asks it for the public
// client key, without a key of its own; the answer holds that key alone.
TEST(InvitationMailServer, ADeviceWithOnlyTheAddressFetchesThePublicKey) {
  LocalBackendFixture fx([](LocalBackendOptions& o) { o.standalone = true; });
  const HttpResult r = httpRequest(fx.baseUrl(), QString(), "GET", QString::fromLatin1(kClientConfigPath));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // The whole object is compared, so an additional field in the reply would fail the test.
  EXPECT_EQ(r.json(), (Json{{"anon_key", fx.anonKey().toStdString()}}));
  EXPECT_FALSE(r.body.contains(fx.serviceKey().toUtf8()));
  // Only reading it is open: the same path written to is refused.
  EXPECT_GE(httpRequest(fx.baseUrl(), QString(), "POST", QString::fromLatin1(kClientConfigPath), "{}").status, 400);
}

// The invitation from a server other devices sign in to names it; the one
// the application starts for itself is reached from no other device.
TEST(InvitationMailServer, NamesTheServerToSignInToWhenItIsNotTheApplicationsOwn) {
  // The flag named says whether the mail must carry the server's address, its public key and the
  // setting line. They appear together or not at all.
  struct Case {
    const char* what;
    bool standalone;
    QString publicUrl;
    bool named;
  };
  const Case cases[] = {
      {"the application's own server", false, QString(), false},
      {"a server started on its own", true, QString(), true},
      {"behind its public address", true, QStringLiteral("https://praxis.example.test"), true},
  };
  for (const Case& c : cases) {
    // The options are set while the fixture is being built, so each case runs a server of its own
    // with its own keys and outbox.
    LocalBackendFixture fx([&](LocalBackendOptions& o) {
      o.standalone = c.standalone;
      o.auth.publicUrl = c.publicUrl;
    });
    const Json body{{"email", "mira@example.test"}, {"office_id", fx.officeId()}, {"first_name", "Mira"},
                    {"last_name", "Sommer"},        {"role", "therapist"}};
    const HttpResult r = fx.request("POST", "/functions/v1/invite_user_to_office", jsonText(body).toUtf8(),
                                    fx.signIn(fx.admin()));
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body.toStdString();
    QString mail;
    for (const OutboxMail& m : fx.outbox())
      if (m.kind == QLatin1String("invitation")) mail = m.body;
    ASSERT_FALSE(mail.isEmpty()) << c.what;
    // A configured public address takes the place of the one the server listens on, since devices
    // outside reach it that way.
    const QString server = c.publicUrl.isEmpty() ? fx.baseUrl() : c.publicUrl;
    // The line break after the address pins its end, so a longer address that merely begins with
    // the right one would not match.
    EXPECT_EQ(mail.contains(QStringLiteral("Server für die Anmeldung: ") + server + QLatin1Char('\n')), c.named)
        << c.what << ": " << mail.toStdString();
    // The label is checked without an address too. For the application's own server this rules out
    // a mail that names some other address.
    EXPECT_EQ(mail.contains(QStringLiteral("Server für die Anmeldung")), c.named) << c.what;
    // With the address, the public key a device needs besides it, and the
    // setting to write; never the service key.
    EXPECT_EQ(mail.contains(QStringLiteral("Öffentlicher Schlüssel des Servers: ") + fx.anonKey() + QLatin1Char('\n')),
              c.named)
        << c.what;
    // The blank marks the end of the value, so the setting must stand in the text with exactly
    // this address.
    EXPECT_EQ(mail.contains(QStringLiteral("backend_url=") + server + QLatin1Char(' ')), c.named) << c.what;
    EXPECT_FALSE(mail.contains(fx.serviceKey())) << c.what;
  }
}

}  // namespace
