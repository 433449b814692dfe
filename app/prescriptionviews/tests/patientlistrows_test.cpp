/*
 * Checks the rules behind the patient page's tables without creating a widget: name comparison,
 * overdue validity, incomplete records, what counts for a therapy report, and the rows, chips,
 * columns and sort orders. Small builders fill the records with fixed local dates, and the tests
 * pass the current time in, so no result hangs on the clock. The row tests give a
 * PatientListInputs to prescriptionListRows or appointmentListRows and use row.source, the index
 * into the input list, to tell which record a sorted row came from.
 */
#include "prescriptionviews/PatientListRows.h"

#include "appointments/PrescriptionListRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

DateTime rowsAt(int y, int m, int d, int h = 0, int mi = 0) { return DateTime::local(y, m, d, h, mi); }

// The id is the 100 that the prescription builders below use as patientId.
Patient patientNamed(const QString& first, const QString& last) {
  Patient p;
  p.id = 100;
  p.firstName = first;
  p.lastName = last;
  return p;
}

// An empty optional leaves that name unset, which is a different case from a name that does not
// match.
Prescription namedPrescription(std::optional<QString> first, std::optional<QString> last) {
  Prescription p;
  p.firstName = first;
  p.lastName = last;
  return p;
}

// One matching name is enough to avoid a mismatch, and the names are compared crosswise.
// "Anna-Lena Schulz" fits "Anna Schultze" through the first name although the last names differ,
// and "Ost Anna" fits "Anna Ost". A prescription with just one usable name is not reported either:
// "Berg" alone passes against "Anna Ost", and "12" holds no letters, so "12 Berg" passes the same
// way.
TEST(PrescriptionNames, MismatchOnlyWhenNoNameMatchesAnother) {
  const struct {
    const char* name;
    Prescription prescription;
    Patient patient;
    bool mismatch;
  } cases[] = {
      {"umlaut against ue", namedPrescription(QStringLiteral("Jürgen"), QStringLiteral("Müller")),
       patientNamed(QStringLiteral("Juergen"), QStringLiteral("Mueller")), false},
      {"double first name contains the first part",
       namedPrescription(QStringLiteral("Anna-Lena"), QStringLiteral("Schulz")),
       patientNamed(QStringLiteral("Anna"), QStringLiteral("Schultze")), false},
      {"two different names", namedPrescription(QStringLiteral("Peter"), QStringLiteral("Berg")),
       patientNamed(QStringLiteral("Anna"), QStringLiteral("Ost")), true},
      {"a last name alone", namedPrescription({}, QStringLiteral("Berg")),
       patientNamed(QStringLiteral("Anna"), QStringLiteral("Ost")), false},
      {"first and last swapped", namedPrescription(QStringLiteral("Ost"), QStringLiteral("Anna")),
       patientNamed(QStringLiteral("Anna"), QStringLiteral("Ost")), false},
      {"only letters count", namedPrescription(QStringLiteral("12"), QStringLiteral("Berg")),
       patientNamed(QStringLiteral("Anna"), QStringLiteral("Ost")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prescriptionNameMismatch(c.prescription, c.patient), c.mismatch);
  }
  // Ćžłé becomes "czle", Ñoël becomes "nol" (the ë after the o disappears), ß becomes "ss", and
  // the hyphen, the spaces and the digit drop out.
  EXPECT_EQ(normalizeNameForComparison(QStringLiteral("Ćžłé-Ñoël ß 3")), QStringLiteral("czlenolss"));
  // The name is trimmed, and the absent last name adds no trailing space.
  EXPECT_EQ(nameOnPrescription(namedPrescription(QStringLiteral(" Anna "), {})), QStringLiteral("Anna"));
}

// A statutory prescription issued 01.03.2025 for 6 units, valid until `until`.
PrescriptionWithDetails statutoryUntil(qint64 id, const DateTime& until, int booked) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().patientId = 100;
  p.prescription.edit().formType = QStringLiteral("statutory");
  p.prescription.edit().insuredType = QStringLiteral("law");
  p.prescription.edit().date = rowsAt(2025, 3, 1);
  p.prescription.edit().issueDate = rowsAt(2025, 3, 1);
  p.prescription.edit().createdAt = rowsAt(2025, 3, 1);
  p.prescription.edit().numberOfAppointments = 6;
  p.prescription.edit().validUntil = until;
  // The appointments fall on consecutive days from 03.03.2025 at 09:00 and count as completed.
  // With id 1 and two booked they get the ids 10 and 11, on 3 and 4 March. Booking 6 therefore
  // means that the whole prescription has been treated.
  for (int i = 0; i < booked; ++i) {
    Appointment a;
    a.id = id * 10 + i;
    a.start = rowsAt(2025, 3, 3 + i, 9);
    a.end = rowsAt(2025, 3, 3 + i, 9, 30);
    a.status = QStringLiteral("completed");
    p.appointments.append(a);
  }
  return p;
}

// The end is 31.05.2025, so 14 June is the 14th day after it and 15 June the 15th. The first case
// uses 18:00 to show that a late hour on the 14th day does not tip the result. The last three
// cases keep the overdue date and change one thing each, so that thing alone must switch the
// warning off.
TEST(StatutoryValidityOverdue, FromTheFifteenthDayAfterTheEndWhileOpen) {
  const DateTime end = rowsAt(2025, 5, 31);
  const struct {
    const char* name;
    PrescriptionWithDetails prescription;
    DateTime now;
    bool overdue;
  } cases[] = {
      {"14 days after the end", statutoryUntil(1, end, 2), rowsAt(2025, 6, 14, 18), false},
      {"15 days after the end, current", statutoryUntil(1, end, 2), rowsAt(2025, 6, 15, 8), true},
      {"all done: billable", statutoryUntil(1, end, 6), rowsAt(2025, 6, 15, 8), false},
      {"manually billable",
       [&] {
         // The lambda is called on the spot: it varies one field of the standard prescription
         // without needing a named variable outside the table.
         auto p = statutoryUntil(1, end, 2);
         p.prescription.edit().manuallyBillable = true;
         return p;
       }(),
       rowsAt(2025, 6, 15, 8), false},
      {"private form",
       [&] {
         auto p = statutoryUntil(1, end, 2);
         p.prescription.edit().formType = QStringLiteral("private");
         return p;
       }(),
       rowsAt(2025, 6, 15, 8), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The prescription is passed both as the one to judge and as the sole entry of the list.
    EXPECT_EQ(statutoryValidityOverdue(c.prescription, {c.prescription}, {}, c.now), c.overdue);
  }
  // Without valid-until the statutory end runs from the first appointment.
  PrescriptionWithDetails p = statutoryUntil(1, end, 2);
  // Without this reset the stored date would still be there and the fallback would not be reached.
  p.prescription.edit().validUntil.reset();
  QList<DateTime> starts;
  for (const auto& a : p.appointments) starts.append(a.start);
  // The first appointment is on 03.03.2025, and the expected end is the same day three months
  // later. With no appointments there is nothing to count from, so the result is empty.
  EXPECT_EQ(prescriptionValidityEnd(p.prescription, starts), QDate(2025, 6, 3));
  EXPECT_EQ(prescriptionValidityEnd(p.prescription, {}), std::nullopt);
}

// The same nearly empty private record is judged under three statuses, so the status alone turns
// the answer from true to false. The orphan is checked without a status, which shows that its type
// is enough.
TEST(PrescriptionRecordIncomplete, NeverForSettledClosedOrOrphan) {
  Prescription p;
  p.formType = QStringLiteral("private");
  EXPECT_TRUE(isPrescriptionRecordIncomplete(p, true, PrescriptionStatus::current));
  EXPECT_FALSE(isPrescriptionRecordIncomplete(p, true, PrescriptionStatus::settled));
  EXPECT_FALSE(isPrescriptionRecordIncomplete(p, true, PrescriptionStatus::closed));
  p.type = QStringLiteral("orphan");
  EXPECT_FALSE(isPrescriptionRecordIncomplete(p, true, std::nullopt));
}

TEST(TherapyReportAppointments, CountWhatHasBegunByTheReportDate) {
  const DateTime report = rowsAt(2025, 6, 1, 10);
  // Builds a half-hour appointment; the deleted and blocker flags default to off, so a case names
  // them just where they matter.
  const auto item = [](const DateTime& start, const QString& status, bool deleted = false, bool blocker = false) {
    AppointmentWithDetails i;
    i.appointment.edit().start = start;
    i.appointment.edit().end = start.addSeconds(1800);
    i.appointment.edit().status = status;
    i.appointment.edit().deleted = deleted;
    i.appointment.edit().blocker = blocker;
    return i;
  };
  // The start decides, and the report moment itself still counts: 10:00:00 is in, 10:00:01 is out.
  // The running case began ten minutes before the report and ends twenty minutes after it, yet it
  // counts. An unknown status counts as well, so the rule works by exclusion: a late cancellation
  // and a no-show are left out by status, deleted entries and blockers by their flag, even when
  // completed.
  const struct {
    const char* name;
    AppointmentWithDetails item;
    bool counts;
  } cases[] = {
      {"starts at the report date", item(report, QStringLiteral("planned")), true},
      {"starts a second later", item(report.addSeconds(1), QStringLiteral("planned")), false},
      {"running", item(report.addSeconds(-600), QStringLiteral("planned")), true},
      {"past requested", item(rowsAt(2025, 5, 1), QStringLiteral("requested")), true},
      {"unknown status", item(rowsAt(2025, 5, 1), QStringLiteral("irgendwas")), true},
      {"deleted completed", item(rowsAt(2025, 5, 1), QStringLiteral("completed"), true), false},
      {"blocker", item(rowsAt(2025, 5, 1), QStringLiteral("completed"), false, true), false},
      {"cancelled late", item(rowsAt(2025, 5, 1), QStringLiteral("canceledLate")), false},
      {"no-show", item(rowsAt(2025, 5, 1), QStringLiteral("didNotShowUp")), false},
  };
  for (const auto& c : cases) EXPECT_EQ(countsTowardsTherapyReport(c.item, report), c.counts) << c.name;
}

// The patient is Lena Böhm, so a prescription in the name of Peter Berg below counts as someone
// else's. Appointments and invoices stay empty unless a test adds them.
PatientListInputs inputsWith(const QList<PrescriptionWithDetails>& prescriptions) {
  PatientListInputs inputs;
  inputs.patient.patient = patientNamed(QStringLiteral("Lena"), QStringLiteral("Böhm"));
  inputs.prescriptions = prescriptions;
  return inputs;
}

// One prescription is set up to earn four chips at once. Two of six treatments are done, so it is
// still active; 20 June is 20 days after the end of validity; the name differs from the patient's;
// and the record lacks further details. The tooltip checks go by chip index, so they depend on the
// order checked just before them.
TEST(PrescriptionListRows, ChipsInTheirOrder) {
  PrescriptionWithDetails p = statutoryUntil(1, rowsAt(2025, 5, 31), 2);
  p.prescription.edit().firstName = QStringLiteral("Peter");
  p.prescription.edit().lastName = QStringLiteral("Berg");
  const auto rows = prescriptionListRows(inputsWith({p}), {}, rowsAt(2025, 6, 20, 9));
  ASSERT_EQ(rows.size(), 1);
  QStringList labels;
  for (const auto& chip : rows[0].chips) labels.append(chip.label);
  EXPECT_EQ(labels, (QStringList{"Aktiv", "Laufzeit abgelaufen", "Falsches Rezept", "Unvollständig"}));
  EXPECT_EQ(rows[0].chips[1].tooltip, QStringLiteral("Die Laufzeit des Kassenrezepts ist seit mehr als 14 Tagen vorbei "
                                                     "— auf „abrechenbar\" setzen."));
  EXPECT_EQ(rows[0].chips[2].tooltip, QStringLiteral("Auf dem Rezept steht „Peter Berg\" — es gehört vermutlich zu einem "
                                                     "anderen Patienten."));
  // Two booked appointments against the six prescribed.
  EXPECT_EQ(rows[0].appointments, QStringLiteral("2 von 6"));
  EXPECT_EQ(rows[0].date, QStringLiteral("01.03.2025"));

  // An orphan carries no date, no name and no form, yet it must show one chip and none of the
  // warnings above. Its date cell holds a text in place of a date.
  PrescriptionWithDetails orphan;
  orphan.prescription.edit().id = 9;
  orphan.prescription.edit().type = QStringLiteral("orphan");
  orphan.prescription.edit().createdAt = rowsAt(2025, 3, 1);
  const auto orphanRow = prescriptionListRows(inputsWith({orphan}), {}, rowsAt(2025, 6, 20, 9))[0];
  EXPECT_EQ(orphanRow.date, QStringLiteral("Ohne Rezept"));
  ASSERT_EQ(orphanRow.chips.size(), 1);
  EXPECT_EQ(orphanRow.chips[0].tooltip, QStringLiteral("Termine ohne hinterlegtes Rezept."));
}

TEST(PrescriptionListRows, SortByStatusLabelAndByDateWithUndatedLast) {
  // Seven prescriptions, one per status, dated in reverse order of their labels.
  const DateTime now = rowsAt(2025, 6, 15, 12);
  QList<PrescriptionWithDetails> all;
  QList<Invoice> invoices;
  // The returned reference points into the list and may dangle after the next append, so it is
  // used up before add is called again.
  const auto add = [&](qint64 id, std::optional<DateTime> date) -> PrescriptionWithDetails& {
    PrescriptionWithDetails p;
    p.prescription.edit().id = id;
    p.prescription.edit().patientId = 100;
    p.prescription.edit().date = date;
    p.prescription.edit().createdAt = rowsAt(2025, 1, 1);
    p.prescription.edit().numberOfAppointments = 2;
    all.append(p);
    return all.last();
  };
  add(1, rowsAt(2025, 1, 1));                                                   // current (oldest open)
  add(2, rowsAt(2025, 2, 1));                                                   // future
  add(3, rowsAt(2025, 3, 1)).prescription.edit().manuallyBillable = true;              // billable
  add(4, std::nullopt).prescription.edit().billingClosedAt = rowsAt(2025, 6, 1);       // closed
  add(5, rowsAt(2025, 5, 1));                                                   // settled
  add(6, rowsAt(2025, 5, 2));                                                   // awaiting payment
  {
    // Both of the two prescribed units are booked, but for 20 and 21 June, after now. That makes
    // the prescription one with open appointments instead of a billable one.
    PrescriptionWithDetails& p = add(7, rowsAt(2025, 5, 3));  // open appointments
    for (int i = 0; i < 2; ++i) {
      Appointment a;
      a.start = rowsAt(2025, 6, 20 + i, 9);
      a.end = rowsAt(2025, 6, 20 + i, 9, 30);
      p.appointments.append(a);
    }
  }
  // Invoices are what tell prescriptions 5 and 6 apart from the plain open ones: a paid one means
  // settled, an issued one means still awaiting payment.
  for (const auto& [id, status] : {std::pair{5, "paid"}, std::pair{6, "issued"}}) {
    Invoice i;
    i.prescriptionId = id;
    i.status = QString::fromLatin1(status);
    i.createdAt = rowsAt(2025, 6, 1);
    invoices.append(i);
  }
  PatientListInputs inputs = inputsWith(all);
  inputs.invoices = invoices;
  QStringList labels;
  for (const auto& row : prescriptionListRows(inputs, {QStringLiteral("status"), true}, now)) {
    labels.append(prescriptionStatusLabel(row.status));
  }
  // The labels belong to the ids 5, 4, 3, 1, 7, 6, 2, an order that neither the dates nor the
  // order of insertion would give.
  EXPECT_EQ(labels, (QStringList{"Abgerechnet", "Abgeschlossen", "Abrechenbar", "Aktiv", "Offene Termine",
                                 "Warten auf Geldeingang", "Zukünftig"}));
  QList<qint64> ids;
  for (const auto& row : prescriptionListRows(inputs, {}, now)) ids.append(*all[row.source].prescription->id);
  // With a default sort the rows run from the oldest date to the newest, and prescription 4, which
  // has no date, comes last.
  EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 5, 6, 7, 4}));
  ids.clear();
  for (const auto& row : prescriptionListRows(inputs, {QStringLiteral("date"), false}, now)) {
    ids.append(*all[row.source].prescription->id);
  }
  // Descending is the exact reverse, so the undated prescription moves to the top instead of
  // staying at the end.
  EXPECT_EQ(ids, (QList<qint64>{4, 7, 6, 5, 3, 2, 1}));
}

TEST(PatientListColumns, TypeColumnOnlyWithTwoOfferedTypes) {
  Therapist physio;
  physio.roles = QStringLiteral("physiotherapist");
  Therapist sport;
  sport.roles = QStringLiteral("sport_therapist");
  // One therapist offers one type, which leaves nothing to tell apart; the second role brings the
  // column in.
  EXPECT_FALSE(showsTherapyTypeColumn({physio}));
  EXPECT_TRUE(showsTherapyTypeColumn({physio, sport}));
  QStringList labels;
  for (const ListColumn& c : prescriptionListColumns(false)) labels.append(c.label);
  EXPECT_EQ(labels, (QStringList{"Rezept vom", "Behandlungen", "Arzt", "Termine", "Status", ""}));
  // The type column takes index 1 and pushes the columns after it one place on, so index 2 is now
  // "Behandlungen" and index 3 "Arzt".
  const auto withType = prescriptionListColumns(true);
  EXPECT_EQ(withType[1].label, QStringLiteral("Rezepttyp"));
  EXPECT_EQ(withType[1].minWindowWidth, 800);
  EXPECT_EQ(withType[2].minWindowWidth, 700);
  EXPECT_EQ(withType[3].minWindowWidth, 900);
  EXPECT_EQ(withType[5].width, 124);
  const auto appointmentColumns = appointmentListColumns();
  EXPECT_EQ(appointmentColumns[1].minWindowWidth, 600);
  EXPECT_EQ(appointmentColumns[2].minWindowWidth, 800);
  EXPECT_EQ(appointmentColumns[3].minWindowWidth, 700);
}

TEST(AppointmentListRows, TextsStrikeThroughAndSort) {
  PatientListInputs inputs;
  PrescriptionWithDetails orphan;
  orphan.prescription.edit().id = 9;
  orphan.prescription.edit().type = QStringLiteral("orphan");
  PrescriptionWithDetails dated;
  dated.prescription.edit().id = 3;
  dated.prescription.edit().date = rowsAt(2025, 2, 1);
  inputs.prescriptions = {orphan, dated};
  // The therapists share the last name Berg, so the first name decides the therapist order.
  const auto appointment = [](qint64 id, const DateTime& start, const QString& status, std::optional<qint64> rx,
                              const QString& therapist) {
    AppointmentWithDetails item;
    item.appointment.edit().id = id;
    item.appointment.edit().start = start;
    item.appointment.edit().end = start.addSeconds(1800);
    item.appointment.edit().status = status;
    item.appointment.edit().prescriptionId = rx;
    auto t = std::make_shared<Therapist>();
    t->firstName = therapist;
    t->lastName = QStringLiteral("Berg");
    item.therapist = t;
    return item;
  };
  // The three appointments cover the three outcomes of the prescription cell: 9 is the orphan, 3
  // has a date, and 77 is not in the list. They are deliberately not in date order, so sorting has
  // to move them.
  inputs.appointments = {appointment(1, rowsAt(2025, 3, 3, 9), QStringLiteral("canceledLate"), 9, QStringLiteral("Cleo")),
                         appointment(2, rowsAt(2025, 3, 5, 9, 30), QStringLiteral("didNotShowUp"), 3, QStringLiteral("Anna")),
                         appointment(3, rowsAt(2025, 3, 4, 9), QStringLiteral("completed"), 77, QStringLiteral("Ben"))};
  // Newest first gives the appointments of 5, 4 and 3 March, which are the ids 2, 3 and 1.
  const auto rows = appointmentListRows(inputs, {QStringLiteral("date"), false}, rowsAt(2025, 6, 1));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].start, QStringLiteral("05.03.2025 09:30"));
  EXPECT_FALSE(rows[0].struckThrough);  // a no-show is not struck through
  EXPECT_EQ(rows[0].prescription, QStringLiteral("01.02.2025"));
  EXPECT_EQ(rows[1].prescription, QString());  // not among the patient's prescriptions
  EXPECT_TRUE(rows[2].struckThrough);
  EXPECT_EQ(rows[2].prescription, QStringLiteral("Ohne Rezept"));
  EXPECT_EQ(rows[2].therapist, QStringLiteral("Cleo Berg"));
  QList<qsizetype> byTherapist;
  for (const auto& r : appointmentListRows(inputs, {QStringLiteral("therapist"), true}, rowsAt(2025, 6, 1))) byTherapist.append(r.source);
  // Sources are positions in inputs.appointments, not ids: Anna is at 1, Ben at 2 and Cleo at 0.
  EXPECT_EQ(byTherapist, (QList<qsizetype>{1, 2, 0}));
  QList<qsizetype> byPrescription;
  for (const auto& r : appointmentListRows(inputs, {QStringLiteral("prescription"), true}, rowsAt(2025, 6, 1))) byPrescription.append(r.source);
  // Ascending puts the dated prescription first, then the orphan, then the appointment whose
  // prescription is not found. Sorting by the cell text would put that empty cell first.
  EXPECT_EQ(byPrescription, (QList<qsizetype>{1, 0, 2}));
}

}  // namespace
}  // namespace tolvane
