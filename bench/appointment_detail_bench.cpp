// Cost of opening the appointment page's view model: an appointment of a
// patient with 500 appointments and 40 prescriptions in a practice of
// 200,000 appointments, in a real SQLCipher file, from `start()` to the
// converged state (the live row, its prescription with its appointments,
// the patient with details, the patient's appointments and prescriptions,
// the therapists). The baseline is a second opening of the same
// appointment in the same run, with the read models' caches warm. Printed as
//
//   APPOINTMENT DETAIL ms=<first opening> baseline_ms=<second opening> goal …
//
// (medians over the rounds). A single opening after quiet does not wait for
// the read models' quiet windows, so both are work; the first opening
// should stay under 100 ms. Each round opens a fresh copy of the practice's
// file, so that the first opening meets cold caches.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   bench_appointment_detail_bench [rounds]      (default 10)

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

// Milliseconds from start() to the converged state.
double openOnce(DetailPractice& practice, const Shared<AppointmentWithDetails>& opened) {
  appointmentdetail::AppointmentDetailViewModel model(
      opened, appointmentdetail::AppointmentDetailViewModel::sourcesFrom(practice.locator), practice.locator);
  QElapsedTimer timer;
  timer.start();
  model.start();
  bench::waitUntil([&] {
    const auto& s = model.state();
    return s.observedAppointment && s.prescription && s.patientWithDetails && !s.therapists.isEmpty() &&
           s.patientAppointments.size() == bench::kPageAppointments &&
           s.patientPrescriptions.size() == bench::kPagePrescriptions && !s.prescriptionAppointments.isEmpty();
  });
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  model.dispose();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // The view model needs a widget application, not a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<double> first, second;
  for (int r = 0; r < rounds; ++r) {
    DetailPractice practice;
    AppointmentWithDetails opened;
    for (const Appointment& a : practice.locator.get<db::AppointmentDao>()->findAll())
      if (a.id == 1) opened.appointment = a;
    for (const Therapist& t : practice.locator.get<db::TherapistDao>()->findAll())
      if (t.id == opened.appointment->therapistId) opened.therapist = std::make_shared<const Therapist>(t);
    const auto shown = std::make_shared<const AppointmentWithDetails>(opened);
    first.push_back(openOnce(practice, shown));
    second.push_back(openOnce(practice, shown));
  }
  const double firstMs = bench::medianOf(first);
  std::printf("APPOINTMENT DETAIL ms=%.2f baseline_ms=%.2f patients=%d appointments=%d%s\n", firstMs,
              bench::medianOf(second), bench::kPatients, bench::kAppointments,
              qPrintable(bench::verdict(QStringLiteral("first opening under 100 ms"), firstMs < 100.0)));
  return 0;
}
