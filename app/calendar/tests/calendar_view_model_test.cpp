/*
 * Drives the calendar's view model through streams the tests feed and checks the state it
 * publishes, the stored preferences, the shared notifiers and the toasts. The fixture owns the
 * stream controllers, the clock and the stores; open() builds a page over them, and the deliver
 * and access helpers add a value and drain the event queue, so that the page has reacted before a
 * test looks. Preferences and notifiers outlive a page, which lets reopen() show what carries
 * over. The navigation tests call the date and hour functions directly, without a page.
 */
#include "calendar/CalendarNavigation.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarTherapistSelection.h"
#include "slotgrid/TherapistFilterChip.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/Toast.h"

#include "ui/tests/support/RecordingToasts.h"
#include "calendar_fixture.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

namespace tolvane {
namespace {

using tolvane::testing::drainPostedEvents;

DateTime pageAt(int y, int m, int d, int h = 0, int min = 0, int s = 0) { return DateTime::local(y, m, d, h, min, s); }

using PageToasts = tolvane::testing::RecordingToasts;

Therapist pageTherapist(qint64 id, bool active = true) {
  Therapist t;
  t.id = id;
  t.firstName = QStringLiteral("T%1").arg(id);
  t.lastName = QStringLiteral("Muster");
  t.active = active;
  return t;
}

TherapistWithDetails pageScheduleOf(const Therapist& t, QList<TherapistWorkingHours> hours = {}) {
  TherapistWithDetails s;
  s.therapist = t;
  s.workingHours = std::move(hours);
  return s;
}

TherapistItems schedulesOf(const QList<TherapistWithDetails>& list) { return TherapistItems(shareEach(list)); }

// Makes a half-hour appointment that always belongs to patient 4. The payload is shared as const,
// so a test that needs another end, name or deleted flag copies it, edits the copy and wraps that
// anew.
AppointmentPayload pageAppointment(qint64 id, const DateTime& start, const QString& status, qint64 therapistId = 1,
                               const QString& note = {}) {
  AppointmentWithDetails d;
  d.appointment.edit().id = id;
  d.appointment.edit().start = start;
  d.appointment.edit().end = start.addSeconds(1800);
  d.appointment.edit().status = status;
  d.appointment.edit().therapistId = therapistId;
  d.appointment.edit().patientId = 4;
  d.appointment.edit().note = note;
  d.therapist = std::make_shared<const Therapist>(pageTherapist(therapistId));
  Patient p;
  p.id = 4;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  d.patient = std::make_shared<const Patient>(p);
  return std::make_shared<const AppointmentWithDetails>(std::move(d));
}

Office pageOffice(bool showWeekends, const QString& zip = QStringLiteral("80331")) {
  Office o;
  o.id = 1;
  o.zip = zip;
  o.showWeekends = showWeekends;
  return o;
}

// Reduces therapists to their ids in list order, so the comparisons also check the order. Each
// therapist must have an id, as it is read without a check.
QList<qint64> therapistIds(const QList<Therapist>& therapists) {
  QList<qint64> out;
  for (const Therapist& t : therapists) out.append(*t.id);
  return out;
}

class CalendarViewModelTest : public ::testing::Test, protected calendartest::PageStores {
 protected:
  // The toast service has to be in the locator before a page is built from it.
  void SetUp() override { locator.registerSingleton<ui::ToastService>(toasts); }
  // The page goes first, then whatever its end has posted runs while the notifiers still hold
  // their values, and only then are they reset.
  void TearDown() override {
    page.reset();
    drainPostedEvents();
    notifiers->reset();
  }

  CalendarViewModel::Sources sources() {
    CalendarViewModel::Sources s =
        calendartest::screenSources(access.stream(), schedules.stream(), [this] { return clock; }, notifiers, selection);
    s.allTherapists = allTherapists.stream();
    s.appointments = appointments.stream();
    s.office = offices.stream();
    s.dayNotes = dayNotes.stream();
    s.invoices = invoices.stream();
    s.setFocusDate = [this](const DateTime& d) { focusMoves.append(d); };
    s.resetFocusToNow = [this] { ++focusResets; };
    return s;
  }

  CalendarViewModel& open() {
    // The new page is built before the assignment drops an old one, so calling this twice would
    // let both live for a moment; reopen() closes the old one first. References returned earlier
    // end with their page.
    page = std::make_unique<CalendarViewModel>(sources(), locator);
    drainPostedEvents();
    return *page;
  }
  // Closes the page and opens a new one in the same run.
  CalendarViewModel& reopen() {
    page.reset();
    drainPostedEvents();
    return open();
  }

  void deliverSchedules(const QList<TherapistWithDetails>& list) {
    schedules.add(schedulesOf(list));
    drainPostedEvents();
  }
  // Therapists 1 to 3, all active and without working hours, are the starting point of most tests.
  // Every call builds new rows with equal content.
  void deliverThree() { deliverSchedules({pageScheduleOf(pageTherapist(1)), pageScheduleOf(pageTherapist(2)), pageScheduleOf(pageTherapist(3))}); }
  void asLinkedTherapist(qint64 id) {
    access::ActiveAccess a;
    a.type = access::ActiveAccessType::therapist;
    a.therapistId = id;
    access.add(a);
    drainPostedEvents();
  }
  // A default access has no linked therapist, so the page follows the stored choices again.
  void asAccount() {
    access.add(access::ActiveAccess{});
    drainPostedEvents();
  }

  ServiceLocator locator;
  std::shared_ptr<PageToasts> toasts = std::make_shared<PageToasts>();
  // Replays the current access to each new page, as the access session does.
  StreamController<access::ActiveAccess> access{Replay::Latest};
  // These controllers aren't set to replay like the access, so tests deliver the schedules again
  // after opening another page.
  StreamController<TherapistItems> schedules;
  StreamController<QList<Therapist>> allTherapists;
  StreamController<AppointmentItems> appointments;
  StreamController<std::optional<Office>> offices;
  StreamController<QList<CalendarDayNote>> dayNotes;
  StreamController<QList<Invoice>> invoices;
  DateTime clock = pageAt(2025, 3, 5, 10, 15);  // a Wednesday
  QList<DateTime> focusMoves;
  int focusResets = 0;
  std::unique_ptr<CalendarViewModel> page;
};

// ---- start-up, preferences and selection ----

TEST_F(CalendarViewModelTest, FirstStartShowsTheWeekWithAllActiveTherapistsAndSkipsAWeekendDay) {
  clock = pageAt(2025, 3, 8, 10, 15, 30);  // a Saturday
  CalendarViewModel& p = open();
  // The Saturday moves on to Monday the 10th. The time of day is kept but cut to the minute,
  // 10:15:30 becoming 10:15.
  EXPECT_EQ(p.state().selectedDate, pageAt(2025, 3, 10, 10, 15));
  EXPECT_EQ(focusMoves, QList<DateTime>{pageAt(2025, 3, 10, 10, 15)});
  // Therapist 1 is inactive and left out; the others keep the order of the schedules, 3 before 2,
  // and are not sorted by id.
  deliverSchedules({pageScheduleOf(pageTherapist(3)), pageScheduleOf(pageTherapist(1, false)), pageScheduleOf(pageTherapist(2))});
  EXPECT_EQ(p.state().selectedViewMode, CalendarViewMode::week);
  EXPECT_EQ(therapistIds(p.state().therapists), (QList<qint64>{3, 2}));
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{3, 2}));
  EXPECT_TRUE(p.state().toString().startsWith(QStringLiteral("CalendarState(selectedViewMode: CalendarViewMode.week, ")));
}

TEST_F(CalendarViewModelTest, AMeetingAloneInTheSchedulesTellsThePageToBuildItsDaysAgain) {
  CalendarViewModel& p = open();
  deliverThree();
  int told = 0;
  // Connected after the first delivery, so the count covers the delivery with the meetings alone.
  QObject::connect(&p, &CalendarViewModel::changed, [&told] { ++told; });
  const CalendarState before = p.state();

  TherapistMeeting meeting;
  meeting.id = 7;
  meeting.weekday = 1;
  meeting.startTime = TimeOfDay{12, 0};
  meeting.endTime = TimeOfDay{13, 0};
  QList<TherapistWithDetails> withMeeting{pageScheduleOf(pageTherapist(1)), pageScheduleOf(pageTherapist(2)), pageScheduleOf(pageTherapist(3))};
  for (TherapistWithDetails& s : withMeeting) s.meetings = {meeting};
  deliverSchedules(withMeeting);

  // The therapists are the same, so the state is too; the days are not.
  EXPECT_EQ(therapistIds(p.state().therapists), therapistIds(before.therapists));
  EXPECT_EQ(told, 1);
  ASSERT_EQ(p.schedules().size(), 3);
  EXPECT_EQ(p.schedules().front()->meetings.size(), 1);
}

TEST_F(CalendarViewModelTest, StoredSelectionDecidesTheDefault) {
  struct Case {
    const char* what;
    std::optional<QStringList> stored;
    QList<qint64> selected;
  };
  // Stored ids are matched against the listed therapists and come out in the schedules' order, so
  // "3", "1" gives 1, 3. If no id matches, all are selected, as with nothing stored. An empty list
  // means nobody, and one entry that is no number empties the whole selection, even though "2"
  // beside it would match.
  const Case cases[] = {
      {"nothing stored", std::nullopt, {1, 2, 3}},
      {"two stored, in the schedules' order", QStringList{QStringLiteral("3"), QStringLiteral("1")}, {1, 3}},
      {"no stored id matches", QStringList{QStringLiteral("99")}, {1, 2, 3}},
      {"an empty list", QStringList{}, {}},
      {"an entry that is no number", QStringList{QStringLiteral("2"), QStringLiteral("x")}, {}},
  };
  for (const Case& c : cases) {
    if (c.stored)
      prefs.setTextList(CalendarTherapistSelection::kSelectedTherapistIdsKey, *c.stored);
    else
      prefs.remove(CalendarTherapistSelection::kSelectedTherapistIdsKey);
    // The preference is written before the page opens. A new page per case also keeps the
    // selection of the case before from reaching the next one.
    CalendarViewModel& p = reopen();
    deliverThree();
    EXPECT_EQ(therapistIds(p.state().selectedTherapists), c.selected) << c.what;
  }
}

TEST_F(CalendarViewModelTest, ALinkedTherapistSeesTheOwnColumnAndStoresNothing) {
  // Both stored values differ from what the linked therapist must see, therapist 2 and the week,
  // so the test notices if they are applied or overwritten.
  prefs.setTextList(CalendarTherapistSelection::kSelectedTherapistIdsKey, {QStringLiteral("1")});
  prefs.setText(CalendarTherapistSelection::kViewModeKey, QStringLiteral("weeks"));
  asLinkedTherapist(2);
  CalendarViewModel* p = &open();
  deliverThree();
  EXPECT_EQ(therapistIds(p->state().selectedTherapists), (QList<qint64>{2}));
  EXPECT_EQ(p->state().selectedViewMode, CalendarViewMode::week);

  p->showTherapist(pageTherapist(3));
  p->setViewMode(CalendarViewMode::day);
  EXPECT_EQ(prefs.textList(CalendarTherapistSelection::kSelectedTherapistIdsKey), QStringList{QStringLiteral("1")});
  EXPECT_EQ(prefs.text(CalendarTherapistSelection::kViewModeKey), QStringLiteral("weeks"));

  // The day mode survives a new page of the same run …
  p = &reopen();
  EXPECT_EQ(p->state().selectedViewMode, CalendarViewMode::day);
  // … but not a new run.
  page.reset();
  drainPostedEvents();
  // New notifiers stand for a new run of the program. The selection object and the preferences
  // stay the same, so the day mode can only have been kept with the old notifiers.
  notifiers = std::make_shared<CalendarNotifiers>();
  p = &open();
  deliverThree();
  EXPECT_EQ(p->state().selectedViewMode, CalendarViewMode::week);

  // Another person unlocks: the stored choices apply.
  asAccount();
  EXPECT_EQ(p->state().selectedViewMode, CalendarViewMode::weeks);
  EXPECT_EQ(therapistIds(p->state().selectedTherapists), (QList<qint64>{1}));
}

TEST_F(CalendarViewModelTest, NineWeeksShowsTheFirstOfThreeAndDayModeRestoresAll) {
  CalendarViewModel& p = open();
  deliverThree();
  // This mode has room for one therapist, so of the selected 1, 2, 3 the first is shown. The mode
  // itself is stored.
  p.setViewMode(CalendarViewMode::weeks);
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{1}));
  EXPECT_EQ(prefs.text(CalendarTherapistSelection::kViewModeKey), QStringLiteral("weeks"));

  // Showing another therapist replaces the shown one and is not stored.
  p.showTherapist(pageTherapist(3));
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{3}));
  EXPECT_FALSE(prefs.contains(CalendarTherapistSelection::kSelectedTherapistIdsKey));

  // The narrowing to one was only for display; the full selection was kept beside it and comes
  // back here.
  p.setViewMode(CalendarViewMode::day);
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{1, 2, 3}));
  // The therapist chosen last in this mode is remembered: going back shows 3, not the first of the
  // selection as on the first switch.
  p.setViewMode(CalendarViewMode::weeks);
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{3}));
}

TEST_F(CalendarViewModelTest, TheCompactWeekShowsOneTherapistAndTheWideOneAllAgain) {
  CalendarViewModel& p = open();
  deliverThree();
  // Hiding 1 in the wide layout stores 2 and 3. The compact layout then shows the first of these,
  // and the choice of 3 there replaces only what is shown, so the stored pair and the wide
  // selection stay as they were.
  p.hideTherapist(pageTherapist(1));
  p.setCompactLayout(true);
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{2}));
  p.showTherapist(pageTherapist(3));
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{3}));
  EXPECT_EQ(prefs.textList(CalendarTherapistSelection::kSelectedTherapistIdsKey),
            (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
  p.setCompactLayout(false);
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{2, 3}));
}

TEST_F(CalendarViewModelTest, AViewModeIsPublishedOnceAHiddenWeekendFilterNotAtAll) {
  CalendarViewModel& p = open();
  deliverThree();
  offices.add(pageOffice(false));  // the practice shows no weekends: the filter draws nothing
  drainPostedEvents();
  int told = 0;
  QObject::connect(&p, &ui::ViewModelBase::changed, [&] { ++told; });

  // A change of mode can touch several fields of the state, but listeners are to hear of it once,
  // as each signal makes the page draw again.
  p.setViewMode(CalendarViewMode::day);
  EXPECT_EQ(told, 1);
  p.setViewMode(CalendarViewMode::day);  // unchanged
  EXPECT_EQ(told, 1);

  told = 0;
  p.setWeekendFilter(false);
  EXPECT_EQ(told, 0);
  EXPECT_FALSE(p.weekendFilter());  // stored all the same
}

TEST_F(CalendarViewModelTest, HidingWeekendsByTheFilterLeavesASaturdayAndIsStored) {
  CalendarViewModel& p = open();
  offices.add(pageOffice(true));
  drainPostedEvents();
  p.goToDate(pageAt(2025, 3, 8, 9));
  // The selected Saturday is no longer visible, so the selection goes to the following Monday at
  // midnight; the 9:00 it was opened with is dropped.
  p.setWeekendFilter(false);
  EXPECT_EQ(p.state().selectedDate, pageAt(2025, 3, 10));
  EXPECT_EQ(prefs.text(CalendarTherapistSelection::kWeekendFilterKey), QStringLiteral("false"));
  // Read back by the next page.
  CalendarViewModel& next = reopen();
  EXPECT_FALSE(next.weekendFilter());
}

TEST_F(CalendarViewModelTest, ChipsAddInDayModeAndHidingTheLastStoresAnEmptyList) {
  prefs.setTextList(CalendarTherapistSelection::kSelectedTherapistIdsKey, {QStringLiteral("1")});
  CalendarViewModel& p = open();
  deliverThree();
  p.setViewMode(CalendarViewMode::day);
  p.showTherapist(pageTherapist(2));
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{1, 2}));
  EXPECT_EQ(prefs.textList(CalendarTherapistSelection::kSelectedTherapistIdsKey),
            (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  // The selection shrinks from 1, 2 to 2 and then to nothing. The empty list is stored and the key
  // is not removed, because a missing key would select everybody at the next start.
  p.hideTherapist(pageTherapist(1));
  p.hideTherapist(pageTherapist(2));
  EXPECT_TRUE(p.state().selectedTherapists.isEmpty());
  EXPECT_EQ(prefs.textList(CalendarTherapistSelection::kSelectedTherapistIdsKey), QStringList{});

  // Nobody at the next start.
  CalendarViewModel& next = reopen();
  deliverThree();
  EXPECT_TRUE(next.state().selectedTherapists.isEmpty());
}

TEST_F(CalendarViewModelTest, AChipClickReachesHideTherapist) {
  CalendarViewModel& p = open();
  deliverThree();
  // The therapist is copied out of the state, since hiding one replaces the list this element
  // comes from.
  const Therapist second = p.state().therapists[1];
  // The chip is built as selected, so a click has to run the second callback, the one that hides;
  // the selection goes from 1, 2, 3 to 1, 3.
  TherapistFilterChip chip({second, p.state().selectedTherapists.contains(second), [&] { p.showTherapist(second); },
                            [&] { p.hideTherapist(second); }, false});
  // The chip is never shown or laid out, so it gets a size here to make the centre a point inside
  // it.
  chip.resize(chip.sizeHint());
  const QPointF inside(chip.width() / 2.0, chip.height() / 2.0);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, chip.mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&chip, &release);
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{1, 3}));
  EXPECT_EQ(prefs.textList(CalendarTherapistSelection::kSelectedTherapistIdsKey),
            (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
}

TEST_F(CalendarViewModelTest, TheSearchTextFiltersTheEventsOfTheSelectedTherapists) {
  CalendarViewModel& p = open();
  deliverThree();
  p.hideTherapist(pageTherapist(3));
  const DateTime nine = pageAt(2025, 3, 6, 9);
  // Only this appointment gets a patient whose name is spelled with "ö". The search for "boehm"
  // has to find it, so the comparison treats "ö" and "oe" as equal.
  AppointmentWithDetails boehm = *pageAppointment(1, nine, QStringLiteral("planned"), 1);
  auto patient = std::make_shared<Patient>(*boehm.patient);
  patient->lastName = QStringLiteral("Böhm");
  boehm.patient = patient;
  notifiers->calendarEventStore.replaceAll(
      {appointmentEventOf(std::make_shared<const AppointmentWithDetails>(boehm)),
       appointmentEventOf(pageAppointment(2, nine, QStringLiteral("planned"), 2)),
       appointmentEventOf(pageAppointment(3, nine, QStringLiteral("planned"), 3))});
  p.applyCalendarFilter();
  EXPECT_EQ(notifiers->calendarEventStore.eventsOnDay(nine).size(), 2);  // therapist 3 is hidden
  // Typing is enough: the search text reaches the state and the store's filter without another
  // call to apply it.
  p.searchController().setText(QStringLiteral("boehm"));
  EXPECT_EQ(p.state().filterText, QStringLiteral("boehm"));
  const QList<AppointmentEvent> found = notifiers->calendarEventStore.eventsOnDay(nine);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ((*found[0].payload)->appointment->id, 1);
}

// The same selection and search once more (another view mode, the filter
// asked for again) tell no day to rebuild; a new search does, and a filter
// that someone else put in place is replaced.
TEST_F(CalendarViewModelTest, TheSameSelectionAndSearchAgainTellNoDay) {
  CalendarViewModel& p = open();
  deliverThree();
  const DateTime nine = pageAt(2025, 3, 6, 9);
  AppointmentEventStore& store = notifiers->calendarEventStore;
  store.replaceAll({appointmentEventOf(pageAppointment(1, nine, QStringLiteral("planned"), 1)),
                    appointmentEventOf(pageAppointment(2, nine, QStringLiteral("planned"), 2))});
  // Puts the first filter in place before counting starts, so that the calls below really repeat
  // it.
  p.applyCalendarFilter();
  int told = 0;
  // The store outlives this test body while the lambda refers to a local counter; the connection
  // ends with this object, which is destroyed before the counter.
  QObject context;
  QObject::connect(&store.dayNotifier(QDate(2025, 3, 6)), &ui::DayChangeNotifier::changed, &context, [&] { ++told; });
  p.applyCalendarFilter();
  // Neither mode narrows the selection to one therapist, so the filter stays the same through both
  // switches and the day has no reason to rebuild.
  p.setViewMode(CalendarViewMode::day);
  p.setViewMode(CalendarViewMode::week);
  EXPECT_EQ(told, 0);
  p.hideTherapist(pageTherapist(2));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(store.eventsOnDay(nine).size(), 1);
  // An empty filter set from outside shows both appointments again. The page's own selection and
  // search are unchanged, so it has to look at the filter the store holds to see that its own must
  // be set once more.
  store.setFilter({});
  EXPECT_EQ(store.eventsOnDay(nine).size(), 2);
  told = 0;
  p.applyCalendarFilter();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(store.eventsOnDay(nine).size(), 1);
}

TEST_F(CalendarViewModelTest, ADeactivatedTherapistDropsOutOfTheSelection) {
  CalendarViewModel& p = open();
  deliverThree();
  p.hideTherapist(pageTherapist(3));
  // Selected were 1 and 2. Therapist 2 becomes inactive and drops out of both lists, while 3 stays
  // listed but hidden.
  deliverSchedules({pageScheduleOf(pageTherapist(1)), pageScheduleOf(pageTherapist(2, false)), pageScheduleOf(pageTherapist(3))});
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{1}));
  EXPECT_EQ(therapistIds(p.state().therapists), (QList<qint64>{1, 3}));
  // The only selected one leaves: the default (the stored ids) applies.
  deliverSchedules({pageScheduleOf(pageTherapist(1, false)), pageScheduleOf(pageTherapist(2)), pageScheduleOf(pageTherapist(3))});
  EXPECT_EQ(therapistIds(p.state().selectedTherapists), (QList<qint64>{2}));
}

// ---- office, appointments, errors and disposal ----

TEST_F(CalendarViewModelTest, OfficeUpdatesWithTheSameWeekendSwitchOnlyRebuildTheDayLabels) {
  CalendarViewModel& p = open();
  offices.add(pageOffice(true, QStringLiteral("80331")));  // Munich
  drainPostedEvents();
  const CalendarState before = p.state();
  const qsizetype moves = focusMoves.size();
  EXPECT_FALSE(before.dayNotesByDate.contains(QStringLiteral("2025-03-08")));

  offices.add(pageOffice(true, QStringLiteral("10115")));  // Berlin: 8 March is a holiday
  drainPostedEvents();
  // The expected state is the earlier one plus a single label, so comparing the whole state also
  // shows that nothing else changed.
  CalendarState expected = before;
  expected.dayNotesByDate.insert(QStringLiteral("2025-03-08"), QStringLiteral("Internationaler Frauentag"));
  EXPECT_EQ(p.state(), expected);
  // The weekend switch was the same in both offices, so the selected date isn't set again and the
  // focus doesn't move.
  EXPECT_EQ(focusMoves.size(), moves);
}

TEST_F(CalendarViewModelTest, WeekendsSwitchedOffOnASaturdayMoveTheSelectionToMonday) {
  CalendarViewModel& p = open();
  offices.add(pageOffice(true));
  drainPostedEvents();
  p.goToDate(pageAt(2025, 3, 8, 9));
  EXPECT_EQ(p.state().selectedDate, pageAt(2025, 3, 8, 9));
  offices.add(pageOffice(false));
  drainPostedEvents();
  // Saturday the 8th at 9:00 turns into Monday the 10th at midnight, and the focus follows to the
  // same date.
  EXPECT_EQ(p.state().selectedDate, pageAt(2025, 3, 10));
  EXPECT_EQ(focusMoves.last(), pageAt(2025, 3, 10));
}

TEST_F(CalendarViewModelTest, CancelledMapIsReplacedOnlyWhenACompareFieldChanged) {
  open();
  int repaints = 0;
  QObject::connect(page.get(), &ui::ViewModelBase::changed, [&] { ++repaints; });
  const QString cancelled = QStringLiteral("canceledByPatient");
  // The planned appointment stays out of the map. The two cancelled ones are on the same day, so
  // there is one entry, keyed by midnight, with the 8:00 one before the 9:00 one although it was
  // delivered second.
  appointments.add(AppointmentItems({pageAppointment(1, pageAt(2025, 3, 6, 9), cancelled),
                                     pageAppointment(2, pageAt(2025, 3, 6, 8), QStringLiteral("canceledLate")),
                                     pageAppointment(3, pageAt(2025, 3, 6, 10), QStringLiteral("planned"))}));
  drainPostedEvents();
  // Kept as a pointer so that the checks below can tell the very same map from a new one with
  // equal content.
  const auto first = notifiers->cancelledAppointmentsByDay.state();
  ASSERT_EQ(first->size(), 1u);
  const QList<shell::SharedAppointment>& day = first->at(pageAt(2025, 3, 6));
  ASSERT_EQ(day.size(), 2);
  EXPECT_EQ(day[0]->appointment->id, 2);  // by start
  EXPECT_EQ(repaints, 1);

  // New items, but nothing compared changed (only the note).
  appointments.add(AppointmentItems({pageAppointment(1, pageAt(2025, 3, 6, 9), cancelled, 1, QStringLiteral("neu")),
                                     pageAppointment(2, pageAt(2025, 3, 6, 8), QStringLiteral("canceledLate")),
                                     pageAppointment(3, pageAt(2025, 3, 6, 10), QStringLiteral("planned"))}));
  drainPostedEvents();
  EXPECT_EQ(notifiers->cancelledAppointmentsByDay.state(), first);
  EXPECT_EQ(repaints, 1);

  // The late cancellation is gone from the list, which changes the day's entry and so calls for a
  // new map and one more signal.
  appointments.add(AppointmentItems({pageAppointment(1, pageAt(2025, 3, 6, 9), cancelled)}));
  drainPostedEvents();
  EXPECT_NE(notifiers->cancelledAppointmentsByDay.state(), first);
  EXPECT_EQ(repaints, 2);
}

TEST_F(CalendarViewModelTest, AChangeOutsideTheCancelledOnesLeavesTheirMapAlone) {
  open();
  int repaints = 0;
  QObject::connect(page.get(), &ui::ViewModelBase::changed, [&] { ++repaints; });
  const QString cancelled = QStringLiteral("canceledByPatient");
  const AppointmentItems first({pageAppointment(1, pageAt(2025, 3, 6, 9), cancelled),
                                pageAppointment(2, pageAt(2025, 3, 7, 8), QStringLiteral("planned")),
                                pageAppointment(3, pageAt(2025, 3, 6, 10), QStringLiteral("planned"))});
  appointments.add(first);
  drainPostedEvents();
  const auto before = notifiers->cancelledAppointmentsByDay.state();
  ASSERT_EQ(before->size(), 1u);
  EXPECT_EQ(repaints, 1);

  // A planned one moved and another added, as the read models say it.
  const AppointmentItems moved(QList<AppointmentPayload>{first[0], pageAppointment(2, pageAt(2025, 3, 6, 9), QStringLiteral("planned")), first[2],
                                pageAppointment(4, pageAt(2025, 3, 6, 11), QStringLiteral("requested"))},
                               ItemChanges{true, {2}, {4}, {}});
  appointments.add(moved);
  drainPostedEvents();
  EXPECT_EQ(notifiers->cancelledAppointmentsByDay.state(), before);
  EXPECT_EQ(repaints, 1);

  // The cancelled one moved to the next day: a new map, the full pass's.
  const AppointmentItems next(QList<AppointmentPayload>{pageAppointment(1, pageAt(2025, 3, 7, 9), cancelled), moved[1], moved[2], moved[3]},
                              ItemChanges{true, {1}, {}, {}});
  appointments.add(next);
  drainPostedEvents();
  const auto after = notifiers->cancelledAppointmentsByDay.state();
  ASSERT_NE(after, before);
  EXPECT_EQ(repaints, 2);
  // Recomputed from the whole list as the reference: the map built after a named change has to
  // have the same day and the same appointments in it.
  const shell::AppointmentsByDay full = cancelledAppointmentsByDay(next);
  ASSERT_EQ(after->size(), 1u);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_TRUE(after->begin()->first == full.begin()->first);
  EXPECT_EQ(after->begin()->second, full.begin()->second);
}

TEST_F(CalendarViewModelTest, AHeldAppointmentIsReleasedWhenItLeavesOrIsCancelled) {
  struct Case {
    const char* what;
    QList<AppointmentPayload> list;
    bool kept;
  };
  const DateTime start = pageAt(2025, 3, 6, 9);
  AppointmentWithDetails deletedRow = *pageAppointment(1, start, QStringLiteral("planned"));
  deletedRow.appointment.edit().deleted = true;
  // The held appointment is kept only while its id is listed and still planned. A list with other
  // appointments proves that it is gone, but an empty list doesn't, so the last case keeps it.
  const Case cases[] = {
      {"still planned", {pageAppointment(1, start, QStringLiteral("planned"))}, true},
      {"cancelled on another device", {pageAppointment(1, start, QStringLiteral("canceledByOffice"))}, false},
      {"late cancellation", {pageAppointment(1, start, QStringLiteral("canceledLate"))}, false},
      {"soft-deleted", {std::make_shared<const AppointmentWithDetails>(deletedRow)}, false},
      {"no longer listed", {pageAppointment(2, start, QStringLiteral("planned"))}, false},
      {"an empty list says nothing about it", {}, true},
  };
  open();
  for (const Case& c : cases) {
    const AppointmentPayload held = pageAppointment(1, start, QStringLiteral("planned"));
    // Held anew in each round, because the case before may have released it.
    notifiers->heldAppointment.emit(held);
    appointments.add(AppointmentItems(c.list));
    drainPostedEvents();
    EXPECT_EQ(notifiers->heldAppointment.state() != nullptr, c.kept) << c.what;
  }
}

TEST_F(CalendarViewModelTest, OfficeAndInvoiceValuesReachTheCalendarWideNotifiers) {
  CalendarViewModel& p = open();
  Office o = pageOffice(false);
  o.brandColor = QStringLiteral("#336699");
  o.slotLength = 30;
  o.showBreaksAsAbsence = true;
  offices.add(o);
  drainPostedEvents();
  EXPECT_EQ(notifiers->officeBrandColor.state(), QStringLiteral("#336699"));
  EXPECT_EQ(notifiers->officeSlotSettings.state(), SlotSettings::fromOffice(&o));
  EXPECT_EQ(p.state().slotLength, 30);
  EXPECT_TRUE(p.state().showBreaksAsAbsence);
  // Without an office the slot length returns to its default of 60 and the insurance scope is
  // cleared.
  offices.add(std::nullopt);
  drainPostedEvents();
  EXPECT_EQ(p.state().slotLength, 60);
  EXPECT_EQ(notifiers->officeInsuranceScope.state(), std::nullopt);

  int repaints = 0;
  // Connected after the office values, so only changes from the invoices are counted.
  QObject::connect(page.get(), &ui::ViewModelBase::changed, [&] { ++repaints; });
  const auto invoice = [](qint64 prescription, const char* status) {
    Invoice i;
    i.prescriptionId = prescription;
    i.status = QString::fromUtf8(status);
    return i;
  };
  // Issued and paid invoices mark their prescriptions as invoiced, an open one doesn't: of 7, 8
  // and 9 the set keeps 7 and 9.
  invoices.add({invoice(7, "issued"), invoice(8, "open"), invoice(9, "paid")});
  drainPostedEvents();
  EXPECT_EQ(notifiers->invoicedPrescriptionIdsNotifier.state(), (QSet<qint64>{7, 9}));
  EXPECT_EQ(repaints, 1);
  // Another order and one open invoice fewer give the same set, so the page sends no signal.
  invoices.add({invoice(9, "paid"), invoice(7, "issued")});
  drainPostedEvents();
  EXPECT_EQ(repaints, 1);
}

TEST_F(CalendarViewModelTest, StreamErrorsAreLoggedBeforeTheFirstBuildAndToastedAfter) {
  open();
  ::testing::internal::CaptureStderr();
  // The page has no widget yet to show a toast on, so the error goes to the log with the stream's
  // name and its own text.
  dayNotes.addError(std::make_exception_ptr(std::runtime_error("Tabelle fehlt")));
  drainPostedEvents();
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("Kalender-Stream day_notes: Tabelle fehlt"), std::string::npos) << logged;
  EXPECT_TRUE(toasts->texts().isEmpty());

  QWidget screen;
  // From here on the page has a widget. The next error is shown to the user in general words,
  // without the error's own text.
  page->setContext(&screen);
  offices.addError(std::make_exception_ptr(std::runtime_error("weg")));
  drainPostedEvents();
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Kalenderdaten konnten nicht geladen werden.")});
  // The subscription stays open.
  offices.add(pageOffice(false, QStringLiteral("10115")));
  drainPostedEvents();
  EXPECT_EQ(page->officeZip(), QStringLiteral("10115"));
}

TEST_F(CalendarViewModelTest, DisposalClearsOnlyWhatThisPageSetLast) {
  // Held outside the fixture's page member, so that two pages can be open at once and the older
  // one can be closed while the newer one stays.
  auto first = std::make_unique<CalendarViewModel>(sources(), locator);
  drainPostedEvents();
  offices.add(pageOffice(false));
  appointments.add(AppointmentItems({pageAppointment(1, pageAt(2025, 3, 6, 9), QStringLiteral("canceledByOffice"))}));
  drainPostedEvents();
  ASSERT_TRUE(notifiers->officeInsuranceScope.state().has_value());
  ASSERT_FALSE(notifiers->cancelledAppointmentsByDay.state()->empty());

  // A second page takes over the practice values in the same moment.
  page = std::make_unique<CalendarViewModel>(sources(), locator);
  drainPostedEvents();
  Office statutory = pageOffice(false);
  statutory.insuranceScope = QStringLiteral("statutory_only");
  // Sent after the second page has opened, so the insurance scope is no longer only the first
  // page's. No appointments are added after that point, which leaves the map of cancelled ones to
  // the first page.
  offices.add(statutory);
  drainPostedEvents();
  // Closing the first page resets the focus but must not touch what the second one has taken over:
  // it stays the current page and the new scope remains. Only the map of cancelled appointments is
  // emptied, which is checked after draining.
  first.reset();
  EXPECT_EQ(focusResets, 1);
  EXPECT_EQ(notifiers->currentPage, page.get());
  drainPostedEvents();
  EXPECT_EQ(notifiers->officeInsuranceScope.state(), InsuranceScope::statutoryOnly);
  EXPECT_TRUE(notifiers->cancelledAppointmentsByDay.state()->empty());
}

TEST_F(CalendarViewModelTest, TheTodayShortcutSwitchesToTheDayOfToday) {
  CalendarViewModel& p = open();
  p.goToDate(pageAt(2025, 4, 2, 9));
  // The request is a running number; raising it by one gives the notifier a new value each time,
  // even if the shortcut is used twice in a row.
  notifiers->calendarShowTodayRequests.emit(notifiers->calendarShowTodayRequests.state() + 1);
  drainPostedEvents();
  EXPECT_EQ(p.state().selectedViewMode, CalendarViewMode::day);
  // The date comes from the clock with its time of day, 10:15, and not from the day shown before.
  EXPECT_EQ(p.state().selectedDate, pageAt(2025, 3, 5, 10, 15));
}

// ---- navigation ----

TEST(CalendarNavigation, DateArithmetic) {
  // Six months before 31 August would be 31 February. As that month has 28 days in 2025, the three
  // days left over run into March and give the 3rd. The time of day is dropped.
  EXPECT_EQ(dateSixMonthsAgo(pageAt(2025, 8, 31, 14)), pageAt(2025, 3, 3));
  EXPECT_EQ(dateSixMonthsAgo(pageAt(2025, 1, 15, 14)), pageAt(2024, 7, 15));

  struct Step {
    const char* what;
    DateTime from;
    CalendarViewMode mode;
    int direction;
    bool weekends;
    DateTime to;
  };
  // A step lands on midnight of the target day. With weekends hidden a day step passes over
  // Saturday and Sunday in both directions. Nine weeks are 63 calendar days, from 3 March to 5
  // May; counted as 63 times 24 hours, the result would be off by an hour where the clock changes
  // in between, which the check of the hour catches.
  const Step steps[] = {
      {"Friday, weekends hidden", pageAt(2025, 3, 7, 10), CalendarViewMode::day, +1, false, pageAt(2025, 3, 10)},
      {"Friday, weekends shown", pageAt(2025, 3, 7, 10), CalendarViewMode::day, +1, true, pageAt(2025, 3, 8)},
      {"Monday back, weekends hidden", pageAt(2025, 3, 10), CalendarViewMode::day, -1, false, pageAt(2025, 3, 7)},
      {"a week", pageAt(2025, 3, 5, 10), CalendarViewMode::week, -1, false, pageAt(2025, 2, 26)},
      {"nine weeks across the clock change", pageAt(2025, 3, 3, 10), CalendarViewMode::weeks, +1, false, pageAt(2025, 5, 5)},
      {"nine weeks back across it", pageAt(2025, 5, 5), CalendarViewMode::weeks, -1, false, pageAt(2025, 3, 3)},
  };
  for (const Step& s : steps) {
    const DateTime to = stepDate(s.from, s.mode, s.direction, s.weekends);
    EXPECT_EQ(to, s.to) << s.what;
    EXPECT_EQ(to.hour(), 0) << s.what;
  }

  // Starts on the Monday of the given week and includes its last day. The ninth week begins on 28
  // April, and with weekends hidden it ends on Friday, 2 May; the single week with weekends ends
  // on Sunday, 9 March.
  const auto nine = visibleRange(pageAt(2025, 3, 5, 10), CalendarViewMode::weeks, false);
  EXPECT_EQ(nine.first, pageAt(2025, 3, 3));
  EXPECT_EQ(nine.second, pageAt(2025, 5, 2));
  EXPECT_EQ(visibleRange(pageAt(2025, 3, 5), CalendarViewMode::week, true).second, pageAt(2025, 3, 9));
}

TEST(CalendarNavigation, DayLabels) {
  // The note is trimmed before it is joined to the holiday, and one of blanks only counts as no
  // note, so no separator is left hanging. With neither part there is no label at all.
  EXPECT_EQ(composeDayLabel(QStringLiteral("Pfingstmontag"), QStringLiteral("  Team ")),
            QStringLiteral("Pfingstmontag • Team"));
  EXPECT_EQ(composeDayLabel(std::nullopt, QStringLiteral("   ")), std::nullopt);
  EXPECT_EQ(composeDayLabel(QStringLiteral("Pfingstmontag"), QStringLiteral(" ")), QStringLiteral("Pfingstmontag"));
  EXPECT_EQ(composeDayLabel(std::nullopt, QStringLiteral(" Team")), QStringLiteral("Team"));
  EXPECT_EQ(dayNoteKey(pageAt(2025, 6, 9, 23, 30)), QStringLiteral("2025-06-09"));
}

TEST(CalendarNavigation, VisibleHoursFollowWorkingHoursAndAppointments) {
  TherapistWorkingHours hours;
  hours.therapistId = 1;
  // Weekdays count from Monday as 0.
  hours.weekday = 0;
  hours.startTime = {8, 0};
  hours.endTime = {16, 30};
  const TherapistItems schedules = shareEach(QList<TherapistWithDetails>{
      pageScheduleOf(pageTherapist(1), {hours}), pageScheduleOf(pageTherapist(2))});
  AppointmentEventStore store;
  AppointmentWithDetails early = *pageAppointment(1, pageAt(2025, 3, 4, 7, 30), QStringLiteral("planned"));
  early.appointment.edit().end = pageAt(2025, 3, 4, 8, 15);
  store.replaceAll({appointmentEventOf(std::make_shared<const AppointmentWithDetails>(early))});

  // The range is widened to whole hours: the appointment at 7:30 moves the start to 7, the working
  // day's end at 16:30 becomes 17.
  EXPECT_EQ(fitVisibleHours(schedules, {1}, store, pageAt(2025, 3, 5), CalendarViewMode::week), (VisibleHours{7, 17}));
  // Outside the shown day.
  EXPECT_EQ(fitVisibleHours(schedules, {1}, store, pageAt(2025, 3, 6), CalendarViewMode::day), (VisibleHours{8, 17}));
  // Therapist 2 has neither working hours nor appointments, and an empty selection has nobody to
  // look at; both give no range, and the appointment of therapist 1 is ignored.
  EXPECT_EQ(fitVisibleHours(schedules, {2}, store, pageAt(2025, 3, 5), CalendarViewMode::week), std::nullopt);
  EXPECT_EQ(fitVisibleHours(schedules, {}, store, pageAt(2025, 3, 5), CalendarViewMode::week), std::nullopt);
}

TEST_F(CalendarViewModelTest, GoingBeforeSixMonthsAgoStopsThereAndHintsOnce) {
  CalendarViewModel& p = open();
  QWidget screen;
  p.setContext(&screen);
  // The clock stands at 5 March 2025, so the earliest day is 5 September 2024. An earlier target
  // is moved there, in the picker too, and the hint comes up on the first of the two attempts
  // only.
  p.goToDate(pageAt(2024, 8, 5, 9));
  EXPECT_EQ(p.state().selectedDate, pageAt(2024, 9, 5));
  EXPECT_EQ(p.state().selectedDateInPicker, pageAt(2024, 9, 5));
  p.goToDate(pageAt(2024, 7, 1));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Ältere Termine findest du beim Patienten im jeweiligen Rezept.")});
}

TEST_F(CalendarViewModelTest, ALinkedTherapistSeesWeekendsOnlyWithWeekendWorkOrAppointments) {
  CalendarViewModel& p = open();
  offices.add(pageOffice(true));
  asLinkedTherapist(1);
  deliverThree();
  // The filter allows weekends and the office shows them, but this therapist has neither work nor
  // appointments there, so they stay hidden.
  EXPECT_TRUE(p.weekendFilter());
  EXPECT_FALSE(p.weekendsVisible());

  // The appointment is on Saturday of the shown week. The answer changes without draining events,
  // so it is taken from the store as it stands.
  notifiers->calendarEventStore.replaceAll({appointmentEventOf(pageAppointment(5, pageAt(2025, 3, 8, 10), QStringLiteral("planned")))});
  EXPECT_TRUE(p.weekendsVisible());

  TherapistWorkingHours saturday;
  saturday.therapistId = 1;
  // Weekday 5 is Saturday. The store is emptied below, so the working hours alone have to bring
  // the weekend back.
  saturday.weekday = 5;
  saturday.startTime = {9, 0};
  saturday.endTime = {12, 0};
  notifiers->calendarEventStore.replaceAll({});
  EXPECT_FALSE(p.weekendsVisible());
  deliverSchedules({pageScheduleOf(pageTherapist(1), {saturday})});
  EXPECT_TRUE(p.weekendsVisible());
}

TEST_F(CalendarViewModelTest, PagingTheWeekKeepsTheWeekdayAndMovesOnlyTheMiniMonth) {
  CalendarViewModel& p = open();
  QList<DateTime> weekPages;
  QList<DateTime> months;
  p.viewHandles().weekPager = [&](const DateTime& d) { weekPages.append(d); };
  p.viewHandles().monthPager = [&](const DateTime& d) { months.append(d); };
  const qsizetype moves = focusMoves.size();
  // The pager reports the Monday of the new week, but the selected day was a Wednesday, so the
  // selection goes to Wednesday the 12th. The week pager isn't called, as the change came from it.
  p.onPagerPageChanged(pageAt(2025, 3, 10));  // the next week's Monday
  EXPECT_EQ(p.state().selectedDate, pageAt(2025, 3, 12));
  EXPECT_EQ(focusMoves.size(), moves + 1);
  EXPECT_EQ(months, QList<DateTime>{pageAt(2025, 3, 12)});
  EXPECT_TRUE(weekPages.isEmpty());
  p.onPagerPageChanged(pageAt(2025, 3, 10));  // the same day again: nothing
  EXPECT_EQ(focusMoves.size(), moves + 1);

  // A step from the buttons starts outside the pagers, so here the week pager has to be moved
  // along with the mini month, both to the 19th.
  p.stepForward();
  EXPECT_EQ(weekPages, QList<DateTime>{pageAt(2025, 3, 19)});
  EXPECT_EQ(months.last(), pageAt(2025, 3, 19));
}

TEST_F(CalendarViewModelTest, TheSameSchedulesAgainKeepTheTherapistListsOfTheState) {
  CalendarViewModel& p = open();
  deliverThree();
  const CalendarState before = p.state();
  deliverThree();  // read afresh, the same rows
  // Equal rows in a new delivery must not replace the lists: the state still shares its data with
  // the copy taken before, which a mere comparison of the content wouldn't show.
  EXPECT_TRUE(p.state().therapists.isSharedWith(before.therapists));
  EXPECT_TRUE(p.state().selectedTherapists.isSharedWith(before.selectedTherapists));
  EXPECT_EQ(p.state(), before);
  // With a therapist missing the lists do differ, so the state takes the new ones.
  deliverSchedules({pageScheduleOf(pageTherapist(1)), pageScheduleOf(pageTherapist(2))});
  EXPECT_EQ(therapistIds(p.state().therapists), (QList<qint64>{1, 2}));
  EXPECT_FALSE(p.state() == before);
}

}  // namespace
}  // namespace tolvane
