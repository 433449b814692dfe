// The order of patient lists: sort keys, the attention group and the
// patients in the practice right now.
#include "patients/PatientOrdering.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// Compares whole id sequences from sortByKey and orderPatients with orders worked out by hand.
// Tests describe patients as rows, listOf turns them into the shared items the ordering code
// takes, and orderedIds reduces the result to ids again. An id of 0 in a row stands for a patient
// without an id, on the way in and on the way out. The later tests add the groups that come before
// the plain order: current appointments, and patients who need attention.
struct Row {
  qint64 id;
  const char* first;
  const char* last;
  std::optional<DateTime> birth;
  std::optional<DateTime> next;
  const char* therapist;  // "" for none
};

// Optional parts stay unset when a row leaves them out, so missing values reach the sort as truly
// missing. The therapists all get id 1, which means an order by therapist can come from the name
// alone.
PatientItems listOf(const QList<Row>& rows) {
  QList<Shared<PatientWithDetails>> items;
  for (const Row& r : rows) {
    PatientWithDetails d;
    if (r.id) d.patient.id = r.id;
    d.patient.firstName = QString::fromUtf8(r.first);
    d.patient.lastName = QString::fromUtf8(r.last);
    d.patient.birthDate = r.birth;
    if (r.next) {
      Appointment a;
      a.start = *r.next;
      d.nextAppointment = std::make_shared<const Appointment>(a);
    }
    // Looks at the first character, so the text must be "" and not a null pointer when there is no
    // therapist.
    if (*r.therapist) {
      Therapist t;
      t.id = 1;
      t.firstName = QString::fromUtf8(r.therapist);
      d.therapist = std::make_shared<const Therapist>(t);
    }
    items << std::make_shared<const PatientWithDetails>(std::move(d));
  }
  return PatientItems(items);
}

QList<qint64> orderedIds(const PatientItems& list) {
  QList<qint64> out;
  for (const auto& p : list) out << p->patient.id.value_or(0);
  return out;
}

DateTime orderingDay(int d) { return DateTime::local(2025, 5, d, 10); }

// Dates and therapists treat a missing value differently. A missing birth date or appointment
// stays last in both directions, whereas a missing therapist sorts as empty text and so comes
// first ascending and last descending.
TEST(PatientSortTest, EveryKeyInBothDirectionsWithMissingValuesLast) {
  const PatientItems list = listOf({
      {1, "Anna", "Zimmermann", orderingDay(3), std::nullopt, "Uwe"},
      {2, "Berta", "Ärger", std::nullopt, orderingDay(20), ""},
      {3, "Carl", "Adler", orderingDay(1), orderingDay(10), "uwe"},
      {4, "Dora", "Adler", orderingDay(2), std::nullopt, "Bernd"},
  });
  struct Case {
    const char* key;
    bool ascending;
    QList<qint64> order;
  };
  // Example for nextAppointment: patient 3 has day 10, patient 2 day 20, the others none.
  // Ascending gives 3, 2, then 1 and 4 by name; descending gives 2, 3, then 4 and 1, because the
  // name order that breaks ties turns round as well.
  const QList<Case> cases = {
      // "first last", lower case, code units: "anna…" < "berta…" < "carl…" < "dora…"
      {"name", true, {1, 2, 3, 4}},
      {"name", false, {4, 3, 2, 1}},
      {"birthDate", true, {3, 4, 1, 2}},
      {"birthDate", false, {1, 4, 3, 2}},  // the missing date stays last
      {"nextAppointment", true, {3, 2, 1, 4}},
      {"nextAppointment", false, {2, 3, 4, 1}},  // ties among the missing ones reversed by name
      // "" < "Bernd" < "Uwe" < "uwe" (no case change)
      {"therapist", true, {2, 4, 1, 3}},
      {"therapist", false, {3, 1, 4, 2}},
      {"unknown", true, {1, 2, 3, 4}},  // equal: by name
  };
  for (const Case& c : cases)
    EXPECT_EQ(orderedIds(sortByKey(list, QString::fromLatin1(c.key), c.ascending, false)), c.order)
        << c.key << (c.ascending ? " up" : " down");
}

TEST(PatientSortTest, NamesAreNotFoldedAndTiesGoByIdThenDisplayOrder) {
  // The rows are given in reverse of the expected order, so a sort that did nothing would fail.
  const PatientItems list = listOf({
      {5, "", "Ärger", std::nullopt, std::nullopt, ""},
      {0, "", "Zimmermann", std::nullopt, std::nullopt, ""},
      {3, "", "Zimmermann", std::nullopt, std::nullopt, ""},
  });
  // "ärger" sorts after "zimmermann"; equal names by id, a missing id as 0.
  EXPECT_EQ(orderedIds(sortByKey(list, QStringLiteral("name"), true, false)), (QList<qint64>{0, 3, 5}));

  // With last names first the list sorts by last name.
  const PatientItems people = listOf({
      {1, "Anna", "Weber", std::nullopt, std::nullopt, ""},
      {2, "Zoe", "Adler", std::nullopt, std::nullopt, ""},
  });
  // The last argument puts last names first: Anna Weber leads by first name, Zoe Adler by last
  // name.
  EXPECT_EQ(orderedIds(sortByKey(people, QStringLiteral("name"), true, false)), (QList<qint64>{1, 2}));
  EXPECT_EQ(orderedIds(sortByKey(people, QStringLiteral("name"), true, true)), (QList<qint64>{2, 1}));
}

TEST(PatientOrderTest, CurrentAppointmentsLeadWithoutSearchAttentionWithSearch) {
  const PatientItems list = listOf({
      {1, "Anna", "Abel", std::nullopt, std::nullopt, ""},
      {2, "Ben", "Berg", std::nullopt, std::nullopt, ""},
      {3, "Cem", "Cora", std::nullopt, std::nullopt, ""},
      {4, "Dana", "Dorn", std::nullopt, std::nullopt, ""},
  });
  const DateTime now = DateTime::local(2025, 5, 5, 10, 30);
  PatientOrderInputs inputs;
  // The attention ids are a set without an order. Patients 2 and 4 come out in that sequence
  // because the group follows the name order.
  inputs.attentionIds = {4, 2};
  inputs.currentAppointmentStarts = {{3, now.addSeconds(-600)}};
  EXPECT_EQ(orderedIds(orderPatients(list, inputs)), (QList<qint64>{3, 2, 4, 1}));
  // The search text itself filters nothing here, all four patients remain. It switches the group
  // of current appointments off, so 3 falls back behind 1.
  inputs.searchText = QStringLiteral("a");
  EXPECT_EQ(orderedIds(orderPatients(list, inputs)), (QList<qint64>{2, 4, 1, 3}));
  inputs.searchText = QStringLiteral("  ");  // blank counts as no search
  // The earlier start leads: patient 3 began ten minutes ago, patient 1 one minute ago, so 3 comes
  // first despite the name order.
  inputs.currentAppointmentStarts = {{1, now.addSeconds(-60)}, {3, now.addSeconds(-600)}};
  EXPECT_EQ(orderedIds(orderPatients(list, inputs)), (QList<qint64>{3, 1, 2, 4}));
  // An explicit sort key overrides both groups; the appointments and attention ids are still set
  // but no longer move anyone.
  inputs.sortKey = QStringLiteral("name");
  inputs.ascending = false;
  EXPECT_EQ(orderedIds(orderPatients(list, inputs)), (QList<qint64>{4, 3, 2, 1}));

  // Nothing to reorder: the very list.
  const PatientItems same = orderPatients(list, PatientOrderInputs{});
  EXPECT_TRUE(same.isSharedWith(list));
}

TEST(PatientOrderTest, CurrentAppointmentStartsTakeStartedAndRecentlyEndedOnes) {
  const DateTime now = DateTime::local(2025, 5, 5, 10, 30);
  // Start and end are minutes relative to now, negative for the past: -40 and -14 mean 9:50 to
  // 10:16 at a clock of 10:30.
  auto at = [&](qint64 patient, int startMin, int endMin, const char* status = "planned") {
    Appointment a;
    a.patientId = patient;
    a.start = now.addSeconds(startMin * 60);
    a.end = now.addSeconds(endMin * 60);
    a.status = QString::fromLatin1(status);
    return a;
  };
  Appointment deleted = at(6, -10, 20);
  deleted.deleted = true;
  Appointment blocker = at(7, -10, 20);
  blocker.blocker = true;
  const QList<Appointment> appointments = {
      at(1, -10, 20),  at(1, -40, -14),  // both current: the earlier start
      at(2, -60, -16),                   // ended 16 minutes ago
      at(3, 1, 30),                      // not started
      at(4, -10, 20, "canceledLate"), at(5, -10, 20, "didNotShowUp"),
      deleted, blocker,
      at(8, -30, -15, "completed"),      // ended exactly 15 minutes ago
  };
  // Patient 8 ended exactly 15 minutes ago and still counts, patient 2 with 16 minutes does not,
  // so the limit is inclusive. A completed status does not exclude anyone, unlike a late
  // cancellation or a no-show.
  const QHash<qint64, DateTime> starts = currentAppointmentStarts(appointments, now);
  EXPECT_EQ(starts.size(), 2);
  // Both appointments of patient 1 are current, and the one from 40 minutes ago replaces the one
  // from 10 minutes ago, which came first in the list.
  EXPECT_EQ(starts.value(1), now.addSeconds(-40 * 60));
  EXPECT_EQ(starts.value(8), now.addSeconds(-30 * 60));
}

TEST(PatientOrderTest, AttentionJoinsProposalsExpiredPrescriptionsAndNewDocuments) {
  // Patient 1 arrives from two sources and appears once. From the document counts the keys are
  // taken; how many documents there are does not matter.
  EXPECT_EQ(attentionPatientIds({1}, {2}, {{3, 1}, {1, 2}}), (QSet<qint64>{1, 2, 3}));
}

}  // namespace
}  // namespace tolvane::patients
