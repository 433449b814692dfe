/*
 * Exercises the invoices page from its plain rules up to the built widgets. The first tests feed
 * tables of cases to free functions for columns, the reminder form and the sending text. The
 * widget tests push an office, prescriptions, invoices, patients or messages into a view model
 * through its on... methods, then read what the page, the settings panel or the recorded toasts
 * show. A second fixture stores records in a repository and lets the view model listen to them
 * instead. Exporters, tab slots and the held mail opener live outside the fixtures, so a test that
 * sets one also takes it back.
 */
#include "billing/overview/InvoiceOverviewRules.h"
#include "billing/page/InvoicePageRules.h"
#include "billing/page/InvoiceSettingsPanel.h"
#include "billing/page/InvoicesPage.h"
#include "overview_fixture.h"

#include "billing/gkv/screens/GkvBundleRecount.h"

#include "../../data/tests/RepositoryFixture.h"
#include "core/ServiceLocator.h"
#include "model/InvoiceLinks.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/InvoiceExports.h"
#include "shell/page/TabSlots.h"
#include "ui/guide/FeatureHint.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/images/Avatars.h"
#include "ui/layout/Layout.h"
#include "ui/cards/Cards.h"
#include "ui/page/TableView.h"

#include <QCoreApplication>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QMenu>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

namespace tolvane::billing {
namespace {

using TabKind = InvoiceTabKind;

// Prescription 31 of patient 5, written for `first` `last`: private, one
// appointment, completed ten days before `now`, so billable.
std::shared_ptr<PrescriptionWithDetails> billablePrivatePrescription(const QString& first, const QString& last,
                                                                     const DateTime& now) {
  auto rx = std::make_shared<PrescriptionWithDetails>();
  // Patient cells and the closing dialog look the patient up by this id, so tests that want a
  // known name push a Patient with id 5 as well.
  rx->prescription.edit().id = 31;
  rx->prescription.edit().patientId = 5;
  rx->prescription.edit().firstName = first;
  rx->prescription.edit().lastName = last;
  rx->prescription.edit().numberOfAppointments = 1;
  rx->prescription.edit().insuredType = QStringLiteral("private");
  Appointment a;
  // The single appointment matches the one planned above and lasts 1800 seconds, half an hour.
  a.start = now.addDays(-10);
  a.end = a.start.addSeconds(1800);
  a.status = QStringLiteral("completed");
  rx->appointments << a;
  return rx;
}

// The sampled widths show how the waiting list shrinks: eight columns at 1200, seven at 1000
// without "Nächste Aktion", four at 800, and the same four at 500 with the number column headed
// "R.-Nr.". The settings tab has no list, so its headers are empty at a width where the others are
// full.
TEST(InvoiceListColumns, TheColumnsShownAtAWidth) {
  struct Case {
    TabKind kind;
    int width;
    QStringList headers;
  };
  const QList<Case> cases = {
      {TabKind::warten, 1000,
       {"Rechnung", "Patient", "Betrag", "Rechnungsdatum", "Erinnerung", "Mahnung", "Status"}},
      {TabKind::warten, 800, {"Rechnung", "Patient", "Betrag", "Status"}},
      {TabKind::warten, 1200,
       {"Rechnung", "Patient", "Betrag", "Rechnungsdatum", "Erinnerung", "Mahnung", "Nächste Aktion", "Status"}},
      {TabKind::warten, 500, {"R.-Nr.", "Patient", "Betrag", "Status"}},
      {TabKind::abrechenbar, 1150, {"Rezept vom", "Patient", "Termine", "Letzter Termin", "Grund"}},
      {TabKind::abrechenbar, 899, {"Rezept vom", "Patient", "Grund"}},
      {TabKind::abgeschlossen, 950, {"Rechnung", "Patient", "Letzter Termin", "Betrag", "Erstellt", "Status"}},
      {TabKind::einstellungen, 1200, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(visibleHeaders(c.kind, c.width), c.headers) << tabKindName(c.kind).toStdString() << c.width;
  // The second argument asks for the short form, which keeps the part from the dash on: "R2612-57"
  // becomes "…-57". A lone "-" has nothing to cut and comes back unchanged in the same mode.
  EXPECT_EQ(listNumberText(QStringLiteral("R2612-57"), true), QStringLiteral("…-57"));
  EXPECT_EQ(listNumberText(QStringLiteral("R2612-57"), false), QStringLiteral("R2612-57"));
  EXPECT_EQ(listNumberText(QStringLiteral("-"), true), QStringLiteral("-"));
}

TEST(InvoiceSettingsForm, TheStoredValuesAndTheirDefaults) {
  // An office with nothing stored still fills the whole form, so the fields open with usable texts
  // instead of blanks.
  EXPECT_EQ(reminderFormOf(Office{}), (ReminderForm{"14", "14", "30", "0,00", true, true}));
  // Three stored values are changed and the rest left alone, which shows that defaults fill in
  // field by field. Cents turn into a text with a decimal comma: 250 becomes "2,50".
  Office o;
  o.paymentReminderAfterDays = 21;
  o.dunningFeeCents = 250;
  o.autoSendDunning = false;
  EXPECT_EQ(reminderFormOf(o), (ReminderForm{"21", "14", "30", "2,50", true, false}));
}

TEST(InvoiceSettingsForm, WhatATypedValueSavesAndWhatIsRefused) {
  // A case states what saving would store for the fee in cents and for the period in days. The two
  // error flags are separate, so a bad fee must not mark the period field and the other way round.
  struct Case {
    const char* name;
    ReminderForm form;
    std::optional<qint64> fee;         // saved fee, none: refused
    std::optional<qint64> period;      // saved dunning period, none: refused
    bool feeError, periodError;
  };
  const ReminderForm base{"21", "14", "30", "0,00", true, true};
  // Works on a copy of the base form, so a case differs from it in the edited field alone and its
  // result can be put down to that field.
  auto with = [&](auto edit) {
    ReminderForm f = base;
    edit(f);
    return f;
  };
  // The comma separates the decimals and the dot groups thousands: "12,5" is 1250 cents and
  // "1.234,56" is 123456. Blank input is treated differently in the two fields: a fee of spaces
  // counts as 0, a cleared period is refused. Zero is a valid period, also with spaces around it,
  // while "-1" is not.
  const QList<Case> cases = {
      {"as stored", base, 0, 30, false, false},
      {"fee 12,5", with([](ReminderForm& f) { f.fee = "12,5"; }), 1250, 30, false, false},
      {"fee with thousands dot", with([](ReminderForm& f) { f.fee = "1.234,56"; }), 123456, 30, false, false},
      {"empty fee", with([](ReminderForm& f) { f.fee = "  "; }), 0, 30, false, false},
      {"unreadable fee", with([](ReminderForm& f) { f.fee = "abc"; }), std::nullopt, 30, true, false},
      {"negative fee", with([](ReminderForm& f) { f.fee = "-5,00"; }), std::nullopt, 30, true, false},
      {"cleared period", with([](ReminderForm& f) { f.dunningPeriodDays = ""; }), 0, std::nullopt, false, true},
      {"negative period", with([](ReminderForm& f) { f.dunningPeriodDays = "-1"; }), 0, std::nullopt, false, true},
      {"zero period", with([](ReminderForm& f) { f.dunningPeriodDays = " 0 "; }), 0, 0, false, false},
  };
  for (const Case& c : cases) {
    const ReminderFormCheck check = checkReminderForm(c.form);
    EXPECT_EQ(check.feeError.has_value(), c.feeError) << c.name;
    EXPECT_EQ(check.dunningPeriodError.has_value(), c.periodError) << c.name;
    if (c.feeError) EXPECT_EQ(check.feeError, QString("Ungültiger Betrag")) << c.name;
    if (c.periodError) EXPECT_EQ(check.dunningPeriodError, QString("Ungültiger Wert")) << c.name;
    // Tests whether the expected values are present, not whether they differ from zero, so the
    // cases with fee 0 or period 0 still count as saving. One refused field is enough to leave the
    // check without settings.
    const bool saves = c.fee && c.period;
    ASSERT_EQ(check.settings.has_value(), saves) << c.name;
    // With the second argument true and the third false, the decision rests on the check alone.
    // The two calls after the loop show that either argument can block saving although the form is
    // valid.
    EXPECT_EQ(canSaveReminderForm(check, true, false), saves) << c.name;
    if (saves) {
      EXPECT_EQ(check.settings->dunningFeeCents, *c.fee) << c.name;
      EXPECT_EQ(check.settings->invoiceDunningAfterDays, *c.period) << c.name;
      // The first field of the form is not edited in any case, so its 21 has to come through next
      // to whichever field was changed.
      EXPECT_EQ(check.settings->paymentReminderAfterDays, 21) << c.name;
    }
  }
  EXPECT_FALSE(canSaveReminderForm(checkReminderForm(base), false, false));
  EXPECT_FALSE(canSaveReminderForm(checkReminderForm(base), true, true));
}

// The first argument is the stored wish for automatic sending, the second the bank link. Both must
// be true for "Automatisch"; without the link even a switched on setting reads "Manuell", and the
// help text for that state is the note about the missing bank.
TEST(InvoiceSettingsForm, SendingIsAutomaticOnlyWithABankLink) {
  EXPECT_EQ(sendingText(true, true), "Automatisch");
  EXPECT_EQ(sendingText(false, true), "Manuell");
  EXPECT_EQ(sendingText(true, false), "Manuell");
  EXPECT_EQ(reminderSwitchHelp(false), noBankNote());
}

// ---- widgets, built without being shown ----

class InvoicePageTest : public ::testing::Test {
 protected:
  // The recorder has to be in the locator before a view model is built from it, because the tests
  // read the user's messages from there.
  void SetUp() override {
    toasts_ = std::make_shared<fixture::RecordingToasts>();
    locator_.registerSingleton<ui::ToastService>(toasts_);
  }
  // The caller settles who owns the result: tests of the whole page hand it to an InvoicesPage,
  // tests of a lone settings panel hold it in a unique_ptr. It is given the address of backend_,
  // so it must not outlive the fixture.
  InvoiceViewModel* newViewModel() { return new InvoiceViewModel(locator_, InvoiceViewModel::Deps{nullptr, &backend_, {}, {}}); }
  // The practice most page tests start from. Its next number 57 is what the counter card shows,
  // and its bank counts as connected. Calls return a fresh copy, so a test can change one field
  // and push it as a newer state.
  Office office() {
    Office o;
    o.id = 1;
    o.invoiceNumberNext = 57;
    o.bankConnectionStatus = QStringLiteral("connected");
    return o;
  }

  // Messages are recorded as kind and text in one string, such as "error:..." or "denied:...", so
  // one comparison checks both.
  std::shared_ptr<fixture::RecordingToasts> toasts_;
  ServiceLocator locator_;
  // Works in both directions: a test sets failWrite, counterOutcome or counterThrows to choose how
  // a call ends, and reads written, counterAsked or closed to see what arrived.
  fixture::FakeBackend backend_;
};

TEST_F(InvoicePageTest, ThePageShowsTheTabsOfTheRoleAndNoTimerRuns) {
  // Both access flags are off here. With both on, as for the second page below, the settings tab
  // comes last and the incoming payments tab is gone.
  InvoicesPageAccess receptionist{false, false};
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, receptionist);
  // The billing runs ("GKV-Abrechnung") are not offered to anyone.
  EXPECT_EQ(page.tabLabels(), (QStringList{"Abrechenbar", "Warten auf Geldeingang", "Abgeschlossen", "Kontoeingänge"}));
  // Timers are looked for in two places, the view model's own list and the children of the page,
  // since one could be started by either.
  EXPECT_TRUE(viewModel->timers().isEmpty());
  EXPECT_TRUE(page.findChildren<QTimer*>().isEmpty());
  ASSERT_NE(page.emptyText(), nullptr);
  // The first tab is open from the start and has no rows yet, so its own empty text shows. A
  // search without a hit has a different text.
  EXPECT_EQ(page.emptyText()->text(), "Keine abrechenbaren Rezepte gefunden.");

  Office off = office();
  // Switching statutory billing off must leave the tabs as they were, because their list does not
  // depend on this setting.
  off.gkvEnabled = false;
  viewModel->onOffice(off);
  EXPECT_EQ(page.tabLabels(), (QStringList{"Abrechenbar", "Warten auf Geldeingang", "Abgeschlossen", "Kontoeingänge"}));

  InvoicesPage admin(newViewModel(), InvoicesPageAccess{true, true});
  EXPECT_EQ(admin.tabLabels().last(), "Einstellungen");
  EXPECT_FALSE(admin.tabLabels().contains("Kontoeingänge"));
}

// The statutory billing area registers its billing runs panel; the page
// offers no tab for it, to the administrator neither.
TEST_F(InvoicePageTest, TheBillingRunsAreNotOfferedThoughTheirPanelIsRegistered) {
  // The builder names its label so that the test can look for the widget itself and not just for a
  // tab caption.
  shell::registerTabSlot(QStringLiteral("invoices.gkv"), [](QWidget* parent) {
    auto* w = new QLabel(QStringLiteral("Läufe"), parent);
    w->setObjectName(QStringLiteral("gkv_runs"));
    return w;
  });
  InvoicesPage page(newViewModel(), InvoicesPageAccess{true, false});
  EXPECT_FALSE(page.tabLabels().contains(QStringLiteral("GKV-Abrechnung")));
  // Checks that the panel was not built at all; a hidden one without a tab would still be found
  // here.
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("gkv_runs")), nullptr);
  // An empty builder takes the registration back. The registry is not part of the fixture, so the
  // panel would otherwise stay registered for the tests that follow.
  shell::registerTabSlot(QStringLiteral("invoices.gkv"), {});
}

// Counts its calls; throws while *fail is set.
QCoro::Task<QList<GkvBillingCandidate>> countedCandidates(int* loads, bool* fail, GkvBillingCandidate one) {
  // Counted before the possible throw, so failed loads are included. An exception thrown inside a
  // coroutine is kept in its task and reaches whoever awaits it. The counters are pointers and
  // have to outlive the task, while the candidate is taken by value and lives in the coroutine
  // itself.
  ++*loads;
  if (*fail) throw std::runtime_error("gesperrt");
  co_return QList<GkvBillingCandidate>{one};
}

TEST_F(InvoicePageTest, TheListsRecountTheStatutoryPrescriptionsOnceAfterABurst) {
  int loads = 0;
  bool fail = false;
  GkvBillingCandidate one;
  one.prescription.id = 7;
  one.payerName = QStringLiteral("AOK Nord");
  // The other tests leave the candidate loader out. Here it is set before the view model is built,
  // and the recount under test calls it.
  InvoiceViewModel::Deps deps{nullptr, &backend_, {}, {}};
  deps.loadGkvCandidates = [&loads, &fail, one] { return countedCandidates(&loads, &fail, one); };
  InvoiceViewModel viewModel(locator_, deps);
  GkvBundleRecount* recount = viewModel.gkvRecount();
  ASSERT_NE(recount, nullptr);
  int heard = 0;
  // Counts the notifications as well as the loads, so a recount that loads once but announces its
  // result several times would be noticed.
  QObject::connect(recount, &GkvBundleRecount::changed, [&heard] { ++heard; });
  EXPECT_TRUE(viewModel.timers().isEmpty()) << "no timer before the lists emit";

  // Three list updates follow the office without the event loop running in between. They have to
  // end in a single scheduled recount, not three.
  viewModel.onOffice(office());
  viewModel.onPrescriptions({});
  viewModel.onInvoices({});
  viewModel.onPrescriptions({});
  EXPECT_TRUE(recount->recountScheduled());
  ASSERT_EQ(viewModel.timers().size(), 1) << "one owned timer absorbs the burst";
  EXPECT_TRUE(viewModel.timers().first()->isActive());
  // The burst has only started the timer; counting inside it would run the loader while more
  // updates are still coming in.
  EXPECT_EQ(loads, 0);
  // Emitting the timeout by hand spares the test the real delay. The direct connection runs the
  // timer's receivers before the call returns, and draining the events afterwards lets the loading
  // task finish.
  QMetaObject::invokeMethod(viewModel.timers().first(), "timeout", Qt::DirectConnection);
  testing::drainEvents();
  EXPECT_EQ(loads, 1);
  EXPECT_FALSE(recount->recountScheduled());
  // An ASSERT on the size comes before the flags, so a wrong number of candidates ends the test
  // with that message first.
  ASSERT_EQ(recount->state().candidates.size(), 1);
  EXPECT_TRUE(recount->state().loaded);
  EXPECT_EQ(heard, 1);

  // A failed count goes out as the error toast with its text.
  fail = true;
  // One further update is enough to schedule again after a finished recount, and the same first
  // timer is used for it.
  viewModel.onInvoices({});
  QMetaObject::invokeMethod(viewModel.timers().first(), "timeout", Qt::DirectConnection);
  testing::drainEvents();
  // The failing run was really started: the loader has now been called twice, and the toast below
  // comes from this second call.
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(recount->state().failed);
  // Guards the calls of last() below, which must not be made on an empty list.
  ASSERT_FALSE(toasts_->shown.isEmpty());
  EXPECT_TRUE(toasts_->shown.last().startsWith("error:"));
  EXPECT_TRUE(toasts_->shown.last().contains(QString::fromUtf8("Kassenrezepte ließen sich nicht berechnen.")));

  // Once the page is gone its lists schedule nothing more.
  viewModel.dispose();
  // An update can still arrive after dispose. The timer object remains in the list, so the test
  // checks both that no recount is noted and that the timer is not running.
  viewModel.onPrescriptions({});
  EXPECT_FALSE(recount->recountScheduled());
  EXPECT_FALSE(viewModel.timers().first()->isActive());
}

// The overview's chips read the money per invoice from the watched bookings.
using testing::await;

// Uses stored records where the other fixture pushes lists by hand. Tests here save entities first
// and then let the view model find them through listenToSources.
class InvoiceOverviewSourcesTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    // The recorder goes into the locator of the base fixture, after signing in and wiring and
    // before a test body builds its view model from it.
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
  }
  // An issued invoice of 100,00 € numbered `number`, of a new patient.
  std::optional<Invoice> issuedInvoice(const QString& number) {
    // The invoice refers to a patient by id, so a patient record is created first and its id
    // carried over.
    const qint64 patient = insertBackend("patient", Json{{"first_name", "Eva"}});
    Invoice draft;
    draft.officeId = office();
    draft.patientId = patient;
    draft.status = QStringLiteral("draft");
    draft.totalCents = 10000;
    draft.publicInvoiceNumber = number;
    // The invoice is stored as a draft and then moved to "issued" by an update. The update works
    // on the object that add returned, since that one carries the id.
    std::optional<Invoice> invoice = await(entities().add(draft));
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // The failure is recorded here, and the empty result lets the caller stop with its own ASSERT.
    EXPECT_TRUE(invoice && invoice->id);
    if (!invoice || !invoice->id) return std::nullopt;
    invoice->status = QStringLiteral("issued");
    EXPECT_TRUE(await(entities().update(*invoice)));
    return invoice;
  }

  std::shared_ptr<fixture::RecordingToasts> toasts = std::make_shared<fixture::RecordingToasts>();
};

TEST_F(InvoiceOverviewSourcesTest, TheWatchedBookingsGiveTheChipsTheirMoney) {
  std::optional<Invoice> invoice = issuedInvoice(QStringLiteral("R0001-1"));
  ASSERT_TRUE(invoice && invoice->id);
  // A booking holds its amount in euros as a floating point number, the invoice its total in
  // cents. 40.0 therefore has to arrive as 4000 of the 10000 cents owed. The booking counts as
  // money received although its status says that the amount does not match.
  BankTransaction part;
  part.officeId = office();
  part.externalId = QStringLiteral("part-1");
  part.matchedInvoiceId = invoice->id;
  part.matchingStatus = QStringLiteral("amount_mismatch");
  part.amount = 40.0;
  ASSERT_TRUE(await(entities().add(part)));

  fixture::FakeBackend backend;
  InvoiceViewModel viewModel(locator, InvoiceViewModel::Deps{nullptr, &backend, {}, {}});
  viewModel.listenToSources(locator);
  // The bookings arrive through the event loop, so it is run until they show up, at most 50 times.
  // If they never come, value() gives 0 for the missing invoice and the next line fails instead of
  // the test hanging.
  for (int i = 0; i < 50 && viewModel.stageContext().receivedCentsByInvoice.isEmpty(); ++i) testing::drainEvents();
  EXPECT_EQ(viewModel.stageContext().receivedCentsByInvoice.value(*invoice->id), 4000);
  // The chip is computed from the same context the page uses: 4000 received is more than nothing
  // and less than 10000, which makes it a part payment.
  const auto chip = statusChipOf(viewModel.stageContext(), *invoice, viewModel.now());
  ASSERT_TRUE(chip.has_value());
  EXPECT_EQ(chip->label, QStringLiteral("Teilzahlung"));
  viewModel.dispose();
}

// The incoming payments tab counts, in red, the bookings the practice still
// has to deal with: money without an invoice and money taken back.
TEST_F(InvoiceOverviewSourcesTest, TheIncomingTabCountsTheBookingsThatNeedAttention) {
  std::optional<Invoice> invoice = issuedInvoice(QStringLiteral("R0001-2"));
  ASSERT_TRUE(invoice && invoice->id);

  // The rows are chosen in pairs that sit close together. The returned debit and the practice's
  // own payment are both negative, unmatched and not linked; they differ in amount and purpose.
  // The deleted credit resembles the first one except that it is deleted, and must not be counted.
  struct Booking {
    const char* name;
    double amount;
    const char* status;
    bool linked;
    const char* purpose;
    bool deleted;
  };
  // Two need attention: the credit without an invoice and the returned debit.
  const QList<Booking> bookings = {
      {"credit without invoice", 50.0, "unmatched", false, "Miete Mai", false},
      {"returned direct debit", -20.0, "unmatched", false, "Rücklastschrift", false},
      {"assigned payment", 100.0, "matched", true, "R0001-2", false},
      {"other income", 12.0, "other_output", false, "Zinsen", false},
      {"a payment of the practice", -80.0, "unmatched", false, "Büromaterial", false},
      {"deleted credit", 30.0, "unmatched", false, "storniert", true},
  };
  // One counter gives the bookings distinct external ids and distinct days: "booking-1" is dated
  // one day back, "booking-6" six days back.
  int n = 0;
  for (const Booking& b : bookings) {
    BankTransaction t;
    t.officeId = office();
    t.externalId = QStringLiteral("booking-%1").arg(++n);
    t.amount = b.amount;
    t.matchingStatus = QString::fromLatin1(b.status);
    t.purpose = QString::fromUtf8(b.purpose);
    t.bookingDate = DateTime::now().addDays(-n);
    t.deleted = b.deleted;
    // Only the assigned payment points to the invoice; for the others the link stays empty, which
    // is what makes the 50.0 credit money without an invoice.
    if (b.linked) t.matchedInvoiceId = invoice->id;
    ASSERT_TRUE(await(entities().add(t))) << b.name;
  }

  fixture::FakeBackend backend;
  auto* viewModel = new InvoiceViewModel(locator, InvoiceViewModel::Deps{nullptr, &backend, {}, {}});
  InvoicesPage page(viewModel, InvoicesPageAccess{false, false});
  // Listening starts after the page exists, so the count has to reach a tab label that is already
  // on display.
  viewModel->listenToSources(locator);
  // Searches by the start of the label because a count may follow it, as in "Kontoeingänge (2)".
  // Returns -1 while no such tab exists.
  const auto incomingIndex = [&] {
    const QStringList labels = page.tabLabels();
    for (int i = 0; i < labels.size(); ++i)
      if (labels[i].startsWith(QStringLiteral("Kontoeingänge"))) return i;
    return -1;
  };
  // Waits until the label carries something beyond its plain name, without saying what. The exact
  // count is checked afterwards, so a wrong number shows up as a clear mismatch and not as a
  // timeout.
  ASSERT_TRUE(testing::runUntil([&] {
    testing::drainEvents();
    const int i = incomingIndex();
    return i >= 0 && page.tabLabels()[i] != QStringLiteral("Kontoeingänge");
  })) << page.tabLabels().join(", ").toStdString();
  const int i = incomingIndex();
  EXPECT_EQ(page.tabLabels()[i], QStringLiteral("Kontoeingänge (2)"));
  // Colours are compared by name, as "#rrggbb", which leaves out how the colour object was put
  // together.
  EXPECT_EQ(page.tabBar()->tabTextColor(i).name(), overviewRed().name());
}

TEST_F(InvoicePageTest, AFailedSettingsWriteKeepsTheFormOpenWithTheTypedValues) {
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, InvoicesPageAccess{true, false});
  viewModel->onOffice(office());
  InvoiceSettingsPanel* panel = page.settingsPanel();
  panel->editButton()->click();
  ASSERT_TRUE(panel->editing());
  panel->paymentTermField()->setText(QStringLiteral("21"));
  panel->feeField()->setText(QStringLiteral("abc"));
  // QLineEdit emits textEdited for the user's typing but not for setText, so the test emits it
  // itself. Without it the panel would not check the new text.
  Q_EMIT panel->feeField()->textEdited(panel->feeField()->text());
  EXPECT_FALSE(panel->saveButton()->isEnabled());
  EXPECT_FALSE(panel->feeError()->isHidden());
  panel->feeField()->setText(QStringLiteral("5"));
  Q_EMIT panel->feeField()->textEdited(panel->feeField()->text());
  // Has to hold before the clicks below: a disabled button ignores click(), nothing would be
  // saving, and the wait would end at once without testing anything.
  ASSERT_TRUE(panel->saveButton()->isEnabled());

  backend_.failWrite = true;
  panel->saveButton()->click();
  // The write ends through the event loop. The form is looked at once saving is over, since before
  // that it is open in any case.
  ASSERT_TRUE(testing::runUntil([&] { return !panel->saving(); }));
  EXPECT_TRUE(panel->editing());
  EXPECT_EQ(panel->paymentTermField()->text(), "21");
  EXPECT_EQ(toasts_->shown.last(), "error:Einstellungen konnten nicht gespeichert werden.");

  // The second attempt uses the form as the failure left it, without typing again, so the stored
  // values prove that the texts were kept.
  backend_.failWrite = false;
  panel->saveButton()->click();
  ASSERT_TRUE(testing::runUntil([&] { return !panel->saving(); }));
  EXPECT_FALSE(panel->editing());
  EXPECT_EQ(backend_.written["payment_reminder_after_days"], 21);
  // The fee was typed as "5" and is written in cents, as 500.
  EXPECT_EQ(backend_.written["dunning_fee_cents"], 500);
}

TEST_F(InvoicePageTest, TheCounterCardShowsItsExampleAndTheRefusalOfASmallerValue) {
  // The panel stands alone here without a page around it, so the test owns the view model. It is
  // declared before the panel and therefore destroyed after it.
  std::unique_ptr<InvoiceViewModel> viewModel(newViewModel());
  viewModel->onOffice(office());
  InvoiceSettingsPanel panel(viewModel.get());
  EXPECT_EQ(panel.counterValue()->text(), "57");
  // Start and end of the example are checked separately; the part between "R" and "-57" is left
  // open. The ending is the next number, 57.
  EXPECT_TRUE(panel.counterExample()->text().startsWith("Beispiel: R"));
  EXPECT_TRUE(panel.counterExample()->text().endsWith("-57"));
  panel.counterEditButton()->click();
  panel.counterField()->setText(QStringLiteral("12"));
  // The refusal is set before the click, and 12 is smaller than the 57 in force. The panel still
  // passes the number on: counterAsked shows 12, so the answer comes from the backend.
  backend_.counterOutcome = Error::refused(QStringLiteral("Die Rechnungsnummer darf nicht kleiner werden."));
  panel.counterSaveButton()->click();
  // The button reading "Speichern" is taken as the sign that the attempt has ended.
  ASSERT_TRUE(testing::runUntil([&] { return panel.counterSaveButton()->text() == "Speichern"; }));
  EXPECT_EQ(backend_.counterAsked, 12);
  ASSERT_FALSE(toasts_->shown.isEmpty());
  // A refusal goes out as "denied" with the backend's own words, unlike a save that breaks off,
  // which is an "error" with the panel's text.
  EXPECT_EQ(toasts_->shown.last(), "denied:Die Rechnungsnummer darf nicht kleiner werden.");
  // The panel was not shown, so isVisible() would be false whatever its state. isVisibleTo() asks
  // whether the field would appear along with the panel: after a refusal it stays open for another
  // value.
  EXPECT_TRUE(panel.counterField()->isVisibleTo(&panel));
}

// A save of the counter that breaks off on the way (no answer, a server
// fault) frees the card again and says that nothing was stored.
TEST_F(InvoicePageTest, ACounterSaveThatBreaksOffFreesTheCardAndSaysSo) {
  std::unique_ptr<InvoiceViewModel> viewModel(newViewModel());
  viewModel->onOffice(office());
  InvoiceSettingsPanel panel(viewModel.get());
  panel.counterEditButton()->click();
  panel.counterField()->setText(QStringLiteral("90"));
  // Makes the call throw instead of returning an error, so the code after it in the normal course
  // is not reached. The card must be freed on this path too.
  backend_.counterThrows = true;
  panel.counterSaveButton()->click();
  ASSERT_TRUE(testing::runUntil([&] { return panel.counterSaveButton()->text() == "Speichern"; }));
  EXPECT_EQ(backend_.counterAsked, 90);
  EXPECT_TRUE(panel.counterSaveButton()->isEnabled());
  ASSERT_FALSE(toasts_->shown.isEmpty());
  EXPECT_EQ(toasts_->shown.last(), "error:Rechnungsnummer konnte nicht gespeichert werden.");

  backend_.counterThrows = false;
  panel.counterSaveButton()->click();
  // Waits for the message and not for the button, whose text is already "Speichern" before the
  // save. The field is not filled again: the 90 typed earlier is still there for the retry.
  ASSERT_TRUE(testing::runUntil([&] { return toasts_->shown.last() == "info:Nächste Rechnungsnummer gespeichert."; }));
}

// A newer copy of the practice (a sync, another device's change) reaches the
// page while one of the two settings cards is open: the open card keeps what
// is being typed, the closed one shows the new values.
TEST_F(InvoicePageTest, ANewerPracticeLeavesTheCardBeingEditedAlone) {
  struct Case {
    const char* name;
    bool editCounter;
  };
  // The cases build their own view model and page, because an opened card and typed text would
  // carry over from one to the other.
  for (const Case& c : {Case{"counter open", true}, Case{"terms open", false}}) {
    SCOPED_TRACE(c.name);
    InvoiceViewModel* viewModel = newViewModel();
    InvoicesPage page(viewModel, InvoicesPageAccess{true, true});
    viewModel->onOffice(office());
    InvoiceSettingsPanel* panel = page.settingsPanel();
    if (c.editCounter) {
      panel->counterEditButton()->click();
      panel->counterField()->setText(QStringLiteral("88"));
    } else {
      panel->editButton()->click();
      panel->paymentTermField()->setText(QStringLiteral("21"));
    }

    // The newer office changes one value on both cards, so a single update checks both rules. With
    // the counter open, 88 stays and the term turns to 10; with the terms open, 21 stays and the
    // counter turns to 60.
    Office newer = office();
    newer.invoiceNumberNext = 60;
    newer.paymentReminderAfterDays = 10;
    viewModel->onOffice(newer);

    EXPECT_EQ(panel->counterField()->text(), c.editCounter ? "88" : "60");
    EXPECT_EQ(panel->paymentTermField()->text(), c.editCounter ? "10" : "21");
  }
}

TEST_F(InvoicePageTest, TheListsShowTheirRowsKeysAndEmptyTexts) {
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, InvoicesPageAccess{true, false});
  page.resize(1200, 720);
  viewModel->onOffice(office());
  const DateTime now = DateTime::now();
  auto rx = std::make_shared<PrescriptionWithDetails>();
  rx->prescription.edit().id = 31;
  rx->prescription.edit().firstName = QStringLiteral("Anna");
  rx->prescription.edit().lastName = QStringLiteral("Berg");
  rx->prescription.edit().numberOfAppointments = 2;
  rx->prescription.edit().insuredType = QStringLiteral("private");
  rx->prescription.edit().date = now.addDays(-60);
  // Two completed appointments, 20 and 10 days ago, make up the two that are planned, and so the
  // prescription shows up as billable.
  for (int i : {20, 10}) {
    Appointment a;
    a.start = now.addDays(-i);
    a.end = a.start.addSeconds(1800);
    a.status = QStringLiteral("completed");
    rx->appointments << a;
  }
  viewModel->onPrescriptions(PrescriptionItems({rx}));
  Invoice open;
  open.id = 8;
  open.patientId = 5;
  open.status = QStringLiteral("issued");
  open.totalCents = 123456;
  open.createdAt = now.addDays(-3);
  open.publicInvoiceNumber = QStringLiteral("R2612-57");
  // The copy shares patient, amount and date with the open invoice. What sets it apart is its id,
  // number and status, so the status decides which tab it lands in.
  Invoice paid = open;
  paid.id = 9;
  paid.status = QStringLiteral("paid");
  paid.publicInvoiceNumber = QStringLiteral("R2612-58");
  viewModel->onInvoices({open, paid});
  Patient p;
  p.id = 5;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Klein");
  viewModel->onPatients({p});

  // Lets pending events run, then saves a picture if TOLVANE_SHOT_DIR names a directory. Without
  // the variable it just drains the events, so the test does not depend on it.
  auto shot = [&](const char* name) {
    testing::drainEvents();
    if (const QByteArray dir = qgetenv("TOLVANE_SHOT_DIR"); !dir.isEmpty())
      page.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  };
  page.show();
  ASSERT_NE(page.currentTable(), nullptr);
  // Cells carry the id of their record in the object name: "invoice_editor_31" for prescription 31
  // here, "invoice_8" for invoice 8 below.
  EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("invoice_editor_31")), nullptr);
  EXPECT_EQ(page.tabLabels().first(), "Abrechenbar (1)");
  shot("invoices_billable");

  // The tab is looked up by its full label. This works only if the count is 1, so the paid invoice
  // must not be included in it.
  viewModel->selectTab(int(page.tabLabels().indexOf(QStringLiteral("Warten auf Geldeingang (1)"))));
  ASSERT_NE(page.currentTable(), nullptr);
  EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("invoice_8")), nullptr);
  EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("invoice_9")), nullptr);
  shot("invoices_waiting");
  // The list has a row, but none that fits the search, which calls for another text than a list
  // that is empty by itself.
  page.searchField()->setText(QStringLiteral("nichts"));
  ASSERT_NE(page.emptyText(), nullptr);
  EXPECT_EQ(page.emptyText()->text(), "Keine passenden Einträge gefunden.");
  // An amount is found as it is typed, with a comma and no thousands dot: 123456 cents match
  // "1234,56".
  page.searchField()->setText(QStringLiteral("1234,56"));
  EXPECT_NE(page.currentTable(), nullptr);
  page.searchField()->clear();
  viewModel->toggleWaitingFilterPanel();
  shot("invoices_waiting_filter");

  // This access shows the settings tab, and it is the last one, so its index is the number of tabs
  // less one.
  viewModel->selectTab(int(page.tabLabels().size()) - 1);
  shot("invoices_settings");
  page.settingsPanel()->editButton()->click();
  shot("invoices_settings_form");
}

}  // namespace
}  // namespace tolvane::billing

namespace tolvane::billing {
namespace {

// Delivers a left button release straight to the widget, near its corner, with no press before it.
// The release names the left button as its cause and no button as still held, as Qt does for a
// real one.
void clickOn(QWidget* w) {
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// The row menu's "Ohne Rechnung abschließen" asks in the application's own
// dialog, over the page, and closes the prescription only on "Abschließen".
TEST_F(InvoicePageTest, ClosingABillablePrescriptionAsksInTheApplicationsDialog) {
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, InvoicesPageAccess{false, false});
  page.resize(1200, 720);
  viewModel->onOffice(office());
  const DateTime now = DateTime::now();
  // The name on the prescription is the one it was written for; the dialog
  // names the patient as the practice knows her now.
  const auto rx = billablePrivatePrescription(QStringLiteral("Anna"), QStringLiteral("Berg"), now);
  viewModel->onPrescriptions(PrescriptionItems({rx}));
  Patient anna;
  anna.id = 5;
  anna.firstName = QStringLiteral("Anna");
  anna.lastName = QStringLiteral("Kranich");
  viewModel->onPatients({anna});
  page.show();
  testing::drainEvents();
  QWidget* cell = page.findChild<QWidget*>(QStringLiteral("invoice_editor_31"));
  ASSERT_NE(cell, nullptr);

  // The dialog lies over the page, so the search starts at the window. A closed dialog can still
  // be among the children until it is deleted, which is why closed ones are skipped.
  const auto openDialog = [&]() -> ui::AppDialog* {
    for (ui::AppDialog* d : page.window()->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
    return nullptr;
  };
  const auto chooseClose = [&] {
    // The menu runs its own loop: its entry is chosen from inside it. A
    // blocking message box there is shut so that the test goes on.
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(w);
        // Other menus may exist as top level widgets; the one wanted is visible and has entries.
        if (!menu || !menu->isVisible() || menu->actions().isEmpty()) continue;
        // Queued before the entry is triggered: if that opened a box with its own event loop, this
        // call would still run inside it. If no box appears, it finds nothing to reject.
        QTimer::singleShot(0, [] {
          for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top)) box->reject();
        });
        EXPECT_EQ(menu->actions().first()->text(), "Ohne Rechnung abschließen");
        menu->actions().first()->trigger();
        // Ends the menu's own loop, so that the sendEvent below can return.
        menu->close();
        return;
      }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), cell->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(cell, &event);
    testing::drainEvents();
  };

  chooseClose();
  // A QPointer turns null when the dialog is deleted, so the variable does not keep a stale
  // address between the rounds.
  QPointer<ui::AppDialog> dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, "Ohne Rechnung abschließen");
  EXPECT_EQ(dialog->params().message,
            "Das Rezept von Anna Kranich wird abgeschlossen und erscheint nicht mehr unter \"Abrechenbar\". Es wird "
            "keine Rechnung erstellt.");
  EXPECT_EQ(dialog->params().confirmLabel, "Abschließen");
  EXPECT_EQ(dialog->params().cancelLabel, "Abbrechen");
  if (const QByteArray dir = qgetenv("TOLVANE_SHOT_DIR"); !dir.isEmpty())
    page.window()->grab().save(QString::fromLocal8Bit(dir) + "/invoices_close_without_invoice.png");
  dialog->cancel();
  testing::drainEvents();
  // Cancelling must not reach the backend, so nothing has been recorded as closed.
  EXPECT_FALSE(backend_.closed.has_value());

  // Without the patient among the practice's the dialog says whose it is not.
  viewModel->onPatients({});
  testing::drainEvents();
  // The changed patients may have caused the rows to be built anew, so the cell is looked up
  // again. chooseClose captures the variable by reference and sends its event to the new cell.
  cell = page.findChild<QWidget*>(QStringLiteral("invoice_editor_31"));
  ASSERT_NE(cell, nullptr);
  chooseClose();
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->params().message.startsWith(QStringLiteral("Das Rezept von diesen Patienten wird abgeschlossen")))
      << dialog->params().message.toStdString();
  dialog->cancel();
  testing::drainEvents();

  chooseClose();
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->confirm();
  // The closing runs on after confirm() returns, so the test waits for the backend to receive the
  // prescription before reading it.
  ASSERT_TRUE(testing::runUntil([&] { return backend_.closed.has_value(); }));
  EXPECT_EQ(backend_.closed->id, 31);
  // What arrives is the prescription with a closing time set, and that marks it as done without an
  // invoice.
  EXPECT_TRUE(backend_.closed->billingClosedAt.has_value());
  EXPECT_TRUE(toasts_->shown.contains(QStringLiteral("info:Rezept ohne Rechnung abgeschlossen.")))
      << toasts_->shown.join('|').toStdString();
}

// The patient cells of the lists show the patient's picture (here the
// initials) beside the name, 28 pixels wide.
TEST_F(InvoicePageTest, ThePatientCellsShowThePatientsPictureBesideTheName) {
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, InvoicesPageAccess{false, false});
  page.resize(1200, 720);
  viewModel->onOffice(office());
  // The prescription and the invoice below both carry patient id 5, so one patient supplies the
  // name and initials for both lists.
  Patient eva;
  eva.id = 5;
  eva.firstName = QStringLiteral("Eva");
  eva.lastName = QStringLiteral("Klein");
  viewModel->onPatients({eva});
  const DateTime now = DateTime::now();
  const auto rx = billablePrivatePrescription(QStringLiteral("Eva"), QStringLiteral("Klein"), now);
  viewModel->onPrescriptions(PrescriptionItems({rx}));
  Invoice open;
  open.id = 8;
  open.patientId = 5;
  open.status = QStringLiteral("issued");
  open.totalCents = 5000;
  open.createdAt = now.addDays(-3);
  open.publicInvoiceNumber = QStringLiteral("R2612-57");
  viewModel->onInvoices({open});
  page.show();
  testing::drainEvents();

  // Used for two tabs, so the trace names the tab in a failure. A failing ASSERT leaves only this
  // lambda, and the test goes on with the other tab.
  const auto expectPicture = [&](const char* tab) {
    SCOPED_TRACE(tab);
    auto* table = qobject_cast<ui::TableView*>(page.currentTable());
    ASSERT_NE(table, nullptr);
    // Row 0, column 1: "Patient" is the second column in both lists.
    QWidget* cell = table->cell(0, 1);
    ASSERT_NE(cell, nullptr);
    auto* picture = cell->findChild<ui::PatientAvatar*>();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 28);
    // The initials widget exists here because no photo is given for the patient; Eva Klein gives
    // "EK".
    ASSERT_NE(picture->shownInitials(), nullptr);
    EXPECT_EQ(picture->shownInitials()->initials(), "EK");
    const QList<QLabel*> labels = cell->findChildren<QLabel*>();
    // The cell may hold other labels, those of the avatar for example, so one of them has to be
    // the name.
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](QLabel* l) { return l->text() == "Eva Klein"; }));
  };
  expectPicture("billable");
  viewModel->selectTab(int(page.tabLabels().indexOf(QStringLiteral("Warten auf Geldeingang (1)"))));
  testing::drainEvents();
  expectPicture("waiting");
}

// A long list makes the cells of the rows near the view only; scrolling to
// its end brings the last invoice in, in its place.
TEST_F(InvoicePageTest, ALongListMakesOnlyTheRowsNearTheViewAndScrollsToItsLast) {
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, InvoicesPageAccess{false, false});
  viewModel->onOffice(office());
  QList<Invoice> invoices;
  const DateTime now = DateTime::now();
  // The invoices share patient and status, and the totals differ by one cent each, so rows can be
  // told apart.
  for (int i = 1; i <= 1500; ++i) {
    Invoice inv;
    inv.id = i;
    inv.patientId = 5;
    inv.status = QStringLiteral("issued");
    inv.totalCents = 1000 + i;
    // Newest first: the first invoice is the last row.
    inv.createdAt = now.addSeconds(-3600 * qint64(1500 - i));
    inv.publicInvoiceNumber = QStringLiteral("R2612-%1").arg(i);
    invoices << inv;
  }
  viewModel->onInvoices(invoices);
  viewModel->selectTab(int(page.tabLabels().indexOf(QStringLiteral("Warten auf Geldeingang (1500)"))));
  page.resize(1200, 800);
  page.show();
  testing::drainEvents();
  auto* table = qobject_cast<ui::TableView*>(page.currentTable());
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 1500);
  // Row 1499 is far below the visible part and must not have been built, although the table
  // already counts it among its rows.
  EXPECT_FALSE(table->isRowMade(1499));
  // The pattern is anchored at both ends and takes digits only, so names such as "invoice_filter"
  // are not counted. The limit of 200 leaves room for rows just outside the view but is far from
  // 1500.
  EXPECT_LT(page.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^invoice_\\d+$"))).size(), 200);
  QScrollArea* scroll = nullptr;
  // Climbs from the table through its parents to the first scroll area, the one that moves this
  // list.
  for (QWidget* w = table; w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QScrollArea*>(w);
  ASSERT_NE(scroll, nullptr);
  // The rows at the end are made in answer to scrolling, so the events have to run before the cell
  // can be found.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  testing::drainEvents();
  QWidget* last = page.findChild<QWidget*>(QStringLiteral("invoice_1"));
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isVisible());
  // Converts the cell's place to the coordinates of the viewport. Its whole rectangle must lie
  // inside: being visible to Qt would not be enough, as that also holds for widgets scrolled out
  // of view.
  const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << inViewport.y();
  EXPECT_EQ(table->cell(1499, 0), last);
}

// A waiting invoice whose reminder waits for release: its chip opens that
// mail, not the invoice; the picture behind the list follows the tab.
TEST_F(InvoicePageTest, AHeldMailChipOpensTheMailForRelease) {
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, InvoicesPageAccess{false, false});
  viewModel->onOffice(office());
  Invoice open;
  open.id = 8;
  open.patientId = 5;
  open.status = QStringLiteral("issued");
  open.createdAt = DateTime::now().addDays(-3);
  open.publicInvoiceNumber = QStringLiteral("R2612-57");
  Invoice plain = open;
  // The same invoice with another id and no mail of its own; it must not get a chip.
  plain.id = 9;
  SentEmail held;
  held.id = 44;
  held.templateIdentifier = QStringLiteral("invoice");
  held.status = QStringLiteral("pending");
  // The mail is tied to the invoice by the id in its metadata: mail 44 belongs to invoice 8.
  held.metadata = Json{{"invoice_id", 8}, {"hold_kind", "invoice"}};
  viewModel->onMessages({held});
  viewModel->onInvoices({open, plain});
  EXPECT_EQ(page.tabBackground()->watermarkAsset(), "assets/images/background/invoice.webp");
  // Both invoices count as waiting, so the label says 2. Changing the tab is also what swaps the
  // picture behind the list.
  viewModel->selectTab(int(page.tabLabels().indexOf(QStringLiteral("Warten auf Geldeingang (2)"))));
  EXPECT_EQ(page.tabBackground()->watermarkAsset(), "assets/images/background/waiting_for_money.webp");
  EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("held_mail_chip_9")), nullptr);
  QWidget* chip = page.findChild<QWidget*>(QStringLiteral("held_mail_chip_8"));
  ASSERT_NE(chip, nullptr);

  // The accessor returns the shared opener itself, so it can be assigned to. The old one is kept
  // and put back at the end, because the replacement refers to a local list.
  const shell::HeldMailOpener before = shell::heldMailOpener();
  QList<std::pair<qint64, PendingMailMode>> opened;
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened.append({id, mode}); };
  clickOn(chip);
  // The opener receives the mail's id 44 and not the invoice's 8, together with the approval mode.
  EXPECT_EQ(opened, (QList<std::pair<qint64, PendingMailMode>>{{44, PendingMailMode::approval}}));
  // Without the messages area the chip says where the mail waits.
  shell::heldMailOpener() = {};
  clickOn(chip);
  EXPECT_EQ(toasts_->shown.last(), "info:Die E-Mail liegt unter Nachrichten › Freigabe bereit.");
  shell::heldMailOpener() = before;
  // The second click went to the toast, so the list still holds the one entry from the first.
  EXPECT_EQ(opened.size(), 1);
}

// In a window of 1280 (the page beside the side menu) the waiting list's
// longest status chips keep their whole text.
TEST_F(InvoicePageTest, TheWaitingListsStatusChipsShowTheirWholeLabelAt1280) {
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, InvoicesPageAccess{false, false});
  // Leaves 1184 pixels for the page.
  page.resize(1280 - 96, 700);
  page.show();
  viewModel->onOffice(office());
  Invoice held;
  held.id = 8;
  held.patientId = 5;
  held.status = QStringLiteral("issued");
  held.createdAt = DateTime::now().addDays(-3);
  held.publicInvoiceNumber = QStringLiteral("R2612-57");
  SentEmail mail;
  mail.id = 44;
  mail.templateIdentifier = QStringLiteral("invoice");
  mail.status = QStringLiteral("pending");
  mail.metadata = Json{{"invoice_id", 8}, {"hold_kind", "invoice"}};
  viewModel->onMessages({mail});
  viewModel->onInvoices({held});
  viewModel->selectTab(int(page.tabLabels().indexOf(QStringLiteral("Warten auf Geldeingang (1)"))));
  // Several rounds, because a layout pass can post further events that the next round has to
  // handle before the widths are final.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  auto* chip = page.findChild<ui::Pill*>(QStringLiteral("held_mail_chip_8"));
  ASSERT_NE(chip, nullptr);
  ASSERT_EQ(chip->params().label, QStringLiteral("Wartet auf Freigabe"));
  // The size hint is the width the whole text needs; a narrower chip would cut it.
  EXPECT_GE(chip->width(), chip->sizeHint().width()) << "the chip is cut to " << chip->width();
  // Every label the column can show fits it as well: the last column ends
  // at the list's right end, its chip stands in its middle.
  const QWidget* list = page.findChild<ui::TableView*>();
  ASSERT_NE(list, nullptr);
  // The chip is centred in its column, so the distance from its middle to the list's right end is
  // half of the room. If the middle were 70 pixels from the end, a chip of up to 140 would fit.
  const int room =
      2 * (list->mapToGlobal(QPoint(list->width(), 0)).x() - chip->mapToGlobal(chip->rect().center()).x());
  // The other labels are measured on chips built just for that, so no invoice in the matching
  // state is needed.
  for (const QString& label : waitingStatusLabels()) {
    ui::PillParams p;
    p.label = label;
    EXPECT_LE(ui::Pill(p).sizeHint().width(), room) << label.toStdString();
  }
}

// The bank call log card of the payments area stands under the settings
// cards once that area registered it, and only where it builds one.
TEST_F(InvoicePageTest, TheSettingsTabCarriesTheBankCallLogCardOfItsSlot) {
  bool forAdmin = true;
  // The flag is captured by reference, so one registration serves both parts of the test: it
  // builds a card while the flag is true and returns null afterwards.
  shell::registerTabSlot(QStringLiteral("invoices.bankApiLog"), [&forAdmin](QWidget* parent) -> QWidget* {
    if (!forAdmin) return nullptr;
    auto* card = new QLabel(QStringLiteral("Bank-Protokoll"), parent);
    card->setObjectName(QStringLiteral("bank_api_log_card"));
    return card;
  });
  {
    InvoicesPage page(newViewModel(), InvoicesPageAccess{true, true});
    EXPECT_EQ(page.settingsPanel()->extraCard(), nullptr);  // no practice yet
    page.viewModel()->onOffice(office());
    ASSERT_NE(page.settingsPanel()->extraCard(), nullptr);
    EXPECT_EQ(page.settingsPanel()->extraCard()->objectName(), "bank_api_log_card");
    // The card has to sit inside the settings panel, whatever parent the builder was handed.
    EXPECT_TRUE(page.settingsPanel()->isAncestorOf(page.settingsPanel()->extraCard()));
  }
  forAdmin = false;
  {
    InvoicesPage page(newViewModel(), InvoicesPageAccess{true, true});
    page.viewModel()->onOffice(office());
    EXPECT_EQ(page.settingsPanel()->extraCard(), nullptr);  // no stand-in either
  }
  // The builder refers to a local variable of this test, so it must be gone before the test
  // returns.
  shell::registerTabSlot(QStringLiteral("invoices.bankApiLog"), {});
}

}  // namespace
}  // namespace tolvane::billing

namespace tolvane::billing {
namespace {

// Waits until the gate's text changes (the test changes it by hand).
QCoro::Task<void> exportUntil(ui::TextController* gate, QList<qint64>* handed, QList<Invoice> completed) {
  // QCoro tasks start running at the call, so the ids are noted before the first suspension and
  // the caller can read them at once. The gate and the list are pointers and must outlive the
  // task.
  for (const Invoice& i : completed) handed->append(i.id.value_or(0));
  co_await qCoro(gate, &ui::TextController::changed);
}

// A cancellation invoice stands red in the completed tab while the invoice it
// cancels had money paid in (it may still have to go back to the patient),
// teal when nothing was paid.
TEST_F(InvoicePageTest, ACancellationOfAPaidInvoiceStandsRedInTheCompletedTab) {
  // The map gives the cents received per invoice id. The last case books money to invoice 30,
  // which neither invoice of the pair is, so it must not colour the chip.
  struct Case {
    const char* name;
    QHash<qint64, qint64> received;
    QColor colour;
  };
  const QList<Case> cases = {
      {"the cancelled invoice was paid", {{20, 10000}}, overviewRed()},
      {"nothing was paid", {}, overviewTeal()},
      {"a payment to another invoice", {{30, 10000}}, overviewTeal()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvoiceViewModel* viewModel = newViewModel();
    InvoicesPage page(viewModel, InvoicesPageAccess{false, true});
    Invoice cancelled;
    cancelled.id = 20;
    cancelled.patientId = 5;
    cancelled.status = QStringLiteral("cancelled");
    cancelled.totalCents = 10000;
    cancelled.createdAt = DateTime::now().addDays(-20);
    // The pair is linked in both directions through the encoded notes: invoice 20 names 21 as the
    // one that cancels it, and 21 names 20 as the one it cancels. The rule needs the link to find
    // out whose payments to look at.
    InvoiceLinks back;
    back.cancelledByInvoiceId = 21;
    cancelled.notes = back.encode();
    Invoice storno = cancelled;
    storno.id = 21;
    storno.type = QStringLiteral("storno");
    storno.status = QStringLiteral("issued");
    storno.totalCents = -10000;
    storno.createdAt = DateTime::now().addDays(-2);
    InvoiceLinks forth;
    forth.cancelsInvoiceId = 20;
    storno.notes = forth.encode();
    viewModel->onInvoices({cancelled, storno});
    viewModel->setReceivedCents(c.received);
    // Selected by kind and not by label, so the lookup does not depend on the count in the
    // caption.
    viewModel->selectTab(int(viewModel->shownTabs().indexOf(TabKind::abgeschlossen)));
    page.show();
    testing::drainEvents();
    ASSERT_NE(page.findChild<QWidget*>(QStringLiteral("invoice_21")), nullptr) << page.tabLabels().join(",").toStdString();
    QList<ui::Pill*> chips;
    for (ui::Pill* pill : page.findChildren<ui::Pill*>())
      if (pill->params().label == QLatin1String("Stornorechnung")) chips << pill;
    // Exactly one chip may carry this label, so the colour read next surely belongs to the
    // cancellation.
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips.first()->params().chipColor.name(), c.colour.name());
    // The rule is asked directly as well, so a failure shows whether the colour went wrong in the
    // rule or on the way to the widget.
    const auto chip = statusChipOf(viewModel->stageContext(), storno, viewModel->now());
    ASSERT_TRUE(chip.has_value());
    EXPECT_EQ(chipColor(chip->tone).name(), c.colour.name());
  }
}

// The completed tab offers the exports the payments area registered, hands
// them the completed list and shows each one busy while it runs.
TEST_F(InvoicePageTest, TheCompletedTabsExportsRunOnceAtATimeOverTheCompletedList) {
  InvoiceViewModel* viewModel = newViewModel();
  InvoicesPage page(viewModel, InvoicesPageAccess{false, true});
  Invoice paid;
  paid.id = 9;
  paid.patientId = 5;
  paid.status = QStringLiteral("paid");
  paid.createdAt = DateTime::now().addDays(-3);
  // An issued invoice next to the paid one. It is not completed, so it must not be handed to the
  // export.
  Invoice open = paid;
  open.id = 8;
  open.status = QStringLiteral("issued");
  viewModel->onInvoices({paid, open});
  viewModel->selectTab(int(page.tabLabels().indexOf(QStringLiteral("Abgeschlossen (1)"))));
  auto* pdf = page.findChild<QPushButton*>(QStringLiteral("invoice_pdf_export"));
  auto* datev = page.findChild<QPushButton*>(QStringLiteral("invoice_datev_export"));
  ASSERT_NE(pdf, nullptr);
  ASSERT_NE(datev, nullptr);
  EXPECT_TRUE(pdf->isHidden()) << "nobody offers the export yet";

  ui::TextController gate;
  QList<qint64> handed;
  int runs = 0;
  std::function<void()> exported;
  shell::registerInvoiceExporter(shell::InvoiceExportKind::pdfZip,
                                 [&](QWidget*, QList<Invoice> completed, std::function<void()> marked) {
                                   ++runs;
                                   exported = std::move(marked);
                                   return exportUntil(&gate, &handed, std::move(completed));
                                 });
  // Leaving the tab and coming back lets the buttons take notice of the exporter registered in the
  // meantime.
  viewModel->selectTab(0);
  viewModel->selectTab(int(page.tabLabels().indexOf(QStringLiteral("Abgeschlossen (1)"))));
  EXPECT_FALSE(pdf->isHidden());
  // The offer is made per kind: registering the PDF export does not bring out the other button.
  EXPECT_TRUE(datev->isHidden());
  EXPECT_EQ(pdf->text(), "PDF-Export");
  pdf->click();
  // The exporter has run up to its wait on the gate within the click, so the ids are there
  // already, and the button stays busy until the gate changes.
  EXPECT_EQ(handed, QList<qint64>{9});
  EXPECT_EQ(pdf->text(), "Packt...");
  EXPECT_FALSE(pdf->isEnabled());
  // The first run is still waiting, so this call must return without reaching the exporter;
  // otherwise it would wait for the gate as well.
  testing::await(viewModel->exportCompleted(shell::InvoiceExportKind::pdfZip));  // a second one ends at once
  EXPECT_EQ(runs, 1);
  // Changing the text emits the signal the export waits for and lets it finish.
  gate.setText(QStringLiteral("fertig"));
  testing::drainEvents();
  EXPECT_EQ(pdf->text(), "PDF-Export");
  EXPECT_TRUE(pdf->isEnabled());

  // The run marked its invoices as exported: the hidden list's filter tells
  // where they went, until the exported ones are shown again.
  auto* filter = page.findChild<QPushButton*>(QStringLiteral("invoice_filter"));
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(ui::FeatureHint::of(filter), nullptr);
  EXPECT_FALSE(ui::FeatureHint::of(filter)->isEnabled());
  // An empty function would throw when called, so its presence is checked first.
  ASSERT_TRUE(exported);
  // Reports the run's invoices as marked, which switches the hint on while exported invoices are
  // hidden.
  exported();
  EXPECT_TRUE(viewModel->state().showExportedFilterHint);
  EXPECT_TRUE(ui::FeatureHint::of(filter)->isEnabled());
  EXPECT_EQ(ui::FeatureHint::of(filter)->setup().id, "invoice_exported_filter");
  viewModel->setShowExportedInvoices(true);
  EXPECT_FALSE(viewModel->state().showExportedFilterHint);
  EXPECT_FALSE(ui::FeatureHint::of(filter)->isEnabled());
  exported();  // with the exported ones shown nothing is hidden
  EXPECT_FALSE(viewModel->state().showExportedFilterHint);
  // Hides the exported ones again so that the next report can raise the hint, which is then put
  // away by hand instead of by the filter.
  viewModel->setShowExportedInvoices(false);
  exported();
  viewModel->dismissExportedFilterHint();
  EXPECT_FALSE(viewModel->state().showExportedFilterHint);
  // Removes the exporter, whose lambda refers to the gate, the counter and the lists of this test.
  shell::registerInvoiceExporter(shell::InvoiceExportKind::pdfZip, {});
}

}  // namespace
}  // namespace tolvane::billing
