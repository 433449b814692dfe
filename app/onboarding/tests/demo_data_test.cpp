// The demo data set's pure rules: invoice numbers, booking dates, the
// message rows and the appointment pattern's dates and statuses.
#include "onboarding/demo/DemoData.h"

#include <QHash>

#include <gtest/gtest.h>

namespace tolvane::onboarding::demo {
namespace {

TEST(DemoDataTest, InvoiceNumbersCarryYearMonthAndThePracticesRange) {
  // After year and month come three digits from the practice's id and two for the invoice's index:
  // 4711 with index 3 gives 711 and 03. A short id is padded, so 7 with index 0 gives 007 and 00.
  EXPECT_EQ(demoInvoiceNumber(4711, DateTime::local(2026, 3, 15), 3), "R2603-71103");
  EXPECT_EQ(demoInvoiceNumber(7, DateTime::local(2031, 11, 2), 0), "R3111-00700");
}

TEST(DemoDataTest, APaymentIsBookedSixDaysAfterItsInvoiceButNeverInTheFuture) {
  const DateTime now = DateTime::local(2026, 3, 11, 11, 30);
  const DateTime today = now.dateOnly();
  struct Case {
    int invoiceDaysBack;
    DateTime booked;
  };
  // An invoice 12 days back is booked 6 days back. For one 3 days back the sixth day would be in
  // the future, so yesterday 10:00 is used. For today's invoice yesterday would be too early, so
  // it keeps its own date.
  for (const Case& c : {Case{0, daysBefore(today, 0, 10)}, Case{12, daysBefore(today, 6, 10)},
                        Case{24, daysBefore(today, 18, 10)}, Case{3, daysBefore(today, 1, 10)}})
    EXPECT_EQ(demoBookingDate(daysBefore(today, c.invoiceDaysBack, 10), now), c.booked) << c.invoiceDaysBack;
  // Yesterday's invoice: yesterday 10:00 is not after it, so its own date.
  EXPECT_EQ(demoBookingDate(daysBefore(today, 1, 15), now), daysBefore(today, 1, 15));
}

// Patient ids start at 100, so recipient i is patient 100 + i. The invoice references in the tests
// use the same ids, which lets names such as Vor1 be checked. Addresses under .invalid can never
// be delivered.
QList<DemoRecipient> recipients(int n) {
  QList<DemoRecipient> out;
  for (int i = 0; i < n; ++i)
    out << DemoRecipient{100 + i, QStringLiteral("p%1@demo.invalid").arg(i), QStringLiteral("Vor%1").arg(i),
                         QStringLiteral("Nach%1").arg(i)};
  return out;
}

// Every row must carry demo_key: reading a missing key from constant metadata is not allowed and
// adds no empty value.
QStringList keys(const QList<SentEmail>& rows) {
  QStringList out;
  for (const SentEmail& m : rows) out << QString::fromStdString(m.metadata["demo_key"].get<std::string>());
  return out;
}

TEST(DemoDataTest, TheMessagesOfAFullPracticeAreSixteenRowsInTheirOrder) {
  // Each reference is the invoice's id, its patient's id and its number.
  const QList<DemoInvoiceRef> issued{{2, 101, "R2603-71101"}, {5, 104, "R2603-71104"}, {8, 107, "R2603-71107"}};
  const QList<DemoInvoiceRef> paid{{1, 100, "R2603-71100"}, {4, 103, "R2603-71103"}, {7, 106, "R2603-71106"}};
  const QList<SentEmail> rows = buildDemoMessages(9, recipients(50), issued, paid, DateTime::local(2026, 3, 11));
  // The expectations below pick rows by position, so a new message kind in the middle shifts them:
  // 12 is the failed mail and 13 to 15 are the letters.
  EXPECT_EQ(keys(rows),
            (QStringList{"held-payment-reminder", "held-birthday", "held-review", "held-recall", "mail-invoice-0",
                         "mail-invoice-1", "mail-invoice-2", "mail-new-appointments-0", "mail-new-appointments-1",
                         "mail-new-appointments-2", "mail-new-appointments-3", "mail-reminder", "mail-failed",
                         "letter-open", "letter-sent-1", "letter-sent-2"}));
  const SentEmail& reminder = rows[0];
  // The reminder takes the first issued invoice, number 2, whose patient 101 is recipient 1; hence
  // the greeting with Vor1.
  EXPECT_EQ(reminder.patientId, 101);
  EXPECT_EQ(reminder.status, "pending");
  EXPECT_EQ(reminder.subject, "Zahlungserinnerung zu Rechnung R2603-71101");
  EXPECT_EQ(reminder.metadata["invoice_id"], Json(2));
  EXPECT_EQ(reminder.metadata["hold_kind"], Json("payment_reminder"));
  EXPECT_TRUE(reminder.body.startsWith("<p>Hallo Vor1,</p><p>zu unserer Rechnung R2603-71101"));
  EXPECT_TRUE(reminder.body.endsWith("<p>Viele Grüße<br>dein Praxisteam</p>"));
  EXPECT_EQ(rows[12].status, "failed");
  // A failed mail was never sent, so it has no sending time.
  EXPECT_FALSE(rows[12].sentAt.has_value());
  EXPECT_EQ(rows[14].sentAt, rows[14].createdAt.addSeconds(3 * 3600));
  EXPECT_EQ(rows[13].templateIdentifier, "invoice");
  EXPECT_EQ(rows[13].metadata["channel"], Json("letter"));
  EXPECT_EQ(rows[15].templateIdentifier, "other");
}

// Every message that carries an invoice is the invoice's patient's: the
// letters list shows the letter under that patient's name and opens the
// invoice with its address. Two patients' invoices of the same day, one of
// them a patient without an e-mail address (whose invoice only goes by letter).
TEST(DemoDataTest, EveryMessageAboutAnInvoiceGoesToThatInvoicesPatient) {
  struct Case {
    const char* name;
    QList<DemoInvoiceRef> issued, paid;
    int recipientCount;
  };
  // In the second case patients 900 and 901 are not among the recipients, who are 100 to 149.
  // Taking a recipient by position instead of the invoice's own patient would show up there.
  const QList<Case> cases{
      {"both patients with an address", {{2, 101, "R2603-71101"}, {5, 104, "R2603-71104"}},
       {{1, 100, "R2603-71100"}, {4, 103, "R2603-71103"}}, 50},
      {"the first invoices' patients without an address", {{2, 900, "R2603-71190"}, {5, 104, "R2603-71104"}},
       {{1, 901, "R2603-71191"}, {4, 103, "R2603-71103"}}, 50},
      {"a small practice", {{2, 101, "R2603-71101"}}, {{1, 102, "R2603-71102"}}, 3},
  };
  for (const Case& c : cases) {
    QHash<qint64, qint64> patientOfInvoice;
    for (const DemoInvoiceRef& i : c.issued + c.paid) patientOfInvoice.insert(*i.id, i.patientId);
    const QList<SentEmail> rows = buildDemoMessages(9, recipients(c.recipientCount), c.issued, c.paid,
                                                    DateTime::local(2026, 3, 11));
    int letters = 0;
    for (const SentEmail& m : rows) {
      if (!m.metadata.contains("invoice_id")) continue;
      const qint64 invoice = m.metadata["invoice_id"].get<qint64>();
      ASSERT_TRUE(patientOfInvoice.contains(invoice)) << c.name;
      EXPECT_EQ(m.patientId, patientOfInvoice.value(invoice)) << c.name << " " << keys({m}).first().toStdString();
      letters += m.provider == QLatin1String("letter");
    }
    // Two of the three letters are about an invoice. The count also keeps the loop from passing
    // when no row carries an invoice.
    EXPECT_EQ(letters, 2) << c.name;
  }
}

TEST(DemoDataTest, WithoutIssuedInvoicesThereIsNoReminderAndTheOpenLetterIsAnOverview) {
  const QList<SentEmail> rows = buildDemoMessages(9, recipients(5), {}, {}, DateTime::local(2026, 3, 11));
  // Four rows fewer than the sixteen of a full practice; the payment reminder is among those left
  // out.
  EXPECT_EQ(rows.size(), 12);
  EXPECT_EQ(keys(rows).first(), "held-birthday");
  // The three letters close the list, so the open one is third from the end.
  const SentEmail& open = rows[rows.size() - 3];
  EXPECT_EQ(keys({open}).first(), "letter-open");
  EXPECT_EQ(open.subject, "Terminübersicht");
  EXPECT_EQ(open.templateIdentifier, "other");
  EXPECT_FALSE(open.metadata.contains("invoice_id"));
  // Messages need someone to write to: without recipients the list is empty.
  EXPECT_TRUE(buildDemoMessages(9, {}, {}, {}, DateTime::local(2026, 3, 11)).isEmpty());
}

TEST(DemoDataTest, AppointmentsRunFromLastWeekToFiveWeeksAheadAndThePastOnesAreCompleted) {
  QList<qint64> patients;
  PrescriptionMap map;
  for (int i = 0; i < 50; ++i) {
    patients << 1000 + i;
    // Connects each patient with a made-up prescription id, 1000 + i with 5000 + i, since nothing
    // is saved here.
    map.append({1000 + i, 5000 + i});
  }
  const DateTime now = DateTime::local(2026, 3, 11, 11, 30);  // a Wednesday
  const QList<Appointment> rows = buildDemoAppointments(1, {1, 2}, patients, map, now.dateOnly(), now);
  ASSERT_EQ(rows.size(), 88);
  const DateTime monday = DateTime::local(2026, 3, 9);
  int regular = 0;
  for (const Appointment& a : rows) {
    // The end decides, not the start: an appointment still running at 11:30 is planned.
    EXPECT_EQ(a.status, a.end.isBefore(now) ? "completed" : "planned");
    EXPECT_LT(a.start.weekday(), 6);
    // Regular ones start from Monday 2 March up to, but not including, 20 April, which is this
    // week, one before it and five after it. The other 88 - 64 = 24 lie earlier.
    if (!a.start.isBefore(monday.addDays(-7))) {
      ++regular;
      EXPECT_TRUE(a.start.isBefore(monday.addDays(42)));
    }
  }
  EXPECT_EQ(regular, 64);
  // No therapist has two appointments at one time (the backend refuses that).
  for (int i = 0; i < rows.size(); ++i)
    for (int j = i + 1; j < rows.size(); ++j)
      if (rows[i].therapistId == rows[j].therapistId || rows[i].patientId == rows[j].patientId) {
        // Two spans overlap when each starts before the other ends. Back-to-back appointments are
        // allowed, as one ending at 10:00 does not clash with one starting at 10:00.
        EXPECT_FALSE(rows[i].start.isBefore(rows[j].end) && rows[j].start.isBefore(rows[i].end)) << i << " " << j;
      }
}

// An invoice bills the appointments of its prescription: none of them ends
// after the invoice's date, and the prescription is not dated after it, on
// whichever day of the week the demo is started.
TEST(DemoDataTest, NoInvoiceBillsAnAppointmentAfterItsDate) {
  QList<Patient> patients;
  QList<qint64> ids;
  for (int i = 0; i < kDemoPatientCount; ++i) {
    Patient p;
    p.id = 1000 + i;
    patients << p;
    ids << *p.id;
  }
  // A Friday on New Year's Day, where counting back crosses into the old year, then a Monday
  // morning, a Wednesday and a Sunday evening.
  for (const DateTime& now : {DateTime::local(2027, 1, 1, 11, 0), DateTime::local(2026, 3, 9, 8, 0),
                              DateTime::local(2026, 3, 11, 11, 30), DateTime::local(2026, 3, 15, 18, 0)}) {
    const DateTime today = now.dateOnly();
    const QList<Prescription> prescriptions = buildDemoPrescriptions(1, patients, today, now);
    PrescriptionMap map;
    QHash<qint64, DateTime> dated;
    for (int i = 0; i < prescriptions.size(); ++i) {
      // Relies on the prescriptions coming back in the order of the patients, so that index i
      // means the same patient in both lists.
      map.append({ids[i], 5000 + i});
      dated.insert(5000 + i, *prescriptions[i].date);
    }
    const QList<Appointment> appointments = buildDemoAppointments(1, {1, 2}, ids, map, today, now);
    EXPECT_EQ(appointments.size(), 88) << now.toString().toStdString();
    const QList<Invoice> invoices = buildDemoInvoices(1, ids, map, 3500, InsuranceScope::both, today);
    // Stops the test if invoices are missing, since the checks below would otherwise pass without
    // comparing anything.
    ASSERT_EQ(invoices.size(), 9);
    for (const Invoice& inv : invoices) {
      ASSERT_TRUE(inv.prescriptionId);
      EXPECT_FALSE(inv.createdAt.isBefore(dated.value(*inv.prescriptionId))) << now.toString().toStdString();
      // An appointment without a prescription counts as 0, which matches no invoice because the
      // ids start at 5000.
      for (const Appointment& a : appointments)
        if (a.prescriptionId.value_or(0) == *inv.prescriptionId) {
          // Equal times pass: an invoice may be written at the very moment its last appointment
          // ends.
          EXPECT_FALSE(inv.createdAt.isBefore(a.end))
              << "invoice of " << inv.createdAt.toString().toStdString() << " bills "
              << a.start.toString().toStdString();
          EXPECT_FALSE(a.start.isBefore(dated.value(*inv.prescriptionId)))
              << "an appointment before its prescription: " << a.start.toString().toStdString();
        }
    }
    // No patient is booked twice at one time.
    for (int i = 0; i < appointments.size(); ++i)
      for (int j = i + 1; j < appointments.size(); ++j)
        if (appointments[i].patientId == appointments[j].patientId)
          EXPECT_FALSE(appointments[i].start.isBefore(appointments[j].end) &&
                       appointments[j].start.isBefore(appointments[i].end));
  }
}

TEST(DemoDataTest, LeavingEmptiesOnlyTheFieldsThatStillHoldTheirDemoValue) {
  Office office;
  office.name = QStringLiteral("Physio am Park");
  // The spaces are deliberate: the comparison with the demo value ignores them, so the street
  // still counts as untouched.
  office.street = QStringLiteral(" Musterstraße ");
  office.zip = QStringLiteral("70173");
  office.city = QStringLiteral("Esslingen");
  const PracticeDataFields cleared = demoPracticeDefaults(office);
  // A field that is set but empty means clear it, while an unset one means leave it. Name and city
  // differ from the demo values and therefore stay unset.
  EXPECT_EQ(cleared, (PracticeDataFields{.street = QString(), .zip = QString()}));
  const PracticeDataFields filled = demoPracticeFill(office);
  // Filling goes the other way and touches only empty fields: the street, zip and city already
  // there are not offered again.
  EXPECT_EQ(filled, (PracticeDataFields{.houseNumber = "1", .phoneNumber = "0711 1234567"}));
}

}  // namespace
}  // namespace tolvane::onboarding::demo
