// Cost of reading a realistic request text, as the finder does after every
// pause in typing: the therapist wish, the frequency and the availability's
// weekly pattern ("parse"), and the rule-based resolution into ranges over
// 20 and 120 weeks. Baseline in the same run: the plain token text of the
// same wish.
//
// Then the appointment finder over the large practice (20 therapists with
// working hours, two of them on a two-week rotation, one with roster
// shifts, a weekly meeting and absences, 200,000 appointments in the local
// SQLCipher file): a patient with two open prescriptions of different kinds
// (two plans, pairing on), three selected therapists, the wish
// «Mo-Fr 8-18 Uhr». Measured from `computeSuggestions` to the emitted
// suggestions and the filled planner store, over 20 weeks and once the
// horizon has grown to 120 weeks; baseline: the same search on an empty
// appointment table. Prints "FINDER SUMMARY first_proposals_ms=…
// horizon120_ms=… baseline_ms=… queries=…".
//
//   bench_planning_bench [rounds]       (default 2000)

#include "LargePractice.h"
#include "appointments/availability/AvailabilityTextParser.h"
#include "calendar/HolidayService.h"
#include "core/ServiceLocator.h"
#include "planning/AppointmentWishService.h"
#include "planning/FrequencyWish.h"
#include "planning/TherapistWish.h"
#include "planning/finder/AddAppointmentCubit.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using namespace tolvane;

double microseconds(int rounds, const std::function<void()>& work) {
  work();  // warm up: the shared patterns are built on first use
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) work();
  return double(timer.nsecsElapsed()) / 1e3 / rounds;
}

Therapist therapist(qint64 id, const char* first, const char* last) {
  Therapist t;
  t.id = id;
  t.firstName = QString::fromUtf8(first);
  t.lastName = QString::fromUtf8(last);
  t.roles = QStringLiteral("physiotherapist");
  return t;
}

// ---- the finder over the large practice

constexpr int kFinderTherapists = 20;

class SilentToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString&, std::optional<QColor>) override {}
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString&, std::exception_ptr) override {}
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
};

class NoTimer : public FinderTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void stop() override {}
  bool isActive() const override { return false; }
};

QCoro::Task<FunctionResponse> noAi(QString, Json) { throw FunctionException(503, FunctionData{}); }
QCoro::Task<void> noPause(std::chrono::milliseconds) { co_return; }

DateTime finderNow() { return DateTime::local(2026, 3, 23, 7, 0); }

// The team: Monday to Friday 8–18; therapists 5 and 6 alternate between a
// morning and an afternoon week; therapist 7 also has roster shifts; one
// meeting on Wednesdays; two absences.
TherapistItems finderTeam() {
  QList<TherapistMeeting> meetings;
  TherapistMeeting meeting;
  meeting.id = 1;
  meeting.weekday = 2;
  meeting.startTime = {12, 0};
  meeting.endTime = {13, 0};
  meetings << meeting;
  QList<Shared<TherapistWithDetails>> team;
  for (int id = 1; id <= kFinderTherapists; ++id) {
    TherapistWithDetails s;
    s.therapist.id = id;
    s.therapist.firstName = QStringLiteral("Therapeut%1").arg(id);
    s.therapist.active = true;
    s.therapist.roles = id == 2 ? QStringLiteral("physiotherapist,sport_therapist") : QStringLiteral("physiotherapist");
    const bool rotating = id == 5 || id == 6;
    if (rotating) {
      s.therapist.rotationWeeks = 2;
      s.therapist.rotationAnchorDate = DateTime::local(2026, 1, 7);
    }
    for (int week = 0; week < (rotating ? 2 : 1); ++week) {
      for (int weekday = 0; weekday < 5; ++weekday) {
        TherapistWorkingHours h;
        h.therapistId = id;
        h.weekday = weekday;
        h.weekIndex = week;
        h.startTime = {rotating && week == 1 ? 12 : 8, 0};
        h.endTime = {rotating && week == 0 ? 14 : 18, 0};
        s.workingHours << h;
      }
    }
    if (id == 7) {
      s.therapist.schedulingMode = QStringLiteral("roster");
      for (int d = 0; d < 7 * 20; ++d) {
        TherapistShift shift;
        shift.therapistId = id;
        shift.date = finderNow().dateOnly().addDays(d);
        shift.startTime = {9, 0};
        shift.endTime = {17, 0};
        s.shifts << shift;
      }
    }
    if (id == 3 || id == 9) {
      TherapistAbsence absence;
      absence.therapistId = id;
      absence.startDate = DateTime::local(2026, 4, 6);
      absence.endDate = DateTime::local(2026, 4, 18);
      s.absences << absence;
    }
    s.meetings = meetings;
    team << std::make_shared<const TherapistWithDetails>(s);
  }
  return TherapistItems(team);
}

PrescriptionItems finderPrescriptions(qint64 patientId) {
  QList<Shared<PrescriptionWithDetails>> list;
  const char* kinds[] = {"physiotherapie", "sporttherapie"};
  for (int i = 0; i < 2; ++i) {
    PrescriptionWithDetails p;
    p.prescription.id = 900001 + i;
    p.prescription.patientId = patientId;
    p.prescription.officeId = 1;
    p.prescription.numberOfAppointments = 10;
    p.prescription.formType = QStringLiteral("statutory");
    p.prescription.therapyType = QString::fromUtf8(kinds[i]);
    p.prescription.date = finderNow().addDays(-5 + i);
    p.prescription.createdAt = *p.prescription.date;
    list << std::make_shared<const PrescriptionWithDetails>(p);
  }
  return PrescriptionItems(list);
}

struct FinderRun {
  double firstMs = 0;
  double horizon120Ms = 0;
  int queries = 0;
  qsizetype suggestions = 0;
  qsizetype paired = 0;
  qsizetype events = 0;
};

template <class T>
T awaitTask(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

FinderRun runFinder(db::AppDatabase& database, bool horizon) {
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<SilentToasts>());
  HolidayService holidays;
  AppointmentFinderService engine(holidays);
  AvailabilityTextParser parser;
  AiAvailabilityClient ai(&noAi, &finderNow, &noPause);
  AppointmentWishService wishes(parser, ai, &finderNow);

  StreamController<TherapistItems> therapists(Replay::Latest);
  StreamController<std::optional<Office>> office(Replay::Latest);
  StreamController<QList<Treatment>> treatments(Replay::Latest);
  StreamController<PrescriptionItems> prescriptions(Replay::Latest);
  StreamController<QList<Invoice>> invoices(Replay::Latest);

  Patient patient = db::patientDao(database).findByIdsIncludingDeleted({1}).value(0);
  patient.id = 1;
  patient.deleted = false;
  patient.availability = QStringLiteral("Mo-Fr 8-18 Uhr");
  const TherapistItems team = finderTeam();

  int queries = 0;
  db::AppointmentDao* dao = &db::appointmentDao(database);
  FinderServices f;
  f.engine = &engine;
  f.therapists = therapists.stream();
  f.office = office.stream();
  f.treatments = treatments.stream();
  f.prescriptionsOfPatient = [&](qint64) { return prescriptions.stream(); };
  f.invoices = invoices.stream();
  f.patientAppointments = [&queries, dao](qint64 id, DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
    ++queries;
    co_return dao->activeOfPatientBetween(id, from, to);
  };
  f.therapistAppointments = [&queries, dao](qint64 id, DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
    ++queries;
    co_return dao->activeOfTherapistBetween(id, from, to);
  };
  f.storeAvailability = [patient](qint64, QString) -> QCoro::Task<std::optional<Patient>> { co_return patient; };
  f.resolveWish = [&wishes](QString text, int weeks) { return wishes.resolve(std::move(text), weeks); };
  f.now = &finderNow;
  f.timers = [] { return std::unique_ptr<FinderTimer>(new NoTimer()); };

  FinderOpening opening;
  opening.patient.patient = patient;
  opening.patient.therapist = team[0] ? std::make_shared<const Therapist>(team[0]->therapist) : nullptr;
  AddAppointmentCubit cubit(f, opening, locator);
  Office practice;
  practice.id = 1;
  practice.slotLength = 30;
  practice.zip = QStringLiteral("10115");
  practice.appointmentDurationPreset = QStringLiteral("always_half_hour");
  office.add(practice);
  treatments.add({});
  therapists.add(team);
  invoices.add({});
  prescriptions.add(finderPrescriptions(1));
  for (int i = 0; i < 200 && (cubit.state().plans.size() < 2 || cubit.state().therapists.isEmpty()); ++i) {
    QCoreApplication::processEvents();
  }
  cubit.setTherapists({team[0]->therapist, team[1]->therapist, team[2]->therapist});
  cubit.setAmount(AppointmentsAmount{10});
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  FinderRun out;
  const auto measured = [&](const std::function<void()>& work) {
    cubit.plannerStore().replaceAll({});
    queries = 0;
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
  };
  out.firstMs = measured([&] { awaitTask(cubit.computeSuggestions()); });
  out.queries = queries;
  out.suggestions = cubit.state().suggestions.size();
  out.paired = cubit.state().pairedSuggestions.size();
  out.events = cubit.plannerStore().size();
  if (horizon) {
    while (cubit.state().showWeeks < 100) awaitTask(cubit.loadMoreWeeks());
    out.horizon120Ms = measured([&] { awaitTask(cubit.loadMoreWeeks()); });
  }
  cubit.dispose();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
  const QString wish = QString::fromUtf8(
      "Mo-Fr 8-12 und 14-18 Uhr außer Mi nachmittags, nicht am 24.12., bei Frau Kurz, 2x pro Woche");
  const QList<Therapist> team = {therapist(1, "Zuri", "Kurz"), therapist(2, "Zuri", "Lange"),
                                 therapist(3, "Ben", "Kurz"), therapist(4, "Anna", "Sommer"),
                                 therapist(5, "Lea", "Winter"), therapist(6, "Tom", "Brandt")};
  const DateTime now = DateTime::local(2026, 12, 15, 10, 0);
  const AvailabilityTextParser parser;
  const QString rest = parseTherapistWish(wish, team).restText;

  std::size_t sink = 0;
  const double tokenizeUs = microseconds(rounds, [&] { sink += parser.tokenize(wish, now).size(); });
  const double parseUs = microseconds(rounds, [&] {
    const TherapistWish w = parseTherapistWish(wish, team);
    sink += parseFrequencyWish(wish).has_value();
    sink += parser.parseWeekly(w.restText, now).size();
  });
  const double resolve20Us = microseconds(rounds, [&] { sink += parser.toDateRanges(rest, now, 20).size(); });
  const double resolve120Us =
      microseconds(std::max(1, rounds / 5), [&] { sink += parser.toDateRanges(rest, now, 120).size(); });

  std::printf("wish: %s\nrest: %s\ntokens: %s\n", qPrintable(wish), qPrintable(rest),
              qPrintable(parser.tokenize(rest, now)));
  std::printf("ranges over 20 weeks: %lld, over 120 weeks: %lld\n", qlonglong(parser.toDateRanges(rest, now, 20).size()),
              qlonglong(parser.toDateRanges(rest, now, 120).size()));
  std::printf("WISH SUMMARY parse_us=%.1f resolve20_us=%.1f resolve120_us=%.1f tokenize_us=%.1f (sink %zu)\n", parseUs,
              resolve20Us, resolve120Us, tokenizeUs, sink % 10);

  QTemporaryDir dir;
  const DateTime first = DateTime::local(2024, 1, 1);
  auto large = bench::openLargePractice(dir.filePath(QStringLiteral("large.db")), first, kFinderTherapists);
  auto empty = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
  empty->open(dir.filePath(QStringLiteral("empty.db")), bench::kBenchKey);
  empty->ensureIndexes();
  db::patientDao(*empty).insertOrReplace(db::patientDao(*large).findByIdsIncludingDeleted({1}).value(0));
  runFinder(*large, false);  // warm up: statements prepared, pages cached
  const FinderRun full = runFinder(*large, true);
  const FinderRun baseline = runFinder(*empty, false);
  std::printf("finder: %lld suggestions, %lld paired, %lld planner events (baseline %lld suggestions)\n",
              qlonglong(full.suggestions), qlonglong(full.paired), qlonglong(full.events),
              qlonglong(baseline.suggestions));
  std::printf("FINDER SUMMARY first_proposals_ms=%.1f horizon120_ms=%.1f baseline_ms=%.1f queries=%d\n", full.firstMs,
              full.horizon120Ms, baseline.firstMs, full.queries);
  return 0;
}
