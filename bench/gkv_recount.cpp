// The finance page's recount of finished statutory prescriptions on the
// program's own path: the page's recount (`GkvBundleRecount`) over the
// billing service's load (`GkvBillingService::loadBillablePrescriptions`),
// which reads every prescription, appointment, patient and their treatment
// links from the local tables of a real SQLCipher file at its first load,
// and afterwards only the rows written since, building anew only the
// candidates those rows reach (GkvKeptCandidates.h); timed after one
// appointment changed, as the invoices page recounts when its lists emit.
// The practice is the other benchmarks' (LargePractice.h: 20,000 patients,
// 40,000 prescriptions, 200,000 appointments), made billable: statutory
// insurance, completed appointments with one treatment each, a tariff and
// an insurer. The line "GKV RECOUNT ms=… read_ms=… pass_ms=… given_ms=…"
// sets the recount after a change beside the same tables read alone (what
// a recount over every table reads), the candidate pass alone over the
// rows read (with a memo kept from the pass before), and the recount of an
// unchanged list handed in from memory; above it, what each table took of
// the read and the heap the first recount leaves in use; below it, the
// billing service's own share of that heap. The write of the changed
// appointment is outside every recount's clock.
#include "BenchMain.h"
#include "Goal.h"
#include "PatientPagePractice.h"
#include "billing/gkv/GkvBillingService.h"
#include "billing/gkv/screens/GkvBundleRecount.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace tolvane;

// The large practice made billable, written to a fresh SQLCipher file (in a
// process of its own: see RecountPractice).
void buildBillablePractice(const QString& path) {
  bench::LargePracticeRows rows = bench::largePracticeRows(DateTime::today().addDays(-1460));
  for (Patient& p : rows.patients) p.insurerId = 1;
  QList<PrescriptionTreatment> prescriptionLinks;
  for (Prescription& p : rows.prescriptions) {
    p.insuredType = QStringLiteral("law");
    p.coPaymentStatus = QStringLiteral("liable");
    p.issueDate = p.createdAt;
    p.date = p.createdAt;
    p.doctorBsnr = QStringLiteral("123456789");
    p.doctorLanr = QStringLiteral("987654321");
    p.icd10Code = QStringLiteral("M54.5");
    p.indicationKey = QStringLiteral("WS2");
    PrescriptionTreatment link;
    link.id = *p.id;
    link.officeId = 1;
    link.prescriptionId = *p.id;
    link.treatmentId = 1;
    link.count = 6;
    prescriptionLinks << link;
  }
  QList<AppointmentTreatment> appointmentLinks;
  for (Appointment& a : rows.appointments) {
    a.status = QStringLiteral("completed");
    AppointmentTreatment link;
    link.id = *a.id;
    link.officeId = 1;
    link.appointmentId = *a.id;
    link.treatmentId = 1;
    appointmentLinks << link;
  }
  Treatment kg;
  kg.id = 1;
  kg.officeId = 1;
  kg.name = QStringLiteral("Krankengymnastik");
  kg.positionNumber = QStringLiteral("20501");
  kg.priceCents = 2500;
  GkvTariff tariff;
  tariff.id = 1;
  tariff.officeId = 1;
  tariff.positionNumber = QStringLiteral("20501");
  tariff.priceCents = 2600;
  HealthInsurer aok;
  aok.id = 1;
  aok.officeId = 1;
  aok.name = QStringLiteral("AOK");
  aok.ik = QStringLiteral("109519005");

  auto db = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
  db->open(path, bench::kBenchKey);
  db->ensureIndexes();
  db::therapistDao(*db).insertAllOrReplace(rows.therapists);
  db::patientDao(*db).insertAllOrReplace(rows.patients);
  db::prescriptionDao(*db).insertAllOrReplace(rows.prescriptions);
  db::treatmentDao(*db).insertAllOrReplace({kg});
  db::gkvTariffDao(*db).insertAllOrReplace({tariff});
  db::healthInsurerDao(*db).insertAllOrReplace({aok});
  for (qsizetype from = 0; from < rows.appointments.size(); from += 5000) {
    db::appointmentDao(*db).insertAllOrReplace(rows.appointments.mid(from, 5000));
    db::appointmentTreatmentDao(*db).insertAllOrReplace(appointmentLinks.mid(from, 5000));
  }
  db::prescriptionTreatmentDao(*db).insertAllOrReplace(prescriptionLinks);
  db->database().exec(QStringLiteral("ANALYZE"));
}

// The flag of the child process that builds the practice's file.
constexpr const char* kBuildFlag = "--build-billable-practice";

struct RecountPractice {
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> db;
  BackendClient client{BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("bench"),
                                       std::chrono::milliseconds(1000)}};
  ServiceLocator locator;
  std::unique_ptr<GkvBillingService> billing;
  std::unique_ptr<GkvBundleRecount> recount;
  int changes = 0;

  RecountPractice() {
    FieldCipher::install(bench::kBenchKey);
    // The file is written by a child process, so that this process holds no
    // heap and no pages from writing 300,000 rows: the memory the first
    // recount adds is then what the program's page adds to a process that
    // opened the file, not what it reuses of the build's.
    const QString path = dir.filePath(QStringLiteral("recount.db"));
    const int built = QProcess::execute(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBuildFlag), path});
    if (built != 0) {
      std::fprintf(stderr, "gkv_recount: the practice's file was not built (%d)\n", built);
      std::exit(1);
    }
    db = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
    db->open(path, bench::kBenchKey);
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
    locator.registerSingleton<ui::ToastService>(std::make_shared<bench::QuietToasts>());
    db::registerTableAccessObjects(locator, *db);
    registerDataLayerServices(locator);
    // As the invoices page wires it: the service over the local tables, the
    // recount over the service's load (no payer catalogue, no co-payment sync).
    billing = std::make_unique<GkvBillingService>(*locator.get<EntityRepository>(), nullptr,
                                                  GkvBillingService::localTablesFrom(locator));
    GkvBundleRecount::Sources s;
    GkvBillingService* service = billing.get();
    s.load = [service] { return service->loadBillablePrescriptions(); };
    s.currentOffice = [] { return std::optional<Office>(Office{}); };
    s.startTimer = [](int, std::function<void()>) {};
    recount = std::make_unique<GkvBundleRecount>(s);
  }
  ~RecountPractice() {
    recount.reset();
    billing.reset();
    locator.reset();
  }

  // One appointment moved by a day (to and fro, a different one each time),
  // written to the local table as the synchronisation mirrors a change.
  void changeOneAppointment() {
    const qint64 id = 1 + (changes * 7919) % bench::kAppointments;
    const QList<Appointment> found = db::appointmentDao(*db).findByIdsIncludingDeleted({id});
    if (found.isEmpty()) return;
    std::optional<Appointment> a = found.front();
    const int days = changes / 1000 % 2 == 0 ? 1 : -1;
    a->start = a->start.addDays(days);
    a->end = a->end.addDays(days);
    db::appointmentDao(*db).insertAllOrReplace({*a});
    ++changes;
  }

  qsizetype recountOnce() {
    QCoro::waitFor(recount->recountGkvPrescriptions());
    return recount->state().billableCount;
  }

  // The heap the first recount leaves in use: the page's list and what the
  // billing side keeps for the next recount.
  double heldMb = 0;
  double residentMb = 0;  // the resident size it adds
  void firstRecount() {
    const size_t before = mallinfo2().uordblks;
    const double residentBefore = residentSizeMb();
    recountOnce();
    heldMb = (double(mallinfo2().uordblks) - double(before)) / (1024.0 * 1024.0);
    residentMb = residentSizeMb() - residentBefore;
  }

  // The process's resident size ("VmRSS") or its peak ("VmHWM").
  static double residentSizeMb(const char* field = "VmRSS:") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith(field))
        return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
  }
};

RecountPractice& practice() {
  static RecountPractice* p = [] {
    auto* made = new RecountPractice;  // left to the process's end
    made->firstRecount();
    return made;
  }();
  return *p;
}

// Milliseconds each table took in the last readInputs(), in its order.
QList<std::pair<const char*, double>>& tableReadMs() {
  static QList<std::pair<const char*, double>> times;
  return times;
}

// What the service's load reads, read alone, each table timed.
GkvCandidateInputs readInputs() {
  RecountPractice& p = practice();
  auto& entities = *p.locator.get<EntityRepository>();
  const GkvBillingService::LocalTables tables = GkvBillingService::localTablesFrom(p.locator);
  GkvCandidateInputs in;
  QList<std::pair<const char*, double>> times;
  QElapsedTimer timer;
  auto timed = [&](const char* table, auto read) {
    timer.restart();
    read();
    times.append({table, double(timer.nsecsElapsed()) / 1e6});
  };
  timed("prescription", [&] { in.prescriptions = entities.getAll<Prescription>(); });
  timed("appointment", [&] { in.appointments = entities.getAll<Appointment>(); });
  timed("appointment_treatment", [&] { in.appointmentTreatments = tables.appointmentTreatments(); });
  timed("treatment", [&] { in.treatments = entities.getAll<Treatment>(); });
  timed("gkv_tariff", [&] { in.tariffs = entities.getAll<GkvTariff>(); });
  timed("patient", [&] { in.patients = entities.getAll<Patient>(); });
  timed("health_insurer", [&] { in.insurers = entities.getAll<HealthInsurer>(); });
  timed("gkv_billing_run", [&] { in.runs = entities.getAll<GkvBillingRun>(); });
  timed("prescription_treatment", [&] { in.prescriptionTreatments = tables.prescriptionTreatments(); });
  timed("patient_image", [&] {
    if (tables.patientImages) in.therapyReportDates = therapyReportDatesOf(tables.patientImages());
  });
  tableReadMs() = times;
  return in;
}

// The recount's floor: the same tables read alone.
qsizetype readAlone() {
  const GkvCandidateInputs in = readInputs();
  return in.prescriptions.size() + in.appointments.size() + in.patients.size();
}

// The candidate pass alone over rows read beforehand, its memo kept from
// the pass before, one appointment changed since.
qsizetype passAlone() {
  static GkvCandidateInputs in = readInputs();
  static GkvCandidateMemo memo;
  static int round = 0;
  Appointment& moved = in.appointments[(round * 7919) % in.appointments.size()];
  moved.start = moved.start.addDays(round / 1000 % 2 == 0 ? 1 : -1);
  moved.end = moved.start.addSeconds(1800);
  ++round;
  return billableCandidates(in, {}, GkvPayerIndex::empty(), DateTime::now(), &memo).size();
}

// The recount of an unchanged list handed in from memory: what this
// benchmark measured before it read the tables.
qsizetype givenList() {
  static const QList<GkvBillingCandidate> list = practice().recount->state().candidates;
  static GkvBundleRecount* r = [] {
    GkvBundleRecount::Sources s;
    s.load = []() -> QCoro::Task<QList<GkvBillingCandidate>> { co_return list; };
    s.currentOffice = [] { return std::optional<Office>(Office{}); };
    s.startTimer = [](int, std::function<void()>) {};
    return new GkvBundleRecount(s);
  }();
  QCoro::waitFor(r->recountGkvPrescriptions());
  return r->state().billableCount;
}

// One appointment written, then the recount timed alone: the write is the
// synchronisation's, not the recount's.
double recountAfterChangeMs() {
  RecountPractice& p = practice();
  p.changeOneAppointment();
  QElapsedTimer timer;
  timer.start();
  benchmark::DoNotOptimize(p.recountOnce());
  return double(timer.nsecsElapsed()) / 1e6;
}

template <class F>
double medianMs(F f, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(f());
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  return bench::medianOf(times);
}

// The database is built and the memo filled before the clock starts: the
// line is the recount after a change, not the practice's making.
void BM_GkvRecountAfterChange(benchmark::State& state) {
  RecountPractice& p = practice();
  p.recountOnce();
  for (auto _ : state) {
    state.PauseTiming();
    p.changeOneAppointment();
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.recountOnce());
  }
}
BENCHMARK(BM_GkvRecountAfterChange)->Unit(benchmark::kMillisecond);

void printFigures() {
  RecountPractice& p = practice();
  p.recountOnce();  // the first one fills the memo
  passAlone();
  std::vector<double> recounts;
  for (int i = 0; i < 9; ++i) recounts.push_back(recountAfterChangeMs());
  const double ms = bench::medianOf(recounts);
  const double read = medianMs(readAlone, 9);
  const double pass = medianMs(passAlone, 9);
  const double given = medianMs(givenList, 9);
  // The check's findings on this practice, most frequent first: a blocked
  // candidate is counted and shown like a billable one.
  QHash<QString, int> issues;
  for (const GkvBillingCandidate& c : p.recount->state().candidates)
    for (const GkvIssue& issue : c.issues)
      if (issue.severity == GkvIssueSeverity::error) ++issues[issue.key];
  QList<std::pair<int, QString>> frequent;
  for (auto it = issues.cbegin(); it != issues.cend(); ++it) frequent.append({it.value(), it.key()});
  std::sort(frequent.begin(), frequent.end(), std::greater<>());
  std::printf("errors found:");
  for (qsizetype i = 0; i < std::min<qsizetype>(3, frequent.size()); ++i)
    std::printf(" %s %d", qPrintable(frequent[i].second), frequent[i].first);
  std::printf("\n");
  std::printf("heap held after the first recount (MB): %.1f, resident size added: %.1f\n", p.heldMb, p.residentMb);
  // The read's share of each table, from the last of those reads.
  std::printf("tables read (ms):");
  for (const auto& [table, tableMs] : tableReadMs()) std::printf(" %s %.1f", table, tableMs);
  std::printf("\n");
  std::printf("GKV RECOUNT ms=%.1f read_ms=%.1f pass_ms=%.1f given_ms=%.1f billable=%lld blocked=%lld candidates=%lld;%s\n",
              ms, read, pass, given, (long long)p.recount->state().billableCount,
              (long long)p.recount->state().blockedCount,
              (long long)p.recount->state().candidates.size(),
              qPrintable(bench::verdict(QStringLiteral("a recount after a change under 50 ms"), ms < 50,
                                        QStringLiteral("%1 ms, %2 ms over: the tables read %3 ms, the pass %4 ms")
                                            .arg(ms, 0, 'f', 1)
                                            .arg(ms - 50, 0, 'f', 1)
                                            .arg(read, 0, 'f', 1)
                                            .arg(pass, 0, 'f', 1))));
  std::printf("resident size now (MB): %.1f, peak: %.1f\n", RecountPractice::residentSizeMb(),
              RecountPractice::residentSizeMb("VmHWM:"));
  // The billing side's own share of that heap: what it keeps beside the
  // page's list (the last thing the process does: the recount's load reads
  // through the service).
  const size_t withService = mallinfo2().uordblks;
  p.billing.reset();
  std::printf("of it kept by the billing service beside the page's list (MB): %.1f\n",
              (double(withService) - double(mallinfo2().uordblks)) / (1024.0 * 1024.0));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kBuildFlag) == 0) {
    (void)db::configureSqliteLibrary();
    QCoreApplication app(argc, argv);
    FieldCipher::install(bench::kBenchKey);
    buildBillablePractice(QString::fromLocal8Bit(argv[2]));
    return 0;
  }
  return tolvane::bench::runBenchmarks(argc, argv, {}, printFigures);
}
