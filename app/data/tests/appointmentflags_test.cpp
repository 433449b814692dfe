/*
 * Pins down the rules that turn appointments, prescriptions, complaints and consents into the
 * marks shown for an appointment. Nearly all tests are tables: a case starts from a small valid
 * row, changes the one thing its name states, and compares the result with a value worked out by
 * hand. Several rules share one pipeline, in which the active appointments are picked, sorted by
 * start and then id, and walked in that order with a lookup of prescriptions by id. That lookup
 * may hold full rows or digests made from them, and the later tests hold both forms to the same
 * answers.
 */
#include "data/readmodels/AppointmentFlags.h"
#include "data/readmodels/AppointmentOrder.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace tolvane {
namespace {

// Monday 16 March 2026, 08:00 plus the given days.
DateTime dayAt(int day, int hour = 8, int minute = 0) { return DateTime::local(2026, 3, 16 + day, hour, minute); }

// Builds a 30 minute appointment with therapist and office fixed at 1, so a test names just what
// its rule reads. The id is optional because an appointment that has no id yet must be handled
// too, and the tests pass none to check that it gets no position and no mark.
Appointment flaggedAppointment(std::optional<qint64> id, qint64 patientId, const DateTime& start,
                        const char* status = "planned", std::optional<qint64> prescriptionId = std::nullopt,
                        std::optional<qint64> units = std::nullopt) {
  Appointment a;
  a.id = id;
  a.patientId = patientId;
  a.therapistId = 1;
  a.officeId = 1;
  a.prescriptionId = prescriptionId;
  a.units = units;
  a.start = start;
  a.end = start.addSeconds(30 * 60);
  a.status = QString::fromLatin1(status);
  return a;
}

// A starting row that the cases then adjust. It was created on 12 October 2026, the very day
// coPaymentCutoffDate() returns, so it lies on the due side of the co-payment rule unless a case
// moves it. It has six prescribed appointments but no scan and no dates, which makes it incomplete
// as it stands. Changing a value here shifts expectations in many tests.
Prescription flaggedPrescription(qint64 id) {
  Prescription p;
  p.id = id;
  p.createdAt = DateTime::local(2026, 10, 12);
  p.patientId = 1;
  p.numberOfAppointments = 6;
  return p;
}

// Decodes as UTF-8, so expected labels may hold characters beyond ASCII.
QStringList textList(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out.append(QString::fromUtf8(s));
  return out;
}

TEST(AppointmentFlags, ActiveAppointments) {
  struct Case {
    const char* status;
    bool deleted;
    bool blocker;
    bool active;
  };
  // The three cancelled statuses, the deleted flag and the blocker flag each take the active state
  // away on their own. A no-show stays active, and so does "Planned" with a capital letter: a
  // status is not matched against a list of permitted spellings.
  const std::vector<Case> cases = {
      {"planned", false, false, true},        {"completed", false, false, true},
      {"didNotShowUp", false, false, true},   {"requested", false, false, true},
      {"Planned", false, false, true},        {"canceledByOffice", false, false, false},
      {"canceledByPatient", false, false, false}, {"canceledLate", false, false, false},
      {"planned", true, false, false},        {"planned", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.status << " deleted=" << c.deleted << " blocker=" << c.blocker);
    Appointment a = flaggedAppointment(1, 1, dayAt(0), c.status);
    a.deleted = c.deleted;
    a.blocker = c.blocker;
    EXPECT_EQ(isActiveAppointment(a), c.active);
  }
}

// Each active appointment takes a run of units that starts right after the run before it. In the
// first case 2 units give 1 to 2, a missing value counts as one and gives 3 to 3, and the
// appointment with 7 units gets just four places, 4 to 7. That last run passes the six prescribed,
// which is allowed.
TEST(AppointmentFlags, UnitPositionsWalkThePrescriptionInOrder) {
  struct Row {
    qint64 id;
    int day;
    const char* status;
    std::optional<qint64> units;
  };
  struct Position {
    qint64 id;
    qint32 first;
    qint32 last;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    // Changes a fresh prescription before it goes into the lookup, so no case sees what another
    // one did.
    std::function<void(Prescription&)> adjust;
    std::vector<Position> expected;
    // The date a position carries: the issue date if there is one, otherwise the prescription's
    // date, otherwise nothing.
    std::optional<DateTime> expectedDate;
  };
  const DateTime issued = DateTime::local(2026, 3, 2);
  const DateTime dated = DateTime::local(2026, 3, 1);
  const std::vector<Case> cases = {
      {"units 2, missing, 7 on 6; issue date wins over date",
       {{1, 0, "planned", 2}, {2, 1, "planned", std::nullopt}, {3, 2, "planned", 7}},
       [&](Prescription& p) {
         p.issueDate = issued;
         p.date = dated;
       },
       {{1, 1, 2}, {2, 3, 3}, {3, 4, 7}},
       issued},
      {"unit 0 counts 1, a late cancellation takes none, a no-show takes its units; date without issue date",
       {{1, 0, "planned", 0}, {2, 1, "canceledLate", 2}, {3, 2, "didNotShowUp", 1}, {4, 3, "completed", 3}},
       [&](Prescription& p) { p.date = dated; },
       {{1, 1, 1}, {3, 2, 2}, {4, 3, 5}},
       dated},
      {"equal starts go by id, whatever the list order",
       {{5, 1, "planned", 1}, {4, 1, "planned", 1}, {3, 0, "planned", 1}},
       [](Prescription&) {},
       {{3, 1, 1}, {4, 2, 2}, {5, 3, 3}},
       std::nullopt},
      {"booked beyond the prescribed count is not capped",
       {{1, 0, "planned", 4}, {2, 1, "planned", 4}},
       [](Prescription&) {},
       {{1, 1, 4}, {2, 5, 8}},
       std::nullopt},
      {"orphan prescription", {{1, 0, "planned", 1}}, [](Prescription& p) { p.type = QStringLiteral(" Orphan "); }, {},
       std::nullopt},
      {"soft-deleted prescription", {{1, 0, "planned", 1}}, [](Prescription& p) { p.deleted = true; }, {},
       std::nullopt},
      {"no prescribed appointments", {{1, 0, "planned", 1}}, [](Prescription& p) { p.numberOfAppointments = 0; }, {},
       std::nullopt},
      {"prescribed count missing", {{1, 0, "planned", 1}},
       [](Prescription& p) { p.numberOfAppointments = std::nullopt; }, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The adjusted copy is also read again below for the expected total, so it has to stay in step
    // with the one put into the list.
    Prescription p = flaggedPrescription(40);
    c.adjust(p);
    const QList<Prescription> prescriptions = {p};
    QList<Appointment> appointments;
    for (const Row& r : c.rows) appointments.append(flaggedAppointment(r.id, 1, dayAt(r.day), r.status, 40, r.units));
    // An appointment of an unknown prescription and one without id take no position.
    appointments.append(flaggedAppointment(90, 1, dayAt(0), "planned", 99, 1));
    appointments.append(flaggedAppointment(std::nullopt, 1, dayAt(0), "planned", 40, 1));

    const QHash<qint64, UnitPosition> positions =
        unitPositionsOfAppointments(appointments, prescriptionsById(prescriptions));
    // Comparing the size first catches surplus entries. The loop below looks up just the expected
    // ids and would not notice a position given to appointment 90.
    ASSERT_EQ(positions.size(), static_cast<qsizetype>(c.expected.size()));
    for (const Position& e : c.expected) {
      ASSERT_TRUE(positions.contains(e.id)) << e.id;
      const UnitPosition got = positions.value(e.id);
      // Dereferences the prescribed count. The case without a count gets by because its expected
      // list is empty and this loop does not run; a new case without a count must keep that list
      // empty too.
      EXPECT_EQ(got, (UnitPosition{e.first, e.last, *p.numberOfAppointments, CompactOptional<DateTime>(c.expectedDate)}))
          << e.id;
    }
  }
}

TEST(AppointmentFlags, UnitPositionTableAnswersAsTheHash) {
  // Several prescriptions walked side by side, ids out of start order, one
  // id met twice, and appointments that take no position.
  const DateTime issued = DateTime::local(2026, 3, 2);
  const DateTime dated = DateTime::local(2026, 3, 1);
  // Prescriptions 40 and 41 differ in total, 6 against 10, and in their date, so a position
  // credited to the wrong one shows up. Prescriptions 42 and 43 are in the lookup but give no
  // positions, being an orphan and a soft-deleted row.
  Prescription issuedOne = flaggedPrescription(40);
  issuedOne.issueDate = issued;
  issuedOne.date = dated;
  Prescription datedOne = flaggedPrescription(41);
  datedOne.date = dated;
  datedOne.numberOfAppointments = 10;
  Prescription orphan = flaggedPrescription(42);
  orphan.type = QStringLiteral("Orphan");
  Prescription deleted = flaggedPrescription(43);
  deleted.deleted = true;
  const QList<Prescription> rows = {issuedOne, datedOne, orphan, deleted};
  // No field check is passed here, as positions need the count and dates of a prescription but not
  // its missing labels.
  const SharedList<PrescriptionDigest> digests = prescriptionDigestsOf(shareEach(rows), {});
  const PrescriptionDigestLookup lookup = prescriptionDigestsById(digests);

  QList<Appointment> appointments = {
      flaggedAppointment(17, 1, dayAt(3), "planned", 40, 2),
      flaggedAppointment(3, 1, dayAt(1), "planned", 41, 1),
      flaggedAppointment(25, 1, dayAt(0), "planned", 40, 1),
      flaggedAppointment(8, 1, dayAt(2), "planned", 41, 3),
      flaggedAppointment(11, 1, dayAt(2), "canceledLate", 40, 1),
      flaggedAppointment(30, 1, dayAt(4), "planned", 42, 1),
      flaggedAppointment(2, 1, dayAt(4), "planned", 43, 1),
      flaggedAppointment(19, 1, dayAt(5), "planned", 99, 1),
      flaggedAppointment(21, 1, dayAt(5), "planned", std::nullopt, 1),
      flaggedAppointment(std::nullopt, 1, dayAt(1), "planned", 40, 1),
      flaggedAppointment(8, 1, dayAt(6), "planned", 40, 4),
      flaggedAppointment(5, 1, dayAt(7), "planned", 41, 2),
  };
  // Both forms are fed this same list, already filtered and sorted, because they count units in
  // the order they meet the appointments. It holds pointers to the elements of the list above,
  // which therefore must not be changed from here on.
  const QList<const Appointment*> active = activeInAppointmentOrder(pointersTo(appointments));
  const QHash<qint64, UnitPosition> hash = unitPositionsInOrder(active, lookup);
  const UnitPositionTable table = UnitPositionTable::inOrder(active, lookup);

  // The range spans every id used above, 2 to 30, along with the gaps between them and both ends
  // outside, so an id that the table should not know is asked for as well.
  for (qint64 id = 0; id <= 32; ++id) {
    SCOPED_TRACE(id);
    const auto inHash = hash.constFind(id);
    EXPECT_EQ(table.find(id), inHash == hash.cend() ? std::nullopt : std::optional<UnitPosition>(*inHash));
  }
  // Prescription 40 runs through 25, 17 and 8 by start. The single unit of 25 gives 1 to 1. The
  // late cancellation 11 and the appointment without id take nothing, so the two units of 17 give
  // 2 to 3.
  EXPECT_EQ(table.find(25), (UnitPosition{1, 1, 6, issued}));
  EXPECT_EQ(table.find(17), (UnitPosition{2, 3, 6, issued}));
  // On prescription 41 appointment 3 takes 1, appointment 8 takes 2 to 4 and this one 5 to 6.
  // Although id 8 ends up with its position on prescription 40, the units it used here still
  // count.
  EXPECT_EQ(table.find(5), (UnitPosition{5, 6, 10, dated}));
  // The id met twice keeps its later position, of prescription 40.
  EXPECT_EQ(table.find(8), (UnitPosition{4, 7, 6, issued}));
  // In turn an orphan prescription, a soft-deleted one and one that is not in the lookup.
  EXPECT_EQ(table.find(30), std::nullopt);
  EXPECT_EQ(table.find(2), std::nullopt);
  EXPECT_EQ(table.find(19), std::nullopt);

  // A table built from no appointments must answer a lookup with nothing rather than fail.
  const UnitPositionTable none = UnitPositionTable::inOrder({}, lookup);
  EXPECT_EQ(none.find(25), std::nullopt);
}

// The marks go by active appointments in order of start, then id. The first mark has one more
// condition: a patient known to have appointments before the loaded range gets none, since the
// earliest one loaded is not really their first. The last mark is not affected by that.
TEST(AppointmentFlags, FirstAndLastOfPatient) {
  struct Row {
    std::optional<qint64> id;
    int day;
    const char* status;
    bool blocker = false;
    bool deleted = false;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    // Stands for active appointments that lie before the loaded data and so are not among the
    // rows.
    bool hasEarlierAppointments;
    std::optional<qint64> first;
    std::optional<qint64> last;
  };
  const std::vector<Case> cases = {
      {"a late cancellation is neither first nor last; a no-show is",
       {{1, 0, "canceledLate"}, {2, 1, "planned"}, {3, 2, "didNotShowUp"}, {4, 3, "canceledByPatient"}},
       false, 2, 3},
      {"a single no-show is first and last", {{1, 1, "didNotShowUp"}}, false, 1, 1},
      {"an active appointment before the data window takes the first mark away",
       {{1, 1, "planned"}, {2, 2, "planned"}}, true, std::nullopt, 2},
      {"blockers and deleted rows do not count",
       {{1, 0, "planned", true}, {2, 1, "planned", false, true}, {3, 2, "completed"}}, false, 3, 3},
      {"equal starts: lower id first", {{9, 1, "planned"}, {4, 1, "planned"}}, false, 4, 9},
      {"an earliest appointment without id gives no first mark", {{std::nullopt, 0, "planned"}, {5, 1, "planned"}},
       false, std::nullopt, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<Appointment> appointments;
    for (const Row& r : c.rows) {
      Appointment a = flaggedAppointment(r.id, 7, dayAt(r.day), r.status);
      a.blocker = r.blocker;
      a.deleted = r.deleted;
      appointments.append(a);
    }
    // Starts before every row of patient 7, so it would take the first mark if patients were not
    // kept apart.
    appointments.append(flaggedAppointment(50, 8, dayAt(-5)));  // another patient
    const QSet<qint64> earlier = c.hasEarlierAppointments ? QSet<qint64>{7} : QSet<qint64>{};
    const FirstAndLastAppointments marks = firstAndLastPerPatient(appointments, earlier);

    // Looks for the key before reading the value, because value() on a missing key returns 0,
    // which would read as an id and hide the difference between no mark and a mark.
    EXPECT_EQ(marks.firstByPatient.contains(7) ? std::optional<qint64>(marks.firstByPatient.value(7)) : std::nullopt,
              c.first);
    EXPECT_EQ(marks.lastByPatient.contains(7) ? std::optional<qint64>(marks.lastByPatient.value(7)) : std::nullopt,
              c.last);
    for (const Appointment& a : appointments) {
      if (a.patientId != 7) continue;
      // The check for an id is needed: an appointment without one compared with an empty
      // expectation would count as equal, and the test would then demand a first mark for an
      // appointment that must not have it.
      EXPECT_EQ(marks.isFirstOfPatient(a), a.id.has_value() && a.id == c.first) << a.id.value_or(-1);
      EXPECT_EQ(marks.isLastOfPatient(a), a.id.has_value() && a.id == c.last) << a.id.value_or(-1);
    }
    // The last element is the appointment of patient 8. The earlier set names patient 7 alone, so
    // the flag of one patient must not cost another the first mark.
    EXPECT_TRUE(marks.isFirstOfPatient(appointments.last()));
  }
}

// Of a patient's complaints the newest one created no later than the appointment's end is picked.
// With complaints at 9:00, 10:00 and 11:00, an end at 10:00 or 10:59 gives the one of 10:00, an
// end at 9:30 gives the one of 9:00, and an end at 8:59 gives none.
TEST(AppointmentFlags, ComplaintIsTheNewestMadeByTheAppointmentsEnd) {
  auto complaint = [](qint64 id, qint64 patientId, const DateTime& createdAt) {
    PainArea p;
    p.id = id;
    p.patientId = patientId;
    p.officeId = 1;
    p.createdAt = createdAt;
    p.data = Json{{"strokes", Json::array()}};
    return p;
  };
  // Listed out of time order on purpose for the sort, with a complaint of patient 8 that must not
  // turn up among those of patient 7.
  const QList<PainArea> complaints = {complaint(1, 7, dayAt(0, 9)), complaint(3, 7, dayAt(0, 11)),
                                      complaint(2, 7, dayAt(0, 10)), complaint(4, 8, dayAt(0, 7))};
  ASSERT_EQ(complaintsByPatientNewestFirst(complaints).value(7).size(), 3);
  const QList<Shared<Complaint>> ofPatient = sharedComplaintsByPatientNewestFirst(complaints).value(7);
  ASSERT_EQ(ofPatient.size(), 3);
  EXPECT_EQ(ofPatient.first()->id, 3);

  struct Case {
    DateTime end;
    std::optional<qint64> expected;
  };
  const std::vector<Case> cases = {
      {dayAt(0, 10), 2},  // made exactly at the end
      {dayAt(0, 10, 59), 2},
      {dayAt(0, 9, 30), 1},
      {dayAt(0, 8, 59), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end.toIso8601String().toStdString());
    // The result is a null pointer when no complaint is old enough, so it is turned into a shared
    // value first and null is compared with the missing expectation.
    const Shared<Complaint>* picked = complaintForAppointment(ofPatient, c.end);
    const Shared<Complaint> got = picked ? *picked : nullptr;
    ASSERT_EQ(got != nullptr, c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->id, c.expected);
      EXPECT_EQ(got->patientId, 7);
      // Checks that the drawing data comes through the conversion into the shared form unchanged.
      EXPECT_EQ(got->data.dump(), Json({{"strokes", Json::array()}}).dump());
    }
  }
}

// The two rules treat the special prescriptions differently. An orphan or soft-deleted
// prescription can still have its anamnesis due but is not reported as incomplete. Incomplete
// means that the scan or both dates are missing; either the path or the URL will do as a scan, and
// either date as a date.
TEST(AppointmentFlags, AnamnesisDueAndPrescriptionIncomplete) {
  struct Case {
    const char* name;
    bool hasId;
    bool found;
    std::function<void(Prescription&)> adjust;
    bool anamnesisDue;
    bool incomplete;
  };
  const std::vector<Case> cases = {
      {"no prescription on the appointment", false, false, [](Prescription&) {}, true, false},
      {"prescription not found", true, false, [](Prescription&) {}, false, false},
      {"orphan without scan", true, true, [](Prescription& p) { p.type = QStringLiteral("orphan"); }, true, false},
      {"new prescription without anamnesis and scan", true, true, [](Prescription&) {}, true, true},
      {"follow-up without anamnesis, blank scan texts", true, true,
       [](Prescription& p) {
         // Being a follow-up is enough to make the anamnesis not due. The texts of blanks and of
         // nothing count as no scan, so the prescription remains incomplete.
         p.isFollowUp = true;
         p.scanImageUrl = QStringLiteral("  ");
         p.scanImagePath = QString();
       },
       false, true},
      {"anamnesis done, scan path but no dates", true, true,
       [](Prescription& p) {
         p.anamnesisCompletedAt = dayAt(-3);
         p.scanImagePath = QStringLiteral("office/1/rx.jpg");
       },
       false, true},
      {"scan URL and date", true, true,
       [](Prescription& p) {
         p.scanImageUrl = QStringLiteral("https://files.example/rx.jpg");
         p.date = DateTime::local(2026, 3, 1);
       },
       true, false},
      {"scan path and issue date", true, true,
       [](Prescription& p) {
         p.scanImagePath = QStringLiteral("rx.jpg");
         p.issueDate = DateTime::local(2026, 3, 1);
       },
       true, false},
      {"soft-deleted without scan", true, true, [](Prescription& p) { p.deleted = true; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prescription p = flaggedPrescription(40);
    c.adjust(p);
    // Id and row vary separately, because an appointment without a prescription differs from one
    // whose prescription was not found. Without an id the anamnesis is due; with an id but no row
    // neither mark is set, as nothing is known about the prescription.
    const std::optional<qint64> id = c.hasId ? std::optional<qint64>(40) : std::nullopt;
    const Prescription* found = c.found ? &p : nullptr;
    EXPECT_EQ(isAnamnesisDue(id, found), c.anamnesisDue);
    EXPECT_EQ(isPrescriptionIncomplete(id, found), c.incomplete);
  }
}

// The mark needs both an appointment id among the held ones and an address that is more than
// blanks.
TEST(AppointmentFlags, HeldEmailPending) {
  struct Case {
    const char* name;
    std::optional<qint64> id;
    std::optional<QString> email;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"held and reachable", 5, QStringLiteral("a@b.de"), true},
      {"blank address", 5, QStringLiteral("   "), false},
      {"no address", 5, std::nullopt, false},
      {"not among the held ids", 6, QStringLiteral("a@b.de"), false},
      {"not yet numbered", std::nullopt, QStringLiteral("a@b.de"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Patient patient;
    patient.email = c.email;
    EXPECT_EQ(isHeldEmailPending(flaggedAppointment(c.id, 1, dayAt(0)), patient, {5, 9}), c.expected);
  }
}

// Reading is lenient: text that does not parse or is not a list gives no clauses, and a bad
// element is skipped without losing its neighbours. From the mixed id list 1, "2", " 3 ", 4.0 and
// "1e1" become 1, 2, 3, 4 and 10, while 4.5, the other texts, null, true and the nested list are
// dropped. The second clause keeps its id although its title is null and its treatment ids are no
// list.
TEST(AppointmentFlags, StoredConsentClauses) {
  struct Case {
    const char* name;
    QString text;
    QList<TreatmentConsentClause> expected;
  };
  const std::vector<Case> cases = {
      {"blank text", QStringLiteral("   "), {}},
      {"no JSON", QStringLiteral("[{\"id\": "), {}},
      {"not a list", QStringLiteral(R"({"id": "a", "treatment_ids": [1]})"), {}},
      {"elements without map or id are skipped; ids read from numbers and numeric texts",
       QStringLiteral(R"([{"id": " c1 ", "title": "Dry Needling", "content": "Text",
                          "treatment_ids": [1, "2", " 3 ", 4.0, 4.5, "x", "", null, true, "1e1", [5]]},
                         {"id": "  "}, 5, "c", {"title": "ohne id"},
                         {"id": "c2", "title": null, "treatment_ids": "7"}])"),
       {TreatmentConsentClause{QStringLiteral("c1"), QStringLiteral("Dry Needling"), QStringLiteral("Text"),
                               {1, 2, 3, 4, 10}},
        TreatmentConsentClause{QStringLiteral("c2"), QString(), QString(), {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseTreatmentConsentClauses(c.text), c.expected);
    // The same text held as a JSON text value reads the same.
    EXPECT_EQ(parseTreatmentConsentClauses(Json(toStd(c.text))), c.expected);
  }
  // The parser also takes the list itself as a JSON value, not just its text. Absent title and
  // content come out as empty strings.
  const Json list = Json::array({Json{{"id", "k"}, {"treatment_ids", {12}}}});
  EXPECT_EQ(parseTreatmentConsentClauses(list),
            (QList<TreatmentConsentClause>{{QStringLiteral("k"), QString(), QString(), {12}}}));
}

TEST(AppointmentFlags, ConsentMissing) {
  const DateTime now = dayAt(0, 12);
  ConsentRules rules;
  // Clause A covers treatment 10 and clause B treatment 20. Treatment 30, used below, belongs to
  // no clause.
  rules.clauses = {{QStringLiteral("A"), QStringLiteral("A v2"), {10}}, {QStringLiteral("B"), QStringLiteral("B"), {20}}};
  // Keyed by patient and then by clause id, with the text as it was when signed. Patient 1 signed
  // both clauses in their present wording, patient 2 signed an older wording of A, and patient 3
  // signed nothing.
  rules.signedClauseTexts = {
      {1, {{QStringLiteral("A"), QStringLiteral("A v2")}, {QStringLiteral("B"), QStringLiteral("B")}}},
      {2, {{QStringLiteral("A"), QStringLiteral("A v1")}}},
  };
  EXPECT_EQ(consentTreatmentIds(rules), (QSet<qint64>{10, 20}));

  // Takes the end rather than the start because whether an appointment is still upcoming is
  // decided by its end.
  auto booked = [](qint64 id, qint64 patientId, const DateTime& end, const char* status = "planned") {
    Appointment a = flaggedAppointment(id, patientId, end.addSeconds(-30 * 60), status);
    a.end = end;
    return a;
  };
  auto link = [](qint64 appointmentId, qint64 treatmentId) {
    AppointmentTreatment l;
    l.appointmentId = appointmentId;
    l.treatmentId = treatmentId;
    return l;
  };
  const QList<Appointment> appointments = {
      booked(100, 1, now.addSeconds(3600)),
      booked(200, 2, now),  // ends right now: still upcoming
      booked(300, 3, now.addSeconds(3600), "didNotShowUp"),
      booked(301, 3, now.addSeconds(-60)),
      booked(302, 3, now.addSeconds(3600), "canceledLate"),
      booked(400, 4, now.addSeconds(3600)),
  };
  // Links that must drop out: 300 is a no-show, 301 has ended, 302 was cancelled late, 400 has a
  // treatment without a clause, and 999 belongs to no appointment in the list. Note that a no-show
  // is active for units and for the first and last marks but is not upcoming here.
  const QList<AppointmentTreatment> links = {link(100, 10), link(200, 10), link(300, 10), link(301, 20),
                                             link(302, 20), link(400, 30), link(999, 10)};
  const QHash<qint64, QSet<qint64>> upcoming = upcomingClauseTreatmentIds(rules, links, appointments, now);
  EXPECT_EQ(upcoming, (QHash<qint64, QSet<qint64>>{{1, {10}}, {2, {10}}}));

  struct Case {
    const char* name;
    qint64 patientId;
    bool baseConsent;
    bool withRules;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"base consent missing", 1, false, true, true},
      {"base consent, no treatment clauses", 2, true, false, false},
      {"every upcoming clause signed as it stands", 1, true, true, false},
      {"clause signed in an older text", 2, true, true, true},
      {"no upcoming clause treatment", 3, true, true, false},
  };
  // A missing base consent decides by itself, even for patient 1 who signed every clause. When it
  // is there, the clauses count, and a signature holds only while the signed text equals the
  // present one. Without rules the outdated signature of patient 2 does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSet<qint64> base = c.baseConsent ? QSet<qint64>{c.patientId} : QSet<qint64>{};
    const std::optional<ConsentRules> given = c.withRules ? std::optional<ConsentRules>(rules) : std::nullopt;
    EXPECT_EQ(isConsentMissing(c.patientId, base, given, upcoming), c.expected);
  }
  // A patient who never signed a clause needs it once a covered treatment is booked.
  EXPECT_TRUE(isTreatmentConsentMissing(rules, 5, {20}));
  // No clause covers treatment 30, so there is nothing to sign for it.
  EXPECT_FALSE(isTreatmentConsentMissing(rules, 5, {30}));

  // Equality has to reach into the nested values: a new clause text or a new signed text alone,
  // with all ids the same, must make two sets of rules differ.
  ConsentRules changedText = rules;
  changedText.clauses[0].text = QStringLiteral("A v3");
  ConsentRules changedSignature = rules;
  changedSignature.signedClauseTexts[2][QStringLiteral("A")] = QStringLiteral("A v2");
  EXPECT_EQ(rules, ConsentRules(rules));
  EXPECT_NE(rules, changedText);
  EXPECT_NE(rules, changedSignature);
}

// Whole calendar days are compared, so the 18th birthday counts as 18 at any hour. Someone born on
// 29 February 2008 is still 17 on 28 February 2026 and turns 18 on 1 March, as 2026 has no leap
// day. An unknown birth date does not count as under age.
TEST(AppointmentFlags, UnderEighteen) {
  struct Case {
    std::optional<DateTime> birth;
    DateTime on;
    bool expected;
  };
  const std::vector<Case> cases = {
      {DateTime::local(2008, 3, 15), DateTime::local(2026, 3, 14), true},
      {DateTime::local(2008, 3, 15), DateTime::local(2026, 3, 15), false},  // the 18th birthday
      {DateTime::local(2008, 3, 15), DateTime::local(2026, 3, 15, 23, 59), false},
      {DateTime::local(2008, 12, 31), DateTime::local(2026, 1, 1), true},
      {DateTime::local(2008, 2, 29), DateTime::local(2026, 2, 28), true},
      {DateTime::local(2008, 2, 29), DateTime::local(2026, 3, 1), false},
      {std::nullopt, DateTime::local(2026, 3, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.birth ? c.birth->toIso8601String().toStdString() : "none") << " on "
                                    << c.on.toIso8601String().toStdString());
    EXPECT_EQ(isUnder18On(c.birth, c.on), c.expected);
  }
}

TEST(AppointmentFlags, CoPaymentDue) {
  // Held as plain values with two switches, so that a case can leave out the patient or the
  // prescription without dealing in pointers; the call below turns a switch that is off into a
  // null pointer.
  struct Inputs {
    std::optional<bool> gkvEnabled = true;
    bool withPatient = true;
    Patient patient;
    bool withPrescription = true;
    Prescription prescription;
    // The day on which age is judged when the prescription has neither an issue date nor a date.
    std::optional<DateTime> date;
  };
  // Every input here speaks for a co-payment: an adult patient, a statutory form, and a creation
  // date on the cut-off day. One adjustment that turns the result to false therefore proves that
  // this condition alone blocks it.
  auto base = [] {
    Inputs in;
    in.patient.birthDate = DateTime::local(1980, 5, 1);
    in.prescription = flaggedPrescription(40);
    in.prescription.formType = QStringLiteral("statutory");
    in.prescription.issueDate = DateTime::local(2026, 10, 20);
    return in;
  };
  struct Case {
    const char* name;
    std::function<void(Inputs&)> adjust;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"statutory, adult, created on the cut-off day", [](Inputs&) {}, true},
      {"statutory billing flag not given counts as on", [](Inputs& in) { in.gkvEnabled = std::nullopt; }, true},
      {"statutory billing off", [](Inputs& in) { in.gkvEnabled = false; }, false},
      {"no prescription", [](Inputs& in) { in.withPrescription = false; }, false},
      {"created the evening before the cut-off",
       [](Inputs& in) { in.prescription.createdAt = DateTime::local(2026, 10, 11, 23, 59, 59); }, false},
      {"soft-deleted", [](Inputs& in) { in.prescription.deleted = true; }, false},
      {"orphan", [](Inputs& in) { in.prescription.type = QStringLiteral("orphan"); }, false},
      {"imported", [](Inputs& in) { in.prescription.imported = true; }, false},
      {"private form", [](Inputs& in) { in.prescription.formType = QStringLiteral("private"); }, false},
      {"no form type", [](Inputs& in) { in.prescription.formType = std::nullopt; }, false},
      {"blank statutory form written loosely",
       [](Inputs& in) { in.prescription.formType = QStringLiteral(" Statutory Blanko"); }, true},
      {"discharge management", [](Inputs& in) { in.prescription.formType = QStringLiteral("discharge-management"); },
       true},
      {"marked exempt", [](Inputs& in) { in.prescription.coPaymentStatus = QStringLiteral("exempt"); }, false},
      {"exempt only in exactly that spelling",
       [](Inputs& in) { in.prescription.coPaymentStatus = QStringLiteral("Exempt"); }, true},
      {"exempt patient, exemption end already passed",
       [](Inputs& in) {
         // The exempt flag is taken at its word; an end date already in the past does not lift the
         // exemption.
         in.patient.coPaymentExempt = true;
         in.patient.coPaymentExemptUntil = DateTime::local(2025, 12, 31);
       },
       false},
      {"18th birthday on the issue date", [](Inputs& in) { in.patient.birthDate = DateTime::local(2008, 10, 20); },
       true},
      {"17 on the issue date", [](Inputs& in) { in.patient.birthDate = DateTime::local(2008, 10, 21); }, false},
      {"no patient: the prescription's birth date decides",
       [](Inputs& in) {
         // Without a patient the age comes from the prescription: born on 1 January 2010 and
         // issued in October 2026 makes 16, so nothing is due.
         in.withPatient = false;
         in.prescription.birthDate = DateTime::local(2010, 1, 1);
       },
       false},
      {"patient without birth date: the prescription's birth date decides",
       [](Inputs& in) {
         in.patient.birthDate = std::nullopt;
         in.prescription.birthDate = DateTime::local(2010, 1, 1);
       },
       false},
      {"no birth date anywhere counts as adult", [](Inputs& in) { in.patient.birthDate = std::nullopt; }, true},
      {"the date counts when there is no issue date",
       [](Inputs& in) {
         // Age on 19 October 2026 is 17, one day short of 18. The given date of 1 December would
         // make it 18, so the result shows that the prescription's own date goes first.
         in.patient.birthDate = DateTime::local(2008, 10, 20);
         in.prescription.issueDate = std::nullopt;
         in.prescription.date = DateTime::local(2026, 10, 19);
         in.date = DateTime::local(2026, 12, 1);
       },
       false},
      {"the given date counts without issue date and date",
       [](Inputs& in) {
         in.patient.birthDate = DateTime::local(2008, 10, 20);
         in.prescription.issueDate = std::nullopt;
         // Now the given date is the one left to use, and it falls exactly on the 18th birthday,
         // so the co-payment is due.
         in.date = DateTime::local(2026, 10, 20);
       },
       true},
      {"already collected", [](Inputs& in) { in.prescription.coPaymentCollectedAt = DateTime::local(2026, 10, 21); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in = base();
    c.adjust(in);
    // The pointers refer to this round's inputs, which outlive the call.
    EXPECT_EQ(isCoPaymentDueOn(in.gkvEnabled, in.withPatient ? &in.patient : nullptr,
                               in.withPrescription ? &in.prescription : nullptr, in.date),
              c.expected);
  }
  EXPECT_EQ(coPaymentCutoffDate(), DateTime::local(2026, 10, 12));
}

// Outer blanks go, letters become small, and inner spaces, underscores and hyphens are dropped, so
// differently written forms of a code compare as equal. Text that is empty stays empty.
TEST(AppointmentFlags, NormalizedCodes) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"statutoryBlanko", "statutoryblanko"},
      {" statutory_blanko ", "statutoryblanko"},
      {"Statutory Blanko", "statutoryblanko"},
      {"discharge-management\t", "dischargemanagement"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalizeCode(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
  }
}

TEST(AppointmentFlags, MissingPrescriptionFieldsOnTheFirstAppointmentOnly) {
  using F = PrescriptionRequiredField;
  Prescription statutory = flaggedPrescription(40);
  Prescription orphan = flaggedPrescription(41);
  orphan.type = QStringLiteral("orphan");
  Prescription removed = flaggedPrescription(42);
  removed.deleted = true;
  const QList<Prescription> prescriptions = {statutory, orphan, removed};
  const PrescriptionLookup lookup = prescriptionsById(prescriptions);

  // Appointments 7 and 3 start at the same moment, so the lower id makes 3 the first of
  // prescription 40. Appointment 2 is a day earlier but cancelled late, and must not take that
  // place.
  const QList<Appointment> appointments = {
      flaggedAppointment(7, 1, dayAt(0), "planned", 40),  flaggedAppointment(3, 1, dayAt(0), "planned", 40),
      flaggedAppointment(2, 1, dayAt(-1), "canceledLate", 40), flaggedAppointment(8, 1, dayAt(0), "planned", 41),
      flaggedAppointment(9, 1, dayAt(0), "planned", 42),  flaggedAppointment(10, 1, dayAt(0), "planned", 77),
      flaggedAppointment(11, 1, dayAt(0)),
  };
  const QHash<qint64, qint64> first = firstAppointmentPerPrescription(appointments);
  EXPECT_EQ(first.value(40), 3);

  struct Case {
    const char* name;
    qint64 appointmentId;
    std::optional<bool> gkvEnabled;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"first of its prescription (lower id on an equal start)", 3, true, textList({"Datum", "ICD-10"})},
      {"statutory flag not given counts as on", 3, std::nullopt, textList({"Datum", "ICD-10"})},
      {"not checked as statutory", 3, false, {}},
      {"later appointment of the same prescription", 7, true, {}},
      {"cancelled appointment", 2, true, {}},
      {"orphan prescription", 8, true, {}},
      {"soft-deleted prescription", 9, true, {}},
      {"unknown prescription", 10, true, {}},
      {"no prescription", 11, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int checks = 0;
    const PrescriptionFieldCheckFn check = [&](const Prescription&, bool gkvEnabled) {
      ++checks;
      return PrescriptionFieldCheck{gkvEnabled,
                                    {{F::scan, false}, {F::date, false}, {F::doctor, true}, {F::gkvIcd10, false}}};
    };
    // The result is dereferenced without a test for the end, so each case has to name an id from
    // the list above.
    const auto it = std::find_if(appointments.cbegin(), appointments.cend(),
                                 [&](const Appointment& a) { return a.id == c.appointmentId; });
    // New for each case and shared by the two calls below, so the second call can be answered from
    // what the first one stored.
    QHash<qint64, QStringList> cache;
    EXPECT_EQ(missingPrescriptionFieldLabels(*it, first, lookup, c.gkvEnabled, check, cache), c.expected);
    // Asked again within the same combination, the prescription is not checked again.
    EXPECT_EQ(missingPrescriptionFieldLabels(*it, first, lookup, c.gkvEnabled, check, cache), c.expected);
    // An upper bound rather than an exact count, because a case such as the appointment without a
    // prescription can be settled with no check at all.
    EXPECT_LE(checks, 1);
  }
}

// A digest answers every mark as the row it was made of: the rows below
// reach each branch of the rules (orphan, soft-deleted, blank and filled
// scans, dates, follow-up, imported, the co-payment's cut-off and
// exemption, birth dates on the prescription only).
TEST(AppointmentFlags, ADigestAnswersEveryMarkAsItsRow) {
  using F = PrescriptionRequiredField;
  // Reads fields the digest does not hold: its labels come from the row.
  const PrescriptionFieldCheckFn check = [](const Prescription& p, bool gkvEnabled) {
    // The LANR switches the check on even when statutory billing is off. In the row that has one,
    // the labels without statutory billing are therefore not empty, and both label lists of the
    // digest get tested.
    return PrescriptionFieldCheck{gkvEnabled || p.doctorLanr.has_value(),
                                  {{F::date, p.issueDate.has_value() || p.date.has_value()},
                                   {F::doctor, p.doctor.has_value()},
                                   {F::insuranceCompany, p.insuranceCompany.has_value()}}};
  };
  struct Case {
    const char* name;
    std::function<void(Prescription&)> adjust;
  };
  const std::vector<Case> cases = {
      {"plain", [](Prescription&) {}},
      {"orphan, any case", [](Prescription& p) { p.type = QStringLiteral("Orphan"); }},
      {"soft-deleted", [](Prescription& p) { p.deleted = true; }},
      {"blank scan path, URL set",
       [](Prescription& p) {
         p.scanImagePath = QStringLiteral("  ");
         p.scanImageUrl = QStringLiteral("https://scan/1");
       }},
      {"blank scans only",
       [](Prescription& p) {
         p.scanImagePath = QStringLiteral(" ");
         p.scanImageUrl = QString();
       }},
      {"scan and date", [](Prescription& p) {
         p.scanImagePath = QStringLiteral("rx.jpg");
         p.date = DateTime::local(2026, 10, 14);
       }},
      {"follow-up", [](Prescription& p) { p.isFollowUp = true; }},
      {"anamnesis completed", [](Prescription& p) { p.anamnesisCompletedAt = DateTime::local(2026, 10, 15); }},
      {"statutory, issued, young",
       [](Prescription& p) {
         p.formType = QStringLiteral("statutory");
         p.issueDate = DateTime::local(2026, 10, 20);
         p.birthDate = DateTime::local(2010, 1, 1);
       }},
      {"statutory, adult on the prescription", [](Prescription& p) {
         p.formType = QStringLiteral("statutory");
         p.birthDate = DateTime::local(1970, 1, 1);
         p.doctor = QStringLiteral("Dr. Bau");
       }},
      {"statutory, exempt", [](Prescription& p) {
         p.formType = QStringLiteral("statutory");
         p.coPaymentStatus = QStringLiteral("exempt");
       }},
      {"statutory, collected", [](Prescription& p) {
         p.formType = QStringLiteral("statutory");
         p.coPaymentCollectedAt = DateTime::local(2026, 10, 21);
       }},
      {"statutory, imported", [](Prescription& p) {
         p.formType = QStringLiteral("statutory");
         p.imported = true;
       }},
      {"statutory, before the cut-off", [](Prescription& p) {
         p.formType = QStringLiteral("statutory");
         p.createdAt = DateTime::local(2026, 10, 11);
       }},
      {"no prescribed count, insured type, LANR", [](Prescription& p) {
         p.numberOfAppointments = std::nullopt;
         p.insuredType = QStringLiteral("law");
         p.doctorLanr = QStringLiteral("123456789");
       }},
  };
  Patient adult;
  adult.birthDate = DateTime::local(1980, 5, 1);
  // Copied from the adult, so that the exemption is the one thing in which the two differ.
  Patient exempt = adult;
  exempt.coPaymentExempt = true;
  const Patient unborn;  // no birth date: the prescription's counts
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prescription row = flaggedPrescription(40);
    c.adjust(row);
    // Made after the adjustment, since the digest takes over what the row holds at this moment,
    // including the labels the check yields.
    const PrescriptionDigest digest = prescriptionDigestOf(row, check);
    // Covers an appointment that names the prescription and one that names none, as the rules look
    // at the id before the row.
    for (const std::optional<qint64> id : {std::optional<qint64>(40), std::optional<qint64>()}) {
      EXPECT_EQ(isAnamnesisDue(id, &digest), isAnamnesisDue(id, &row));
      EXPECT_EQ(isPrescriptionIncomplete(id, &digest), isPrescriptionIncomplete(id, &row));
    }
    // Three flag values, four patients and two dates give 24 comparisons for each row. The casts
    // are needed because a braced list in a loop must have one element type, and a bare nullptr
    // does not share the type of the addresses.
    for (const std::optional<bool> gkv : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()})
      for (const Patient* patient : {static_cast<const Patient*>(&adult), static_cast<const Patient*>(&exempt),
                                     static_cast<const Patient*>(&unborn), static_cast<const Patient*>(nullptr)})
        for (const std::optional<DateTime> on : {std::optional<DateTime>(DateTime::local(2026, 11, 2)),
                                                 std::optional<DateTime>()})
          EXPECT_EQ(isCoPaymentDueOn(gkv, patient, &digest, on), isCoPaymentDueOn(gkv, patient, &row, on));
    EXPECT_EQ(digest.formType, row.formType);
    EXPECT_EQ(digest.insuredType, row.insuredType);

    // Units and missing labels over the appointments of the prescription.
    QList<Appointment> appointments;
    // Units of 1, 2 and 3 on successive days add up to the six prescribed, and each appointment
    // has a different run length, so a mix-up between them would show.
    for (int i = 0; i < 3; ++i) {
      Appointment a;
      a.id = 900 + i;
      a.patientId = 1;
      a.prescriptionId = 40;
      a.units = i + 1;
      a.start = DateTime::local(2026, 11, 2 + i, 9);
      appointments.append(a);
    }
    const QList<Prescription> rows = {row};
    const PrescriptionLookup rowLookup = prescriptionsById(rows);
    const SharedList<PrescriptionDigest> digests = prescriptionDigestsOf(shareEach(rows), check);
    const PrescriptionDigestLookup digestLookup = prescriptionDigestsById(digests);
    const QList<const Appointment*> active = activeInAppointmentOrder(pointersTo(appointments));
    EXPECT_EQ(unitPositionsInOrder(active, digestLookup), unitPositionsInOrder(active, rowLookup));
    // Computed once from the ordered list and given to both sides below, so any difference in
    // labels comes from the digest and not from which appointment is first.
    const QHash<qint64, qint64> first = firstPerPrescriptionInOrder(active);
    for (const std::optional<bool> gkv : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()})
      for (const Appointment& a : appointments) {
        // A fresh cache makes the row side work out its labels anew, so a list stored for one flag
        // value cannot answer for the next. The digest side takes neither check nor cache, as its
        // labels were worked out when it was made.
        QHash<qint64, QStringList> cache;
        EXPECT_EQ(missingPrescriptionFieldLabels(a, first, digestLookup, gkv),
                  missingPrescriptionFieldLabels(a, first, rowLookup, gkv, check, cache));
      }
  }
  // Without a field check no labels, as without one on the row.
  Prescription open = flaggedPrescription(41);
  open.formType = QStringLiteral("statutory");
  // An empty check function is permitted when making a digest and must not be called; both label
  // lists then stay empty.
  const PrescriptionDigest unchecked = prescriptionDigestOf(open, {});
  EXPECT_TRUE(unchecked.missingFields.withGkv().isEmpty());
  EXPECT_TRUE(unchecked.missingFields.withoutGkv().isEmpty());
  // The labels do reach the digest: the plain row misses all three fields.
  EXPECT_EQ(prescriptionDigestOf(open, check).missingFields.withGkv(),
            missingRequiredFieldLabels(open, check(open, true)));
  // Without this count the comparison above would also pass if both sides were empty.
  EXPECT_EQ(prescriptionDigestOf(open, check).missingFields.withGkv().size(), 3);
}

}  // namespace
}  // namespace tolvane
