// The patient page's appointment overview: which appointments it lists, one
// output at a time, and the print filed among the patient's documents.

#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientPageRules.h"

#include "PatientPageTestSupport.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// Fixed moment for the whole file: the appointments' day offsets count from it and the page's
// clock returns it, so the results don't depend on the day the tests run.
const DateTime kNow = DateTime::utc(2026, 4, 1, 10);

// dayOffset counts whole days from kNow, with negative values in the past. The defaults describe
// an ordinary planned appointment, so a call names just the property that sets it apart.
Shared<AppointmentWithDetails> appointment(qint64 id, int dayOffset, const char* status = "planned",
                                           bool blocker = false, bool deleted = false) {
  AppointmentWithDetails a;
  a.appointment.edit().id = id;
  a.appointment.edit().patientId = 7;
  a.appointment.edit().start = kNow.addDays(dayOffset);
  a.appointment.edit().status = status;
  a.appointment.edit().blocker = blocker;
  a.appointment.edit().deleted = deleted;
  return std::make_shared<const AppointmentWithDetails>(a);
}

// Ids 2 (yesterday), 4 (canceled), 5 (blocker), 6 (deleted) and 7 (starting exactly at kNow) drop
// out. Id 1 lies three days ahead and id 3 one day, so the expected {3, 1} also pins the order by
// start, not by input.
TEST(PatientAppointmentPapers, TheOverviewListsOnlyComingAppointments) {
  const AppointmentItems all({appointment(1, 3), appointment(2, -1), appointment(3, 1),
                              appointment(4, 2, "canceledByOffice"), appointment(5, 2, "planned", true),
                              appointment(6, 2, "planned", false, true), appointment(7, 0)});
  QList<qint64> ids;
  for (const auto& a : upcomingOverviewAppointments(all, kNow)) ids << *a->appointment->id;
  EXPECT_EQ(ids, (QList<qint64>{3, 1}));
}

// The scripted outputs capture this, so the fixture has to stay in place and outlive every output
// it has started.
struct PapersPage {
  ServiceLocator locator;
  std::shared_ptr<PageToasts> toasts = std::make_shared<PageToasts>();
  PageFeeds feeds;
  std::unique_ptr<PatientDetailViewModel> viewModel;
  QList<QString> printed;
  int filed = 0;
  int mails = 0;

  PapersPage() {
    locator.registerSingleton<ui::ToastService>(toasts);
    PatientDetailViewModel::Sources s = feeds.sources();
    s.now = [] { return kNow; };
    AppointmentOverviewOutputs o;
    o.choosePaperFormat = [](QPointer<QWidget>, bool) -> QCoro::Task<std::optional<documents::PaperFormat>> {
      co_return documents::PaperFormat::a4;
    };
    o.printPdf = [this](QPointer<QWidget>, QByteArray, QString name) { return print(this, name); };
    o.loadLogo = [](Office) -> QCoro::Task<QByteArray> { co_return QByteArray(); };
    s.overviewOutputs = o;
    s.fileDocument = [this](qint64, qint64, QByteArray, QString, QString) { return file(this); };
    s.sendAppointmentsMail = [this](qint64) { return mail(this); };
    PatientDetailArgs args;
    args.patient = withDetails(storedPatient());
    // The sources are moved into the view model here, so each replacement has to be set before
    // this line.
    viewModel = std::make_unique<PatientDetailViewModel>(std::move(args), std::move(s), locator);
    viewModel->start();
    Office office;
    office.id = 1;
    office.name = QStringLiteral("Praxis am Markt");
    feeds.office.add(office);
    settlePage();
  }
  ~PapersPage() {
    // The view model was built on the locator, so it goes before the services are dropped.
    viewModel.reset();
    locator.reset();
  }

  // A static coroutine taking self and name as parameters: both are copied into the coroutine
  // frame and survive the suspension, which the captures of a temporary lambda would not.
  static QCoro::Task<documents::PrintResult> print(PapersPage* self, QString name) {
    self->printed << name;
    // The print dialog stays open a moment.
    QTimer open;
    open.setSingleShot(true);
    // Suspends printing for 20 ms. Without the pause the first output could finish before the
    // second one is started, and the busy flag would go untested.
    open.start(20);
    co_await qCoro(open).waitForTimeout();
    co_return documents::PrintResult::printed;
  }
  static QCoro::Task<bool> file(PapersPage* self) {
    ++self->filed;
    co_return true;
  }
  static QCoro::Task<AppointmentMailResult> mail(PapersPage* self) {
    ++self->mails;
    AppointmentMailResult r;
    r.outcome = AppointmentMailOutcome::sent;
    co_return r;
  }
};

TEST(PatientAppointmentPapers, APrintedOverviewIsFiledAndTheFlagGuardsASecondClick) {
  PapersPage t;
  t.feeds.appointments.add(AppointmentItems({appointment(1, 3)}));
  settlePage();
  // Started twice while the first runs: only one output.
  auto first = t.viewModel->printAppointmentOverview();
  EXPECT_TRUE(t.viewModel->overviewBusy());
  QCoro::waitFor(t.viewModel->saveAppointmentOverview());
  QCoro::waitFor(std::move(first));
  EXPECT_EQ(t.printed.size(), 1);
  EXPECT_EQ(t.filed, 1);
  EXPECT_FALSE(t.viewModel->overviewBusy());
  bool filedToast = false;
  for (const ShownToast& s : t.toasts->shown)
    filedToast = filedToast || s.text == QString::fromUtf8("Terminübersicht abgelegt unter den Dokumenten des Patienten.");
  EXPECT_TRUE(filedToast);

  // Runs after the overview has finished, and has a busy flag of its own that must be down again
  // at the end.
  QCoro::waitFor(t.viewModel->sendAppointmentsEmail());
  EXPECT_EQ(t.mails, 1);
  EXPECT_FALSE(t.viewModel->appointmentsMailBusy());
}

}  // namespace
}  // namespace tolvane::patients
