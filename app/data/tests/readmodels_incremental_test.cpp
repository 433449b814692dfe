// The incremental appointment combination: after each kind of change the
// builder's list must equal the full build over the same new inputs, item
// by item and in order, and a change of a few rows must not rebuild
// everything.
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/AppointmentRowIndex.h"

#include "ReadModelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tolvane {
namespace {

using testing::appointmentLink;
using testing::appointmentRow;
using testing::complaintRow;
using testing::patientRow;
using testing::prescriptionRow;
using testing::roomRow;
using testing::therapistRow;
using testing::treatmentRow;

struct ReadModelInputs {
  QList<Appointment> appointments;
  AppointmentRelatedData related;
  DateTime now;
};

PrescriptionFieldCheckFn fieldCheck() {
  using F = PrescriptionRequiredField;
  return [](const Prescription& p, bool gkvEnabled) {
    return PrescriptionFieldCheck{gkvEnabled,
                                  {{F::scan, p.scanImagePath.has_value()},
                                   {F::date, p.issueDate.has_value()},
                                   {F::gkvIcd10, p.diagnosis.has_value()}}};
  };
}

// The shared rows with the row at `at` edited (a new shared row, as a
// write of it gives), or left out when `edit` is empty.
template <class T>
void editRow(SharedList<T>& list, qsizetype at, const std::function<void(T&)>& edit) {
  QList<Shared<T>> rows = list.toList();
  if (!edit) {
    rows.removeAt(at);
  } else {
    T row = *rows[at];
    edit(row);
    rows[at] = std::make_shared<const T>(row);
  }
  list = rows;
}

void editPatient(ReadModelInputs& in, qsizetype at, const std::function<void(Patient&)>& edit) {
  editRow(in.related.patients, at, edit);
}

void editPrescription(ReadModelInputs& in, qsizetype at, const std::function<void(Prescription&)>& edit) {
  editRow(in.related.prescriptions, at, edit);
}

Appointment& appointmentWithId(ReadModelInputs& in, qint64 id) {
  for (Appointment& a : in.appointments)
    if (a.id == id) return a;
  throw std::logic_error("no such appointment");
}

// Eight patients with five visits each over five weeks around today, one
// prescription per patient (patient 10 has a second), three therapists (the
// third with only four visits), two rooms (the second with few visits), two
// treatments, complaints,
// consent, held e-mails and an earlier visit of patient 15.
ReadModelInputs practiceInputs() {
  ReadModelInputs in;
  in.now = DateTime::today().addSeconds(12 * 3600);
  AppointmentRelatedData& r = in.related;
  r.therapists = {therapistRow(1, QStringLiteral("Anna")), therapistRow(2, QStringLiteral("Ben")),
                  therapistRow(3, QStringLiteral("Cleo"))};
  QList<Patient> patients;
  QList<Prescription> prescriptions;
  for (int p = 0; p < 8; ++p) {
    patients.append(patientRow(10 + p, QStringLiteral("Patient %1").arg(p)));
    Prescription rx = prescriptionRow(20 + p, 10 + p, p == 2 ? QStringLiteral("private") : QStringLiteral("statutory"));
    rx.numberOfAppointments = 6 + p % 3;
    if (p % 2) rx.issueDate = DateTime::today().addDays(-20);
    prescriptions.append(rx);
  }
  prescriptions.append(prescriptionRow(28, 10));
  r.prescriptions = shareEach(prescriptions);
  // 18 tomorrow: the co-payment of the prescriptions without dates turns due.
  const DateTime today = DateTime::today();
  patients[0].birthDate = DateTime::local(today.year() - 18, today.month(), today.day()).addDays(1);
  r.patients = shareEach(patients);
  r.rooms = {roomRow(5, QStringLiteral("Raum 1")), roomRow(6, QStringLiteral("Raum 2"))};
  r.treatments = {treatmentRow(7, QStringLiteral("KG")), treatmentRow(8, QStringLiteral("MT"))};
  for (int k = 0; k < 40; ++k) {
    const qint64 patient = 10 + k % 8;
    const qint64 prescription = (k % 8 == 0 && k >= 24) ? 28 : 20 + k % 8;
    const qint64 therapist = k % 10 == 7 ? 3 : 1 + k % 2;
    Appointment a = appointmentRow(100 + k, patient, k / 8 * 7 - 14 + k % 8, prescription, therapist);
    a.roomId = k % 7 == 3 ? 6 : 5;
    a.units = 1 + k % 3;
    if (k == 9) a.status = QStringLiteral("canceledByPatient");
    if (k == 17) a.deleted = true;
    if (k == 33) {
      a.blocker = true;
      a.patientId = 0;
      a.prescriptionId.reset();
    }
    in.appointments.append(a);
    if (k % 4 == 0) r.appointmentTreatments.append(appointmentLink(1000 + k, 100 + k, 7));
    if (k % 5 == 0) r.appointmentTreatments.append(appointmentLink(1100 + k, 100 + k, 8));
  }
  r.complaints = {complaintRow(30, 10, in.now.addDays(-30)), complaintRow(31, 10, in.now.addDays(-3)),
                  complaintRow(32, 12, in.now.addDays(-10))};
  r.patientsWithCompleteBaseConsent = {10, 11, 12, 13};
  r.heldEmailAppointmentIds = {101, 105, 110};
  r.patientsWithEarlierAppointments = {15};
  r.officeFlags.roomManagementEnabled = true;
  r.officeFlags.gkvEnabled = true;
  return in;
}

// The first difference between two items, or an empty text.
QString differenceOf(const AppointmentWithDetails& a, const AppointmentWithDetails& e) {
  auto sameComplaint = [](const std::optional<Complaint>& x, const std::optional<Complaint>& y) {
    if (x.has_value() != y.has_value()) return false;
    return !x || (x->id == y->id && x->patientId == y->patientId && x->createdAt == y->createdAt);
  };
  const QList<std::pair<const char*, bool>> fields = {
      {"appointment", a.appointment == e.appointment},
      {"therapist", a.therapist && e.therapist && *a.therapist == *e.therapist},
      {"patient", a.patient && e.patient && *a.patient == *e.patient},
      {"treatments", a.treatments == e.treatments},
      {"complaint", sameComplaint(a.complaint, e.complaint)},
      {"room", a.room == e.room},
      {"isFirstOfPatient", a.isFirstOfPatient == e.isFirstOfPatient},
      {"isLastOfPatient", a.isLastOfPatient == e.isLastOfPatient},
      {"anamnesisDue", a.anamnesisDue == e.anamnesisDue},
      {"consentMissing", a.consentMissing == e.consentMissing},
      {"prescriptionIncomplete", a.prescriptionIncomplete == e.prescriptionIncomplete},
      {"heldEmailPending", a.heldEmailPending == e.heldEmailPending},
      {"prescriptionFormType", a.prescriptionFormType() == e.prescriptionFormType()},
      {"prescriptionInsuredType", a.prescriptionInsuredType() == e.prescriptionInsuredType()},
      {"coPaymentDue", a.coPaymentDue == e.coPaymentDue},
      {"unitPosition", a.unitPosition == e.unitPosition},
      {"missingPrescriptionFields", a.missingPrescriptionFields() == e.missingPrescriptionFields()},
  };
  for (const auto& [name, same] : fields)
    if (!same) return QStringLiteral("appointment %1: %2").arg(a.appointment->id.value_or(-1)).arg(QLatin1String(name));
  return {};
}

QString differenceOf(const AppointmentItems& actual, const AppointmentItems& expected) {
  if (actual.size() != expected.size())
    return QStringLiteral("%1 items instead of %2").arg(actual.size()).arg(expected.size());
  for (qsizetype i = 0; i < actual.size(); ++i)
    if (const QString d = differenceOf(*actual[i], *expected[i]); !d.isEmpty()) return d;
  return {};
}

// The changes from one list to the next worked out item by item; none when
// an id repeats (then no list can name them).
std::optional<ItemChanges> changesBetween(const AppointmentItems& before, const AppointmentItems& after) {
  QHash<qint64, const AppointmentWithDetails*> was;
  for (const auto& item : before) was.insert(*item->appointment->id, item.get());
  ItemChanges out{true, {}, {}, {}};
  QSet<qint64> seen;
  for (const auto& item : after) {
    const qint64 id = *item->appointment->id;
    if (seen.contains(id)) return std::nullopt;
    seen.insert(id);
    if (!was.contains(id)) {
      out.added.append(id);
    } else if (!sameAppointmentDetails(*was.value(id), *item)) {
      out.changed.append(id);
    }
  }
  for (auto it = was.cbegin(); it != was.cend(); ++it)
    if (!seen.contains(it.key())) out.removed.append(it.key());
  for (QList<qint64>* ids : {&out.changed, &out.added, &out.removed}) std::sort(ids->begin(), ids->end());
  return out;
}

AppointmentItems fullBuild(const ReadModelInputs& in) {
  return AppointmentRepository::buildAppointmentsWithDetails(in.appointments, in.related, fieldCheck(), in.now);
}

struct Scenario {
  const char* name;
  std::function<void(ReadModelInputs&)> change;
  bool full;  // whether only a full build can follow it
};

const QList<Scenario>& scenarios() {
  static const QList<Scenario> all = {
      {"units of one appointment", [](ReadModelInputs& in) { appointmentWithId(in, 105).units = 4; }, false},
      {"start moved behind the patient's last visit",
       [](ReadModelInputs& in) {
         Appointment& a = appointmentWithId(in, 101);
         a.start = a.start.addDays(40);
         a.end = a.start.addSeconds(1800);
       },
       false},
      {"moved to another patient", [](ReadModelInputs& in) { appointmentWithId(in, 102).patientId = 13; }, false},
      {"moved to another prescription", [](ReadModelInputs& in) { appointmentWithId(in, 103).prescriptionId = 27; }, false},
      {"row removed", [](ReadModelInputs& in) { in.appointments.removeAt(12); }, false},
      {"row added",
       [](ReadModelInputs& in) {
         Appointment a = appointmentRow(140, 14, -20, 24);
         a.units = 2;
         in.appointments.append(a);
       },
       false},
      {"row inserted in the middle", [](ReadModelInputs& in) { in.appointments.insert(20, appointmentRow(99, 11, -30, 21)); },
       false},
      {"soft-deleted", [](ReadModelInputs& in) { appointmentWithId(in, 104).deleted = true; }, false},
      {"cancelled", [](ReadModelInputs& in) { appointmentWithId(in, 120).status = QStringLiteral("canceledLate"); }, false},
      {"cancelled visit active again",
       [](ReadModelInputs& in) { appointmentWithId(in, 109).status = QStringLiteral("planned"); }, false},
      {"patient renamed",
       [](ReadModelInputs& in) { editPatient(in, 2, [](Patient& p) { p.lastName = QStringLiteral("Neu"); }); }, false},
      {"patient without e-mail", [](ReadModelInputs& in) { editPatient(in, 1, [](Patient& p) { p.email.reset(); }); }, false},
      {"patient removed", [](ReadModelInputs& in) { editPatient(in, 4, {}); }, false},
      {"therapist removed", [](ReadModelInputs& in) { in.related.therapists.removeAt(2); }, false},
      {"prescription completed and resized",
       [](ReadModelInputs& in) {
         editPrescription(in, 1, [](Prescription& p) {
           p.scanImagePath = QStringLiteral("scan.jpg");
           p.diagnosis = QStringLiteral("M54.5");
           p.numberOfAppointments = 10;
         });
       },
       false},
      {"prescription anamnesis done", [](ReadModelInputs& in) {
         editPrescription(in, 5, [&in](Prescription& p) { p.anamnesisCompletedAt = in.now; });
       },
       false},
      {"prescription removed", [](ReadModelInputs& in) { editPrescription(in, 3, {}); }, false},
      {"treatment link added",
       [](ReadModelInputs& in) { in.related.appointmentTreatments.append(appointmentLink(2000, 103, 8)); }, false},
      {"treatment link removed", [](ReadModelInputs& in) { in.related.appointmentTreatments.removeAt(0); }, false},
      {"treatment renamed", [](ReadModelInputs& in) { in.related.treatments[1].name = QStringLiteral("MT-Neu"); }, false},
      {"complaint added",
       [](ReadModelInputs& in) { in.related.complaints.append(complaintRow(33, 13, in.now.addDays(-1))); }, false},
      {"base consent gained and lost",
       [](ReadModelInputs& in) {
         in.related.patientsWithCompleteBaseConsent.remove(10);
         in.related.patientsWithCompleteBaseConsent.insert(14);
       },
       false},
      {"held e-mails changed",
       [](ReadModelInputs& in) {
         in.related.heldEmailAppointmentIds.remove(101);
         in.related.heldEmailAppointmentIds.insert(120);
       },
       false},
      {"earlier patients changed",
       [](ReadModelInputs& in) {
         in.related.patientsWithEarlierAppointments.insert(12);
         in.related.patientsWithEarlierAppointments.remove(15);
       },
       false},
      {"room renamed", [](ReadModelInputs& in) { in.related.rooms[1].name = QStringLiteral("Raum B"); }, false},
      {"room management off", [](ReadModelInputs& in) { in.related.officeFlags.roomManagementEnabled = false; }, true},
      {"statutory billing off", [](ReadModelInputs& in) { in.related.officeFlags.gkvEnabled = false; }, true},
      {"next day", [](ReadModelInputs& in) { in.now = in.now.addDays(1); }, true},
      {"id repeated", [](ReadModelInputs& in) { in.appointments.append(in.appointments[6]); }, true},
      {"therapist of half the visits renamed",
       [](ReadModelInputs& in) { in.related.therapists[0].firstName = QStringLiteral("Anne"); }, true},
  };
  return all;
}

// Also: the new list names exactly the items that differ, and every other
// item is the very object of the list before, after an incremental build
// and after a full one alike.
TEST(IncrementalAppointmentBuildTest, EachChangeGivesTheFullBuildsItems) {
  const ReadModelInputs base = practiceInputs();
  const AppointmentItems before = fullBuild(base);
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    AppointmentDetailsBuilder builder(fieldCheck());
    const AppointmentItems first = builder.build(base.appointments, base.related, base.now);
    ASSERT_TRUE(differenceOf(first, before).isEmpty());
    EXPECT_FALSE(first.changes().known);
    ReadModelInputs changed = base;
    s.change(changed);
    const AppointmentItems expected = fullBuild(changed);
    // The change shows in the list, so reusing stale items would be seen.
    EXPECT_FALSE(differenceOf(expected, before).isEmpty());
    const AppointmentItems next = builder.build(changed.appointments, changed.related, changed.now);
    EXPECT_EQ(differenceOf(next, expected), QString());
    EXPECT_EQ(builder.lastOutcome().full, s.full);
    if (!s.full) {
      EXPECT_LT(builder.lastOutcome().rebuilt, base.appointments.size() / 2);
    }
    const std::optional<ItemChanges> exact = changesBetween(first, next);
    EXPECT_EQ(next.changes().known, exact.has_value());
    if (!exact) continue;
    EXPECT_EQ(next.changes(), *exact);
    QHash<qint64, const AppointmentWithDetails*> was;
    for (const auto& item : first) was.insert(*item->appointment->id, item.get());
    for (const auto& item : next) {
      const qint64 id = *item->appointment->id;
      if (!exact->changed.contains(id) && !exact->added.contains(id)) {
        EXPECT_EQ(was.value(id), item.get()) << id;
      }
    }
  }
}

// After rows moved, one joined and one left, the builder still knows which
// ids the list holds: a row that comes again needs a full build, the row
// that left may come back in place.
TEST(IncrementalAppointmentBuildTest, AfterRowsMovedTheListsIdsStayKnown) {
  const ReadModelInputs base = practiceInputs();
  ReadModelInputs moved = base;
  moved.appointments.move(5, 25);
  qsizetype leaving = 0;
  while (moved.appointments[leaving].id != 118) ++leaving;
  const Appointment left = moved.appointments.takeAt(leaving);
  moved.appointments.insert(12, appointmentRow(150, 12, -3, 22));

  auto indexOf = [](const ReadModelInputs& in, qint64 id) {
    for (qsizetype i = 0; i < in.appointments.size(); ++i)
      if (in.appointments[i].id == id) return i;
    return qsizetype(-1);
  };
  struct Case {
    const char* name;
    std::function<void(ReadModelInputs&)> change;
    bool full;
  };
  const std::vector<Case> cases = {
      {"the row that joined again", [&](ReadModelInputs& in) { in.appointments.insert(3, in.appointments[indexOf(in, 150)]); },
       true},
      {"a row that stayed again", [&](ReadModelInputs& in) { in.appointments.insert(3, in.appointments[indexOf(in, 139)]); },
       true},
      {"the row that left back", [&](ReadModelInputs& in) { in.appointments.insert(3, left); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppointmentDetailsBuilder builder(fieldCheck());
    builder.build(base.appointments, base.related, base.now);
    const AppointmentItems afterMove = builder.build(moved.appointments, moved.related, moved.now);
    ASSERT_FALSE(builder.lastOutcome().full);
    ASSERT_EQ(differenceOf(afterMove, fullBuild(moved)), QString());
    ReadModelInputs changed = moved;
    c.change(changed);
    const AppointmentItems next = builder.build(changed.appointments, changed.related, changed.now);
    EXPECT_EQ(builder.lastOutcome().full, c.full);
    EXPECT_EQ(differenceOf(next, fullBuild(changed)), QString());
  }
}

// Rows shared as the windowed table list shares them: only the written row
// is a new object, and the builder finds it by its pointer.
TEST(IncrementalAppointmentBuildTest, SharedRowsRebuildOnlyWhatTheNewRowTouches) {
  const ReadModelInputs base = practiceInputs();
  const QList<Shared<Appointment>> rows = shareEach(base.appointments).toList();
  AppointmentDetailsBuilder builder(fieldCheck());
  const AppointmentItems first = builder.build(rows, base.related, base.now);
  QList<Shared<Appointment>> written = rows;
  Appointment edited = *written[20];
  edited.note = QStringLiteral("neu");
  written[20] = std::make_shared<const Appointment>(edited);
  const AppointmentItems next = builder.build(written, base.related, base.now);
  EXPECT_FALSE(builder.lastOutcome().full);
  EXPECT_EQ(next.changes(), (ItemChanges{true, {*edited.id}, {}, {}}));
  ASSERT_EQ(next.size(), first.size());
  for (qsizetype i = 0; i < next.size(); ++i) {
    if (next[i]->appointment->id == edited.id) {
      EXPECT_EQ(next[i]->appointment->note, QStringLiteral("neu"));
    } else {
      EXPECT_EQ(next[i].get(), first[i].get()) << *next[i]->appointment->id;
    }
  }
}

// A list of many chunks after one write of the windowed rows (the written
// row a new object, the others shared): the same list as the full build,
// the changes exactly those item by item, and every chunk the write does not
// reach taken from the list before as it is.
TEST(IncrementalAppointmentBuildTest, ALargeListSharesTheChunksTheWriteDoesNotReach) {
  ReadModelInputs base;
  base.now = DateTime::today().addSeconds(12 * 3600);
  base.related.therapists = {therapistRow(1, QStringLiteral("Anna"))};
  QList<Patient> patients;
  for (int p = 0; p < 100; ++p) patients.append(patientRow(10 + p, QStringLiteral("Patient %1").arg(p)));
  base.related.patients = shareEach(patients);
  for (int k = 0; k < 1500; ++k) base.appointments.append(appointmentRow(100 + k, 10 + k % 100, k / 100 - 7));
  const SharedList<Appointment> rows = shareEach(base.appointments);
  auto rewritten = [&rows](qsizetype at, std::optional<Appointment> row, bool insert) {
    SharedList<Appointment>::Builder b;
    b.appendRange(rows, 0, at);
    if (row) b.append(std::make_shared<const Appointment>(*row));
    b.appendRange(rows, insert ? at : at + 1, rows.size());
    return b.take();
  };
  Appointment edited = *rows[700];
  edited.note = QStringLiteral("neu");
  // Patient 13's new last visit; its visit before is no longer the last.
  const Appointment added = appointmentRow(5000, 13, 30);
  struct Case {
    const char* name;
    SharedList<Appointment> written;
    qsizetype unshared;  // chunks of the new list the write may make again
  };
  const Case cases[] = {
      {"edit", rewritten(700, edited, false), 1},
      {"addition at the end", rewritten(rows.size(), added, true), 3},
      {"delete in the middle", rewritten(750, std::nullopt, false), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppointmentDetailsBuilder builder(fieldCheck());
    const AppointmentItems first = builder.build(rows, base.related, base.now);
    ASSERT_GE(first.chunkCount(), 5);
    const AppointmentItems next = builder.build(c.written, base.related, base.now);
    EXPECT_FALSE(builder.lastOutcome().full);
    ReadModelInputs after = base;
    after.appointments = valuesOf(c.written);
    EXPECT_EQ(differenceOf(next, fullBuild(after)), QString());
    const std::optional<ItemChanges> exact = changesBetween(first, next);
    ASSERT_TRUE(exact);
    EXPECT_EQ(next.changes(), *exact);
    EXPECT_FALSE(next.changes().isEmpty());
    QSet<const void*> was;
    for (qsizetype k = 0; k < first.chunkCount(); ++k) was.insert(first.chunk(k).get());
    qsizetype made = 0;
    for (qsizetype k = 0; k < next.chunkCount(); ++k) made += was.contains(next.chunk(k).get()) ? 0 : 1;
    EXPECT_LE(made, c.unshared);
  }
}

// One builder through all the changes in a row: what it keeps after an
// incremental build must be as good as after a full one.
TEST(IncrementalAppointmentBuildTest, ChangesInARowStayEqualToTheFullBuild) {
  ReadModelInputs in = practiceInputs();
  AppointmentDetailsBuilder builder(fieldCheck());
  (void)builder.build(in.appointments, in.related, in.now);
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    s.change(in);
    EXPECT_EQ(differenceOf(builder.build(in.appointments, in.related, in.now), fullBuild(in)), QString());
  }
}

TEST(IncrementalAppointmentBuildTest, UnchangedOrReorderedRowsRebuildNothing) {
  const ReadModelInputs base = practiceInputs();
  struct Case {
    const char* name;
    std::function<QList<Appointment>(const QList<Appointment>&)> reread;
  };
  const QList<Case> cases = {
      {"the same rows read again", [](const QList<Appointment>& rows) { return QList<Appointment>(rows.begin(), rows.end()); }},
      {"the rows in reverse order",
       [](const QList<Appointment>& rows) { return QList<Appointment>(rows.rbegin(), rows.rend()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppointmentDetailsBuilder builder(fieldCheck());
    (void)builder.build(base.appointments, base.related, base.now);
    ReadModelInputs again = base;
    again.appointments = c.reread(base.appointments);
    again.related.patients = shareEach(valuesOf(base.related.patients));
    EXPECT_EQ(differenceOf(builder.build(again.appointments, again.related, again.now), fullBuild(again)), QString());
    EXPECT_FALSE(builder.lastOutcome().full);
    EXPECT_EQ(builder.lastOutcome().rebuilt, 0);
  }
}

// Rows written one at a time in their places, as the windowed list shares
// them: a row that moved to another patient or prescription is found again
// through its new one, also after rows joined and left in between.
TEST(IncrementalAppointmentBuildTest, WrittenRowsAreFoundThroughTheirNewPatientAndPrescription) {
  ReadModelInputs in = practiceInputs();
  SharedList<Appointment> rows = shareEach(in.appointments);
  auto write = [&](qint64 id, const std::function<void(Appointment&)>& edit) {
    SharedList<Appointment>::Builder b;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      if (rows[i]->id != id) {
        b.appendFrom(rows, i);
        continue;
      }
      Appointment a = *rows[i];
      edit(a);
      b.append(std::make_shared<const Appointment>(a));
    }
    rows = b.take();
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool incremental = true;  // false: dirties more than this small list's quarter
  };
  const QList<Step> steps = {
      {"visit moved to patient 13", [&] { write(102, [](Appointment& a) { a.patientId = 13; }); }},
      {"patient 13 renamed", [&] { editPatient(in, 3, [](Patient& p) { p.lastName = QStringLiteral("Neu"); }); }},
      {"visit moved to prescription 27", [&] { write(103, [](Appointment& a) { a.prescriptionId = 27; }); }, false},
      {"prescription 27 resized", [&] { editPrescription(in, 7, [](Prescription& p) { p.numberOfAppointments = 2; }); }},
      {"patient 12 without e-mail", [&] {
         editPatient(in, 2, [](Patient& p) { p.email.reset(); });
       }},
      {"a row added", [&] {
         SharedList<Appointment>::Builder b;
         b.appendAll(rows);
         b.append(std::make_shared<const Appointment>(appointmentRow(150, 13, 3, 23)));
         rows = b.take();
       }},
      {"patient 11 renamed while the rows stay", [&] {
         editPatient(in, 1, [](Patient& p) { p.lastName = QStringLiteral("Anders"); });
       }},
      {"the added row moved to patient 16", [&] { write(150, [](Appointment& a) { a.patientId = 16; }); }, false},
      {"patient 16 renamed", [&] { editPatient(in, 6, [](Patient& p) { p.firstName = QStringLiteral("Zoe"); }); }},
  };
  AppointmentDetailsBuilder builder(fieldCheck());
  (void)builder.build(rows, in.related, in.now);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    ReadModelInputs now = in;
    now.appointments = valuesOf(rows);
    EXPECT_EQ(differenceOf(builder.build(rows, in.related, in.now), fullBuild(now)), QString());
    EXPECT_EQ(builder.lastOutcome().full, !step.incremental);
  }
}

// The clauses a patient still has to sign count only for visits that have
// not ended by `now`, so a later time on the same day changes the mark.
TEST(IncrementalAppointmentBuildTest, ConsentClausesFollowTheTimeOfDay) {
  ReadModelInputs in = practiceInputs();
  ConsentRules rules;
  rules.clauses = {ClauseRequirement{QStringLiteral("c1"), QStringLiteral("Text"), {8}}};
  in.related.consentRules = rules;
  in.related.patientsWithCompleteBaseConsent = {10, 11, 12, 13, 14, 15, 16, 17};
  // Patient 11's only booking with treatment 8 from today on: today 10:00 to 10:30.
  in.related.appointmentTreatments = {appointmentLink(3000, 101, 8)};
  Appointment& today = appointmentWithId(in, 101);
  today.start = DateTime::today().addSeconds(10 * 3600);
  today.end = today.start.addSeconds(1800);
  in.now = DateTime::today().addSeconds(10 * 3600 + 900);

  AppointmentDetailsBuilder builder(fieldCheck());
  const auto during = builder.build(in.appointments, in.related, in.now);
  ASSERT_EQ(differenceOf(during, fullBuild(in)), QString());
  in.now = DateTime::today().addSeconds(11 * 3600);
  const auto after = builder.build(in.appointments, in.related, in.now);
  const auto expected = fullBuild(in);
  EXPECT_EQ(differenceOf(after, expected), QString());
  EXPECT_FALSE(builder.lastOutcome().full);
  auto consentMissingOf = [](const AppointmentItems& items, qint64 id) {
    for (const auto& item : items)
      if (item->appointment->id == id) return item->consentMissing;
    return false;
  };
  EXPECT_TRUE(consentMissingOf(during, 109));
  EXPECT_FALSE(consentMissingOf(after, 109));
}

// The full build of a long list maps its rows in ranges side by side: the
// items must be those of the build in one range, field by field and in
// order, over rows that join in every way and rows that are left out, and
// the field check must see the same calls in the same order.
ReadModelInputs inputsWithOddRows() {
  ReadModelInputs in = practiceInputs();
  Appointment unknownTherapist = appointmentRow(141, 11, 2, 21, 9);  // left out
  Appointment unknownPatient = appointmentRow(142, 99, 3, 21);       // left out
  Appointment blockerOnPrescription = appointmentRow(143, 0, -2, 22);
  blockerOnPrescription.blocker = true;
  Appointment unknownPrescription = appointmentRow(144, 12, 4, 77);
  Appointment withoutId = appointmentRow(145, 13, 5, 23);
  withoutId.id.reset();
  Appointment withoutPrescription = appointmentRow(146, 14, -6);
  // Rows before, between and after the patients' other visits.
  in.appointments.insert(0, unknownTherapist);
  in.appointments.insert(11, unknownPatient);
  in.appointments.insert(19, blockerOnPrescription);
  in.appointments.insert(27, unknownPrescription);
  in.appointments.append(withoutPrescription);
  in.appointments.append(withoutId);
  in.appointments.append(in.appointments[8]);  // an id seen twice
  PainArea drawn = complaintRow(34, 11, in.now.addDays(-12));
  drawn.data = Json::parse(R"({"strokes":[[1,2],[3,4]],"side":"left"})");
  in.related.complaints.append(drawn);
  ConsentRules rules;
  rules.clauses = {ClauseRequirement{QStringLiteral("c1"), QStringLiteral("Text"), {7}}};
  in.related.consentRules = rules;
  return in;
}

// The field check's calls, by prescription id, in the order they came.
PrescriptionFieldCheckFn recordingFieldCheck(QList<qint64>& calls) {
  return [&calls, check = fieldCheck()](const Prescription& p, bool gkvEnabled) {
    calls.append(p.id.value_or(0));
    return check(p, gkvEnabled);
  };
}

// The first item that differs, field by field (shared rows by value, the
// patient as the very row of the input), or an empty text.
QString itemDifference(const AppointmentItems& actual, const AppointmentItems& expected) {
  if (actual.size() != expected.size())
    return QStringLiteral("%1 items instead of %2").arg(actual.size()).arg(expected.size());
  for (qsizetype i = 0; i < actual.size(); ++i) {
    const AppointmentWithDetails& a = *actual[i];
    const AppointmentWithDetails& e = *expected[i];
    if (!sameAppointmentDetails(a, e) || !(a.appointment == e.appointment))
      return QStringLiteral("item %1 (appointment %2)").arg(i).arg(e.appointment->id.value_or(-1));
    if (a.patient != e.patient && !(a.appointment->blocker && e.appointment->blocker))
      return QStringLiteral("item %1: another patient object").arg(i);
  }
  return {};
}

TEST(AppointmentBuildInRangesTest, ItemsEqualTheBuildInOneRange) {
  const ReadModelInputs in = inputsWithOddRows();
  QList<qint64> oneRangeCalls;
  const AppointmentItems expected = buildAllAppointmentDetails(
      in.appointments, in.related, recordingFieldCheck(oneRangeCalls), in.now, FullBuildSpread{1, 0});
  // The fixture reaches every path: rows left out, labels on some items.
  ASSERT_LT(expected.size(), in.appointments.size() - 1);
  ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                          [](const auto& item) { return !item->missingPrescriptionFields().isEmpty(); }));
  ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& item) { return item->complaint.has_value(); }));
  ASSERT_FALSE(oneRangeCalls.isEmpty());
  for (const int ranges : {2, 3, 4, 7, 1000}) {
    SCOPED_TRACE(ranges);
    QList<qint64> calls;
    const AppointmentItems items = buildAllAppointmentDetails(
        in.appointments, in.related, recordingFieldCheck(calls), in.now, FullBuildSpread{ranges, 0});
    EXPECT_EQ(itemDifference(items, expected), QString());
    EXPECT_EQ(calls, oneRangeCalls);
  }
  // A list below the spread's length stays on one thread: the same items.
  QList<qint64> shortCalls;
  EXPECT_EQ(itemDifference(buildAllAppointmentDetails(in.appointments, in.related, recordingFieldCheck(shortCalls),
                                                      in.now, FullBuildSpread{4, in.appointments.size() + 1}),
                           expected),
            QString());
  EXPECT_EQ(shortCalls, oneRangeCalls);
}

// What a full build in ranges keeps for the next build (the rows' keys,
// their index and their items' places) serves every change as the build
// in one range does.
TEST(AppointmentBuildInRangesTest, TheNextBuildAfterItEqualsTheFullBuild) {
  const ReadModelInputs base = practiceInputs();
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    AppointmentDetailsBuilder inRanges(fieldCheck(), FullBuildSpread{3, 0});
    AppointmentDetailsBuilder inOne(fieldCheck(), FullBuildSpread{1, 0});
    const AppointmentItems first = inRanges.build(base.appointments, base.related, base.now);
    ASSERT_EQ(itemDifference(first, inOne.build(base.appointments, base.related, base.now)), QString());
    ReadModelInputs changed = base;
    s.change(changed);
    const AppointmentItems next = inRanges.build(changed.appointments, changed.related, changed.now);
    const AppointmentItems expected = inOne.build(changed.appointments, changed.related, changed.now);
    EXPECT_EQ(itemDifference(next, expected), QString());
    EXPECT_EQ(differenceOf(next, fullBuild(changed)), QString());
    EXPECT_EQ(inRanges.lastOutcome().full, s.full);
    EXPECT_EQ(next.changes(), expected.changes());
  }
}

// The rows by key the incremental build finds its rows through: after a
// build and any moves, each key answers exactly the rows that hold it now.
TEST(AppointmentRowsByKeyTest, EachKeyAnswersTheRowsHoldingItAfterMoves) {
  using appointment_build::RowsByKey;
  struct Move {
    qsizetype row;
    std::optional<qint64> from, to;
  };
  struct Case {
    const char* name;
    std::vector<std::optional<qint64>> keys;
    std::vector<Move> moves;
  };
  const std::vector<Case> cases = {
      {"built only", {7, 3, std::nullopt, 7, 3, 9}, {}},
      {"a row to a key of its own", {7, 3, 7}, {{1, 3, 11}}},
      {"the last row of a key away and back", {7, 3, 7}, {{1, 3, 7}, {1, 7, 3}}},
      {"rows to a key before every other", {7, 3, 7, 5}, {{0, 7, 1}, {2, 7, 1}, {3, 5, 1}}},
      {"a row without a key given one, one losing its own", {std::nullopt, 4, 4}, {{0, std::nullopt, 4}, {2, 4, std::nullopt}}},
      {"an empty build", {}, {{0, std::nullopt, 2}, {5, std::nullopt, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowsByKey index;
    index.build(c.keys);
    std::vector<std::optional<qint64>> now = c.keys;
    for (const Move& m : c.moves) {
      if (m.from) index.erase(*m.from, m.row);
      if (m.to) index.insert(*m.to, m.row);
      if (std::size_t(m.row) >= now.size()) now.resize(std::size_t(m.row) + 1);
      now[std::size_t(m.row)] = m.to;
    }
    QSet<qint64> keys;
    for (const auto& k : now)
      if (k) keys.insert(*k);
    keys.insert(1000);  // a key no row holds
    for (const qint64 key : keys) {
      std::vector<qsizetype> expected;
      for (std::size_t j = 0; j < now.size(); ++j)
        if (now[j] == key) expected.push_back(qsizetype(j));
      std::vector<qsizetype> got;
      index.rowsOf(QSet<qint64>{key}, got);
      EXPECT_EQ(got, expected) << "key " << key;
    }
    std::vector<qsizetype> all;
    index.rowsOf(keys, all);
    std::sort(all.begin(), all.end());
    std::vector<qsizetype> held;
    for (std::size_t j = 0; j < now.size(); ++j)
      if (now[j]) held.push_back(qsizetype(j));
    EXPECT_EQ(all, held);
  }
}

}  // namespace
}  // namespace tolvane
