// The appointment page's view model: nothing opens before the first show,
// the state follows the live row (with the prescription feeds re-targeted
// and the therapist part kept for an unknown therapist), identical data
// gives no second change, today's list exists only for a therapist, and the
// writes with their guards, refusals and outcomes.

#include "DetailTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

// The default start lies after fixedNow(), so the appointment counts as a future one. Tests call
// this again to build a live row that equals the opened one except for the field they change.
Appointment openedAppointment(qint64 id = 11, std::optional<qint64> prescriptionId = 5) {
  Appointment a = appointmentAt(id, DateTime::local(2025, 3, 12, 9, 0));
  a.prescriptionId = prescriptionId;
  return a;
}

// The prescription id ties the invoice to an appointment: the page counts as billed when it
// matches the appointment's own, which is 5 by default.
Invoice invoiceOf(qint64 prescriptionId, const char* status) {
  Invoice invoice;
  invoice.id = 1;
  invoice.prescriptionId = prescriptionId;
  invoice.status = QString::fromLatin1(status);
  return invoice;
}

// The number is how many appointments the prescription allows, and the list holds those booked on
// it. The check for a full prescription needs both.
PrescriptionWithDetails prescriptionWith(qint64 id, qint64 number, QList<Appointment> appointments) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().patientId = 7;
  p.prescription.edit().numberOfAppointments = number;
  p.appointments = std::move(appointments);
  return p;
}

TEST(AppointmentDetailLoading, NothingOpensBeforeTheFirstShow) {
  ModelUnderTest t(withDetails(openedAppointment()));
  // Constructing the model must not subscribe to anything. The feeds are opened by start(), and
  // dispose() has to let go of them again.
  EXPECT_EQ(t.model->subscriptionCount(), 0u);
  EXPECT_TRUE(t.feeds.prescriptionRequests.empty());
  EXPECT_FALSE(t.feeds.row.hasListener());
  t.start();
  EXPECT_EQ(t.feeds.prescriptionRequests, (std::vector<qint64>{5}));
  EXPECT_TRUE(t.feeds.row.hasListener());
  t.model->dispose();
  EXPECT_FALSE(t.feeds.row.hasListener());
  EXPECT_FALSE(t.feeds.prescription(5).hasListener());
}

TEST(AppointmentDetailLoading, TheLiveRowReplacesTheAppointmentPart) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  Appointment row = openedAppointment();
  row.note = QStringLiteral("Bitte Handtuch mitbringen");
  t.feeds.row.add(row);
  // The state is read after settle(), once the added row has reached the model.
  settle();
  ASSERT_TRUE(t.state().observedAppointment);
  EXPECT_EQ(t.state().observedAppointment->note, row.note);
  EXPECT_EQ(t.state().appointment->appointment->note, row.note);
  EXPECT_EQ(t.state().appointment->patient->lastName, QStringLiteral("Müller")) << "the patient part stays";
  // The row leaves the local table: the last appointment stays.
  t.feeds.row.add(std::nullopt);
  settle();
  // The two fields differ here: observedAppointment tells whether the row exists at the moment,
  // while the appointment part keeps the last values seen, so the page still has something to
  // show.
  EXPECT_FALSE(t.state().observedAppointment);
  EXPECT_EQ(t.state().appointment->appointment->note, row.note);
}

TEST(AppointmentDetailLoading, AChangedPrescriptionRetargetsBothPrescriptionFeeds) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  // The first prescription is delivered before the move, so the later checks replace a filled
  // state and not an empty one.
  t.feeds.prescription(5).add(prescriptionWith(5, 10, {}));
  settle();
  ASSERT_TRUE(t.state().prescription);
  Appointment moved = openedAppointment();
  moved.prescriptionId = 6;
  t.feeds.row.add(moved);
  settle();
  // The list records each request in order. Exactly 5 and 6 means that the changed row caused one
  // new request and the first was not repeated.
  EXPECT_EQ(t.feeds.prescriptionRequests, (std::vector<qint64>{5, 6}));
  EXPECT_FALSE(t.feeds.prescription(5).hasListener()) << "the old feed is cancelled";
  EXPECT_FALSE(t.feeds.prescriptionAppointmentsOf(5).hasListener());
  EXPECT_TRUE(t.feeds.prescriptionAppointmentsOf(6).hasListener());
  t.feeds.prescription(6).add(prescriptionWith(6, 6, {}));
  settle();
  EXPECT_EQ(t.state().prescription->prescription->id, 6);
  // Detached: no prescription is followed any more.
  Appointment detached = openedAppointment();
  detached.prescriptionId.reset();
  t.feeds.row.add(detached);
  settle();
  EXPECT_FALSE(t.state().prescription);
  EXPECT_FALSE(t.feeds.prescription(6).hasListener());
}

TEST(AppointmentDetailLoading, AnUnknownTherapistKeepsTheTherapistPart) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  // The therapist list has to arrive before the row, because the model looks up the row's
  // therapist id in it. Id 9 is not in the list, so Eva stays; id 4 is found and gives Jonas.
  t.feeds.therapists.add({therapist(3, QStringLiteral("Eva")), therapist(4, QStringLiteral("Jonas"))});
  settle();
  Appointment row = openedAppointment();
  row.therapistId = 9;
  t.feeds.row.add(row);
  settle();
  EXPECT_EQ(t.state().appointment->therapist->firstName, QStringLiteral("Eva"));
  row.therapistId = 4;
  t.feeds.row.add(row);
  settle();
  EXPECT_EQ(t.state().appointment->therapist->firstName, QStringLiteral("Jonas"));
}

TEST(AppointmentDetailLoading, IdenticalDataGivesNoSecondChange) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  const Invoice paid = invoiceOf(5, "paid");
  t.feeds.invoices.add({paid});
  t.feeds.row.add(openedAppointment());
  settle();
  EXPECT_TRUE(t.state().prescriptionBilled());
  // The baseline is taken after the first delivery, which does change the state. The second
  // delivery carries equal values in new objects, so the model has to compare by value to stay
  // quiet.
  const int after = t.changes;
  t.feeds.invoices.add({paid});
  t.feeds.row.add(openedAppointment());
  settle();
  EXPECT_EQ(t.changes, after);
}

// The report's text the page shows is state: the stored report to begin
// with, the row's once it is stored again (the report is edited on its own
// page); each change tells the page once, a repeated one not at all.
TEST(AppointmentDetailLoading, TheReportTextIsStateAndTellsThePageOnce) {
  Appointment opened = openedAppointment();
  opened.report = QStringLiteral("Gut mobilisiert");
  ModelUnderTest t(withDetails(opened));
  // The text is there before start(), because it comes from the details the model was built with
  // and not from a feed.
  EXPECT_EQ(t.state().reportText, QStringLiteral("Gut mobilisiert"));
  t.start();
  settle();
  struct Case {
    const char* name;
    std::function<void()> act;
    QString expected;
    int tells;
  };
  const Case cases[] = {
      {"the stored row brings its report",
       [&] {
         Appointment row = openedAppointment();
         row.report = QStringLiteral("Neu gespeichert");
         t.feeds.row.add(row);
         settle();
       },
       QStringLiteral("Neu gespeichert"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is taken per case and after the opening has settled, so changes caused by start()
    // are not charged to the case.
    const int before = t.changes;
    c.act();
    EXPECT_EQ(t.state().reportText, c.expected);
    EXPECT_EQ(t.model->reportText(), c.expected);
    EXPECT_EQ(t.changes - before, c.tells);
  }
}

TEST(AppointmentDetailLoading, TodaysListOnlyForATherapistAndOnlyTheirs) {
  {
    // For a receptionist the list is not merely left empty: the feed is never requested.
    ModelUnderTest t(withDetails(openedAppointment()), UserRole::receptionist);
    t.start();
    EXPECT_EQ(t.feeds.allAppointmentRequests, 0);
    EXPECT_TRUE(t.state().todayAppointments.isEmpty());
  }
  ModelUnderTest t(withDetails(openedAppointment()), UserRole::therapist, 3);
  t.start();
  ASSERT_EQ(t.feeds.allAppointmentRequests, 1);
  const DateTime today = fixedNow().dateOnly();
  // Of the four, 23 belongs to therapist 4 and 24 starts exactly at the next midnight, which is no
  // longer today. The rest is sorted by start, so 21 at eight comes before 22 at ten, although it
  // was added later.
  t.feeds.appointments.add(AppointmentItems{withDetails(appointmentAt(22, today.addSeconds(10 * 3600))),
                                            withDetails(appointmentAt(21, today.addSeconds(8 * 3600))),
                                            withDetails(appointmentAt(23, today.addSeconds(9 * 3600), 30, 4)),
                                            withDetails(appointmentAt(24, today.addDays(1)))});
  settle();
  QList<qint64> ids;
  for (const auto& a : t.state().todayAppointments) ids << *a->appointment->id;
  EXPECT_EQ(ids, (QList<qint64>{21, 22}));
}

TEST(AppointmentDetailLoading, TheNextAppointmentOfThePatient) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  Appointment cancelled = appointmentAt(30, DateTime::local(2025, 3, 13, 9, 0));
  cancelled.status = QStringLiteral("canceledByPatient");
  // The opened appointment on the 12th does not count as its own successor, and the one on the
  // 13th is cancelled. Of the 20th and the 14th the earlier start wins, whatever the order in the
  // list, so 31 is next.
  t.feeds.patientAppointments.add(AppointmentItems{withDetails(openedAppointment()), withDetails(cancelled),
                                                   withDetails(appointmentAt(32, DateTime::local(2025, 3, 20, 9, 0))),
                                                   withDetails(appointmentAt(31, DateTime::local(2025, 3, 14, 9, 0)))});
  settle();
  ASSERT_TRUE(t.state().nextPatientAppointment);
  EXPECT_EQ(t.state().nextPatientAppointment->appointment->id, 31);
}

// ---- writes

TEST(AppointmentDetailStatus, ABilledPrescriptionRefusesAndWritesNothing) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  // An invoice with status "issued" already blocks the change, just as "paid" marks the
  // prescription as billed in the other tests.
  const Invoice issued = invoiceOf(5, "issued");
  t.feeds.invoices.add({issued});
  settle();
  // The billing check comes before the write, so the refusal leaves no update behind and shows as
  // an info toast.
  EXPECT_FALSE(t.run(t.model->changeStatus(AppointmentStatus::completed, std::nullopt)));
  EXPECT_TRUE(t.feeds.updates.empty());
  EXPECT_EQ(t.toastTexts(),
            QStringList{"info: Das Rezept wurde bereits abgerechnet – der Status kann nicht mehr geändert werden."});
}

TEST(AppointmentDetailStatus, TheReasonIsKeptOnlyWhereItMeansSomething) {
  struct Case {
    AppointmentStatus status;
    std::optional<QString> reason;
    std::optional<QString> stored;
  };
  // A completed appointment drops its reason, a blank reason is stored as none, and a real one is
  // trimmed. There is no prescription here, so the checks for billing and for a full prescription
  // play no part.
  for (const Case& c : {Case{AppointmentStatus::completed, QStringLiteral("krank"), std::nullopt},
                        Case{AppointmentStatus::didNotShowUp, QStringLiteral("   "), std::nullopt},
                        Case{AppointmentStatus::canceledByOffice, QStringLiteral(" Praxis zu "), QStringLiteral("Praxis zu")}}) {
    ModelUnderTest t(withDetails(openedAppointment(11, std::nullopt)));
    t.start();
    EXPECT_TRUE(t.run(t.model->changeStatus(c.status, c.reason)));
    // This has to be an ASSERT, since the next lines index the first update.
    ASSERT_EQ(t.feeds.updates.size(), 1u);
    EXPECT_EQ(t.feeds.updates[0].status, storedName(c.status));
    EXPECT_EQ(t.feeds.updates[0].statusReason, c.stored);
  }
}

TEST(AppointmentDetailStatus, ReactivatingOnAFullPrescriptionAsksAndWritesNothing) {
  Appointment a = openedAppointment();
  a.status = QStringLiteral("canceledByPatient");
  QList<Appointment> booked;
  // Ten appointments fill the ten places. The opened one is the eleventh entry, but as a cancelled
  // one it takes no place; reactivating it would need an eleventh.
  for (int i = 0; i < 10; ++i) booked << appointmentAt(100 + i, DateTime::local(2025, 3, 1 + i, 9, 0));
  booked << a;
  ModelUnderTest t(withDetails(a));
  int asked = 0;
  // The model reports a full prescription through this callback and returns false, so the decision
  // is left to the page.
  t.model->onPrescriptionFull = [&] { ++asked; };
  t.start();
  t.feeds.prescription(5).add(prescriptionWith(5, 10, booked));
  settle();
  EXPECT_FALSE(t.run(t.model->changeStatus(AppointmentStatus::planned, std::nullopt)));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(t.feeds.updates.empty());
  // Within the cancelled kind: neither the full check nor the cancel right.
  t.feeds.refusal = QStringLiteral("Keine Berechtigung: Termine absagen");
  EXPECT_TRUE(t.run(t.model->changeStatus(AppointmentStatus::canceledByOffice, std::nullopt)));
  EXPECT_EQ(t.feeds.updates.size(), 1u);
}

TEST(AppointmentDetailStatus, CrossingTheCancelledBoundaryNeedsTheCancelRight) {
  ModelUnderTest t(withDetails(openedAppointment(11, std::nullopt)));
  // The refusal is the text the rights check answers with. The model passes it on unchanged in a
  // denied toast and must ask before it writes.
  t.feeds.refusal = QStringLiteral("Dir fehlt das Recht: Termine absagen");
  t.start();
  EXPECT_FALSE(t.run(t.model->changeStatus(AppointmentStatus::canceledByOffice, std::nullopt)));
  EXPECT_TRUE(t.feeds.updates.empty());
  EXPECT_EQ(t.toastTexts(), QStringList{"denied: Dir fehlt das Recht: Termine absagen"});
}

TEST(AppointmentDetailStatus, AFailedWriteAnswersFalseWithItsMessage) {
  ModelUnderTest t(withDetails(openedAppointment(11, std::nullopt)));
  // Here the write reports its failure by its result and does not throw. The model turns that into
  // false and an error toast.
  t.feeds.writeSucceeds = false;
  t.start();
  EXPECT_FALSE(t.run(t.model->changeStatus(AppointmentStatus::planned, std::nullopt)));
  EXPECT_EQ(t.toastTexts(),
            QStringList{"error: Fehler beim Ändern des Status. Der Zeitraum ist möglicherweise bereits belegt."});
}

TEST(AppointmentDetailStatus, ChangeMailsOnlyForAFutureAppointmentOfAPatientWithEmail) {
  struct Case {
    DateTime start;
    QString email;
    int mails;
  };
  // The current time lies between the 3rd and the 12th, so the second case is in the past. An
  // address made of blanks counts as none. The status change itself succeeds in all three cases.
  for (const Case& c : {Case{DateTime::local(2025, 3, 12, 9, 0), QStringLiteral("anna@example.org"), 1},
                        Case{DateTime::local(2025, 3, 3, 9, 0), QStringLiteral("anna@example.org"), 0},
                        Case{DateTime::local(2025, 3, 12, 9, 0), QStringLiteral("  "), 0}}) {
    Appointment a = appointmentAt(11, c.start);
    ModelUnderTest t(withDetails(a));
    t.start();
    PatientWithDetails p;
    p.patient.id = 7;
    p.patient.email = c.email;
    // The address under test comes in through the live patient, so it has to be delivered before
    // the status is changed.
    t.feeds.patient.add(p);
    settle();
    EXPECT_TRUE(t.run(t.model->changeStatus(AppointmentStatus::canceledByPatient, std::nullopt)));
    EXPECT_EQ(t.feeds.changeMails, c.mails) << c.start.toString().toStdString();
  }
}

TEST(AppointmentDetailChanges, TheSameStartAndTherapistWriteNothing) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  // False here means that nothing had to be done, not that something failed, which is why no toast
  // appears either.
  EXPECT_FALSE(t.run(t.model->moveTo(openedAppointment().start)));
  EXPECT_TRUE(t.feeds.updates.empty());
  EXPECT_TRUE(t.toasts->shown.empty());
}

TEST(AppointmentDetailChanges, AMoveKeepsTheLengthAndShowsTheOverlapRefusal) {
  ModelUnderTest t(withDetails(openedAppointment(11, std::nullopt)));
  t.start();
  const DateTime later = DateTime::local(2025, 3, 12, 14, 0);
  EXPECT_TRUE(t.run(t.model->moveTo(later)));
  ASSERT_EQ(t.feeds.updates.size(), 1u);
  // Only a start is passed in. The end follows from the old length of thirty minutes: 14:00 gives
  // 14:30.
  EXPECT_EQ(t.feeds.updates[0].end, DateTime::local(2025, 3, 12, 14, 30));
  // No live row was delivered after the write, so the new start is in the state because the model
  // put it there itself.
  EXPECT_EQ(t.state().shown().start, later);
  EXPECT_EQ(t.toastTexts(), QStringList{"info: Termin verschoben."});
  // This write throws instead of reporting a failure. The model catches it, answers false and
  // shows its own message, without the text of the exception.
  t.feeds.throwOnUpdate = QStringLiteral("network down");
  EXPECT_FALSE(t.run(t.model->moveTo(DateTime::local(2025, 3, 12, 16, 0))));
  EXPECT_EQ(t.toastTexts().last(), QStringLiteral("denied: Fehler beim Speichern des Termins."));
  EXPECT_EQ(t.state().shown().start, later) << "a failed write leaves the state";
}

TEST(AppointmentDetailChanges, ACompletedAppointmentRefusesATherapistChange) {
  Appointment a = openedAppointment(11, std::nullopt);
  a.status = QStringLiteral("completed");
  ModelUnderTest t(withDetails(a));
  t.start();
  // The refusal comes before any write, and it is told once. The test checks the kind of the toast
  // and leaves its wording open.
  EXPECT_FALSE(t.run(t.model->changeTherapist(therapist(4, QStringLiteral("Jonas")))));
  EXPECT_TRUE(t.feeds.updates.empty());
  ASSERT_EQ(t.toasts->shown.size(), 1u);
  EXPECT_EQ(t.toasts->shown[0].kind, QStringLiteral("denied"));
}

TEST(AppointmentDetailChanges, DeleteIsForAdministratorsOnly) {
  {
    ModelUnderTest t(withDetails(openedAppointment()), UserRole::receptionist);
    t.start();
    EXPECT_FALSE(t.run(t.model->deleteAppointment()));
    EXPECT_TRUE(t.feeds.fieldWrites.empty());
    EXPECT_EQ(t.toastTexts(), QStringList{"denied: Nur Admins können Termine löschen."});
  }
  // Without a role argument the model runs with a user who may delete.
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  EXPECT_TRUE(t.run(t.model->deleteAppointment()));
  ASSERT_EQ(t.feeds.fieldWrites.size(), 1u);
  // Deleting is a write of one field that marks the row as deleted; the row itself is not removed.
  // As the appointment lies in the future, a change mail goes out as well.
  EXPECT_EQ(t.feeds.fieldWrites[0].second, (Json{{"deleted", true}}));
  EXPECT_EQ(t.feeds.changeMails, 1);
}

TEST(AppointmentDetailChanges, DetachClearsThePrescriptionUnlessBilled) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  EXPECT_TRUE(t.run(t.model->detachFromPrescription()));
  ASSERT_EQ(t.feeds.updates.size(), 1u);
  EXPECT_FALSE(t.feeds.updates[0].prescriptionId);
  // The id is cleared in the state too, without waiting for the live row.
  EXPECT_FALSE(t.state().currentPrescriptionId());

  ModelUnderTest billed(withDetails(openedAppointment()));
  billed.start();
  const Invoice paid = invoiceOf(5, "paid");
  billed.feeds.invoices.add({paid});
  settle();
  // The paid invoice belongs to prescription 5, so detaching is refused and the link between
  // appointment and invoice stays.
  EXPECT_FALSE(billed.run(billed.model->detachFromPrescription()));
  EXPECT_TRUE(billed.feeds.updates.empty());
}

TEST(AppointmentDetailChanges, TheNoteIsStoredTrimmed) {
  struct Case {
    QString typed;
    std::optional<QString> stored;
  };
  // Blanks around the note are cut off, and a note of nothing but blanks is stored as none. Both
  // count as a successful save with the same toast.
  for (const Case& c : {Case{QStringLiteral("  Rücken  "), QStringLiteral("Rücken")}, Case{QStringLiteral("   "), std::nullopt}}) {
    ModelUnderTest t(withDetails(openedAppointment()));
    t.start();
    EXPECT_TRUE(t.run(t.model->saveNote(c.typed)));
    ASSERT_EQ(t.feeds.updates.size(), 1u);
    EXPECT_EQ(t.feeds.updates[0].note, c.stored);
    EXPECT_EQ(t.toastTexts(), QStringList{"info: Notiz erfolgreich gespeichert."});
  }
}

TEST(AppointmentDetailChanges, AnEditRightAfterAStatusChangeKeepsTheNewStatus) {
  // The local copy has not reported the first write back yet.
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  EXPECT_TRUE(t.run(t.model->changeStatus(AppointmentStatus::completed, std::nullopt)));
  EXPECT_TRUE(t.run(t.model->saveNote(QStringLiteral("gut"))));
  ASSERT_EQ(t.feeds.updates.size(), 2u);
  // An update carries the whole appointment, not just the changed field. It therefore has to be
  // built from the state that already holds the first write; built from the last live row it would
  // bring the earlier status back.
  EXPECT_EQ(t.feeds.updates[1].status, QStringLiteral("completed")) << "the note must not write the old status back";
  EXPECT_EQ(t.feeds.updates[1].note, QStringLiteral("gut"));
}

TEST(AppointmentDetailChanges, ATakenRoomIsRefused) {
  ModelUnderTest t(withDetails(openedAppointment()));
  // This appointment runs from 09:15 to 09:45 and the opened one from 09:00 to 09:30, so they
  // share a quarter of an hour. It belongs to therapist 4, so the room is what they compete for.
  Appointment other = appointmentAt(40, DateTime::local(2025, 3, 12, 9, 15), 30, 4);
  other.roomId = 2;
  t.feeds.around = {other};
  t.start();
  // The refusal names who has the room, and that name is looked up in this list, so it has to be
  // delivered first.
  t.feeds.therapists.add({therapist(3, QStringLiteral("Eva")), therapist(4, QStringLiteral("Jonas"))});
  settle();
  EXPECT_FALSE(t.run(t.model->saveRoom(2)));
  EXPECT_TRUE(t.feeds.updates.empty());
  EXPECT_EQ(t.toastTexts(),
            QStringList{QStringLiteral("denied: Dieser Raum ist zu der Zeit schon vergeben (Belegt 09:15–09:45 · Jonas Thera).")});
  EXPECT_FALSE(t.run(t.model->saveRoom(std::nullopt))) << "no room stays no room";
  // Room 3 is accepted at the same time, because the overlapping appointment is in room 2.
  EXPECT_TRUE(t.run(t.model->saveRoom(3)));
}

TEST(AppointmentDetailChanges, TreatmentsAreLinkedAndShownAtOnce) {
  ModelUnderTest t(withDetails(openedAppointment()));
  t.start();
  Treatment kg;
  kg.id = 8;
  kg.name = QStringLiteral("KG");
  EXPECT_TRUE(t.run(t.model->saveTreatments({kg})));
  ASSERT_EQ(t.feeds.treatmentSyncs.size(), 1u);
  // The link write takes the ids of the treatments, while the state keeps the full objects for the
  // page to show.
  EXPECT_EQ(t.feeds.treatmentSyncs[0], (QList<qint64>{8}));
  ASSERT_EQ(t.state().appointment->treatments.size(), 1);
  // The failing call tries to clear the list. The treatment from the first save must still be
  // there afterwards, so the state may change only once the write has succeeded.
  t.feeds.writeSucceeds = false;
  EXPECT_FALSE(t.run(t.model->saveTreatments({})));
  EXPECT_EQ(t.state().appointment->treatments.size(), 1) << "a failed link write leaves the state";
  EXPECT_EQ(t.toastTexts().last(), QStringLiteral("error: Fehler beim Speichern der Behandlungen."));
}

TEST(AppointmentDetailChanges, AHomeVisitPointsOutTooLittleTravelTime) {
  struct Case {
    qint64 travelMinutes;
    const char* kind;
  };
  // The earlier appointment runs from 08:20 to 08:50 and the opened one starts at 09:00, which
  // leaves ten minutes. With no travel time that is enough and the toast is an info; with thirty
  // minutes it is too short and the kind becomes denied.
  for (const Case& c : {Case{0, "info"}, Case{30, "denied"}}) {
    ModelUnderTest t(withDetails(openedAppointment(11, std::nullopt)));
    // Another appointment of the therapist ends ten minutes before.
    t.feeds.around = {appointmentAt(41, DateTime::local(2025, 3, 12, 8, 20), 30)};
    t.start();
    Office office;
    office.id = 1;
    office.homeVisitsEnabled = true;
    office.homeVisitTravelMinutes = c.travelMinutes;
    // The travel time comes from the live office, so it has to arrive before the home visit is
    // set.
    t.feeds.office.add(office);
    settle();
    EXPECT_TRUE(t.run(t.model->setHomeVisit(true)));
    ASSERT_EQ(t.feeds.updates.size(), 1u);
    EXPECT_TRUE(t.feeds.updates[0].homeVisit) << "the flag is written either way";
    EXPECT_TRUE(t.state().shown().homeVisit);
    // A short gap does not add a second toast. There is one either way, opening with the same
    // confirmation, and its kind carries the difference.
    ASSERT_EQ(t.toasts->shown.size(), 1u);
    EXPECT_EQ(t.toasts->shown[0].kind, QString::fromLatin1(c.kind));
    EXPECT_TRUE(t.toasts->shown[0].text.startsWith(QStringLiteral("Als Hausbesuch markiert.")));
  }
}

}  // namespace
}  // namespace tolvane::appointmentdetail
