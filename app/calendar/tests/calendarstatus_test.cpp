// The calendar page's status changes against the local backend, with the
// real encrypted database and the real repositories; and what the quick
// view and the forms of its dialogs add to them.

#include "CalendarWritesFixture.h"
#include "../../data/tests/RepositoryFixture.h"
#include "data/client/FunctionsClient.h"
#include "model/InvoiceLinks.h"
#include "access/PermissionService.h"
#include "booking/CalendarBooking.h"
#include "calendar/CalendarStatusChanges.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/TileMenu.h"
#include "calendar/dialogs/SlotDialogs.h"
#include "calendar/views/CalendarBody.h"
#include "calendar/views/CalendarDayDialogs.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "db/AppointmentDayRows.h"
#include "data/repositories/StreamCombiner.h"
#include "shell/ProcessState.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include "ui/tests/support/RecordingToasts.h"
#include "ui/fields/FormTextField.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;
using calendartest::CalendarWritesTest;
using StatusToasts = tolvane::testing::RecordingToasts;


// ---- status changes ----

TEST_F(CalendarWritesTest, TheCircleCompletesAPastPlannedAppointmentAtOnce) {
  // The noon case further down counts an appointment ending at 12:15 as not yet over, so one at
  // nine o'clock lies in the past and the circle can complete it without asking.
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  page->statusChanges().cycleAppointmentStatus(itemOf(a));
  // Local row, busy mark and toast before the backend answers.
  EXPECT_EQ(local(*a.id).status, QStringLiteral("completed"));
  // These checks have to stay ahead of the first wait: no events have run since the click, so they
  // see what the click itself did and not what the backend's answer brought.
  EXPECT_TRUE(notifiers->appointmentBusyIds.state().contains(*a.id));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Status erfolgreich geändert.")});
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_EQ(backendStatus(*a.id), QStringLiteral("completed"));
  EXPECT_FALSE(local(*a.id).statusReason.has_value());
}

// The grid draws a tile's spinner from the busy mark when it builds the
// tile's day: once the write is in and the mark gone, the day is told once
// more, so the circle stops spinning although nothing else of it changed.
TEST_F(CalendarWritesTest, TheCirclesDayIsDrawnAgainOnceItsBusyMarkGoes) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  const QDate day = calendarDayOf(a.start.value());
  // The store is filled before the signal is connected, so this first fill cannot be mistaken for
  // a notification caused by the status change.
  notifiers->calendarEventStore.replaceAll(
      {appointmentEventOf(std::make_shared<const AppointmentWithDetails>(itemOf(a)))});
  // Empty means the day was never told. A plain bool could not tell that apart from being told
  // after the mark had gone.
  std::optional<bool> busyWhenLastTold;
  QObject::connect(&notifiers->calendarEventStore.dayNotifier(day), &ui::DayChangeNotifier::changed, &host,
                   [&] { busyWhenLastTold = notifiers->appointmentBusyIds.state().contains(*a.id); });
  page->statusChanges().cycleAppointmentStatus(itemOf(a));
  EXPECT_EQ(busyWhenLastTold, std::optional(true));
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  // Events still queued when the write is in are delivered first, so the value checked below
  // belongs to the last notification.
  testing::drainEvents();
  EXPECT_EQ(busyWhenLastTold, std::optional(false));
}

// The whole chain runs here: the circle opens the status dialog with no-show preselected,
// confirming it opens the invoice offer, and confirming that pushes the invoice route for the same
// appointment. Each dialog has to be answered before the next one can be looked up.
TEST_F(CalendarWritesTest, TheCircleOfACompletedAppointmentAsksWithNoShowAndOffersTheInvoice) {
  const Appointment a = stored(at(9), QStringLiteral("completed"));
  page->statusChanges().cycleAppointmentStatus(itemOf(a));
  ui::AppointmentStatusBody* body = openWidget<ui::AppointmentStatusBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->selected(), AppointmentStatus::didNotShowUp);
  // The quick view's keys are off while the status dialog is open, where a reason can be typed.
  // They are back as soon as it closes, even though the invoice offer is already showing by then.
  EXPECT_TRUE(page->statusChanges().quickViewKeysSuspended());
  ASSERT_NE(body->reasonField(), nullptr);
  snapshot(QStringLiteral("status-dialog.png"));
  dialogTitled(QStringLiteral("Status ändern"))->confirm();

  ui::AppDialog* offer = dialogTitled(QStringLiteral("Ausfallrechnung erstellen?"));
  ASSERT_NE(offer, nullptr);
  EXPECT_FALSE(page->statusChanges().quickViewKeysSuspended());
  EXPECT_EQ(offer->params().message,
            QStringLiteral("Der Termin ist als „Nicht erschienen\" markiert. Jetzt eine Ausfallrechnung stellen? Sonst "
                           "kommt das Ausfallhonorar später in die Rechnung des Rezepts."));
  EXPECT_EQ(offer->params().confirmLabel, QStringLiteral("Erstellen"));
  EXPECT_EQ(offer->params().cancelLabel, QStringLiteral("Später"));
  snapshot(QStringLiteral("no-show-offer.png"));
  offer->confirm();
  // Waits for the route and for the write, since neither proves the other. The route check also
  // keeps the first() calls below from reading an empty list.
  ASSERT_TRUE(runUntil([&] { return !pushed.isEmpty() && idle(); }));
  EXPECT_EQ(pushed.first().name, QStringLiteral("InvoiceEditorRoute"));
  EXPECT_EQ(pushed.first().argsAs<shell::InvoiceEditorRouteArgs>()->noShowAppointmentId, a.id);
  EXPECT_EQ(backendStatus(*a.id), QStringLiteral("didNotShowUp"));
}

TEST_F(CalendarWritesTest, ANoShowGoesBackToPlannedWithoutADialog) {
  const Appointment a = stored(at(9), QStringLiteral("didNotShowUp"));
  page->statusChanges().cycleAppointmentStatus(itemOf(a));
  // Planned is the value the cycle returns to from a no-show. The wait names the backend's status
  // as well, so a moment of idleness before the write starts would not end it.
  ASSERT_TRUE(runUntil([&] { return idle() && backendStatus(*a.id) == QLatin1String("planned"); }));
  // findChildren searches the whole tree below the host, so a status dialog nested at any depth
  // would be found.
  EXPECT_TRUE(host.findChildren<ui::AppointmentStatusBody*>().isEmpty());
}

// Two separate refusals are checked on the same row, first the missing right and then the used-up
// prescription. In both cases the late cancellation must stay as it is.
TEST_F(CalendarWritesTest, ALateCancellationIsNotReactivatedWithoutTheRightOrOnAFullPrescription) {
  Prescription rx;
  rx.patientId = patient.id;
  rx.officeId = office();
  // One place in all, and the completed appointment below takes it. Reactivating the late
  // cancellation would need a second, so the change is refused.
  rx.numberOfAppointments = 1;
  const Prescription prescription = await(entities().add(rx)).value();
  Appointment late = stored(at(9), QStringLiteral("canceledLate"));
  late.prescriptionId = prescription.id;
  ASSERT_TRUE(await(entities().update(late)));
  Appointment held = stored(at(10), QStringLiteral("completed"));
  held.prescriptionId = prescription.id;
  ASSERT_TRUE(await(entities().update(held)));

  // With the second argument set, the role is refused for want of the right, although the
  // prescription is full too: the toast names the right, so that reason comes first.
  actAs(QStringLiteral("receptionist"), true);
  await(page->statusChanges().applyNextStatus(itemOf(late)));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral(
                               "Termine erstellen, verschieben oder absagen — dafür fehlt dieser Rolle das Recht.")});
  EXPECT_EQ(local(*late.id).status, QStringLiteral("canceledLate"));

  // texts() is compared as a whole list, so the first refusal's toast has to go before the second
  // one is provoked.
  toasts->shown.clear();
  // The same role without the second argument gets past the check of the right, which leaves the
  // full prescription as the reason for the refusal.
  actAs(QStringLiteral("receptionist"));
  await(page->statusChanges().applyNextStatus(itemOf(late)));
  EXPECT_EQ(toasts->texts(), QStringList{kPrescriptionFullText});
  EXPECT_EQ(local(*late.id).status, QStringLiteral("canceledLate"));
  EXPECT_EQ(backendStatus(*late.id), QStringLiteral("canceledLate"));
}

TEST_F(CalendarWritesTest, ARefusedStatusChangeRestoresTheRowAndClearsTheBusyMark) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  // The fault matches PATCH requests on the appointment path and answers them with 409. It has to
  // be in place before the click that sends the change.
  fx.addFault({QStringLiteral("^/rest/v1/appointment"), QStringLiteral("PATCH"), 0, 409, false, 1});
  page->statusChanges().cycleAppointmentStatus(itemOf(a));
  // The row already shows the new status although the backend will refuse it; this is the state
  // the rollback has to undo.
  EXPECT_EQ(local(*a.id).status, QStringLiteral("completed"));
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_EQ(local(*a.id).status, QStringLiteral("planned"));
  // The success toast comes with the local change and is not taken back, so a refused write leaves
  // both messages, in this order.
  EXPECT_EQ(toasts->texts(), (QStringList{QStringLiteral("Status erfolgreich geändert."),
                                        QStringLiteral("Status konnte nicht geändert werden.")}));
}

TEST_F(CalendarWritesTest, TheDialogSavesATrimmedReasonAndAnEmptyOneClearsIt) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  // The call is kept and not awaited yet, because it finishes through the dialog's answer.
  // Awaiting it here would wait for a dialog that nothing has answered.
  auto shown = page->statusChanges().changeStatusWithDialog(itemOf(a));
  ui::AppointmentStatusBody* body = openWidget<ui::AppointmentStatusBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->offered().size(), 6);
  body->tileFor(AppointmentStatus::canceledByOffice)->click();
  // The blanks around the text are there to be trimmed: two in front and one behind go, the one
  // between the words stays.
  body->reasonField()->controller()->setText(QStringLiteral("  Praxis geschlossen "));
  dialogTitled(QStringLiteral("Status ändern"))->confirm();
  await(std::move(shown));
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  // The row is read again because the second round must start from the saved status and reason.
  // The appointment from the start of the test is still planned and has no reason.
  Appointment saved = local(*a.id);
  EXPECT_EQ(saved.status, QStringLiteral("canceledByOffice"));
  EXPECT_EQ(saved.statusReason, QStringLiteral("Praxis geschlossen"));
  EXPECT_TRUE(shell::heldMailsAttention().state());
  EXPECT_EQ(fromStd(backendRow("appointment", *a.id).value("status", std::string())), QStringLiteral("canceledByOffice"));

  // The same status with the reason emptied is saved as well.
  auto again = page->statusChanges().changeStatusWithDialog(itemOf(saved));
  // The second dialog has a body of its own, so the pointer is fetched anew; the earlier one
  // belonged to the dialog that was closed.
  body = openWidget<ui::AppointmentStatusBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->reasonText(), QStringLiteral("Praxis geschlossen"));
  // Three blanks trim to nothing, and the saved reason then becomes absent and not an empty
  // string, as the check after the save shows.
  body->reasonField()->controller()->setText(QStringLiteral("   "));
  dialogTitled(QStringLiteral("Status ändern"))->confirm();
  await(std::move(again));
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_FALSE(local(*a.id).statusReason.has_value());
  // No no-show offer for a cancellation by the practice.
  EXPECT_TRUE(pushed.isEmpty());
}

// A cancellation in the calendar prepares the patient's change mail, held
// for release, once the backend has the new status.
TEST_F(CalendarWritesTest, ACancellationPreparesTheHeldChangeMail) {
  const Appointment a = stored(DateTime::now().addDays(3), QStringLiteral("planned"));
  // The patient was told of the appointment; a change mail needs that.
  fx.backend().updateRow(QStringLiteral("patient"), *patient.id, Json{{"email", "eva.roth@example.org"}});
  // This needs the patient's address set just above. It goes to the backend directly, as the
  // calendar page plays no part in telling the patient of a new appointment.
  const FunctionResponse told = await(invokeEdgeFunction(
      &client, QStringLiteral("send_new_appointments_email"), Json{{"patient_id", *patient.id}, {"hold", true}}));
  ASSERT_EQ(told.status, 200);
  // The mail about the new appointment does not count as a change mail. Starting from zero, the
  // one found at the end must come from the cancellation.
  EXPECT_EQ(heldChangeMails(), 0);
  auto shown = page->statusChanges().changeStatusWithDialog(itemOf(a));
  ui::AppointmentStatusBody* body = openWidget<ui::AppointmentStatusBody>();
  ASSERT_NE(body, nullptr);
  body->tileFor(AppointmentStatus::canceledByOffice)->click();
  dialogTitled(QStringLiteral("Status ändern"))->confirm();
  await(std::move(shown));
  // The count is part of the wait, since the mail is prepared after the status has reached the
  // backend and may not be there when the write is done.
  ASSERT_TRUE(runUntil([&] { return idle() && heldChangeMails() == 1; }));
}

// "Status ändern" of a tile's menu opens the same dialog and saves what it
// delivers; free slots get no report entry.
TEST_F(CalendarWritesTest, TheTileMenuChangesTheStatusThroughTheDialog) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  TileMenuActions actions = calendarTileMenuActions(page.get(), itemOf(a));
  // An entry that is not offered would be an empty callback, and calling that would throw, so it
  // is checked before use.
  ASSERT_TRUE(actions.onChangeStatus);
  EXPECT_TRUE(actions.offers().createReport);
  actions.onChangeStatus();
  ui::AppointmentStatusBody* body = openWidget<ui::AppointmentStatusBody>();
  ASSERT_NE(body, nullptr);
  body->tileFor(AppointmentStatus::canceledByOffice)->click();
  dialogTitled(QStringLiteral("Status ändern"))->confirm();
  // The menu's callback hands nothing back to await, unlike the direct call to the dialog, so the
  // end of the change is seen by polling the backend's row.
  ASSERT_TRUE(runUntil([&] { return idle() && backendStatus(*a.id) == QStringLiteral("canceledByOffice"); }));
  EXPECT_EQ(local(*a.id).status, QStringLiteral("canceledByOffice"));

  const Appointment slot = stored(at(11), QStringLiteral("planned"), 30, true);
  EXPECT_FALSE(calendarTileMenuActions(page.get(), itemOf(slot)).offers().createReport);
}

// Clicking the completed tile answers the dialog by itself, with no confirm() here. If it did not,
// the await below would have no answer to finish on.
TEST_F(CalendarWritesTest, ChoosingCompletedInTheDialogSavesWithoutSpeichern) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  auto shown = page->statusChanges().changeStatusWithDialog(itemOf(a));
  ui::AppointmentStatusBody* body = openWidget<ui::AppointmentStatusBody>();
  ASSERT_NE(body, nullptr);
  body->tileFor(AppointmentStatus::completed)->click();
  await(std::move(shown));
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_EQ(backendStatus(*a.id), QStringLiteral("completed"));
}

TEST_F(CalendarWritesTest, LoeschenInTheFreeSlotInformationDeletesTheSlot) {
  const Appointment slot = stored(at(14), QStringLiteral("planned"), 30, true);
  // This await returns while the information dialog is still open, so it can be looked up and
  // confirmed afterwards.
  await(page->quickView().onAppointmentTap(itemOf(slot), true));
  ui::AppDialog* info = dialogTitled(QStringLiteral("Freier Termin"));
  ASSERT_NE(info, nullptr);
  snapshot(QStringLiteral("free-slot-info.png"));
  info->confirm();
  // The deletion is a flag on the row, not its removal: the local row can still be read and
  // carries the flag before the backend has answered.
  EXPECT_TRUE(local(*slot.id).deleted);
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_EQ(backendRow("appointment", *slot.id)["deleted"], true);
}

TEST_F(CalendarWritesTest, SInTheQuickViewMarksAPastPlannedAppointmentOnly) {
  Prescription rx;
  rx.patientId = patient.id;
  rx.officeId = office();
  // Six places for two appointments, so a full prescription cannot be what keeps a status from
  // changing here.
  rx.numberOfAppointments = 6;
  const Prescription prescription = await(entities().add(rx)).value();
  Appointment past = stored(at(9), QStringLiteral("planned"));
  past.prescriptionId = prescription.id;
  ASSERT_TRUE(await(entities().update(past)));
  Appointment running = stored(at(11, 45), QStringLiteral("planned"));  // ends 12:15, after now
  running.prescriptionId = prescription.id;
  ASSERT_TRUE(await(entities().update(running)));
  QApplication::setActiveWindow(&host);
  // sendEvent delivers the key at once and does not take ownership, so the event may live on the
  // stack. Draining afterwards runs what the key has queued, which lets the checks follow
  // directly.
  const auto press = [&](Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_S, modifiers);
    QApplication::sendEvent(&host, &event);
    testing::drainEvents();
  };

  await(page->quickView().onAppointmentTap(itemOf(running), true));
  ASSERT_TRUE(page->quickView().quickViewOpen());
  press(Qt::NoModifier);  // not ended yet
  EXPECT_EQ(local(*running.id).status, QStringLiteral("planned"));

  await(page->quickView().onAppointmentTap(itemOf(past), true));
  // The second tap must have moved the quick view on to the past appointment. Otherwise the keys
  // below would act on the running one and the next check would hold for the wrong reason.
  ASSERT_EQ(page->quickView().quickViewAppointment()->appointment->id, past.id);
  // Ctrl+S has to be tried before the plain key: once S has completed the appointment, the row
  // could no longer show that the modifier was ignored.
  press(Qt::ControlModifier);
  EXPECT_EQ(local(*past.id).status, QStringLiteral("planned"));
  press(Qt::NoModifier);
  EXPECT_EQ(local(*past.id).status, QStringLiteral("completed"));
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_EQ(backendStatus(*past.id), QStringLiteral("completed"));
}

// Both forms sit on the dialog's teal card: the label field is drawn in the
// card's foreground and the confirm buttons are filled like the dialogs'
// own, not in the card's colour, where they would vanish.
TEST(CalendarDialogLookTest, FormsOnTheDialogCardStayReadable) {
  // The host is declared first so that it is destroyed last. The form and the editor are its
  // children but live on the stack; a host destroyed before them would try to delete them.
  QWidget host;
  Therapist therapist;
  therapist.firstName = QStringLiteral("Mara");
  therapist.lastName = QStringLiteral("Voss");
  const DateTime start = DateTime::local(2026, 12, 14, 9);
  // The slot runs for 30 * 60 = 1800 seconds, from 9:00 to 9:30.
  FreeSlotForm form(therapist, start, start.addSeconds(30 * 60), std::nullopt, &host);
  EXPECT_EQ(form.labelField()->labelColor().rgb(), ui::onPrimaryColor(&form).rgb());
  ASSERT_TRUE(form.confirmButton()->params().backgroundColor.has_value());
  EXPECT_EQ(form.confirmButton()->params().backgroundColor->rgb(), ui::primaryContainerOf(&form).rgb());
  // The previous check alone would also pass in a theme where both colours were the same, and the
  // button would then vanish on the card.
  EXPECT_NE(form.confirmButton()->params().backgroundColor->rgb(), ui::primaryColor(&form).rgb());

  DayNoteEditor note(QString(), std::nullopt, &host);
  ui::AppButton* save = nullptr;
  // The save button is found by its label among all buttons in the editor. Without a match the
  // pointer stays null and the assertion below ends the test before it is used.
  for (ui::AppButton* b : note.findChildren<ui::AppButton*>())
    if (b->params().label == QStringLiteral("Speichern")) save = b;
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->params().backgroundColor.has_value());
  EXPECT_EQ(save->params().backgroundColor->rgb(), ui::primaryContainerOf(&note).rgb());
}

}  // namespace
}  // namespace tolvane
