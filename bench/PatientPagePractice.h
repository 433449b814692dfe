#pragma once
// The practice the page benchmarks open: patient 1 with 500 appointments
// and 40 prescriptions among 200,000 appointments in a real SQLCipher file,
// with the data layer, the appointment and prescription read models and a
// toast service that shows nothing. The backend client is never called:
// the feeds read the local tables only.

#include "LargePractice.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "ui/feedback/Toast.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tolvane::bench {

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

struct PatientPagePractice {
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> db;
  BackendClient client{BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("bench"),
                                       std::chrono::milliseconds(1000)}};
  ServiceLocator locator;
  StreamCombiner combiner;

  PatientPagePractice() {
    FieldCipher::install(kBenchKey);
    db = openPatientPage(dir.filePath(QStringLiteral("page.db")), DateTime::today().addDays(-365));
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
  ~PatientPagePractice() { locator.reset(); }
};

inline void waitUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

inline double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace tolvane::bench
