// Cost of loading the invoice editor for a prescription: 60 appointments
// and a stored draft with 10 items, in a practice of 200,000 appointments,
// in a real SQLCipher file, from `load()` to the loaded state (the
// prescription with its appointments, the stored draft and its items, the
// first positions). The baseline is an empty prescription (no appointments,
// no invoice) loaded in the same run, so the read models' own waiting is
// in both. Printed as
//
//   INVOICE EDITOR load_ms=<prescription> baseline_ms=<empty prescription>
//
// (medians over the rounds). The editor's own work is the difference; it
// should stay under 20 ms. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
//
//   bench_invoice_editor_load [rounds]      (default 10)

#include "Goal.h"
#include "PatientPagePractice.h"
#include "billing/editor/InvoiceEditorViewModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "ui/Launch.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tolvane;

namespace {

constexpr qint64 kBilled = bench::kPrescriptions + 1;
constexpr qint64 kEmpty = bench::kPrescriptions + 2;

struct EditorPractice {
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> db;
  BackendClient client{BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("bench"),
                                       std::chrono::milliseconds(1000)}};
  ServiceLocator locator;
  StreamCombiner combiner;

  EditorPractice() {
    FieldCipher::install(bench::kBenchKey);
    const DateTime first = DateTime::today().addDays(-1460);
    db = bench::openLargePractice(dir.filePath(QStringLiteral("editor.db")), first);
    QList<Prescription> prescriptions;
    for (const qint64 id : {kBilled, kEmpty}) {
      Prescription p;
      p.id = id;
      p.patientId = 1;
      p.officeId = 1;
      p.date = DateTime::today().addDays(-90);
      p.formType = QStringLiteral("statutory");
      prescriptions << p;
    }
    db::prescriptionDao(*db).insertAllOrReplace(prescriptions);
    QList<Appointment> appointments;
    for (int i = 1; i <= 60; ++i) {
      Appointment a;
      a.id = bench::kAppointments + i;
      a.patientId = 1;
      a.therapistId = 1;
      a.prescriptionId = kBilled;
      a.officeId = 1;
      a.status = QStringLiteral("done");
      a.start = DateTime::today().addDays(-80 + i).addSeconds(8 * 3600);
      a.end = a.start.addSeconds(1800);
      appointments << a;
    }
    db::appointmentDao(*db).insertAllOrReplace(appointments);
    Invoice draft;
    draft.id = 1;
    draft.officeId = 1;
    draft.patientId = 1;
    draft.prescriptionId = kBilled;
    draft.status = QStringLiteral("draft");
    db::invoiceDao(*db).insertAllOrReplace({draft});
    QList<InvoiceItem> items;
    for (int i = 1; i <= 10; ++i) {
      InvoiceItem item;
      item.id = i;
      item.invoiceId = 1;
      item.officeId = 1;
      item.description = QStringLiteral("Position %1").arg(i);
      item.quantity = 6;
      item.unitPriceCents = 2800;
      item.totalCents = 6 * 2800;
      items << item;
    }
    db::invoiceItemDao(*db).insertAllOrReplace(items);
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
    locator.registerSingleton<ui::ToastService>(std::make_shared<bench::QuietToasts>());
    db::registerTableAccessObjects(locator, *db);
    registerDataLayerServices(locator);
    auto& entities = *locator.get<EntityRepository>();
    auto& joins = *locator.get<JoinTableRepository>();
    locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
        entities, joins, combiner, db::appointmentDao(*db), db::prescriptionDao(*db)));
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities, joins, combiner, db::prescriptionDao(*db), db::appointmentDao(*db)));
    locator.registerSingleton<PatientRepository>(std::make_shared<PatientRepository>(entities, combiner));
  }
  ~EditorPractice() { locator.reset(); }
};

// Milliseconds from load() to the loaded state; checks what was loaded.
double loadOnce(EditorPractice& practice, qint64 prescriptionId, int expectedItems) {
  shell::InvoiceEditorRouteArgs args;
  args.prescriptionId = prescriptionId;
  InvoiceEditorViewModel model(args, InvoiceEditorViewModel::sourcesFrom(practice.locator), practice.locator);
  bool done = false;
  QElapsedTimer timer;
  timer.start();
  ui::launch(model.load(), &model, [&done] { done = true; });
  bench::waitUntil([&] { return done; });
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  if (model.state().items.size() != expectedItems || !model.state().prescription) {
    std::fprintf(stderr, "unexpected load: %lld positions\n", static_cast<long long>(model.state().items.size()));
    std::exit(1);
  }
  model.dispose();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  EditorPractice practice;
  std::vector<double> loads, baselines;
  for (int r = 0; r < rounds; ++r) {
    baselines.push_back(loadOnce(practice, kEmpty, 0));
    loads.push_back(loadOnce(practice, kBilled, 10));
  }
  const double load = bench::medianOf(loads);
  const double baseline = bench::medianOf(baselines);
  std::printf("INVOICE EDITOR load_ms=%.2f baseline_ms=%.2f%s\n", load, baseline,
              qPrintable(bench::verdict(QStringLiteral("the editor's own work (load - baseline) under 20 ms"),
                                        load - baseline < 20,
                                        QStringLiteral("%1 ms of its own").arg(load - baseline, 0, 'f', 2))));
  return 0;
}
