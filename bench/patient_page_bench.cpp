// Cost of opening the patient page's view model: a patient with 500
// appointments and 40 prescriptions in a real SQLCipher file, from the view
// model's construction and start to the first delivery of every feed
// (prescriptions, appointments, therapists, the patient row). The baseline
// in the same run is the same streams' first values alone, listened to
// without a view model. Printed as
//
//   PATIENT PAGE ms=<view model> baseline_ms=<streams alone> goal …
//
// (medians over the rounds), in the large practice (20,000 patients,
// 200,000 appointments). A single opening after quiet does not wait for the
// read models' quiet windows; the view model's opening should stay under
// 100 ms.
//
//   bench_patient_page_bench [rounds]      (default 10)

#include "Goal.h"
#include "PatientPagePractice.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/feedback/Toast.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tolvane;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  bench::PatientPagePractice practice;
  Patient stored;
  for (const Patient& p : practice.locator.get<db::PatientDao>()->findAll())
    if (p.id == 1) stored = p;
  const auto patient = std::make_shared<const PatientWithDetails>(PatientWithDetails{stored, nullptr, nullptr});

  std::vector<double> page, baseline;
  for (int r = 0; r < rounds; ++r) {
    {
      QElapsedTimer timer;
      timer.start();
      patients::PatientDetailArgs args;
      args.patient = patient;
      auto sources = patients::PatientDetailViewModel::sourcesFrom(practice.locator);
      bool rowSeen = false;
      auto rows = sources.patients;
      sources.patients = [rows, &rowSeen] {
        return rows().map([&rowSeen](const QList<Patient>& l) {
          rowSeen = true;
          return l;
        });
      };
      patients::PatientDetailViewModel viewModel(args, sources, practice.locator);
      viewModel.start();
      bench::waitUntil([&] {
        const auto& s = viewModel.state();
        return s.prescriptions.size() == bench::kPagePrescriptions && s.allAppointments.size() == bench::kPageAppointments &&
               !s.therapists.isEmpty() && rowSeen;
      });
      page.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    {
      QElapsedTimer timer;
      timer.start();
      auto sources = patients::PatientDetailViewModel::sourcesFrom(practice.locator);
      int prescriptions = -1, appointments = -1, therapists = -1, rows = -1;
      std::vector<Subscription> subs;
      subs.push_back(sources.prescriptions(1).listen([&](const PrescriptionItems& l) { prescriptions = int(l.size()); }));
      subs.push_back(sources.appointments(1).listen([&](const AppointmentItems& l) { appointments = int(l.size()); }));
      subs.push_back(sources.therapists().listen([&](const QList<Therapist>& l) { therapists = int(l.size()); }));
      subs.push_back(sources.patients().listen([&](const QList<Patient>& l) { rows = int(l.size()); }));
      bench::waitUntil([&] {
        return prescriptions == bench::kPagePrescriptions && appointments == bench::kPageAppointments && therapists > 0 &&
               rows >= 0;
      });
      baseline.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  const double pageMs = bench::medianOf(page);
  std::printf("PATIENT PAGE ms=%.2f baseline_ms=%.2f patients=%d appointments=%d%s\n", pageMs, bench::medianOf(baseline),
              bench::kPatients, bench::kAppointments,
              qPrintable(bench::verdict(QStringLiteral("opening under 100 ms"), pageMs < 100.0)));
  return 0;
}
