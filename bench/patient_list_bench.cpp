// Cost of one keystroke in the patient list screen's state holder: the
// 20,000 patients of the large practice (every fifth with an earlier name),
// delivered once to PatientsViewModel, a query typed first (the search texts
// are made then) and then extended by one letter through applySearchText:
// filter, order and the state's emit, timed. `filter_ms` is the filter alone
// over the same list. The keystroke should stay under 16 ms of work.
//
//   bench_patient_list_bench [rounds]      (default 50)

#include "Goal.h"
#include "LargePractice.h"

#include "core/ServiceLocator.h"
#include "patients/PatientSearch.h"
#include "patients/list/PatientsViewModel.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace tolvane;
using bench::LargePracticeRows;


PatientItems patientItems(const LargePracticeRows& rows) {
  QList<Shared<PatientWithDetails>> items;
  for (const Patient& patient : rows.patients) {
    PatientWithDetails d;
    d.patient = patient;
    if (patient.id && *patient.id % 5 == 0)
      d.patient.previousNames = QStringLiteral(R"([{"first_name":"%1","last_name":"Berger%2"}])")
                                    .arg(patient.firstName)
                                    .arg(*patient.id % 13);
    const qint64 therapist = patient.therapistId.value_or(1);
    d.therapist = std::make_shared<const Therapist>(rows.therapists[int((therapist - 1) % rows.therapists.size())]);
    items << std::make_shared<const PatientWithDetails>(std::move(d));
  }
  return PatientItems(items);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const DateTime now = DateTime::now();
  const LargePracticeRows rows = bench::largePracticeRows(now.addDays(-730));
  const PatientItems items = patientItems(rows);

  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  StreamController<PatientItems> patients(Replay::Latest);
  StreamController<QList<Therapist>> therapists(Replay::Latest);
  patients::PatientsViewModel::Sources sources;
  sources.patients = patients.stream();
  sources.therapists = therapists.stream();
  sources.now = [now] { return now; };
  patients::PatientsViewModel viewModel(sources, locator);
  viewModel.activate();
  patients.add(items);
  therapists.add(rows.therapists);
  while (!viewModel.patientsLoaded()) QCoreApplication::processEvents();

  const QString typed = QStringLiteral("Nachname12");
  const QString extended = QStringLiteral("Nachname123");
  viewModel.applySearchText(typed);  // the search texts are made here

  QElapsedTimer timer;
  qsizetype shown = 0;
  timer.start();
  for (int r = 0; r < rounds; ++r) {
    viewModel.applySearchText(r % 2 == 0 ? extended : typed);
    shown = viewModel.state().filteredPatients.size();
  }
  const double keystrokeMs = double(timer.nsecsElapsed()) / 1e6 / rounds;

  qsizetype found = 0;
  timer.restart();
  for (int r = 0; r < rounds; ++r) found = patients::filterPatients(items, extended, false, false, {}, now).size();
  const double filterMs = double(timer.nsecsElapsed()) / 1e6 / rounds;

  std::printf("PATIENT LIST patients=%lld shown=%lld found=%lld keystroke_ms=%.3f filter_ms=%.3f%s\n",
              static_cast<long long>(items.size()), static_cast<long long>(shown), static_cast<long long>(found),
              keystrokeMs, filterMs,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a keystroke under 16 ms of work"), keystrokeMs < 16.0,
                                                 QStringLiteral("%1 ms").arg(keystrokeMs, 0, 'f', 3))));
  viewModel.dispose();
  return keystrokeMs < 16.0 ? 0 : 1;
}
