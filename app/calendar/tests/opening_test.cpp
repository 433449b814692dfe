// Opening appointments from the calendar page: taps on free slots and
// appointments, the quick view with its one prescription subscription and
// its keys, the compact dialog, the report editor, the move offer.

#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarAbsences.h"
#include "calendar/CalendarDayPlan.h"
#include "calendar/CalendarMoves.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarRegistration.h"
#include "calendar/CalendarSlotActions.h"
#include "calendar/CalendarStatusChanges.h"
#include "calendar/QuickViewPanelHost.h"
#include "appointmentviews/AppointmentQuickView.h"
#include "ui/buttons/Buttons.h"
#include "../../documents/tests/PdfReading.h"
#include "documents/PdfPrinting.h"
#include "core/ServiceLocator.h"
#include "shell/AreaRegistration.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "appointmentviews/CoPaymentTaskActions.h"
#include "hooks/QuestionnaireStart.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Theme.h"

#include "ui/tests/support/RecordingToasts.h"
#include "appointments/tests/TestRows.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>

#include <map>

namespace tolvane {
namespace {

using tolvane::testing::drainPostedEvents;

using PrescriptionStream = StreamController<std::optional<PrescriptionWithDetails>>;

// The tests play in March 2025, where the 5th is a Wednesday and the 10th the Monday after it, so
// a day number is enough to place an appointment.
DateTime openingOn(int day, int h, int m = 0) { return DateTime::local(2025, 3, day, h, m); }

using testrows::detailsOf;

Therapist therapistNo(qint64 id) {
  Therapist t = testrows::therapist(id);
  t.active = true;
  return t;
}

// A half-hour appointment (1800 seconds) of patient 4. The defaults put it with therapist 1 on
// prescription 70; passing std::nullopt as the prescription makes an appointment that has none,
// which a tap treats differently.
AppointmentWithDetails openingItem(qint64 id, const DateTime& start, qint64 therapistId = 1,
                              std::optional<qint64> prescriptionId = 70, const QString& status = QStringLiteral("planned")) {
  AppointmentWithDetails d =
      detailsOf(testrows::appointment(id, start, start.addSeconds(1800), status, therapistId, 4));
  d.appointment.edit().prescriptionId = prescriptionId;
  return d;
}

// A blocked period from 14:00 to 15:30. The end is set again because openingItem gives half an
// hour, and there is no prescription to load for it.
AppointmentWithDetails freeSlotItem(const QString& note) {
  AppointmentWithDetails d = openingItem(50, openingOn(5, 14), 1, std::nullopt);
  d.appointment.edit().blocker = true;
  d.appointment.edit().end = openingOn(5, 15, 30);
  d.appointment.edit().note = note;
  return d;
}

// With orphan set, the prescription exists and loads but does not count as a real one: a tap on
// its appointment goes to the detail page instead of the quick view.
PrescriptionWithDetails prescriptionWith(qint64 id, QList<Appointment> appointments, bool orphan = false) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().numberOfAppointments = 6;
  if (orphan) p.prescription.edit().type = QStringLiteral("orphan");
  p.appointments = std::move(appointments);
  return p;
}

// Runs a real CalendarViewModel against streams the test controls. Prescriptions come from
// stream(id), opened pages end up in pushed, messages in toasts, and the modifier key is the flag
// modifierHeld. A test usually fills the store and the prescription stream, taps an item, and then
// reads the state of page->quickView(). Work is posted to the event loop, so the helpers drain it
// before they return.
class CalendarOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before the page is built, because the view model is handed this locator in its
    // constructor.
    locator.registerSingleton<ui::ToastService>(toasts);
    if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
    host.resize(1400, 900);
    host.show();
    // Key presses are sent to the focused widget, and focus needs an active window. Without this
    // the test with the search field could not give it the focus.
    QApplication::setActiveWindow(&host);
    CalendarViewModel::Sources s;
    s.schedules = schedules.stream();
    // Reads the member at each call instead of copying it, so the page's time is whatever clock
    // holds at that moment.
    s.now = [this] { return clock; };
    s.notifiers = notifiers;
    s.office = offices.stream();
    s.allTherapists = everyTherapist.stream();
    page = std::make_unique<CalendarViewModel>(s, locator);
    page->setContext(&host);
    // Pages are recorded instead of opened, so a test can check the route's name and arguments
    // without building the page behind it.
    page->actionHooks().pushRoute = [this](const shell::RouteObject& r) { pushed.append(r); };
    // Replaces the real prescription lookup, so that listenerCount() on the fixture's stream tells
    // exactly how many subscriptions the page holds for that id.
    page->quickView().hooks().watchPrescription = [this](qint64 id) { return stream(id).stream(); };
    page->quickView().hooks().reportModifierHeld = [this] { return modifierHeld; };
    // Two therapists in this order become the columns that the left and right keys walk through.
    // The list is sent after the page exists and drained, so each test starts with the schedules
    // taken in.
    schedules.add(TherapistItems(shareEach(QList<TherapistWithDetails>{scheduleOf(1), scheduleOf(2)})));
    drainPostedEvents();
  }
  void TearDown() override {
    // Dialogs are closed while the page still exists, since whatever waits for their answer may
    // belong to it. The drain after the page's end lets posted work run before the fixture's
    // streams and host are destroyed.
    for (ui::AppDialog* d : host.findChildren<ui::AppDialog*>()) d->closeWith(std::nullopt);
    page.reset();
    drainPostedEvents();
    notifiers->reset();
  }
  static TherapistWithDetails scheduleOf(qint64 id) {
    TherapistWithDetails s;
    s.therapist = therapistNo(id);
    return s;
  }
  // Makes the stream on the first request, whether that comes from the test or from the page's
  // hook, so the order of the two does not matter. Replay::Latest hands a value added before the
  // tap to the listener that comes later. Entries are not removed during a test, so the reference
  // stays valid.
  PrescriptionStream& stream(qint64 id) {
    auto& slot = prescriptions[id];
    if (!slot) slot = std::make_unique<PrescriptionStream>(Replay::Latest);
    return *slot;
  }
  // Replaces the whole event store and then has the page filter again, so that its view matches
  // the new events. Needed where the page looks up other appointments or a newer copy of the
  // tapped one; a plain tap works without it.
  void store(const QList<AppointmentWithDetails>& items) {
    QList<AppointmentEvent> events;
    for (const AppointmentWithDetails& item : items)
      events.append(appointmentEventOf(std::make_shared<const AppointmentWithDetails>(item)));
    notifiers->calendarEventStore.replaceAll(events);
    page->applyCalendarFilter();
  }
  // Starts the tap's coroutine and drains what it posts. If the prescription has not arrived yet,
  // the tap is still waiting when this returns; the test then adds the value to the stream and
  // drains again.
  void tap(const AppointmentWithDetails& item, bool wide = true) {
    [[maybe_unused]] auto tapped = page->quickView().onAppointmentTap(item, wide);
    drainPostedEvents();
  }
  // Sends the key where a user's would go: to the focused widget, or to the host if nothing has
  // the focus. Qt creates key events as accepted and a widget that has no use for one ignores it,
  // so a false result means that nobody took the key.
  bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &host;
    QApplication::sendEvent(target, &event);
    drainPostedEvents();
    return event.isAccepted();
  }
  // A closed dialog can remain a child of the host until it is deleted, so closed ones are
  // skipped. Returns null if no dialog is open.
  ui::AppDialog* openDialog() const {
    for (ui::AppDialog* d : host.findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
    return nullptr;
  }
  // Empty when no quick view is open, so comparing with an id also checks that one is.
  std::optional<qint64> shownId() const {
    return page->quickView().quickViewAppointment() ? page->quickView().quickViewAppointment()->appointment->id : std::nullopt;
  }

  ServiceLocator locator;
  std::shared_ptr<tolvane::testing::RecordingToasts> toasts = std::make_shared<tolvane::testing::RecordingToasts>();
  std::shared_ptr<CalendarNotifiers> notifiers = std::make_shared<CalendarNotifiers>();
  StreamController<TherapistItems> schedules;
  StreamController<std::optional<Office>> offices{Replay::Latest};
  StreamController<QList<Therapist>> everyTherapist;
  std::map<qint64, std::unique_ptr<PrescriptionStream>> prescriptions;
  DateTime clock = openingOn(5, 12);  // a Wednesday
  bool modifierHeld = false;
  QWidget host;
  // Its hooks refer to members of the fixture, one of which (pushed) is declared later and so
  // destroyed earlier. TearDown therefore resets the page while the members are still there.
  std::unique_ptr<CalendarViewModel> page;
  QList<shell::RouteObject> pushed;
};

// The names of old appointments come from every therapist, deleted ones
// too: a new list redraws the page only while a quick view shows names.
TEST_F(CalendarOpeningTest, EveryTherapistsListRedrawsThePageOnlyWhileAQuickViewIsOpen) {
  int told = 0;
  QObject::connect(page.get(), &ui::ViewModelBase::changed, [&told] { ++told; });
  everyTherapist.add({therapistNo(1), therapistNo(2)});
  drainPostedEvents();
  EXPECT_EQ(page->allTherapists().size(), 2);
  // The list has been taken over, as its size shows, but no redraw was asked for.
  EXPECT_EQ(told, 0);

  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  store({item});
  stream(70).add(prescriptionWith(70, {item.appointment}));
  tap(item);
  ASSERT_TRUE(page->quickView().quickViewOpen());
  // Opening the quick view has already told the page, so the count starts again before the list of
  // three arrives.
  told = 0;
  everyTherapist.add({therapistNo(1), therapistNo(2), therapistNo(3)});
  drainPostedEvents();
  EXPECT_EQ(page->allTherapists().size(), 3);
  EXPECT_EQ(told, 1);
}

// Turning on the list of all appointments closes the quick view and with
// it its keys.
TEST_F(CalendarOpeningTest, TheListOfAllAppointmentsClosesTheQuickView) {
  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  store({item});
  stream(70).add(prescriptionWith(70, {item.appointment}));
  tap(item);
  ASSERT_TRUE(page->quickView().quickViewOpen());
  page->showAllFuture();
  drainPostedEvents();
  EXPECT_TRUE(page->state().showAllAppointments);
  EXPECT_FALSE(page->quickView().quickViewOpen());
  // The subscription has to end together with the panel; a listener left behind would keep
  // following a prescription nobody sees.
  EXPECT_EQ(stream(70).listenerCount(), 0u);
  EXPECT_FALSE(press(Qt::Key_Down));
}

// The quick view holds its own state, and the calendar's page draws it (the
// panel, the grid's highlight, the toolbar's arrows): each change of it
// reaches the page once, as a change of the calendar's own.
TEST_F(CalendarOpeningTest, ThePageIsToldOnceOfEachChangeOfTheQuickView) {
  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  stream(70).add(prescriptionWith(70, {item.appointment}));
  int told = 0;
  QObject::connect(page.get(), &ui::ViewModelBase::changed, &host, [&] { ++told; });
  tap(item, true);
  ASSERT_TRUE(page->quickView().quickViewOpen());
  // Opened, then the prescription's first value as it is followed.
  EXPECT_EQ(told, 2);
  // The same content sent again still counts as a change: each value from the stream is passed on,
  // without a comparison to the one before.
  stream(70).add(prescriptionWith(70, {item.appointment}));
  drainPostedEvents();
  EXPECT_EQ(told, 3);
  page->quickView().closeQuickView();
  EXPECT_EQ(told, 4);
  page->quickView().closeQuickView();  // nothing open: nothing to tell
  EXPECT_EQ(told, 4);
}

TEST_F(CalendarOpeningTest, TheCalendarDisposesItsPartsAndClosesTheQuickViewSilently) {
  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  stream(70).add(prescriptionWith(70, {item.appointment}));
  tap(item, true);
  ASSERT_TRUE(page->quickView().quickViewKeysInstalled());
  // Connected after the tap, so the changes from opening are not counted and the expected 0 speaks
  // of the disposal alone.
  int told = 0;
  QObject::connect(page.get(), &ui::ViewModelBase::changed, &host, [&] { ++told; });
  page->dispose();
  // The parts are view models of their own that the page owns. They are still readable after
  // dispose(), which ends their work but does not destroy them.
  const QList<const ui::ViewModelBase*> parts{&page->quickView(),    &page->moves(),   &page->slotActions(),
                                              &page->statusChanges(), &page->dayPlan(), &page->absences()};
  for (const ui::ViewModelBase* part : parts) EXPECT_TRUE(part->isDisposed());
  EXPECT_FALSE(page->quickView().quickViewOpen());
  EXPECT_FALSE(page->quickView().quickViewKeysInstalled());
  EXPECT_EQ(stream(70).listenerCount(), 0u);
  EXPECT_EQ(told, 0);
}

// Goes through all four combinations because layout and modifier decide what a normal appointment
// opens: quick view, dialog or report editor. For a blocked period neither may matter, and the
// information dialog comes up each time.
TEST_F(CalendarOpeningTest, AFreeSlotShowsItsInformationOnEveryLayoutAndWithEveryModifier) {
  for (const bool wide : {true, false}) {
    for (const bool modifier : {false, true}) {
      modifierHeld = modifier;
      // The blanks around the note are deliberate: the expected message shows it trimmed.
      tap(freeSlotItem(QStringLiteral(" Teamsitzung ")), wide);
      ui::AppDialog* dialog = openDialog();
      ASSERT_NE(dialog, nullptr) << wide << modifier;
      EXPECT_EQ(dialog->params().title, QStringLiteral("Freier Termin"));
      EXPECT_EQ(dialog->params().message,
                QStringLiteral("Anna Berg · 05.03.2025, 14:00 – 15:30 Uhr\n\n„Teamsitzung\"\n\n"
                               "Der Zeitraum ist blockiert, ohne dass ein Patient eingetragen ist."));
      EXPECT_EQ(dialog->params().confirmLabel, QStringLiteral("Löschen"));
      EXPECT_EQ(dialog->params().cancelLabel, QStringLiteral("Schließen"));
      // The dialog is closed and drained within the round, so that openDialog() in the next one
      // finds the dialog of that round and not this one.
      dialog->cancel();
      drainPostedEvents();
    }
  }
  EXPECT_TRUE(pushed.isEmpty());
  EXPECT_FALSE(page->quickView().quickViewOpen());
}

// Four different reasons lead to the same page. The tapped item has no note while the stored one
// with the same id 1 says "neuer", so the note in the route's arguments proves that the store's
// copy is handed over and not the tapped one.
TEST_F(CalendarOpeningTest, WithoutARealPrescriptionTheDetailPageOpensWithTheDaysCopy) {
  AppointmentWithDetails newer = openingItem(1, openingOn(5, 9), 1, 70);
  newer.appointment.edit().note = QStringLiteral("neuer");
  store({newer});
  // Prescriptions 71 and 72 have their answer ready before the tap. 73 stays silent, so its tap is
  // left waiting until the loop adds the error.
  stream(71).add(prescriptionWith(71, {}, true));
  stream(72).add(std::nullopt);
  struct Case {
    const char* what;
    std::optional<qint64> prescriptionId;
  };
  const Case cases[] = {{"no prescription", std::nullopt}, {"orphan", 71}, {"not found", 72}, {"load failed", 73}};
  for (const Case& c : cases) {
    // The route is checked as pushed[0], so the pages of earlier rounds have to go.
    pushed.clear();
    tap(openingItem(1, openingOn(5, 9), 1, c.prescriptionId), true);
    if (c.prescriptionId == 73) {
      stream(73).addError(std::runtime_error("offline"));
      drainPostedEvents();
    }
    ASSERT_EQ(pushed.size(), 1) << c.what;
    EXPECT_EQ(pushed[0].name, QStringLiteral("AppointmentDetailRoute")) << c.what;
    const auto* args = pushed[0].argsAs<shell::AppointmentDetailRouteArgs>();
    ASSERT_TRUE(args && args->appointment) << c.what;
    EXPECT_EQ(args->appointment->appointment->note, QStringLiteral("neuer")) << c.what;
    EXPECT_FALSE(page->quickView().quickViewOpen()) << c.what;
  }
}

TEST_F(CalendarOpeningTest, AWideTapOpensTheQuickViewACompactOneTheDialog) {
  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  stream(70).add(prescriptionWith(70, {item.appointment}));
  // The pointer's position is published before the tap, as the quick view takes its anchor from
  // there when it opens: 1200 here is the 1200 expected below.
  notifiers->lastTilePointerX.emit(1200.0);
  tap(item, true);
  ASSERT_TRUE(page->quickView().quickViewOpen());
  EXPECT_EQ(shownId(), 1);
  EXPECT_EQ(page->quickView().quickViewPrescription()->prescription->id, 70);
  EXPECT_EQ(page->quickView().quickViewAnchorX(), 1200.0);
  EXPECT_TRUE(page->quickView().quickViewKeysInstalled());
  EXPECT_EQ(stream(70).listenerCount(), 1u);
  // The two ways of showing an appointment exclude each other: a wide tap leaves no dialog behind,
  // and the compact tap below leaves no quick view.
  EXPECT_EQ(openDialog(), nullptr);

  page->quickView().closeQuickView();
  EXPECT_FALSE(page->quickView().quickViewOpen());
  EXPECT_FALSE(page->quickView().quickViewKeysInstalled());
  // Closing gives up the subscription too, so the single listener counted later for the dialog is
  // a new one and not a leftover of the panel.
  EXPECT_EQ(stream(70).listenerCount(), 0u);

  Appointment second = openingItem(2, openingOn(12, 9), 2).appointment;
  second.units = 2;
  stream(70).add(prescriptionWith(70, {item.appointment, second}));
  tap(item, false);
  EXPECT_FALSE(page->quickView().quickViewOpen());
  ui::AppDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Termine des Rezepts"));
  // With TOLVANE_SCREEN_IMAGE_DIR set, the dialog is drawn there for a person to look at.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    host.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/prescription-appointments-dialog.png"));
  EXPECT_EQ(stream(70).listenerCount(), 1u);  // the dialog follows the prescription
  dialog->cancel();
  drainPostedEvents();
  EXPECT_EQ(stream(70).listenerCount(), 0u);
}

TEST_F(CalendarOpeningTest, ASecondTapReplacesTheQuickViewAndTheOlderLoadIsDropped) {
  // Both streams are empty when the taps happen, so the two loads are under way at the same time
  // and the test decides which answers first.
  PrescriptionStream first, second;
  // Ids 70 and 80 go to the local streams; other ids, such as 90 further down, still use the
  // fixture's.
  page->quickView().hooks().watchPrescription = [&](qint64 id) {
    return id == 70 ? first.stream() : id == 80 ? second.stream() : stream(id).stream();
  };
  const AppointmentWithDetails a = openingItem(1, openingOn(5, 9), 1, 70);
  const AppointmentWithDetails b = openingItem(2, openingOn(5, 10), 1, 80);
  tap(a);
  tap(b);
  second.add(prescriptionWith(80, {b.appointment}));
  drainPostedEvents();
  EXPECT_EQ(shownId(), 2);
  // The older load answers last. Without a check that its tap is still the current one,
  // appointment 1 would now replace appointment 2 in the panel. The dropped load also gives up its
  // listener.
  first.add(prescriptionWith(70, {a.appointment}));
  drainPostedEvents();
  EXPECT_EQ(shownId(), 2);
  EXPECT_EQ(page->quickView().quickViewPrescription()->prescription->id, 80);
  EXPECT_EQ(first.listenerCount(), 0u);
  EXPECT_EQ(second.listenerCount(), 1u);

  // A third tap while the panel is open moves the one subscription.
  const AppointmentWithDetails c = openingItem(3, openingOn(5, 11), 1, 90);
  stream(90).add(prescriptionWith(90, {c.appointment}));
  tap(c);
  EXPECT_EQ(shownId(), 3);
  // There is one subscription at a time: it leaves 80 before or as it takes up 90, so values for
  // the old prescription no longer reach the panel.
  EXPECT_EQ(second.listenerCount(), 0u);
  EXPECT_EQ(stream(90).listenerCount(), 1u);
}

TEST_F(CalendarOpeningTest, TheStreamReplacesThePrescriptionAndTheShownCopyErrorsKeepTheLast) {
  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  stream(70).add(prescriptionWith(70, {item.appointment}));
  tap(item);
  // The stream delivers bare appointments without patient data. The panel finds the shown one by
  // its id, takes over the new status and keeps the patient it had from the tap, which the two
  // checks below tell apart.
  Appointment changed = item.appointment;
  changed.status = QStringLiteral("completed");
  stream(70).add(prescriptionWith(70, {changed, openingItem(2, openingOn(6, 9)).appointment}));
  drainPostedEvents();
  EXPECT_EQ(page->quickView().quickViewAppointment()->appointment->status, QStringLiteral("completed"));
  EXPECT_EQ(page->quickView().quickViewAppointment()->patient, item.patient);
  EXPECT_EQ(page->quickView().quickViewPrescription()->appointments.size(), 2);
  // An error after a first value is not like a failed load: the panel stays open with the two
  // appointments it last knew, instead of giving way to the detail page.
  stream(70).addError(std::runtime_error("kurz weg"));
  drainPostedEvents();
  ASSERT_TRUE(page->quickView().quickViewOpen());
  EXPECT_EQ(page->quickView().quickViewPrescription()->appointments.size(), 2);
}

TEST_F(CalendarOpeningTest, EscapeClosesEnterOpensButNotFromTheSearchField) {
  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  store({item});
  stream(70).add(prescriptionWith(70, {item.appointment}));
  tap(item);
  EXPECT_TRUE(press(Qt::Key_Escape));
  EXPECT_FALSE(page->quickView().quickViewOpen());
  EXPECT_FALSE(press(Qt::Key_Escape));  // no quick view: not consumed

  // A child of the host, as the calendar's search field would be: with the focus in it, Enter
  // belongs to the typing and must not open the appointment.
  auto* search = new QLineEdit(&host);
  search->show();
  tap(item);
  search->setFocus();
  drainPostedEvents();
  ASSERT_EQ(QApplication::focusWidget(), search);
  // Whether the field took the key is left open; what counts is that no page was opened and the
  // panel is still there.
  press(Qt::Key_Return);
  EXPECT_TRUE(pushed.isEmpty());
  EXPECT_TRUE(page->quickView().quickViewOpen());
  // The focus goes back to the host before the second Enter, since press() sends the key to
  // whichever widget has it.
  search->clearFocus();
  host.setFocus();
  drainPostedEvents();
  EXPECT_TRUE(press(Qt::Key_Return));
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0].name, QStringLiteral("AppointmentDetailRoute"));
  // Enter opens the page as the panel's own "Termin öffnen" does: back on
  // the calendar, the same appointment is still the selected one.
  ASSERT_TRUE(page->quickView().quickViewOpen());
  EXPECT_EQ(page->quickView().quickViewAppointment()->appointment->id, item.appointment->id);
}

// Therapist 1 has appointment 1 at 8:00, the blocked period 4 at 9:00 and appointment 3 at 10:00;
// appointment 2 at 9:00 is with therapist 2. Down from 1 therefore lands on 3, passing over both
// the blocked period and the other therapist.
TEST_F(CalendarOpeningTest, UpAndDownStepThroughTheTherapistsDayAndStayAtTheEnds) {
  const AppointmentWithDetails first = openingItem(1, openingOn(5, 8), 1, 70);
  const AppointmentWithDetails other = openingItem(2, openingOn(5, 9), 2, 70);
  const AppointmentWithDetails second = openingItem(3, openingOn(5, 10), 1, 80);
  AppointmentWithDetails blocker = openingItem(4, openingOn(5, 9), 1, std::nullopt);
  blocker.appointment.edit().blocker = true;
  store({first, other, second, blocker});
  stream(70).add(prescriptionWith(70, {first.appointment, other.appointment}));
  stream(80).add(prescriptionWith(80, {second.appointment}));
  tap(first);
  EXPECT_TRUE(press(Qt::Key_Up));  // the day's first: stays, and the key is taken
  EXPECT_EQ(shownId(), 1);
  EXPECT_TRUE(press(Qt::Key_Down));
  EXPECT_EQ(shownId(), 3);
  // After a step by key there is no pointer position for the new appointment, so the anchor is
  // marked as pending until updateQuickViewAnchor() supplies one, here 300.
  EXPECT_TRUE(page->quickView().quickViewAnchorPending());
  // Appointment 3 is on another prescription, so the step has to move the subscription from 70 to
  // 80.
  EXPECT_EQ(stream(70).listenerCount(), 0u);
  EXPECT_EQ(stream(80).listenerCount(), 1u);
  // At the last appointment the key changes nothing but is still taken, so it does not go on to
  // another widget such as a scroll area.
  EXPECT_TRUE(press(Qt::Key_Down));
  EXPECT_EQ(shownId(), 3);
  page->quickView().updateQuickViewAnchor(300);
  EXPECT_EQ(page->quickView().quickViewAnchorX(), 300.0);
  EXPECT_FALSE(page->quickView().quickViewAnchorPending());
}

TEST_F(CalendarOpeningTest, SidewaysWalksTheColumnsThenUpToFourteenDays) {
  const AppointmentWithDetails start = openingItem(1, openingOn(5, 10), 1, 70);
  const AppointmentWithDetails early = openingItem(2, openingOn(5, 8), 2, 70);
  const AppointmentWithDetails near = openingItem(3, openingOn(5, 11), 2, 70);
  const AppointmentWithDetails nextDayNine = openingItem(4, openingOn(10, 9), 1, 70);
  const AppointmentWithDetails nextDayTen = openingItem(5, openingOn(10, 10, 30), 1, 70);
  // The steps are measured in time of day. From 10:00, therapist 2 offers 8:00 (two hours off) and
  // 11:00 (one hour off), so 11:00 wins. From there, the 10th offers 9:00 (two hours) and 10:30
  // (half an hour), so 10:30 wins.
  store({start, early, near, nextDayNine, nextDayTen});
  // The prescription's own list has just the first appointment. The steps still reach the others
  // because they search the event store, not the prescription.
  stream(70).add(prescriptionWith(70, {start.appointment}));
  tap(start);
  // Right of therapist 1 is therapist 2: the nearest time of day there.
  EXPECT_TRUE(press(Qt::Key_Right));
  EXPECT_EQ(shownId(), 3);
  // From the rightmost column to the next day with appointments, five days on.
  EXPECT_TRUE(press(Qt::Key_Right));
  EXPECT_EQ(shownId(), 5);
  // A step onto another day takes the calendar with it; otherwise the selected appointment would
  // not be on the page.
  EXPECT_EQ(calendarDayOf(page->state().selectedDate), QDate(2025, 3, 10));
  // Nothing further within 14 days: the key is still taken.
  EXPECT_TRUE(press(Qt::Key_Right));
  EXPECT_EQ(shownId(), 5);
  // Left of the first column goes back to the earlier day; of 10:00 and
  // 11:00, equally near to 10:30, the first in the day's order.
  EXPECT_TRUE(press(Qt::Key_Left));
  EXPECT_EQ(shownId(), 1);
  EXPECT_EQ(calendarDayOf(page->state().selectedDate), QDate(2025, 3, 5));
}

TEST_F(CalendarOpeningTest, ControlClickOpensTheReportEditorButNotForABilledPrescription) {
  AppointmentWithDetails item = openingItem(1, openingOn(5, 9), 1, 70);
  item.appointment.edit().report = QStringLiteral("Bericht");
  stream(70).add(prescriptionWith(70, {item.appointment}));
  // With the modifier held, a tap skips the quick view even on the wide layout and opens the
  // editor with the appointment's present report text.
  modifierHeld = true;
  tap(item);
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0].name, QStringLiteral("ReportRoute"));
  EXPECT_EQ(pushed[0].argsAs<shell::ReportRouteArgs>()->initialReport, QStringLiteral("Bericht"));
  EXPECT_FALSE(page->quickView().quickViewOpen());

  pushed.clear();
  // The second argument says that the prescription is billed. The refusal is a message to the user
  // and opens no page.
  [[maybe_unused]] auto refused = page->quickView().openAppointmentReport(item, true);
  drainPostedEvents();
  EXPECT_TRUE(pushed.isEmpty());
  EXPECT_EQ(toasts->texts().last(),
            QStringLiteral("Das Rezept wurde bereits abgerechnet – der Bericht kann nicht mehr bearbeitet werden."));
}

TEST_F(CalendarOpeningTest, NoMoveOfferForFinishedCancelledOrBlockedAppointments) {
  // Moving needs somebody to hand the appointment to. With the hook set, the status is what
  // differs between the cases.
  page->quickView().hooks().pickUpForMove = [](const AppointmentWithDetails&) {};
  struct Case {
    const char* status;
    bool offered;
  };
  const Case cases[] = {{"planned", true},           {"completed", false}, {"canceledByPatient", false},
                        {"canceledByOffice", false}, {"canceledLate", false}, {"didNotShowUp", false}};
  for (const Case& c : cases) {
    const AppointmentWithDetails item = openingItem(1, openingOn(5, 9), 1, 70, QString::fromLatin1(c.status));
    // The stream keeps its last value and the panel takes the shown appointment from it, so each
    // round has to send its own status. Otherwise the status of the round before would replace the
    // tapped one.
    stream(70).add(prescriptionWith(70, {item.appointment}));
    tap(item);
    ASSERT_TRUE(page->quickView().quickViewOpen()) << c.status;
    // The wide panel offers the move through a callback that is empty when there is none; the
    // compact dialog, checked next, does it through an extra button that is missing.
    EXPECT_EQ(bool(page->quickView().quickViewParams().moveAppointment), c.offered) << c.status;
    page->quickView().closeQuickView();
    tap(item, false);
    ui::AppDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr) << c.status;
    EXPECT_EQ(dialog->params().extraLabel.has_value(), c.offered) << c.status;
    dialog->cancel();
    drainPostedEvents();
  }
  // Its status is the default "planned", which is offered a move in the table above, so the
  // refusal here comes from the blocked flag alone.
  AppointmentWithDetails blocker = openingItem(1, openingOn(5, 9), 1, 70);
  blocker.appointment.edit().blocker = true;
  EXPECT_FALSE(page->quickView().quickViewOffersMove(blocker));
}

// Co-payment flows that only count their calls.
class CountedCoPaymentTasks : public CoPaymentTaskActions {
 public:
  // The co_return makes each body a coroutine that is finished as soon as it starts, so a caller
  // that waits for it goes on at once.
  QCoro::Task<void> collectCoPayment(QPointer<QWidget>, Patient, PrescriptionWithDetails) override { co_return; }
  QCoro::Task<void> printCoPaymentRequest(QPointer<QWidget>, Patient, PrescriptionWithDetails) override { co_return; }
  QCoro::Task<void> sendCoPaymentRequest(QPointer<QWidget>, Patient, PrescriptionWithDetails) override { co_return; }
  QCoro::Task<QList<Prescription>> syncPrescriptionCoPayments(QList<Invoice>, QList<Prescription>) override {
    co_return QList<Prescription>{};
  }
};

// A deleted patient's prescription is no longer completed from the hint,
// but its co-payment is still collected, printed or sent.
TEST_F(CalendarOpeningTest, ADeletedPatientKeepsTheCoPaymentButtonsButNotTheCompletion) {
  // The co-payment buttons need these actions in the locator; registering them before the first
  // tap lets both rounds find them.
  locator.registerSingleton<CoPaymentTaskActions>(std::make_shared<CountedCoPaymentTasks>());
  for (const bool deleted : {false, true}) {
    AppointmentWithDetails item = openingItem(1, openingOn(5, 9), 1, 70);
    Patient patient;
    patient.id = 4;
    patient.firstName = QStringLiteral("Eva");
    patient.deleted = deleted;
    item.patient = std::make_shared<const Patient>(patient);
    // Sent before the tap so that the load is answered at once and the quick view is open when the
    // tap helper returns.
    stream(70).add(prescriptionWith(70, {item.appointment}));
    tap(item);
    ASSERT_TRUE(page->quickView().quickViewOpen());
    const std::optional<AppointmentHintActions> offered = page->quickView().quickViewParams().hintActions;
    ASSERT_TRUE(offered);
    const AppointmentHintActions& actions = *offered;
    EXPECT_TRUE(actions.collectCoPayment && actions.printCoPaymentRequest && actions.sendCoPaymentRequest) << deleted;
    // The one action that depends on the patient being deleted; the co-payment buttons and the
    // release are offered in both rounds.
    EXPECT_EQ(bool(actions.completePrescription), !deleted);
    EXPECT_TRUE(actions.release);
    page->quickView().closeQuickView();
  }
}

// The co-payment rows' buttons from the quick view: "Kassieren" opens its
// collection over the calendar page, so the quick view closes first;
// "Drucken" and "Senden" report by toast and leave it open.
class RecordedCoPaymentTasks : public CountedCoPaymentTasks {
 public:
  // Shared by the three cases of the test below, which clears it before each round.
  QStringList calls;
  QCoro::Task<void> collectCoPayment(QPointer<QWidget>, Patient, PrescriptionWithDetails) override {
    calls << QStringLiteral("collect");
    co_return;
  }
  QCoro::Task<void> printCoPaymentRequest(QPointer<QWidget>, Patient, PrescriptionWithDetails) override {
    calls << QStringLiteral("print");
    co_return;
  }
  QCoro::Task<void> sendCoPaymentRequest(QPointer<QWidget>, Patient, PrescriptionWithDetails) override {
    calls << QStringLiteral("send");
    co_return;
  }
};

TEST_F(CalendarOpeningTest, OnlyCollectingTheCoPaymentClosesTheQuickView) {
  auto tasks = std::make_shared<RecordedCoPaymentTasks>();
  locator.registerSingleton<CoPaymentTaskActions>(tasks);
  struct Case {
    const char* button;
    // A pointer to the member lets one loop press different buttons: the case names which callback
    // of the hint actions to take.
    std::function<void()> AppointmentHintActions::*action;
    bool staysOpen;
  };
  const Case cases[] = {
      {"print", &AppointmentHintActions::printCoPaymentRequest, true},
      {"send", &AppointmentHintActions::sendCoPaymentRequest, true},
      {"collect", &AppointmentHintActions::collectCoPayment, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    tasks->calls.clear();
    AppointmentWithDetails item = openingItem(1, openingOn(5, 9), 1, 70);
    Patient patient;
    patient.id = 4;
    patient.firstName = QStringLiteral("Eva");
    item.patient = std::make_shared<const Patient>(patient);
    stream(70).add(prescriptionWith(70, {item.appointment}));
    tap(item);
    ASSERT_TRUE(page->quickView().quickViewOpen());
    // A copy, on purpose: collecting closes the quick view while its callback is still running,
    // and the callback must not vanish with the parameters it came from.
    const std::optional<AppointmentHintActions> offered = page->quickView().quickViewParams().hintActions;
    ASSERT_TRUE(offered);
    const std::function<void()>& button = (*offered).*(c.action);
    ASSERT_TRUE(button);
    button();
    drainPostedEvents();
    // Comparing the whole list shows that the button started its own flow once and none of the
    // others.
    EXPECT_EQ(tasks->calls, QStringList{QString::fromLatin1(c.button)});
    EXPECT_EQ(page->quickView().quickViewOpen(), c.staysOpen);
    // Two of the three cases leave the panel open, so it is closed here to give each round a fresh
    // start.
    if (page->quickView().quickViewOpen()) page->quickView().closeQuickView();
  }
}

// "Fragebogen" from the quick view's hints hands the patient the
// questionnaire with the anamnesis only when the appointment still lacks it:
// a patient who only has documents to sign is not asked for it again.
TEST_F(CalendarOpeningTest, TheQuickViewsQuestionnaireAsksForTheAnamnesisOnlyWhenItIsDue) {
  QList<QuestionnaireStartRequest> started;
  // The starter is registered globally and refers to the local list, so it is replaced by an empty
  // one at the end of the test, before the list goes.
  registerQuestionnaireStarter(
      [&started](QPointer<QWidget>, QuestionnaireStartRequest request) { started.append(std::move(request)); });
  for (const bool due : {true, false}) {
    SCOPED_TRACE(due ? "anamnesis due" : "only documents to sign");
    started.clear();
    AppointmentWithDetails item = openingItem(1, openingOn(5, 9), 1, 70);
    Patient patient;
    patient.id = 4;
    patient.firstName = QStringLiteral("Eva");
    item.patient = std::make_shared<const Patient>(patient);
    item.anamnesisDue = due;
    // A missing consent is reported in both rounds, so there is a reason for the questionnaire
    // even when the anamnesis is not due, and just the anamnesis differs between them.
    item.consentMissing = true;
    stream(70).add(prescriptionWith(70, {item.appointment}));
    tap(item);
    ASSERT_TRUE(page->quickView().quickViewOpen());
    const std::optional<AppointmentHintActions> offered = page->quickView().quickViewParams().hintActions;
    ASSERT_TRUE(offered);
    ASSERT_TRUE(offered->openQuestionnaire);
    offered->openQuestionnaire();
    drainPostedEvents();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().needsAnamnese, due);
    EXPECT_EQ(started.first().prescriptionId, std::optional<qint64>(70));
    if (page->quickView().quickViewOpen()) page->quickView().closeQuickView();
  }
  registerQuestionnaireStarter({});
}

TEST_F(CalendarOpeningTest, DisposalClosesTheQuickView) {
  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  stream(70).add(prescriptionWith(70, {item.appointment}));
  tap(item);
  ASSERT_TRUE(page->quickView().quickViewKeysInstalled());
  // Destroys the page without calling dispose() first: the destructor alone has to release the
  // prescription and leave no open quick view registered for the static call that follows.
  page.reset();
  EXPECT_EQ(stream(70).listenerCount(), 0u);
  CalendarQuickView::closeOpenQuickView();  // no page left: nothing happens
}

// A suite of its own (its own process): the calendar's area entry is
// installed once per run.
class CalendarAreaSeamTest : public CalendarOpeningTest {};

// The main scaffold clears the selected appointment through the seam the
// calendar's area entry fills: the open quick view closes.
TEST_F(CalendarAreaSeamTest, TheScaffoldsClearingClosesTheOpenQuickView) {
  // The page was built in SetUp, before the area is installed, so the seam must find the open
  // quick view at the time of the call and not when it is set up.
  shell::installArea(calendarArea());
  const AppointmentWithDetails item = openingItem(1, openingOn(5, 9));
  stream(70).add(prescriptionWith(70, {item.appointment}));
  tap(item);
  ASSERT_TRUE(page->quickView().quickViewOpen());
  shell::clearSelectedAppointment();
  EXPECT_FALSE(page->quickView().quickViewOpen());
}

TEST_F(CalendarOpeningTest, TheQuickViewPrintsThePrescriptionsOverviewOnceAtATimeOnThePracticesPaper) {
  const AppointmentWithDetails item = openingItem(1, openingOn(12, 9));
  Appointment cancelled = openingItem(2, openingOn(6, 9)).appointment;
  cancelled.status = QStringLiteral("canceled");
  Appointment deleted = openingItem(3, openingOn(7, 9)).appointment;
  deleted.deleted = true;
  stream(70).add(prescriptionWith(70, {item.appointment, cancelled, deleted}));
  tap(item, true);
  ASSERT_TRUE(page->quickView().quickViewOpen());
  ASSERT_TRUE(page->quickView().quickViewParams().printAppointments);

  Office practice;
  practice.id = 1;
  practice.name = QStringLiteral("Praxis am Markt");
  // Stored with blanks around it on purpose: the paper is still recognised as A6 and not replaced
  // by some other size.
  practice.appointmentPrintFormat = QStringLiteral(" A6 ");
  offices.add(practice);
  drainPostedEvents();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString printedTo = dir.filePath(QStringLiteral("overview.pdf"));
  int dialogs = 0;
  bool busyMeanwhile = false;
  std::optional<QPageSize::PageSizeId> paper;
  // Takes the place of the system's print dialog and is called in the middle of the running print,
  // which makes it the point where the busy state can be seen. Returning true lets the print go
  // on, here into a PDF file that can be measured.
  documents::setPrintDialog([&](QPointer<QWidget>, QPrinter& printer) {
    ++dialogs;
    busyMeanwhile = page->quickView().quickViewParams().printInProgress;
    // A second click while the paper is made starts nothing.
    QCoro::waitFor(page->quickView().printPrescriptionOverview());
    // Read before the output is turned to a file, so it is the paper the print itself had chosen
    // from the office's setting.
    paper = printer.pageLayout().pageSize().id();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printedTo);
    return true;
  });
  QCoro::waitFor(page->quickView().printPrescriptionOverview());
  // Takes the function out again, as it refers to local variables of this test.
  documents::setPrintDialog({});
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(busyMeanwhile);
  EXPECT_EQ(paper, QPageSize::A6) << "the stored paper, without asking";
  EXPECT_FALSE(page->quickView().state().printingOverview);
  EXPECT_FALSE(page->quickView().quickViewParams().printInProgress);
  QFile printed(printedTo);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  // The printer draws the pages as pictures: the paper it printed on is A6.
  const documents::testing::ReadPdf read = documents::testing::readPdf(printed.readAll());
  EXPECT_EQ(read.pages, 1);
  // A6 is 105 by 148 millimetres. At 72 points to 25.4 millimetres that is 297.64 by 419.53
  // points; a difference of up to one point is allowed for rounding.
  EXPECT_NEAR(read.firstPagePoints.width(), 297.64, 1.0);
  EXPECT_NEAR(read.firstPagePoints.height(), 419.53, 1.0);
}


// The print's start emits the busy state, and the panel takes its new
// parameters while the button's callback still runs: the callback that
// started it must not be the one those parameters replace.
TEST_F(CalendarOpeningTest, ThePanelsPrintButtonSurvivesTheParametersItsPrintReplaces) {
  const AppointmentWithDetails item = openingItem(1, openingOn(12, 9));
  stream(70).add(prescriptionWith(70, {item.appointment}));
  QWidget area(&host);
  area.resize(1200, 800);
  area.show();
  Office practice;
  practice.id = 1;
  practice.name = QStringLiteral("Praxis am Markt");
  practice.appointmentPrintFormat = QStringLiteral("A6");
  offices.add(practice);
  // Declared after the area and so destroyed before it, which keeps the widget it was given alive
  // for as long as the panel host needs it.
  QuickViewPanelHost panels(*page, &area);
  tap(item, true);
  // The panel host does not build the panel by itself in this test; after the tap it is told to
  // take up the page's state, and then the panel and its print button exist.
  panels.refresh(false);
  ASSERT_NE(panels.panel(), nullptr);
  ASSERT_NE(panels.panel()->printButton(), nullptr);
  int dialogs = 0;
  bool busyMeanwhile = false;
  documents::setPrintDialog([&](QPointer<QWidget>, QPrinter&) {
    ++dialogs;
    // Asks the host for the panel anew instead of keeping a pointer from before the click, because
    // the host is free to change it when the state changes.
    busyMeanwhile = panels.panel() && panels.panel()->params().printInProgress;
    return false;  // cancelled
  });
  panels.panel()->printButton()->click();
  // The click returns when the print first has to wait, so the rest is run by draining events. The
  // limit of 50 rounds turns a print that does not end into a failed check instead of an endless
  // loop.
  for (int i = 0; i < 50 && page->quickView().state().printingOverview; ++i) drainPostedEvents();
  documents::setPrintDialog({});
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(page->quickView().state().printingOverview);
  EXPECT_TRUE(busyMeanwhile) << "the panel showed the running print";
  drainPostedEvents();
  ASSERT_NE(panels.panel(), nullptr);
  // A cancelled dialog has to end the busy state like a finished print does; otherwise the button
  // would stay blocked and its label would not return to the plain one.
  EXPECT_FALSE(panels.panel()->params().printInProgress);
  EXPECT_EQ(panels.panel()->printButton()->params().label, QStringLiteral("Termine drucken"));
}

}  // namespace
}  // namespace tolvane
