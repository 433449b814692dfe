// The calendar page's slot actions against the local backend: the free
// slots (created, pasted, relabelled, deleted), the paste of a patient's
// appointment, and the empty-slot menu with the slot checks each of its
// entries runs before it creates, pastes or drops.

#include "CalendarWritesFixture.h"

#include "appointments/tests/TestRows.h"
#include "calendar/CalendarMoves.h"
#include "calendar/CalendarSlotActions.h"
#include "calendar/dialogs/SlotDialogs.h"
#include "db/AppointmentDayRows.h"
#include "calendarevents/CalendarEvents.h"
#include "ui/feedback/PointMenus.h"

#include <QAction>
#include <QMenu>

namespace tolvane {
namespace {

using calendartest::CalendarWritesTest;
using calendartest::RecordingBookingGuard;
using testing::await;
using testing::runUntil;

// Adds working hours to the base fixture, because without them the slot checks would answer with
// the missing hours and not with the action of the chosen entry.
class SlotMenuTest : public CalendarWritesTest {
 protected:
  void SetUp() override {
    CalendarWritesTest::SetUp();
    // Tina works Monday to Friday, 08:00 to 17:00 (5 March 2025 is a Wednesday).
    TherapistWithDetails schedule;
    schedule.therapist = therapist;
    // Weekday 0 is Monday, so the loop fills Monday to Friday. The end at 17:00 is what puts the
    // 18:00 case below outside the working time.
    for (int weekday = 0; weekday < 5; ++weekday)
      schedule.workingHours.append(testrows::weekly(weekday, testrows::hm(8), testrows::hm(17)));
    schedules.add(TherapistItems(shareEach(QList<TherapistWithDetails>{schedule})));
    testing::drainEvents();
  }
  // A failed assertion can leave a test with its menu still open, so menus are closed before the
  // base fixture takes the page down.
  void TearDown() override {
    for (QMenu* menu : ui::openContextMenus()) menu->close();
    CalendarWritesTest::TearDown();
  }
  // The menu appears only once events run, so this waits for it. If none comes the result is null,
  // which callers must assert before using it. It takes the first open menu and so expects just
  // one to be open.
  QMenu* openMenu() {
    runUntil([] { return !ui::openContextMenus().isEmpty(); });
    return ui::openContextMenus().isEmpty() ? nullptr : ui::openContextMenus().front();
  }
  // Index 0 is the paste entry and index 1 the one for a new free slot. trigger() fires the action
  // without closing the popup, so it is closed by hand as a real choice would do.
  static void choose(QMenu* menu, int index) {
    menu->actions()[index]->trigger();
    menu->close();
  }
  // The day's rows as the calendar shows them.
  void showOnCalendar(const QList<Appointment>& rows) {
    QList<AppointmentEvent> events;
    for (const Appointment& a : rows)
      events.append(appointmentEventOf(std::make_shared<const AppointmentWithDetails>(itemOf(a))));
    notifiers->calendarEventStore.replaceAll(events);
  }
  // Deleted slots keep their row and merely carry a flag, so they have to be filtered out here.
  QList<Appointment> freeSlots() {
    QList<Appointment> out;
    for (const Appointment& a : locator.get<db::AppointmentDao>()->findAll())
      if (a.blocker && !a.deleted) out.append(a);
    return out;
  }
  QPoint anchor() { return host.mapToGlobal(QPoint(200, 200)); }
};

TEST_F(SlotMenuTest, OffersPasteOnlyForAHeldOrCopiedAppointmentAndCreatesAFreeSlotOfTheDefaultLength) {
  // The result is kept and awaited after the choice. Awaiting it here would wait for a menu that
  // nobody can answer any more.
  auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(14), therapist);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  QStringList labels;
  for (QAction* action : menu->actions()) labels.append(action->text());
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Einfügen"), QStringLiteral("Freier Termin erstellen")}));
  // With nothing held or copied the paste entry is disabled, not removed, so the entry for the
  // free slot keeps index 1.
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  choose(menu, 1);
  answerFreeSlot(QStringLiteral("Team"));
  await(std::move(shown));
  // A new row can stand in the table under a placeholder id before the backend has answered.
  // Waiting for an id above 0 makes sure the lasting row is the one examined.
  ASSERT_TRUE(runUntil([&] { return freeSlots().size() == 1 && freeSlots().front().id > 0; }));
  const Appointment slot = freeSlots().front();
  EXPECT_EQ(slot.start, at(14));
  // The default length is kept in minutes and added in seconds: 30 minutes would be 1800 seconds
  // and end the slot at 14:30.
  EXPECT_EQ(slot.end, at(14).addSeconds(qint64(page->state().appointmentDurationMinutes) * 60));
  EXPECT_EQ(slot.note, QStringLiteral("Team"));
  ASSERT_TRUE(runUntil([&] { return toasts->texts().contains(QStringLiteral("Freier Termin erstellt.")); }));
}

TEST_F(SlotMenuTest, ADismissedMenuDoesNothing) {
  auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(14), therapist);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  menu->close();
  // Dismissing the menu must also complete the pending call, or this await would not come to an
  // end.
  await(std::move(shown));
  testing::drainEvents();
  EXPECT_EQ(host.findChild<FreeSlotForm*>(), nullptr);
  EXPECT_TRUE(toasts->texts().isEmpty());
}

TEST_F(SlotMenuTest, TheFreeSlotEntryChecksTheSlotFirst) {
  struct Case {
    const char* name;
    int hour;
    bool dialog;         // the form opens (the free slot may be created)
    const char* refusal;  // or this toast
  };
  const Case cases[] = {
      {"free working time", 14, true, nullptr},
      {"after the working time", 18, true, nullptr},
      {"over an appointment", 9, false, "Der Freie Termin passt hier nicht hin — der Zeitraum ist bereits belegt."},
  };
  // The appointment fills 09:00 to 10:00, so only the case at 9 meets it; those at 14 and 18 stay
  // clear.
  showOnCalendar({stored(at(9), QStringLiteral("planned"), 60)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder keeps every toast, so it is emptied for each case; otherwise the refusal of one
    // would count against the next.
    toasts->shown.clear();
    auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(c.hour), therapist);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    choose(menu, 1);
    await(std::move(shown));
    testing::drainEvents();
    FreeSlotForm* form = host.findChild<FreeSlotForm*>();
    // Visibility is asked as well, because a form closed in an earlier round may still be in the
    // widget tree.
    EXPECT_EQ(form != nullptr && form->isVisible(), c.dialog);
    if (c.refusal) {
      EXPECT_EQ(toasts->texts(), QStringList{QString::fromUtf8(c.refusal)});
    } else {
      EXPECT_TRUE(toasts->texts().isEmpty());
    }
    closeDialogs();
  }
  // The forms were closed without an answer, so opening one must not have created anything yet.
  EXPECT_TRUE(freeSlots().isEmpty());
}

TEST_F(SlotMenuTest, EinfuegenPastesTheCopiedFreeSlotWithItsLengthAndLabel) {
  Appointment copied = stored(at(8), QStringLiteral("planned"), 45, true);
  copied.note = QStringLiteral("Fortbildung");
  notifiers->copiedAppointment.emit(std::make_shared<const AppointmentWithDetails>(itemOf(copied)));
  auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(15), therapist);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  choose(menu, 0);
  await(std::move(shown));
  // The copied slot at 08:00 is itself a free slot in the table, so the pasted one is found by its
  // start and not by a count.
  ASSERT_TRUE(runUntil([&] {
    for (const Appointment& a : freeSlots())
      if (a.start == at(15) && a.id > 0) return true;
    return false;
  }));
  for (const Appointment& a : freeSlots()) {
    if (a.start != at(15)) continue;
    // The length comes from the copy, not from the page's default: 15:00 plus 45 minutes.
    EXPECT_EQ(a.end, at(15, 45));
    EXPECT_EQ(a.note, QStringLiteral("Fortbildung"));
  }
  ASSERT_TRUE(runUntil([&] { return toasts->texts().contains(QStringLiteral("Freier Termin eingefügt.")); }));
  // The copy is held by the notifiers and not by the page, so it is taken back here and cannot
  // enable the paste entry for a later user of them.
  notifiers->copiedAppointment.emit(nullptr);
}

TEST_F(SlotMenuTest, EinfuegenDropsAHeldAppointmentBeforeACopiedOne) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  const Appointment copied = stored(at(8), QStringLiteral("planned"), 45, true);
  notifiers->copiedAppointment.emit(std::make_shared<const AppointmentWithDetails>(itemOf(copied)));
  page->moves().pickUpAppointment(itemOf(a));
  // Both candidates are in place before the menu opens, so the test really has to choose between
  // them.
  ASSERT_TRUE(notifiers->heldAppointment.state());
  auto shown = page->slotActions().showEmptySlotMenu(anchor(), at(13), therapist);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  choose(menu, 0);
  await(std::move(shown));
  ASSERT_TRUE(runUntil([&] { return local(*a.id).start == at(13); }));
  // The drop must also release the hold, or the next click on a slot would move the appointment
  // again.
  EXPECT_EQ(notifiers->heldAppointment.state(), nullptr);
  EXPECT_EQ(freeSlots().size(), 1);  // the copy was not pasted
  notifiers->copiedAppointment.emit(nullptr);
}

// ---- free slots ----

TEST_F(CalendarWritesTest, AFreeSlotIsCreatedPastedRelabelledAndDeleted) {
  auto created = page->slotActions().createFreeSlot(at(14), therapist, 45);
  // The blanks around the label are part of the test: the stored note is expected without them.
  answerFreeSlot(QStringLiteral("  Team "));
  await(std::move(created));
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Freier Termin erstellt."));
  QList<Appointment> slots;
  for (const Appointment& a : locator.get<db::AppointmentDao>()->findAll())
    if (a.blocker) slots.append(a);
  ASSERT_EQ(slots.size(), 1);
  const Appointment slot = slots.first();
  // The backend's row shows what a free slot is made of: an ordinary appointment without a
  // patient, marked as blocker and not billable, with a type nevertheless filled in.
  const Json row = backendRow("appointment", *slot.id);
  EXPECT_TRUE(row["patient_id"].is_null());
  EXPECT_EQ(row["type"], "physiotherapie");
  EXPECT_EQ(row["non_billable"], true);
  EXPECT_EQ(row["blocker"], true);
  EXPECT_EQ(slot.note, QStringLiteral("Team"));
  EXPECT_EQ(slot.end, at(14, 45));

  // Pasted: the copied length and label, the target start and column.
  await(page->slotActions().pasteFreeSlot(slot, at(16), therapist));
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Freier Termin eingefügt."));
  // The range starts a minute before 16:00 and so finds the pasted slot while leaving out the
  // original at 14:00.
  const QList<Appointment> after =
      db::appointmentsStartingBetween(*locator.get<db::AppointmentDao>(), at(15, 59), at(17));
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after.first().end, at(16, 45));
  EXPECT_EQ(after.first().note, QStringLiteral("Team"));

  // The same text with blanks writes nothing; a new one writes `note` only.
  const Json before = backendRow("appointment", *slot.id);
  auto same = page->slotActions().editFreeSlotLabel(itemOf(slot));
  answerFreeSlot(QStringLiteral(" Team  "));
  await(std::move(same));
  // Looks at the backend's timestamp, since equal text alone could not tell a skipped write from
  // one that stored the same label.
  EXPECT_EQ(backendRow("appointment", *slot.id)["updated_at"], before["updated_at"]);
  auto relabel = page->slotActions().editFreeSlotLabel(itemOf(slot));
  answerFreeSlot(QStringLiteral("Fortbildung"));
  await(std::move(relabel));
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Beschriftung gespeichert."));
  EXPECT_EQ(local(*slot.id).note, QStringLiteral("Fortbildung"));

  // The row is read again because `slot` still has the old label. The call is not awaited: the
  // local row is marked at once, whereas the backend has it only after the pending writes are
  // through, hence the wait for idle before the last check.
  page->slotActions().deleteFreeSlot(itemOf(local(*slot.id)));
  EXPECT_TRUE(local(*slot.id).deleted);
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Freier Termin gelöscht."));
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_EQ(backendRow("appointment", *slot.id)["deleted"], true);
}

TEST_F(CalendarWritesTest, DeletingAFreeSlotNeedsTheRight) {
  const Appointment slot = stored(at(14), QStringLiteral("planned"), 30, true);
  actAs(QStringLiteral("receptionist"), true);
  page->slotActions().deleteFreeSlot(itemOf(slot));
  // An allowed delete marks the local row immediately, so a row still unmarked right after the
  // call means that nothing was started.
  EXPECT_FALSE(local(*slot.id).deleted);
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral(
                               "Termine erstellen, verschieben oder absagen — dafür fehlt dieser Rolle das Recht.")});
  EXPECT_EQ(backendRow("appointment", *slot.id)["deleted"], false);
}

TEST_F(CalendarWritesTest, AFreeSlotOverAnAppointmentIsRefusedByTheBackendAndItsPlaceholderGoes) {
  stored(at(9), QStringLiteral("planned"));
  // Called directly and not through the menu, so the menu's slot check does not step in and the
  // refusal is the backend's, with a text different from the menu's.
  auto created = page->slotActions().createFreeSlot(at(9, 15), therapist, 30);
  answerFreeSlot(QString());
  await(std::move(created));
  EXPECT_EQ(toasts->texts().last(),
            QStringLiteral("Freier Termin konnte nicht erstellt werden — der Zeitraum ist möglicherweise bereits belegt."));
  // The flag has to be cleared after a failure too, or the page would go on believing that a write
  // is under way.
  EXPECT_FALSE(page->slotActions().freeSlotWriteInFlight());
  for (const Appointment& a : locator.get<db::AppointmentDao>()->findAll()) {
    // A placeholder left behind would show up here by its id or as a blocker.
    EXPECT_GT(*a.id, 0);
    EXPECT_FALSE(a.blocker);
  }
}

TEST(FreeSlotDialog, TitleButtonsAndAnswers) {
  QWidget host;
  host.resize(900, 700);
  host.show();
  Therapist t;
  t.id = 3;
  t.firstName = QStringLiteral("Tina");
  t.lastName = QStringLiteral("Muster");
  // An absent `initial` means a new slot and an empty one means editing a slot without a label,
  // which is why the button reads "Erstellen" in the first case and "Speichern" in the other. In
  // the same way an absent answer means cancelled, while an empty label is a confirmed answer.
  struct Case {
    std::optional<QString> initial;
    const char* confirm;
    bool cancel;
    std::optional<FreeSlotLabel> answer;
  };
  const Case cases[] = {
      {std::nullopt, "Erstellen", false, FreeSlotLabel{QString()}},
      {QStringLiteral("Team"), "Speichern", false, FreeSlotLabel{QStringLiteral("Team")}},
      {QString(), "Speichern", true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto shown = showFreeSlotDialog(&host, DateTime::local(2025, 3, 5, 9), DateTime::local(2025, 3, 5, 9, 45), t,
                                    c.initial);
    testing::drainEvents();
    FreeSlotForm* form = host.findChild<FreeSlotForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(host.findChild<ui::AppDialog*>()->params().title, QStringLiteral("Freier Termin"));
    EXPECT_EQ(form->timeLine()->text(), QStringLiteral("Tina Muster · 05.03.2025, 09:00 – 09:45 Uhr"));
    EXPECT_EQ(form->confirmButton()->params().label, QString::fromUtf8(c.confirm));
    EXPECT_EQ(form->text(), c.initial.value_or(QString()));
    (c.cancel ? form->cancelButton() : form->confirmButton())->click();
    EXPECT_EQ(await(std::move(shown)), c.answer);
    // Lets the closed dialog go before the next round, where findChild() could otherwise return
    // the old form.
    testing::drainEvents();
  }
}

// ---- paste of a patient's appointment ----

TEST_F(CalendarWritesTest, APatientsAppointmentIsPastedOnlyThroughTheGuardedBooking) {
  const Appointment copied = stored(at(9), QStringLiteral("completed"));
  notifiers->copiedAppointment.emit(std::make_shared<const AppointmentWithDetails>(itemOf(copied)));
  // Without the planning area's booking nothing starts.
  await(page->slotActions().pasteCopiedAppointment(at(15), therapist));
  EXPECT_TRUE(pushed.isEmpty());
  EXPECT_TRUE(host.findChildren<ui::AppDialog*>().isEmpty());

  // Registered while the page already exists, and the same page is expected to find it: the guard
  // is looked up at the time of the paste and not at construction.
  auto guard = std::make_shared<RecordingBookingGuard>();
  locator.registerSingleton<AppointmentBookingGuard>(guard);
  // No open prescription: the patient wizard with the slot.
  await(page->slotActions().pasteCopiedAppointment(at(15), therapist));
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed.first().name, QStringLiteral("PatientWizardRoute"));
  const auto* wizard = pushed.first().argsAs<shell::PatientWizardRouteArgs>();
  EXPECT_EQ(wizard->preSelectedStart, at(15));
  EXPECT_EQ(wizard->preSelectedTherapistId, therapist.id);
  EXPECT_EQ(guard->pending, QList<bool>{false});

  // With one: asked, then booked through the guard.
  Prescription rx;
  // The prescription belongs to the copied appointment's patient, which turns the same call from
  // the wizard to the question.
  rx.patientId = patient.id;
  rx.officeId = office();
  rx.numberOfAppointments = 6;
  ASSERT_TRUE(await(entities().add(rx)).has_value());
  auto pasted = page->slotActions().pasteCopiedAppointment(at(15), therapist);
  ui::AppDialog* ask = dialogTitled(QStringLiteral("Dem aktiven Rezept hinzufügen?"));
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->params().confirmLabel, QStringLiteral("Termin erstellen"));
  ask->confirm();
  await(std::move(pasted));
  ASSERT_EQ(guard->booked.size(), 1);
  EXPECT_EQ(guard->booked.first().patient.id, patient.id);
  EXPECT_EQ(guard->booked.first().start, at(15));
  EXPECT_EQ(guard->booked.first().therapistId, *therapist.id);
  // No length is passed on to the booking, unlike the paste of a free slot, which takes over the
  // copied 45 minutes.
  EXPECT_FALSE(guard->booked.first().explicitMinutes.has_value());
}

}  // namespace
}  // namespace tolvane
