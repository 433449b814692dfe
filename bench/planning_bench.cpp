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
// Then the finder's 20 result weeks with two plan lanes over that search,
// one time already selected, in the page's scroll area of a 1600 × 1000 px
// window: building the week view and painting what that window shows, and,
// after one more confirmed slot, taking the new inputs and painting the
// weeks whose picture changed; baseline: the UI kit's week grid, empty, for
// as many weeks in the same window. Prints "FINDER VIEW SUMMARY
// first_paint_ms=… repaint_ms=… baseline_ms=…". Then the frames of a scroll
// down by two rows of weeks, 40 px a frame, each frame painting the whole
// window: "FINDER VIEW SCROLL frames=… mean_ms=… max_ms=…".
//
// Last, the planning lists over the same 200,000 appointments: one
// recomputation of the waitlist's matched entries (30 entries, 20
// therapists), one search keystroke in the list of all coming appointments
// and a memo hit after it; baseline: a plain counting pass over the list.
// Prints "PLANNING LISTS SUMMARY matched_ms=… filter_ms=… memo_ms=…
// baseline_ms=…".
//
//   bench_planning_bench [rounds]       (default 2000)

#include "LargePractice.h"
#include "Goal.h"
#include "appointments/availability/AvailabilityTextParser.h"
#include "absences/HolidayService.h"
#include "daylist/AppointmentListView.h"
#include "core/ServiceLocator.h"
#include "planning/AppointmentWishService.h"
#include "planning/FrequencyWish.h"
#include "planning/TherapistWish.h"
#include "planning/finder/AddAppointmentViewModel.h"
#include "planning/finder/FinderPage.h"
#include "planning/finder/FinderWeekView.h"
#include "planning/list/AllAppointmentsPage.h"
#include "planning/list/AppointmentListRules.h"
#include "planning/waitlist/PatientAttentionService.h"
#include "ui/timegrid/WeekTimeGrid.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroTask>

#include <QApplication>
#include <QImage>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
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
    p.prescription.edit().id = 900001 + i;
    p.prescription.edit().patientId = patientId;
    p.prescription.edit().officeId = 1;
    p.prescription.edit().numberOfAppointments = 10;
    p.prescription.edit().formType = QStringLiteral("statutory");
    p.prescription.edit().therapyType = QString::fromUtf8(kinds[i]);
    p.prescription.edit().date = finderNow().addDays(-5 + i);
    p.prescription.edit().createdAt = *p.prescription->date;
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

// The finder over a database: its sources, its services and the state
// holder with two plans and three selected therapists.
class FinderSetup {
 public:
  // `weeks`: the page's fixed number of result weeks; none lets them grow.
  explicit FinderSetup(db::AppDatabase& database, std::optional<int> weeks = std::nullopt)
      : dao_(&db::appointmentDao(database)) {
    locator.registerSingleton<ui::ToastService>(std::make_shared<SilentToasts>());
    Patient patient = db::patientDao(database).findByIdsIncludingDeleted({1}).value(0);
    patient.id = 1;
    patient.deleted = false;
    patient.availability = QStringLiteral("Mo-Fr 8-18 Uhr");
    team = finderTeam();

    FinderServices f;
    f.engine = &engine;
    f.therapists = therapists.stream();
    f.office = office.stream();
    f.treatments = treatments.stream();
    f.prescriptionsOfPatient = [this](qint64) { return prescriptions.stream(); };
    f.invoices = invoices.stream();
    f.patientAppointments = [this](qint64 id, DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
      ++queries;
      co_return dao_->activeOfPatientBetween(id, from, to);
    };
    f.therapistAppointments = [this](qint64 id, DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
      ++queries;
      co_return dao_->activeOfTherapistBetween(id, from, to);
    };
    f.storeAvailability = [patient](qint64, QString) -> QCoro::Task<std::optional<Patient>> { co_return patient; };
    f.resolveWish = [this](QString text, int weeks) { return wishes.resolve(std::move(text), weeks); };
    f.now = &finderNow;
    f.timers = [] { return std::unique_ptr<FinderTimer>(new NoTimer()); };

    FinderOpening opening;
    opening.patient.patient = patient;
    opening.patient.therapist = team[0] ? std::make_shared<const Therapist>(team[0]->therapist) : nullptr;
    opening.initialShowWeeks = weeks;
    viewModel = std::make_unique<AddAppointmentViewModel>(f, opening, locator);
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
    for (int i = 0; i < 200 && (viewModel->state().plans.size() < 2 || viewModel->state().therapists.isEmpty()); ++i) {
      QCoreApplication::processEvents();
    }
    viewModel->setTherapists({team[0]->therapist, team[1]->therapist, team[2]->therapist});
    viewModel->setAmount(AppointmentsAmount{10});
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  ~FinderSetup() { viewModel->dispose(); }

  ServiceLocator locator;
  HolidayService holidays;
  AppointmentFinderService engine{holidays};
  AvailabilityTextParser parser;
  AiAvailabilityClient ai{&noAi, &finderNow, &noPause};
  AppointmentWishService wishes{parser, ai, &finderNow};
  StreamController<TherapistItems> therapists{Replay::Latest};
  StreamController<std::optional<Office>> office{Replay::Latest};
  StreamController<QList<Treatment>> treatments{Replay::Latest};
  StreamController<PrescriptionItems> prescriptions{Replay::Latest};
  StreamController<QList<Invoice>> invoices{Replay::Latest};
  TherapistItems team;
  int queries = 0;
  std::unique_ptr<AddAppointmentViewModel> viewModel;

 private:
  db::AppointmentDao* dao_;
};

FinderRun runFinder(db::AppDatabase& database, bool horizon) {
  FinderSetup setup(database);
  AddAppointmentViewModel& viewModel = *setup.viewModel;
  FinderRun out;
  const auto measured = [&](const std::function<void()>& work) {
    viewModel.plannerStore().replaceAll({});
    setup.queries = 0;
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
  };
  out.firstMs = measured([&] { awaitTask(viewModel.computeSuggestions()); });
  out.queries = setup.queries;
  out.suggestions = viewModel.state().suggestions.size();
  out.paired = viewModel.state().pairedSuggestions.size();
  out.events = viewModel.plannerStore().size();
  if (horizon) {
    while (viewModel.state().showWeeks < 100) awaitTask(viewModel.loadMoreWeeks());
    out.horizon120Ms = measured([&] { awaitTask(viewModel.loadMoreWeeks()); });
  }
  return out;
}

// ---- the finder's week view over the same search

// The view's inputs as the finder page gives them.
FinderWeekInputs weekInputsOf(AddAppointmentViewModel& c, HolidayService& holidays) {
  FinderWeekInputs in = finderWeekInputsOf(c, &holidays);
  AddAppointmentViewModel* viewModel = &c;
  in.blockReason = [viewModel](std::optional<qint64> plan, std::optional<qint64> therapist, const TimeRange& r) {
    return viewModel->therapistBlockReason(plan, therapist, r);
  };
  return in;
}

struct ViewRun {
  double firstPaintMs = 0;
  double repaintMs = 0;
  double wholeViewMs = 0;  // all weeks painted, not only the window's
  int sections = 0;
  int repainted = 0;
  int lanes = 0;
  qsizetype events = 0;
  int scrollFrames = 0;
  double scrollMeanMs = 0;
  double scrollMaxMs = 0;
};

constexpr int kViewWidth = 1600;
constexpr int kWindowHeight = 1000;

// The page's scroll area around `content`, its viewport kViewWidth wide.
void placeInWindow(QScrollArea& scroll, QWidget* content) {
  scroll.setWidgetResizable(true);
  scroll.setFrameShape(QFrame::NoFrame);
  scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll.setWidget(content);
  scroll.resize(kViewWidth, kWindowHeight);
  // Shown (off screen), so that the window lays out its content as it would.
  scroll.setAttribute(Qt::WA_DontShowOnScreen);
  scroll.show();
}

double paintMs(QWidget& widget, QImage& image) {
  QElapsedTimer timer;
  timer.start();
  image.fill(Qt::white);
  widget.render(&image);
  return double(timer.nsecsElapsed()) / 1e6;
}

ViewRun runFinderView(db::AppDatabase& database) {
  FinderSetup setup(database, 20);
  AddAppointmentViewModel& viewModel = *setup.viewModel;
  // A planning under way: one time already selected, its proposals computed.
  viewModel.confirmSlot(TimeRange{DateTime::local(2026, 3, 31, 9), DateTime::local(2026, 3, 31, 9, 30)});
  awaitTask(viewModel.computeSuggestions());
  ViewRun out;
  out.events = viewModel.plannerStore().size();
  out.lanes = int(viewModel.planLanes().size());
  const QDate today(2026, 3, 23);

  QElapsedTimer timer;
  timer.start();
  QScrollArea scroll;
  auto* view = new FinderWeekView;
  view->setInputs(weekInputsOf(viewModel, setup.holidays), viewModel.state().showWeeks, today, {});
  placeInWindow(scroll, view);
  QImage window(scroll.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  window.fill(Qt::white);
  scroll.viewport()->render(&window);
  out.firstPaintMs = double(timer.nsecsElapsed()) / 1e6;
  out.sections = int(view->sections().size());

  // One more confirmed slot and its proposals (not timed); then the view
  // takes the new inputs and paints the weeks whose picture changed.
  viewModel.confirmSlot(TimeRange{DateTime::local(2026, 4, 14, 9), DateTime::local(2026, 4, 14, 9, 30)});
  awaitTask(viewModel.computeSuggestions());
  QElapsedTimer again;
  again.start();
  view->setInputs(weekInputsOf(viewModel, setup.holidays), viewModel.state().showWeeks, today, {});
  for (FinderWeekSection* section : view->sections()) {
    if (!section->changedByLastInputs()) continue;
    QImage part(section->size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::white);
    section->render(&part);
    ++out.repainted;
  }
  out.repaintMs = double(again.nsecsElapsed()) / 1e6;

  // Scrolling down by two rows of weeks.
  const QList<FinderWeekSection*>& weeks = view->sections();
  qsizetype perRow = 0;
  while (perRow < weeks.size() && weeks[perRow]->y() == weeks[0]->y()) ++perRow;
  const int rows = 2 * perRow < weeks.size() ? weeks[2 * perRow]->y() : view->height();
  QScrollBar* bar = scroll.verticalScrollBar();
  for (int y = 40; y <= std::min(rows, bar->maximum()); y += 40) {
    bar->setValue(y);
    const double ms = paintMs(*scroll.viewport(), window);
    out.scrollMeanMs += ms;
    out.scrollMaxMs = std::max(out.scrollMaxMs, ms);
    ++out.scrollFrames;
  }
  if (out.scrollFrames > 0) out.scrollMeanMs /= out.scrollFrames;
  QImage whole(view->size(), QImage::Format_ARGB32_Premultiplied);
  out.wholeViewMs = paintMs(*view, whole);
  return out;
}

// The kit's week grid, empty, as many weeks as the finder shows, in the
// same window.
double emptyGridMs(int weeks, int rows) {
  QElapsedTimer timer;
  timer.start();
  QScrollArea scroll;
  auto* host = new QWidget;
  host->setMinimumSize(kViewWidth, rows);
  QList<ui::WeekTimeGrid*> grids;
  for (int w = 0; w < weeks; ++w) {
    ui::TimeGridParams p;
    p.daysPerPage = 7;
    p.showWeekends = false;
    p.initialDate = QDate(2026, 3, 23).addDays(7 * w);
    p.rangeStart = p.initialDate;
    p.rangeEnd = p.initialDate;
    p.startHour = 8;
    p.endHour = 18;
    p.pixelsPerMinute = 0.84;
    p.userPaging = false;
    p.bodyFactory = [](const ui::TimeGridBodyContext&) { return new QWidget; };
    auto* grid = new ui::WeekTimeGrid(p, host);
    grid->setGeometry((w % 4) * 400, (w / 4) * 560, 380, 540);
    grids << grid;
  }
  placeInWindow(scroll, host);
  QImage image(scroll.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  scroll.viewport()->render(&image);
  return double(timer.nsecsElapsed()) / 1e6;
}

// ---- the waitlist match and the list of all coming appointments

struct ListsRun {
  double matchedMs = 0;
  double filterMs = 0;
  double memoMs = 0;
  double baselineMs = 0;
  qsizetype matched = 0;
  qsizetype listed = 0;
  qsizetype counted = 0;
};

// 30 entries over the large practice's 200,000 appointments and the 20
// therapists of the finder's team: ten that fit a free time, ten whose
// hours never meet a working window (every day and therapist is looked
// at), ten that wish one therapist late on Wednesdays.
ListsRun runLists(const bench::LargePracticeRows& rows) {
  const DateTime now = finderNow();
  QList<WaitlistEntry> entries;
  for (int i = 0; i < 30; ++i) {
    WaitlistEntry e;
    e.id = i + 1;
    e.officeId = 1;
    e.patientId = i + 1;
    e.createdAt = now.addDays(-2);
    e.durationDays = 14;
    e.urgency = i % 3 == 0 ? QStringLiteral("high") : QStringLiteral("normal");
    if (i < 10) {
      e.availabilityText = QStringLiteral("Mo-Fr 8-18 Uhr");
    } else if (i < 20) {
      e.availabilityText = QStringLiteral("Mo-Fr 7-8 Uhr");
    } else {
      e.availabilityText = QStringLiteral("Mi ab 17 Uhr");
      e.preferredTherapistId = i - 19;
    }
    entries << e;
  }
  StreamController<QList<WaitlistEntry>> entryStream(Replay::Latest);
  StreamController<TherapistItems> therapistStream(Replay::Latest);
  StreamController<SharedList<Patient>> patientStream(Replay::Latest);
  StreamController<SharedList<Appointment>> appointmentStream(Replay::Latest);
  StreamController<std::optional<Office>> officeStream(Replay::Latest);
  StreamController<PrescriptionItems> prescriptionStream(Replay::Latest);
  StreamController<QList<Invoice>> invoiceStream(Replay::Latest);
  PatientAttentionSources sources;
  sources.entries = entryStream.stream();
  sources.therapists = therapistStream.stream();
  sources.patients = patientStream.stream();
  sources.appointments = appointmentStream.stream();
  sources.office = officeStream.stream();
  sources.prescriptions = prescriptionStream.stream();
  sources.invoices = invoiceStream.stream();
  sources.now = &finderNow;
  sources.minuteTimer = false;
  AvailabilityTextParser parser;
  HolidayService holidays;
  PatientAttentionService attention(sources, parser, holidays);
  Office practice;
  practice.id = 1;
  practice.zip = QStringLiteral("10115");
  practice.appointmentDurationPreset = QStringLiteral("always_half_hour");
  officeStream.add(practice);
  therapistStream.add(finderTeam());
  patientStream.add(shareEach(rows.patients));
  appointmentStream.add(shareEach(rows.appointments));
  prescriptionStream.add(PrescriptionItems());
  invoiceStream.add({});
  entryStream.add(entries);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  ListsRun out;
  attention.recompute();  // warm up
  QElapsedTimer timer;
  timer.start();
  attention.recompute();
  out.matchedMs = double(timer.nsecsElapsed()) / 1e6;
  out.matched = attention.matched().size();

  // "Alle Termine": every appointment with its patient and therapist.
  QHash<qint64, std::shared_ptr<const Patient>> patients;
  for (const Patient& p : rows.patients) patients.insert(*p.id, std::make_shared<const Patient>(p));
  QHash<qint64, std::shared_ptr<const Therapist>> therapists;
  for (const auto& t : finderTeam()) therapists.insert(*t->therapist.id, std::make_shared<const Therapist>(t->therapist));
  SharedList<AppointmentWithDetails>::Builder shared;
  for (const Appointment& a : rows.appointments) {
    AppointmentWithDetails item;
    item.appointment = a;
    item.patient = patients.value(a.patientId);
    item.therapist = therapists.value(a.therapistId);
    shared.append(std::make_shared<const AppointmentWithDetails>(std::move(item)));
  }
  const SharedList<AppointmentWithDetails> all = shared.take();
  QElapsedTimer counting;
  counting.start();
  for (const auto& item : all) out.counted += item->appointment->end.isAfter(now) ? 1 : 0;
  out.baselineMs = double(counting.nsecsElapsed()) / 1e6;

  UpcomingAppointmentsMemo memo;
  QElapsedTimer arriving;  // the list from the read model: rows ordered, search texts folded
  arriving.start();
  memo.setAppointments(all);
  const double arriveMs = double(arriving.nsecsElapsed()) / 1e6;
  QElapsedTimer opening;
  opening.start();
  (void)memo.listed({}, QString(), now);  // the list as it opens
  const double openMs = double(opening.nsecsElapsed()) / 1e6;
  QElapsedTimer keystroke;
  keystroke.start();
  out.listed = memo.listed({}, QStringLiteral("nachname12"), now).size();
  out.filterMs = double(keystroke.nsecsElapsed()) / 1e6;
  QElapsedTimer hit;
  hit.start();
  out.listed = memo.listed({}, QStringLiteral("nachname12"), now).size();
  out.memoMs = double(hit.nsecsElapsed()) / 1e6;
  // The next letter: the rows' search texts are there now.
  QElapsedTimer next;
  next.start();
  const qsizetype narrowed = memo.listed({}, QStringLiteral("nachname123"), now).size();
  const double nextMs = double(next.nsecsElapsed()) / 1e6;
  // A change of one row from the read model: every other chunk stays.
  SharedList<AppointmentWithDetails>::Builder changed;
  const qsizetype middle = all.size() / 2;
  changed.appendRange(all, 0, middle);
  changed.append(std::make_shared<const AppointmentWithDetails>(*all[middle]));
  changed.appendRange(all, middle + 1, all.size());
  const SharedList<AppointmentWithDetails> afterChange = changed.take();
  QElapsedTimer rearriving;
  rearriving.start();
  memo.setAppointments(afterChange);
  const double rearriveMs = double(rearriving.nsecsElapsed()) / 1e6;
  std::printf("planning lists: list arriving %.1f ms (after a change of one row %.1f ms), opening %.1f ms, "
              "next keystroke %.1f ms (%lld listed)\n",
              arriveMs, rearriveMs, openMs, nextMs, qlonglong(narrowed));

  // The page's view of the list, offscreen: given a new list, laid out,
  // the replaced rows gone and one frame painted.
  const AppointmentRows opened = memo.listed({}, QString(), now);
  const AppointmentRows searched = memo.listed({}, QStringLiteral("nachname12"), now);
  AppointmentListView view(AppointmentListParams{});
  view.resize(1200, 800);
  view.show();
  QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
  const auto renderMs = [&](const AppointmentRows& listed) {
    AppointmentListParams params;
    params.appointments = listed;
    params.loaded = true;
    params.rowBuilder = [now](const Shared<AppointmentWithDetails>& item, bool compact) {
      return buildAllAppointmentsRow(item, now, compact);
    };
    params.now = [now] { return now; };
    QElapsedTimer timer;
    timer.start();
    view.setParams(std::move(params));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view.render(&frame);
    return double(timer.nsecsElapsed()) / 1e6;
  };
  (void)renderMs(searched);  // warm up: fonts and styles
  const double viewOpenMs = renderMs(opened);
  const double viewKeystrokeMs = renderMs(searched);
  const double viewBackMs = renderMs(opened);
  std::printf("planning lists: view of the whole list %.1f ms (%lld rows), of a keystroke's list %.1f ms "
              "(%lld rows), back to the whole list %.1f ms\n",
              viewOpenMs, qlonglong(opened.size()), viewKeystrokeMs, qlonglong(searched.size()), viewBackMs);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
  // A second argument "view" runs only the week view's part (profiling).
  const bool viewOnly = argc > 2 && qstrcmp(argv[2], "view") == 0;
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
  // The finder reads the text after every pause in typing: reading it and
  // resolving 20 weeks stay inside one 60 Hz frame.
  std::printf("WISH SUMMARY parse_us=%.1f resolve20_us=%.1f resolve120_us=%.1f tokenize_us=%.1f (sink %zu)%s\n", parseUs,
              resolve20Us, resolve120Us, tokenizeUs, sink % 10,
              qPrintable(bench::verdict(QStringLiteral("parse and 20 weeks under 16 ms"), parseUs + resolve20Us < 16000.0)));

  QTemporaryDir dir;
  const DateTime first = DateTime::local(2024, 1, 1);
  if (viewOnly) {
    auto large = bench::openLargePractice(dir.filePath(QStringLiteral("large.db")), first, kFinderTherapists);
    runFinderView(*large);  // warm up: fonts and painter paths
    const ViewRun view = runFinderView(*large);
    std::printf("FINDER VIEW SUMMARY first_paint_ms=%.1f repaint_ms=%.1f (%d of %d weeks, all weeks %.1f ms)\n",
                view.firstPaintMs, view.repaintMs, view.repainted, view.sections, view.wholeViewMs);
    std::printf("FINDER VIEW SCROLL frames=%d mean_ms=%.1f max_ms=%.1f\n", view.scrollFrames, view.scrollMeanMs,
                view.scrollMaxMs);
    return 0;
  }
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
  // The first proposals come while the user still looks at the form.
  std::printf("FINDER SUMMARY first_proposals_ms=%.1f horizon120_ms=%.1f baseline_ms=%.1f queries=%d%s\n", full.firstMs,
              full.horizon120Ms, baseline.firstMs, full.queries,
              qPrintable(bench::verdict(QStringLiteral("first proposals under 500 ms"), full.firstMs < 500.0)));

  runFinderView(*large);  // warm up: fonts and painter paths
  const ViewRun view = runFinderView(*large);
  const double gridMs = emptyGridMs(view.sections, 560 * ((view.sections + 3) / 4));
  std::printf("finder view: %d week sections (%d painted again), %d plan lanes, %lld planner events, all weeks "
              "painted %.1f ms\n",
              view.sections, view.repainted, view.lanes, qlonglong(view.events), view.wholeViewMs);
  const ListsRun lists = runLists(bench::largePracticeRows(first, kFinderTherapists));
  std::printf("planning lists: %lld of 30 entries with a free slot, %lld listed of %lld coming appointments\n",
              qlonglong(lists.matched), qlonglong(lists.listed), qlonglong(lists.counted));
  std::printf("PLANNING LISTS SUMMARY matched_ms=%.1f filter_ms=%.1f memo_ms=%.3f baseline_ms=%.1f\n", lists.matchedMs,
              lists.filterMs, lists.memoMs, lists.baselineMs);
  std::printf("FINDER VIEW SUMMARY first_paint_ms=%.1f repaint_ms=%.1f baseline_ms=%.1f\n", view.firstPaintMs,
              view.repaintMs, gridMs);
  std::printf("FINDER VIEW SCROLL frames=%d mean_ms=%.1f max_ms=%.1f\n", view.scrollFrames, view.scrollMeanMs,
              view.scrollMaxMs);
  return 0;
}
