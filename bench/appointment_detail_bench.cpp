// Cost of opening the appointment page's view model: an appointment of a
// patient with 500 appointments and 40 prescriptions in a practice of
// 200,000 appointments, in a real SQLCipher file, from `start()` to the
// converged state (the live row, its prescription with its appointments,
// the patient with details, the patient's appointments and prescriptions,
// the therapists).
//
// The appointment read model starts the calendar's list of the whole data
// window when it is made, as the application does at its start; a page is
// opened from the calendar or the patient page once that list is there.
// So the first opening is timed after the calendar's list has arrived (and
// the quiet windows have passed), on a fresh copy of the practice's file,
// so that the page's own reads meet cold caches; the baseline is a second
// opening of the same appointment. Beside them, on another fresh copy, the
// opening at once, while the calendar's list is still being built (`cold_ms`),
// and when that list arrived (`calendar_list_ms`): the feeds that stand on
// the window's shared lists come with it. Printed as
//
//   APPOINTMENT DETAIL ms=<first opening> baseline_ms=<second opening>
//     cold_ms=<opening during the calendar's build> calendar_list_ms=<…> … goal …
//
// (medians over the rounds). A single opening after quiet does not wait for
// the read models' quiet windows, so both are work; the first opening
// should stay under 100 ms. TOLVANE_BENCH_FEEDS=1 prints when each feed of
// each opening first arrived.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   bench_appointment_detail_bench [rounds]      (default 10)

#include "BenchMain.h"
#include "Goal.h"
#include "PatientPagePractice.h"
#include "appointmentdetail/AppointmentDetailViewModel.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tolvane;

namespace {

// The patient pages' practice with the patient read model the page uses.
struct DetailPractice : bench::PatientPagePractice {
  DetailPractice() {
    locator.registerSingleton<PatientRepository>(
        std::make_shared<PatientRepository>(*locator.get<EntityRepository>(), combiner));
  }
};

struct Opening {
  double ms = 0;
  double calendarListMs = -1;  // when the calendar's list arrived, from the start
};

// From start() to the converged state.
Opening openOnce(DetailPractice& practice, const Shared<AppointmentWithDetails>& opened, const char* label) {
  appointmentdetail::AppointmentDetailViewModel model(
      opened, appointmentdetail::AppointmentDetailViewModel::sourcesFrom(practice.locator), practice.locator);
  QElapsedTimer timer;
  timer.start();
  model.start();
  // When each feed first arrived (TOLVANE_BENCH_FEEDS=1 prints them): the
  // slowest one is the opening's time.
  struct Feed {
    const char* name;
    std::function<bool(const appointmentdetail::AppointmentDetailState&)> there;
    double ms = -1;
  };
  std::vector<Feed> feeds = {
      {"row", [](const auto& s) { return bool(s.observedAppointment); }},
      {"prescription", [](const auto& s) { return bool(s.prescription); }},
      {"patient", [](const auto& s) { return bool(s.patientWithDetails); }},
      {"therapists", [](const auto& s) { return !s.therapists.isEmpty(); }},
      {"patient_appointments",
       [](const auto& s) { return s.patientAppointments.size() == bench::kPageAppointments; }},
      {"patient_prescriptions",
       [](const auto& s) { return s.patientPrescriptions.size() == bench::kPagePrescriptions; }},
      {"prescription_appointments", [](const auto& s) { return !s.prescriptionAppointments.isEmpty(); }},
  };
  // Not the page's: the calendar's own list, which the appointment read
  // model starts building when it is made, as the application at its start.
  const AppointmentRepository* calendar = practice.locator.get<AppointmentRepository>().get();
  feeds.push_back({"calendar_list", [calendar](const auto&) { return !calendar->calendarAppointments().isEmpty(); }});
  bench::waitUntil([&] {
    bool all = true;
    for (Feed& feed : feeds) {
      if (feed.ms < 0 && feed.there(model.state())) feed.ms = double(timer.nsecsElapsed()) / 1e6;
      all = all && feed.ms >= 0;
    }
    return all;
  });
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  if (qEnvironmentVariableIntValue("TOLVANE_BENCH_FEEDS") == 1) {
    std::fprintf(stderr, "FEEDS %s", label);
    for (const Feed& feed : feeds) std::fprintf(stderr, " %s=%.1f", feed.name, feed.ms);
    std::fprintf(stderr, "\n");
  }
  model.dispose();
  return {ms, feeds.back().ms};
}

// The shown appointment of the practice: patient 1's first.
Shared<AppointmentWithDetails> shownOf(DetailPractice& practice) {
  AppointmentWithDetails opened;
  for (const Appointment& a : practice.locator.get<db::AppointmentDao>()->findAll())
    if (a.id == 1) opened.appointment = a;
  for (const Therapist& t : practice.locator.get<db::TherapistDao>()->findAll())
    if (t.id == opened.appointment->therapistId) opened.therapist = std::make_shared<const Therapist>(t);
  return std::make_shared<const AppointmentWithDetails>(opened);
}

// Until the calendar's list has arrived, then past every quiet window.
void untilTheCalendarsListIsThere(DetailPractice& practice) {
  const AppointmentRepository& calendar = *practice.locator.get<AppointmentRepository>();
  bench::waitUntil([&] { return !calendar.calendarAppointments().isEmpty(); });
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
  // The view model needs a widget application, not a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<double> first, second, cold, calendarList;
  for (int r = 0; r < rounds; ++r) {
    {
      DetailPractice practice;
      const Opening opening = openOnce(practice, shownOf(practice), "cold");
      cold.push_back(opening.ms);
      calendarList.push_back(opening.calendarListMs);
    }
    DetailPractice practice;
    const Shared<AppointmentWithDetails> shown = shownOf(practice);
    untilTheCalendarsListIsThere(practice);
    {
      const bench::ProfiledSection profiled;  // a profile of the first openings alone
      first.push_back(openOnce(practice, shown, "first").ms);
    }
    second.push_back(openOnce(practice, shown, "second").ms);
  }
  const double firstMs = bench::medianOf(first);
  std::printf(
      "APPOINTMENT DETAIL ms=%.2f baseline_ms=%.2f cold_ms=%.2f calendar_list_ms=%.2f patients=%d appointments=%d%s\n",
      firstMs, bench::medianOf(second), bench::medianOf(cold), bench::medianOf(calendarList), bench::kPatients,
      bench::kAppointments, qPrintable(bench::verdict(QStringLiteral("first opening under 100 ms"), firstMs < 100.0)));
  return 0;
}
