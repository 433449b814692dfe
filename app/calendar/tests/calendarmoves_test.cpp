// The calendar page's moves against the local backend: drag and drop and
// its undo, the held appointment, the confirmed cancel and the resize.

#include "CalendarWritesFixture.h"

#include "calendar/CalendarMoves.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/HeldAppointment.h"
#include "calendar/TileMenu.h"
#include "calendar/views/CalendarBody.h"
#include "data/client/FunctionsClient.h"
#include "mails/AppointmentMails.h"
#include "core/Log.h"
#include "ui/guide/TolHint.h"

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;
using calendartest::CalendarWritesTest;

// Adds a second therapist and prescription helpers to the calendar fixture. The tests call the
// page's moves directly and then compare three places: the recorded toasts, the row in the local
// database through `local`, and the row at the backend through `backendRow`.
class CalendarMovesTest : public CalendarWritesTest {
 protected:
  // The base goes first: `office()` and `entities()` are used right after it.
  void SetUp() override {
    CalendarWritesTest::SetUp();
    Therapist t;
    t.firstName = QStringLiteral("Ole");
    t.lastName = QStringLiteral("Kern");
    t.active = true;
    t.officeId = office();
    // The stored copy is kept, not `t`, because the tests read `*other.id` and the id comes with
    // the stored record.
    other = await(entities().add(t)).value();
  }
  qint64 backendTherapist(qint64 id) { return backendRow("appointment", id).value("therapist_id", qint64(0)); }
  // The undo's write has come back: the backend row starts where the local one does.
  bool idleUndo(qint64 id) {
    // Compares instants rather than text, so the way the backend writes the time does not matter.
    return DateTime::parse(fromStd(backendRow("appointment", id).value("start", std::string())))
        .isAtSameMomentAs(local(id).start);
  }
  // Stores the prescription and returns the stored copy, whose id `onPrescription` and `bill` need
  // to link to it.
  Prescription prescription(int count, int unitsEach) {
    Prescription rx;
    rx.patientId = patient.id;
    rx.officeId = office();
    rx.numberOfAppointments = count;
    rx.unitsPerAppointment = unitsEach;
    rx.therapyType = QStringLiteral("physiotherapie");
    return await(entities().add(rx)).value();
  }
  // Changes its own copy of the appointment, so callers must go on with the returned one; the
  // argument they passed still lacks prescription and units. The check is an EXPECT because a
  // gtest ASSERT cannot be used in a function that returns a value.
  Appointment onPrescription(Appointment a, const Prescription& rx, int units) {
    a.prescriptionId = rx.id;
    a.units = units;
    EXPECT_TRUE(await(entities().update(a)));
    return a;
  }
  // Feeds an issued invoice into the `invoices` source and drains the events, so that whoever
  // listens has seen it before the next step of the test runs.
  void bill(const Prescription& rx) {
    Invoice i;
    i.prescriptionId = rx.id;
    i.status = QStringLiteral("issued");
    invoices.add({i});
    testing::drainEvents();
  }
  // The target of moves that change the therapist as well as the time. `SetUp` fills it anew for
  // each test.
  Therapist other;
};

// A move that breaks a rule of the appointment's prescription is made, and
// its toast says which rule on a line of its own.
TEST_F(CalendarMovesTest, AMoveThatBreaksThePrescriptionsRulesSaysSoInItsToast) {
  // The start date rule is what the move breaks: issued on 05.03.2025, the treatment has to begin
  // within 28 days, so by 02.04.2025. The target of 10.04. lies eight days past that.
  Prescription rx = prescription(6, 1);
  rx.formType = QStringLiteral("statutory");
  rx.issueDate = DateTime::local(2025, 3, 5);
  ASSERT_TRUE(await(entities().update(rx)));
  const Appointment a = onPrescription(stored(at(9), QStringLiteral("planned")), rx, 1);
  const DateTime late = DateTime::local(2025, 4, 10, 9);
  // The result is true although the rule is broken: the prescription's rule adds a hint to the
  // toast but does not hold the move back.
  EXPECT_TRUE(await(page->moves().moveAppointment(itemOf(a), late, therapist)));
  EXPECT_EQ(local(*a.id).start, late);
  EXPECT_EQ(toasts->texts(),
            QStringList{QStringLiteral("Termin verschoben.\nHinweis zum Rezept: Die Behandlung muss bis zum 02.04.2025 "
                                       "beginnen – der erste Termin muss bis dahin liegen.")});
  EXPECT_EQ(toasts->actionLabels, QStringList{QStringLiteral("Rückgängig")});

  // Within the rules the toast is the plain one.
  toasts->shown.clear();
  // The labels are recorded in a list of their own, so clearing `shown` alone would leave the
  // first move's label behind.
  toasts->actionLabels.clear();
  // The row is read again because `a` still carries the start from before the first move.
  EXPECT_TRUE(await(page->moves().moveAppointment(itemOf(local(*a.id)), at(10), therapist)));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termin verschoben.")});
}

TEST_F(CalendarMovesTest, AMoveGoesToTheBackendFirstAndItsUndoRestoresEverything) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  // Time and therapist change in one move. The length of 30 minutes is kept, so 9:00 to 9:30
  // becomes 14:30 to 15:00.
  EXPECT_TRUE(await(page->moves().moveAppointment(itemOf(a), at(14, 30), other)));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termin verschoben.")});
  EXPECT_EQ(toasts->actionLabels, QStringList{QStringLiteral("Rückgängig")});
  EXPECT_EQ(local(*a.id).start, at(14, 30));
  EXPECT_EQ(local(*a.id).end, at(15));
  EXPECT_EQ(local(*a.id).therapistId, *other.id);
  // Read without waiting: once the move has returned, the backend must already have the new
  // therapist.
  EXPECT_EQ(backendTherapist(*a.id), *other.id);

  // Pressing the button only starts the undo, so the test has to run the event loop until the
  // local row is back at 9:00. The backend is written before the local row, which is why it can be
  // checked straight afterwards.
  toasts->lastAction();
  ASSERT_TRUE(runUntil([&] { return local(*a.id).start == at(9); }));
  EXPECT_EQ(local(*a.id).end, at(9, 30));
  EXPECT_EQ(local(*a.id).therapistId, *therapist.id);
  EXPECT_EQ(backendTherapist(*a.id), *therapist.id);
  // Still the one toast of the move: an undo that succeeds without a prepared mail says nothing of
  // its own.
  EXPECT_EQ(toasts->texts().size(), 1);
}

// A move that still lies ahead, of a patient with an address, prepares the
// change mail; its undo says that the prepared mail keeps waiting.
TEST_F(CalendarMovesTest, AMoveWithAMailSaysWhereTheMailWaitsAndSoDoesItsUndo) {
  // `from` and `to` are hours of the fixture's day; `mail` tells whether the toasts are expected
  // to speak of a mail.
  struct Case {
    std::optional<QString> email;
    int from, to;
    bool mail;
  };
  // An address made of blanks counts as none. The cases start at different hours because each undo
  // leaves its appointment standing at `from`, where the next one would overlap it.
  const Case cases[] = {{QStringLiteral("eva@example.org"), 9, 14, true},
                        {QStringLiteral("  "), 10, 15, false},
                        {QStringLiteral("eva@example.org"), 11, 8, false}};  // before now: nobody is told
  for (const Case& c : cases) {
    toasts->shown.clear();
    toasts->actionLabels.clear();
    toasts->secondaryLabels.clear();
    const Appointment a = stored(at(c.from), QStringLiteral("planned"));
    AppointmentWithDetails item = itemOf(a);
    // The address travels with the item handed to the move. The patient in it is shared and const,
    // so a changed copy takes its place.
    Patient p = patient;
    p.email = c.email;
    item.patient = std::make_shared<const Patient>(p);
    ASSERT_TRUE(await(page->moves().moveAppointment(item, at(c.to), other))) << c.to;
    ASSERT_EQ(toasts->texts().size(), 1);
    EXPECT_EQ(toasts->texts()[0], c.mail ? QStringLiteral("Termin verschoben. E-Mail liegt in Kürze unter Nachrichten › "
                                                         "Freigabe bereit.")
                                       : QStringLiteral("Termin verschoben."));
    // A toast without a second button is recorded as an empty label, so the list has one entry in
    // either case.
    EXPECT_EQ(toasts->secondaryLabels, QStringList{c.mail ? QStringLiteral("Zur E-Mail") : QString()});
    toasts->lastAction();
    ASSERT_TRUE(runUntil([&] { return local(*a.id).start == at(c.from); }));
    // The local row is back before the undo's toast is certain to have been shown. Without
    // draining, the count below could be taken too early and miss a second toast.
    testing::drainEvents();
    if (c.mail) {
      ASSERT_EQ(toasts->texts().size(), 2);
      EXPECT_EQ(toasts->texts()[1], QStringLiteral("Verschieben rückgängig gemacht. Die vorbereitete E-Mail wartet weiter "
                                                 "unter Nachrichten › Freigabe — dort bitte prüfen oder verwerfen."));
      // In the move's toast the first button was the undo and the mail came second. The undo's
      // toast has nothing left to undo, so the mail takes the first button.
      EXPECT_EQ(toasts->actionLabels.last(), QStringLiteral("Zur E-Mail"));
    } else {
      EXPECT_EQ(toasts->texts().size(), 1);
    }
  }
}

TEST_F(CalendarMovesTest, TheSameStartAndTherapistMovesNothingAndSaysNothing) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  // A drop on the appointment's own slot is reported as not moved, with neither a toast nor an
  // undo to press.
  EXPECT_FALSE(await(page->moves().moveAppointment(itemOf(a), at(9), therapist)));
  EXPECT_TRUE(toasts->texts().isEmpty());
}

TEST_F(CalendarMovesTest, AnOverlapRefusedByTheBackendWritesNothingLocally) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  stored(at(10), QStringLiteral("planned"));
  // The other appointment runs from 10:00 to 10:30 and the moved one would run from 10:15 to 10:45
  // with the same therapist, so they share 15 minutes.
  EXPECT_FALSE(await(page->moves().moveAppointment(itemOf(a), at(10, 15), therapist)));
  EXPECT_EQ(toasts->texts(),
            QStringList{QStringLiteral("Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten.")});
  // Nothing was moved, so the toast must not offer an undo.
  EXPECT_TRUE(toasts->actionLabels.isEmpty());
  EXPECT_EQ(local(*a.id).start, at(9));
}

TEST_F(CalendarMovesTest, TheUndoChecksTheBillingAgainAndTellsWhenItFails) {
  const Prescription rx = prescription(10, 1);
  const Appointment a = onPrescription(stored(at(9), QStringLiteral("planned")), rx, 1);
  ASSERT_TRUE(await(page->moves().moveAppointment(itemOf(a), at(11), therapist)));
  // Copied out so that the test keeps the undo of this very move, whatever later toasts put into
  // `lastAction`.
  auto undoAfterBilling = toasts->lastAction;
  // The invoice arrives between the move and the undo. The undo therefore cannot rely on the check
  // made when the appointment was moved; it has to look again when it is pressed.
  bill(rx);
  undoAfterBilling();
  testing::drainEvents();
  EXPECT_EQ(toasts->texts().back(),
            QStringLiteral("Das Rezept wurde bereits abgerechnet – der Termin kann nicht mehr geändert werden."));
  EXPECT_EQ(local(*a.id).start, at(11));

  // An empty list takes the invoice away again, so the second half fails for the backend's refusal
  // alone.
  invoices.add(QList<Invoice>{});
  testing::drainEvents();
  const Appointment b = stored(at(15), QStringLiteral("planned"));
  ASSERT_TRUE(await(page->moves().moveAppointment(itemOf(b), at(16), therapist)));
  backend::FaultRule refusal;
  refusal.pathPattern = QStringLiteral("^/rest/v1/appointment");
  refusal.method = QStringLiteral("PATCH");
  refusal.status = 500;
  // Added only after the move has gone through: the move writes with PATCH too and would otherwise
  // be refused before there is anything to undo.
  fx.addFault(refusal);
  toasts->lastAction();
  ASSERT_TRUE(runUntil([&] { return toasts->texts().back() == QStringLiteral("Verschieben konnte nicht rückgängig gemacht werden."); }));
  fx.clearFaults();
  // The refused undo leaves the local row where the move had put it, in step with the backend.
  EXPECT_EQ(local(*b.id).start, at(16));
}

TEST_F(CalendarMovesTest, AHeldAppointmentIsDroppedOnASlotAndTheHoldEnds) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  page->moves().pickUpAppointment(itemOf(a));
  ASSERT_TRUE(notifiers->heldAppointment.state());
  // The drop is an ordinary move to the slot, therapist included. By the time it returns, the hold
  // has been released as well.
  await(page->moves().dropHeldAppointment(at(13), other));
  EXPECT_EQ(local(*a.id).start, at(13));
  EXPECT_EQ(local(*a.id).therapistId, *other.id);
  EXPECT_EQ(notifiers->heldAppointment.state(), nullptr);
}

// The hold is the calendar's, though its moves picked it up: the calendar
// that goes puts it back.
TEST_F(CalendarMovesTest, AHeldAppointmentIsPutBackWhenItsCalendarGoes) {
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  page->moves().pickUpAppointment(itemOf(a));
  ASSERT_TRUE(notifiers->heldAppointment.state());
  // From here on the test may only go through `notifiers`, which outlive the page; `page->moves()`
  // is gone with it.
  page.reset();
  testing::drainEvents();
  EXPECT_EQ(notifiers->heldAppointment.state(), nullptr);
  // The mark of who set the hold must go together with the hold, or it would still name the
  // calendar that was just destroyed.
  EXPECT_EQ(notifiers->heldAppointmentSetBy, nullptr);
}

TEST_F(CalendarMovesTest, AHeldAppointmentDeletedMeanwhileIsRefusedAndReleased) {
  Appointment a = stored(at(9), QStringLiteral("planned"));
  page->moves().pickUpAppointment(itemOf(a));
  a.deleted = true;
  // Only the local database learns of the deletion, while the held item still shows the
  // appointment as present. The drop can notice it only by reading the row again.
  locator.get<db::AppointmentDao>()->insertOrReplace(a);  // another device deleted it
  await(page->moves().dropHeldAppointment(at(13), therapist));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Der aufgenommene Termin wurde inzwischen gelöscht.")});
  // The refusal also ends the hold, so the user is not left carrying an appointment that no longer
  // exists.
  EXPECT_EQ(notifiers->heldAppointment.state(), nullptr);
  EXPECT_EQ(backendRow("appointment", *a.id).value("start", std::string()).substr(0, 10), "2025-03-05");
  EXPECT_EQ(local(*a.id).start, at(9));
}

TEST_F(CalendarMovesTest, ACopyStaysForRepeatedPastingAndSaysWhatWasCopied) {
  // The recorder passes its toasts on to the real service as well, since it is that service which
  // writes the log line checked below.
  toasts->also = std::make_shared<ui::AppToastService>();
  LogCapture log;
  const Appointment slot = stored(at(9), QStringLiteral("planned"), 30, true);
  AppointmentWithDetails item = itemOf(stored(at(10), QStringLiteral("planned")));
  // The patient is attached so that the toast has a name to show; the free slot copied first has
  // none.
  item.patient = std::make_shared<const Patient>(patient);
  page->moves().copyAppointment(itemOf(slot));
  page->moves().copyAppointment(item);
  ASSERT_TRUE(notifiers->copiedAppointment.state());
  // The second copy has replaced the first, and showing its toast did not use it up.
  EXPECT_EQ(notifiers->copiedAppointment.state()->appointment->id, item.appointment->id);
  EXPECT_EQ(toasts->texts(), (QStringList{QStringLiteral("Freier Termin kopiert."), QStringLiteral("Termin von Eva Roth kopiert.")}));
  // The name stays on screen, out of the log.
  EXPECT_TRUE(log.lines().contains(QStringLiteral("show info toast: Termin von  kopiert."))) << log.lines().join('\n').toStdString();
  // The logged text is the toast without the name, which is why two blanks stand side by side in
  // the line expected above.
  EXPECT_FALSE(log.contains(QStringLiteral("Roth")));
  notifiers->copiedAppointment.emit(nullptr);
}

TEST_F(CalendarMovesTest, ACompletedAppointmentIsNotPickedUp) {
  const Appointment a = stored(at(9), QStringLiteral("completed"));
  page->moves().pickUpAppointment(itemOf(a));
  EXPECT_EQ(notifiers->heldAppointment.state(), nullptr);
  // No hint service is registered in this test, so the toast itself has to carry the advice to
  // change the status first.
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termine mit Status \"Stattgefunden\" können nicht verschoben "
                                                      "werden. Erst den Status auf „Geplant“ setzen.")});
  EXPECT_FALSE(page->moves().canMoveAppointment(itemOf(a)));
}

// The guide's hint service, recorded.
class RecordingHints : public ui::TolHintService {
 public:
  // The gap after an earlier hint holds `show` back; `showNow` is not held.
  bool show(const ui::TolHint& hint) override {
    // A hint held back is not recorded, so `shown` lists only those the user would have seen.
    if (gapRunning) return false;
    shown.append(hint);
    return true;
  }
  bool showNow(const ui::TolHint& hint) override {
    // Looks at `levelOff` alone and not at `gapRunning`, so a test can tell from the outcome which
    // of the two calls was made.
    if (levelOff) return false;
    shown.append(hint);
    return true;
  }
  void countWarning() override {}
  // Always picks the informal wording, hence the "du" in the hint text the tests expect.
  QString addressed(const QString& informal, const QString&) const override { return informal; }
  QList<ui::LockedTap>& recentLockedTaps() override { return taps; }
  QList<ui::RecentSearch>& recentSearches() override { return searches; }
  QList<ui::TolHint> shown;
  bool gapRunning = false;
  bool levelOff = false;
  QList<ui::LockedTap> taps;
  QList<ui::RecentSearch> searches;
};

TEST_F(CalendarMovesTest, WithTheGuideTheStatusRefusalLeavesTheAdviceToItsHint) {
  auto hints = std::make_shared<RecordingHints>();
  // Has to be registered before the move, which looks for the service when it is refused and words
  // its toast accordingly.
  locator.registerSingleton<ui::TolHintService>(hints);
  const Appointment a = stored(at(9), QStringLiteral("completed"));
  EXPECT_FALSE(await(page->moves().moveAppointment(itemOf(a), at(11), therapist)));
  ASSERT_EQ(hints->shown.size(), 1);
  EXPECT_EQ(hints->shown.front().text,
            QStringLiteral("Dieser Termin hat den Status „Stattgefunden“. Wenn du ihn verschieben willst, setze den "
                           "Status erst auf „Geplant“."));
  EXPECT_EQ(hints->shown.front().actionLabel, QStringLiteral("Status ändern"));
  // Twelve seconds, time enough to read the hint and press its button.
  EXPECT_EQ(hints->shown.front().displayMs, 12000);
  // The second sentence about setting the status is missing here because the hint already says it.
  EXPECT_EQ(toasts->texts(),
            QStringList{QStringLiteral("Termine mit Status \"Stattgefunden\" können nicht verschoben werden.")});
}

// The hint of a refused move is shown at once, also in the gap after an
// earlier hint; when it cannot appear at all the toast keeps its advice.
TEST_F(CalendarMovesTest, TheStatusHintOfARefusedMoveIsShownAtOnceOrLeavesTheAdviceInTheToast) {
  struct Case {
    const char* what;
    bool gapRunning;
    bool levelOff;
    bool hintShown;
    QString toast;
  };
  const QString plain = QStringLiteral("Termine mit Status \"Stattgefunden\" können nicht verschoben werden.");
  // Both rows tell `showNow` from `show`. In the gap `show` would return false and the advice
  // would land in the toast; with the hints off `show` would still record one, as it does not look
  // at `levelOff`.
  const Case cases[] = {
      {"in the gap after an earlier hint", true, false, true, plain},
      {"with the hints switched off", false, true, false, plain + QStringLiteral(" Erst den Status auf „Geplant“ setzen.")},
  };
  auto hints = std::make_shared<RecordingHints>();
  locator.registerSingleton<ui::TolHintService>(hints);
  int hour = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hints->gapRunning = c.gapRunning;
    hints->levelOff = c.levelOff;
    hints->shown.clear();
    toasts->shown.clear();
    // The refused appointments stay where they are, so each case needs a free hour: 8:00 for the
    // first, 9:00 for the second.
    const Appointment a = stored(at(hour++), QStringLiteral("completed"));  // one hour each
    EXPECT_FALSE(await(page->moves().moveAppointment(itemOf(a), at(11), therapist)));
    EXPECT_EQ(hints->shown.size(), c.hintShown ? 1 : 0);
    // The EXPECT above does not stop the test, so the list has to be checked again before
    // `front()` is called on it.
    if (c.hintShown && !hints->shown.isEmpty())
      EXPECT_EQ(hints->shown.front().actionLabel, QStringLiteral("Status ändern"));
    EXPECT_EQ(toasts->texts(), QStringList{c.toast});
  }
}

TEST_F(CalendarMovesTest, AConfirmedCancelOfAnAppointmentCancelledElsewhereDoesNothing) {
  Appointment a = stored(at(9), QStringLiteral("planned"));
  // The call is kept and not awaited yet: it finishes only once the dialog is answered, and the
  // test has to do that itself.
  auto asked = page->moves().confirmAndCancelAppointment(itemOf(a));
  ui::AppDialog* dialog = dialogTitled(QStringLiteral("Termin absagen?"));
  ASSERT_NE(dialog, nullptr);
  Appointment elsewhere = a;
  elsewhere.status = QStringLiteral("canceledByOffice");
  // Written while the dialog is open, and only to the local database. The backend still says
  // "planned", so the last check shows that confirming sent no write.
  locator.get<db::AppointmentDao>()->insertOrReplace(elsewhere);
  dialog->confirm();
  await(std::move(asked));
  testing::drainEvents();
  EXPECT_TRUE(toasts->texts().isEmpty());
  EXPECT_EQ(local(*a.id).status, QStringLiteral("canceledByOffice"));
  EXPECT_EQ(backendStatus(*a.id), QStringLiteral("planned"));
}

TEST_F(CalendarMovesTest, AConfirmedCancelIsRecordedAsThePatientsAtOnce) {
  // Unlike a move, a cancel shows in the local row first. That row is checked as soon as the call
  // returns, while the backend's status is waited for.
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  auto asked = page->moves().confirmAndCancelAppointment(itemOf(a));
  ui::AppDialog* dialog = dialogTitled(QStringLiteral("Termin absagen?"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().confirmLabel, QStringLiteral("Absagen"));
  EXPECT_EQ(dialog->params().confirmIcon, (ui::IconGlyph{0xE615, ui::IconStyle::rounded}));
  dialog->confirm();
  await(std::move(asked));
  EXPECT_EQ(local(*a.id).status, QStringLiteral("canceledByPatient"));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termin abgesagt.")});
  ASSERT_TRUE(runUntil([&] { return idle() && backendStatus(*a.id) == QLatin1String("canceledByPatient"); }));
}

// "Absagen" of a tile's menu: a patient with an address hears of a
// cancellation that still lies ahead. The toast says where the change mail
// will wait, and the mail is prepared once the backend has the new status;
// a cancellation the backend refuses is put back and prepares none.
TEST_F(CalendarMovesTest, ACancelFromTheMenuPreparesTheHeldChangeMailOnlyWhenItIsStored) {
  // The backend has a patient row of its own, which the changed copy in the item does not touch.
  // It keeps its address in every case, so the blank one below shows that the item decides.
  fx.backend().updateRow(QStringLiteral("patient"), *patient.id, Json{{"email", "eva.roth@example.org"}});
  // `mail` is whether a mail is really prepared, which can differ from what the first toast
  // announces: the refused case promises one and ends without it.
  struct Case {
    const char* name;
    QString email;
    int daysAhead;
    bool refused;
    bool mail;
    QStringList toasts;
  };
  const QString withMail = QStringLiteral("Termin abgesagt. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit.");
  // A refused cancel shows two toasts, since the first appears before the backend has answered.
  // The different days keep the appointments apart: the refused one is put back to "planned" and
  // stays in the calendar.
  const Case cases[] = {
      {"ahead, with an address", QStringLiteral("eva.roth@example.org"), 3, false, true, {withMail}},
      {"an empty address", QStringLiteral("  "), 4, false, false, {QStringLiteral("Termin abgesagt.")}},
      {"over already", QStringLiteral("eva.roth@example.org"), -30 * 365, false, false, {QStringLiteral("Termin abgesagt.")}},
      {"refused by the backend", QStringLiteral("eva.roth@example.org"), 5, true, false,
       {withMail, QStringLiteral("Termin konnte nicht abgesagt werden.")}},
  };
  // A running total, because the held mails of earlier cases are not removed: it is 1 after the
  // first case and stays 1 to the end.
  int expectedMails = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts->shown.clear();
    toasts->actionLabels.clear();
    // This state is shared beyond the single case, so a true left by the one before has to be
    // cleared.
    shell::heldMailsAttention().emit(false);
    // The patient was told of the appointment; a change mail needs that.
    const Appointment a = stored(DateTime::now().addDays(c.daysAhead), QStringLiteral("planned"));
    const FunctionResponse told = await(invokeEdgeFunction(
        &client, QStringLiteral("send_new_appointments_email"), Json{{"patient_id", *patient.id}, {"hold", true}}));
    ASSERT_EQ(told.status, 200);
    AppointmentWithDetails item = itemOf(a);
    Patient p = patient;
    p.email = c.email;
    item.patient = std::make_shared<const Patient>(p);
    // Added after the appointment is stored, so that it meets the cancel's write.
    if (c.refused) fx.addFault({QStringLiteral("^/rest/v1/appointment"), QStringLiteral("PATCH"), 0, 409, false, 1});
    TileMenuActions actions = calendarTileMenuActions(page.get(), item);
    // Stops the test if the menu offers no cancel, before the empty callback would be called.
    ASSERT_TRUE(actions.onCancel);
    actions.onCancel();
    ui::AppDialog* dialog = dialogTitled(QStringLiteral("Termin absagen?"));
    ASSERT_NE(dialog, nullptr);
    dialog->confirm();
    // Waits for the expected number of toasts as well as for quiet. The exact comparison after
    // draining then catches any toast too many.
    ASSERT_TRUE(runUntil([&] { return idle() && toasts->texts().size() == c.toasts.size(); }));
    testing::drainEvents();
    fx.clearFaults();
    EXPECT_EQ(toasts->texts(), c.toasts);
    // `value(0)` gives an empty string when no label was recorded, so the cases without a button
    // need no check of their own.
    EXPECT_EQ(toasts->actionLabels.value(0), c.toasts[0] == withMail ? QStringLiteral("Zur E-Mail") : QString());
    EXPECT_EQ(shell::heldMailsAttention().state(), c.toasts[0] == withMail);
    EXPECT_EQ(local(*a.id).status, c.refused ? QStringLiteral("planned") : QStringLiteral("canceledByPatient"));
    if (c.mail) ++expectedMails;
    // At least the expected number ends the wait, so a mail too many fails at the exact check
    // below instead of running into the timeout. Where no new mail is due the count is met from
    // the start, and it is the finished mail work that has to be waited for.
    ASSERT_TRUE(runUntil([&] { return idle() && latestAppointmentChangeMailsDone() && heldChangeMails() >= expectedMails; }));
    EXPECT_EQ(heldChangeMails(), expectedMails);
  }
}

// "Zur E-Mail" leaves the calendar for the messages: the quick view of the
// appointment closes on the way.
TEST_F(CalendarMovesTest, ZurEMailClosesTheQuickView) {
  const Prescription rx = prescription(10, 1);
  const Appointment a = onPrescription(stored(DateTime::now().addDays(2), QStringLiteral("planned")), rx, 1);
  AppointmentWithDetails item = itemOf(a);
  Patient p = patient;
  p.email = QStringLiteral("eva.roth@example.org");
  item.patient = std::make_shared<const Patient>(p);
  // The quick view has to be open first, or its being closed at the end would prove nothing.
  await(page->quickView().onAppointmentTap(item, true));
  ASSERT_TRUE(page->quickView().quickViewOpen());
  page->moves().cancelAppointment(item);
  // Checked without running the event loop: the cancel shows its toast at once, before the backend
  // has answered.
  ASSERT_EQ(toasts->actionLabels, QStringList{QStringLiteral("Zur E-Mail")});
  toasts->lastAction();
  testing::drainEvents();
  EXPECT_FALSE(page->quickView().quickViewOpen());
  // The cancel's write and its mail are still under way here. They are brought to an end before
  // the fixture is taken down.
  ASSERT_TRUE(runUntil([&] { return idle() && latestAppointmentChangeMailsDone(); }));
}

TEST_F(CalendarMovesTest, AResizeIntoAVacationIsRefused) {
  TherapistWithDetails schedule;
  schedule.therapist = therapist;
  TherapistAbsence away;
  away.therapistId = *therapist.id;
  away.startDate = at(10);
  away.endDate = at(18);
  away.deleted = false;
  schedule.absences = {away};
  // The page learns of the absence through this source, so the events are drained before the
  // resize is tried.
  schedules.add(TherapistItems(shareEach(QList<TherapistWithDetails>{schedule})));
  testing::drainEvents();
  const Appointment a = stored(at(9), QStringLiteral("planned"));
  // Only the end is dragged, from 9:30 to 10:30. The start stays clear of the vacation, but the
  // last 30 minutes would fall into it.
  await(page->moves().adjustAppointmentDuration(itemOf(a), at(9), at(10, 30)));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termindauer: Urlaub")});
  EXPECT_EQ(local(*a.id).end, at(9, 30));
}

TEST_F(CalendarMovesTest, AResizeTakesTheUnitsThePrescriptionLeavesAndItsUndoPutsThemBack) {
  // 6 treatments, 2 units each, 5 booked on the others: 1 unit remains.
  const Prescription rx = prescription(6, 2);
  onPrescription(stored(at(8), QStringLiteral("planned")), rx, 2);
  onPrescription(stored(at(10), QStringLiteral("planned")), rx, 2);
  onPrescription(stored(at(11), QStringLiteral("completed")), rx, 1);
  const Appointment a = onPrescription(stored(at(14), QStringLiteral("planned"), 60), rx, 2);
  await(page->moves().adjustAppointmentDuration(itemOf(a), at(14), at(15, 30)));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Termindauer angepasst.")});
  EXPECT_EQ(local(*a.id).end, at(15, 30));
  // The appointment grows from 60 to 90 minutes and yet drops from 2 units to 1, because the
  // prescription has no more to give.
  EXPECT_EQ(local(*a.id).units, 1);
  toasts->lastAction();
  ASSERT_TRUE(runUntil([&] { return local(*a.id).end == at(15); }));
  // The undo has to restore the units along with the end. Going by the prescription again would
  // leave them at 1.
  EXPECT_EQ(local(*a.id).units, 2);
}

// Another device writes the appointment's note while this calendar still
// shows the row without it: the move, its undo, the resize and the cancel
// each write only what they change, so the note stays.
TEST_F(CalendarMovesTest, EachWriteKeepsANoteAnotherDeviceWroteMeanwhile) {
  // `write` performs the change and waits for it; `written` then looks at the backend row to see
  // that the change itself arrived. An ASSERT inside `write` leaves only that function, so the
  // checks after it still run.
  struct Case {
    const char* what;
    int hour;  // where the appointment starts
    std::function<void(const Appointment&)> write;
    std::function<bool(const Json&)> written;
  };
  // The hour is captured by value because the returned check is called long after `startsAt` has
  // ended.
  const auto startsAt = [this](int hour) {
    return [this, hour](const Json& row) {
      return DateTime::parse(fromStd(row.value("start", std::string()))).isAtSameMomentAs(at(hour));
    };
  };
  // The hours are chosen so that the appointments never meet: the move goes from 8:00 to 14:00,
  // the undo from 9:00 to 15:00 and back, the resize fills 10:00 to 11:00 and the cancel stands at
  // 12:00.
  const QList<Case> cases = {
      {"move", 8,
       [&](const Appointment& a) { ASSERT_TRUE(await(page->moves().moveAppointment(itemOf(a), at(14), other))); },
       startsAt(14)},
      {"undo of a move", 9,
       [&](const Appointment& a) {
         ASSERT_TRUE(await(page->moves().moveAppointment(itemOf(a), at(15), other)));
         // The other device writes after the move, before the undo.
         writeAsAnotherDevice(QStringLiteral("appointment"), *a.id, Json{{"report", "Gut mitgemacht"}});
         toasts->lastAction();
         // Waits for both sides, as the check that follows reads the backend row.
         ASSERT_TRUE(runUntil([&] { return local(*a.id).start == a.start && idleUndo(*a.id); }));
       },
       [&](const Json& row) {
         // The undo must give back the therapist it changed and leave the report, which was
         // written after the move and was unknown to it.
         return row.value("therapist_id", qint64(0)) == *therapist.id && row.value("report", Json()) == Json("Gut mitgemacht");
       }},
      {"resize", 10,
       [&](const Appointment& a) { await(page->moves().adjustAppointmentDuration(itemOf(a), a.start, a.end.addSeconds(1800))); },
       [&](const Json& row) {
         // 10:30 plus 1800 seconds is 11:00.
         return DateTime::parse(fromStd(row.value("end", std::string()))).isAtSameMomentAs(at(11));
       }},
      {"cancel", 12,
       [&](const Appointment& a) {
         page->moves().cancelAppointment(itemOf(a));
         // Written locally at once; the backend's answer then comes back into the local copy.
         ASSERT_TRUE(runUntil([&] {
           // The note reaches the local row only with the backend's answer, so waiting for the
           // status alone could end too early.
           return backendStatus(*a.id) == QStringLiteral("canceledByPatient") && local(*a.id).note.has_value();
         }));
       },
       [&](const Json& row) { return row.value("status", std::string()) == "canceledByPatient"; }},
  };
  for (const Case& c : cases) {
    toasts->shown.clear();
    toasts->actionLabels.clear();
    const Appointment a = stored(at(c.hour), QStringLiteral("planned"));
    // Only the backend gets the note. `a` and the item built from it lack it, so a write of the
    // whole row would wipe it out.
    writeAsAnotherDevice(QStringLiteral("appointment"), *a.id, Json{{"note", "Rollator mitbringen"}});
    c.write(a);
    const Json row = plainBackendRow(QStringLiteral("appointment"), *a.id);
    EXPECT_TRUE(c.written(row)) << c.what << ": " << row.dump();
    // A missing note reads as null and fails the comparison rather than throwing.
    EXPECT_EQ(row.value("note", Json()), Json("Rollator mitbringen")) << c.what;
    EXPECT_EQ(local(*a.id).note.value_or(QString()), QStringLiteral("Rollator mitbringen"))
        << c.what << ": the local copy follows";
  }
}

TEST(HeldAppointmentWatcher, PutsTheHoldBackAfterThreeMinutesUnlessReplaced) {
  StateHolder<HeldAppointmentWatcher::Held> held{nullptr};
  // Stands in for a timer: it keeps the delay and the callback, and the test fires it by hand
  // instead of waiting three minutes.
  struct Pending {
    std::chrono::milliseconds after;
    std::function<void()> fire;
    bool cancelled = false;
  };
  // Shared with the scheduling function given to the watcher, so the test can reach each timer
  // that is started.
  auto timers = std::make_shared<QList<std::shared_ptr<Pending>>>();
  int expired = 0;
  HeldAppointmentWatcher watcher(
      held, [&expired] { ++expired; },
      [timers](std::chrono::milliseconds after, std::function<void()> fire) {
        auto p = std::make_shared<Pending>(Pending{after, std::move(fire)});
        timers->append(p);
        // Cancelling only sets the mark and leaves `fire` callable. That lets the test play a
        // timer that goes off although it was cancelled.
        return std::function<void()>([p] { p->cancelled = true; });
      });
  auto first = std::make_shared<const AppointmentWithDetails>();
  held.emit(first);
  testing::drainEvents();
  ASSERT_EQ(timers->size(), 1);
  // 180000 milliseconds are the three minutes.
  EXPECT_EQ(timers->front()->after, std::chrono::milliseconds(180000));
  auto second = std::make_shared<const AppointmentWithDetails>();
  held.emit(second);
  testing::drainEvents();
  ASSERT_EQ(timers->size(), 2);
  // A new hold starts its own three minutes, so the timer of the one before has to be cancelled.
  EXPECT_TRUE(timers->at(0)->cancelled);
  // A late first timer finds another hold and leaves it.
  timers->at(0)->fire();
  EXPECT_EQ(held.state(), second);
  EXPECT_EQ(expired, 0);
  // This timer belongs to the hold still in place, so it clears it and reports the expiry, once.
  timers->at(1)->fire();
  testing::drainEvents();
  EXPECT_EQ(held.state(), nullptr);
  EXPECT_EQ(expired, 1);
}

}  // namespace
}  // namespace tolvane
