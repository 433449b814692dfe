// The list of all coming appointments and its CSV file, and the waitlist
// screen's order, statuses and texts.
#include "planning/list/AllAppointmentsPage.h"
#include "planning/list/AppointmentListRules.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarQuickView.h"
#include "core/CsvGuard.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"
#include "planning/waitlist/WaitlistRules.h"
#include "daylist/AppointmentListView.h"
#include "daylist/DayHeaderWidget.h"
#include "shell/routing/RouteObject.h"

#include "../../data/tests/ReadModelRows.h"
#include "PlanningToasts.h"

#include "core/tests/TaskWait.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Monday 3 February 2025, 10:00.
DateTime listsAt(int day, int hour, int minute = 0) { return DateTime::local(2025, 2, day, hour, minute); }
// Each list, memo and export call below gets a clock passed in, mostly this one, so "running",
// "ended" and "coming" are judged against 10:00 on the 3rd. Moving it changes the expected ids in
// most of the tests.
DateTime nowAt() { return listsAt(3, 10); }

// Builds a planned appointment of Eva and therapist 1, so tests spell out just what they vary. The
// id is always set, which listedIds relies on when it dereferences it.
AppointmentWithDetails listedAppointment(qint64 id, DateTime start, int minutes, const char* patientLast = "Roth",
                                   QList<Treatment> treatments = {}) {
  AppointmentWithDetails a;
  a.appointment.edit().id = id;
  a.appointment.edit().therapistId = 1;
  a.appointment.edit().start = start;
  a.appointment.edit().end = start.addSeconds(minutes * 60);
  a.appointment.edit().status = QStringLiteral("planned");
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QString::fromUtf8(patientLast);
  // The patient is shared as const. A test that needs another name has to copy the Patient, change
  // the copy and put a new pointer in its place, as searchRows does.
  a.patient = std::make_shared<const Patient>(p);
  a.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  a.treatments = std::move(treatments);
  return a;
}

// Without a short name the field keeps the default of Treatment instead of being set to an empty
// string.
Treatment listedTreatment(const char* name, const char* shortName = nullptr) {
  Treatment t;
  t.name = QString::fromUtf8(name);
  if (shortName) t.shortName = QString::fromUtf8(shortName);
  return t;
}

// Reduces a result to its ids, so that a failed comparison shows which rows were listed and in
// what order. Each row must have an id, as it is dereferenced unchecked.
QList<qint64> listedIds(const QList<AppointmentWithDetails>& list) {
  QList<qint64> ids;
  for (const auto& a : list) ids << *a.appointment->id;
  return ids;
}
// The same for shared rows, so that the memo's result can be compared with the plain function's by
// the same list of ids.
QList<qint64> listedIds(const AppointmentRows& list) {
  QList<qint64> ids;
  for (const auto& a : list) ids << *a->appointment->id;
  return ids;
}

// The print and CSV builders take shared rows, while the fixtures are plain values; this wraps
// each value and flattens the shared list.
AppointmentRows rowsOf(const QList<AppointmentWithDetails>& list) { return shareEach(list).toList(); }

// A row shows its times with the length, and the treatments: in full on
// the wide list, by their short names (the full ones as tooltip) on the
// compact one, and in italics that none is recorded without any.
TEST(AllAppointments, ARowShowsTimesLengthAndTreatmentsByItsWidth) {
  // The missing treatment reads the same at both widths, while the one with a short name differs:
  // the compact row shows "KG" and moves "Krankengymnastik" to the tooltip, and the wide row needs
  // no tooltip.
  const struct {
    QList<Treatment> treatments;
    bool compact;
    const char* shown;
    const char* tooltip;
    bool italic;
  } cases[] = {
      {{}, false, "Keine Behandlung hinterlegt", "", true},
      {{}, true, "Keine Behandlung hinterlegt", "", true},
      {{listedTreatment("Krankengymnastik", "KG")}, false, "Krankengymnastik", "", false},
      {{listedTreatment("Krankengymnastik", "KG")}, true, "KG", "Krankengymnastik", false},
  };
  for (const auto& c : cases) {
    const auto item = std::make_shared<const AppointmentWithDetails>(
        listedAppointment(1, listsAt(3, 11), 30, "Roth", c.treatments));
    // The row is built without a parent, so the pointer here owns it and deletes it after each
    // case.
    std::unique_ptr<QWidget> row(buildAllAppointmentsRow(item, nowAt(), c.compact));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Termin in der Liste"));
    // A missing label reads as "(none)", so the comparisons of span and minutes fail with a
    // readable text instead of dereferencing null.
    const auto text = [&](const char* name) {
      const auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
      return label ? label->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(text("all_appointments_span"), QStringLiteral("11:00 – 11:30"));
    EXPECT_EQ(text("all_appointments_minutes"), QStringLiteral("30 Min."));
    // This label is fetched itself, not through the lambda, because its tooltip and font are
    // checked too. The assertion ends the test before a null pointer would be used.
    const auto* treatments = row->findChild<QLabel*>(QStringLiteral("all_appointments_treatments"));
    ASSERT_NE(treatments, nullptr);
    EXPECT_EQ(treatments->text(), QString::fromUtf8(c.shown)) << c.compact;
    EXPECT_EQ(treatments->toolTip(), QString::fromUtf8(c.tooltip)) << c.compact;
    EXPECT_EQ(treatments->font().italic(), c.italic) << c.shown;
    EXPECT_FALSE(text("all_appointments_badge").isEmpty());
  }
}

// Ended, cancelled and blocker rows drop out, and the rest sort by start. Rows 6 and 5 start
// together and row 6 comes first in the input, yet 5 is expected first: the smaller id wins a tie,
// not the input order or the patient's name.
TEST(AllAppointments, ListsTheRunningAndComingOnesByStart) {
  // Runs from 9:30 to 10:30 and so still counts at 10:00, whereas the next one ended at 9:30 and
  // does not.
  auto running = listedAppointment(1, listsAt(3, 9, 30), 60);
  auto ended = listedAppointment(2, listsAt(3, 9), 30);
  auto cancelled = listedAppointment(3, listsAt(4, 9), 30);
  cancelled.appointment.edit().status = QStringLiteral("canceledByPatient");
  auto blocker = listedAppointment(4, listsAt(4, 9), 30);
  blocker.appointment.edit().blocker = true;
  auto kg = listedAppointment(6, listsAt(5, 8), 30, "Berg", {listedTreatment("Krankengymnastik", "KG")});
  auto tie = listedAppointment(5, listsAt(5, 8), 30);
  const QList<AppointmentWithDetails> all{kg, running, ended, cancelled, blocker, tie};
  EXPECT_EQ(listedIds(upcomingAppointments(all, {}, QString(), nowAt())), (QList<qint64>{1, 5, 6}));
  // The blanks around the search are trimmed, but "kg" still finds nothing, since it is only the
  // short name of row 6. The full name's beginning finds that row on the next line.
  EXPECT_EQ(listedIds(upcomingAppointments(all, {}, QStringLiteral(" kg "), nowAt())), (QList<qint64>{}));
  EXPECT_EQ(listedIds(upcomingAppointments(all, {}, QStringLiteral(" krankengym "), nowAt())), (QList<qint64>{6}));
  // An empty therapist set means no filter, as in the calls above. With {2} nothing is left,
  // because each row here belongs to therapist 1.
  EXPECT_EQ(listedIds(upcomingAppointments(all, {2}, QString(), nowAt())), (QList<qint64>{}));
  // Both rows have the stored status "planned"; the text comes from the clock. The running one is
  // shown as taking place, the ended one as lacking its status.
  EXPECT_EQ(appointmentStatusText(running.appointment, nowAt()), QStringLiteral("Findet gerade statt"));
  EXPECT_EQ(appointmentStatusText(ended.appointment, nowAt()), QStringLiteral("Status fehlt"));
}

// Rows of two therapists and a few patients, in no particular order, with
// two at the same start and the rows that are never listed.
QList<AppointmentWithDetails> searchRows() {
  // Gives a row another first name and therapist. The therapist's id on the appointment and the
  // Therapist object are changed together, so the filter by id and the search by name see the same
  // person.
  const auto of = [](AppointmentWithDetails a, const char* first, qint64 therapistId, const char* therapistFirst) {
    Patient p = *a.patient;
    p.firstName = QString::fromUtf8(first);
    a.patient = std::make_shared<const Patient>(p);
    a.appointment.edit().therapistId = therapistId;
    a.therapist = std::make_shared<const Therapist>(testing::therapistRow(therapistId, QString::fromUtf8(therapistFirst)));
    return a;
  };
  // The cancelled, blocker and deleted rows are all named "Müller" and lie in the future. If one
  // of these exclusions were lost, the row would turn up in the searches for that name.
  auto cancelled = listedAppointment(4, listsAt(4, 11), 30, "Müller");
  cancelled.appointment.edit().status = QStringLiteral("canceledLate");
  auto blocker = listedAppointment(7, listsAt(4, 12), 30, "Müller");
  blocker.appointment.edit().blocker = true;
  auto deleted = listedAppointment(8, listsAt(4, 13), 30, "Müller");
  deleted.appointment.edit().deleted = true;
  // The positions matter as well as the disorder: the search test renames the patient at index 1
  // (id 2) and removes index 6 (the running row, id 6). Inserting a row before them would break
  // it.
  return {of(listedAppointment(3, listsAt(4, 9), 30, "Roth", {listedTreatment("Manuelle Lymphdrainage", "MLD")}), "Eva", 1, "Ina"),
          of(listedAppointment(2, listsAt(5, 8), 30, "Weiß"), "Jörg", 2, "Ben"),
          cancelled,
          of(listedAppointment(1, listsAt(4, 9), 30, "Müller", {listedTreatment("Krankengymnastik", "KG")}), "Eva", 1, "Ina"),
          listedAppointment(5, listsAt(3, 9), 30, "Müller"),  // ended
          blocker,
          listedAppointment(6, listsAt(3, 9, 30), 60, "Müller"),  // running until 10:30
          deleted};
}

TEST(AllAppointments, TheSearchFindsTheSameRowsInTheSameOrderKeystrokeAfterKeystroke) {
  struct Case {
    QSet<qint64> therapists;
    const char* search;
    DateTime now;
    QList<qint64> ids;
  };
  // Without a search the order is 6 (the 3rd, 9:30), then 1 and 3 (both the 4th, 9:00, by id),
  // then 2 (the 5th, 8:00). A search matches as one piece of text regardless of case, and umlauts
  // are not spelled out, so "mueller" finds nothing. An appointment ending exactly at the given
  // time is no longer listed: row 6 is gone at 10:30.
  const QList<Case> cases = {
      {{}, "", nowAt(), {6, 1, 3, 2}},
      {{}, "   ", nowAt(), {6, 1, 3, 2}},
      {{}, "M", nowAt(), {6, 1, 3}},  // "Müller", "Lymphdrainage"
      {{}, "MÜLLER", nowAt(), {6, 1}},
      {{}, " müller ", nowAt(), {6, 1}},
      {{}, "mueller", nowAt(), {}},
      {{}, "müller ina", nowAt(), {6, 1}},  // across the patient and the therapist
      {{}, "berg krankengym", nowAt(), {1}},
      {{}, "kg", nowAt(), {}},  // short names are not searched
      {{}, "jörg weiß", nowAt(), {2}},
      {{}, "ö", nowAt(), {2}},
      {{1}, "", nowAt(), {6, 1, 3}},
      {{2}, "eva", nowAt(), {}},
      {{1, 2}, "ben", nowAt(), {2}},
      {{}, "müller", listsAt(3, 10, 30), {1}},  // the running one has ended
      {{}, "", listsAt(5, 8, 30), {}},
      {{}, "müller", listsAt(3, 9, 10), {5, 6, 1}},  // an earlier clock lists the ended one again
  };
  const QList<AppointmentWithDetails> rows = searchRows();
  const SharedList<AppointmentWithDetails> shared = shareEach(rows);
  // One memo serves all cases in turn, so searches that narrow, widen, change the therapists or
  // set the clock back must not leave anything of the previous result behind.
  UpcomingAppointmentsMemo memo;
  memo.setAppointments(shared);
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf8(c.search).toStdString());
    const AppointmentRows& listed = memo.listed(c.therapists, QString::fromUtf8(c.search), c.now);
    EXPECT_EQ(listedIds(listed), c.ids);
    // The plain function works from the unshared rows and keeps no state between calls, which
    // makes it a second check on the memo's answer.
    EXPECT_EQ(listedIds(upcomingAppointments(rows, c.therapists, QString::fromUtf8(c.search), c.now)), c.ids);
    // The listed rows are the read model's own, not copies.
    for (const Shared<AppointmentWithDetails>& row : listed) {
      // The pointers are compared, not the contents, so a copied row with equal fields would fail.
      EXPECT_TRUE(std::any_of(shared.begin(), shared.end(), [&row](const auto& item) { return item == row; }));
    }
  }

  // A new list with a renamed patient and without the running row.
  QList<AppointmentWithDetails> changed = rows;
  // Index 1 is Jörg Weiß, id 2. Once renamed he matches "müller", which gives {1, 2} below: row 1
  // on the 4th, then row 2 on the 5th. A memo still using the old list's search texts would miss
  // him.
  Patient renamed = *changed[1].patient;
  renamed.lastName = QString::fromUtf8("Müller");
  changed[1].patient = std::make_shared<const Patient>(renamed);
  // Index 6 is the running row, id 6, which matched "müller" before and must now be missing.
  changed.removeAt(6);
  memo.setAppointments(shareEach(changed));
  EXPECT_EQ(listedIds(memo.listed({}, QStringLiteral("müller"), nowAt())), (QList<qint64>{1, 2}));

  // Listed rows stay readable after their memo and its list are gone.
  AppointmentRows kept;
  {
    UpcomingAppointmentsMemo other;
    other.setAppointments(shareEach(rows));
    kept = other.listed({}, QStringLiteral("müller"), nowAt());
    // Emptying the list before the memo itself is destroyed covers both ways the rows could lose
    // their owner; afterwards the shared pointers in kept have to hold them.
    other.setAppointments({});
  }
  // An assertion, because the next line reads index 1, which is row 1.
  ASSERT_EQ(listedIds(kept), (QList<qint64>{6, 1}));
  EXPECT_EQ(kept[1]->patient->lastName, QString::fromUtf8("Müller"));
}

TEST(AllAppointments, ANewListSharingMostOfTheLastOneIsSearchedByItsNewRows) {
  // 600 rows over three chunks of the read model's list, one patient per ten.
  QList<AppointmentWithDetails> rows;
  // Row i has the id i + 1 and the name of its tens: rows 300 to 309 are "Name30" with the ids 301
  // to 310. All start between the 4th and the 10th, after the test's clock, so none is left out
  // for its time.
  for (int i = 0; i < 600; ++i) {
    const std::string last = "Name" + std::to_string(i / 10);
    rows << listedAppointment(i + 1, listsAt(4 + i % 7, 8 + i % 9), 30, last.c_str());
  }
  const SharedList<AppointmentWithDetails> before = shareEach(rows);
  UpcomingAppointmentsMemo memo;
  memo.setAppointments(before);
  // Querying before the list changes gives the memo a result and search state of the old list,
  // which the next list is then compared against.
  ASSERT_EQ(memo.listed({}, QStringLiteral("name30"), nowAt()).size(), 10);

  // Row 301 is renamed, row 302 cancelled; everything else is the last list's.
  AppointmentWithDetails renamed = rows[300];
  Patient patient = *renamed.patient;
  patient.lastName = QStringLiteral("Neu");
  renamed.patient = std::make_shared<const Patient>(patient);
  AppointmentWithDetails cancelled = rows[301];
  cancelled.appointment.edit().status = QStringLiteral("canceledByOffice");
  SharedList<AppointmentWithDetails>::Builder next;
  // The end of a range is exclusive: 0 to 299 are taken over, the two new rows fill 300 and 301,
  // and 302 to 599 follow. The length stays 600 and no other row moves.
  next.appendRange(before, 0, 300);
  next.append(std::make_shared<const AppointmentWithDetails>(renamed));
  next.append(std::make_shared<const AppointmentWithDetails>(cancelled));
  next.appendRange(before, 302, 600);
  const SharedList<AppointmentWithDetails> after = next.take();
  // The premise of the test: the first chunk lies wholly before the changed rows and must be
  // carried over as it is. If it were rebuilt, the sharing would not be exercised.
  ASSERT_TRUE(after.chunk(0) == before.chunk(0));
  // The plain list gets the same two changes, so that upcomingAppointments gives the expected
  // answer for the new list.
  rows[300] = renamed;
  rows[301] = cancelled;

  memo.setAppointments(after);
  // The searches reach the changed rows ("name30", "neu"), the untouched start and end of the list
  // ("name0", "name59") and all rows at once (empty, "eva").
  for (const char* search : {"name30", "neu", "name0", "name59", "", "eva"}) {
    SCOPED_TRACE(search);
    EXPECT_EQ(listedIds(memo.listed({}, QString::fromUtf8(search), nowAt())),
              listedIds(upcomingAppointments(rows, {}, QString::fromUtf8(search), nowAt())));
  }
  EXPECT_EQ(listedIds(memo.listed({}, QStringLiteral("neu"), nowAt())), (QList<qint64>{301}));
  // Ten rows less the renamed and the cancelled one.
  EXPECT_EQ(memo.listed({}, QStringLiteral("name30"), nowAt()).size(), 8);
}

// The expected four computations are the first call, the next minute, the therapist filter and the
// new list. The call 30 seconds later is answered from the first, since the clock counts by the
// minute.
TEST(AllAppointments, TheMemoComputesAgainOnANewListAFilterOrTheNextMinute) {
  UpcomingAppointmentsMemo memo;
  memo.setAppointments(shareEach(QList<AppointmentWithDetails>{listedAppointment(1, listsAt(3, 10, 30), 30)}));
  EXPECT_EQ(memo.listed({}, QString(), nowAt()).size(), 1);
  memo.listed({}, QString(), nowAt().addSeconds(30));
  EXPECT_EQ(memo.computations(), 1);
  memo.listed({}, QString(), nowAt().addSeconds(60));
  memo.listed({1}, QString(), nowAt().addSeconds(60));
  memo.setAppointments({});
  EXPECT_TRUE(memo.listed({1}, QString(), nowAt().addSeconds(60)).isEmpty());
  EXPECT_EQ(memo.computations(), 4);
  // The therapists are sorted in the key because a set has no fixed order; the same selection must
  // always give the same key. The time goes down to the minute, without padding.
  EXPECT_EQ(UpcomingAppointmentsMemo::keyOf({3, 1}, QStringLiteral("x"), nowAt()), QStringLiteral("1,3|x|2025-2-3 10:0"));
}

TEST(AllAppointments, StatusKindsAndPrintedDates) {
  // The kind is derived from the shown text, with blanks around it ignored. The flag set in the
  // last of these checks outweighs the text: even "Stattgefunden" becomes negative.
  EXPECT_EQ(statusKindOfText(QStringLiteral(" Stattgefunden ")), PracticeStatusKind::positive);
  EXPECT_EQ(statusKindOfText(QStringLiteral("Status fehlt")), PracticeStatusKind::neutral);
  EXPECT_EQ(statusKindOfText(QStringLiteral("Findet gerade statt")), PracticeStatusKind::planned);
  EXPECT_EQ(statusKindOfText(QStringLiteral("Stattgefunden"), true), PracticeStatusKind::negative);
  // The weekday is optional, and so are leading zeros and the time; without a time the result is
  // midnight. Text that is no date gives an empty result instead of some default day.
  EXPECT_EQ(parsePrintedDate(QStringLiteral("Mo, 03.02.2025")), listsAt(3, 0));
  EXPECT_EQ(parsePrintedDate(QStringLiteral("3.2.2025 9:05")), listsAt(3, 9, 5));
  EXPECT_FALSE(parsePrintedDate(QStringLiteral("morgen")));
  // A planned appointment that ended at 9:30 prints "Status fehlt" at 10:00, and a row without
  // treatments prints "-".
  const auto rows = buildAppointmentPrintRows(rowsOf({listedAppointment(1, listsAt(3, 9), 30)}), nowAt());
  EXPECT_EQ(rows[0], (AppointmentPrintRow{QStringLiteral("Mo, 03.02.2025"), QStringLiteral("09:00–09:30"),
                                          QStringLiteral("Eva Roth"), QStringLiteral("Ina Berg"), QStringLiteral("-"),
                                          QStringLiteral("Status fehlt")}));
  // The compact form takes the short name, and a treatment whose name is only blanks is dropped
  // without leaving a separator.
  EXPECT_EQ(treatmentNamesText(listedAppointment(1, nowAt(), 30, "R", {listedTreatment(" Krankengymnastik ", "KG"), listedTreatment(" ")}), true),
            QStringLiteral("KG"));
}

TEST(AppointmentsCsv, TheFileByteForByte) {
  // An empty list still gives the UTF-8 byte order mark and the header line. Cells are quoted,
  // separated by semicolons and lines end in CR LF.
  EXPECT_EQ(buildAppointmentsCsv({}, nowAt()),
            QByteArray("\xEF\xBB\xBF\"Datum\";\"Wochentag\";\"Beginn\";\"Ende\";\"Patient\";\"Therapeut\";\"Behandlung\";"
                       "\"Status\"\r\n"));
  // The formula is the last name, so the cell starts with "Eva" and keeps its "=": only the start
  // of a cell is stripped. The quotes in the treatment check that they are doubled.
  auto formula = listedAppointment(1, listsAt(4, 9, 5), 25, "=SUM(A1)", {listedTreatment("KG \"kurz\"")});
  auto umlaut = listedAppointment(2, listsAt(4, 10), 30, "Müller");
  const QByteArray csv = buildAppointmentsCsv(rowsOf({formula, umlaut}), nowAt());
  // Skips the header by going past the first CR LF, two bytes long.
  const QByteArray lines = csv.mid(csv.indexOf("\r\n") + 2);
  EXPECT_EQ(lines, QByteArray("\"04.02.2025\";\"Di\";\"09:05\";\"09:30\";\"Eva =SUM(A1)\";\"Ina Berg\";"
                              "\"KG \"\"kurz\"\"\";\"Geplant\"\r\n"
                              "\"04.02.2025\";\"Di\";\"10:00\";\"10:30\";\"Eva M\xC3\xBCller\";\"Ina Berg\";\"-\";"
                              "\"Geplant\"\r\n"));
  EXPECT_EQ(csvCell(QStringLiteral("=SUM(A1)")), QStringLiteral("\"SUM(A1)\""));
  // Leading formula signs go, along with the blank between them, while signs further inside stay.
  // A lone "-" is kept, as it stands for a missing treatment in the file, but "--" is stripped to
  // nothing.
  EXPECT_EQ(stripFormulaPrefix(QStringLiteral("@ +x-y-")), QStringLiteral("x-y-"));
  EXPECT_EQ(stripFormulaPrefix(QStringLiteral("-")), QStringLiteral("-"));
  EXPECT_EQ(stripFormulaPrefix(QStringLiteral("--")), QString());
  EXPECT_EQ(appointmentsExportFileName(QDate(2025, 2, 3), QStringLiteral("csv")), QStringLiteral("Alle_Termine_2025-02-03.csv"));
  EXPECT_EQ(appointmentsExportedText(1), QStringLiteral("1 Termine exportiert."));
}

// By default an entry is of normal urgency and lasts 14 days, long enough to be valid on the days
// used here unless a test shortens it.
WaitlistEntry listedEntry(qint64 id, DateTime created, const char* urgency = "normal", qint64 days = 14) {
  WaitlistEntry e;
  e.id = id;
  e.createdAt = created;
  e.urgency = QString::fromLatin1(urgency);
  e.durationDays = days;
  e.patientId = 7;
  return e;
}

// Validity outranks urgency: entry 3 is urgent, but its single day was the 1st, so it comes last.
// Of the valid ones 2 is urgent, and 4 was created an hour before 1. The deleted entry is left
// out.
TEST(Waitlist, ValidEntriesFirstThenUrgentThenOldest) {
  const DateTime today = listsAt(3, 0);
  auto deleted = listedEntry(5, listsAt(1, 9));
  deleted.deleted = true;
  const QList<WaitlistEntry> entries{listedEntry(1, listsAt(1, 9)), listedEntry(2, listsAt(2, 9), "high"),
                                     listedEntry(3, listsAt(1, 8), "high", 1), deleted, listedEntry(4, listsAt(1, 8))};
  QList<qint64> ids;
  for (const auto& e : orderedWaitlistEntries(entries, today)) ids << *e.id;
  EXPECT_EQ(ids, (QList<qint64>{2, 4, 1, 3}));
}

TEST(Waitlist, StatusExpiresTheDayAfterTheLastValidDay) {
  const DateTime today = listsAt(3, 0);
  // The day of creation counts as the first day, so one day from the 2nd ends with the 2nd. On the
  // 3rd the entry is expired even though its id is in the set of entries with a free gap.
  const auto yesterdayForOneDay = listedEntry(1, listsAt(2, 16), "normal", 1);
  EXPECT_EQ(waitlistEntryStatus(yesterdayForOneDay, {1}, today), WaitlistEntryStatus::expired);
  EXPECT_EQ(waitlistStatusLabel(WaitlistEntryStatus::expired), QStringLiteral("Kein Termin"));
  const auto todayForOneDay = listedEntry(2, listsAt(3, 8), "normal", 1);
  // For a valid entry the set of ids decides: with its id in it the entry is free, without it
  // waiting.
  EXPECT_EQ(waitlistEntryStatus(todayForOneDay, {2}, today), WaitlistEntryStatus::free);
  EXPECT_EQ(waitlistEntryStatus(todayForOneDay, {}, today), WaitlistEntryStatus::waiting);
  EXPECT_EQ(waitlistStatusTooltip(WaitlistEntryStatus::free),
            QStringLiteral("Es gibt aktuell eine freie Lücke, die zur Verfügbarkeit passt."));
  EXPECT_EQ(finderWeeksForEntry(yesterdayForOneDay, listsAt(5, 0)), 1);  // Wednesday: the probe day is today
  // The days are counted from today, not from the creation: from Saturday the 1st, five days on
  // would be Thursday the 6th, still in the week of the 5th, and give one week. From Wednesday
  // they reach Monday the 10th, hence two.
  EXPECT_EQ(finderWeeksForEntry(listedEntry(3, listsAt(1, 9), "normal", 6), listsAt(5, 0)), 2);  // Wednesday + 5 is past Sunday
  EXPECT_EQ(finderWeeksForEntry(listedEntry(3, listsAt(1, 9), "normal", 5), listsAt(3, 0)), 1);  // Monday + 4 = Friday
}

TEST(Waitlist, RowTextsAndTheBookingQuestion) {
  Patient eva;
  eva.firstName = QStringLiteral("Eva");
  eva.lastName = QStringLiteral("Roth");
  auto urgent = listedEntry(1, listsAt(1, 9), "high");
  urgent.availabilityText = QStringLiteral(" Mo-Fr ab 16 Uhr ");
  urgent.preferredTherapistId = 1;
  const Therapist ina = testing::therapistRow(1, QStringLiteral("Ina"));
  EXPECT_EQ(waitlistPatientText(urgent, &eva, false), QStringLiteral("Eva Roth  •  Dringend"));
  EXPECT_EQ(waitlistPatientText(urgent, &eva, true), QStringLiteral("Roth, Eva  •  Dringend"));
  // Without a patient the text falls back to a neutral word, and normal urgency adds no suffix.
  EXPECT_EQ(waitlistPatientText(listedEntry(2, listsAt(1, 9)), nullptr, true), QStringLiteral("Patient"));
  Patient onlyLast;
  onlyLast.lastName = QStringLiteral(" Roth ");
  // With only a last name there is no comma left over, and the blanks around it are trimmed.
  EXPECT_EQ(waitlistPatientText(listedEntry(2, listsAt(1, 9)), &onlyLast, true), QStringLiteral("Roth"));
  EXPECT_EQ(waitlistAvailabilityText(urgent, {ina}), QStringLiteral("Mo-Fr ab 16 Uhr  ·  bei Ina Berg"));
  // The preferred therapist is looked up by id in the given list; when not found, the "bei" part
  // is left out and the availability stays.
  EXPECT_EQ(waitlistAvailabilityText(urgent, {}), QStringLiteral("Mo-Fr ab 16 Uhr"));
  // A full hour is written without minutes ("9 Uhr"), others with two digits ("9:05 Uhr"). A
  // missing patient or therapist is replaced or left out, so both pointers may be null.
  EXPECT_EQ(waitlistBookingQuestion(&eva, {1, listsAt(4, 9)}, &ina),
            QStringLiteral("Eva Roth bekommt einen Termin am 04.02.2025 um 9 Uhr bei Ina Berg."));
  EXPECT_EQ(waitlistBookingQuestion(nullptr, {1, listsAt(4, 9, 5)}, nullptr),
            QStringLiteral("Der Patient bekommt einen Termin am 04.02.2025 um 9:05 Uhr."));
}


using ListToasts = testing::PlanningToasts;

// In the calendar's list mode a row opens its appointment, and each day's
// head carries the calendar's day actions with the day's cancelled
// appointments.
TEST(AllAppointmentsPage, ARowOpensItsAppointmentAndTheDayHeadsCarryTheCalendarsDayActions) {
  ServiceLocator locator;
  auto toasts = std::make_shared<ListToasts>();
  locator.registerSingleton<ui::ToastService>(toasts);
  auto notifiers = std::make_shared<CalendarNotifiers>();
  CalendarViewModel::Sources sources;
  sources.notifiers = notifiers;
  sources.now = [] { return nowAt(); };
  CalendarViewModel calendar(sources, locator);
  QWidget window;
  calendar.setContext(&window);
  QList<shell::RouteObject> pushed;
  // Routes are collected here instead of being opened, which lets the test check where a click
  // leads.
  calendar.actionHooks().pushRoute = [&pushed](const shell::RouteObject& r) { pushed.append(r); };
  calendar.quickView().hooks().reportModifierHeld = [] { return false; };  // a plain click
  // Lies on the 4th like the listed row, since its count appears in the head of that day, and a
  // head needs a listed appointment.
  AppointmentWithDetails cancelled = listedAppointment(7, listsAt(4, 14), 30, "Kühn");
  cancelled.appointment.edit().status = QStringLiteral("canceledByOffice");
  auto byDay = std::make_shared<shell::AppointmentsByDay>();
  (*byDay)[listsAt(4, 0)] = {std::make_shared<const AppointmentWithDetails>(cancelled)};
  // Sent before the page exists, so the head's count has to come from the kept state and not from
  // a later signal.
  notifiers->cancelledAppointmentsByDay.emit(byDay);
  StreamController<SharedList<AppointmentWithDetails>> items;
  {
    auto* page = new AllAppointmentsPage(calendar, items.stream(), &window);
    window.resize(900, 600);
    page->resize(900, 600);
    window.show();
    items.add(shareEach(QList<AppointmentWithDetails>{listedAppointment(1, listsAt(4, 9), 30)}));
    // The list is handed on and laid out through posted events; without draining them there would
    // be no row to find or click.
    testing::drainPostedEvents();
    auto* list = page->findChild<AppointmentListView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 1);
    QWidget* row = list->rows().front();
    const QPointF inside(row->rect().center());
    // A click is a press and a release at the same point. The release names the left button as its
    // cause but no button as still held.
    QMouseEvent press(QEvent::MouseButtonPress, inside, row->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, row->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    QApplication::sendEvent(row, &release);
    testing::drainPostedEvents();
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed.front().name, QStringLiteral("AppointmentDetailRoute"));

    const QList<DayHeaderWidget*> heads = page->findChildren<DayHeaderWidget*>();
    ASSERT_FALSE(heads.isEmpty());
    const DayHeader& head = heads.front()->header();
    EXPECT_EQ(head.date, listsAt(4, 0));
    EXPECT_TRUE(bool(head.onEditNote));
    EXPECT_TRUE(bool(head.selectDate));
    EXPECT_EQ(head.cancelledCount, 1);
    EXPECT_TRUE(bool(head.onShowCancelled));
  }
  calendar.dispose();
}

TEST(AllAppointmentsPage, ListsCountsAndExportsTheShownAppointments) {
  ServiceLocator locator;
  auto toasts = std::make_shared<ListToasts>();
  locator.registerSingleton<ui::ToastService>(toasts);
  auto notifiers = std::make_shared<CalendarNotifiers>();
  CalendarViewModel::Sources sources;
  sources.notifiers = notifiers;
  sources.now = [] { return nowAt(); };
  CalendarViewModel calendar(sources, locator);
  StreamController<SharedList<AppointmentWithDetails>> items;
  QTemporaryDir dir;
  // The dialog below captures this by reference, so changing it later changes the answer of the
  // next export.
  std::optional<QString> target = dir.filePath(QStringLiteral("Alle_Termine_2025-02-03.csv"));
  ASSERT_TRUE(dir.isValid());
  QString proposed;
  // Answers at once with the current target.
  ui::setSaveFileDialog([&proposed, &target](QPointer<QWidget>, QString, QString name,
                                             QStringList) -> QCoro::Task<std::optional<QString>> {
    proposed = name;
    const std::optional<QString> chosen = target;
    co_return chosen;
  });
  {
    AllAppointmentsPage page(calendar, items.stream());
    page.resize(900, 600);
    // Before the first list arrives there is nothing to export.
    EXPECT_FALSE(page.exportButton()->isEnabled());
    const auto given =
        shareEach(QList<AppointmentWithDetails>{listedAppointment(1, listsAt(4, 9), 30), listedAppointment(2, listsAt(3, 9), 30)});
    // Appointment 2 ended at 9:30 on the 3rd, so of the two given only the first is listed,
    // counted and exported.
    items.add(given);
    testing::drainPostedEvents();
    ASSERT_EQ(page.listed().size(), 1);
    EXPECT_EQ(page.listed()[0], given[0]);  // the read model's row itself
    // Pictures of the page are saved only when the environment variable names a directory; a
    // normal run skips this.
    if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
      page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/all_appointments.png"));
    EXPECT_EQ(notifiers->listedAppointmentCount.state(), std::optional<int>(1));
    EXPECT_TRUE(testing::await(page.exportCsv()));
    EXPECT_EQ(proposed, QStringLiteral("Alle_Termine_2025-02-03.csv"));
    QFile written(*target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), buildAppointmentsCsv(page.listed(), nowAt()));
    EXPECT_EQ(toasts->shown.last(), QStringLiteral("1 Termine exportiert."));
    // A target that cannot be written says so.
    target = dir.path();
    // The target is now the directory itself, which cannot be opened as a file for writing, so the
    // export has to report failure and show the other toast.
    EXPECT_FALSE(testing::await(page.exportCsv()));
    EXPECT_EQ(toasts->shown.last(), QStringLiteral("Termine konnten nicht exportiert werden."));

    // Many rows, then a search that keeps a few of them.
    QList<AppointmentWithDetails> many;
    // Forty rows a day from the 4th to the 13th, ten minutes apart. Every 50th is "Kühn": 0, 50
    // and so on to 350, which makes the 8 expected from the search.
    for (int i = 0; i < 400; ++i)
      many << listedAppointment(10 + i, listsAt(4 + i / 40, 8, (i % 40) * 10), 10, i % 50 == 0 ? "Kühn" : "Roth");
    items.add(shareEach(many));
    testing::drainPostedEvents();
    EXPECT_EQ(page.listed().size(), 400);
    if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
      page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/all_appointments_many.png"));
    // The search text belongs to the calendar, not to the page, which follows it once the posted
    // events are handled.
    calendar.setFilterText(QStringLiteral("kühn"));
    testing::drainPostedEvents();
    EXPECT_EQ(page.listed().size(), 8);
    if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
      page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/all_appointments_search.png"));
    calendar.setFilterText(QString());
  }
  // The dialog holds references to this test's local variables and must be removed before they go
  // out of scope, or a later export would use dangling ones.
  ui::setSaveFileDialog({});
  // The page has been destroyed at the end of the block above, and with it the count is withdrawn:
  // no value, rather than 0.
  EXPECT_EQ(notifiers->listedAppointmentCount.state(), std::nullopt);
  calendar.dispose();
}

}  // namespace
}  // namespace tolvane
