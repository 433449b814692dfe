/*
 * Drives a real CalendarScreen with hand-fed streams and synthetic mouse and key events, then
 * checks the widgets and the view model behind it. The fixture owns the stream controllers and a
 * fixed clock; open() builds and shows the screen on them, deliver() sends the therapists, and
 * notifiers carries the event store, the held appointment and the drag state between test and
 * screen. Changes travel through posted events, so a test acts, calls drainPostedEvents() and then
 * looks. Tests that need real day columns register the calendar body views first and unregister
 * them at the end, because that registration outlives a fixture. The tour tests poll with
 * waitUntil() instead, since the tour depends on timers.
 */
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarDateEntry.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarScreen.h"
#include "calendar/CalendarSidePanel.h"
#include "calendar/CalendarTourStart.h"
#include "calendar/MiniMonthCalendar.h"
#include "calendar/MoveBanner.h"
#include "calendar/QuickViewPanelHost.h"
#include "calendar/views/CalendarBody.h"
#include "calendar/views/CalendarTimeGridView.h"
#include "calendar/views/NineWeeksView.h"
#include "daylist/DayHeaderWidget.h"
#include "calendar/CalendarTherapistSelection.h"
#include "slotgrid/TherapistFilterChip.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/GuidedTour.h"
#include "ui/guide/TolExplainRegion.h"
#include "ui/feedback/TextController.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"
#include "core/tests/EventDrain.h"

#include "calendar_fixture.h"
#include "calendar/tests/GridEvents.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

namespace tolvane {
namespace {

using testing::drainPostedEvents;

// Builds a local time; without hour and minute it is midnight, which is how the tests name a whole
// day.
DateTime screenAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// A half-hour appointment of Eva Roth on prescription 70.
AppointmentWithDetails screenItem(qint64 id, const DateTime& start, qint64 therapistId) {
  AppointmentWithDetails item;
  item.appointment.edit().id = id;
  item.appointment.edit().start = start;
  // 1800 seconds is the half hour: an item starting at 09:00 ends at 09:30.
  item.appointment.edit().end = start.addSeconds(1800);
  item.appointment.edit().therapistId = therapistId;
  item.appointment.edit().patientId = 4;
  item.appointment.edit().prescriptionId = 70;
  // The therapist object is made from the same id as therapistId above, so the two agree. Code
  // that builds an item by hand or changes its therapist has to set both.
  item.therapist = std::make_shared<const Therapist>(calendartest::listedTherapist(therapistId));
  Patient patient;
  patient.id = 4;
  patient.firstName = QStringLiteral("Eva");
  patient.lastName = QStringLiteral("Roth");
  item.patient = std::make_shared<const Patient>(patient);
  return item;
}

using SilentToasts = tolvane::testing::SilentToasts;

// Sends a press and a release straight to the widget, with no hit test, so the caller must pass
// the very widget that handles the click and a position in that widget's own coordinates. Both
// events are handled before the function returns; what they post still needs a drain.
void screenClickAt(QWidget* widget, const QPointF& pos) {
  QMouseEvent press(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // The release reports the left button as the one that changed but no button as still held, which
  // is the state Qt gives once the last button is up.
  QMouseEvent release(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

// The screen in the application's theme, drawn into a file for a person to look at.
void saveScreen(CalendarScreen& s, const QString& path) {
  QImage shot(s.size(), QImage::Format_ARGB32);
  // A new QImage has undefined pixels, and the render below leaves out the window background, so
  // the surface colour is filled in first.
  shot.fill(ui::themeOf(&s).colors.surface);
  QPainter painter(&shot);
  // The cast makes the call resolve to QWidget::render, whatever the screen class itself declares
  // under that name.
  static_cast<QWidget&>(s).render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  // Painting is finished before the image is written, so the file gets the completed picture.
  painter.end();
  shot.save(path);
}

// Fixture for the screen tests. The order is open(), then deliver(): the schedules controller is
// not set to replay its latest value as the others are, so therapists are sent once a screen is
// there to hear them. A test reaches the screen through the reference open() returns, which is
// good until the screen is reset or opened again.
class CalendarScreenTest : public ::testing::Test, protected calendartest::PageStores {
 protected:
  // The toast service has to be in the locator before open(), because the screen receives the
  // locator when it is constructed.
  void SetUp() override {
    locator.registerSingleton<ui::ToastService>(std::make_shared<SilentToasts>());
  }
  // The screen goes first, while the streams and notifiers it was built on still exist. The drain
  // then runs what its destruction left in the queue, and the notifiers are cleared last so that
  // leftover events do not write into the state just reset.
  void TearDown() override {
    screen.reset();
    drainPostedEvents();
    notifiers->reset();
  }

  CalendarScreen& open(QSize size = {1600, 900}) {
    // The clock is handed over as a function that reads the member at call time, not as a fixed
    // value. The remaining streams are set on the sources before they are moved into the screen.
    CalendarViewModel::Sources sources =
        calendartest::screenSources(access.stream(), schedules.stream(), [this] { return clock; }, notifiers, selection);
    sources.office = office.stream();
    sources.invoices = invoices.stream();
    sources.appointments = appointments.stream();
    // Assigning here would build the new screen before the old one is destroyed, so the tests that
    // open a second screen call screen.reset() and drain first.
    screen = std::make_unique<CalendarScreen>(locator, nullptr, std::move(sources));
    screen->resize(size);
    screen->show();
    access.add(access::ActiveAccess{});
    // The grid waits for the practice's settings: these tests start without
    // an office row (a test may send one later).
    office.add(std::nullopt);
    drainPostedEvents();
    return *screen;
  }

  // Sends the complete list of therapists, not an addition: delivering one after two leaves one.
  // It drains before returning, so the caller can check the screen directly.
  void deliver(const QList<Therapist>& therapists) {
    schedules.add(calendartest::therapistItemsOf(therapists));
    drainPostedEvents();
  }

  ServiceLocator locator;
  StreamController<access::ActiveAccess> access{Replay::Latest};
  // No replay is requested here, unlike for the neighbouring controllers.
  StreamController<TherapistItems> schedules;
  StreamController<std::optional<Office>> office{Replay::Latest};
  StreamController<QList<Invoice>> invoices{Replay::Latest};
  StreamController<AppointmentItems> appointments{Replay::Latest};
  // Expectations about today and the past rest on this moment: the 16th is the filled day of the
  // mini month, and an appointment on Tuesday the 15th counts as past.
  DateTime clock = screenAt(2026, 12, 16, 10, 0);  // a Wednesday
  // Declared last and so destroyed first of the members, before the stream controllers and the
  // clock it uses.
  std::unique_ptr<CalendarScreen> screen;
};

TEST_F(CalendarScreenTest, TodayButtonReachesGoToToday) {
  CalendarScreen& s = open();
  auto& page = static_cast<CalendarViewModel&>(*s.viewModel());
  // Leaves today first. On the 16th the button would already be filled and the click would have
  // nothing to change.
  page.goToDate(screenAt(2027, 1, 20));
  drainPostedEvents();
  EXPECT_EQ(s.toolbar()->todayLabel(), QStringLiteral("Heute"));
  EXPECT_FALSE(s.toolbar()->todayFilled());
  auto* button = qobject_cast<ui::AppButton*>(s.toolbar()->todayButton());
  ASSERT_NE(button, nullptr);
  // click() runs the button's handler at once; the new date and the filled look are checked after
  // the drain.
  button->click();
  drainPostedEvents();
  EXPECT_EQ(page.state().selectedDate.day(), 16);
  EXPECT_EQ(page.state().selectedDate.month(), 12);
  EXPECT_TRUE(s.toolbar()->todayFilled());
}

// The toolbar takes the focus when the calendar first shows it; Left and
// Right then step the calendar, also from a control inside the toolbar that
// took the focus (a click on it), and a held key steps once.
TEST_F(CalendarScreenTest, ArrowKeysOnTheToolbarStepTheCalendar) {
  CalendarScreen& s = open();
  CalendarViewModel& page = s.model();
  // In the week view one step is seven days, the distance the expectations below count in.
  page.setViewMode(CalendarViewMode::week);
  drainPostedEvents();
  s.activateWindow();
  // activateWindow() is a request to the window system and may not be granted in a test run.
  // Setting the active window in Qt itself lets focusWidget() return the focused control instead
  // of null.
  QApplication::setActiveWindow(&s);
  drainPostedEvents();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  // The focus may rest on the toolbar itself or on a control inside it; both count as the toolbar
  // having it.
  EXPECT_TRUE(focused == s.toolbar() || s.toolbar()->isAncestorOf(focused)) << focused->metaObject()->className();
  // Sends a key press without a release. The last argument marks it as the auto-repeat of a held
  // key, which is the one thing that sets the second press below apart from the first.
  const auto press = [](QWidget* to, int key, bool repeat = false) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(to, &down);
  };
  // Reduces the selected time to a calendar day, so days can be added and compared without the
  // time of day.
  const auto shownDay = [&page] {
    const DateTime d = page.state().selectedDate;
    return QDate(d.year(), d.month(), d.day());
  };
  // With a start on 16 December, the first Right goes to the 23rd, the repeated Right leaves it
  // there, and the Left from the today button returns to the 16th.
  const QDate start = shownDay();
  press(focused, Qt::Key_Right);
  drainPostedEvents();
  EXPECT_EQ(shownDay(), start.addDays(7));
  // The focus is asked for again rather than reusing the earlier pointer, since the step in
  // between may have moved it.
  press(QApplication::focusWidget(), Qt::Key_Right, true);
  drainPostedEvents();
  EXPECT_EQ(shownDay(), start.addDays(7));

  // The focus on the today button, as a click leaves it.
  s.toolbar()->todayButton()->setFocus(Qt::MouseFocusReason);
  drainPostedEvents();
  ASSERT_EQ(QApplication::focusWidget(), s.toolbar()->todayButton());
  press(s.toolbar()->todayButton(), Qt::Key_Left);
  drainPostedEvents();
  EXPECT_EQ(shownDay(), start);
}

TEST_F(CalendarScreenTest, ChipsOnlyWithTwoTherapistsAndAChipHidesItsTherapist) {
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  ASSERT_EQ(s.sidePanel()->chipCount(), 2);
  auto& page = static_cast<CalendarViewModel&>(*s.viewModel());
  // Both therapists start out selected, so one click on a chip removes its therapist from the
  // selection.
  ASSERT_EQ(page.state().selectedTherapists.size(), 2);
  const auto chips = s.sidePanel()->findChildren<TherapistFilterChip*>();
  ASSERT_EQ(chips.size(), 2);
  chips.first()->click();
  drainPostedEvents();
  EXPECT_EQ(page.state().selectedTherapists.size(), 1);
  // A practice with one therapist shows no chips.
  deliver({calendartest::listedTherapist(2)});
  EXPECT_EQ(s.sidePanel()->chipCount(), 0);
}

// The guide figure reads the painted mini month through its region: the
// day, the weekday head and the month label under the point.
TEST_F(CalendarScreenTest, TheMiniMonthsDaysHeadsAndLabelExplainThemselvesToTheGuide) {
  CalendarScreen& s = open();
  MiniMonthCalendar* month = s.sidePanel()->miniMonth();
  // The region is looked up from the widget it explains; the points passed to answerAt() are in
  // the mini month's own coordinates, like the rectangles they are taken from.
  const ui::TolExplainRegion* region = ui::TolExplainRegion::of(month);
  ASSERT_NE(region, nullptr);
  // dayRect() returns an optional, so it is asserted before use here and in the other tests that
  // click or sample a day.
  const auto today = month->dayRect(QDate(2026, 12, 16));
  ASSERT_TRUE(today.has_value());
  const auto day = region->answerAt(today->center().toPoint());
  ASSERT_TRUE(day.has_value());
  EXPECT_EQ(day->label, QStringLiteral("Tag im Monatskalender"));
  // The 16th is both today and the selected day right after opening, so the text names the filled
  // circle and the ring together.
  EXPECT_EQ(day->explanation, QStringLiteral("Mittwoch, der 16. Dezember (heute, gefüllter Kreis) — gerade gewählt "
                                             "(Ring). Ein Klick springt im Kalender zu diesem Tag."));
  // Weekday index 0 is Monday, as the expected text shows.
  const auto head = region->answerAt(month->weekdayRect(0).center().toPoint());
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->label, QStringLiteral("Wochentag"));
  EXPECT_EQ(head->explanation, QStringLiteral("Spalte für Montag im Monatskalender. Ein Klick auf einen Tag darunter "
                                              "springt im Kalender dorthin."));
  const auto label = region->answerAt(month->labelRect().center().toPoint());
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(label->label, QStringLiteral("Dezember 2026"));
  EXPECT_EQ(label->explanation, QStringLiteral("Angezeigter Monat — ein Klick öffnet die Monatsauswahl. Die Pfeile "
                                               "daneben blättern einen Monat zurück oder vor."));
}

TEST_F(CalendarScreenTest, MiniMonthDayReachesGoToDateAndEarlierDaysAreInert) {
  CalendarScreen& s = open();
  auto& page = static_cast<CalendarViewModel&>(*s.viewModel());
  MiniMonthCalendar* month = s.sidePanel()->miniMonth();
  // The 23rd is in the month already shown, so the click needs no paging first.
  const auto target = month->dayRect(QDate(2026, 12, 23));
  ASSERT_TRUE(target.has_value());
  screenClickAt(month, target->center());
  drainPostedEvents();
  EXPECT_EQ(page.state().selectedDate.day(), 23);

  // Six months back and before: greyed out and without action.
  const auto before = page.state().selectedDate;
  month->showMonthOf(QDate(2026, 6, 1));
  drainPostedEvents();
  const auto inert = month->dayRect(QDate(2026, 6, 10));
  ASSERT_TRUE(inert.has_value());
  screenClickAt(month, inert->center());
  drainPostedEvents();
  EXPECT_EQ(page.state().selectedDate, before);
}

// The date entry is a dialog over the window, not a loop of its own: the
// tap returns at once and the picked day arrives when OK closes it.
TEST_F(CalendarScreenTest, TheMonthLabelOpensTheDateEntryAndItsDayReachesGoToDate) {
  CalendarScreen& s = open();
  auto& page = static_cast<CalendarViewModel&>(*s.viewModel());
  MiniMonthCalendar* month = s.sidePanel()->miniMonth();
  screenClickAt(month, month->labelRect().center());
  drainPostedEvents();
  // The pointer is guarded because confirming may delete the dialog; the check after confirm()
  // accepts a deleted dialog as well as a closed one.
  QPointer<ui::AppDialog> dialog = s.window()->findChild<ui::AppDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Datum wählen"));
  // The picture is saved when the environment variable names a folder. Without it the test runs
  // the same checks and writes nothing.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    s.window()->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/calendar_date_entry.png"));
  // The entry is read as day, month, year: 05.01.2027 is 5 January, as the last check confirms.
  dialog->findChild<ui::TextController*>()->setText(QStringLiteral("05.01.2027"));
  dialog->confirm();
  drainPostedEvents();
  EXPECT_TRUE(dialog.isNull() || dialog->isClosed());
  // Converted to local time before it is split, so that the compared day is the one of the local
  // calendar.
  const DateTime picked = page.state().selectedDate.toLocal();
  EXPECT_EQ(QDate(picked.year(), picked.month(), picked.day()), QDate(2027, 1, 5));
}

// OK answers only a day in range; the month view answers its own day;
// cancelling answers none.
TEST(CalendarDateEntry, OkTakesOnlyAValidDayInRangeAndCancelTakesNone) {
  // A plain window is enough here: the date entry needs a parent to lie over, not a calendar
  // screen or its streams.
  QWidget window;
  window.resize(800, 600);
  window.show();
  // Two layers with different meanings. The outer optional is empty while no answer has come; the
  // inner one is empty when the answer was that no day was picked. Cancelling therefore gives an
  // outer value holding an empty inner one.
  std::optional<std::optional<QDate>> answer;
  // Clears the earlier answer, launches the entry and returns the dialog now open, or null. It
  // skips closed dialogs because the one from an earlier call may still be a child of the window.
  auto open = [&] {
    answer.reset();
    // The three dates are the first allowed day, the day entered at the start and the last allowed
    // day: 1 January, 15 March and 31 December 2026.
    ui::launch(pickDate(&window, QDate(2026, 1, 1), QDate(2026, 3, 15), QDate(2026, 12, 31)), &window,
               [&](const std::optional<QDate>& day) { answer = day; });
    drainPostedEvents();
    for (auto* shown : window.findChildren<ui::AppDialog*>())
      if (!shown->isClosed()) return QPointer<ui::AppDialog>(shown);
    return QPointer<ui::AppDialog>();
  };
  QPointer<ui::AppDialog> dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(answer.has_value());  // the call did not wait for the dialog
  auto* text = dialog->findChild<ui::TextController*>();
  auto* error = dialog->findChild<QLabel*>(QStringLiteral("calendar-date-error"));
  EXPECT_EQ(text->text(), QStringLiteral("15.03.2026"));
  // The first two entries are not dates at all; the last two are real dates lying one day before
  // the first allowed day and one day after the last.
  const struct {
    const char* entered;
    const char* error;
  } refused[] = {
      {"32.01.2026", "Ungültiges Format."},
      {"morgen", "Ungültiges Format."},
      {"31.12.2025", "Außerhalb des zulässigen Bereichs."},
      {"01.01.2027", "Außerhalb des zulässigen Bereichs."},
  };
  // The refused entries go through one and the same dialog. A refusal has to leave it open, show
  // its own message and give no answer, so the next entry can be typed into it.
  for (const auto& c : refused) {
    text->setText(QString::fromUtf8(c.entered));
    dialog->confirm();
    drainPostedEvents();
    // Fatal, unlike the checks after it, because those go through the dialog pointer.
    ASSERT_FALSE(dialog.isNull()) << c.entered;
    EXPECT_FALSE(dialog->isClosed()) << c.entered;
    EXPECT_FALSE(error->isHidden()) << c.entered;
    EXPECT_EQ(error->text(), QString::fromUtf8(c.error)) << c.entered;
    EXPECT_FALSE(answer.has_value()) << c.entered;
  }

  // The month view opens on the entered day and answers the day chosen in it.
  text->setText(QStringLiteral("02.04.2026"));
  // Finds a button by its label and returns null when the dialog has none with that text; the
  // first use is asserted for that reason.
  auto link = [&](const QString& label) -> ui::AppButton* {
    for (auto* button : dialog->findChildren<ui::AppButton*>())
      if (button->params().label == label) return button;
    return nullptr;
  };
  ASSERT_NE(link(QStringLiteral("Monatsansicht")), nullptr);
  link(QStringLiteral("Monatsansicht"))->click();
  auto* month = dialog->findChild<QCalendarWidget*>();
  EXPECT_FALSE(month->isHidden());
  // The message of the last refused entry was still showing; opening the month view takes it away.
  EXPECT_TRUE(error->isHidden());
  EXPECT_EQ(month->selectedDate(), QDate(2026, 4, 2));
  // The day chosen in the month view differs from the 2 April typed before, so the answer tells
  // which of the two counts: it is 9 April.
  month->setSelectedDate(QDate(2026, 4, 9));
  dialog->confirm();
  drainPostedEvents();
  EXPECT_EQ(answer, std::optional<QDate>(QDate(2026, 4, 9)));

  dialog = open();
  ASSERT_NE(dialog, nullptr);
  dialog->cancel();
  drainPostedEvents();
  // An answer has to arrive on cancelling too, and it has to be the empty day; the two checks look
  // at the outer and the inner optional in turn.
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(CalendarScreenTest, EscapeIsConsumedOnlyWhileAnAppointmentIsHeld) {
  CalendarScreen& s = open();
  // With nothing held the call returns false, which tells the caller that Escape was not used up
  // here.
  EXPECT_FALSE(s.dropHeldAppointment());
  AppointmentWithDetails held;
  held.appointment.edit().id = 5;
  // A blocker has no patient or therapist set here, and the banner opens with "Freier Termin" and
  // the start time.
  held.appointment.edit().blocker = true;
  held.appointment.edit().start = screenAt(2026, 12, 16, 9, 0);
  notifiers->heldAppointment.emit(std::make_shared<const AppointmentWithDetails>(held));
  drainPostedEvents();
  EXPECT_TRUE(s.moveBanner()->text().startsWith(QStringLiteral("Freier Termin · 16.12.2026 09:00")));
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    s.moveBanner()->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/calendar_move_banner.png"));
  EXPECT_TRUE(s.dropHeldAppointment());
  drainPostedEvents();
  // Dropping clears the shared notifier as well as the banner, so a second call finds nothing to
  // drop and returns false.
  EXPECT_EQ(notifiers->heldAppointment.state(), nullptr);
  EXPECT_TRUE(s.moveBanner()->text().isEmpty());
  EXPECT_FALSE(s.dropHeldAppointment());
}

TEST_F(CalendarScreenTest, SidePanelEntriesWithoutRequestsAndAnOutlinedWaitlist) {
  CalendarScreen& s = open();
  // The requests entry does not exist until a count is set. It must be fetched again after
  // setRequestCount(), as is done below.
  EXPECT_EQ(s.sidePanel()->requestsEntry(), nullptr);
  auto* waitlist = qobject_cast<SidePanelLinkButton*>(s.sidePanel()->entry(QStringLiteral("Warteliste")));
  ASSERT_NE(waitlist, nullptr);
  // Filled and outlined are what tells the two entries apart: the waitlist stays outlined while
  // the requests entry is filled.
  EXPECT_FALSE(waitlist->filled());
  ASSERT_NE(s.sidePanel()->entry(QStringLiteral("Terminplaner")), nullptr);
  ASSERT_NE(s.sidePanel()->entry(QStringLiteral("KI-Scanner")), nullptr);
  s.sidePanel()->setRequestCount(2);
  ASSERT_NE(s.sidePanel()->requestsEntry(), nullptr);
  EXPECT_TRUE(qobject_cast<SidePanelLinkButton*>(s.sidePanel()->requestsEntry())->filled());
}

// The sidebar top to bottom as the program's window shows it on a screen of
// 1600 × 900 (a window of 1280 × 720, the caption's 32 above the page): the
// title line, the month, the therapists, the search and the entries with
// "Terminanfragen" last. With one therapist all of it is in view, the month
// kept compact rather than the entries pushed out of the window; with more
// the column above the entries scrolls and the entries stay in view.
TEST_F(CalendarScreenTest, TheSidebarStandsInItsOrderWithTheRequestsEntryInView) {
  for (int therapists : {1, 2, 6}) {
    SCOPED_TRACE(therapists);
    // 688 is the window's 720 less the 32 of the caption.
    CalendarScreen& s = open({1280, 688});
    QList<Therapist> listed;
    for (int i = 1; i <= therapists; ++i) listed.append(calendartest::listedTherapist(i));
    deliver(listed);
    CalendarSidePanel* panel = s.sidePanel();
    panel->setRequestCount(1);
    drainPostedEvents();
    ASSERT_TRUE(panel->isVisible());
    auto* column = panel->findChild<QScrollArea*>(QStringLiteral("calendar-side-panel-scroll"));
    ASSERT_NE(column, nullptr);
    QScrollBar* bar = column->verticalScrollBar();
    // The column's scroll range is zero when its content fits, so a maximum above zero means it
    // has to scroll. That is expected for two and six therapists and not for one.
    EXPECT_EQ(bar->maximum() > 0, therapists > 1) << bar->maximum();
    // Maps a widget's rectangle into the screen's coordinates, so widgets with different parents,
    // inside and outside the scrolling column, can be compared.
    const auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(&s, QPoint(0, 0)), w->size()); };
    const auto inView = [&](const QWidget* w) { return s.rect().contains(rectOf(w)); };
    // Tests against the column's viewport instead of the screen: a widget scrolled out of the
    // column fails this even when its mapped rectangle still falls within the screen.
    const auto inColumnView = [&](const QWidget* w) {
      return QRect(column->viewport()->mapTo(&s, QPoint(0, 0)), column->viewport()->size()).contains(rectOf(w));
    };
    QList<QWidget*> order{panel->titleLine(), panel->miniMonth()};
    // The label and the chips join the order when there is more than one therapist, the same
    // condition under which the panel shows them.
    if (therapists > 1) order << panel->therapistsLabel() << panel->therapistChips();
    order << panel->searchField();
    // The number of parts that lie in the scrolling column: three for one therapist (title, month,
    // search) and five for more. From this index on come the fixed entries below the column.
    const qsizetype scrolled = order.size();
    order << panel->entry(QStringLiteral("Terminplaner")) << panel->entry(QStringLiteral("Warteliste"))
          << panel->entry(QStringLiteral("KI-Scanner")) << panel->requestsEntry();
    // With one therapist nothing scrolls, so each part must be in the screen, and it must lie
    // inside the column's viewport exactly when its index is below the scrolled count.
    if (therapists == 1)
      for (QWidget* w : order) EXPECT_TRUE(inView(w) && inColumnView(w) == (order.indexOf(w) < scrolled)) << w->objectName();
    // Scrolled to its end the column shows the search, 16 above the entries.
    bar->setValue(bar->maximum());
    // Order is checked by position: the bottom of one part must lie above the top of the next.
    // Being within the screen is asked of the fixed entries here, as scrolling may have pushed the
    // title and the month out.
    for (qsizetype i = 0; i < order.size(); ++i) {
      ASSERT_NE(order[i], nullptr) << i;
      EXPECT_TRUE(order[i]->isVisible()) << i;
      if (i + 1 < order.size()) EXPECT_LT(rectOf(order[i]).bottom(), rectOf(order[i + 1]).top()) << i;
      if (i >= scrolled) EXPECT_TRUE(inView(order[i])) << i;
    }
    EXPECT_TRUE(inColumnView(panel->searchField()));
    // QRect::bottom() is the last row inside the rectangle, so the difference is one more than the
    // gap. A field whose bottom is 499 and an entry whose top is 516 leave rows 500 to 515 free,
    // which is 16.
    EXPECT_EQ(rectOf(panel->entry(QStringLiteral("Terminplaner"))).top() - rectOf(panel->searchField()).bottom(), 17);
    EXPECT_EQ(panel->therapistsLabel()->isVisible(), therapists > 1);
    EXPECT_EQ(panel->miniMonth()->config().gridHeight, 224);  // compact in this window
    // The screen is gone before the next round opens its own, so two never exist side by side.
    screen.reset();
    drainPostedEvents();
  }
  // A tall window gives the month its full height and needs no scrolling.
  CalendarScreen& tall = open({1280, 1100});
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  tall.sidePanel()->setRequestCount(1);
  drainPostedEvents();
  // The same month that was held to a grid height of 224 in the low window gets 280 here, and the
  // column's scroll range drops to zero even with two therapists.
  EXPECT_EQ(tall.sidePanel()->miniMonth()->config().gridHeight, 280);
  EXPECT_EQ(tall.sidePanel()->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
}

// Runs the event loop, timers included, until `done` or `ms` have passed.
bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  // processEvents() returns as soon as the queue is empty, so the short sleep keeps the loop from
  // spinning while a timer is still to come due. An empty `done` turns the function into a plain
  // wait that returns false.
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (done && done()) return true;
    QThread::msleep(5);
  }
  // One last look after the time has run out, so a condition that became true during the final
  // sleep still counts, and with `ms` at 0 it is checked once.
  return done && done();
}

// Null when no tour lies over the given widget, which lets the tests use the result as a
// condition.
ui::GuidedTourOverlay* tourOver(QWidget& screen) { return screen.findChild<ui::GuidedTourOverlay*>(); }

// The sidebar's tour starts by itself the first time the calendar shows its
// practice's therapists uncovered, not while the practice has none nor
// while something lies over the sidebar (the set-up wizard's layer); it is
// written to the preference file when it starts, Escape ends it, and a
// start of the program on that file does not show it again.
TEST_F(CalendarScreenTest, TheTourStartsOnceOnTheFirstOpeningAndNotAfterARestart) {
  const QString file = dir.filePath(QStringLiteral("device.ini"));
  std::shared_ptr<shell::PreferenceStore> store = std::make_shared<shell::PreferenceStore>(file);
  // The factory captures the variable and not the store it holds now, so assigning a new store
  // further down changes what the locator hands out to the next screen.
  locator.registerFactory<shell::PreferenceStore>([&store] { return store; });
  // The same span serves for both answers: a tour that is expected has this long to appear, and
  // one that has not appeared by then is taken as not starting.
  const int checks = 3 * CalendarTourStart::kCheckMs;

  CalendarScreen& s = open({1280, 688});
  EXPECT_FALSE(waitUntil([&] { return tourOver(s); }, checks)) << "a practice without therapists";
  auto* cover = new QWidget(&s);  // a layer over the page, as the wizard's
  cover->setGeometry(s.rect());
  cover->show();
  // Raised above its siblings, as a new child could otherwise end up beneath widgets the screen
  // raises itself. It covers the whole page, the sidebar included, until it is deleted below.
  cover->raise();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  EXPECT_FALSE(waitUntil([&] { return tourOver(s); }, checks)) << "the sidebar is covered";
  // The mark is absent as long as the tour is held back; writing it early would use up the tour
  // without anyone seeing it.
  EXPECT_FALSE(store->contains(QStringLiteral("one_time_hint_calendar_tour_device")));
  delete cover;
  ASSERT_TRUE(waitUntil([&] { return tourOver(s); }, checks));
  ui::GuidedTourOverlay* tour = tourOver(s);
  QStringList titles;
  for (const ui::TourStep& step : tour->tour().state().steps) titles << step.title;
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Tolvane"), QStringLiteral("Therapeuten im Kalender"),
                                 QStringLiteral("Suchen")}));
  EXPECT_EQ(tour->target(), s.sidePanel()->overview());  // the whole sidebar first
  // Read through a second store on the same path, which shows that the mark has reached the file
  // and is not merely held in the first store's memory.
  EXPECT_EQ(shell::PreferenceStore(file).text(QStringLiteral("one_time_hint_calendar_tour_device")),
            std::optional<QString>(QStringLiteral("true")));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent to the overlay itself, so the result does not depend on which widget has the focus.
  QApplication::sendEvent(tour, &escape);
  // Polled, because the overlay may still be present when the key press returns.
  ASSERT_TRUE(waitUntil([&] { return !tourOver(s); }, 1000)) << "Escape ends the tour";
  s.sidePanel()->hide();  // the sidebar going and coming back brings no second tour
  s.sidePanel()->show();
  EXPECT_FALSE(waitUntil([&] { return tourOver(s); }, checks)) << "once";

  // The program starts anew on the same file.
  screen.reset();
  drainPostedEvents();
  // Stands for the restart: a fresh store that knows nothing but what the file contains, given to
  // the second screen through the factory registered above.
  store = std::make_shared<shell::PreferenceStore>(file);
  CalendarScreen& again = open({1280, 688});
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  EXPECT_FALSE(waitUntil([&] { return tourOver(again); }, checks));
}

// The tour goes with the sidebar (a window turned narrow, another page).
TEST_F(CalendarScreenTest, TheTourEndsWhenTheSidebarIsHidden) {
  auto store = std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("device.ini")));
  locator.registerSingleton<shell::PreferenceStore>(store);
  CalendarScreen& s = open({1280, 688});
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  // The tour has to be running first; otherwise its absence after hiding the sidebar would show
  // nothing.
  ASSERT_TRUE(waitUntil([&] { return tourOver(s); }, 3 * CalendarTourStart::kCheckMs));
  s.sidePanel()->hide();
  EXPECT_TRUE(waitUntil([&] { return !tourOver(s); }, 1000));
}

// Without a preference store nothing could remember the tour: it does not
// start (the screens of the tests, which have none).
TEST_F(CalendarScreenTest, WithoutAPreferenceStoreTheTourDoesNotStart) {
  CalendarScreen& s = open({1280, 688});
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  // Not just the overlay is missing: the object that would start the tour is not created. The wait
  // below confirms that nothing else brings the tour up either.
  EXPECT_EQ(s.sidePanel()->findChild<CalendarTourStart*>(), nullptr);
  EXPECT_FALSE(waitUntil([&] { return tourOver(s); }, 3 * CalendarTourStart::kCheckMs));
}

TEST_F(CalendarScreenTest, NarrowWindowIsTheCompactLayoutWithoutNineWeeks) {
  CalendarScreen& s = open({1100, 800});
  drainPostedEvents();
  EXPECT_TRUE(s.mobileLayout());
  auto& page = static_cast<CalendarViewModel&>(*s.viewModel());
  // The request for nine weeks is not refused but answered with the week view, so the selected
  // mode after it is one the compact layout can show.
  page.setViewMode(CalendarViewMode::weeks);
  drainPostedEvents();
  EXPECT_EQ(page.state().selectedViewMode, CalendarViewMode::week);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST_F(CalendarScreenTest, MiniMonthFillsTodayInThePrimaryAndOtherDaysInTheSecondaryColour) {
  // With TOLVANE_SCREEN_IMAGE_DIR set, the screen is drawn in the
  // application's theme into that folder, for a person to look at.
  // The picture shows the week's grid (its body view registered) with the
  // view switch's pill at rest (no slide).
  const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (!dir.isEmpty()) {
    ui::applyTheme(*qApp);
    // Without registered body views the content area has no real grid, and the picture would lack
    // it.
    registerCalendarBodyViews();
    ui::setReduceMotionOverride(true);
  }
  // A failed ASSERT returns from the test at once. The guard clears the override on that path too,
  // so the setting does not carry over into later tests.
  const auto restoreMotion = qScopeGuard([] { ui::setReduceMotionOverride(std::nullopt); });
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2), calendartest::listedTherapist(3)});
  EXPECT_FALSE(s.toolbar()->compact());  // 1600 px: the full toolbar fits
  MiniMonthCalendar* month = s.sidePanel()->miniMonth();
  const QImage image = month->grab().toImage();
  if (!dir.isEmpty()) {
    drainPostedEvents();
    saveScreen(s, QString::fromLocal8Bit(dir) + QStringLiteral("/calendar_screen.png"));
  }
  const QDate today(2026, 12, 16);  // the fixture's clock
  const auto todayRect = month->dayRect(today);
  ASSERT_TRUE(todayRect.has_value());
  // Left of the number, inside the circle.
  const QPoint inToday(int(todayRect->center().x() - 12), int(todayRect->center().y()));
  // rgb() leaves transparency out of the comparison.
  EXPECT_EQ(image.pixelColor(inToday).rgb(), ui::primaryColor(month).rgb());
  // 9 December is neither today nor the selected day, so its circle shows the ordinary fill.
  const QDate other(2026, 12, 9);
  const auto otherRect = month->dayRect(other);
  ASSERT_TRUE(otherRect.has_value());
  const QPoint inOther(int(otherRect->center().x() - 12), int(otherRect->center().y()));
  EXPECT_EQ(image.pixelColor(inOther).rgb(), ui::secondaryColor(month).rgb());
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST_F(CalendarScreenTest, TheQuickViewLiesBesideTheGridAwayFromTheTappedTile) {
  const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (!dir.isEmpty()) ui::applyTheme(*qApp);
  registerCalendarBodyViews();
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  CalendarViewModel& page = s.model();

  AppointmentWithDetails tapped;
  tapped.appointment.edit().id = 1;
  tapped.appointment.edit().start = screenAt(2026, 12, 16, 9);
  tapped.appointment.edit().end = screenAt(2026, 12, 16, 9, 30);
  tapped.appointment.edit().therapistId = 2;
  tapped.appointment.edit().patientId = 4;
  tapped.appointment.edit().prescriptionId = 70;
  tapped.therapist = std::make_shared<const Therapist>(calendartest::listedTherapist(2));
  Patient patient;
  patient.id = 4;
  patient.firstName = QStringLiteral("Eva");
  patient.lastName = QStringLiteral("Roth");
  tapped.patient = std::make_shared<const Patient>(patient);
  tapped.coPaymentDue = true;
  // Copies the patient and the prescription from the tapped appointment, so the three belong to
  // one prescription; time, status and therapist are then set apart.
  AppointmentWithDetails earlier = tapped;
  earlier.appointment.edit().id = 2;
  earlier.appointment.edit().start = screenAt(2026, 12, 9, 9);
  earlier.appointment.edit().end = screenAt(2026, 12, 9, 9, 30);
  earlier.appointment.edit().status = QStringLiteral("completed");
  earlier.appointment.edit().units = 2;
  earlier.therapist = std::make_shared<const Therapist>(calendartest::listedTherapist(1));
  earlier.appointment.edit().therapistId = 1;
  AppointmentWithDetails cancelled = earlier;
  cancelled.appointment.edit().id = 3;
  cancelled.appointment.edit().start = screenAt(2026, 12, 11, 9);
  cancelled.appointment.edit().end = screenAt(2026, 12, 11, 9, 30);
  cancelled.appointment.edit().status = QStringLiteral("canceledByPatient");
  cancelled.appointment.edit().units = 1;
  PrescriptionWithDetails prescription;
  prescription.prescription.edit().id = 70;
  prescription.prescription.edit().date = screenAt(2026, 12, 1);
  prescription.prescription.edit().numberOfAppointments = 6;
  prescription.appointments = {tapped.appointment, earlier.appointment, cancelled.appointment};
  // Replays its latest value, so the prescription added now still reaches a quick view that
  // subscribes when it opens.
  StreamController<std::optional<PrescriptionWithDetails>> rx(Replay::Latest);
  rx.add(prescription);
  // The hook ignores the requested id and answers with the one prescription of this test, the 70
  // the appointments carry.
  page.quickView().hooks().watchPrescription = [&rx](qint64) { return rx.stream(); };
  notifiers->calendarEventStore.replaceAll({appointmentEventOf(std::make_shared<const AppointmentWithDetails>(tapped))});
  page.applyCalendarFilter();

  QWidget* area = s.body()->parentWidget();
  // The panel's side follows the pointer's x when the tile was tapped. The screen is 1600 wide, so
  // 1500 is in the right half and the panel goes to the left, at x 8.
  notifiers->lastTilePointerX.emit(1500.0);  // a tile in the right half
  [[maybe_unused]] auto right = page.quickView().onAppointmentTap(tapped, true);
  drainPostedEvents();
  ASSERT_NE(s.quickViewHost()->panel(), nullptr);
  QWidget* panel = s.quickViewHost()->panel();
  EXPECT_EQ(panel->parentWidget(), area);
  // The expected width is cut to whole pixels in the same way as the value compared with it: an
  // area of 1301 gives 520.
  EXPECT_EQ(panel->width(), int(area->width() * 0.4));
  EXPECT_EQ(panel->x(), 8);
  // The 16 is the height left free above and below together.
  EXPECT_EQ(panel->height(), area->height() - 16);
  EXPECT_TRUE(s.toolbar()->isVisible());
  if (!dir.isEmpty()) saveScreen(s, QString::fromLocal8Bit(dir) + QStringLiteral("/calendar_quick_view.png"));

  // Closed before the second tap, so the panel is built anew for the other side and the first
  // placement cannot linger.
  page.quickView().closeQuickView();
  drainPostedEvents();
  EXPECT_EQ(s.quickViewHost()->panel(), nullptr);
  notifiers->lastTilePointerX.emit(500.0);  // a tile in the left half
  [[maybe_unused]] auto left = page.quickView().onAppointmentTap(tapped, true);
  drainPostedEvents();
  ASSERT_NE(s.quickViewHost()->panel(), nullptr);
  // right() is the last column inside the panel, so one more is its outer edge. It stops 24 short
  // of the area's edge; in an area 1300 wide that is 1276.
  EXPECT_EQ(s.quickViewHost()->panel()->geometry().right() + 1, area->width() - 8 - 16);
  // Takes the body views out again, so tests that do not register them run without the real grid.
  registerCalendarBodyFactory(nullptr);
}


// Taking a tile up ends the search, so every tile shows for the drop; a
// drag while nothing is searched leaves the field alone.
TEST_F(CalendarScreenTest, DraggingATileEndsTheSearch) {
  registerCalendarBodyViews();
  // Runs when the test body is left, also when a failed ASSERT returns early, so the registration
  // does not reach the next test.
  const auto unregister = qScopeGuard([] { registerCalendarBodyFactory(nullptr); });
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  CalendarViewModel& page = s.model();
  page.setViewMode(CalendarViewMode::day);
  drainPostedEvents();
  const AppointmentWithDetails eva = screenItem(1, screenAt(2026, 12, 16, 11), 2);
  AppointmentWithDetails other = screenItem(2, screenAt(2026, 12, 16, 13), 1);
  // Another patient than Eva Roth, so that the search for "Eva" leaves one appointment of the two
  // and the drag visibly brings the second back.
  other.patient = std::make_shared<const Patient>([] {
    Patient p;
    p.id = 5;
    p.firstName = QStringLiteral("Jan");
    p.lastName = QStringLiteral("Ost");
    return p;
  }());
  notifiers->calendarEventStore.replaceAll({appointmentEventOf(std::make_shared<const AppointmentWithDetails>(eva)),
                                            appointmentEventOf(std::make_shared<const AppointmentWithDetails>(other))});
  // First with a search, which leaves one event on the day, then with an empty field, which leaves
  // both. After the drag both rounds must end in the same state: empty field, empty filter, two
  // events.
  for (const QString& search : {QStringLiteral("Eva"), QString()}) {
    SCOPED_TRACE(search.toStdString());
    page.searchController().setText(search);
    drainPostedEvents();
    EXPECT_EQ(page.state().filterText, search);
    EXPECT_EQ(notifiers->calendarEventStore.eventsOnDay(screenAt(2026, 12, 16)).size(), search.isEmpty() ? 2 : 1);
    // Fetched again in each round, since the previous one changed the filter and with it what the
    // grid shows.
    CalendarTimeGridView* grid = qobject_cast<CalendarBodyView*>(s.body())->timeGrid();
    ASSERT_TRUE(grid && grid->currentBody());
    CalendarDayCanvas* canvas = grid->currentBody()->canvas();
    // A reference into the canvas. The grab point is worked out as a plain value before the drag
    // starts, because the drag changes the filter and thereby the tiles.
    const QList<CalendarDayTile>& tiles = canvas->dayModel(0).tiles;
    const auto evasTile = std::find_if(tiles.cbegin(), tiles.cend(),
                                       [](const CalendarDayTile& t) { return t.item && t.item->appointment->id == 1; });
    ASSERT_NE(evasTile, tiles.cend());
    // A tile's rectangle counts from the left of its own day column; adding columnLeft() gives the
    // position on the canvas that the mouse events need.
    const QPoint grab = evasTile->painter.model.rect.translated(canvas->columnLeft(0), 0).center().toPoint();
    testrows::sendMouse(canvas, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // Moving 20 down with the button held is what turns the press into a drag. The next check
    // requires the drag to be active before anything is drained, while the search is cleared by
    // the time of the drain.
    testrows::sendMouse(canvas, QEvent::MouseMove, grab + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(notifiers->tileDragActive.state());
    drainPostedEvents();
    EXPECT_EQ(page.searchController().text(), QString());
    EXPECT_EQ(page.state().filterText, QString());
    EXPECT_EQ(notifiers->calendarEventStore.eventsOnDay(screenAt(2026, 12, 16)).size(), 2);
    // Escape ends the drag without a drop, so the appointments keep their times and the next round
    // begins with no drag running.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas, &escape);
    EXPECT_FALSE(notifiers->tileDragActive.state());
    drainPostedEvents();
  }
}

// A day's head in the week counts the appointments of the therapists the
// week shows: past ones without a status and the cancelled ones. The bulk
// entry stays offered while any therapist has such an appointment.
TEST_F(CalendarScreenTest, TheWeeksDayHeadsCountOnlyTheShownTherapists) {
  registerCalendarBodyViews();
  const auto unregister = qScopeGuard([] { registerCalendarBodyFactory(nullptr); });
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  CalendarViewModel& page = s.model();
  page.setViewMode(CalendarViewMode::week);
  drainPostedEvents();
  const DateTime tuesday = screenAt(2026, 12, 15);
  const auto shared = [](const AppointmentWithDetails& item) { return std::make_shared<const AppointmentWithDetails>(item); };
  // Three appointments without a status on the day before the clock's today: one for therapist 1
  // and two for therapist 2.
  notifiers->calendarEventStore.replaceAll({appointmentEventOf(shared(screenItem(1, screenAt(2026, 12, 15, 9), 1))),
                                            appointmentEventOf(shared(screenItem(2, screenAt(2026, 12, 15, 10), 2))),
                                            appointmentEventOf(shared(screenItem(3, screenAt(2026, 12, 15, 11), 2)))});
  page.applyCalendarFilter();
  drainPostedEvents();
  // The cancellation comes with the appointments, as the page hears of it.
  AppointmentWithDetails cancelled = screenItem(4, screenAt(2026, 12, 15, 14), 2);
  cancelled.appointment.edit().status = QStringLiteral("canceledByPatient");
  // Sent on the appointments stream and not put into the event store like the three above, so the
  // head's count of cancellations has to draw on that stream.
  appointments.add(AppointmentItems({shared(cancelled)}));
  drainPostedEvents();
  // Looks among the visible heads, as a hidden grid can have heads for the same date, and returns
  // a copy of the header, or nothing when Tuesday is not shown.
  const auto headOfTuesday = [&]() -> std::optional<DayHeader> {
    for (DayHeaderWidget* head : s.findChildren<DayHeaderWidget*>())
      if (head->isVisible() && head->header().date == tuesday) return head->header();
    return std::nullopt;
  };
  struct Case {
    const char* shown;
    int pastPlanned, cancelled;
  };
  // The rounds build on each other, so their order matters. Both therapists give 1 + 2 = 3 past
  // and 1 cancelled; hiding therapist 2 leaves 1 and 0; hiding therapist 1 as well leaves 0 and 0.
  for (const Case& c : {Case{"both", 3, 1}, Case{"the first", 1, 0}, Case{"nobody", 0, 0}}) {
    SCOPED_TRACE(c.shown);
    if (QLatin1String(c.shown) == QLatin1String("the first")) page.hideTherapist(calendartest::listedTherapist(2));
    if (QLatin1String(c.shown) == QLatin1String("nobody")) page.hideTherapist(calendartest::listedTherapist(1));
    drainPostedEvents();
    const std::optional<DayHeader> head = headOfTuesday();
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->pastPlannedCount, c.pastPlanned);
    EXPECT_EQ(head->cancelledCount, c.cancelled);
    // Still offered in the round where nobody is shown and both counts are zero, because it does
    // not depend on the selection.
    EXPECT_TRUE(bool(head->onMarkAllCompleted));
  }
}

// The nine weeks follow the page: stepping on shows the next nine weeks, a
// chip shows the other therapist's weeks, and an appointment picked up is
// dimmed there as in the week.
TEST_F(CalendarScreenTest, TheNineWeeksFollowThePagesDateAndTherapist) {
  registerCalendarBodyViews();
  const auto unregister = qScopeGuard([] { registerCalendarBodyFactory(nullptr); });
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  CalendarViewModel& page = s.model();
  page.setViewMode(CalendarViewMode::weeks);
  drainPostedEvents();
  // Looks the view up at each use instead of keeping a pointer, since a change of date or
  // therapist may replace it.
  const auto nine = [&s] { return s.findChild<NineWeeksView*>(); };
  ASSERT_NE(nine(), nullptr);
  EXPECT_EQ(nine()->weekLabel(0), QStringLiteral("14.12. – 18.12."));
  // A nine-week column shows a single therapist, at first the one with id 1, although two are
  // selected in the page's list of therapists delivered above.
  ASSERT_EQ(nine()->column(0)->inputs().schedules.size(), 1);
  EXPECT_EQ(nine()->column(0)->inputs().schedules[0].therapist.id, 1);

  page.stepForward();
  drainPostedEvents();
  ASSERT_NE(nine(), nullptr);
  // One step is nine weeks, or 63 days: from Monday 14 December to Monday 15 February.
  EXPECT_EQ(nine()->weekLabel(0), QStringLiteral("15.2. – 19.2."));
  // The columns count from 0, so column 8 is the ninth week, 56 days after 15 February: Monday 12
  // April.
  EXPECT_EQ(calendarDayOf(nine()->column(8)->inputs().selectedDate), QDate(2027, 4, 12));
  ASSERT_TRUE(nine()->column(0)->currentBody());
  EXPECT_TRUE(nine()->column(0)->currentBody()->canvas()->days().contains(QDate(2027, 2, 16)));

  // Showing a therapist here replaces the one shown before; the column still has one schedule, now
  // with id 2.
  page.showTherapist(calendartest::listedTherapist(2));
  drainPostedEvents();
  ASSERT_NE(nine(), nullptr);
  ASSERT_EQ(nine()->column(3)->inputs().schedules.size(), 1);
  EXPECT_EQ(nine()->column(3)->inputs().schedules[0].therapist.id, 2);

  AppointmentWithDetails held = screenItem(9, screenAt(2027, 2, 16, 9), 2);
  notifiers->heldAppointment.emit(std::make_shared<const AppointmentWithDetails>(held));
  drainPostedEvents();
  // The column has to receive the held appointment's id, 9, for it to be dimmed there.
  EXPECT_EQ(nine()->column(0)->inputs().heldAppointmentId, std::optional<qint64>(9));
}

// The day columns of the real screen draw with what the practice set and
// the invoices say: travel time and the break to the grid line, the brand
// colour, and the status circle of an appointment whose prescription is
// billed.
TEST_F(CalendarScreenTest, TheGridDrawsWithThePracticesSettingsAndTheBilledPrescriptions) {
  registerCalendarBodyViews();
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1)});
  CalendarViewModel& page = s.model();
  AppointmentWithDetails item = screenItem(1, screenAt(2026, 12, 14, 9), 1);
  item.appointment.edit().status = QStringLiteral("completed");
  notifiers->calendarEventStore.replaceAll({appointmentEventOf(std::make_shared<const AppointmentWithDetails>(item))});
  page.applyCalendarFilter();

  Office practice;
  practice.id = 1;
  practice.slotLength = 30;
  practice.appointmentGapEnabled = true;
  practice.brandColor = QStringLiteral("#336699");
  // The row arrives after open() has already sent an empty one, so the grid must take over
  // settings that change while the screen is up.
  office.add(practice);
  drainPostedEvents();
  // Finds the visible day column that starts with Monday the 14th. It is called anew for each
  // check, as the model it refers to can be rebuilt. When no such column exists it returns a
  // static empty model, so the reference stays valid and the date check fails.
  const auto monday = [&s]() -> const CalendarDayModel& {
    const QList<CalendarDayCanvas*> canvases = s.findChildren<CalendarDayCanvas*>();
    for (CalendarDayCanvas* canvas : canvases)
      if (canvas->isVisible() && !canvas->days().isEmpty() && canvas->days().front() == QDate(2026, 12, 14))
        return canvas->dayModel(0);
    static const CalendarDayModel none;
    return none;
  };
  ASSERT_EQ(monday().day, QDate(2026, 12, 14));
  EXPECT_EQ(monday().gridInputs.slotSettings, SlotSettings::fromOffice(&practice));
  // The break grid follows the practice's slot length of 30.
  EXPECT_EQ(monday().gridInputs.slotSettings.breakGridMinutes, 30);
  EXPECT_EQ(monday().gridInputs.brandColor, std::optional<QString>(QStringLiteral("#336699")));
  // Returns the tooltip of the status circle on the day's first tile, which is the one appointment
  // of this test. A missing tile or circle gives an empty text, and the checks on it then fail.
  const auto circleTip = [&monday]() {
    if (monday().tiles.isEmpty()) return QString();
    for (const TileCircleButton& b : monday().tiles.front().painter.model.body.buttons)
      if (b.key == QStringLiteral("status_circle")) return b.tooltip;
    return QString();
  };
  EXPECT_TRUE(circleTip().startsWith(QStringLiteral("Stattgefunden"))) << circleTip().toStdString();

  Invoice invoice;
  invoice.id = 9;
  // The link to the appointment: screenItem() gives its appointments prescription 70, and the
  // invoice names the same one.
  invoice.prescriptionId = 70;
  invoice.status = QStringLiteral("issued");
  invoices.add({invoice});
  drainPostedEvents();
  // The appointment itself was not touched. The circle changes from the completed text to the
  // billed one through the invoice alone.
  EXPECT_EQ(circleTip(), QStringLiteral("Abgerechnet — das Rezept dieses Termins ist abgerechnet"));
  registerCalendarBodyFactory(nullptr);
}

// Stepped to another appointment of the prescription, the quick view waits
// for that appointment's tile and then lies on the side away from it.
TEST_F(CalendarScreenTest, TheQuickViewSteppedToAnotherTileMovesAwayFromThatTile) {
  registerCalendarBodyViews();
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  CalendarViewModel& page = s.model();
  const AppointmentWithDetails friday = screenItem(1, screenAt(2026, 12, 18, 9), 2);
  const AppointmentWithDetails monday = screenItem(2, screenAt(2026, 12, 14, 9), 1);
  PrescriptionWithDetails prescription;
  prescription.prescription.edit().id = 70;
  prescription.prescription.edit().date = screenAt(2026, 12, 1);
  prescription.prescription.edit().numberOfAppointments = 6;
  // Both appointments belong to the one prescription, which is what lets the quick view step from
  // one to the other.
  prescription.appointments = {friday.appointment, monday.appointment};
  StreamController<std::optional<PrescriptionWithDetails>> rx(Replay::Latest);
  rx.add(prescription);
  page.quickView().hooks().watchPrescription = [&rx](qint64) { return rx.stream(); };
  notifiers->calendarEventStore.replaceAll({appointmentEventOf(std::make_shared<const AppointmentWithDetails>(friday)),
                                            appointmentEventOf(std::make_shared<const AppointmentWithDetails>(monday))});
  page.applyCalendarFilter();
  drainPostedEvents();

  QWidget* area = s.body()->parentWidget();
  // In a window 1600 wide this is 1500, in the right half, so the panel starts on the left.
  notifiers->lastTilePointerX.emit(double(s.window()->width() - 100));  // Friday's tile, at the right
  [[maybe_unused]] auto tapped = page.quickView().onAppointmentTap(friday, true);
  drainPostedEvents();
  ASSERT_NE(s.quickViewHost()->panel(), nullptr);
  EXPECT_EQ(s.quickViewHost()->panel()->x(), 8);

  // No pointer position is sent this time; the side has to come from the place of Monday's tile.
  [[maybe_unused]] auto stepped = page.quickView().switchQuickViewTo(monday);
  drainPostedEvents();
  ASSERT_TRUE(page.quickView().quickViewOpen());
  EXPECT_EQ(page.quickView().quickViewAppointment()->appointment->id, 2);
  // Nothing pending and an anchor present together mean that the tile was found. Its x lies in the
  // left half, so the panel has moved to the right.
  EXPECT_FALSE(page.quickView().quickViewAnchorPending());
  ASSERT_TRUE(page.quickView().quickViewAnchorX().has_value());
  EXPECT_LT(*page.quickView().quickViewAnchorX(), s.window()->width() / 2.0);
  ASSERT_NE(s.quickViewHost()->panel(), nullptr);
  EXPECT_EQ(s.quickViewHost()->panel()->geometry().right() + 1, area->width() - 8 - 16);
  registerCalendarBodyFactory(nullptr);
}

// The day and the week grid switched away from is kept hidden and shown
// again on the way back, with what the page changed meanwhile: another
// selection and another week.
TEST_F(CalendarScreenTest, TheGridSwitchedAwayFromComesBackWithTheStateItMissed) {
  registerCalendarBodyViews();
  const auto unregister = qScopeGuard([] { registerCalendarBodyFactory(nullptr); });
  CalendarScreen& s = open();
  deliver({calendartest::listedTherapist(1), calendartest::listedTherapist(2)});
  CalendarViewModel& page = s.model();
  page.setViewMode(CalendarViewMode::week);
  drainPostedEvents();
  // A guarded pointer turns null when the widget is deleted, which is how the checks below tell a
  // grid that is kept hidden from one that is gone.
  const QPointer<QWidget> week = s.body();
  ASSERT_TRUE(week);
  page.setViewMode(CalendarViewMode::day);
  drainPostedEvents();
  const QPointer<QWidget> day = s.body();
  ASSERT_TRUE(day && week);
  EXPECT_NE(day, week);
  EXPECT_TRUE(week->isHidden());

  // In the day view: one therapist hidden, a day of the next week.
  page.hideTherapist(calendartest::listedTherapist(2));
  page.goToDate(screenAt(2026, 12, 23));
  drainPostedEvents();
  page.setViewMode(CalendarViewMode::week);
  drainPostedEvents();
  // The same widget as before, not a new one built for the week.
  ASSERT_EQ(s.body(), week.data());
  EXPECT_FALSE(week->isHidden());
  EXPECT_TRUE(day && day->isHidden());
  CalendarTimeGridView* grid = qobject_cast<CalendarBodyView*>(s.body())->timeGrid();
  ASSERT_EQ(grid->inputs().schedules.size(), 1);
  EXPECT_EQ(grid->inputs().schedules[0].therapist.id, 1);
  ASSERT_TRUE(grid->currentBody());
  EXPECT_TRUE(grid->currentBody()->canvas()->days().contains(QDate(2026, 12, 23)));

  // The nine weeks: the week grid is kept in the day grid's place, which goes.
  page.setViewMode(CalendarViewMode::weeks);
  drainPostedEvents();
  // An object given to deleteLater() goes when its DeferredDelete event is handled. These events
  // are sent explicitly, so the day grid's pointer is null by the time it is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(week && week->isHidden());
  EXPECT_FALSE(day);
  page.setViewMode(CalendarViewMode::week);
  drainPostedEvents();
  // The week grid has also survived the nine weeks and comes back as the same widget.
  EXPECT_EQ(s.body(), week.data());
}

// The list of all appointments belongs to an area not built yet: the
// option and the A key switch to list mode, whose content area is the
// not-built page; a view mode (here the W key) ends it.
TEST_F(CalendarScreenTest, AllAppointmentsOptionAndTheAKeyShowTheNotBuiltList) {
  registerCalendarBodyViews();
  CalendarScreen& s = open();
  CalendarViewModel& page = s.model();
  ui::SegmentedChoice* selector = s.toolbar()->modeSelector();
  ASSERT_NE(selector->segment(3), nullptr);
  EXPECT_EQ(selector->segment(3)->toolTip(), QStringLiteral("Alle Termine"));
  // The option is the fourth segment, index 3. The click goes to the segment's own widget, at the
  // centre of its own rectangle.
  screenClickAt(selector->segment(3), QRectF(selector->segment(3)->rect()).center());
  drainPostedEvents();
  EXPECT_TRUE(page.state().showAllAppointments);
  auto* list = qobject_cast<shell::NotBuiltPage*>(s.body());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->routeName(), QStringLiteral("AllAppointmentsPage"));
  EXPECT_EQ(s.toolbar()->periodText(), QStringLiteral("Alle künftigen Termine"));
  EXPECT_EQ(selector->selectedIndex(), 3);
  // The page shown has no list, so there is no count rather than a count of zero.
  EXPECT_FALSE(notifiers->listedAppointmentCount.state().has_value());

  QApplication::setActiveWindow(&s);
  // Gives the key to the shortcut registry directly and returns whether it was handled. The letter
  // keys have the codes of their capitals, so the text for Key_W becomes "w", as typing without
  // Shift gives it.
  auto key = [](Qt::Key k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(QChar(char(k)).toLower()));
    return ui::ShortcutRegistry::instance().handleKeyEvent(press);
  };
  EXPECT_TRUE(key(Qt::Key_W));
  drainPostedEvents();
  EXPECT_FALSE(page.state().showAllAppointments);
  EXPECT_EQ(qobject_cast<shell::NotBuiltPage*>(s.body()), nullptr);
  EXPECT_TRUE(key(Qt::Key_A));
  drainPostedEvents();
  EXPECT_TRUE(page.state().showAllAppointments);
  EXPECT_NE(qobject_cast<shell::NotBuiltPage*>(s.body()), nullptr);
  registerCalendarBodyFactory(nullptr);
}

}  // namespace

// The appointments, the working hours and the practice's settings come on
// three streams in no fixed order. Whatever the order, the first grid the
// screen shows already has the practice's settings (or the defaults when
// the office row is missing, ends without a value or fails): it never shows
// the defaults first and then jumps.
TEST_F(CalendarScreenTest, TheFirstGridHasThePracticesSettingsWhateverOrderTheStreamsCome) {
  // The arrivals a case can put in sequence; the last two are the ways in which the office stream
  // finishes without delivering a row.
  enum class Step { schedules, appointments, office, officeEnds, officeFails };
  Office practice;
  practice.id = 1;
  practice.slotLength = 30;
  practice.appointmentGapEnabled = true;
  const SlotSettings withPractice = SlotSettings::fromOffice(&practice);
  const SlotSettings withoutPractice = SlotSettings::fromOffice(nullptr);
  // The comparison at the end tells the cases apart by these two values. If they were equal, a
  // grid shown too early with the defaults would pass unnoticed.
  ASSERT_NE(withPractice, withoutPractice);
  struct Case {
    const char* name;
    QList<Step> steps;
    // The settings the first visible grid must have, not merely those it ends up with.
    SlotSettings settled;
    // The schedules and the office as the start read them ahead.
    bool readAhead = false;
  };
  const QList<Case> cases = {
      {"appointments, schedules, office", {Step::appointments, Step::schedules, Step::office}, withPractice},
      {"appointments, office, schedules", {Step::appointments, Step::office, Step::schedules}, withPractice},
      {"schedules, appointments, office", {Step::schedules, Step::appointments, Step::office}, withPractice},
      {"schedules, office, appointments", {Step::schedules, Step::office, Step::appointments}, withPractice},
      {"office, schedules, appointments", {Step::office, Step::schedules, Step::appointments}, withPractice},
      {"office, appointments, schedules", {Step::office, Step::appointments, Step::schedules}, withPractice},
      {"the office ends without a row", {Step::appointments, Step::schedules, Step::officeEnds}, withoutPractice},
      {"the office fails", {Step::schedules, Step::appointments, Step::officeFails}, withoutPractice},
      {"read ahead, both streams still silent", {Step::appointments}, withPractice, true},
  };
  registerCalendarBodyViews();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the appointments of the previous case, which would otherwise be in the event store
    // before this case's own step.
    notifiers->reset();
    // A controller of its own for each case, hiding the fixture's: one that was closed or replays
    // an earlier row would spoil the next case.
    StreamController<std::optional<Office>> office{Replay::Latest};
    CalendarViewModel::Sources sources =
        calendartest::screenSources(access.stream(), schedules.stream(), [this] { return clock; }, notifiers, selection);
    sources.office = office.stream();
    sources.appointments = appointments.stream();
    // The values go in with the sources and the streams stay silent, so this grid has to appear
    // without a schedules or office step.
    if (c.readAhead) {
      sources.firstSchedules = calendartest::therapistItemsOf({calendartest::listedTherapist(1)});
      sources.firstOffice = practice;
    }
    // Built here and not through open(), because open() sends an empty office row at once and
    // would settle the very thing the cases vary.
    screen = std::make_unique<CalendarScreen>(locator, nullptr, std::move(sources));
    screen->resize(1600, 900);
    screen->show();
    access.add(access::ActiveAccess{});
    drainPostedEvents();
    CalendarScreen& s = *screen;
    std::optional<SlotSettings> first;
    // Records the settings of the first visible day column and ignores later calls, so a grid that
    // starts with the defaults and corrects itself is caught with the defaults.
    const auto look = [&] {
      if (first) return;
      for (CalendarDayCanvas* canvas : s.findChildren<CalendarDayCanvas*>())
        if (canvas->isVisible() && !canvas->days().isEmpty()) {
          first = canvas->dayModel(0).gridInputs.slotSettings;
          return;
        }
    };
    // A look before the first step, for a grid that appears with nothing delivered yet.
    look();
    for (Step step : c.steps) {
      switch (step) {
        case Step::schedules:
          deliver({calendartest::listedTherapist(1)});
          break;
        case Step::appointments:
          // Put into the event store directly and followed by the filter, which stands for the
          // appointments having arrived.
          notifiers->calendarEventStore.replaceAll({appointmentEventOf(
              std::make_shared<const AppointmentWithDetails>(screenItem(1, screenAt(2026, 12, 14, 9), 1)))});
          s.model().applyCalendarFilter();
          break;
        case Step::office:
          office.add(practice);
          break;
        case Step::officeEnds:
          office.close();
          break;
        case Step::officeFails:
          office.addError(std::make_exception_ptr(std::runtime_error("office unreadable")));
          break;
      }
      drainPostedEvents();
      // Looking after each step is what makes the order count. In "schedules, appointments,
      // office", a grid shown after the first step would be recorded with the defaults and fail
      // against the practice's settings.
      look();
    }
    ASSERT_TRUE(first.has_value()) << "no grid shown";
    EXPECT_EQ(*first, c.settled);
    // The screen is destroyed before this round's office controller leaves its scope, and its
    // remaining events run before the next case starts.
    screen.reset();
    drainPostedEvents();
  }
  registerCalendarBodyFactory(nullptr);
}

}  // namespace tolvane
