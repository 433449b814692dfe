// The patient list's state holder: who is in treatment right now, the
// attention counters, and what reaches the page.
#include "patients/tests/PatientListTestSupport.h"

#include "shell/ProcessState.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane::patients::listtest {
namespace {

// Drives the patient list's view model through fake feeds and compares its order, counters and
// notifications with worked examples. A test fills the patient, appointment, signature or image
// feed, lets settlePage run, then reads the state or the shown ids. Changes made through the view
// model itself, such as a search text or a sort key, are read back at once. The clock is the
// feeds' own now value, and listAt puts the times on one fixed day. The name order and the expired
// prescriptions come from process-wide state, so a test that emits there has to emit the neutral
// value again before it ends.
DateTime listAt(int hour, int minute) { return DateTime::local(2025, 5, 12, hour, minute); }

// Builds a signature row whose id is derived from the patient, so two rows of one patient share an
// id: both rows of patient 1 get id 10. The proposal counter still has to count such rows
// separately. A null proposal leaves proposedData unset, which differs from a proposal that is
// present but empty.
PatientSignature signatureOf(qint64 patientId, const char* type, const char* status, Json proposed = Json()) {
  PatientSignature s;
  s.id = patientId * 10;
  s.patientId = patientId;
  s.documentType = QString::fromLatin1(type);
  s.reviewStatus = QString::fromLatin1(status);
  if (!proposed.is_null()) s.proposedData = proposed;
  return s;
}

TEST(PatientListStateTest, InProgressFollowsTheAppointmentTimesAndStates) {
  struct Case {
    const char* name;
    Appointment appointment;
    DateTime now;
    bool inProgress;
  };
  // The blocker and the deleted appointment have the same times as the running ones. At 10:10 they
  // would count if the flag were ignored, so the flag alone decides these two cases.
  Appointment blocker = appointmentOf(1, listAt(10, 0), 45);
  blocker.blocker = true;
  Appointment deleted = appointmentOf(1, listAt(10, 0), 45);
  deleted.deleted = true;
  // An appointment of 45 minutes from 10:00 ends at 10:45. At 10:50 the patient still counts as in
  // treatment, at 11:01, sixteen minutes after the end, no longer. One that starts at 10:01 does
  // not count at 10:00, so there is grace after the end but none before the start.
  const QList<Case> cases = {
      {"ended five minutes ago", appointmentOf(1, listAt(10, 0), 45), listAt(10, 50), true},
      {"ended sixteen minutes ago", appointmentOf(1, listAt(10, 0), 45), listAt(11, 1), false},
      {"starts in a minute", appointmentOf(1, listAt(10, 1), 45), listAt(10, 0), false},
      {"cancelled", appointmentOf(1, listAt(10, 0), 45, "canceledByPatient"), listAt(10, 10), false},
      {"cancelled late", appointmentOf(1, listAt(10, 0), 45, "canceledLate"), listAt(10, 10), false},
      {"no-show", appointmentOf(1, listAt(10, 0), 45, "didNotShowUp"), listAt(10, 10), false},
      {"blocker", blocker, listAt(10, 10), false},
      {"deleted", deleted, listAt(10, 10), false},
  };
  for (const Case& c : cases) {
    // A fresh list for each case keeps the feeds and the clock of one row from reaching the next.
    ListUnderTest list;
    list.feeds.now = c.now;
    list.feeds.patients.add(patientList({{1, "Zuri", "Adler"}}));
    list.feeds.appointments.add({c.appointment});
    settlePage();
    EXPECT_EQ(list.viewModel->inProgressStarts().contains(1), c.inProgress) << c.name;
    EXPECT_FALSE(list.state().filteredOverduePrescription) << c.name;
  }
}

TEST(PatientListStateTest, TheEarlierStartLeadsAndASearchSwitchesTheInProgressOrderOff) {
  ListUnderTest list;
  list.feeds.now = listAt(10, 20);
  // Patient 4 needs attention (an open anamnesis form); 2 and 3 are in treatment.
  list.feeds.patients.add(patientList({{1, "Anna", "Adler"}, {2, "Berta", "Adler"}, {3, "Carl", "Adler"},
                                       {4, "Dora", "Adler"}}));
  list.feeds.signatures.add({signatureOf(4, "anamnese", "received")});
  // Patient 2 has two current appointments: 10:10 to 10:55, and 9:30 to 10:15, which ended five
  // minutes before 10:20. The earlier start has to win although it comes later in the feed. That
  // puts patient 2 (9:30) ahead of patient 3 (10:00).
  list.feeds.appointments.add({appointmentOf(3, listAt(10, 0), 45), appointmentOf(2, listAt(10, 10), 45),
                               appointmentOf(2, listAt(9, 30), 45)});
  settlePage();
  EXPECT_EQ(list.viewModel->inProgressStarts().value(2), listAt(9, 30));
  // Three groups follow each other: in treatment by start time (2, 3), then attention (4), then
  // the rest by name (1).
  EXPECT_EQ(list.shown(), (QList<qint64>{2, 3, 4, 1}));

  list.viewModel->searchController()->setText(QStringLiteral("adler"));
  EXPECT_EQ(list.state().filterText, QStringLiteral("adler"));
  // With a search text the treatment group dissolves and patients 2 and 3 return to their place by
  // name, while the attention group still leads. Clearing the text must bring the former order
  // back without new feed data.
  EXPECT_EQ(list.shown(), (QList<qint64>{4, 1, 2, 3}));
  list.viewModel->searchController()->setText(QString());
  EXPECT_EQ(list.shown(), (QList<qint64>{2, 3, 4, 1}));

  // An hour later the minute refresh lets them go.
  list.feeds.now = listAt(11, 30);
  // The refresh is called directly instead of waiting for the timer. No feed emits here; the moved
  // clock alone ends the treatments, since 10:45 and 10:55 are both more than 15 minutes before
  // 11:30.
  list.viewModel->refreshAppointmentsInProgress();
  EXPECT_TRUE(list.viewModel->inProgressStarts().isEmpty());
  EXPECT_EQ(list.shown(), (QList<qint64>{4, 1, 2, 3}));
}

TEST(PatientListStateTest, OnlyOpenProposalsOfListedPatientsCount) {
  ListUnderTest list;
  PatientItems patients = patientList({{1, "Anna", "Adler"}, {2, "Berta", "Bauer"}});
  list.feeds.patients.add(patients);
  // Would count as a received anamnesis if the deleted flag were not looked at.
  PatientSignature gone = signatureOf(2, "anamnese", "received");
  gone.deleted = true;
  list.feeds.signatures.add({
      signatureOf(1, "anamnese", "received"),                                             // counts
      signatureOf(1, "questionnaire", "pending", Json{{"first_name", "Anja"}}),           // counts: a change
      signatureOf(2, "anamnese", "pending"),                                              // not received
      signatureOf(2, "questionnaire", "received", Json{{"first_name", "Bea"}}),          // not pending
      signatureOf(2, "questionnaire", "pending", Json{{"last_name", "Bauer"}}),          // no change
      signatureOf(2, "complaint_proposal", "pending", Json{{"complaints", Json::array()}}),  // empty
      gone,
      signatureOf(9, "anamnese", "received"),  // a patient not in the list
  });
  settlePage();
  // The two rows of patient 1 give 2. Patient 2 has five rows that each fail one condition, and
  // must be absent from the hash rather than present with a zero.
  EXPECT_EQ(list.viewModel->pendingProposalCounts(), (QHash<qint64, int>{{1, 2}}));
  EXPECT_EQ(list.state().patientsWithPendingProposals, (QSet<qint64>{1}));

  // A new emission replaces the whole signature list, so patient 1 loses both proposals. The
  // single complaint for patient 2 is enough to count and moves Berta ahead of Anna, who comes
  // first by name.
  list.feeds.signatures.add({signatureOf(2, "complaint_proposal", "pending",
                                         Json{{"complaints", Json::array({Json{{"area", "Rücken"}}})}})});
  settlePage();
  EXPECT_EQ(list.viewModel->pendingProposalCounts(), (QHash<qint64, int>{{2, 1}}));
  EXPECT_EQ(list.shown(), (QList<qint64>{2, 1}));
}

TEST(PatientListStateTest, NewDocumentsCountForListedPatientsOnlyAndLeadTheList) {
  ListUnderTest list;
  list.feeds.patients.add(patientList({{1, "Anna", "Adler"}, {2, "Berta", "Bauer"}}));
  // An image counts as new while officeSeenAt is unset, so the seen flag fills it with a date.
  const auto image = [](qint64 patient, const char* path, bool seen = false) {
    PatientImage i;
    i.patientId = patient;
    i.imagePath = QString::fromLatin1(path);
    if (seen) i.officeSeenAt = DateTime::local(2025, 5, 1);
    return i;
  };
  // One of four images counts: the second was seen, the third lacks the patient_upload name, and
  // the fourth belongs to patient 5, who is not in the list.
  list.feeds.images.add({image(2, "7/2/patient_upload_1.jpg"), image(2, "7/2/patient_upload_2.pdf", true),
                         image(2, "7/2/scan.jpg"), image(5, "7/5/patient_upload_1.jpg")});
  settlePage();
  EXPECT_EQ(list.state().newPatientDocumentCounts, (QHash<qint64, int>{{2, 1}}));
  EXPECT_EQ(list.shown(), (QList<qint64>{2, 1}));
}

TEST(PatientListStateTest, AnUnchangedAppointmentListEmitsNothingAndTheTimerWaitsForTheFirstShow) {
  // Built with false, the list has not been activated yet, which leaves the timer off until the
  // explicit activate call.
  ListUnderTest list(false);
  EXPECT_FALSE(list.viewModel->refreshTimer()->isActive());
  list.viewModel->activate();
  EXPECT_TRUE(list.viewModel->refreshTimer()->isActive());
  EXPECT_EQ(list.viewModel->refreshTimer()->interval(), 60 * 1000);
  list.feeds.now = listAt(10, 20);
  list.feeds.patients.add(patientList({{1, "Anna", "Adler"}, {2, "Berta", "Bauer"}}));
  list.feeds.appointments.add({appointmentOf(2, listAt(10, 0), 45)});
  settlePage();
  EXPECT_TRUE(list.viewModel->patientsLoaded());
  // Taken after the first data has settled, so the notifications of the initial load are not held
  // against the repeated appointments.
  const int before = list.notifications;
  list.feeds.appointments.add({appointmentOf(2, listAt(10, 0), 45)});
  settlePage();
  // With the clock unchanged the recomputed starts equal the old ones, and an equal result must
  // not notify the page again.
  list.viewModel->refreshAppointmentsInProgress();
  EXPECT_EQ(list.notifications, before);
}

TEST(PatientListStateTest, FiltersSortAndTheProcessStateReorder) {
  const QList<Therapist> team = {therapist(7, "Uwe", "Lang"), therapist(8, "Ida", "Kurz")};
  ListUnderTest list;
  list.feeds.therapists.add(team);
  list.feeds.patients.add(patientList({{1, "Anna", "Zeller", std::nullopt, std::nullopt, 7},
                                       {2, "Berta", "Adler", std::nullopt, std::nullopt, 8},
                                       {3, "Carl", "Meier"}},
                                      team));
  settlePage();
  EXPECT_EQ(list.state().therapists.size(), 2);
  list.viewModel->setTherapistSelected(7, true);
  EXPECT_EQ(list.shown(), (QList<qint64>{1}));
  list.viewModel->setTherapistSelected(7, false);
  // The therapist filter is taken back first, because the sort checks expect all three patients.
  list.viewModel->setSort(QStringLiteral("name"), true);
  EXPECT_EQ(list.shown(), (QList<qint64>{1, 2, 3}));
  list.viewModel->setSort(QStringLiteral("name"), false);
  EXPECT_EQ(list.shown(), (QList<qint64>{3, 2, 1}));
  // Switches the name key from first to last names. Still descending, the order becomes Zeller,
  // Meier, Adler, that is 1, 3, 2.
  shell::lastNameFirst().emit(true);
  settlePage();
  EXPECT_EQ(list.shown(), (QList<qint64>{1, 3, 2}));
  // The setting belongs to the process and would otherwise reach the lists built after this point.
  shell::lastNameFirst().emit(false);

  // Without a sort key the expired prescriptions of the process state lead.
  list.viewModel->toggleFilterPanel();
  EXPECT_TRUE(list.state().showFilter);
  // A second list is needed because the first one keeps its sort key, and a chosen key switches
  // the attention group off.
  ListUnderTest unsorted;
  unsorted.feeds.patients.add(patientList({{1, "Anna", "Zeller"}, {2, "Berta", "Adler"}}));
  settlePage();
  shell::expiredPrescriptionPatientIds().emit({2});
  settlePage();
  EXPECT_EQ(unsorted.shown(), (QList<qint64>{2, 1}));
  // An empty set both checks the way back to the name order and clears the shared state for later
  // tests.
  shell::expiredPrescriptionPatientIds().emit({});
  settlePage();
  EXPECT_EQ(unsorted.shown(), (QList<qint64>{1, 2}));
}

TEST(PatientListStateTest, AFailingPatientStreamToastsAndKeepsTheState) {
  ListUnderTest list;
  list.feeds.patients.add(patientList({{1, "Anna", "Adler"}}));
  settlePage();
  // Both streams fail after the patients have arrived. The list must keep its last good patients,
  // and each failure brings its own toast.
  list.feeds.patients.addError(std::make_exception_ptr(std::runtime_error("offline")));
  list.feeds.appointments.addError(std::make_exception_ptr(std::runtime_error("offline")));
  settlePage();
  EXPECT_EQ(list.shown(), (QList<qint64>{1}));
  // Stops the test here on a wrong count, since the next lines index the toasts directly.
  ASSERT_EQ(list.toasts->shown.size(), 2u);
  EXPECT_EQ(list.toasts->shown[0].text, QStringLiteral("Laden der Patienten fehlgeschlagen."));
  EXPECT_EQ(list.toasts->shown[1].text, QStringLiteral("Laden der Termine fehlgeschlagen."));
  EXPECT_TRUE(list.state().toString().startsWith(QStringLiteral("PatientsState(allPatients: ")));
}

}  // namespace
}  // namespace tolvane::patients::listtest
