// The hand-over of finished statutory prescriptions to a billing centre:
// grouping per acceptance office and insurer with their totals, the list's
// file name and positions, which prescriptions are pending or recently
// handed over, the outcome texts, the debounced recount, and the hand-over
// writes over the local backend with one of them refused.

#include "../../../../data/tests/RepositoryFixture.h"

#include "billing/gkv/screens/GkvBundleHandover.h"
#include "billing/gkv/screens/GkvBundleRecount.h"
#include "billing/gkv/screens/GkvBundleRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// Builds billing candidates in memory and checks how the bundle rules group, total, name and split
// them, then runs a recount and a real hand-over on top. The rule tests are plain calls with fixed
// dates and cents. The recount tests go through RecountRig, which holds back the timer callbacks
// until runTimers fires them and then drains the event loop, so a test must schedule first and run
// the timers second. The hand-over test uses the local backend, refuses one write and reads the
// rows back to see what was really stored.
QString bundleText(const char* text) { return QString::fromUtf8(text); }

// With the defaults a candidate has one position of 2 dates at 2500 cents, so its price is 5000,
// its co-payment 1000 and its claim 4000. The totals expected further down are built from these
// figures. The patient text is split at the space into first and last name, so it needs two words.
GkvBillingCandidate bundleCandidate(qint64 id, const char* insurer, const char* ik, const char* patient, qint64 unitCents = 2500,
                       int dates = 2, qint64 coPayment = 1000) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.payerName = bundleText(insurer);
  // A null ik leaves payerIk unset, which is how a test gets an insurer without IK.
  if (ik) c.payerIk = bundleText(ik);
  Patient p;
  const QStringList names = bundleText(patient).split(QLatin1Char(' '));
  p.firstName = names.value(0);
  p.lastName = names.value(1);
  c.patient = p;
  QList<DateTime> days;
  // The dates run on consecutive days from 2 February 2026, and their number is what multiplies
  // the unit price.
  for (int i = 0; i < dates; ++i) days << DateTime::local(2026, 2, 2 + i);
  c.positions = {{bundleText("X0501"), bundleText("KG"), days, unitCents, 0}};
  c.coPaymentDueCents = coPayment;
  return c;
}

// Destinations as a panel's cache would hold them.
GkvDestinationResolver resolver(QHash<QString, GkvPaperDestination> cached) {
  // The map is captured by copy, so the returned function stays valid after the argument is gone.
  // A key missing from the map gets the destination that gkvPaperDestination derives from key and
  // name alone.
  return [cached](const QString& key, const QString& name) {
    if (cached.contains(key)) return cached.value(key);
    return gkvPaperDestination(key, name, std::nullopt, std::nullopt);
  };
}

TEST(GkvBundleGrouping, GroupsPerAcceptanceOfficeThenInsurerWithTheirTotals) {
  // Both IKs, 101000001 and 102000002, are mapped to this one destination below. That is what
  // brings two insurers together under one office.
  const GkvPaperDestination north{bundleText("paper:109900001"), bundleText("109900001"), std::nullopt, bundleText("Annahme Nord")};
  const QList<GkvBillingCandidate> pending = {
      bundleCandidate(1, "AOK Nord", "101000001", "Zora Zander"), bundleCandidate(2, "AOK Nord", "101000001", "anna Adam", 3000, 3, 500),
      bundleCandidate(3, "AOK Nord-Ost", "101000001", "Bea Berg"), bundleCandidate(4, "BKK Nord", "102000002", "Carl Cramer"),
      bundleCandidate(5, "Kleine Kasse", nullptr, "Dora Dorn")};
  const QList<GkvBundleOfficeGroup> groups = groupBundleByAcceptanceOffice(
      pending, resolver({{bundleText("101000001"), north}, {bundleText("102000002"), north}}));
  ASSERT_EQ(groups.size(), 2);
  // Two payers of one office: two insurer cards in one office card.
  EXPECT_EQ(groups[0].destination, north);
  ASSERT_EQ(groups[0].insurers.size(), 2);
  // One IK under two names is one insurer, named as its first row.
  EXPECT_EQ(groups[0].insurers[0].insurerName, bundleText("AOK Nord"));
  QStringList order;
  // The rows come out by patient and not in input order: anna Adam (2), Bea Berg (3), Zora Zander
  // (1). The small initial in "anna" must not move her to the end.
  for (const GkvBillingCandidate& c : groups[0].insurers[0].rows) order << QString::number(*c.prescription.id);
  EXPECT_EQ(order, (QStringList{bundleText("2"), bundleText("3"), bundleText("1")}));
  // Prices are unit price times dates: 2 × 2500, 3 × 3000 and 2 × 2500 make 19000. The co-payments
  // 1000 + 500 + 1000 make 2500.
  EXPECT_EQ(bundleTotalsOf(groups[0].insurers[0]), (GkvBundleTotals{3, 5000 + 9000 + 5000, 2500}));
  // The BKK Nord row adds 5000 to the price and 1000 to the co-payment, giving 24000 and 3500. The
  // claim is the difference, 20500.
  EXPECT_EQ(bundleTotalsOf(groups[0]), (GkvBundleTotals{4, 24000, 3500}));
  EXPECT_EQ(bundleTotalsOf(groups[0]).claimCents(), 20500);
  EXPECT_EQ(acceptanceOfficeSubtitle(groups[0]), bundleText("IK 109900001 · 2 Kassen · 4 Rezepte · Forderung 205,00 €"));
  EXPECT_EQ(bundleTotalsText(bundleTotalsOf(groups[0])), bundleText("Preis 240,00 € · Zuzahlung 35,00 € · Forderung 205,00 €"));
  // An insurer without IK and without a cached destination is its own card.
  EXPECT_EQ(groups[1].destination.key, bundleText("insurer:kleine kasse"));
  // The key holds the name in lower case while the label keeps its spelling, so the label must not
  // be taken from the key.
  EXPECT_EQ(groups[1].destination.label, bundleText("Kleine Kasse"));
  // The subtitle has no IK part here and uses the singular for one insurer and one prescription.
  // 5000 less 1000 leaves the 40,00 € claim.
  EXPECT_EQ(acceptanceOfficeSubtitle(groups[1]), bundleText("1 Kasse · 1 Rezept · Forderung 40,00 €"));
}

TEST(GkvBundleGrouping, NamesTheListFileAfterTheOfficeAndTheDay) {
  // Runs of blanks and punctuation shrink to one underscore and vanish at both ends, while ü and ß
  // survive. A label with nothing usable left falls back to "Annahmestelle", so the name doesn't
  // end up with a gap.
  const struct {
    const char* label;
    const char* expected;
  } cases[] = {
      {"BKK Nord – Süd", "Rezeptliste_BKK_Nord_Süd_2026-03-05.pdf"},
      {" -- Annahme: Straße/West -- ", "Rezeptliste_Annahme_Straße_West_2026-03-05.pdf"},
      {"§ – §", "Rezeptliste_Annahmestelle_2026-03-05.pdf"},
  };
  for (const auto& c : cases) {
    GkvBundleOfficeGroup group;
    group.destination.label = bundleText(c.label);
    // The time of 23:30 leaves no trace in the name; it carries just the day.
    EXPECT_EQ(prescriptionListFileName(group, DateTime::local(2026, 3, 5, 23, 30)), bundleText(c.expected)) << c.label;
  }
  GkvBillingCandidate two = bundleCandidate(1, "AOK", "1", "A B", 2500, 6);
  two.positions.append({bundleText(""), bundleText("Wärmetherapie"), {DateTime::local(2026, 2, 2)}, 900, 0});
  // Inserted at index 1, X1501 has to appear second, so the text follows the order of the list.
  // Its six dates are the same day and still count as 6: sessions are counted, not distinct days.
  two.positions.insert(1, {bundleText("X1501"), bundleText("MT"), QList<DateTime>(6, DateTime::local(2026, 2, 3)), 2000, 0});
  EXPECT_EQ(positionsText(two), bundleText("X0501 × 6, X1501 × 6, Wärmetherapie × 1"));
}

TEST(GkvBundleGrouping, PendingAndRecentHandOversSplitAtTheCutOff) {
  const DateTime now = DateTime::local(2026, 5, 1, 12);
  // The cut-off is a moment 60 days before now, and the candidates are placed around it: 61 days
  // back, exactly on it, and one day back.
  const DateTime cutOff = now.addDays(-60);
  GkvBillingCandidate open = bundleCandidate(1, "AOK", "1", "A A");
  GkvBillingCandidate old = bundleCandidate(2, "AOK", "1", "B B");
  old.prescription.gkvBundleHandedOverAt = now.addDays(-61);
  GkvBillingCandidate edge = bundleCandidate(3, "AOK", "1", "C C");
  // A hand-over exactly at the cut-off still counts as recent, so the comparison has to include
  // equality.
  edge.prescription.gkvBundleHandedOverAt = cutOff;
  GkvBillingCandidate fresh = bundleCandidate(4, "AOK", "1", "D D");
  fresh.prescription.gkvBundleHandedOverAt = now.addDays(-1);
  const QList<GkvBillingCandidate> all = {open, old, edge, fresh};
  // The hand-over date alone decides here: the 61-day-old candidate is not pending again, although
  // it is too old for the recent list.
  ASSERT_EQ(pendingBundleCandidates(all).size(), 1);
  EXPECT_EQ(pendingBundleCandidates(all)[0].prescription.id, 1);
  const QList<GkvBillingCandidate> recent = recentlyHandedOver(all, cutOff);
  ASSERT_EQ(recent.size(), 2);
  // Newest first: 4 comes before 3 although the input has them the other way round.
  EXPECT_EQ(recent[0].prescription.id, 4);
  EXPECT_EQ(recent[1].prescription.id, 3);
}

TEST(GkvBundleGrouping, AHandOverIsDoneOnlyWhenEveryPrescriptionWentThrough) {
  // The flag is true just when stored equals sent. The text has its own singular for one
  // prescription, and a complete failure uses the same "Nur … von …" wording with 0.
  const struct {
    qsizetype stored;
    qsizetype sent;
    GkvHandoverOutcome expected;
  } cases[] = {
      {3, 3, {true, bundleText("3 Rezepte als übergeben markiert.")}},
      {1, 1, {true, bundleText("1 Rezept als übergeben markiert.")}},
      {2, 3, {false, bundleText("Nur 2 Rezepte von 3 ließen sich als übergeben markieren.")}},
      {0, 3, {false, bundleText("Nur 0 Rezepte von 3 ließen sich als übergeben markieren.")}},
  };
  for (const auto& c : cases) EXPECT_EQ(handoverOutcome(c.stored, c.sent), c.expected) << c.stored << "/" << c.sent;
}

// A recount whose timer the test runs by hand.
struct RecountRig {
  // Callbacks handed to startTimer wait here, so the length of this list tells how many timers
  // were started.
  QList<std::function<void()>> timers;
  QList<GkvBillingCandidate> candidates;
  bool loadFails = false;
  int loads = 0;
  int changes = 0;
  QStringList errors;
  // A default Office lets the recount load. A test changes this member in place, and the recount
  // sees it because currentOffice reads it at the time of the call.
  std::optional<Office> office = Office{};
  // Declared last so that it is destroyed first, while the members its callbacks write to still
  // exist.
  std::unique_ptr<GkvBundleRecount> recount;

  // The callbacks capture this, so a rig has to stay where it was built.
  RecountRig() {
    GkvBundleRecount::Sources s;
    s.load = [this]() { return load(); };
    s.currentOffice = [this] { return office; };
    // Nothing waits for real: the delay is checked to be 400 ms and the callback is kept for
    // runTimers.
    s.startTimer = [this](int ms, std::function<void()> then) {
      EXPECT_EQ(ms, 400);
      timers << then;
    };
    s.showError = [this](const QString& text, std::exception_ptr) { errors << text; };
    recount = std::make_unique<GkvBundleRecount>(s);
    QObject::connect(recount.get(), &GkvBundleRecount::changed, [this] { ++changes; });
  }
  QCoro::Task<QList<GkvBillingCandidate>> load() {
    // Counted before the possible throw, so a failed load shows up in loads as well.
    ++loads;
    // Thrown inside a coroutine, the exception travels in the task and reaches whoever awaits it,
    // not the caller of load().
    if (loadFails) throw std::runtime_error("Datenbank gesperrt");
    // A copy: co_return of a member would move it out.
    const QList<GkvBillingCandidate> given = candidates;
    co_return given;
  }
  void runTimers() {
    // The list is copied and cleared before the callbacks run, so a timer started by one of them
    // is kept for the next round and doesn't disturb this loop. Draining afterwards lets the
    // started loads finish.
    const auto due = timers;
    timers.clear();
    for (const auto& t : due) t();
    testing::drainEvents();
  }
};

TEST(GkvBundleRecountTest, ABurstOfChangesRecountsOnceAndEqualInputNotifiesNobody) {
  RecountRig rig;
  GkvBillingCandidate blocked = bundleCandidate(2, "AOK", "1", "B B");
  // One issue of severity error moves a prescription from the billable to the blocked count.
  blocked.issues = {{GkvIssueSeverity::error, bundleText("x"), bundleText("Fehler")}};
  rig.candidates = {bundleCandidate(1, "AOK", "1", "A A"), blocked};
  for (int i = 0; i < 5; ++i) rig.recount->scheduleGkvRecount();
  EXPECT_EQ(rig.timers.size(), 1);
  rig.runTimers();
  EXPECT_EQ(rig.loads, 1);
  EXPECT_EQ(rig.changes, 1);
  EXPECT_TRUE(rig.recount->state().loaded);
  EXPECT_EQ(rig.recount->state().billableCount, 1);
  // The sum is the full price, 2 × 2500, without taking off the co-payment of 1000.
  EXPECT_EQ(rig.recount->state().billableCents, 5000);
  EXPECT_EQ(rig.recount->state().blockedCount, 1);

  // The same list again: recounted, nobody told.
  rig.recount->scheduleGkvRecount();
  rig.runTimers();
  EXPECT_EQ(rig.loads, 2);
  // The load did run a second time, so it is the comparison of the result that holds back the
  // signal.
  EXPECT_EQ(rig.changes, 1) << rig.recount->state().toString().toStdString();
  ASSERT_EQ(rig.candidates.size(), 2);

  // A handed-over prescription changes the signature and the figures.
  rig.candidates[0].prescription.gkvBundleHandedOverAt = DateTime::local(2026, 2, 1);
  rig.recount->scheduleGkvRecount();
  rig.runTimers();
  EXPECT_EQ(rig.changes, 2);
  // The first candidate is handed over and the second still blocked, so the billable count drops
  // from 1 to 0.
  EXPECT_EQ(rig.recount->state().billableCount, 0);
}

TEST(GkvBundleRecountTest, AFailedRecountKeepsTheListAndStatutoryBillingOffEmptiesIt) {
  RecountRig rig;
  rig.candidates = {bundleCandidate(1, "AOK", "1", "A A")};
  rig.recount->scheduleGkvRecount();
  rig.runTimers();
  rig.loadFails = true;
  rig.recount->scheduleGkvRecount();
  rig.runTimers();
  EXPECT_EQ(rig.errors, QStringList{bundleText("Kassenrezepte ließen sich nicht berechnen.")});
  EXPECT_TRUE(rig.recount->state().failed);
  // The one candidate of the earlier successful load stays in the state next to the failed flag,
  // so a panel doesn't go blank over a passing error.
  EXPECT_EQ(rig.recount->state().candidates.size(), 1);

  // loadFails is still set. That the state below is loaded and not failed therefore also shows
  // that load was not reached.
  rig.office->gkvEnabled = false;
  rig.recount->scheduleGkvRecount();
  rig.runTimers();
  EXPECT_TRUE(rig.recount->state().candidates.isEmpty());
  EXPECT_TRUE(rig.recount->state().loaded);
  EXPECT_FALSE(rig.recount->state().failed);
  EXPECT_EQ(rig.recount->state().billableCount, 0);
  // Scheduling still works with statutory billing off, but the run must end before it reads from
  // the source.
  const int loads = rig.loads;
  rig.recount->scheduleGkvRecount();
  rig.runTimers();
  EXPECT_EQ(rig.loads, loads);
}

class GkvBundleHandoverTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // The office is loaded before the test body starts. A failed assertion here makes GoogleTest
    // skip the body.
    ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
  }
};

TEST_F(GkvBundleHandoverTest, APartlyRefusedHandOverNamesWhatWentThroughAndTakingBackClearsIt) {
  const qint64 patient = insertBackend(bundleText("patient"), Json{{"first_name", "Eva"}});
  QList<qint64> ids;
  for (int i = 0; i < 3; ++i) {
    Prescription p;
    p.officeId = office();
    p.patientId = patient;
    // The prescriptions are added through the repository, which returns them with the ids the
    // hand-over needs.
    const std::optional<Prescription> stored = await(entities().add(p));
    ASSERT_TRUE(stored);
    ids << *stored->id;
  }
  // One PATCH on the prescription table will be refused. Which id it hits is left open, so the
  // checks below go by result.stored and result.failed.
  refuseRequests(bundleText("prescription"), bundleText("PATCH"), 1);
  const DateTime at = DateTime::utc(2026, 3, 5, 9, 0);
  // The clock is passed in, which makes the stored time predictable.
  GkvBundleHandover handover(entities(), [at] { return at; });
  const GkvHandoverResult result = await(handover.markHandedOver(ids));
  EXPECT_EQ(result.stored.size(), 2);
  EXPECT_EQ(result.failed.size(), 1);
  EXPECT_FALSE(handoverOutcome(result.stored.size(), ids.size()).complete);
  // The first 16 characters reach to the minute, so the check doesn't depend on how seconds and
  // zone are written.
  for (const qint64 id : result.stored)
    EXPECT_EQ(backendRow(bundleText("prescription"), id)["gkv_bundle_handed_over_at"].get<std::string>().substr(0, 16),
              "2026-03-05T09:00");
  // The refused row must still be null in the backend, not just be listed as failed.
  EXPECT_TRUE(backendRow(bundleText("prescription"), result.failed[0])["gkv_bundle_handed_over_at"].is_null());

  // Taking back works on a single id and sets the column to null again, the same value as in a row
  // that was not handed over.
  EXPECT_TRUE(await(handover.undoHandover(result.stored[0])));
  EXPECT_TRUE(backendRow(bundleText("prescription"), result.stored[0])["gkv_bundle_handed_over_at"].is_null());
}

}  // namespace
}  // namespace tolvane
