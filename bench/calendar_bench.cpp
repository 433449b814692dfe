// The calendar's views against their budgets: one painted frame of the week
// view with 20 therapists at 1920 × 1080 (under 16 ms), switching views and
// filters (under 50 ms to the painted frame), and one changed appointment
// from the new list reaching the calendar's rebuild to the painted frame
// (under 16 ms, one day model rebuilt; two for a move across days), with the
// full rebuild of every event and every visible day as the baseline.
//
//   bench_calendar_bench [rounds]       (default 30 of each)
//
// Fixture (generated in memory with a fixed seed, the calendar's own types):
// 20 therapists working 8–12 and 13–17 on weekdays (one on a two-week
// rotation), absences (some whole days), three weekly meetings; slot length
// 30, breaks to the grid line, 15 minutes travel for home visits; 200,000
// appointments over four years, about one in twenty a home visit, with free
// slots, cancellations and no-shows. The events go through the calendar's
// own rebuild (`CalendarEventRebuild`) over its focus window. Runs on the
// offscreen platform with the application's fonts.

#include "calendar/CalendarEvents.h"
#include "calendar/CalendarFormats.h"
#include "calendar/CalendarNavigation.h"
#include "calendar/views/CalendarTimeGridView.h"
#include "calendar/views/NineWeeksView.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

using namespace tolvane;

constexpr int kTherapists = 20;
constexpr int kAppointments = 200000;
const QSize kScreen(1920, 1080);

struct Figures {
  double median = 0;
  double p95 = 0;
};

// Profiling the timed rounds alone: with TOLVANE_BENCH_PERF_CTL naming the
// control fifo of `perf record -D -1 --control fifo:<fifo>`, the recording
// runs only during the timed rounds of the figures whose name starts with
// TOLVANE_BENCH_PERF_ONLY (all figures without it).
class PerfControl {
 public:
  PerfControl() {
    const QByteArray path = qgetenv("TOLVANE_BENCH_PERF_CTL");
    if (!path.isEmpty()) fifo_ = std::fopen(path.constData(), "w");
    only_ = qgetenv("TOLVANE_BENCH_PERF_ONLY");
  }
  bool wanted(const char* figure) const { return fifo_ && QByteArray(figure).startsWith(only_); }
  void record(bool on) {
    std::fputs(on ? "enable\n" : "disable\n", fifo_);
    std::fflush(fifo_);
  }

 private:
  FILE* fifo_ = nullptr;
  QByteArray only_;
};

PerfControl& perfControl() {
  static PerfControl control;
  return control;
}

Figures measure(const char* figure, int rounds, const std::function<void()>& prepare,
                const std::function<void()>& work) {
  const bool profiled = perfControl().wanted(figure);
  QList<double> ms;
  for (int i = 0; i <= rounds; ++i) {
    if (prepare) prepare();
    if (profiled && i > 0) perfControl().record(true);
    QElapsedTimer timer;
    timer.start();
    work();
    const double t = double(timer.nsecsElapsed()) / 1e6;
    if (profiled && i > 0) perfControl().record(false);
    if (i > 0) ms.append(t);  // the first round warms up
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min<qsizetype>(ms.size() - 1, qsizetype(ms.size() * 0.95))]};
}

// The pages a switch replaced are deleted after the event that replaced
// them; their deletion is part of the switch.
void dropReplacedPages() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void print(const char* name, const Figures& f, const char* target) {
  std::printf("%-58s %9.2f %9.2f   %s\n", name, f.median, f.p95, target);
}

struct Practice {
  QList<TherapistWithDetails> schedules;
  AppointmentItems items;
  QList<std::shared_ptr<const Therapist>> therapists;
  DateTime first;

  explicit Practice(const DateTime& today) {
    std::mt19937 random(20261217);
    first = DateTime::local(today.year() - 2, today.month(), 1);
    QList<TherapistMeeting> meetings;
    const int meetingDays[] = {0, 2, 4};
    for (int i = 0; i < 3; ++i) {
      TherapistMeeting m;
      m.id = i + 1;
      m.title = QStringLiteral("Teambesprechung %1").arg(i + 1);
      m.weekday = meetingDays[i];
      m.startTime = TimeOfDay{12, 0};
      m.endTime = TimeOfDay{12, 30};
      m.createdAt = first;
      meetings.append(m);
    }
    for (int id = 1; id <= kTherapists; ++id) {
      TherapistWithDetails s;
      s.therapist.id = id;
      s.therapist.firstName = QStringLiteral("Therapeut%1").arg(id);
      s.therapist.lastName = QStringLiteral("Nachname%1").arg(id);
      s.therapist.color = id % 10;
      s.therapist.officeId = 1;
      for (int weekday = 0; weekday < 5; ++weekday) {
        for (int week = 0; week < (id == 7 ? 2 : 1); ++week) {
          // The rotating therapist works mornings only in the second week.
          TherapistWorkingHours morning;
          morning.weekday = weekday;
          morning.weekIndex = week;
          morning.startTime = TimeOfDay{8, 0};
          morning.endTime = TimeOfDay{12, 0};
          s.workingHours.append(morning);
          if (id == 7 && week == 1) continue;
          TherapistWorkingHours afternoon = morning;
          afternoon.startTime = TimeOfDay{13, 0};
          afternoon.endTime = TimeOfDay{17, 0};
          s.workingHours.append(afternoon);
        }
      }
      for (int a = 0; a < 6; ++a) {
        TherapistAbsence absence;
        absence.id = id * 100 + a;
        const DateTime start = calendarDay(today).addDays(int(random() % 60) - 20);
        const bool wholeDay = a % 2 == 0;
        absence.startDate = wholeDay ? start : start.addSeconds(9 * 3600);
        absence.endDate = wholeDay ? start.addDays(1) : start.addSeconds(11 * 3600);
        absence.reason = QStringLiteral("Urlaub");
        s.absences.append(absence);
      }
      s.meetings = meetings;
      schedules.append(s);
      therapists.append(std::make_shared<const Therapist>(s.therapist));
    }
    auto patient = std::make_shared<Patient>();
    patient->id = 1;
    patient->firstName = QStringLiteral("Lena");
    patient->lastName = QStringLiteral("Böhm");
    QList<std::shared_ptr<const Patient>> patients;
    for (int p = 0; p < 500; ++p) {
      auto copy = std::make_shared<Patient>(*patient);
      copy->id = p + 1;
      copy->lastName = QStringLiteral("Nachname%1").arg(p + 1);
      patients.append(copy);
    }
    QList<Shared<AppointmentWithDetails>> list;
    list.reserve(kAppointments);
    for (int i = 1; i <= kAppointments; ++i) {
      AppointmentWithDetails d;
      Appointment& a = d.appointment;
      a.id = i;
      a.therapistId = qint64(random() % kTherapists) + 1;
      a.patientId = qint64(random() % 500) + 1;
      a.officeId = 1;
      DateTime day = first.addDays(int(random() % 1460));
      while (day.weekday() >= 6) day = day.addDays(1);
      a.start = day.addSeconds(8 * 3600 + qint64(random() % 18) * 1800);
      a.end = a.start.addSeconds(1800);
      const int kind = int(random() % 100);
      a.homeVisit = kind < 5;
      a.blocker = kind >= 97;
      if (kind >= 90 && kind < 93) a.status = QStringLiteral("canceledLate");
      else if (kind >= 93 && kind < 95) a.status = QStringLiteral("didNotShowUp");
      else if (a.end.isBefore(today)) a.status = QStringLiteral("completed");
      d.therapist = therapists[int(a.therapistId - 1)];
      d.patient = patients[int(a.patientId - 1)];
      list.append(std::make_shared<const AppointmentWithDetails>(std::move(d)));
    }
    std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) {
      return x->appointment.start.isBefore(y->appointment.start);
    });
    items = AppointmentItems(list);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::loadApplicationFonts();
  ui::applyTheme(app);
  const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 30;

  // A Wednesday at 10:00, so that the week holds past and future tiles.
  DateTime today = DateTime::local(2026, 12, 16, 10, 0);
  const Practice practice(today);
  AppointmentEventStore store;
  CalendarEventRebuild rebuild(store);
  rebuild.rebuild(practice.items, FocusWindow::around(today));

  CalendarViewInputs inputs;
  inputs.store = &store;
  inputs.selectedDate = calendarDay(today);
  inputs.earliestDate = calendarDay(today).addDays(-180);
  inputs.openingHour = 8;
  inputs.closingHour = 18;
  inputs.slotLength = 30;
  inputs.appointmentDurationMinutes = 30;
  inputs.schedules = practice.schedules;
  inputs.slotSettings.breakGridMinutes = 30;
  inputs.slotSettings.travelMinutes = 15;
  inputs.now = [today] { return today; };

  QImage frame(kScreen, QImage::Format_ARGB32_Premultiplied);
  auto paint = [&frame](QWidget& w) {
    QPainter p(&frame);
    w.render(&p);
  };
  auto makeView = [&](CalendarTimeGridView::Span span, const CalendarViewInputs& in) {
    auto* view = new CalendarTimeGridView(span, in);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kScreen);
    view->show();
    QApplication::processEvents();
    dropReplacedPages();
    return view;
  };
  auto visibleDays = [](CalendarTimeGridView& view) {
    CalendarPageBody* body = view.currentBody();
    return body ? int(body->canvas()->days().size()) : 0;
  };
  auto buildsOf = [](CalendarTimeGridView& view) {
    CalendarPageBody* body = view.currentBody();
    return body ? body->canvas()->dayModelBuilds() : 0;
  };

  std::printf("%-58s %9s %9s   %s\n", "calendar (ms)", "median", "p95", "[target]");

  // ---- one frame
  std::unique_ptr<CalendarTimeGridView> week(makeView(CalendarTimeGridView::Span::week, inputs));
  paint(*week);
  const Figures weekFrame = measure("frame-week", rounds, {}, [&] { paint(*week); });
  print("frame: week view, 20 therapists, 1920x1080", weekFrame, "[< 16]");
  const Figures weekCold = measure("frame-week-cold", rounds, [&] { week->currentBody()->canvas()->invalidateAll(); }, [&] { paint(*week); });
  print("frame: week view, every day model rebuilt", weekCold, "");
  std::unique_ptr<CalendarTimeGridView> day(makeView(CalendarTimeGridView::Span::day, inputs));
  paint(*day);
  print("frame: day view, 20 therapists", measure("frame-day", rounds, {}, [&] { paint(*day); }), "");
  day.reset();
  {
    CalendarViewInputs nine = inputs;
    NineWeeksView weeks(nine);
    weeks.setAttribute(Qt::WA_DontShowOnScreen);
    weeks.resize(kScreen);
    weeks.show();
    QApplication::processEvents();
    paint(weeks);
    print("frame: nine-weeks view, one therapist", measure("frame-nine", rounds, {}, [&] { paint(weeks); }), "");
  }

  // ---- switching, each to the painted frame
  std::unique_ptr<CalendarTimeGridView> target;
  const Figures toWeek = measure("switch-to-week", rounds, [&] { target.reset(); }, [&] {
    target.reset(makeView(CalendarTimeGridView::Span::week, inputs));
    paint(*target);
  });
  print("switch: day -> week", toWeek, "[< 50]");
  const Figures toDay = measure("switch-to-day", rounds, [&] { target.reset(); }, [&] {
    target.reset(makeView(CalendarTimeGridView::Span::day, inputs));
    paint(*target);
  });
  print("switch: week -> day", toDay, "[< 50]");
  target.reset();

  QSet<qint64> all;
  for (int id = 1; id <= kTherapists; ++id) all.insert(id);
  QSet<qint64> without = all;
  without.remove(kTherapists);
  CalendarViewInputs fewer = inputs;
  fewer.schedules.removeLast();
  auto filterTo = [&](const QSet<qint64>& ids, const QString& text) {
    store.setFilter([ids, text](const AppointmentEvent& e) {
      return e.payload && *e.payload && matchesCalendarFilter(**e.payload, ids, text);
    });
  };
  const Figures hide = measure("switch-hide", rounds, [&] {
    filterTo(all, {});
    week->setInputs(inputs);
    QApplication::processEvents();
    paint(*week);
  }, [&] {
    filterTo(without, {});
    week->setInputs(fewer);
    QApplication::processEvents();
    paint(*week);
    dropReplacedPages();
  });
  print("switch: hide one therapist", hide, "[< 50]");
  const Figures showAll = measure("switch-show", rounds, [&] {
    filterTo(without, {});
    week->setInputs(fewer);
    QApplication::processEvents();
    paint(*week);
  }, [&] {
    filterTo(all, {});
    week->setInputs(inputs);
    QApplication::processEvents();
    paint(*week);
    dropReplacedPages();
  });
  print("switch: show all again", showAll, "[< 50]");
  const Figures letter = measure("switch-letter", rounds, [&] {
    filterTo(all, {});
    paint(*week);
  }, [&] {
    filterTo(all, QStringLiteral("n"));
    paint(*week);
  });
  print("switch: one search letter", letter, "[< 50]");
  store.setFilter({});
  paint(*week);
  const DateTime otherMonth = calendarDay(today).addDays(-70);
  CalendarViewInputs moved = inputs;
  moved.selectedDate = otherMonth;
  const Figures month = measure("switch-month", rounds, [&] {
    rebuild.rebuild(practice.items, FocusWindow::around(today));
    week->setInputs(inputs);
    QApplication::processEvents();
    paint(*week);
  }, [&] {
    rebuild.rebuild(practice.items, FocusWindow::around(otherMonth));
    week->setInputs(moved);
    QApplication::processEvents();
    paint(*week);
    dropReplacedPages();
  });
  print("switch: to a date in another month (full event rebuild)", month, "");
  rebuild.rebuild(practice.items, FocusWindow::around(today));
  week->setInputs(inputs);
  QApplication::processEvents();
  paint(*week);

  // ---- one changed appointment: the new list reaches the rebuild, to the painted frame
  const QDate wednesday = calendarDayOf(today);
  Shared<AppointmentWithDetails> victim;
  qsizetype victimIndex = -1;
  for (qsizetype i = 0; i < practice.items.size(); ++i) {
    const auto& item = practice.items[i];
    if (calendarDayOf(item->appointment.start) == wednesday && item->appointment.status == QStringLiteral("planned")) {
      victim = item;
      victimIndex = i;
      break;
    }
  }
  if (!victim) {
    std::printf("no appointment on the measured day\n");
    return 1;
  }
  AppointmentItems current = practice.items;
  auto changedList = [&](const std::function<void(Appointment&)>& edit) {
    AppointmentWithDetails d = *current[victimIndex];
    edit(d.appointment);
    AppointmentItems::Builder next;
    next.appendRange(current, 0, victimIndex);
    next.append(std::make_shared<const AppointmentWithDetails>(std::move(d)));
    next.appendRange(current, victimIndex + 1, current.size());
    ItemChanges changes;
    changes.known = true;
    changes.changed = {*victim->appointment.id};
    return next.take(changes);
  };
  int statusRebuilt = 0;
  bool flip = false;
  const Figures status = measure("change-status", rounds, {}, [&] {
    const int before = buildsOf(*week);
    flip = !flip;
    current = changedList([flip](Appointment& a) {
      a.status = flip ? QStringLiteral("completed") : QStringLiteral("planned");
    });
    rebuild.rebuild(current, FocusWindow::around(today));
    paint(*week);
    statusRebuilt = buildsOf(*week) - before;
  });
  print("change: status, calendar share", status, "[< 16]");
  int moveRebuilt = 0;
  bool away = false;
  const Figures move = measure("change-move", rounds, {}, [&] {
    const int before = buildsOf(*week);
    away = !away;
    current = changedList([away, &victim](Appointment& a) {
      const int days = away ? 1 : 0;
      a.start = victim->appointment.start.addDays(days);
      a.end = victim->appointment.end.addDays(days);
    });
    rebuild.rebuild(current, FocusWindow::around(today));
    paint(*week);
    moveRebuilt = buildsOf(*week) - before;
  });
  print("change: moved to the next day, calendar share", move, "[< 16]");
  int fullRebuilt = 0;
  const Figures full = measure("full-rebuild", rounds, {}, [&] {
    const int before = buildsOf(*week);
    store.replaceAll(QList<AppointmentEvent>(store.allEvents()));
    week->currentBody()->canvas()->invalidateAll();
    paint(*week);
    fullRebuilt = buildsOf(*week) - before;
  });
  print("baseline: every event re-filed and every visible day rebuilt", full, "");
  std::printf("day models rebuilt: status %d, move %d, full %d (of %d visible days); incremental rebuild: %s\n",
              statusRebuilt, moveRebuilt, fullRebuilt, visibleDays(*week), rebuild.lastWasIncremental() ? "yes" : "no");
  std::printf("CALENDAR SUMMARY paint_week_ms=%.2f switch_ms=%.2f change_share_ms=%.2f change_total_ms=n/a "
              "days_rebuilt=%d full_rebuild_ms=%.2f\n",
              weekFrame.median, std::max({toWeek.median, toDay.median, hide.median, showAll.median, letter.median}),
              std::max(status.median, move.median), statusRebuilt, full.median);
  return 0;
}
