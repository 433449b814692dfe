// Cost of opening the patient page's view model: a patient with 500
// appointments and 40 prescriptions in a real SQLCipher file, from the view
// model's construction and start to the first delivery of every feed
// (prescriptions, appointments, therapists, the patient row). The baseline
// in the same run is the same streams' first values alone, listened to
// without a view model. Printed as
//
//   PATIENT PAGE ms=<view model> baseline_ms=<streams alone>
//
// (medians over the rounds). Both include the read models' own combine
// window (150 ms), so the view model's work is the difference; it should
// stay under 100 ms.
//
//   bench_patient_page_bench [rounds]      (default 10)

#include "LargePractice.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "patients/detail/PatientDetailCubit.h"
#include "ui/feedback/Toast.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tolvane;

namespace {

// Silent: the benchmark shows nothing.
class QuietToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString&, std::optional<QColor>) override {}
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString&, std::exception_ptr) override {}
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
};

struct PagePractice {
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> db;
  // Never called: the feeds read the local tables only.
  BackendClient client{BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("bench"),
                                       std::chrono::milliseconds(1000)}};
  ServiceLocator locator;
  StreamCombiner combiner;

  PagePractice() {
    FieldCipher::install(bench::kBenchKey);
    db = bench::openPatientPage(dir.filePath(QStringLiteral("page.db")), DateTime::today().addDays(-365));
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
    locator.registerSingleton<ui::ToastService>(std::make_shared<QuietToasts>());
    db::registerTableAccessObjects(locator, *db);
    registerDataLayerServices(locator);
    auto& entities = *locator.get<EntityRepository>();
    auto& joins = *locator.get<JoinTableRepository>();
    locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
        entities, joins, combiner, db::appointmentDao(*db), db::prescriptionDao(*db)));
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities, joins, combiner, db::prescriptionDao(*db), db::appointmentDao(*db)));
  }
  ~PagePractice() { locator.reset(); }
};

void waitFor(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  PagePractice practice;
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
      auto sources = patients::PatientDetailCubit::sourcesFrom(practice.locator);
      bool rowSeen = false;
      auto rows = sources.patients;
      sources.patients = [rows, &rowSeen] {
        return rows().map([&rowSeen](const QList<Patient>& l) {
          rowSeen = true;
          return l;
        });
      };
      patients::PatientDetailCubit cubit(args, sources, practice.locator);
      cubit.start();
      waitFor([&] {
        const auto& s = cubit.state();
        return s.prescriptions.size() == bench::kPagePrescriptions && s.allAppointments.size() == bench::kPageAppointments &&
               !s.therapists.isEmpty() && rowSeen;
      });
      page.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    {
      QElapsedTimer timer;
      timer.start();
      auto sources = patients::PatientDetailCubit::sourcesFrom(practice.locator);
      int prescriptions = -1, appointments = -1, therapists = -1, rows = -1;
      std::vector<Subscription> subs;
      subs.push_back(sources.prescriptions(1).listen([&](const PrescriptionItems& l) { prescriptions = int(l.size()); }));
      subs.push_back(sources.appointments(1).listen([&](const AppointmentItems& l) { appointments = int(l.size()); }));
      subs.push_back(sources.therapists().listen([&](const QList<Therapist>& l) { therapists = int(l.size()); }));
      subs.push_back(sources.patients().listen([&](const QList<Patient>& l) { rows = int(l.size()); }));
      waitFor([&] {
        return prescriptions == bench::kPagePrescriptions && appointments == bench::kPageAppointments && therapists > 0 &&
               rows >= 0;
      });
      baseline.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::printf("PATIENT PAGE ms=%.2f baseline_ms=%.2f\n", median(page), median(baseline));
  return 0;
}
