/*
 * Follows the day plan from its layout rules to the printed PDF, then the day note and the bulk
 * status of a day. The first tests call free functions on hand-made rows of 14.12.2026. The
 * printing tests click the day header's menu on a real CalendarViewModel, whose print step is
 * replaced by one that records the PDF and can be held open. The last tests use CalendarWritesTest
 * and compare the local rows, the backend's rows and the toasts. Work runs through coroutines and
 * streams, so results are checked after drainPostedEvents, await or runUntil.
 */
#include "CalendarWritesFixture.h"
#include "calendar/CalendarDayPlan.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarTherapistSelection.h"
#include "calendar/DayPlanColumns.h"
#include "calendar/DayPlanPdfService.h"
#include "calendar/views/CalendarDayActions.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "db/TableDaos.h"

#include <QPromise>
#include "access/OneTimeHints.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/TextController.h"

#include "ui/tests/support/RecordingToasts.h"
#include "calendar_fixture.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>
#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QWidget>

namespace tolvane {
namespace {

using documents::DayPlanEntry;
using documents::DayPlanSpan;
using tolvane::testing::drainPostedEvents;

// Joins the text of the pages without a separator. The buffer is declared before the document
// because the document reads from it and must be destroyed first. A PDF that cannot be loaded has
// no pages and gives an empty text, so a later indexOf returns -1.
QString pdfText(const QByteArray& pdf) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  QString text;
  for (int i = 0; i < document.pageCount(); ++i) text += document.getAllText(i).text();
  return text;
}

DateTime at(int h, int m, int day = 14) { return DateTime::local(2026, 12, day, h, m); }  // 14.12.2026 is a Monday

Therapist therapist(qint64 id, const QString& first = QStringLiteral("Eva"), const QString& last = QStringLiteral("Berg")) {
  Therapist t;
  t.id = id;
  t.firstName = first;
  t.lastName = last;
  // The colour follows the id, so therapist 1 gets colour 1, whose two shades the column test
  // expects.
  t.color = id;
  t.active = true;
  return t;
}

// The spaces around the patient's names are deliberate: the titles built from them must come out
// trimmed. The therapist is named Eva Berg whatever the id, so tests that tell therapists apart by
// name have to set their own.
AppointmentWithDetails item(qint64 id, DateTime start, DateTime end, qint64 therapistId = 1) {
  AppointmentWithDetails d;
  d.appointment.edit().id = id;
  d.appointment.edit().start = start;
  d.appointment.edit().end = end;
  d.appointment.edit().therapistId = therapistId;
  d.appointment.edit().patientId = 4;
  d.therapist = std::make_shared<const Therapist>(therapist(therapistId));
  Patient p;
  p.id = 4;
  p.firstName = QStringLiteral(" Anna ");
  p.lastName = QStringLiteral("Muster ");
  d.patient = std::make_shared<const Patient>(p);
  return d;
}

// Start and end are minutes since midnight, so 480 is 08:00.
DayPlanEntry spanEntry(int start, int end) {
  DayPlanEntry e;
  e.span = {start, end};
  return e;
}

TEST(DayPlanLanes, OverlappingEntriesShareTheColumnInStartOrder) {
  struct Case {
    const char* name;
    QList<DayPlanSpan> spans;
    QList<std::pair<int, int>> lanes;  // lane, count
  };
  // A group lasts until the latest end among its entries, and an entry starting exactly then opens
  // a new one. In the first case 555 lies before 570, so the third entry joins the group. It gets
  // lane 2 although lane 0 has been free since 540: lanes are not reused inside a group. The same
  // holds for 600 to 620 beside the long entry.
  const QList<Case> cases{
      {"a group of three", {{480, 540}, {510, 570}, {555, 600}}, {{0, 3}, {1, 3}, {2, 3}}},
      {"one starting at the group's end", {{480, 540}, {510, 570}, {570, 600}}, {{0, 2}, {1, 2}, {0, 1}}},
      {"apart", {{480, 510}, {510, 540}}, {{0, 1}, {0, 1}}},
      {"one long, two inside", {{480, 720}, {500, 520}, {600, 620}}, {{0, 3}, {1, 3}, {2, 3}}},
      {"alone", {{480, 540}}, {{0, 1}}},
  };
  for (const Case& c : cases) {
    QList<DayPlanEntry> entries;
    for (const DayPlanSpan& s : c.spans) entries.append(spanEntry(s.start, s.end));
    const QList<DayPlanEntry> laned = assignDayPlanLanes(entries);
    QList<std::pair<int, int>> got;
    // The count is the size of the whole group, so its entries all get the same column width even
    // where fewer of them overlap.
    for (const DayPlanEntry& e : laned) got.append({e.lane, e.laneCount});
    EXPECT_EQ(got, c.lanes) << c.name;
  }
}

TEST(DayPlanEntries, PatientsAndBlockedTimesGetTheirTexts) {
  AppointmentWithDetails a = item(1, at(9, 0), at(9, 45));
  Treatment kg;
  kg.name = QStringLiteral("Krankengymnastik");
  kg.shortName = QStringLiteral(" KG ");
  Treatment mt;
  mt.name = QStringLiteral(" Manuelle Therapie ");
  // Three ways to name a treatment: the trimmed short name wins, the trimmed full name stands in
  // for a missing short one, and a treatment with neither is left out without leaving a comma
  // behind.
  a.treatments = {kg, mt, Treatment{}};
  a.appointment.edit().homeVisit = true;
  Room room;
  room.name = QStringLiteral(" Raum 2 ");
  a.room = room;
  const DayPlanEntry e = dayPlanEntryOf(a, at(12, 0));
  EXPECT_EQ(e.kind, DayPlanEntryKind::appointment);
  EXPECT_EQ(e.span, (DayPlanSpan{540, 585}));
  EXPECT_EQ(e.timeText, QString::fromUtf8("09:00 – 09:45"));
  EXPECT_EQ(e.title, QStringLiteral("Anna Muster"));
  EXPECT_EQ(e.shortTitle, QStringLiteral("A. Muster"));
  EXPECT_EQ(e.treatments, QStringLiteral("KG, Manuelle Therapie"));
  EXPECT_EQ(e.room, QStringLiteral("Raum 2"));
  // The appointment ended at 09:45 and the second argument, the current time, is 12:00. The
  // blocker below starts at 23:00 and is therefore not past.
  EXPECT_TRUE(e.past);
  EXPECT_TRUE(e.homeVisit);
  EXPECT_FALSE(e.statusText.isEmpty());

  AppointmentWithDetails late = item(2, at(23, 0), at(0, 30, 15));
  late.appointment.edit().blocker = true;
  const DayPlanEntry blocked = dayPlanEntryOf(late, at(12, 0));
  EXPECT_EQ(blocked.kind, DayPlanEntryKind::blocker);
  // 23:00 is minute 1380. The end at 00:30 would be minute 30 and lie before the start, so the
  // span is cut at 1440, the end of the plan's day.
  EXPECT_EQ(blocked.span, (DayPlanSpan{1380, 1440}));  // ends on the next day
  EXPECT_EQ(blocked.title, QStringLiteral("Freier Termin"));
  EXPECT_EQ(blocked.shortTitle, QStringLiteral("Frei"));
  EXPECT_TRUE(blocked.statusText.isEmpty());
  EXPECT_FALSE(blocked.past);
  // A note is trimmed and appended to the long title, but replaces the short one entirely.
  late.appointment.edit().note = QStringLiteral(" Teamrunde ");
  EXPECT_EQ(dayPlanEntryOf(late, at(12, 0)).title, QString::fromUtf8("Freier Termin · Teamrunde"));
  EXPECT_EQ(dayPlanEntryOf(late, at(12, 0)).shortTitle, QStringLiteral("Teamrunde"));

  // The first name is cut to its initial when there is a last name to follow it. With one of the
  // two missing, the other is given in full and without a stray point or space.
  EXPECT_EQ(therapistShortName(therapist(1, QStringLiteral(" Eva "), QStringLiteral(" Berg"))), QStringLiteral("E. Berg"));
  EXPECT_EQ(therapistShortName(therapist(1, QString(), QStringLiteral("Berg"))), QStringLiteral("Berg"));
  EXPECT_EQ(therapistShortName(therapist(1, QStringLiteral("Eva"), QString())), QStringLiteral("Eva"));
}

// Weekday 0 is Monday, which is why these hours apply to the plan's date. Each schedule gets one
// window of full hours.
TherapistWithDetails workingMonday(qint64 id, int fromHour, int toHour) {
  TherapistWithDetails s;
  s.therapist = therapist(id);
  TherapistWorkingHours h;
  h.id = id * 10;
  h.therapistId = id;
  h.weekday = 0;
  h.startTime = {fromHour, 0};
  h.endTime = {toHour, 0};
  s.workingHours = {h};
  return s;
}

TEST(DayPlanColumnsOfTheCalendar, AbsencesAreCutToTheWorkingTimeAndCancelledAppointmentsLeft) {
  TherapistWithDetails eva = workingMonday(1, 10, 16);
  TherapistAbsence absence;
  absence.id = 5;
  absence.therapistId = 1;
  // The absence begins two hours before the working time of 10 to 16. Cut to it, 8 to 12 becomes
  // 600 to 720, and 720 to 960 is left as the free window.
  absence.startDate = at(8, 0);
  absence.endDate = at(12, 0);
  absence.status = QStringLiteral("approved");
  eva.absences = {absence};
  AppointmentWithDetails cancelled = item(3, at(13, 0), at(13, 30));
  cancelled.appointment.edit().status = QStringLiteral("canceledByPatient");
  AppointmentWithDetails deleted = item(4, at(14, 0), at(14, 30));
  deleted.appointment.edit().deleted = true;
  // The rows are out of order on purpose, 15:00 before 12:30, so that the sorting by start is
  // really tested. Row 9 belongs to therapist 2 and must not appear in the first column.
  const QList<AppointmentWithDetails> day{item(2, at(15, 0), at(15, 30)), item(1, at(12, 30), at(13, 0)), cancelled,
                                          deleted, item(9, at(12, 0), at(12, 30), 2)};

  const QList<documents::DayPlanColumn> columns =
      buildDayPlanColumns(day, at(0, 0), at(7, 0), SchedulingMode::fixed, {eva, workingMonday(2, 8, 12)});
  ASSERT_EQ(columns.size(), 2);
  const documents::DayPlanColumn& first = columns[0];
  EXPECT_EQ(first.name, QStringLiteral("Eva Berg"));
  EXPECT_EQ(first.freeWindows, (QList<DayPlanSpan>{{720, 960}}));
  ASSERT_EQ(first.absences.size(), 1);
  EXPECT_EQ(first.absences[0].span, (DayPlanSpan{600, 720}));
  EXPECT_EQ(first.absences[0].label, QStringLiteral("Abwesend"));
  // The time in the subtitle is the start of the free window, 720 or 12:00, not the start of the
  // working hours at 10:00.
  EXPECT_EQ(documents::dayPlanColumnSubtitle(first), QString::fromUtf8("ab 12:00 · Abwesend"));
  ASSERT_EQ(first.entries.size(), 2);  // by start, without the cancelled and the deleted one
  EXPECT_EQ(first.entries[0].span.start, 750);
  EXPECT_EQ(first.entries[1].span.start, 900);
  EXPECT_EQ(first.lightColor, QColor(0x00, 0x72, 0x83));  // colour 1
  EXPECT_EQ(first.darkColor, QColor(0x00, 0x5B, 0x69));
  // Therapist 2 works from 8 to 12 and this appointment starts at 12:00: an entry outside the
  // working time is kept.
  EXPECT_EQ(columns[1].entries.size(), 1);
}

TEST(DayPlanMeetings, EachMeetingOfTheWeekdayOnceWhenItExistedByThen) {
  // Takes the times as minutes and splits them into hour and minute, so 810 becomes 13:30.
  const auto meeting = [](qint64 id, qint64 weekday, int from, int to, DateTime created, const QString& title = {}) {
    TherapistMeeting m;
    m.id = id;
    m.weekday = weekday;
    m.startTime = {from / 60, from % 60};
    m.endTime = {to / 60, to % 60};
    m.createdAt = created;
    m.title = title;
    return m;
  };
  TherapistMeeting deleted = meeting(4, 0, 600, 630, at(8, 0, 1));
  deleted.deleted = true;
  TherapistWithDetails a = workingMonday(1, 8, 16), b = workingMonday(2, 8, 16);
  // Meetings 1, 2 and 7 remain. 3 falls on a Tuesday, 4 is deleted, 5 was created a day after the
  // plan's date and 6 has no length. 7 was created at 09:00 on the day itself, later than the
  // midnight passed in, and still counts.
  a.meetings = {meeting(1, 0, 780, 810, at(8, 0, 1), QStringLiteral(" Team ")), meeting(2, 0, 540, 570, at(8, 0, 1)),
                meeting(3, 1, 540, 570, at(8, 0, 1)), deleted, meeting(5, 0, 600, 630, at(8, 0, 15)),
                meeting(6, 0, 700, 700, at(8, 0, 1)), meeting(7, 0, 720, 750, at(9, 0, 14))};
  b.meetings = a.meetings;  // every schedule lists every meeting of the practice
  const QList<documents::DayPlanLabelledSpan> shown = collectDayPlanMeetings(at(0, 0), {a, b});
  // The result is ordered by start, not by id or list position, and a meeting without a title is
  // labelled "Meeting".
  EXPECT_EQ(shown, (QList<documents::DayPlanLabelledSpan>{{{540, 570}, QStringLiteral("Meeting")},
                                                           {{720, 750}, QStringLiteral("Meeting")},
                                                           {{780, 810}, QStringLiteral("Team")}}));
}

// ---- the page's print action

class DayPlanPrinting : public ::testing::Test {
 protected:
  // The lambdas capture the fixture and read office, holdPrint and result when a print runs, so a
  // test may change these after SetUp. The service has to be registered before the menu is built,
  // since the print entry depends on it.
  void SetUp() override {
    locator.registerSingleton<ui::ToastService>(toasts);
    DayPlanPdfService::Sources s;
    s.currentOffice = [this]() -> std::optional<Office> { return office; };
    s.now = [] { return at(7, 30); };
    // The captured pointer lives in the lambda object and not in the coroutine's frame, so that
    // object has to outlive a print that is waiting: result is read after the wait.
    s.printPdf = ownedCoroutine([this](QPointer<QWidget>, QByteArray pdf, QString name) -> QCoro::Task<documents::PrintResult> {
      // Recorded before the wait, so that a test can count a print that is still running.
      printed.append({pdf, name});
      if (holdPrint) co_await qCoro(&gate, &ui::TextController::changed);
      co_return result;
    });
    locator.registerSingleton<DayPlanPdfService>(std::make_shared<DayPlanPdfService>(s));
  }
  // The page goes first, then the events it may have left behind are delivered while the locator
  // and the notifiers still exist. The last line resets the notifiers object itself, not the
  // pointer to it.
  void TearDown() override {
    page.reset();
    drainPostedEvents();
    notifiers->reset();
  }

  // The page has to exist and its events have to be drained before the schedules are added: unlike
  // accessStream, their controller is not created with Replay::Latest. Appointments go straight
  // into the event store.
  CalendarViewModel& open() {
    CalendarViewModel::Sources s = calendartest::screenSources(accessStream.stream(), schedules.stream(),
                                                          [] { return at(7, 30); }, notifiers, selection);
    page = std::make_unique<CalendarViewModel>(s, locator);
    page->setContext(&screen);
    drainPostedEvents();
    TherapistWithDetails one = workingMonday(1, 8, 16), two = workingMonday(2, 8, 16), three = workingMonday(3, 8, 16);
    one.therapist = therapist(1, QStringLiteral("Anna"), QStringLiteral("Eins"));
    two.therapist = therapist(2, QStringLiteral("Bernd"), QStringLiteral("Zwei"));
    three.therapist = therapist(3, QStringLiteral("Clara"), QStringLiteral("Drei"));
    // Added as 3, 1, 2 so that a plan printed in order of ids proves a sort.
    schedules.add(TherapistItems(shareEach(QList<TherapistWithDetails>{three, one, two})));
    drainPostedEvents();
    QList<AppointmentEvent> events;
    // Therapist 2 has no appointment and is still expected as a column.
    for (const AppointmentWithDetails& a : {item(1, at(9, 0), at(9, 30), 1), item(2, at(10, 0), at(10, 30), 3)})
      events.append(appointmentEventOf(std::make_shared<const AppointmentWithDetails>(a)));
    notifiers->calendarEventStore.replaceAll(events);
    return *page;
  }

  // The day header's menu entry, as a click on it runs it.
  void clickPrintDayPlan() {
    const CalendarDayActions actions = calendarDayActions(*page, &screen);
    DayHeader header = wireDayHeader(actions, at(0, 0), std::nullopt);
    // A failed ASSERT leaves this helper but not the calling test. The click just starts the
    // print, so callers drain the posted events before they look at the outcome.
    ASSERT_TRUE(header.onPrintDayPlan) << "no menu entry";
    runDayMenuAction(header, DayMenuAction::printDayPlan);
  }

  ServiceLocator locator;
  std::shared_ptr<tolvane::testing::RecordingToasts> toasts = std::make_shared<tolvane::testing::RecordingToasts>();
  // The order of these members matters: prefs takes its file from dir, and selection is built from
  // prefs.
  QTemporaryDir dir;
  shell::PreferenceStore prefs{dir.filePath(QStringLiteral("prefs.ini"))};
  std::shared_ptr<CalendarTherapistSelection> selection = std::make_shared<CalendarTherapistSelection>(prefs);
  std::shared_ptr<CalendarNotifiers> notifiers = std::make_shared<CalendarNotifiers>();
  StreamController<access::ActiveAccess> accessStream{Replay::Latest};
  StreamController<TherapistItems> schedules;
  QWidget screen;
  std::unique_ptr<CalendarViewModel> page;
  std::optional<Office> office = Office{};
  QList<std::pair<QByteArray, QString>> printed;
  bool holdPrint = false;
  ui::TextController gate;
  documents::PrintResult result = documents::PrintResult::printed;
};

TEST_F(DayPlanPrinting, ASecondClickWhileTheFirstPrintRunsDoesNothing) {
  open();
  holdPrint = true;
  clickPrintDayPlan();
  drainPostedEvents();
  ASSERT_EQ(printed.size(), 1);
  // The first print is waiting at the gate, which keeps the flag set. The second click is
  // therefore dropped, not queued: the count stays at 1 even after the gate opens.
  EXPECT_TRUE(page->dayPlan().isPrintingDayPlan());
  clickPrintDayPlan();
  drainPostedEvents();
  EXPECT_EQ(printed.size(), 1);
  gate.setText(QStringLiteral("weiter"));
  drainPostedEvents();
  EXPECT_FALSE(page->dayPlan().isPrintingDayPlan());
  EXPECT_EQ(printed[0].second, QStringLiteral("Tagesplan_14-12-2026.pdf"));
  EXPECT_TRUE(toasts->texts().isEmpty());
  // holdPrint is still true, so this print stops at the gate as well. It is counted all the same
  // because the recording comes before the wait.
  clickPrintDayPlan();  // once done, the next one prints again
  drainPostedEvents();
  EXPECT_EQ(printed.size(), 2);
}

// The print dialog may outlast the calendar (the user leaves the page): its
// end then resets nothing of the gone calendar and tells nobody.
TEST_F(DayPlanPrinting, TheCalendarMayGoWhileItsDayPlanPrints) {
  open();
  holdPrint = true;
  clickPrintDayPlan();
  drainPostedEvents();
  ASSERT_EQ(printed.size(), 1);
  // The gate, the locator and the print service belong to the fixture, so the waiting print can
  // still run to its end after the page is destroyed.
  page.reset();
  gate.setText(QStringLiteral("weiter"));
  drainPostedEvents();
  EXPECT_TRUE(toasts->texts().isEmpty());
}

TEST_F(DayPlanPrinting, AllTherapistsAreColumnsByIdWhenNoneIsChosen) {
  open();
  // The view shows a week, yet the plan covers one day: the date comes from the header that is
  // clicked, not from the view mode.
  page->setViewMode(CalendarViewMode::week);
  clickPrintDayPlan();
  drainPostedEvents();
  ASSERT_EQ(printed.size(), 1);
  const QString text = pdfText(printed[0].first);
  const qsizetype one = text.indexOf(QStringLiteral("Anna Eins")), two = text.indexOf(QStringLiteral("Bernd Zwei")),
                  three = text.indexOf(QStringLiteral("Clara Drei"));
  // Checking the first name is enough. A missing second or third name has index -1 and fails one
  // of the two comparisons below.
  ASSERT_GE(one, 0) << text.toStdString();
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
}

TEST_F(DayPlanPrinting, FailuresEndInTheirToastAndClearTheFlag) {
  struct Case {
    const char* name;
    bool practice;
    documents::PrintResult result;
    QStringList toasts;
  };
  // A missing practice and an unreadable PDF share one toast. In the first row the print result is
  // "printed", so its toast can come from the missing office alone. Cancelling and saving instead
  // are choices of the user and stay silent.
  const QList<Case> cases{
      {"no practice", false, documents::PrintResult::printed, {QStringLiteral("Tagesplan konnte nicht erstellt werden.")}},
      {"no pdf", true, documents::PrintResult::unreadable, {QStringLiteral("Tagesplan konnte nicht erstellt werden.")}},
      {"printer failed", true, documents::PrintResult::failed, {QStringLiteral("Drucken des Tagesplans fehlgeschlagen.")}},
      {"cancelled", true, documents::PrintResult::cancelled, {}},
      {"saved instead", true, documents::PrintResult::savedInstead, {}},
  };
  open();
  // One page serves all the rows. The flag has to be cleared at the end of each, or the next click
  // would be dropped and its row would see no toast.
  for (const Case& c : cases) {
    toasts->shown.clear();
    office = c.practice ? std::optional<Office>(Office{}) : std::nullopt;
    result = c.result;
    clickPrintDayPlan();
    drainPostedEvents();
    EXPECT_EQ(toasts->texts(), c.toasts) << c.name;
    EXPECT_FALSE(page->dayPlan().isPrintingDayPlan()) << c.name;
  }
}

TEST(DayPlanMenu, OfferedOnlyWithThePrintService) {
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<tolvane::testing::RecordingToasts>());
  QTemporaryDir dir;
  shell::PreferenceStore prefs{dir.filePath(QStringLiteral("prefs.ini"))};
  auto notifiers = std::make_shared<CalendarNotifiers>();
  StreamController<access::ActiveAccess> access;
  StreamController<TherapistItems> schedules;
  {
    // The inner block destroys the page and its widget before the events are drained and the
    // notifiers reset, the same order as in TearDown above.
    CalendarViewModel page(calendartest::screenSources(access.stream(), schedules.stream(), [] { return at(7, 30); }, notifiers,
                                                  std::make_shared<CalendarTherapistSelection>(prefs)),
                      locator);
    QWidget screen;
    EXPECT_FALSE(calendarDayActions(page, &screen).printDayPlan);
  }
  drainPostedEvents();
  notifiers->reset();
}

// ---- the day note and the day's bulk status, against the local backend

using calendartest::CalendarWritesTest;
using testing::await;
using testing::runUntil;

// ---- day notes ----

TEST_F(CalendarWritesTest, ADayNoteIsSavedUpdatedAndDeleted) {
  // at() is the fixture's own here and takes the hour first. Its day is 5 March 2025, as the key
  // further down shows.
  const DateTime day = at(15);
  // Reads the backend anew on each call. Rows flagged as deleted are skipped, a row without the
  // flag counts as live, and the fields are decrypted before they are parsed.
  auto noteRows = [&] {
    QList<CalendarDayNote> live;
    for (const Json& r : backendRows("calendar_day_note"))
      if (!r.value("deleted", false))
        live.append(CalendarDayNote::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("calendar_day_note"), r)));
    return live;
  };
  // A blank note on a day without one does nothing.
  await(page->dayPlan().saveDayNote(day, QStringLiteral("   ")));
  EXPECT_TRUE(toasts->texts().isEmpty());
  EXPECT_TRUE(noteRows().isEmpty());

  await(page->dayPlan().saveDayNote(day, QStringLiteral(" Team-Meeting ")));
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Tagesnotiz gespeichert."));
  ASSERT_EQ(noteRows().size(), 1);
  EXPECT_EQ(noteRows().first().note, QStringLiteral("Team-Meeting"));
  // The page's map follows the save with a delay, so the test waits for the key before it reads
  // the id.
  ASSERT_TRUE(runUntil([&] { return page->dayNotesByKey().contains(QStringLiteral("2025-03-05")); }));
  const qint64 id = *page->dayNotesByKey().value(QStringLiteral("2025-03-05")).id;

  await(page->dayPlan().saveDayNote(day, QStringLiteral("Team-Meeting um 13 Uhr")));
  // Still one row and the same id: a second save on a day changes its note instead of adding
  // another.
  ASSERT_EQ(noteRows().size(), 1);
  EXPECT_EQ(noteRows().first().id, id);
  EXPECT_EQ(noteRows().first().note, QStringLiteral("Team-Meeting um 13 Uhr"));
  EXPECT_EQ(locator.get<db::CalendarDayNoteDao>()->findAll().value(0).note, QStringLiteral("Team-Meeting um 13 Uhr"));

  // With a note in place, an empty text deletes it; the blank text at the start had nothing to
  // delete and so raised no toast.
  await(page->dayPlan().saveDayNote(day, QString()));
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Tagesnotiz gelöscht."));
  EXPECT_TRUE(noteRows().isEmpty());
  EXPECT_TRUE(locator.get<db::CalendarDayNoteDao>()->findAll().isEmpty());
}

// ---- the day's bulk status ----

TEST_F(CalendarWritesTest, TheBulkStatusRevertsOnlyTheRowTheBackendRefused) {
  const Appointment first = stored(at(8), QStringLiteral("planned"));
  const Appointment second = stored(at(9), QStringLiteral("planned"));
  const Appointment lost = stored(at(10), QStringLiteral("planned"));
  const Appointment later = stored(at(13), QStringLiteral("planned"));  // not yet over
  // This row stays planned and is counted in neither toast, although it lies between two that are
  // treated differently.
  const Appointment slot = stored(at(11), QStringLiteral("planned"), 30, true);
  // The backend no longer shows one row to this practice: its update finds none.
  const backend::PracticeAccount other =
      fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // Changed directly in the backend, so the local copy still shows the row as planned and the bulk
  // action tries it. The refused update then has to put the local status back.
  Json moved = Json::object();
  moved["office_id"] = other.officeId;
  moved["patient_id"] = nullptr;
  moved["therapist_id"] = nullptr;
  fx.backend().updateRow("appointment", *lost.id, moved);
  ASSERT_EQ(page->state().selectedTherapists.size(), 1);
  // Raised by hand so that the check below can show that marking the day takes the offer away.
  notifiers->bulkCompletionOfferDay.emit(QDate(2025, 3, 5));

  await(page->dayPlan().markDayCompleted(at(0)));
  EXPECT_EQ(notifiers->bulkCompletionOfferDay.state(), std::nullopt);
  // Both toasts appear, success first: 8:00 and 9:00 make the two, the moved row at 10:00 the one.
  // The later row is left out of both counts.
  EXPECT_EQ(toasts->texts(), (QStringList{QStringLiteral("2 Termine als stattgefunden markiert."),
                                        QStringLiteral("1 Termin konnte nicht aktualisiert werden.")}));
  EXPECT_EQ(local(*first.id).status, QStringLiteral("completed"));
  EXPECT_EQ(local(*second.id).status, QStringLiteral("completed"));
  EXPECT_EQ(local(*lost.id).status, QStringLiteral("planned"));
  EXPECT_EQ(local(*later.id).status, QStringLiteral("planned"));
  EXPECT_EQ(local(*slot.id).status, QStringLiteral("planned"));
  EXPECT_EQ(backendStatus(*first.id), QStringLiteral("completed"));
  EXPECT_TRUE(idle());

  toasts->shown.clear();
  // With the clock set back to 9:30, the rows still planned at 10:00, 11:00 and 13:00 lie ahead
  // and the other two are completed, so nothing is left to mark.
  clock = at(9, 30);
  await(page->dayPlan().markDayCompleted(at(0)));
  EXPECT_EQ(toasts->texts(), QStringList{QStringLiteral("Keine geplanten Termine an diesem Tag.")});
}

TEST_F(CalendarWritesTest, TheBulkStatusCountsTheDayHeadersHintAsSeen) {
  // A new folder means an empty preference store, so the hint starts out as unseen.
  QTemporaryDir prefsDir;
  auto prefs = std::make_shared<shell::PreferenceStore>(prefsDir.filePath(QStringLiteral("prefs.ini")));
  locator.registerSingleton<shell::PreferenceStore>(prefs);
  stored(at(8), QStringLiteral("planned"));
  const auto hints = access::oneTimeHintsOf(locator);
  ASSERT_TRUE(hints);
  EXPECT_FALSE(hints->wasSeen(QStringLiteral("day_head_bulk_status")));
  // Called without going through the day header: the action itself records the hint.
  await(page->dayPlan().markDayCompleted(at(0)));
  EXPECT_TRUE(hints->wasSeen(QStringLiteral("day_head_bulk_status")));
}

// The calendar's grid is built with the practice's schedules and office row
// from its first frame: the first calendar takes what the start read ahead
// (once), a later one reads them from the local file.
TEST_F(CalendarWritesTest, TheCalendarsSourcesBringTheSchedulesAndTheOfficeBeforeTheirStreams) {
  if (!locator.isRegistered<CalendarNotifiers>()) locator.registerSingleton<CalendarNotifiers>(notifiers);
  // As the program's start registers its local file.
  if (!locator.isRegistered<db::AppDatabase>()) locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](db::AppDatabase*) {}));
  const auto names = [](const TherapistItems& items) {
    QStringList out;
    for (const auto& item : items) out << item->therapist.firstName;
    return out;
  };
  // Read ahead before "Tina" was written: the first calendar shows what the
  // start read, the streams bring the rest.
  QPromise<FirstGridSettings> read;
  // The promise is started, filled and finished before its future is handed over, so the value is
  // there when the sources ask for it.
  read.start();
  FirstGridSettings early;
  // Just the office is filled in. The empty list of schedules is what tells this value apart from
  // the local file, which already has Tina.
  early.offices.offices = {db::officeDao(*database).findAll().front()};
  read.addResult(early);
  read.finish();
  locator.registerSingleton<FirstGridSettingsAhead>(std::make_shared<FirstGridSettingsAhead>(read.future()));

  const CalendarViewModel::Sources first = CalendarViewModel::sourcesFrom(locator);
  ASSERT_TRUE(first.firstSchedules && first.firstOffice);
  EXPECT_TRUE(first.firstSchedules->isEmpty());
  // Two layers are checked: that an office value was supplied at all, and that it holds an office.
  ASSERT_TRUE(first.firstOffice->has_value());
  EXPECT_EQ((*first.firstOffice)->id, office());

  // The order of the two calls matters: the one above used up the value read ahead, so this one
  // finds Tina in the local file.
  const CalendarViewModel::Sources later = CalendarViewModel::sourcesFrom(locator);
  ASSERT_TRUE(later.firstSchedules && later.firstOffice);
  EXPECT_EQ(names(*later.firstSchedules), QStringList{QStringLiteral("Tina")});
  ASSERT_TRUE(later.firstOffice->has_value());
  EXPECT_EQ((*later.firstOffice)->id, office());
}

}  // namespace
}  // namespace tolvane
