// The background run after the set-up wizard, against the local backend
// with the real repositories and the encrypted local database: a snapshot
// is built directly, as the wizard would hand it over.
#include "../../data/tests/RepositoryFixture.h"
#include "model/Catalogue.h"
#include "model/Office.h"
#include "model/Staff.h"
#include "onboarding/OnboardingCompletion.h"
#include "shell/ProcessState.h"
#include "ui/tests/support/PngBytes.h"

#include <QBuffer>
#include <QImage>

namespace tolvane::onboarding {
namespace {

using testing::await;

QByteArray smallPng() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return ::tolvane::testing::pngBytes(image);
}

// Each window is week index, weekday, first hour and last hour, in whole hours. The week is not
// checked against rotationWeeks, so a test can put hours outside the rhythm.
OnboardingHoursDraft draftHours(int rotationWeeks, std::initializer_list<std::tuple<int, int, int, int>> windows) {
  OnboardingHoursDraft draft{rotationWeeks, {}};
  for (const auto& [week, weekday, from, to] : windows) draft.hoursByWeek[week][weekday] << TimeWindow{{from, 0}, {to, 0}};
  return draft;
}

// Runs the completion on real repositories and replaces just the outward hooks with recorders:
// PINs, tracked events and reported failures land in the lists below, where the tests read them
// after the awaited run.
class CompletionTest : public testing::RepositoryTest {
 protected:
  QStringList pins;
  // What the PIN hook answers; false makes the PIN step count as failed.
  bool pinAccepted = true;
  QList<std::pair<QString, Json>> tracked;
  QList<QStringList> reported;

  void SetUp() override {
    // These two rows are the whole default catalogue, which is why a practice without services
    // ends up with exactly two treatments.
    for (const auto& [name, shortName] : {std::pair{"Krankengymnastik", "KG"}, std::pair{"Manuelle Therapie", "MT"}})
      fx.backend().insertRow("default_treatment", Json{{"name", name}, {"short_name", shortName}, {"duration", 20},
                                                       {"price_cents", 2500}, {"deleted", false}});
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
  }

  // Starts from the context the app itself would build and overrides the hooks that need a running
  // shell, plus the clock. The lambdas hold this, so a context must not outlive its test.
  OnboardingCompletionContext context() {
    OnboardingCompletionContext c = completionContextFrom(locator);
    c.waitForInitialLoad = []() -> QCoro::Task<void> { co_return; };
    c.setOwnUnlockPin = [this](QString pin) -> QCoro::Task<bool> {
      pins << pin;
      co_return pinAccepted;
    };
    c.track = [this](QString event, Json properties) { tracked.append({event, properties}); };
    c.reportFailures = [this](const QStringList& labels) { reported << labels; };
    // The fixed day decides the rotation anchor, which is expected on the Monday of this week, 9
    // March.
    c.now = [] { return DateTime::local(2026, 3, 12, 10, 0); };  // a Thursday
    return c;
  }
  // Returns the labels of the failed steps, empty when all went well. The saving flag, the wait
  // and the reporting are tested through runOnboardingCompletion instead.
  QStringList run(const OnboardingCompletionSnapshot& s) { return await(completeOnboarding(context(), s)); }

  Json officeRow() { return backendRow("office", office()); }
  // Deleting only marks a row here, so marked rows are filtered out along with those of other
  // practices. A row without the deleted column counts as live.
  QList<Json> liveRows(const QString& table) {
    QList<Json> out;
    for (const Json& r : backendRows(table))
      if (r.value("office_id", Json()) == Json(office()) && !r.value("deleted", false)) out << r;
    return out;
  }
};

TEST_F(CompletionTest, AFullRunWritesSettingsMembersPhotosHoursCatalogueAndTheMark) {
  OnboardingCompletionSnapshot s;
  s.practice = PracticeDataFields{"Praxis am Markt", "Marktweg", "3", "70173", "Stuttgart", "0711 998877",
                                  "info@praxis-markt.example", "praxis-markt.example"};
  s.salutation = SalutationPolicy::formal;
  s.billing = BillingChoice::privateOnly;
  s.noShowFeeEnabled = true;
  s.noShowFeeCents = 1250;
  s.ownLetterStationery = true;
  s.showWeekends = false;
  s.roomManagement = true;
  s.autoCompleteAppointments = true;
  s.homeVisits = true;
  s.onlineBooking = OnlineBookingChoice::withConfirmation;
  s.onlineBookingMaxPerWeek = 2;
  s.onlineBookingMinGapDays = 1;
  s.durationPreset = AppointmentDurationPreset::always25Minutes;
  s.slotMinutes = 15;
  // The ids are the wizard's own and serve to connect hoursByTherapist with a member; the backend
  // gives the stored members other ids. The second entry equals the first once trimmed and
  // compared without case.
  s.therapists = {{.id = 1, .firstName = "Zuri", .lastName = "Zaruzo", .gender = GenderType::female,
                   .roles = {TherapistRole::physiotherapist, TherapistRole::heilpraktiker}, .imageBytes = smallPng()},
                  {.id = 2, .firstName = " zuri ", .lastName = "ZARUZO"},
                  {.id = 3, .firstName = "Zoz", .lastName = "Durudev", .roles = {}}};
  // Week index 2 lies outside a two-week rhythm and is not stored.
  s.hoursByTherapist = {{1, draftHours(2, {{0, 0, 8, 12}, {1, 2, 9, 13}, {2, 4, 7, 9}})}, {3, draftHours(1, {{0, 1, 10, 14}})}};
  s.pin = QStringLiteral("583920");
  s.startMode = StartMode::own;

  EXPECT_EQ(run(s), QStringList{});

  const Json row = officeRow();
  // Several columns are derived from an answer: the zip 70173 gives the state BW, privateOnly also
  // switches gkv_enabled off, an amount in cents makes the fee mode fixed with no percentage, and
  // withConfirmation means booking is on but not confirmed automatically.
  const std::map<std::string, Json> expected{
      {"name", "Praxis am Markt"}, {"federal_state", "BW"}, {"patient_salutation", "formal"}, {"insurance_scope", "private_only"},
      {"gkv_enabled", false}, {"no_show_fee_mode", "fixed"}, {"no_show_fee_cents", 1250},
      {"no_show_fee_percent", nullptr}, {"uses_own_letter_stationery", true}, {"show_weekends", false},
      {"room_management_enabled", true}, {"auto_complete_appointments", true}, {"home_visits_enabled", true},
      {"online_booking_enabled", true}, {"online_booking_auto_confirm", false}, {"online_booking_max_per_week", 2},
      {"online_booking_min_gap_days", 1}, {"appointment_duration_preset", "always_25_minutes"},
      {"appointment_slot_length", 15}};
  for (const auto& [column, value] : expected) EXPECT_EQ(row[column], value) << column;
  EXPECT_FALSE(row["onboarding_completed_at"].is_null());
  // The ciphered columns as the practice reads them.
  const Office local = offices().currentOffice().value();
  EXPECT_EQ(local.zip, "70173");
  EXPECT_EQ(local.email, "info@praxis-markt.example");
  EXPECT_EQ(local.website, "praxis-markt.example");
  EXPECT_EQ(local.phoneNumber, "0711 998877");

  const QList<Json> members = liveRows("therapist");
  ASSERT_EQ(members.size(), 2) << "equal names in any case give one member";
  const Json& zuri = members[0];
  EXPECT_EQ(zuri["roles"], Json("physiotherapist,heilpraktiker"));
  EXPECT_EQ(zuri["gender"], Json("female"));
  // The colour is the index in the wizard's list before equal names are merged. Zoz is the second
  // stored member but stood third, so the colour is 2 and not 1.
  EXPECT_EQ(zuri["color"], Json(0));
  EXPECT_EQ(members[1]["color"], Json(2)) << "the colour follows the position in the list";
  // An empty role list is stored as null, not as an empty string.
  EXPECT_TRUE(members[1]["roles"].is_null());
  EXPECT_EQ(zuri["rotation_weeks"], Json(2));
  // The column comes back with more than the date, so only the first ten characters are compared.
  EXPECT_EQ(zuri["rotation_anchor_date"].get<std::string>().substr(0, 10), "2026-03-09");
  ASSERT_TRUE(zuri["image_url"].is_string());
  // Only the path is kept because the request goes to the fixture's own backend. Fetching it shows
  // that the picture was really uploaded and not just linked.
  const QString photo = QUrl(QString::fromStdString(zuri["image_url"].get<std::string>())).path();
  EXPECT_EQ(fx.request("GET", photo).status, 200) << photo.toStdString();

  std::map<qint64, int> rowsPerMember;
  for (const Json& h : liveRows("therapist_working_hours")) {
    ++rowsPerMember[h["therapist_id"].get<qint64>()];
    EXPECT_LT(h["week_index"].get<int>(), 2);
  }
  // Zuri's draft has three windows, in weeks 0, 1 and 2. With a rhythm of two weeks the third is
  // dropped, which leaves 2 rows.
  EXPECT_EQ(rowsPerMember[zuri["id"].get<qint64>()], 2);
  EXPECT_EQ(rowsPerMember[members[1]["id"].get<qint64>()], 1);

  EXPECT_EQ(pins, QStringList{"583920"});
  EXPECT_EQ(liveRows("treatment").size(), 2) << "the default catalogue, into a practice without services";
  ASSERT_EQ(tracked.size(), 1);
  EXPECT_EQ(tracked[0].first, "onboarding_completed");
  EXPECT_EQ(tracked[0].second, (Json{{"mode", "own"}}));
}

TEST_F(CompletionTest, AnswersLeftOpenWriteNothingAndAnOffBookingKeepsItsLimits) {
  // Values stored beforehand, so that a column the run should leave alone can be told from one it
  // overwrote.
  ASSERT_TRUE(await(offices().updateOffice(office(), Json{{"online_booking_max_per_week", 3},
                                                          {"online_booking_min_gap_days", 2},
                                                          {"patient_salutation", "ask"},
                                                          {"name", "Vorher"}})));
  OnboardingCompletionSnapshot s;
  s.practice.zip = "00000";  // a code no federal state range knows
  s.onlineBooking = OnlineBookingChoice::off;
  // Differs from the stored 3 on purpose: with booking off the limits are not written, so 3 must
  // still be there after the run.
  s.onlineBookingMaxPerWeek = 1;
  s.noShowFeeEnabled = true;  // yes, but no amount
  s.startMode = StartMode::demo;
  EXPECT_EQ(run(s), QStringList{});
  const Json row = officeRow();
  EXPECT_EQ(offices().currentOffice().value().zip, "00000");
  EXPECT_TRUE(row["federal_state"].is_null());
  // A field left unset in the snapshot is not sent at all; sending it as empty would have wiped
  // the stored name.
  EXPECT_EQ(row["name"], Json("Vorher"));
  EXPECT_EQ(row["patient_salutation"], Json("ask"));
  EXPECT_EQ(row["online_booking_enabled"], Json(false));
  EXPECT_EQ(row["online_booking_auto_confirm"], Json(false));
  EXPECT_EQ(row["online_booking_max_per_week"], Json(3));
  EXPECT_EQ(row["online_booking_min_gap_days"], Json(2));
  // Without an amount the whole fee answer is dropped, including the mode, so the practice never
  // has a mode without a value.
  for (const char* column : {"no_show_fee_mode", "no_show_fee_cents", "no_show_fee_percent"})
    EXPECT_TRUE(row[column].is_null()) << column;
  // Without a PIN in the snapshot the hook is not called, not even with an empty string.
  EXPECT_TRUE(pins.isEmpty());
  ASSERT_EQ(tracked.size(), 1);
  EXPECT_EQ(tracked[0].second, (Json{{"mode", "demo"}}));
}

TEST_F(CompletionTest, APracticeWithAServiceGetsNoDefaultsAndTheEleventhMemberColourZero) {
  Treatment own;
  own.name = QStringLiteral("Eigene Leistung");
  own.duration = 30;
  own.officeId = office();
  // One live service is enough to keep the default catalogue out, so the count below stays at 1
  // instead of becoming 3.
  ASSERT_TRUE(await(entities().add<Treatment>(own)));
  OnboardingCompletionSnapshot s;
  for (int i = 0; i < 11; ++i)
    s.therapists << OnboardingTherapistDraft{.id = i + 1, .firstName = QStringLiteral("Vor%1").arg(i), .lastName = "Nach"};
  EXPECT_EQ(run(s), QStringList{});
  EXPECT_EQ(liveRows("treatment").size(), 1);
  const QList<Json> members = liveRows("therapist");
  ASSERT_EQ(members.size(), 11);
  // The eleventh member has index 10 and gets colour 0, the same as the first member.
  EXPECT_EQ(members[10]["color"], Json(0));
}

TEST_F(CompletionTest, AFailingStepIsNamedOnceTheOthersAreWrittenAndThePracticeIsMarked) {
  pinAccepted = false;  // as for a person whose role takes another PIN length
  // Refuses a single PATCH of the office. Weekends are lost to it while home visits are still
  // written, which holds only as long as the two settings go out in separate requests.
  refuseRequests("office", "PATCH", 1);
  OnboardingCompletionSnapshot s;
  s.showWeekends = true;
  s.homeVisits = true;
  s.pin = QStringLiteral("583920");
  OnboardingCompletionContext c = context();
  c.importCalendarAppointments = nullptr;
  s.calendarMatched = {MatchedCalendarEvent{"KG", DateTime::local(2026, 3, 20, 9), DateTime::local(2026, 3, 20, 10), 1, "Kiru Zaruzo"}};
  // Without offered therapists and members there is no target.
  await(runOnboardingCompletion(c, s));
  ASSERT_EQ(reported.size(), 1);
  // The labels come in the order of the steps, each once, and are the words the user reads in the
  // message below.
  EXPECT_EQ(reported[0], (QStringList{"Wochenenden", "PIN", "Termin-Import"}));
  EXPECT_EQ(failedStepsMessage(reported[0]),
            "Nicht gespeichert: Wochenenden, PIN, Termin-Import — bitte in den Praxis-Einstellungen nachholen.");
  const Json row = officeRow();
  EXPECT_EQ(row["home_visits_enabled"], Json(true));
  // The mark is set despite the failures, so the practice counts as set up and the user finishes
  // the rest in the settings.
  EXPECT_FALSE(row["onboarding_completed_at"].is_null());
  // The flag has to fall after a run with failures too, otherwise the app would go on showing
  // itself as saving.
  EXPECT_FALSE(shell::onboardingSaving().state());
}

TEST_F(CompletionTest, TheRunHoldsTheSavingFlagWhileItWaitsForTheFirstLoad) {
  OnboardingCompletionContext c = context();
  std::vector<bool> seen;
  // Samples the flag from inside the wait. The single true expected below proves two things: the
  // flag was raised before the wait began, and the wait ran once.
  c.waitForInitialLoad = [&seen]() -> QCoro::Task<void> {
    seen.push_back(shell::onboardingSaving().state());
    co_return;
  };
  await(runOnboardingCompletion(c, OnboardingCompletionSnapshot{}));
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_FALSE(shell::onboardingSaving().state());
  // With no failed step the report hook is not called at all, not even with an empty list.
  EXPECT_TRUE(reported.isEmpty());
}

TEST(CalendarImportTarget, OfferedTherapistsComeFirstThenTheMembersThenTheFallbacks) {
  const QList<qint64> offered{10, 11};
  // One entry per member in the wizard, empty where the member could not be created, so that later
  // positions keep their index.
  const QList<std::optional<qint64>> members{20, std::nullopt, 22};
  const QList<qint64> created{20, 22};
  struct Case {
    int k;
    std::optional<qint64> target;
  };
  // The index runs through offered first, then members: 0 and 1 are 10 and 11, and 4 is member 4 -
  // 2 = 2, thus 22. Index 3 hits the empty member and 9 lies past the end, so both fall back to
  // the first created one, 20. A negative index means no choice.
  for (const Case& c : {Case{-1, std::nullopt}, Case{0, 10}, Case{1, 11}, Case{2, 20}, Case{4, 22},
                        Case{3, 20} /* a member that was not created */, Case{9, 20} /* past every option */})
    EXPECT_EQ(calendarImportTarget(c.k, offered, members, created), c.target) << c.k;
  // With nobody created the fallback is the first offered therapist, and with nobody at all there
  // is no target.
  EXPECT_EQ(calendarImportTarget(5, offered, {}, {}), 10);
  EXPECT_EQ(calendarImportTarget(0, {}, {}, {}), std::nullopt);
}

}  // namespace
}  // namespace tolvane::onboarding
