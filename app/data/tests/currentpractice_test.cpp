// The current practice: answers from the local mirror, the load of the
// signed-in user's practice row and the settings write path.
#include "data/repositories/CurrentPracticeService.h"

#include "RepositoryFixture.h"

namespace tolvane {
namespace {

using testing::await;
using testing::Collector;

class CurrentPracticeTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // Keeps the latest load error of each table. A call without an error removes the entry, so
    // contains() tells whether the last reported load of that table failed.
    offices().setLoadErrorSink([this](const QString& table, std::optional<QString> error) {
      if (error)
        loadErrors[table] = *error;
      else
        loadErrors.remove(table);
    });
  }
  void localOffice(qint64 id, const char* name = "Praxis") {
    db::officeDao(*database).insertOrReplace(Office::fromJson(Json{{"id", id}, {"name", name}}));
  }
  // Tied to the signed-in admin by the uuid. The row id is fixed at 1, so a second call replaces
  // the profile instead of adding another.
  void localProfile(qint64 officeId) {
    db::userProfileDao(*database).insertOrReplace(UserProfile::fromJson(
        Json{{"id", 1}, {"uuid", fx.admin().userId.toStdString()}, {"office_id", officeId}, {"email", "a@b.c"}}));
  }
  QList<qint64> localOfficeIds() {
    QList<qint64> ids;
    for (const Office& o : db::officeDao(*database).findAll()) ids << *o.id;
    // Sorted, so the comparisons do not depend on the order in which the table gives its rows.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  QMap<QString, QString> loadErrors;
};

TEST_F(CurrentPracticeTest, TheProfilesPracticeWinsElseTheFirstLocalRow) {
  // With no practice in the local tables there is nothing to fall back on, and the call throws.
  EXPECT_THROW(offices().currentOfficeId(), NoCurrentOfficeError);
  localOffice(3);
  localOffice(5);
  EXPECT_EQ(offices().currentOfficeId(), 3);  // no profile
  struct Case {
    qint64 profileOffice;
    qint64 expected;
  };
  // Offices 3 and 5 exist locally. A profile naming 5 gives 5; 0 counts as naming none and gives
  // 3; 7 has no local row and gives 3 as well.
  for (const Case& c : {Case{5, 5}, Case{0, 3}, Case{7, 3}}) {
    localProfile(c.profileOffice);
    EXPECT_EQ(offices().currentOfficeId(), c.expected) << c.profileOffice;
  }
  localProfile(5);
  EXPECT_EQ(offices().profileOfficeId(), std::optional<qint64>(5));
}

// Unlike currentOfficeId(), the stream does not fall back to another office while the profile's
// own one is missing: with the profile on 7 and only office 3 stored it gives none. The arrival of
// row 7 and the later change of the profile each bring a new value.
TEST_F(CurrentPracticeTest, WatchOfficeFollowsTheProfileUntilItsRowArrives) {
  localOffice(3);
  localProfile(7);
  Collector<std::optional<Office>> watched(offices().watchOffice());
  ASSERT_TRUE(watched.waitFor(1));
  EXPECT_FALSE(watched.last().has_value());
  localOffice(7, "Sieben");
  ASSERT_TRUE(watched.waitUntil([](const std::optional<Office>& o) { return o && o->id == 7; }));
  // The profile switches to another practice.
  localProfile(3);
  ASSERT_TRUE(watched.waitUntil([](const std::optional<Office>& o) { return o && o->id == 3; }));
}

// Read once (as the start reads it ahead for the calendar), the office is
// the one the office stream gives first: the profile's office, none while
// the office it names is missing, the first office row when the profile
// names none or there is no profile, and without a signed-in user.
TEST_F(CurrentPracticeTest, TheOfficeReadOnceIsTheWatchedOfficesFirstValue) {
  localOffice(3, "Drei");
  localOffice(5, "Fünf");
  struct Case {
    const char* name;
    std::optional<qint64> profileOffice;  // none: no profile row
    bool signedIn;
  };
  const QList<Case> cases = {
      {"no profile", std::nullopt, true},
      {"the profile's office", 5, true},
      {"a profile without an office", 0, true},
      {"the profile's office is missing", 7, true},
      {"signed out", 5, false},
  };
  // Compares id and name as text, such as "5 Fünf", so a failed case prints something readable and
  // two missing offices are equal.
  const auto shown = [](const std::optional<Office>& o) {
    return o ? QString::number(*o->id) + QLatin1Char(' ') + o->name.value_or(QString()) : QStringLiteral("none");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one database, so the profile of the case before has to go; otherwise "no
    // profile" would depend on the order of the list.
    database->database().execute(QStringLiteral("DELETE FROM user_profile"), {});
    if (c.profileOffice) localProfile(*c.profileOffice);
    // Nothing signs in again afterwards, so the signed-out case has to stay the last one.
    if (!c.signedIn) await(client.auth().signOut());
    Collector<std::optional<Office>> watched(offices().watchOffice());
    ASSERT_TRUE(watched.waitFor(1));
    const std::optional<Office> once = db::readOfficeChoice(database->database()).officeFor(offices().signedInUserId());
    EXPECT_EQ(shown(once), shown(watched.last()));
  }
}

TEST_F(CurrentPracticeTest, LoadOfficeKeepsOnlyTheSignedInUsersPractice) {
  // Another practice exists on the backend; the user's own row is loaded.
  fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // Two foreign rows and not the user's own: the own row can come from the backend alone, and both
  // others have to be removed by the load.
  localOffice(office() + 100);
  localOffice(office() + 200);
  EXPECT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
  EXPECT_EQ(localOfficeIds(), QList<qint64>{office()});
  EXPECT_FALSE(loadErrors.contains(QStringLiteral("office")));
}

TEST_F(CurrentPracticeTest, FailedLoadLeavesTheLocalRows) {
  localOffice(office());
  localOffice(office() + 1);
  struct Case {
    const char* name;
    backend::FaultRule fault;
    const char* errorStart;
  };
  // One fault answers with status 503, the other drops the connection without an answer. They
  // reach the error sink as different exceptions, told apart by the start of the text.
  backend::FaultRule refused;
  refused.pathPattern = QStringLiteral("^/rest/v1/office");
  refused.status = 503;
  backend::FaultRule dropped = refused;
  dropped.status = 0;
  dropped.dropConnection = true;
  for (const Case& c : {Case{"refused", refused, "PostgrestException: "}, Case{"network", dropped, "NetworkException: "}}) {
    fx.addFault(c.fault);
    // The failure comes back as an empty result and through the error sink, not as an exception.
    EXPECT_EQ(await(offices().loadOffice()), std::nullopt) << c.name;
    fx.clearFaults();
    // The foreign row is still there too: clearing out other practices may happen only after a
    // successful load, or a failed one could leave the user without local data.
    EXPECT_EQ(localOfficeIds(), (QList<qint64>{office(), office() + 1})) << c.name;
    EXPECT_TRUE(loadErrors.value(QStringLiteral("office")).startsWith(QString::fromUtf8(c.errorStart)))
        << c.name << " " << loadErrors.value(QStringLiteral("office")).toStdString();
  }
}

TEST_F(CurrentPracticeTest, LoadAbandonedWhenTheSignInChanges) {
  const auto other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  localOffice(office() + 100);
  backend::FaultRule slow;
  // Holds back the answer for the practice row by 500 ms, once, which leaves time to change the
  // user while the load is under way.
  slow.pathPattern = QStringLiteral("^/rest/v1/office");
  slow.delayMs = 500;
  slow.times = 1;
  fx.addFault(slow);
  LogCapture logs;
  // The task starts running at the call, so the request belongs to the first user although it is
  // awaited after the second one has signed in.
  auto task = offices().loadOffice();
  await(client.auth().signOut());
  await(client.auth().signInWithPassword(other.email, other.password));
  EXPECT_EQ(await(std::move(task)), std::nullopt);
  EXPECT_TRUE(logs.contains(QStringLiteral("⏹️ Praxisdaten verworfen — Anmeldung gewechselt.")));
  // Neither user's row was stored, and the row that was there before has not been cleared: an
  // abandoned load leaves the local table as it was.
  EXPECT_EQ(localOfficeIds(), QList<qint64>{office() + 100});
}

// An update reaches both the backend and the local row, and through it the watching stream. The
// two ways to fail differ: an id that matches no row gives false and a log line, a refused request
// throws.
TEST_F(CurrentPracticeTest, UpdateOfficeMirrorsTheStoredRow) {
  localOffice(office());
  Collector<std::optional<Office>> watched(offices().watchOffice());
  await(offices().updateOffice(office(), Json{{"name", "Neue Praxis"}}));
  ASSERT_TRUE(watched.waitUntil([](const std::optional<Office>& o) { return o && o->name == QStringLiteral("Neue Praxis"); }));
  EXPECT_EQ(backendRow(QStringLiteral("office"), office()).at("name"), "Neue Praxis");
  LogCapture logs;
  EXPECT_FALSE(await(offices().updateOffice(999999, Json{{"name", "x"}})));
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ office update: no row affected (id=999999).")));
  backend::FaultRule refused;
  refused.pathPattern = QStringLiteral("^/rest/v1/office");
  refused.status = 500;
  fx.addFault(refused);
  EXPECT_THROW(await(offices().updateOffice(office(), Json{{"name", "y"}})), PostgrestException);
}


TEST_F(CurrentPracticeTest, SettingWritesChangeTheirColumnsTogetherAndLogWhatTheyWrote) {
  localOffice(office());
  const QString id = QString::number(office());
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>()> write;
    Json columns;
    QString logLine;
  };
  // The cases run one after another on the same row. The statutory scope follows the private one,
  // so gkv_enabled has to go from false back to true and cannot pass on a value left over.
  const std::vector<Case> cases = {
      {"insurance scope private",
       [this] { return offices().updateInsuranceScope(InsuranceScope::privateOnly); },
       Json{{"insurance_scope", "private_only"}, {"gkv_enabled", false}},
       "✅ Updated insurance_scope to private_only for office " + id},
      {"insurance scope statutory",
       [this] { return offices().updateInsuranceScope(InsuranceScope::statutoryOnly); },
       Json{{"insurance_scope", "statutory_only"}, {"gkv_enabled", true}},
       "✅ Updated insurance_scope to statutory_only for office " + id},
      {"no-show fee emptied",
       [this] { return offices().updateNoShowFee(std::nullopt, std::nullopt, std::nullopt); },
       Json{{"no_show_fee_mode", nullptr}, {"no_show_fee_cents", nullptr}, {"no_show_fee_percent", nullptr}},
       "✅ Updated no_show_fee (null, null, null) for office " + id},
      {"online booking, enabled logged first",
       [this] { return offices().updateOnlineBooking(false, true); },
       Json{{"online_booking_enabled", true}, {"online_booking_auto_confirm", false}},
       "✅ Updated online booking: enabled=true, autoConfirm=false for office " + id},
      {"salutation without the office",
       [this] { return offices().updatePatientSalutation(QStringLiteral("formal")); },
       Json{{"patient_salutation", "formal"}}, "✅ Updated patient_salutation to formal"},
      {"slot length",
       [this] { return offices().updateSlotLength(20); }, Json{{"appointment_slot_length", 20}},
       "✅ Updated appointment slot length to 20 for office " + id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    await(c.write());
    const Json row = backendRow(QStringLiteral("office"), office());
    // Compares the columns of the case with the backend's row, not the local one. A column the row
    // lacks reads as null instead of throwing.
    for (auto it = c.columns.begin(); it != c.columns.end(); ++it) EXPECT_EQ(row.value(it.key(), Json()), it.value()) << it.key();
    EXPECT_TRUE(logs.contains(c.logLine)) << logs.lines().join('\n').toStdString();
  }
}

// Setting writes throw where updateOffice() returns false, so a screen cannot take an unsaved
// setting for a saved one. The two cases are no practice at all and a practice known locally but
// not to the backend.
TEST_F(CurrentPracticeTest, ASettingWriteWithoutPracticeRowOrWithoutAnAffectedRowIsReportedAsAFailure) {
  {
    LogCapture logs;
    EXPECT_THROW(await(offices().updateBrandColor(QStringLiteral("#0B6E4F"))), NoCurrentOfficeError);
    EXPECT_TRUE(logs.contains(QStringLiteral("No office found to update brand color.")));
  }
  // Gives the service an id to write to, so the call gets past the check that failed above and
  // reaches the backend, where no row matches.
  localOffice(999999);
  LogCapture logs;
  EXPECT_THROW(await(offices().updateAutoCompleteAppointments(true)), OfficeNotUpdatedError);
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ office update: no row affected (id=999999).")));
}

}  // namespace
}  // namespace tolvane
