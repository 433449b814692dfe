/*
 * Checks the invoice overview from its plain rules up to its state holder. The first tests give
 * hand-built prescriptions, invoices and messages to free functions that choose tabs, lists,
 * status chips and sums, with a fixed time where age matters. The later ones push the same kind of
 * data into InvoiceViewModel through its on... methods and read back lists, badges, notices and
 * the seen marks it writes into a local database. A fake backend records what is sent and can be
 * made to fail. Marks are written on leaving a tab or the page, so the data has to be in before
 * that.
 */
#include "billing/overview/InvoiceViewModel.h"
#include "billing/overview/InvoiceOverviewRules.h"
#include "billing/page/InvoicesPage.h"
#include "overview_fixture.h"

#include "../../data/tests/RepositoryFixture.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "db/AppDatabase.h"
#include "data/sync/SyncSession.h"
#include "db/InvoiceSeenStateStore.h"
#include "shell/scaffold/MainScaffold.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include "data/client/FunctionsClient.h"

#include <gtest/gtest.h>

namespace tolvane::billing {
namespace {

using TabKind = InvoiceTabKind;

// A fixed "now": Monday 15 June 2026, 10:00 local time.
DateTime kOverviewNow() { return DateTime::local(2026, 6, 15, 10, 0); }

// Completed and one unit unless a case says otherwise, and 45 minutes long, so an appointment that
// starts at the fixed now is not over yet.
Appointment overviewAppointment(const DateTime& start, const QString& status = QStringLiteral("completed"), int units = 1) {
  Appointment a;
  a.start = start;
  a.end = start.addSeconds(45 * 60);
  a.status = status;
  a.units = units;
  return a;
}

// Privately insured by default, so the rule for statutory billing leaves it alone. The patient id
// is 100 + id, which keeps it apart from the prescription id. `edit` runs last and can therefore
// override any default set here; an empty `prescribed` means that no number of appointments was
// ordered.
Shared<PrescriptionWithDetails> overviewPrescription(qint64 id, std::optional<qint64> prescribed,
                                             QList<Appointment> appointments,
                                             const std::function<void(Prescription&)>& edit = {}) {
  auto p = std::make_shared<PrescriptionWithDetails>();
  p->prescription.edit().id = id;
  p->prescription.edit().patientId = 100 + id;
  p->prescription.edit().numberOfAppointments = prescribed;
  p->prescription.edit().insuredType = QStringLiteral("private");
  p->prescription.edit().createdAt = kOverviewNow().addDays(-400);
  p->appointments = std::move(appointments);
  if (edit) edit(p->prescription.edit());
  return p;
}

// The last of n appointments starts 7 * (n - 1) days after `first`. Six from 60 days ago end 25
// days ago; six from 35 days ago have their last one starting exactly now.
QList<Appointment> weekly(const DateTime& first, int count) {
  QList<Appointment> list;
  for (int i = 0; i < count; ++i) list << overviewAppointment(first.addDays(7 * i));
  return list;
}

// Created and issued at the same moment, so a due date comes out the same from either. The number
// follows the id: id 1 gives R2606-1, which the search tests type in.
Invoice overviewInvoice(qint64 id, const QString& status, const DateTime& created, qint64 total = 10000) {
  Invoice i;
  i.id = id;
  i.patientId = 7;
  i.status = status;
  i.createdAt = created;
  i.issuedAt = created;
  i.totalCents = total;
  i.publicInvoiceNumber = QStringLiteral("R2606-%1").arg(id);
  return i;
}

// sentAt is filled even when the status is pending, so a rule that looked at the date alone would
// take a held message for a sent one. A provider of "letter" makes it post instead of mail.
SentEmail overviewMessage(qint64 id, const QString& kind, const DateTime& at, const QString& status = QStringLiteral("sent"),
                  const QString& provider = QStringLiteral("resend")) {
  SentEmail m;
  m.id = id;
  m.templateIdentifier = kind;
  m.createdAt = at;
  m.sentAt = at;
  m.status = status;
  m.provider = provider;
  return m;
}

// ---- tabs ----

TEST(InvoiceTabs, WhichTabsAPersonSees) {
  struct Case {
    const char* name;
    TabConditions c;
    QList<TabKind> tabs;
  };
  // gkvEnabled is left empty here, and empty counts as on: the first case and the one that sets it
  // to true expect the same tabs.
  TabConditions all;
  all.gkvBundlePreview = true;
  all.officeSettings = true;
  // Each case starts from a fresh copy of `all`, so it differs from the first one by a single
  // condition.
  auto with = [&](auto edit) {
    TabConditions c = all;
    edit(c);
    return c;
  };
  const QList<Case> cases = {
      {"everything on", all,
       {TabKind::abrechenbar, TabKind::buendelung, TabKind::warten, TabKind::abgeschlossen, TabKind::kontoeingaenge, TabKind::einstellungen}},
      {"statutory billing off", with([](TabConditions& c) { c.gkvEnabled = false; }),
       {TabKind::abrechenbar, TabKind::warten, TabKind::abgeschlossen, TabKind::kontoeingaenge, TabKind::einstellungen}},
      {"statutory billing explicitly on", with([](TabConditions& c) { c.gkvEnabled = true; }),
       {TabKind::abrechenbar, TabKind::buendelung, TabKind::warten, TabKind::abgeschlossen, TabKind::kontoeingaenge, TabKind::einstellungen}},
      {"without the right to the practice's settings", with([](TabConditions& c) { c.officeSettings = false; }),
       {TabKind::abrechenbar, TabKind::buendelung, TabKind::warten, TabKind::abgeschlossen, TabKind::kontoeingaenge}},
      {"no bundle preview", with([](TabConditions& c) { c.gkvBundlePreview = false; }),
       {TabKind::abrechenbar, TabKind::warten, TabKind::abgeschlossen, TabKind::kontoeingaenge, TabKind::einstellungen}},
      {"portrait", with([](TabConditions& c) { c.portrait = true; }),
       {TabKind::abrechenbar, TabKind::buendelung, TabKind::warten, TabKind::abgeschlossen, TabKind::kontoeingaenge}},
      {"bank connection hidden", with([](TabConditions& c) { c.hideBankConnection = true; }),
       {TabKind::abrechenbar, TabKind::buendelung, TabKind::warten, TabKind::abgeschlossen, TabKind::einstellungen}},
  };
  for (const Case& c : cases) EXPECT_EQ(shownInvoiceTabs(c.c), c.tabs) << c.name;
}

TEST(InvoiceTabs, APositionOutsideTheListIsTheBillableTab) {
  const QList<TabKind> tabs{TabKind::abrechenbar, TabKind::warten, TabKind::abgeschlossen};
  // The list gets shorter when a condition changes, so a position from a longer list can point
  // past the end; in a list of three, 3 is the first such position. An empty list gives the
  // billable tab too, so the answer does not prove that this tab is shown.
  EXPECT_EQ(tabKindAt(tabs, -1), TabKind::abrechenbar);
  EXPECT_EQ(tabKindAt(tabs, 3), TabKind::abrechenbar);
  EXPECT_EQ(tabKindAt(tabs, 1), TabKind::warten);
  EXPECT_EQ(tabKindAt({}, 0), TabKind::abrechenbar);
}

// ---- billable prescriptions ----

TEST(BillablePrescriptions, CompleteStaleAndNeverListed) {
  const DateTime now = kOverviewNow();
  // 122 days before now. Two weekly appointments from here end 115 days before now, and that is
  // still idle long enough; the case with its last appointment 60 days ago is not.
  const DateTime fourMonthsAgo = now.addDays(-122);
  struct Case {
    const char* name;
    Shared<PrescriptionWithDetails> p;
    // Empty means no reminder was sent, and then the map of reminders gets no entry.
    std::optional<qint64> reminderDaysAgo;
    bool listed;
    std::optional<BillableReason> reason;
  };
  // A prescription gets onto the list when its prescribed appointments are all over, or when units
  // are left, it has long been idle and either the patient confirmed the end or a reminder is at
  // least 14 days old. Marking by hand needs neither. Case 7 shows that a confirmation does not
  // replace the idle time, and case 8 that even a complete one drops off when its last appointment
  // is 400 days back.
  const QList<Case> cases = {
      {"six of six, all over", overviewPrescription(1, 6, weekly(now.addDays(-60), 6)), {}, true, BillableReason::complete},
      {"one appointment still ahead", overviewPrescription(2, 6, weekly(now.addDays(-35), 6)), {}, false, {}},
      {"cancelled ones do not count",
       overviewPrescription(3, 2,
                    {overviewAppointment(now.addDays(-20)), overviewAppointment(now.addDays(-10)),
                     overviewAppointment(now.addDays(5), QStringLiteral("canceledByPatient"))}),
       {},
       true,
       BillableReason::complete},
      {"units left, idle four months, confirmed",
       overviewPrescription(4, 10, weekly(fourMonthsAgo, 2),
                    [&](Prescription& p) { p.noMoreAppointmentsConfirmedAt = now.addDays(-3); }),
       {},
       true,
       BillableReason::patientRequest},
      {"units left, reminded 14 days ago", overviewPrescription(5, 10, weekly(fourMonthsAgo, 2)), 14, true,
       BillableReason::stale},
      {"units left, reminded 13 days ago", overviewPrescription(6, 10, weekly(fourMonthsAgo, 2)), 13, false, {}},
      {"units left, idle two months, confirmed",
       overviewPrescription(7, 10, weekly(now.addDays(-60), 1),
                    [&](Prescription& p) { p.noMoreAppointmentsConfirmedAt = now; }),
       {},
       false,
       {}},
      {"complete but idle 13 months", overviewPrescription(8, 1, {overviewAppointment(now.addDays(-400))}), {}, false, {}},
      {"statutory while statutory billing is on",
       overviewPrescription(9, 1, {overviewAppointment(now.addDays(-5))}, [](Prescription& p) { p.insuredType = "law"; }),
       {},
       false,
       {}},
      {"closed without invoice",
       overviewPrescription(10, 1, {overviewAppointment(now.addDays(-5))}, [&](Prescription& p) { p.billingClosedAt = now; }),
       {},
       false,
       {}},
      {"marked billable by hand", overviewPrescription(11, 10, {overviewAppointment(now.addDays(-5))},
                                               [](Prescription& p) { p.manuallyBillable = true; }),
       {}, true, BillableReason::manual},
      {"orphan marked by hand", overviewPrescription(12, {}, {overviewAppointment(now.addDays(-5))},
                                             [](Prescription& p) {
                                               p.manuallyBillable = true;
                                               // Blanks and a capital letter on purpose: the type
                                               // has to be recognised as orphan in spite of them.
                                               p.type = QStringLiteral(" Orphan ");
                                             }),
       {}, true, BillableReason::manualOrphan},
      {"orphan reminded", overviewPrescription(13, {}, weekly(fourMonthsAgo, 1), [](Prescription& p) { p.type = "orphan"; }),
       20, true, BillableReason::staleOrphan},
      {"no counted appointment",
       overviewPrescription(14, 1, {overviewAppointment(now.addDays(-5), QStringLiteral("canceledByOffice"))}), {}, false, {}},
  };
  for (const Case& c : cases) {
    QHash<qint64, DateTime> reminders;
    // Keyed by prescription id. A reminder 14 days old is enough, one 13 days old is not, which
    // separates cases 5 and 6.
    if (c.reminderDaysAgo) reminders.insert(*c.p->prescription->id, now.addDays(-int(*c.reminderDaysAgo)));
    // The empty set says that nothing is invoiced yet. Without an office, statutory billing counts
    // as on, which keeps case 9 off the list.
    const BillableResult r = classifyBillable(PrescriptionItems({c.p}), {}, reminders, std::nullopt, now);
    ASSERT_EQ(r.listed.size(), c.listed ? 1 : 0) << c.name;
    // The cases that are not listed have no reason, so *c.reason would read an empty optional.
    if (c.listed)
      EXPECT_EQ(billableReasonOf(*c.p, r.staleIds, r.patientConfirmedIds), *c.reason) << c.name;
  }
}

TEST(BillablePrescriptions, StatutoryOnesAreListedOnlyWithStatutoryBillingOffAndInvoicedOnesNever) {
  const auto law = overviewPrescription(1, 1, {overviewAppointment(kOverviewNow().addDays(-5))}, [](Prescription& p) { p.insuredType = "law"; });
  Office off;
  // Has to be set to false: the office `on` below leaves the field empty and that counts as on.
  off.gkvEnabled = false;
  EXPECT_EQ(classifyBillable(PrescriptionItems({law}), {}, {}, off, kOverviewNow()).listed.size(), 1);
  Office on;
  EXPECT_EQ(classifyBillable(PrescriptionItems({law}), {}, {}, on, kOverviewNow()).listed.size(), 0);
  // Same prescription and same office as in the listed case above; the invoiced id 1 alone takes
  // it off.
  EXPECT_EQ(classifyBillable(PrescriptionItems({law}), {1}, {}, off, kOverviewNow()).listed.size(), 0);
}

TEST(BillablePrescriptions, ReasonsShowTheirLabelColourAndCount) {
  EXPECT_EQ(billableReasonLabel(BillableReason::stale), "Rezeptleiche");
  EXPECT_EQ(billableReasonColor(BillableReason::staleOrphan), QColor(0, 142, 168));
  EXPECT_EQ(billableReasonColor(BillableReason::patientRequest), QColor(49, 136, 67));
  // The flag marks more appointments than prescribed: 12 of 10 sets it, 10 of 10 does not. Without
  // a prescribed number there is nothing to compare with, so a dash stands in for the count.
  EXPECT_EQ(appointmentCountText(10, 12), (CountText{true, "12 von 10"}));
  EXPECT_EQ(appointmentCountText(10, 10), (CountText{false, "10 von 10"}));
  EXPECT_EQ(appointmentCountText(std::nullopt, 3), (CountText{false, "-"}));
}

// ---- waiting and completed ----

TEST(InvoiceLists, AnOldUnpaidInvoiceStaysWaitingAndIsNeverCompleted) {
  // 330 and 395 days lie on either side of the age limit. Passing it marks an invoice as old
  // within the waiting list and does not move it to the completed ones.
  const Invoice elevenMonths = overviewInvoice(1, "issued", kOverviewNow().addDays(-330));
  const Invoice thirteenMonths = overviewInvoice(2, "issued", kOverviewNow().addDays(-395));
  EXPECT_TRUE(isWaitingForPayment(elevenMonths));
  EXPECT_FALSE(isOldWaitingInvoice(elevenMonths, kOverviewNow()));
  EXPECT_TRUE(isWaitingForPayment(thirteenMonths));
  EXPECT_TRUE(isOldWaitingInvoice(thirteenMonths, kOverviewNow()));
  EXPECT_FALSE(isCompletedInvoice(thirteenMonths));
  EXPECT_TRUE(isCompletedInvoice(overviewInvoice(3, "paid", kOverviewNow())));
  EXPECT_TRUE(isCompletedInvoice(overviewInvoice(4, "cancelled", kOverviewNow())));
  Invoice storno = overviewInvoice(5, "issued", kOverviewNow());
  // The type outweighs the status: although still "issued", a storno is completed and waits for no
  // payment.
  storno.type = QStringLiteral("storno");
  EXPECT_TRUE(isCompletedInvoice(storno));
  EXPECT_FALSE(isWaitingForPayment(storno));
  // A draft is in neither list, so the two checks are not opposites and one cannot replace the
  // other.
  EXPECT_FALSE(isWaitingForPayment(overviewInvoice(6, "draft", kOverviewNow())));
  EXPECT_FALSE(isCompletedInvoice(overviewInvoice(6, "draft", kOverviewNow())));
}

// ---- messages ----

TEST(InvoiceMessages, HeldRemindersAndWaitingLettersAreNotSentMarkedLettersAre) {
  const DateTime t = kOverviewNow().addDays(-2);
  auto forInvoice = [](SentEmail m, qint64 invoiceId) {
    m.metadata = Json{{"invoice_id", invoiceId}};
    return m;
  };
  // Tied to a prescription instead of an invoice. It is pending and its sentAt is emptied, yet it
  // is expected at t, which can only come from createdAt; pending does not keep it out as it does
  // a payment reminder.
  SentEmail openReminder = overviewMessage(5, "open_appointments_reminder", t, "pending");
  openReminder.prescriptionId = 40;
  openReminder.sentAt.reset();
  // Here the invoice id is text. It has to end up under the number 12, the same key as the numeric
  // ids.
  SentEmail textId = overviewMessage(6, "invoice_dunning", t);
  textId.metadata = Json{{"invoice_id", "12"}};
  // For invoice 12 the later reminder comes first in the list and is spelled with capitals and a
  // trailing blank. Neither the order nor the spelling may decide, so t plus one day wins over t.
  const MessageDigest d = digestMessages({
      forInvoice(overviewMessage(1, "invoice_reminder", t, "pending"), 10),
      forInvoice(overviewMessage(2, "invoice_reminder", t, "pending", "letter"), 11),
      forInvoice(overviewMessage(7, "invoice_reminder", t, "sent", "letter"), 13),
      forInvoice(overviewMessage(3, "Invoice_Reminder ", t.addDays(1)), 12),
      forInvoice(overviewMessage(4, "invoice_reminder", t), 12),
      openReminder,
      textId,
  });
  EXPECT_FALSE(d.lastPaymentReminderAt.contains(10));
  // The value is the id of the message, here 1, not that of the invoice, because this is the mail
  // to open.
  EXPECT_EQ(d.heldMessageByInvoice.value(10), 1);
  EXPECT_FALSE(d.lastPaymentReminderAt.contains(11));  // its letter still waits to be posted
  EXPECT_FALSE(d.heldMessageByInvoice.contains(11));
  EXPECT_TRUE(d.lastPaymentReminderAt.contains(13));
  EXPECT_EQ(d.lastPaymentReminderAt.value(12), t.addDays(1));
  EXPECT_EQ(d.lastOpenAppointmentsReminderAt.value(40), t);
  EXPECT_EQ(d.lastDunningAt.value(12), t);
}

// The invoice's own mail waits for release as much as a reminder does; of
// two held for one invoice the later one is opened.
TEST(InvoiceMessages, EveryHeldMailAboutAnInvoiceIsItsHeldMessage) {
  const DateTime t = kOverviewNow().addDays(-2);
  // `day` shifts the date independently of the id, so that the two can disagree about which mail
  // is the later one.
  auto held = [&](qint64 id, const char* kind, const char* holdKind, qint64 invoiceId, int day) {
    SentEmail m = overviewMessage(id, kind, t.addDays(day), "pending");
    m.metadata = Json{{"invoice_id", invoiceId}, {"hold_kind", holdKind}};
    return m;
  };
  // Keeps its hold_kind after the release, so the status has to decide whether it is still held.
  SentEmail released = held(4, "invoice", "invoice", 22, 0);
  released.status = QStringLiteral("sent");
  // Message 3 has the higher id but the earlier date, so invoice 21 keeps message 2.
  const MessageDigest d = digestMessages({held(1, "invoice", "invoice", 20, 0), held(2, "invoice_dunning", "dunning", 21, 1),
                                          held(3, "invoice", "invoice", 21, 0), released});
  // Compared as a whole map, so an entry for the released mail of invoice 22 would fail here as
  // well.
  EXPECT_EQ(d.heldMessageByInvoice, (QHash<qint64, qint64>{{20, 1}, {21, 2}}));
}

// ---- payment stages ----

struct StageCase {
  const char* name;
  // Gets the context and the invoice to change, so a case states just what differs from an open
  // invoice over 10000 cents.
  std::function<void(PaymentStageContext&, Invoice&)> edit;
  // Empty when the invoice shows no chip, as a paid one does.
  std::optional<QString> chip;
};

TEST(PaymentStages, TheChipOfAnOpenInvoice) {
  const DateTime now = kOverviewNow();
  auto connected = [&](PaymentStageContext& c) {
    Office o;
    o.autoSendDunning = true;
    o.bankConnectionStatus = QStringLiteral("connected");
    c.office = o;
  };
  // Money alone does not make an invoice paid: with 10000 of 10000 cents received the status is
  // still issued and the chip stays "Offen", while 10001 is already "Überzahlt".
  const QList<StageCase> cases = {
      {"issued", [](auto&, auto&) {}, "Offen"},
      {"paid in full", [](auto& c, auto&) { c.receivedCentsByInvoice.insert(1, 10000); }, "Offen"},
      {"one cent more", [](auto& c, auto&) { c.receivedCentsByInvoice.insert(1, 10001); }, "Überzahlt"},
      {"part paid", [](auto& c, auto&) { c.receivedCentsByInvoice.insert(1, 4000); }, "Teilzahlung"},
      {"reminder 14 days, bank fetched 25 h ago",
       [&](auto& c, auto&) {
         connected(c);
         c.messages.lastPaymentReminderAt.insert(1, now.addDays(-14));
         // 25 and 23 hours lie on either side of the age up to which the bank data count as
         // current. Older data could miss a payment, so the dunning is suspended.
         c.bank.lastFetchedAt = now.addSeconds(-25 * 3600);
       },
       "Mahnung ausgesetzt"},
      {"reminder 14 days, bank fetched 23 h ago",
       [&](auto& c, auto&) {
         connected(c);
         c.messages.lastPaymentReminderAt.insert(1, now.addDays(-14));
         c.bank.lastFetchedAt = now.addSeconds(-23 * 3600);
       },
       "Erinnerung gesendet"},
      {"reminder 14 days, no bank fetch at all",
       [&](auto& c, auto&) {
         connected(c);
         // lastFetchedAt stays empty, and bank data that were never fetched count like outdated
         // ones.
         c.messages.lastPaymentReminderAt.insert(1, now.addDays(-14));
       },
       "Mahnung ausgesetzt"},
      {"reminder 13 days, no bank fetch",
       [&](auto& c, auto&) {
         connected(c);
         // One day short of the 14 after which a dunning is due, so there is nothing to suspend
         // yet even without a bank fetch.
         c.messages.lastPaymentReminderAt.insert(1, now.addDays(-13));
       },
       "Erinnerung gesendet"},
      {"dunning 10 days ago", [&](auto& c, auto&) { c.messages.lastDunningAt.insert(1, now.addDays(-10)); },
       "Mahnung gesendet"},
      {"dunning 30 days ago", [&](auto& c, auto&) { c.messages.lastDunningAt.insert(1, now.addDays(-30)); },
       "Überfällig"},
      {"held mail", [](auto& c, auto&) { c.messages.heldMessageByInvoice.insert(1, 99); }, "Wartet auf Freigabe"},
      {"paid", [](auto&, Invoice& i) { i.status = QStringLiteral("paid"); }, std::nullopt},
  };
  for (const StageCase& c : cases) {
    PaymentStageContext ctx;
    // The id has to be 1, because the cases enter their payments and messages under that key.
    Invoice i = overviewInvoice(1, "issued", now.addDays(-20));
    c.edit(ctx, i);
    const auto chip = statusChipOf(ctx, i, now);
    // The chip is turned into its label first, so that a missing chip can be compared with an
    // empty expectation.
    EXPECT_EQ(chip ? std::optional<QString>(chip->label) : std::nullopt, c.chip) << c.name;
  }
}

TEST(PaymentStages, TheNextActionFollowsReminderAndDunning) {
  const DateTime now = kOverviewNow();
  PaymentStageContext c;
  Office o;
  o.paymentReminderAfterDays = 21;
  c.office = o;
  // Issued 30 days ago with 21 days until the reminder: -30 + 21 puts the due date 9 days back.
  const Invoice i = overviewInvoice(1, "issued", now.addDays(-30));
  EXPECT_EQ(plainDueDate(c, i), now.addDays(-9));
  EXPECT_EQ(nextAction(c, i), now.addDays(-9));
  c.receivedCentsByInvoice.insert(1, 10000);
  EXPECT_EQ(nextAction(c, i), now.addDays(-9));  // paid in full still has its due date
  c.receivedCentsByInvoice.insert(1, 10001);
  // One cent too much and nothing is left to demand, so there is no next step.
  EXPECT_EQ(nextAction(c, i), std::nullopt);
  // Without this the overpayment would go on hiding the stages checked below.
  c.receivedCentsByInvoice.clear();
  c.messages.lastPaymentReminderAt.insert(1, now.addDays(-1));
  // The reminder takes over from the due date: sent yesterday, with the default of 14 days, -1 +
  // 14 = 13.
  EXPECT_EQ(nextAction(c, i), now.addDays(13));
  c.messages.lastDunningAt.insert(1, now.addDays(-1));
  // The reminder is still in the map, but the dunning outranks it and brings its own default of 30
  // days: -1 + 30 = 29.
  EXPECT_EQ(nextAction(c, i), now.addDays(29));
}

TEST(PaymentStages, ChipExplanations) {
  EXPECT_EQ(invoiceStatusExplanation("Bezahlt"), QString("Die Rechnung wurde vollständig bezahlt."));
  EXPECT_EQ(invoiceStatusExplanation("Überfällig"),
            QString("Die Zahlungsfrist der Mahnung ist verstrichen — weitere Schritte sind nötig."));
  // The label is looked up exactly as written, so a small first letter finds nothing.
  EXPECT_EQ(invoiceStatusExplanation("bezahlt"), std::nullopt);
  EXPECT_EQ(invoiceStatusExplanation("Irgendwas"), std::nullopt);
}

// ---- search, sort, seen ids, fees ----

TEST(InvoiceSearch, AmountsMatchWithAndWithoutThousandsDots) {
  // 123456 cents are 1234,56 €. The texts to search hold the amount in both spellings, so the
  // query does not have to be rewritten.
  const QStringList fields = amountSearchTexts(123456);
  EXPECT_TRUE(matchesSearch(fields, normalizedQuery(" 1234,56 ")));
  EXPECT_TRUE(matchesSearch(fields, normalizedQuery("1.234,56")));
  EXPECT_FALSE(matchesSearch(fields, normalizedQuery("1234,57")));
  // A query of blanks becomes empty and matches even a row that has no text to search.
  EXPECT_TRUE(matchesSearch({}, normalizedQuery("   ")));
  EXPECT_TRUE(matchesSearch({QStringLiteral("Anna Müller")}, normalizedQuery("MÜLL")));
}

TEST(InvoiceSort, MissingKeysComeLastAscending) {
  // A missing date counts as the greater one and two missing dates as equal, so that swapping the
  // arguments gives matching answers and the order stays well defined for sorting.
  EXPECT_EQ(compareDates(std::nullopt, kOverviewNow()), 1);
  EXPECT_EQ(compareDates(kOverviewNow(), std::nullopt), -1);
  EXPECT_EQ(compareDates(std::nullopt, std::nullopt), 0);
  EXPECT_EQ(compareDates(kOverviewNow(), kOverviewNow().addDays(1)), -1);
}

TEST(InvoiceSeenIds, DistinctAscendingWithoutMissingIds) {
  // The missing id is dropped, the second 12 is merged with the first, and the rest is sorted.
  EXPECT_EQ(normalizeIdSet({12, 5, 12, std::nullopt}), (QList<qint64>{5, 12}));
  EXPECT_EQ(normalizeIdSet({}), QList<qint64>{});
}

TEST(DunningFees, TheLiveStepsOfOneInvoice) {
  // The values are invoice id, level, fee in cents and the deleted flag. Two live steps of the
  // same level both count, so invoice 1 comes to 0 + 500 + 500 = 1000; the deleted 500 and the 700
  // of invoice 2 stay out.
  const QList<DunningStep> steps = {
      {1, 1, 0, false}, {1, 2, 500, false}, {1, 2, 500, false}, {1, 2, 500, true}, {2, 2, 700, false}};
  EXPECT_EQ(sumDunningFeeCents(steps, 1), 1000);
  EXPECT_EQ(sumDunningFeeCents(steps, 3), 0);
}

// ---- the state holder ----

class InvoiceViewModelTest : public ::testing::Test {
 protected:
  // The database is opened before the seen store is used on it, and the toast service is
  // registered before the model receives the locator.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    database_ = std::make_unique<db::AppDatabase>(testing::repositorySchema());
    database_->open(dir_.filePath(QStringLiteral("app.db")), testing::kTestKey);
    seen_ = std::make_unique<db::InvoiceSeenStateStore>(*database_);
    toasts_ = std::make_shared<fixture::RecordingToasts>();
    locator_.registerSingleton<ui::ToastService>(toasts_);
    // The clock returns the fixed time, so ages and stamps can be compared exactly.
    viewModel_ = std::make_unique<InvoiceViewModel>(locator_, InvoiceViewModel::Deps{seen_.get(), &backend_, [] { return kOverviewNow(); }, {}});
    // The tests select tabs by these positions: 0 billable, 1 statutory runs, 2 waiting, 3
    // completed, 4 settings. Changing the order changes what each selectTab call leaves.
    viewModel_->setShownTabs({TabKind::abrechenbar, TabKind::gkv, TabKind::warten, TabKind::abgeschlossen, TabKind::einstellungen});
  }
  // Counts rows in the table itself. A row stands for a bucket, not for an id: leaving the
  // billable tab adds two rows with a single prescription listed, and the paid invoices 5 and 12
  // share one.
  qint64 seenRows() {
    return std::get<qint64>(
        database_->database().query(QStringLiteral("SELECT count(*) FROM invoice_seen_state"))[0].at(0));
  }
  // Puts something new into each list: prescription 1 to bill, invoice 8 waiting, invoices 12 and
  // 5 completed. The marks expected in the tests below are these ids.
  void fill() {
    viewModel_->onPrescriptions(PrescriptionItems({overviewPrescription(1, 1, {overviewAppointment(kOverviewNow().addDays(-3))})}));
    viewModel_->onInvoices({overviewInvoice(12, "paid", kOverviewNow().addDays(-5)), overviewInvoice(5, "paid", kOverviewNow().addDays(-6)),
                        overviewInvoice(8, "issued", kOverviewNow().addDays(-2))});
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::AppDatabase> database_;
  // Works on database_ and is declared after it, so it is destroyed first.
  std::unique_ptr<db::InvoiceSeenStateStore> seen_;
  std::shared_ptr<fixture::RecordingToasts> toasts_;
  ServiceLocator locator_;
  fixture::FakeBackend backend_;
  // Declared last and so destroyed first, because it holds plain pointers to seen_ and backend_.
  std::unique_ptr<InvoiceViewModel> viewModel_;
};

TEST_F(InvoiceViewModelTest, LeavingATabMarksOnlyItsOwnBucket) {
  fill();
  EXPECT_EQ(viewModel_->badgeOf(TabKind::abgeschlossen), 2);
  viewModel_->selectTab(0);  // already selected: nothing
  EXPECT_EQ(seenRows(), 0);
  viewModel_->selectTab(1);  // leaves the billable tab: both billable buckets
  EXPECT_EQ(seen_->state().abrechenbarCompleted, (QSet<qint64>{1}));
  EXPECT_EQ(seenRows(), 2);
  viewModel_->selectTab(3);  // leaves the statutory runs tab: nothing
  EXPECT_EQ(seenRows(), 2);
  viewModel_->selectTab(2);  // leaves the completed tab
  EXPECT_EQ(seen_->state().completedPaidInvoices, (QSet<qint64>{5, 12}));
  EXPECT_TRUE(seen_->state().waitingForPaymentOpenInvoices.isEmpty());
  // With nothing new left the badge is gone, not 0.
  EXPECT_EQ(viewModel_->badgeOf(TabKind::abgeschlossen), std::nullopt);
  // The waiting tab has been entered but not left, so invoice 8 still counts as new.
  EXPECT_EQ(viewModel_->badgeOf(TabKind::warten), 1);
}

TEST_F(InvoiceViewModelTest, CoveringThePageMarksEveryTabAndComingBackDoesNothing) {
  fill();
  // Tells the model that its own page is on top; the next change to another route is then a leave.
  viewModel_->onTopRouteChanged(QStringLiteral("InvoiceRoute"));
  EXPECT_EQ(seenRows(), 0);
  viewModel_->onTopRouteChanged(QStringLiteral("PatientDetailRoute"));
  // Leaving the page writes the four buckets at once, whichever tab is selected: two billable
  // ones, waiting and completed.
  EXPECT_EQ(seenRows(), 4);
  EXPECT_EQ(seen_->state().waitingForPaymentOpenInvoices, (QSet<qint64>{8}));
  // Invoice 9 arrives while the page is covered. Nobody has seen it, so the marks have to stay at
  // 8 until the page is left again.
  viewModel_->onInvoices({overviewInvoice(9, "issued", kOverviewNow())});
  viewModel_->onTopRouteChanged(QStringLiteral("InvoiceDetailRoute"));  // other to other: nothing
  EXPECT_EQ(seen_->state().waitingForPaymentOpenInvoices, (QSet<qint64>{8}));
  viewModel_->onTopRouteChanged(QStringLiteral("InvoiceRoute"));
  EXPECT_EQ(seen_->state().waitingForPaymentOpenInvoices, (QSet<qint64>{8}));
  // Coming back wrote no mark, which is why the row can still be shown as new.
  EXPECT_TRUE(viewModel_->isWaitingRowNew(overviewInvoice(9, "issued", kOverviewNow())));
}

// The main pages stay alive side by side in the scaffold's switcher; the
// navigator's top stays the scaffold when the user picks another one.
TEST_F(InvoiceViewModelTest, PickingAnotherMainPageMarksEveryTabOfTheInvoicesPage) {
  fill();
  // A local of the test body, so the page inside it is gone before the fixture's seen store and
  // database are.
  QWidget window;
  window.resize(1200, 800);
  auto* switcher = new shell::MainPagesSwitcher(&window);
  switcher->setGeometry(window.rect());
  // The page receives the model as a plain pointer and viewModel_ is null from here on; the rest
  // of the test has to go through page->viewModel().
  auto* page = new InvoicesPage(viewModel_.release(), InvoicesPageAccess{}, switcher);
  auto* calendar = new QWidget(switcher);
  switcher->show(page, std::nullopt);
  window.show();
  EXPECT_EQ(seenRows(), 0);

  // No route changes here. The page has to notice by itself that the switcher now shows another
  // one.
  switcher->show(calendar, std::nullopt);
  EXPECT_EQ(seen_->state().abrechenbarCompleted, (QSet<qint64>{1}));
  EXPECT_EQ(seen_->state().waitingForPaymentOpenInvoices, (QSet<qint64>{8}));
  EXPECT_EQ(seen_->state().completedPaidInvoices, (QSet<qint64>{5, 12}));
  EXPECT_EQ(seenRows(), 4);

  // Back on the page nothing is marked; leaving again takes what it shows now.
  switcher->show(page, std::nullopt);
  page->viewModel()->onInvoices({overviewInvoice(8, "issued", kOverviewNow()), overviewInvoice(9, "issued", kOverviewNow())});
  EXPECT_EQ(seen_->state().waitingForPaymentOpenInvoices, (QSet<qint64>{8}));
  switcher->show(calendar, std::nullopt);
  // The mark is the set shown at the moment of leaving, so it now holds 9 as well as 8.
  EXPECT_EQ(seen_->state().waitingForPaymentOpenInvoices, (QSet<qint64>{8, 9}));
}

TEST_F(InvoiceViewModelTest, ClosingMarksOnlyTheSelectedTab) {
  fill();
  // Leaves the billable tab and so writes its two rows; `before` is taken after that to count what
  // dispose() alone adds.
  viewModel_->selectTab(2);
  const qint64 before = seenRows();
  viewModel_->dispose();
  EXPECT_EQ(seen_->state().waitingForPaymentOpenInvoices, (QSet<qint64>{8}));
  EXPECT_TRUE(seen_->state().completedPaidInvoices.isEmpty());
  // One more row, for the waiting tab that was selected. The completed tab was not opened and
  // keeps its news.
  EXPECT_EQ(seenRows(), before + 1);
}

// The sign-out empties the device first and then takes the pages away:
// the invoices page going last writes no marks of the old session.
TEST_F(InvoiceViewModelTest, AfterTheSignOutLeavingOrClosingThePageMarksNothing) {
  fill();
  viewModel_->selectTab(2);
  seen_->clear();
  // The model was built in the generation before this one and has to notice that its session is
  // over. Otherwise the dispose() below would write the waiting tab's mark into the emptied table,
  // as it does in the test before.
  SyncSession::advanceGeneration();
  viewModel_->onTopRouteChanged(QStringLiteral("LoginRoute"));
  viewModel_->dispose();
  EXPECT_EQ(seenRows(), 0);
  // The state in memory has to be empty too, not just the table.
  EXPECT_EQ(seen_->state(), db::InvoiceSeenState{});
}

TEST_F(InvoiceViewModelTest, ACancelledInvoiceDoesNotTakeAPrescriptionOffTheBillableList) {
  viewModel_->onPrescriptions(PrescriptionItems({overviewPrescription(1, 1, {overviewAppointment(kOverviewNow().addDays(-3))})}));
  Invoice cancelled = overviewInvoice(3, "cancelled", kOverviewNow());
  // Ties the invoice to the prescription. Cancelling frees the prescription to be billed again, so
  // it stays on the list.
  cancelled.prescriptionId = 1;
  viewModel_->onInvoices({cancelled});
  EXPECT_EQ(viewModel_->state().completedPrescriptions.size(), 1);
  Invoice issued = overviewInvoice(4, "issued", kOverviewNow());
  issued.prescriptionId = 1;
  // The cancelled invoice is still there; one valid invoice beside it is enough to take the
  // prescription off.
  viewModel_->onInvoices({cancelled, issued});
  EXPECT_TRUE(viewModel_->state().completedPrescriptions.isEmpty());
}

TEST_F(InvoiceViewModelTest, OldWaitingInvoicesOnlyBehindTheirFilterAndSearchAcrossTabs) {
  Invoice old = overviewInvoice(1, "issued", kOverviewNow().addDays(-400), 123456);
  viewModel_->onInvoices({old, overviewInvoice(2, "issued", kOverviewNow().addDays(-3))});
  // The state keeps both invoices. The age filter works later, in waitingRows(), so a hidden old
  // invoice is not lost.
  EXPECT_EQ(viewModel_->state().openInvoices.size(), 2);
  EXPECT_EQ(viewModel_->waitingRows().size(), 1);
  EXPECT_TRUE(viewModel_->state().paidInvoices.isEmpty());
  viewModel_->setShowOlderWaitingInvoices(true);
  EXPECT_EQ(viewModel_->waitingRows().size(), 2);
  // Matches the total of 123456 cents; the other invoice has the default of 10000 and drops out.
  viewModel_->setSearchText(QStringLiteral("1234,56"));
  ASSERT_EQ(viewModel_->waitingRows().size(), 1);
  EXPECT_EQ(viewModel_->waitingRows().first().id, 1);
  viewModel_->setSearchText(QStringLiteral("nichts"));
  EXPECT_EQ(viewModel_->waitingEmptyText(), "Keine passenden Einträge gefunden.");
}

TEST_F(InvoiceViewModelTest, TheCompletedEmptyTextCountsHiddenExportedMatches) {
  Invoice a = overviewInvoice(1, "paid", kOverviewNow());
  // Either of the two export stamps hides an invoice by itself, so each invoice gets a different
  // one.
  a.datevExportedAt = kOverviewNow();
  Invoice b = overviewInvoice(2, "paid", kOverviewNow());
  b.pdfExportedAt = kOverviewNow();
  viewModel_->onInvoices({a, b});
  EXPECT_TRUE(viewModel_->completedRows().isEmpty());
  // Fits a single hidden invoice, which gives the sentence in the singular; the shorter "R2606"
  // further down fits both and needs the plural with its count.
  viewModel_->setSearchText(QStringLiteral("R2606-1"));
  EXPECT_EQ(viewModel_->completedEmptyText(),
            "Keine passenden Einträge gefunden. Eine bereits exportierte Rechnung passt zur Suche — über den "
            "Filter einblenden.");
  viewModel_->setSearchText(QStringLiteral("R2606"));
  EXPECT_EQ(viewModel_->completedEmptyText(),
            "Keine passenden Einträge gefunden. 2 bereits exportierte Rechnungen passen zur Suche — über den "
            "Filter einblenden.");
  // The search text is still set, so the two rows now pass both the filter and the search.
  viewModel_->setShowExportedInvoices(true);
  EXPECT_EQ(viewModel_->completedRows().size(), 2);
}

TEST_F(InvoiceViewModelTest, SortingByReminderPutsInvoicesWithoutOneLast) {
  SentEmail m = overviewMessage(1, "invoice_reminder", kOverviewNow().addDays(-1));
  m.metadata = Json{{"invoice_id", 2}};
  viewModel_->onMessages({m});
  viewModel_->onInvoices({overviewInvoice(1, "issued", kOverviewNow().addDays(-3)), overviewInvoice(2, "issued", kOverviewNow().addDays(-2))});
  // The flag means ascending. Invoice 1 has no reminder and sorts behind invoice 2.
  viewModel_->sortOpen(QStringLiteral("paymentReminder"), true);
  EXPECT_EQ(viewModel_->state().openInvoices.first().id, 2);
  // Descending turns the whole comparison round, so the invoice without a reminder now leads.
  viewModel_->sortOpen(QStringLiteral("paymentReminder"), false);
  EXPECT_EQ(viewModel_->state().openInvoices.first().id, 1);
}

TEST_F(InvoiceViewModelTest, TheBankStatusIsReadOncePerPracticeAndDecidesTheSuspension) {
  SentEmail m = overviewMessage(1, "invoice_reminder", kOverviewNow().addDays(-14));
  m.metadata = Json{{"invoice_id", 2}};
  viewModel_->onMessages({m});
  viewModel_->onInvoices({overviewInvoice(2, "issued", kOverviewNow().addDays(-30))});
  Office o;
  o.id = 3;
  o.autoSendDunning = true;
  o.bankConnectionStatus = QStringLiteral("connected");
  BankSyncStatus fresh;
  fresh.lastFetchedAt = kOverviewNow().addSeconds(-23 * 3600);
  const Invoice open = overviewInvoice(2, "issued", kOverviewNow().addDays(-30));
  viewModel_->onOffice(o);  // the read fails: no bank status, the data count as unreliable
  // The read started by onOffice finishes in the event loop, so the loop has to run before the
  // label is checked.
  testing::drainEvents();
  EXPECT_EQ(statusLabelOf(viewModel_->stageContext(), open, kOverviewNow()), "Mahnung ausgesetzt");
  viewModel_->onOffice(o);  // the same practice: not read again
  backend_.bankStatus = fresh;
  // The flag asks for a read even though practice 3 has been read already.
  viewModel_->readBankSyncState(3, true);
  // 23 hours old is current enough, so the suspension ends and the label goes back to the
  // reminder.
  ASSERT_TRUE(testing::runUntil([&] { return viewModel_->stageContext().bank == fresh; }));
  EXPECT_EQ(statusLabelOf(viewModel_->stageContext(), open, kOverviewNow()), "Erinnerung gesendet");
  backend_.bankStatus.reset();  // a failed read keeps the status before
  viewModel_->readBankSyncState(3, true);
  testing::drainEvents();
  // One read from the first onOffice and two forced ones. A fourth would mean that the repeated
  // onOffice had read again.
  EXPECT_EQ(backend_.bankReads, (QList<qint64>{3, 3, 3}));
  EXPECT_EQ(viewModel_->stageContext().bank, fresh);
}

TEST_F(InvoiceViewModelTest, SavingSettingsWithoutAPracticeRowIsAnError) {
  ReminderSettings s;
  s.paymentReminderAfterDays = 21;
  // The backend answers that there was no row to write on. This is no exception, so the model has
  // to look at the answer.
  backend_.hasPracticeRow = false;
  EXPECT_FALSE(QCoro::waitFor(viewModel_->saveAutoReminderSettings(s)));
  EXPECT_EQ(toasts_->shown.last(), "error:Einstellungen konnten nicht gespeichert werden.");
  backend_.hasPracticeRow = true;
  EXPECT_TRUE(QCoro::waitFor(viewModel_->saveAutoReminderSettings(s)));
  EXPECT_EQ(toasts_->shown.last(), "info:Einstellungen gespeichert.");
  // Compared as text, which also fixes the column names and their order. One field was changed,
  // but the five others go out with their defaults.
  EXPECT_EQ(backend_.written.dump(),
            R"({"auto_send_payment_reminders":true,"payment_reminder_after_days":21,"dunning_after_reminder_days":14,)"
            R"("invoice_dunning_after_days":30,"dunning_fee_cents":0,"auto_send_dunning":true})");
  // Now the write throws. The user sees the same text as for the missing row, and the cause goes
  // to the log.
  backend_.failWrite = true;
  LogCapture logged;
  EXPECT_FALSE(QCoro::waitFor(viewModel_->saveAutoReminderSettings(s)));
  EXPECT_EQ(toasts_->shown.last(), "error:Einstellungen konnten nicht gespeichert werden.");
  EXPECT_TRUE(logged.lines().contains("❌ Failed to save auto-reminder settings: offline")) << logged.lines().join("\n").toStdString();
}

TEST_F(InvoiceViewModelTest, MarkingPaidNeedsAnAnswerThatChangedARow) {
  const Invoice i = overviewInvoice(4, "issued", kOverviewNow());
  EXPECT_TRUE(QCoro::waitFor(viewModel_->markPaidManually(i, QStringLiteral("  Barzahlung "), kOverviewNow())));
  // The reason loses its surrounding blanks, and the time of receipt is reduced to its day.
  EXPECT_EQ(backend_.sentBody.dump(),
            R"({"invoice_ids":[4],"payment_reason":"Barzahlung","received_on":"2026-06-15"})");
  // The call succeeded but changed no row, so the invoice is not paid and "ok" alone must not
  // count as success.
  backend_.answer = Json{{"ok", true}, {"updated", 0}};
  EXPECT_FALSE(QCoro::waitFor(viewModel_->markPaidManually(i, QStringLiteral("Bar"), kOverviewNow())));
  EXPECT_EQ(toasts_->shown.last(), "error:Rechnung konnte nicht manuell als bezahlt markiert werden.");
  // The count may also come as text; "2" has to be read as a number above 0.
  backend_.answer = Json{{"ok", true}, {"updated", "2"}};
  EXPECT_TRUE(QCoro::waitFor(viewModel_->markPaidManually(i, QStringLiteral("Bar"), kOverviewNow())));
  Invoice noId = i;
  // Without an id there is no invoice to name, so the model reports failure although the fake
  // backend would still answer with success.
  noId.id.reset();
  EXPECT_FALSE(QCoro::waitFor(viewModel_->markPaidManually(noId, QStringLiteral("Bar"), kOverviewNow())));

  // A refused input shows the backend's own text, as the invoice detail does.
  FunctionData refusal;
  refusal.json = Json{{"message", "Das Eingangsdatum darf nicht in der Zukunft liegen."}};
  backend_.markRefusal = std::make_exception_ptr(FunctionException(400, refusal));
  EXPECT_FALSE(QCoro::waitFor(viewModel_->markPaidManually(i, QStringLiteral("Bar"), kOverviewNow())));
  EXPECT_EQ(toasts_->shown.last(), "error:Das Eingangsdatum darf nicht in der Zukunft liegen.");
  // An error that carries no message of the backend gets the general text; its own wording appears
  // in the log alone.
  backend_.markRefusal = std::make_exception_ptr(std::runtime_error("offline"));
  LogCapture logged;
  EXPECT_FALSE(QCoro::waitFor(viewModel_->markPaidManually(i, QStringLiteral("Bar"), kOverviewNow())));
  EXPECT_EQ(toasts_->shown.last(), "error:Rechnung konnte nicht manuell als bezahlt markiert werden.");
  EXPECT_TRUE(logged.lines().contains("❌ markInvoicePaidManually: offline")) << logged.lines().join("\n").toStdString();
}

TEST_F(InvoiceViewModelTest, ClosingWithoutInvoiceStampsThePrescription) {
  const auto p = overviewPrescription(1, 1, {overviewAppointment(kOverviewNow().addDays(-3))});
  EXPECT_TRUE(QCoro::waitFor(viewModel_->closeWithoutInvoice(*p)));
  ASSERT_TRUE(backend_.closed);
  // The stamp comes from the model's clock, not from the system, and can therefore be compared
  // exactly.
  EXPECT_EQ(backend_.closed->billingClosedAt, kOverviewNow());
  EXPECT_EQ(toasts_->shown.last(), "info:Rezept ohne Rechnung abgeschlossen.");
}

}  // namespace
}  // namespace tolvane::billing

namespace tolvane::billing {
namespace {

// Keeps the order of the list, so comparing two results checks the position of each invoice as
// well as its presence. A missing id becomes 0.
QList<qint64> invoiceIdsOf(const QList<Invoice>& list) {
  QList<qint64> ids;
  for (const Invoice& i : list) ids << i.id.value_or(0);
  return ids;
}

// The rows of the read model change one at a time; each change is placed in
// the lists where a whole recomputation over the same invoices puts it.
TEST_F(InvoiceViewModelTest, AChangedInvoiceIsPlacedWhereAFullRecomputationPutsIt) {
  viewModel_->onPrescriptions(PrescriptionItems({overviewPrescription(1, 1, {overviewAppointment(kOverviewNow().addDays(-3))}),
                                             overviewPrescription(2, 1, {overviewAppointment(kOverviewNow().addDays(-4))})}));
  QList<Invoice> invoices;
  // The factor 7 gives the twelve invoices twelve different totals between 1000 and 12000 (id 1:
  // 7000, id 2: 1000). Without ties the order by total is unambiguous.
  for (qint64 id = 1; id <= 12; ++id)
    invoices << overviewInvoice(id, id % 3 == 0 ? "paid" : "issued", kOverviewNow().addDays(-id), 1000 * ((id * 7) % 13));
  InvoiceRowsBuilder rows;
  viewModel_->onInvoiceRows(rows.build(invoices, {}, {}, {}));
  // Set once, before the changes; each later update has to place its invoices by this order
  // without being asked to sort again.
  viewModel_->sortOpen(QStringLiteral("total"), true);

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // The cases build on one another, so their order and the positions matter. After invoice 2 is
  // removed, position 4 holds invoice 6, a paid one that becomes a draft, and position 2 holds
  // invoice 4, which the first case had set to paid.
  const QList<Case> cases = {
      {"paid: waiting to completed", [&] { invoices[3].status = QStringLiteral("paid"); }},
      {"a new total moves it in the sorted list", [&] { invoices[0].totalCents = 99999; }},
      {"a new invoice", [&] { invoices << overviewInvoice(20, "issued", kOverviewNow(), 4500); }},
      {"an invoice goes", [&] { invoices.removeAt(1); }},
      {"a draft is no row of either list", [&] { invoices[4].status = QStringLiteral("draft"); }},
      {"issued on the billable prescription takes it off the list",
       [&] {
         invoices[2].prescriptionId = 1;
         invoices[2].status = QStringLiteral("issued");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    viewModel_->onInvoiceRows(rows.build(invoices, {}, {}, {}));
    // The yardstick is a new model for each step that gets the invoices in one go. It reads and
    // writes nothing, so it needs neither store nor backend.
    InvoiceViewModel whole(locator_, InvoiceViewModel::Deps{nullptr, nullptr, [] { return kOverviewNow(); }, {}});
    whole.onPrescriptions(PrescriptionItems({overviewPrescription(1, 1, {overviewAppointment(kOverviewNow().addDays(-3))}),
                                             overviewPrescription(2, 1, {overviewAppointment(kOverviewNow().addDays(-4))})}));
    whole.sortOpen(QStringLiteral("total"), true);
    whole.onInvoices(invoices);
    // Lists of ids in order: a changed invoice that is present but in the wrong place fails too.
    EXPECT_EQ(invoiceIdsOf(viewModel_->state().openInvoices), invoiceIdsOf(whole.state().openInvoices));
    EXPECT_EQ(invoiceIdsOf(viewModel_->state().paidInvoices), invoiceIdsOf(whole.state().paidInvoices));
    EXPECT_EQ(viewModel_->state().completedPrescriptions.size(), whole.state().completedPrescriptions.size());
  }
  // 99999 is the highest total, so it has to stand last in ascending order.
  EXPECT_EQ(viewModel_->state().openInvoices.last().totalCents, 99999);
  EXPECT_EQ(viewModel_->state().completedPrescriptions.size(), 1);  // prescription 2 still to bill
}

// The fees and the money come with the rows; the backend's read of the
// stages counts only for an invoice whose stages are not mirrored yet.
TEST_F(InvoiceViewModelTest, FeesAndMoneyComeFromTheRowsAndTheBackendOnlyWhereTheMirrorHasNone) {
  InvoiceDunningStep mirrored;
  mirrored.invoiceId = 1;
  mirrored.level = 2;
  mirrored.feeCents = 500;
  BankTransaction booking;
  booking.id = 1;
  booking.matchedInvoiceId = 1;
  // In euros, while the sums below are in cents: 20.0 becomes 2000.
  booking.amount = 20.0;
  InvoiceRowsBuilder rows;
  const QList<Invoice> invoices = {overviewInvoice(1, "issued", kOverviewNow().addDays(-40)), overviewInvoice(2, "issued", kOverviewNow().addDays(-40))};
  viewModel_->onInvoiceRows(rows.build(invoices, {}, {mirrored}, {booking}));
  // Offers a fee for both invoices. The 900 for invoice 1 has to give way to its mirrored step of
  // 500, while invoice 2 has no mirrored step and takes the 700.
  viewModel_->setDunningSteps({{1, 2, 900, false}, {2, 2, 700, false}});
  EXPECT_EQ(viewModel_->dunningFeeCentsOf(invoices[0]), 500);
  EXPECT_EQ(viewModel_->dunningFeeCentsOf(invoices[1]), 700);
  EXPECT_EQ(viewModel_->stageContext().receivedCentsByInvoice.value(1), 2000);
  // The booking goes to the other invoice: only the touched rows move.
  booking.matchedInvoiceId = 2;
  viewModel_->onInvoiceRows(rows.build(invoices, {}, {mirrored}, {booking}));
  // The entry has to disappear altogether; keeping the old 2000 would count the same booking for
  // both invoices.
  EXPECT_FALSE(viewModel_->stageContext().receivedCentsByInvoice.contains(1));
  EXPECT_EQ(viewModel_->stageContext().receivedCentsByInvoice.value(2), 2000);
}

}  // namespace
}  // namespace tolvane::billing
