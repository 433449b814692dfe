// The patient selection: where a row leads in each mode, the single slot
// booking, creating for the slot, and its own order.
#include "patients/list/PatientSelectionPage.h"
#include "patients/tests/PatientListTestSupport.h"

#include "booking/PendingSlot.h"
#include "ui/buttons/Buttons.h"
#include "ui/page/ListTableHeader.h"
#include "ui/theme/Icons.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace tolvane::patients::listtest {
namespace {

// Runs a real selection page on fake patient and therapist feeds, with its ways out replaced by
// recorders. A selected row ends in a replaced route, a planning call or a booking, a search
// without a match in a pushed route, and the tests read which list or counter grew. The booking
// stays open until the test changes bookingDone, so the busy state can be looked at in between.
struct SelectionUnderTest {
  ServiceLocator locator;
  std::shared_ptr<pagetest::PageToasts> toasts = std::make_shared<pagetest::PageToasts>();
  ListFeeds feeds;
  std::unique_ptr<PatientSelectionPage> page;
  QList<shell::RouteObject> pushed, replaced;
  QList<qint64> planned;
  int bookings = 0;
  ui::TextController bookingDone;
  bool failBooking = false;

  explicit SelectionUnderTest(shell::PatientSelectionRouteArgs args = {}) {
    // Registered before the page is built, since the page is handed this locator in its
    // constructor.
    locator.registerSingleton<ui::ToastService>(toasts);
    PatientSelectionViewModel::Sources s;
    s.patients = feeds.patients.stream();
    s.therapists = feeds.therapists.stream();
    // The clock is the feeds' own value, so results do not depend on the day the test runs.
    s.now = [this] { return feeds.now; };
    page = std::make_unique<PatientSelectionPage>(locator, std::move(args), s);
    page->pushRoute = [this](const shell::RouteObject& r) { pushed << r; };
    page->replaceRoute = [this](const shell::RouteObject& r) { replaced << r; };
    page->planFor = [this](const PatientWithDetails& p) { planned << p.patient.id.value_or(0); };
    page->bookSlot = [this](const Patient&, DateTime, qint64) { return book(this); };
    page->resize(1200, 800);
    page->show();
    // Arrives after the page is shown, as in real loading. The lower-case name without a birth
    // date is there for the sorting test.
    feeds.patients.add(patientList({{1, "anna", "adler"}, {2, "Berta", "Bauer", DateTime::local(1980, 3, 12)},
                                    {3, "Carl", "Meier", DateTime::local(1990, 1, 1)}}));
    settlePage();
  }
  // The page goes first by hand: the recorders and bookingDone are declared after it, so they
  // would otherwise be destroyed while the page, whose callbacks use them, still lives.
  ~SelectionUnderTest() {
    page.reset();
    locator.reset();
  }
  static QCoro::Task<void> book(SelectionUnderTest* self) {
    // Counted before the first wait, so the number is right as soon as selectPatient returns.
    ++self->bookings;
    co_await qCoro(&self->bookingDone, &ui::TextController::changed);
    // Read only after the wait, so a test may choose the outcome while the booking is already
    // running.
    if (self->failBooking) throw std::runtime_error("refused");
  }
  // Takes a position in the loaded list, not an id: patient(1) is the patient with id 2.
  Shared<PatientWithDetails> patient(int index) const { return page->model().state().allPatients[index]; }
  QList<qint64> shown() const { return idsOf(page->model().state().filteredPatients); }
};

// A complete slot of start, therapist and length. With it a selected row books directly instead of
// going on to planning.
shell::PatientSelectionRouteArgs slotArgs() {
  shell::PatientSelectionRouteArgs a;
  a.preSelectedDateTime = DateTime::local(2025, 5, 12, 9, 0);
  a.preSelectedTherapistId = 7;
  a.preSelectedDurationMinutes = 45;
  return a;
}

TEST(PatientSelectionTest, TheModeDecidesWhereARowLeads) {
  shell::PatientSelectionRouteArgs both;
  // Both flags are set to show the order: the invoice wins over the waiting list.
  both.forManualInvoice = true;
  both.forWaitlist = true;
  SelectionUnderTest invoice(both);
  invoice.page->selectPatient(invoice.patient(1));
  ASSERT_EQ(invoice.replaced.size(), 1);
  ASSERT_NE(invoice.replaced[0].argsAs<shell::InvoiceEditorRouteArgs>(), nullptr);
  EXPECT_EQ(invoice.replaced[0].argsAs<shell::InvoiceEditorRouteArgs>()->manualPatientId, 2);

  shell::PatientSelectionRouteArgs waitlist;
  waitlist.forWaitlist = true;
  SelectionUnderTest entry(waitlist);
  entry.page->selectPatient(entry.patient(2));
  ASSERT_EQ(entry.replaced.size(), 1);
  EXPECT_EQ(entry.replaced[0].name, QStringLiteral("WaitlistEntryRoute"));
  EXPECT_EQ(entry.replaced[0].argsAs<shell::WaitlistEntryRouteArgs>()->patientId, 3);

  // Without a mode or a slot the patient is handed to planning, and no booking starts.
  SelectionUnderTest plan;
  plan.page->selectPatient(plan.patient(0));
  EXPECT_EQ(plan.planned, (QList<qint64>{1}));
  EXPECT_EQ(plan.bookings, 0);
}

TEST(PatientSelectionTest, ADoubleClickBooksOnceAndAFailureClearsTheBusyFlag) {
  SelectionUnderTest t(slotArgs());
  t.page->selectPatient(t.patient(0));
  // The first booking is still waiting here, so the second selection must be dropped, not queued.
  t.page->selectPatient(t.patient(0));
  EXPECT_EQ(t.bookings, 1);
  EXPECT_TRUE(t.page->model().booking());
  t.bookingDone.setText(QStringLiteral("done"));
  settlePage();
  EXPECT_FALSE(t.page->model().booking());

  t.failBooking = true;
  t.page->selectPatient(t.patient(1));
  EXPECT_EQ(t.bookings, 2);
  t.bookingDone.setText(QStringLiteral("failed"));
  settlePage();
  EXPECT_FALSE(t.page->model().booking());
  // The same patient again after the refusal: a busy flag left set would keep the count at 2.
  t.page->selectPatient(t.patient(1));
  EXPECT_EQ(t.bookings, 3);
  // Lets the last booking end normally, so no coroutine is left waiting when the page is
  // destroyed.
  t.failBooking = false;
  t.bookingDone.setText(QStringLiteral("done again"));
  settlePage();
}

TEST(PatientSelectionTest, EnterWithoutAMatchOpensTheWizardWithTheSlot) {
  SelectionUnderTest t(slotArgs());
  // Finds Carl Meier despite the lower case, so Enter must not offer to create a new patient.
  t.page->model().searchController()->setText(QStringLiteral("meier"));
  t.page->submitSearch();
  EXPECT_TRUE(t.pushed.isEmpty());
  t.page->model().searchController()->setText(QStringLiteral("Zuri Neu"));
  EXPECT_EQ(t.page->emptyText(), QStringLiteral("Keine Patienten gefunden."));
  QWidget* notice = t.page->findChild<QWidget*>(QStringLiteral("patient_selection_empty"));
  ASSERT_NE(notice, nullptr);
  EXPECT_NE(notice->findChild<ui::AppIcon*>(), nullptr) << "said under the people symbol";
  t.page->submitSearch();
  ASSERT_EQ(t.pushed.size(), 1);
  const auto* args = t.pushed[0].argsAs<shell::PatientWizardRouteArgs>();
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->initialName, QStringLiteral("Zuri Neu"));
  EXPECT_EQ(args->preSelectedStart, slotArgs().preSelectedDateTime);
  EXPECT_EQ(args->preSelectedTherapistId, 7);
  // The length does not travel in the checked route arguments; it is left in the shared pending
  // slot.
  EXPECT_EQ(peekPendingSlot().minutes, 45);
  // That slot outlives this page, so it is emptied for the tests that follow.
  rememberPendingSlot(std::nullopt, std::nullopt);
}

TEST(PatientSelectionTest, HeaderTapsSortByTheSelectionsOwnRules) {
  SelectionUnderTest t;
  t.page->tableHeader()->tapColumn(1);  // birth date, descending: missing first
  // Patient 1 has no birth date, then 1990 comes before 1980.
  EXPECT_EQ(t.shown(), (QList<qint64>{1, 3, 2}));
  t.page->tableHeader()->tapColumn(0);  // name, descending: lower case before upper case
  // Compared by character code, where "a" lies above every capital: adler, Meier, Bauer.
  EXPECT_EQ(t.shown(), (QList<qint64>{1, 3, 2}));
  t.page->tableHeader()->tapColumn(0);
  // A second tap on the same column turns the order round: Bauer, Meier, adler.
  EXPECT_EQ(t.shown(), (QList<qint64>{2, 3, 1}));
  EXPECT_TRUE(
      t.page->model().state().toString().startsWith(QStringLiteral("PatientSelectionState(filterText: ")));
}

// One way back: the frame's title bar has its arrow, the page adds none.
TEST(PatientSelectionTest, ThePageHasOneBackArrow) {
  SelectionUnderTest t;
  int backs = 0;
  // Both icons that can serve as a back arrow count, but only on visible buttons, which works
  // because the constructor has shown the page.
  for (const ui::IconActionButton* b : t.page->findChildren<ui::IconActionButton*>())
    if (b->isVisible() && (b->params().icon == ui::icons::arrowBack || b->params().icon == ui::icons::chevronLeft))
      ++backs;
  EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace tolvane::patients::listtest
